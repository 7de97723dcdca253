// The plug-in's registrations (parser, extension, default dialect, language table), the parser
// object, and Spectre files read through a parse task: includes, native blocks and bad input.
#include "support/spectre_support.h"

#include "granite/parser_spectre/parser_spectre.h"

#include <granite/dialect_testing/message_capture.h>
#include <granite/dialect_testing/tree_dump.h>
#include <granite/language/framework.h>
#include <granite/parser/framework.h>
#include <granite/parser/task.h>
#include <granite/parser_voltaic3/parser_voltaic3.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The parser framework is one object shared by the whole process, so both load orders are tried
// after a clear. Alone, Spectre becomes the default parser. Loaded after voltaic3, it leaves that
// default in place but still adds its factory and the .scs extension. Nothing is cleared at the
// end, so both parsers stay registered for whatever runs next in the process.
TEST(spectre_registration, the_native_dialect_stays_the_default) {
    auto& parsers = granite::parser::framework::instance();
    // Parsers registered by an earlier test would otherwise decide the default, and the result
    // would depend on the order of the tests.
    parsers.clear();
    EXPECT_EQ(granite::parser::osprey_plugin_init_granite_parser_spectre(), 1);
    EXPECT_EQ(parsers.get_default_parser(), "spectre") << "alone, Spectre is the default";
    parsers.clear();
    // The native dialect has to go in first here: the check below is about a default that already
    // exists when Spectre arrives.
    EXPECT_EQ(granite::parser::osprey_plugin_init_granite_parser_voltaic3(), 1);
    EXPECT_EQ(granite::parser::osprey_plugin_init_granite_parser_spectre(), 1);
    EXPECT_EQ(parsers.get_default_parser(), "voltaic3") << "loaded after the native dialect";
    EXPECT_TRUE(parsers.has_factory("spectre"));
    EXPECT_EQ(parsers.get_parser_name(".scs"), "spectre");
}

// Pins down the language table through its totals and a few devices with unusual pin lists. The
// language registry is not cleared first, so the counts must also hold when an earlier test has
// already loaded the plug-in.
TEST(spectre_registration, language_table) {
    (void)granite::parser::osprey_plugin_init_granite_parser_spectre();
    auto const& registry = granite::language::framework::instance();
    auto const& language = registry.get_language("spectre");
    EXPECT_EQ(language.language_id, 5);
    EXPECT_EQ(language.expression_dialect, 4);
    EXPECT_FALSE(language.model_expression_is_text);
    EXPECT_FALSE(language.lower_case_names);
    EXPECT_FALSE(language.noise_shares_ac_sweep);
    EXPECT_FALSE(language.repeated_pins_allowed);
    ASSERT_EQ(language.devices.size(), 137U);
    // Counts devices by their number of required pins. The expected counts add up to the size of
    // the table: 1 + 3 + 25 + 23 + 69 + 16 = 137. A new device therefore changes both the size
    // check and one of these entries.
    std::map<std::size_t, int> by_pins;
    int with_optional = 0;
    for (auto const& [keyword, device] : language.devices) {
        ++by_pins[device.pins.size()];
        with_optional += device.opt_pins.empty() ? 0 : 1;
    }
    EXPECT_EQ(by_pins,
              (std::map<std::size_t, int>{{0, 1}, {1, 3}, {2, 25}, {3, 23}, {4, 69}, {5, 16}}));
    EXPECT_EQ(with_optional, 31);
    EXPECT_EQ(language.get_device("bsim4").pins, (std::vector<std::string>{"d", "g", "s", "b"}));
    EXPECT_TRUE(language.get_device("bsim4").opt_pins.empty());
    EXPECT_EQ(language.devices.count("BSIM4"), 0U) << "keywords are case-sensitive";
    EXPECT_EQ(language.get_device("core").opt_pins, (std::vector<std::string>{"p", "n"}));
    // The pin name b appears twice in this list, so a pin name does not identify one position.
    // Code that needs a particular pin must go by its index.
    EXPECT_EQ(language.get_device("hisim_igbt").pins,
              (std::vector<std::string>{"c", "b", "e", "b"}));
    auto const& mtline = language.get_device("mtline");
    EXPECT_EQ(mtline.pins.size(), 3U);
    // The 37 optional pins fit o2 followed by the pairs i3, o3 up to i20, o20: 1 + 18 * 2 = 37.
    // The size is asserted because the lines below index into the list.
    ASSERT_EQ(mtline.opt_pins.size(), 37U);
    EXPECT_EQ(mtline.opt_pins[0], "o2");
    EXPECT_EQ(mtline.opt_pins[1], "i3");
    EXPECT_EQ(mtline.opt_pins.back(), "o20");
    auto const& nport = language.get_device("nport");
    EXPECT_EQ(nport.pins.size(), 2U);
    // Two required and 118 optional pins make 120, that is 60 pairs of a port and its reference.
    // The last pair sits at indexes 116 and 117.
    ASSERT_EQ(nport.opt_pins.size(), 118U);
    EXPECT_EQ(nport.opt_pins[116], "n60");
    EXPECT_EQ(nport.opt_pins[117], "n60ref");
    EXPECT_NE(nport.flags & granite::language::device::csOptionalPinsOpen, 0U)
        << "ports the line leaves out are not bound to ground";
    EXPECT_EQ(mtline.flags & granite::language::device::csOptionalPinsOpen, 0U);
    auto const& diode = language.get_device("diode");
    // Two levels share one target. A missing level makes at() throw, which also fails the test.
    EXPECT_EQ(diode.level_map.at("1"), "diode_spectre");
    EXPECT_EQ(diode.level_map.at("3"), "diode_spectre");
    EXPECT_EQ(diode.default_level, "1");
    EXPECT_TRUE(language.get_device("dio500").level_map.empty());
    EXPECT_EQ(language.devices.count("resistor"), 0U);
}

// Without a task and a node both entry points return false instead of crashing. The string holds a
// plain resistor statement, so its text is not the reason for the refusal.
TEST(spectre_registration, parser_object_needs_a_task_and_a_node) {
    granite::parser::parser_spectre parser;
    EXPECT_FALSE(parser.parse_file("/nonexistent/never/opened.scs"));
    EXPECT_FALSE(parser.parse_string("R1 (a b) resistor\n"));
}

// Spectre files of a fresh directory read through a parse task.
class spectre_task : public ::testing::Test {
protected:
    // Both dialects are needed, because a Spectre file may hold a native block. The framework is
    // not cleared, so the registrations run again for each test of the fixture.
    void SetUp() override {
        (void)granite::parser::osprey_plugin_init_granite_parser_voltaic3();
        (void)granite::parser::osprey_plugin_init_granite_parser_spectre();
        // The process id and the test name keep parallel runs and different tests out of each
        // other's files.
        dir_ = fs::temp_directory_path() /
               ("spectre_task_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a directory with the same name, and its old files
        // could satisfy an include that should fail.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(std::string const& name, std::string const& text) const {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a parser gets its path. Binary mode keeps each line end a single \n on
        // every platform.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return (dir_ / name).string();
    }
    // Joins the message ids in the order of capture, such as "PARSER-4; PARSER-11". No messages
    // give an empty string, so comparing with "" checks that the parse was silent.
    static std::string ids(dialect_testing::message_capture const& capture) {
        std::string out;
        for (auto const& m : capture.all())
            out += (out.empty() ? "" : "; ") + m.id;
        return out;
    }

    fs::path dir_;
};

TEST_F(spectre_task, includes_and_native_blocks) {
    write("rdiv.scs", "subckt rdiv (a b m)\nR1 (a m) resistor r=1k\nR2 (m b) resistor r=3k\n"
                      "ends rdiv\n");
    std::string const top = write("top.scs", "Top\ninclude \"rdiv.scs\"\n"
                                             "simulator lang=spice\nV1 in 0 dc 10\n"
                                             "X1 in 0 mid rdiv\nsimulator lang=spectre\n");
    // The capture is set up before the task so that it is in place for the messages of the whole
    // read.
    dialect_testing::message_capture capture;
    granite::parser::task t;
    ASSERT_TRUE(t.add_netlist(top));
    auto const root = t.parse();
    ASSERT_TRUE(root);
    EXPECT_EQ(ids(capture), "");
    std::string const tree = dialect_testing::dump_tree(*root, {false});
    // The expected text contains the line breaks and indentation of the dump, because the nesting
    // is what is checked: include, then language, then subcircuit. A change to the dump's layout
    // breaks it even when the tree is right.
    EXPECT_NE(tree.find("evIncludeContainer \"" + (dir_ / "rdiv.scs").string() +
                        "\"\n          evNetlistContainer\n            evLanguage \"spectre\"\n"
                        "              evNetlistContainer\n                evSubcircuit \"rdiv\""),
              std::string::npos)
        << tree;
    EXPECT_NE(tree.find("evIncludeContainer \"" + top + ":3\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("evLanguage \"voltaic3\""), std::string::npos) << tree;
    // The instance is written X1 in the native block and arrives as x1, while Spectre names keep
    // their case.
    EXPECT_NE(tree.find("evInstance \"x1\""), std::string::npos) << tree;
}

// A relative include is looked up in the directory of the including file, so the message must
// carry that full path. The loop looks for one matching message and allows others beside it; the
// empty check protects the call of back().
TEST_F(spectre_task, a_missing_include_fails_with_its_path) {
    std::string const top = write("top.scs", "Top\ninclude \"missing.scs\"\n");
    dialect_testing::message_capture capture;
    granite::parser::task t;
    ASSERT_TRUE(t.add_netlist(top));
    EXPECT_FALSE(t.parse());
    bool path_error = false;
    for (auto const& m : capture.all())
        if (m.id == "PARSER-4" && !m.args.empty() &&
            m.args.back() == ".include path is invalid: " + (dir_ / "missing.scs").string())
            path_error = true;
    EXPECT_TRUE(path_error) << ids(capture);
}

// The chain runs from top to a, to b and back to a. The parse has to end and report PARSER-11; its
// result is dropped, and other messages may accompany the report.
TEST_F(spectre_task, an_include_cycle_is_reported) {
    write("a.scs", "include \"b.scs\"\n");
    write("b.scs", "include \"a.scs\"\n");
    std::string const top = write("top.scs", "Top\ninclude \"a.scs\"\n");
    dialect_testing::message_capture capture;
    granite::parser::task t;
    ASSERT_TRUE(t.add_netlist(top));
    (void)t.parse();
    EXPECT_NE(ids(capture).find("PARSER-11"), std::string::npos) << ids(capture);
}

TEST_F(spectre_task, a_token_longer_than_the_buffer_is_a_message) {
    // 2 << 20 is 2097152 characters, all in one name with no blank at which the scanner could
    // split it.
    std::string const huge(2 << 20, 'x');
    std::string const file = write("big.scs", "t\nR1 (a b) resistor r=" + huge + "\n");
    dialect_testing::message_capture capture;
    granite::parser::task t;
    ASSERT_TRUE(t.add_netlist(file));
    EXPECT_FALSE(t.parse());
    // Equality rather than a search: the overlong token gives this one message and no syntax
    // errors after it.
    EXPECT_EQ(ids(capture), "PARSER-30");
}

} // namespace
