/*
 * Checks how a command line is parsed, read back by type and printed as help. The first test uses
 * the static pre_parse, which returns its findings in a record; the others parse or print through
 * the object that instance() returns, and the last ends with shutdown(). A test that reads options
 * parses its own line first, and the help tests compare the start of the text or search it for
 * single names.
 */
#include "osprey/command_line.h"
#include "osprey/event/transmitter.h"
#include "osprey/exceptions.h"

#include <gtest/gtest.h>

using osprey::command_line;

TEST(command_line, pre_parse_reads_plugins_and_ignores_everything_else) {
    auto pre = command_line::pre_parse({"osprey", "--input", "a.vlt", "--plugin", "voltaic",
                                        "--plugin=extra", "--plugin_path", "/opt/p", "--msgdir=/m",
                                        "-Dx=1", "positional"});
    // Both spellings, "--plugin voltaic" and "--plugin=extra", are collected in order, and
    // "--plugin_path" is not taken for "--plugin" although it begins the same way.
    EXPECT_EQ(pre.plugins, (std::vector<std::string>{"voltaic", "extra"}));
    EXPECT_EQ(pre.plugin_path, std::vector<std::string>{"/opt/p"});
    EXPECT_EQ(pre.msgdirs, std::vector<std::string>{"/m"});
}

TEST(command_line, full_parse_refuses_unknown_and_abbreviated_options) {
    auto& cl = command_line::instance();
    // This type is the base of the library's parse errors, so the three lines prove that the input
    // is refused, not which error is thrown.
    EXPECT_THROW(cl.parse({"osprey", "--nosuch"}), boost::program_options::error);
    EXPECT_THROW(cl.parse({"osprey", "--vers"}), boost::program_options::error); // no abbreviations
    EXPECT_THROW(cl.parse({"osprey", "--numcpus=many"}), boost::program_options::error);
}

TEST(command_line, typed_access_and_its_errors) {
    auto& cl = command_line::instance();
    cl.parse({"osprey", "--numcpus=4", "--tmpdir", "/t", "-D", "a=1", "-Db=2", "--version"});
    EXPECT_EQ(cl.get_option_as<std::uint64_t>("numcpus"), 4u);
    EXPECT_EQ(cl.get_option_as<std::string>("tmpdir"), "/t");
    EXPECT_TRUE(cl.get_option_as<bool>("version"));
    EXPECT_FALSE(cl.get_option_as<bool>("help")); // a switch is always present
    EXPECT_EQ(cl.get_defines(), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(cl.get_option_text("numcpus"), "4");
    EXPECT_THROW((void)cl.get_option_as<int>("helptopic"),
                 osprey::invalid_option); // no value given
    std::vector<std::string> errors;
    // The handler writes to the local vector, so it is disconnected before errors goes out of
    // scope.
    auto c = osprey::event::connect(
        "osprey/error", [&](boost::any& a) { errors.push_back(boost::any_cast<std::string>(a)); });
    // The option has a value, "/t", but not of this type: a different exception from the missing
    // value above, and a message on "osprey/error" as well.
    EXPECT_THROW((void)cl.get_option_as<int>("tmpdir"), osprey::invalid_option_type);
    c.disconnect();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Incorrect data type when getting command line argument: tmpdir");
}

TEST(command_line, help_lists_groups_and_hides_the_hidden_ones) {
    auto& cl = command_line::instance();
    cl.set_usage("[options] netlist");
    std::ostringstream brief, full;
    cl.print_help(brief, "voltaic", false);
    cl.print_help(full, "voltaic", true);
    // Position 0 makes rfind a test of how the text begins.
    EXPECT_EQ(brief.str().rfind("Usage: voltaic [options] netlist\n", 0), 0u);
    EXPECT_NE(brief.str().find("--plugin_path"), std::string::npos);
    EXPECT_EQ(brief.str().find("--ospdebug"), std::string::npos);
    EXPECT_NE(full.str().find("--ospdebug"), std::string::npos);
}

TEST(command_line, unlisted_groups_are_parsed_and_never_printed) {
    auto& cl = command_line::instance();
    boost::program_options::options_description internal("Internal options");
    internal.add_options()("internal_switch", boost::program_options::bool_switch(), "internal");
    cl.add_unlisted_group(internal);
    cl.parse({"prog", "--internal_switch"});
    EXPECT_TRUE(cl.get_option_as<bool>("internal_switch"));
    std::ostringstream brief, full;
    cl.print_help(brief, "voltaic", false, "4.3.0b3");
    cl.print_help(full, "voltaic", true, "4.3.0b3");
    EXPECT_EQ(full.str().find("internal_switch"), std::string::npos);
    EXPECT_EQ(full.str().find("Internal options"), std::string::npos);
    // The expected start ends before the usage text, so the check holds whatever set_usage was
    // given earlier.
    EXPECT_EQ(brief.str().rfind("voltaic - v4.3.0b3\n\nUsage: voltaic", 0), 0u) << brief.str();
    command_line::shutdown();
}
