// The console printer: the message layout and its four prefixes, the counting by category, the
// count table byte for byte, the usage record, the text channels, and the plug-in's entries.
#include "std_output.h"

#include <osprey/alf.h>
#include <osprey/event/transmitter.h>
#include <osprey/output/default_printer.h>
#include <osprey/output/packet.h>
#include <osprey/plugin_manager.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>

using voltaic::plugin::output::std_output;

namespace {

// Redirects one standard stream into a buffer while it lives.
class capture {
public:
    // Members are initialised in declaration order, so buf_ exists before the initialiser of old_
    // hands its buffer to the stream. With old_ declared above buf_, the stream would get the
    // buffer of an object not yet constructed.
    explicit capture(std::ostream& os) : os_(os), old_(os.rdbuf(buf_.rdbuf())) {}
    capture(capture const&) = delete;
    capture& operator=(capture const&) = delete;
    // The old buffer goes back before buf_ is destroyed, so the stream does not keep a dangling
    // pointer. Two captures of one stream must end in reverse order, as nested scopes do.
    ~capture() { os_.rdbuf(old_); }
    [[nodiscard]] std::string text() const { return buf_.str(); }

private:
    std::ostream& os_;
    std::ostringstream buf_;
    std::streambuf* old_;
};

// The text goes in as the argument of a one-field format, and the identifier as the format's name.
// The cast makes the fired argument exactly a pointer to a const packet, because a channel refuses
// an argument of another type. The packet is a local, so the pointer is good only until the call
// returns.
void send(std::string const& channel, std::string const& id, std::string const& text) {
    osprey::output::packet p("%1%", text);
    p.set_format_name(id);
    osprey::event::nsTransmitter.fire(channel, static_cast<osprey::output::packet const*>(&p));
}

// The parameter type turns a literal into a std::string before it is fired. A direct call of fire
// with a literal would pass a character array instead, which is why the direct calls below spell
// out std::string.
void send_text(std::string const& channel, std::string const& text) {
    osprey::event::nsTransmitter.fire(channel, text);
}

class StdOutput : public ::testing::Test {
protected:
    // The "__MAIN__" record is reached through a global accessor and outlives a test. Totals left
    // by one summary would break the tests that expect the "errors" or "warnings" entry to be
    // absent.
    void SetUp() override { osprey::alf::instance("__MAIN__").entries.clear(); }
    void TearDown() override { osprey::alf::instance("__MAIN__").entries.clear(); }
};

} // namespace

TEST_F(StdOutput, messages_print_in_the_console_layout_with_their_prefixes) {
    std_output out;
    struct row {
        char const* channel;
        char const* id;
        char const* printed;
    } const rows[] = {
        {"vlt/fatal", "TRAN-9", "\n** FATAL ** boom (TRAN-9)\n\n"},
        {"vlt/error", "TRAN-1", "\n* ERROR * boom (TRAN-1)\n\n"},
        {"vlt/warning", "TOPOLOGY-18", "\n* WARNING * boom (TOPOLOGY-18)\n\n"},
        {"vlt/message", "ANAL-2", "\n* MESSAGE * boom (ANAL-2)\n\n"},
        {"vlt/error", "", "\n* ERROR * boom\n\n"},
        {"granite/info", "P-1", "\n* MESSAGE * boom (P-1)\n\n"},
        {"granite/warn", "P-2", "\n* WARNING * boom (P-2)\n\n"},
        {"granite/error", "P-3", "\n* ERROR * boom (P-3)\n\n"},
        {"granite/packet/info", "P-4", "\n* MESSAGE * boom (P-4)\n\n"},
        {"granite/packet/warn", "P-5", "\n* WARNING * boom (P-5)\n\n"},
        {"granite/packet/error", "P-6", "\n* ERROR * boom (P-6)\n\n"},
    };
    // One printer serves all the rows, but each row has a new capture, so the comparison sees the
    // bytes of a single message. The row with an empty identifier loses the parentheses together
    // with the space before them.
    for (auto const& r : rows) {
        SCOPED_TRACE(r.channel);
        capture cout(std::cout);
        send(r.channel, r.id, "boom");
        EXPECT_EQ(cout.text(), r.printed);
    }
}

TEST_F(StdOutput, a_packet_without_payload_prints_the_prefix_and_the_identifier) {
    std_output out;
    capture cout(std::cout);
    osprey::output::packet p;
    p.set_format_name("OUTPUT-5");
    osprey::event::nsTransmitter.fire("vlt/error", static_cast<osprey::output::packet const*>(&p));
    // The two spaces are the one that ends the prefix and the one that starts " (OUTPUT-5)", with
    // an empty text between them.
    EXPECT_EQ(cout.text(), "\n* ERROR *  (OUTPUT-5)\n\n");
    EXPECT_EQ(out.error_counts().at("OUTPUT"), 1u);
}

TEST_F(StdOutput, categories_are_the_text_before_the_first_dash) {
    // "A-B-1" shows that the first dash cuts, not the last. "-3" has nothing before its dash and
    // gives an empty category, which is distinct from the "MISC" of an empty identifier.
    struct row {
        char const* id;
        char const* category;
    } const rows[] = {{"TOPOLOGY-18", "TOPOLOGY"},
                      {"TOPOLOGY-9", "TOPOLOGY"},
                      {"PARSER", "PARSER"},
                      {"", "MISC"},
                      {"A-B-1", "A"},
                      {"-3", ""}};
    for (auto const& r : rows)
        EXPECT_EQ(std_output::category_of(r.id), r.category) << r.id;

    std_output out;
    capture cout(std::cout);
    send("vlt/warning", "TOPOLOGY-18", "a");
    send("vlt/warning", "TOPOLOGY-9", "b");
    send("granite/packet/warn", "PARSER", "c");
    send("vlt/warning", "", "d");
    send("vlt/message", "ANAL-1", "not counted");
    send("granite/info", "ANAL-1", "not counted");
    send("granite/packet/info", "ANAL-1", "not counted");
    send_text("osprey/info", "not counted");
    // TOPOLOGY-18 and TOPOLOGY-9 fall into one category, hence 2. Comparing the whole map also
    // proves that the four informational sends left no entry, neither ANAL nor MISC beyond its 1.
    std::map<std::string, std::uint64_t> const want{{"MISC", 1}, {"PARSER", 1}, {"TOPOLOGY", 2}};
    EXPECT_EQ(out.warning_counts(), want);
    EXPECT_TRUE(out.error_counts().empty());
}

TEST_F(StdOutput, framework_texts_print_in_the_text_layout_and_count_under_misc) {
    std_output out;
    capture cout(std::cout);
    send_text("osprey/error", "bad file");
    send_text("osprey/warn", "odd file");
    send_text("osprey/info", "note");
    EXPECT_EQ(cout.text(),
              "\n* ERROR * bad file\n\n\n* WARNING * odd file\n\n\n* MESSAGE * note\n\n");
    // A plain text carries no identifier, so it is counted as if its identifier were empty.
    EXPECT_EQ(out.error_counts().at("MISC"), 1u);
    EXPECT_EQ(out.warning_counts().at("MISC"), 1u);
}

TEST_F(StdOutput, framework_catalogue_messages_print_in_the_packet_layout) {
    std_output out;
    capture cout(std::cout);
    // The same two channels took plain strings in the previous test. With a packet the identifier
    // is known, so it is printed and its category is OSPREY instead of MISC.
    send("osprey/error", "OSPREY-5", "bad option");
    send("osprey/warn", "OSPREY-9", "odd topic");
    EXPECT_EQ(cout.text(),
              "\n* ERROR * bad option (OSPREY-5)\n\n\n* WARNING * odd topic (OSPREY-9)\n\n");
    EXPECT_EQ(out.error_counts().at("OSPREY"), 1u);
    EXPECT_EQ(out.warning_counts().at("OSPREY"), 1u);
}

TEST_F(StdOutput, text_channels_add_a_line_end_only_where_they_should) {
    std_output out;
    capture cout(std::cout);
    capture cerr(std::cerr);
    send_text("vlt/stdout_string", "a");
    send_text("vlt/stdout_string_newline", "b");
    send_text("granite/stdout", "c");
    send_text("osprey/stdout", "d");
    send_text("resdb2xxx/stdout_string_newline", "e");
    send("vlt/stdout_packet", "X-1", "f");
    send_text("vlt/stderr_string", "g");
    send_text("vlt/stderr_string_newline", "h");
    send_text("granite/stderr", "i");
    send("vlt/stderr_packet", "X-2", "j");
    // The letters show who ends the line: "a" and the packet's "f" get no line end, while "b" to
    // "e" each get one. Standard error follows the same pattern, with "g" and "j" left open.
    EXPECT_EQ(cout.text(), "ab\nc\nd\ne\nf");
    EXPECT_EQ(cerr.text(), "gh\ni\nj");
    EXPECT_TRUE(out.error_counts().empty());
    EXPECT_TRUE(out.warning_counts().empty());
}

namespace {

// A stream buffer that keeps the text and counts the flushes that reach it.
class counting_buffer : public std::stringbuf {
public:
    int flushes = 0;

protected:
    // Flushing an ostream ends in this call on its buffer. The base class's result is passed on
    // because a failure value would set the stream's bad bit.
    int sync() override {
        ++flushes;
        return std::stringbuf::sync();
    }
};

// Redirects standard output into a counting buffer while it lives.
class counted_capture {
public:
    // As in capture, buf_ has to stay declared above old_, since its address is used while old_ is
    // initialised.
    counted_capture() : old_(std::cout.rdbuf(&buf_)) {}
    counted_capture(counted_capture const&) = delete;
    counted_capture& operator=(counted_capture const&) = delete;
    ~counted_capture() { std::cout.rdbuf(old_); }
    counting_buffer buf_;

private:
    std::streambuf* old_;
};

} // namespace

// The listing's bytes do not depend on how it is flushed: on a terminal every text is flushed;
// to a file or a pipe only when the interval has passed (never, with an interval of an hour;
// every time, with none). Errors, and standard error texts (before them), flush standard output
// in every case, so errors show at once and the two streams keep their order in one file.
TEST_F(StdOutput, the_listing_is_flushed_per_text_on_a_terminal_and_in_blocks_otherwise) {
    using std::chrono::hours;
    using std::chrono::steady_clock;
    // Six texts are sent before the count is checked: three strings, a warning, a note and a
    // packet. The expected value is therefore 6 when each one flushes and 0 when the hour has not
    // passed.
    struct row {
        char const* what;
        bool flush_each;
        steady_clock::duration every;
        int flushes_of_stdout_texts;
    } const rows[] = {
        {"terminal", true, hours(1), 6},
        {"file", false, hours(1), 0},
        {"file, interval passed each time", false, steady_clock::duration::zero(), 6}};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.what);
        // A new printer per row starts with empty counts and its own flush clock. Being declared
        // before the captures, it is destroyed after them, when the real streams are back in
        // place.
        std_output out(r.flush_each, r.every);
        counted_capture cout;
        capture cerr(std::cerr);
        send_text("vlt/stdout_string", "tstart = 0 ");
        send_text("vlt/stdout_string", " ");
        send_text("vlt/stdout_string_newline", "tstop = 1");
        send("vlt/warning", "TRAN-3", "late");
        osprey::event::nsTransmitter.fire("osprey/info", std::string("note"));
        send("vlt/stdout_packet", "X-1", "f");
        EXPECT_EQ(cout.buf_.str(), "tstart = 0  tstop = 1\n\n* WARNING * late (TRAN-3)\n\n"
                                   "\n* MESSAGE * note\n\nf");
        EXPECT_EQ(cout.buf_.flushes, r.flushes_of_stdout_texts);
        // Errors reach a reader at once in every case.
        for (char const* channel : {"vlt/error", "vlt/fatal", "granite/error"}) {
            // Exactly one flush is expected even in the terminal row, so the flush for an error
            // and the flush after each text must not add up to two.
            int const flushed = cout.buf_.flushes;
            send(channel, "TRAN-1", "stop");
            EXPECT_EQ(cout.buf_.flushes, flushed + 1) << channel;
        }
        int const flushed = cout.buf_.flushes;
        osprey::event::nsTransmitter.fire("osprey/error", std::string("stop"));
        EXPECT_EQ(cout.buf_.flushes, flushed + 1) << "osprey/error";
        int const before = cout.buf_.flushes;
        send_text("vlt/stderr_string_newline", "to standard error");
        EXPECT_EQ(cerr.text(), "to standard error\n");
        // Only an increase is asked for, not an exact number: std::cerr is tied to std::cout by
        // default, so writing to it can flush standard output again.
        EXPECT_GT(cout.buf_.flushes, before) << "standard output is flushed before standard error";
    }
}

TEST_F(StdOutput, a_channel_argument_of_another_type_is_refused_and_nothing_is_counted) {
    std_output out;
    capture cout(std::cout);
    // An int is neither a packet pointer nor a string. The exception reaches the sender through
    // fire, and the checks below require that neither the count nor the output has changed by
    // then.
    EXPECT_ANY_THROW(osprey::event::nsTransmitter.fire("vlt/error", 42));
    EXPECT_ANY_THROW(osprey::event::nsTransmitter.fire("osprey/error", 42));
    EXPECT_TRUE(out.error_counts().empty());
    EXPECT_EQ(cout.text(), "");
}

TEST_F(StdOutput, a_run_without_errors_or_warnings_prints_no_table) {
    std_output out;
    capture cout(std::cout);
    send("vlt/message", "ANAL-1", "fine");
    osprey::event::nsTransmitter.fire("vlt/warn_summary");
    EXPECT_EQ(cout.text(), "\n* MESSAGE * fine (ANAL-1)\n\n");
    auto const& entries = osprey::alf::instance("__MAIN__").entries;
    // With nothing counted the entries are missing altogether, not present with the value "0".
    EXPECT_EQ(entries.count("errors"), 0u);
    EXPECT_EQ(entries.count("warnings"), 0u);
}

TEST_F(StdOutput, the_count_table_byte_for_byte) {
    std_output out;
    {
        // The inner capture swallows the listing of thousands of sends, so the outer one holds
        // only the summary.
        capture cout(std::cout);
        for (int i = 0; i < 3; ++i)
            send("vlt/error", "ASSERT-1", "x");
        send("vlt/warning", "VERYLONGCATEGORY-1", "x");
        // Of the 12345 warnings 20 are printed, which leaves the 12325 of the summary's first
        // line. Five digits also overflow the count column, which is four wide after its space,
        // and so show that a wide number is not cut.
        for (int i = 0; i < 12345; ++i)
            send("vlt/warning", "TOPOLOGY-9", "x");
        // A fatal message is counted as an error, which gives TOPOLOGY its single error and the
        // total 3 + 1 = 4.
        send("vlt/fatal", "TOPOLOGY-1", "x");
    }
    capture cout(std::cout);
    osprey::event::nsTransmitter.fire("vlt/warn_summary");
    std::string const rule(53, '=');
    // Rows come in the order of the category names, and a category found in only one of the two
    // maps shows 0 for the other. VERYLONGCATEGORY exceeds the name column, so it pushes its own
    // counts to the right instead of being shortened.
    EXPECT_EQ(cout.text(), "\n12325 more TOPOLOGY-9 messages\n"
                           "\n**************** ERROR/WARNING COUNT ****************\n"
                           "Type: ASSERT        #errors:    3    #warnings:    0\n"
                           "Type: TOPOLOGY      #errors:    1    #warnings: 12345\n"
                           "Type: VERYLONGCATEGORY  #errors:    0    #warnings:    1\n" +
                               rule + "\n  --TOTAL--         #errors:    4    #warnings: 12346\n" +
                               rule + "\n\n");
    auto const& entries = osprey::alf::instance("__MAIN__").entries;
    // The record holds the totals as decimal text, hence the comparison with strings.
    EXPECT_EQ(entries.at("errors"), "4");
    EXPECT_EQ(entries.at("warnings"), "12346");
}

// A file of a million unknown names must not bury the listing: an identifier prints 20 times,
// the rest are counted (the table and the usage record still count all) and summed up in one
// line per identifier; fatal messages and other identifiers are not held back.
TEST_F(StdOutput, a_repeated_identifier_prints_twenty_times_and_the_rest_are_summed_up) {
    std_output out;
    std::string listing;
    {
        capture cout(std::cout);
        // The texts are numbered from w0, so w19 is the 20th and last one printed and w20 the
        // first one held back.
        for (int i = 0; i < 25; ++i)
            send("vlt/warning", "IC-1", "w" + std::to_string(i));
        for (int i = 0; i < 21; ++i)
            send("vlt/error", "PWLFUN-18", "e");
        send("vlt/warning", "IC-9", "other");
        // Two more than the limit, to show that fatal messages pass it.
        for (int i = 0; i < 22; ++i)
            send("vlt/fatal", "TOPOLOGY-1", "f");
        listing = cout.text();
    }
    EXPECT_NE(listing.find("* WARNING * w19 (IC-1)"), std::string::npos);
    EXPECT_EQ(listing.find("* WARNING * w20 (IC-1)"), std::string::npos) << "the 21st is held back";
    auto occurrences = [&listing](std::string const& what) {
        std::size_t n = 0;
        for (auto at = listing.find(what); at != std::string::npos; at = listing.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(occurrences("(IC-1)"), 20u);
    EXPECT_EQ(occurrences("(PWLFUN-18)"), 20u);
    EXPECT_EQ(occurrences("(IC-9)"), 1u);
    EXPECT_EQ(occurrences("(TOPOLOGY-1)"), 22u);
    capture cout(std::cout);
    osprey::event::nsTransmitter.fire("vlt/warn_summary");
    std::string const summary = cout.text();
    // Searching backwards from position 0 can match only at the very start, so the result 0 means
    // that the summary begins with these lines.
    EXPECT_EQ(summary.rfind("\n5 more IC-1 messages\n1 more PWLFUN-18 messages\n", 0), 0u)
        << summary;
    // The limit works per identifier but the table counts per category: 25 of IC-1 and 1 of IC-9
    // make 26, the five unprinted ones included.
    EXPECT_NE(summary.find("Type: IC            #errors:    0    #warnings:   26\n"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Type: PWLFUN        #errors:   21    #warnings:    0\n"),
              std::string::npos)
        << summary;
    EXPECT_EQ(osprey::alf::instance("__MAIN__").entries.at("warnings"), "26");
}

TEST_F(StdOutput, errors_alone_record_only_the_error_total) {
    std_output out;
    {
        capture cout(std::cout);
        for (int i = 0; i < 3; ++i)
            send("vlt/error", "ASSERT-1", "x");
    }
    capture cout(std::cout);
    osprey::event::nsTransmitter.fire("vlt/warn_summary");
    EXPECT_NE(cout.text().find("Type: ASSERT        #errors:    3    #warnings:    0\n"),
              std::string::npos);
    auto const& entries = osprey::alf::instance("__MAIN__").entries;
    EXPECT_EQ(entries.at("errors"), "3");
    // Each total is recorded only when it is not zero, independently of the other one.
    EXPECT_EQ(entries.count("warnings"), 0u);
}

TEST_F(StdOutput, the_default_printer_is_removed_while_an_instance_lives) {
    // The test needs a default printer to be in place, whatever ran before it; otherwise the null
    // check below would prove nothing.
    if (osprey::nsDefaultOspreyOutputPtr == nullptr)
        osprey::nsDefaultOspreyOutputPtr = new osprey::default_osprey_output();
    {
        std_output out;
        EXPECT_EQ(osprey::nsDefaultOspreyOutputPtr, nullptr);
        capture cerr(std::cerr);
        capture cout(std::cout);
        send_text("osprey/error", "once");
        EXPECT_EQ(cerr.text(), ""); // the default printer would write "ERROR: once"
        EXPECT_EQ(cout.text(), "\n* ERROR * once\n\n");
    }
    // The destructor has to put a default printer back. Only its presence is checked, not that it
    // is the same object as before.
    EXPECT_NE(osprey::nsDefaultOspreyOutputPtr, nullptr);
    // No handler of the destroyed printer is left.
    capture cout(std::cout);
    send("vlt/error", "TRAN-1", "x");
    EXPECT_EQ(cout.text(), "");
}

TEST_F(StdOutput, the_plug_in_makes_one_printer_and_its_exit_removes_it) {
    auto& manager = osprey::plugin_manager::instance();
    manager.set_search_path({std::string(OSPREY_BUILD_ROOT) + "/plugins"});
    // The rest of the test relies on the loaded plug-in, so a failure here ends it at once.
    ASSERT_TRUE(manager.load_plugin("voltaic_output_std"));
    {
        capture cout(std::cout);
        send("vlt/warning", "NET-4", "floating");
        // No printer is made by the test itself, so the text comes from the plug-in's one. A
        // second instance would print the message twice.
        EXPECT_EQ(cout.text(), "\n* WARNING * floating (NET-4)\n\n");
    }
    manager.unload_plugin("voltaic_output_std");
    EXPECT_NE(osprey::nsDefaultOspreyOutputPtr, nullptr);
    capture cout(std::cout);
    send("vlt/warning", "NET-4", "floating");
    EXPECT_EQ(cout.text(), "");
}
