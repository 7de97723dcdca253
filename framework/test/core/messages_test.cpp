#include "osprey/output/default_printer.h"
#include "osprey/output/named_formats.h"
#include "osprey/output/packet.h"
#include "osprey/output/proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace osprey::output;

namespace {

// Collects the texts sent on one channel of a private transmitter.
struct channel_log {
    osprey::event::transmitter t;
    std::vector<std::string> texts;
    explicit channel_log(std::string const& channel) {
        t.connect(channel, [this](boost::any& a) { texts.push_back(osprey::default_osprey_output::text_of(a)); });
    }
};

// Redirects a stream into a string for the lifetime of the object.
struct capture {
    std::ostream& os;
    std::streambuf* old;
    std::ostringstream buf;
    explicit capture(std::ostream& s) : os(s), old(s.rdbuf()) { os.rdbuf(buf.rdbuf()); }
    ~capture() { os.rdbuf(old); }
};

std::filesystem::path temp_dir(char const* name) {
    auto d = std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
}

} // namespace

TEST(messages, named_packet_formats_its_typed_arguments) {
    nsOutputNamedFormats.set("TEST-1", "node %1% has %2% devices at %3% V (%4%)");
    named_packet p("TEST-1", "out", 3, 1.5, std::uint64_t{7});
    EXPECT_EQ(p.get_format_name(), "TEST-1");
    EXPECT_EQ(p.to_string(), "node out has 3 devices at 1.5 V (7)");
    ASSERT_NE(p.get_payload(), nullptr);
    EXPECT_EQ(p.get_payload()->get_arg_count(), 4u);
}

TEST(messages, unknown_identifier_never_throws_and_still_shows_identifier_and_arguments) {
    named_packet p("NOSUCH-42", "a", 2);
    EXPECT_EQ(p.to_string(), "NOSUCH-42: a, 2");
    named_packet q("NOSUCH-43");
    EXPECT_EQ(q.to_string(), "NOSUCH-43");
}

TEST(messages, catalogue_text_with_too_few_or_too_many_markers_keeps_the_message) {
    nsOutputNamedFormats.set("TEST-2", "only %1%");
    EXPECT_EQ(named_packet("TEST-2", "x", "y").to_string(), "only x");
    nsOutputNamedFormats.set("TEST-3", "%1% and %2%");
    EXPECT_EQ(named_packet("TEST-3", "x").to_string(), "x and ");
    nsOutputNamedFormats.set("TEST-4", "broken %");
    EXPECT_EQ(named_packet("TEST-4", "x").to_string(), "broken % x");
}

TEST(messages, packet_clone_clear_and_unnamed_form) {
    packet p("  %1%", std::string("text"));
    EXPECT_EQ(p.to_string(), "  text");
    p.set_format_name("X-1");
    packet q;
    EXPECT_EQ(q.to_string(), "");
    q.clone(p);
    EXPECT_EQ(q.get_format_name(), "X-1");
    EXPECT_EQ(q.to_string(), "  text");
    p.clear();
    EXPECT_EQ(p.get_format_name(), "");
    EXPECT_EQ(p.to_string(), "");
    EXPECT_EQ(q.to_string(), "  text"); // the clone owns its payload
}

TEST(messages, proxy_fires_bound_arguments_before_the_packet) {
    osprey::event::transmitter t;
    std::string seen;
    t.connect("vlt/error", [&](boost::any& id, boost::any& p) {
        seen = boost::any_cast<std::string>(id) + "|" +
               boost::any_cast<packet const*>(p)->to_string();
    });
    proxy px("vlt/error", &t);
    px.bind(boost::any(std::string("run1")));
    nsOutputNamedFormats.set("TEST-5", "value %1%");
    px.do_named_packet("TEST-5", 12);
    EXPECT_EQ(seen, "run1|value 12");
    EXPECT_EQ(px.get_bound_count(), 1);
}

TEST(messages, proxy_output_without_text_fires_only_the_bound_arguments) {
    osprey::event::transmitter t;
    int bare = 0, one = 0, two = 0;
    t.connect("vlt/warn_summary", [&] { ++bare; });
    t.connect("vlt/warn_summary", [&](boost::any&) { ++one; });
    t.connect("bound", [&](boost::any&) { ++two; });
    proxy summary("vlt/warn_summary", &t);
    summary.output();
    proxy bound("bound", &t);
    bound.bind(boost::any(1));
    bound.output();
    EXPECT_EQ(bare, 1);
    EXPECT_EQ(one, 0); // no payload travels with it
    EXPECT_EQ(two, 1);
}

TEST(messages, catalogue_file_loads_and_reports_malformed_lines_by_file_and_line) {
    auto dir = temp_dir("osprey_cat");
    auto file = dir / "component.msg";
    std::ofstream(file) << "# comment\n\nCAT-1 = first %1%\nthis line has no equals sign\nCAT-2=tab\\there\n";
    std::vector<std::string> warnings;
    auto c = osprey::event::connect("osprey/warn", [&](boost::any& a) {
        warnings.push_back(osprey::default_osprey_output::text_of(a));
    });
    nsOutputNamedFormats.set("OSPREY-1", "Malformed entry in message catalogue %1% at line %2%");
    EXPECT_EQ(nsOutputNamedFormats.load_file(file.string()), 2);
    c.disconnect();
    EXPECT_EQ(nsOutputNamedFormats.lookup("CAT-1"), "first %1%");
    EXPECT_EQ(nsOutputNamedFormats.lookup("CAT-2"), "tab\there");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(file.string()), std::string::npos);
    EXPECT_NE(warnings[0].find("line 4"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(messages, default_printer_prefixes_and_streams) {
    osprey::default_osprey_output printer;
    {
        capture err(std::cerr);
        osprey::event::fire("osprey/warn", "careful");
        osprey::event::fire("osprey/error", std::string("broken\n"));
        EXPECT_EQ(err.buf.str(), "WARN: careful\nERROR: broken\n");
    }
    {
        capture out(std::cout);
        ::unsetenv("OSPREY_INFO");
        osprey::event::fire("osprey/info", "hidden");
        ::setenv("OSPREY_INFO", "Yes", 1);
        osprey::event::fire("osprey/info", "shown");
        ::unsetenv("OSPREY_INFO");
        EXPECT_EQ(out.buf.str(), "INFO: shown\n");
    }
}

TEST(messages, default_printer_names_the_identifier_of_a_catalogued_packet) {
    osprey::default_osprey_output printer;
    nsOutputNamedFormats.set("TEST-6", "disk %1% full");
    capture err(std::cerr);
    proxy("osprey/error").do_named_packet("TEST-6", "/tmp");
    EXPECT_EQ(err.buf.str(), "ERROR: disk /tmp full (TEST-6)\n");
}
