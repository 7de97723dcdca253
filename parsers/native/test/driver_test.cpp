// The driver and the parser object of the native dialect, its registration with the parser and
// language registries, and parsing through a parse task.
#include "voltaic3_driver.h"
#include "voltaic3_scanner.h"

#include <granite/dialect_testing/message_capture.h>
#include <granite/dialect_testing/tree_dump.h>
#include <granite/language/exceptions.h>
#include <granite/language/framework.h>
#include <granite/parser/framework.h>
#include <granite/parser/task.h>
#include <granite/parser_voltaic3/parser_voltaic3.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using granite::parser::parser_voltaic3;
using granite_parser_implementation::voltaic3_driver;

// Tests the dialect from the inside out: the driver alone, then the parser object around it, then
// the registered dialect reached through a parse task. The lower tests hand in their own language
// node and read its children after the parse. The Registration fixture resets both registries and
// runs the plugin's entry point before each test, so that tasks and lookups find the dialect.
// Where messages matter, a message_capture is created before the parse whose reports it collects.
// This helper gives the scanner's limit, from which the long token test derives both its input and
// its expected message.
std::size_t voltaic3_scanner_buffer() {
    return granite_parser_implementation::voltaic3_scanner::buffer_size();
}

TEST(Driver, StartsWithItsDefaults) {
    voltaic3_driver driver;
    EXPECT_EQ(driver.stream_name(), "unknown");
    // Two names per dimension means that control pins are read in pairs until something sets
    // another count.
    EXPECT_EQ(driver.get_dimension_source_count(), 2u);
    EXPECT_EQ(driver.get_ast_node(), nullptr);
    EXPECT_EQ(driver.get_granite_parser(), nullptr);
    EXPECT_FALSE(driver.has_error());
}

TEST(Driver, LocationsForMessagesEndAtTheLastCharacter) {
    std::string const file = "a.vlt";
    // The location is given the address of the name, so the string has to outlive it.
    voltaic3_driver::location where(&file);
    where.begin.line = 12;
    where.begin.column = 1;
    where.end.line = 12;
    where.end.column = 31;
    voltaic3_driver driver;
    // The end column is one past the last character, and messages print the last character itself:
    // 31 becomes 30. At column 1 there is nothing before it on the line, so it is left at 1
    // instead of dropping to 0.
    EXPECT_EQ(driver.location_to_string(where), "a.vlt[12:1-12:30]");
    where.end.column = 1;
    EXPECT_EQ(driver.location_to_string(where), "a.vlt[12:1-12:1]") << "an end column of 1 stays 1";
    // node_location returns a raw pointer that the test takes over; the reset further down frees
    // this node before it holds the next one.
    std::unique_ptr<granite::parser::info_netlist> node(voltaic3_driver::node_location(where));
    EXPECT_EQ(node->get_last_column(), 1u);
    where.end.column = 31;
    node.reset(voltaic3_driver::node_location(where));
    EXPECT_EQ(node->format_info(), "a.vlt[12:1-12:31]")
        << "node locations keep the end one past the last character";
}

TEST(Driver, StatementLocationsNameTheirOwnStreamWhenParsesAlternate) {
    // The locations of a parse refer to the stream name's shared copy: parses of other streams
    // in between (and their names asked for) must not lend them another name.
    std::vector<std::string> const names = {"one.vlt", "/dir/two.vlt", "", "one.vlt"};
    // The same name comes first and last with two others in between, one of them empty, so a name
    // left over from an earlier parse would show up in the comparison.
    for (std::string const& name : names) {
        granite::ast::node root(granite::ast::evLanguage, "voltaic3");
        voltaic3_driver driver(&root, nullptr);
        // Without this the first line would be taken as the title and R1 would not become an
        // instance.
        driver.set_file_is_include(true);
        ASSERT_TRUE(driver.parse_string("R1 a b 1k\nC1 b 0 1p\n", name));
        // This compares addresses: asking twice has to yield the same shared copy, not two equal
        // strings.
        EXPECT_EQ(driver.shared_stream_name(), driver.shared_stream_name());
        EXPECT_EQ(*driver.shared_stream_name(), name);
        ASSERT_EQ(root.child_count(), 2u);
        auto const* second =
            dynamic_cast<granite::parser::info_netlist const*>(root.child(1)->get_parser_info());
        ASSERT_NE(second, nullptr);
        // "C1 b 0 1p" has nine characters, so the end one past it is column 10.
        EXPECT_EQ(second->format_info(), name + "[2:1-2:10]");
        // The addresses are compared, not the texts: the node has to refer to the shared copy
        // itself.
        EXPECT_EQ(&second->get_filename(), driver.shared_stream_name());
    }
}

TEST(Driver, ErrorFlagStaysSet) {
    granite::ast::node root(granite::ast::evLanguage, "voltaic3");
    voltaic3_driver driver(&root, nullptr);
    driver.set_file_is_include(true);
    dialect_testing::message_capture capture;
    EXPECT_FALSE(driver.parse_string("R1 a\n", "t.vlt"));
    // This text is correct on its own, so the failure can only come from the flag set by the first
    // parse. The single captured message shows that the second parse reports nothing new.
    EXPECT_FALSE(driver.parse_string("R1 a b 1\n", "t.vlt"))
        << "a later parse of the same driver fails too";
    EXPECT_EQ(capture.all().size(), 1u);
}

TEST(Driver, ContextWarningAloneKeepsTheResult) {
    granite::ast::node root(granite::ast::evLanguage, "voltaic3");
    voltaic3_driver driver(&root, nullptr);
    driver.set_file_is_include(true);
    dialect_testing::message_capture capture;
    // The statement draws a message, yet the result stays true: a caller can't tell from the
    // return value that something was reported.
    EXPECT_TRUE(driver.parse_string(".default r 1\n", "t.vlt"));
    EXPECT_EQ(capture.all().size(), 1u);
}

TEST(Driver, FileThatCannotBeOpenedThrows) {
    voltaic3_driver driver;
    // A file that can't be opened raises an exception instead of returning false, so callers of
    // parse_file have two ways of failing to handle.
    EXPECT_THROW((void)driver.parse_file("/nonexistent/dir/x.vlt"), osprey::invalid);
}

TEST(Driver, ReadsFiles) {
    auto const path = std::filesystem::temp_directory_path() / "voltaic3_driver_test.vlt";
    {
        // The inner block closes the stream, which writes the text out before the driver opens the
        // same file.
        std::ofstream out(path);
        out << "Title\nR1 a b 1\n.end\n";
    }
    granite::ast::node root(granite::ast::evLanguage, "voltaic3");
    voltaic3_driver driver(&root, nullptr);
    EXPECT_TRUE(driver.parse_file(path.string()));
    // Removed before the fatal check below, which could otherwise leave the file behind. The later
    // checks need only the name and the tree.
    std::filesystem::remove(path);
    EXPECT_EQ(driver.stream_name(), path.string());
    ASSERT_EQ(root.get_children().size(), 2u);
    EXPECT_EQ(root[1]->get_parser_info()->format_info(), path.string() + "[2:1-2:9]");
}

TEST(ParserObject, RefusesToParseWithoutNodeOrTask) {
    dialect_testing::message_capture capture;
    // The three parsers lack both parts, the task, and the node in turn, so each missing part is
    // seen to be enough for a refusal.
    parser_voltaic3 without_anything;
    EXPECT_FALSE(without_anything.parse_string("t\n.end\n"));

    granite::ast::node root(granite::ast::evLanguage, "voltaic3");
    parser_voltaic3 without_task;
    without_task.set_ast_node(&root);
    EXPECT_FALSE(without_task.parse_string("t\n.end\n"));

    granite::parser::task task;
    parser_voltaic3 without_node;
    without_node.set_task(&task);
    EXPECT_FALSE(without_node.parse_file("x.vlt"));
    // A refusal is silent, so the return value is the caller's only sign of it. The node given to
    // the second parser must also stay empty.
    EXPECT_TRUE(capture.all().empty()) << "no report";
    EXPECT_FALSE(root.has_children());
}

TEST(ParserObject, TextWithoutNameIsAStringStream) {
    granite::parser::task task;
    granite::ast::node root(granite::ast::evLanguage, "voltaic3");
    // The parser comes from the factory function and is used through its base class; the test owns
    // it and deletes it through that base.
    std::unique_ptr<granite::parser::parser_base> parser(parser_voltaic3::create_parser());
    parser->set_ast_node(&root);
    parser->set_task(&task);
    EXPECT_TRUE(parser->parse_string("t\nR1 a b 1\n.end\n"));
    EXPECT_EQ(root[1]->get_parser_info()->format_info(), "string stream[2:1-2:9]");
    EXPECT_EQ(parser->get_parsing_file(), "string stream")
        << "the framework parser knows the file being read";
}

TEST(ParserObject, IncludeFileHasNoTitle) {
    granite::parser::task task;
    granite::ast::node root(granite::ast::evLanguage, "voltaic3");
    parser_voltaic3 parser;
    parser.set_ast_node(&root);
    parser.set_task(&task);
    // The text has just one line, which would be consumed as the title if the parser were not told
    // that this is an include.
    parser.set_file_is_include(true);
    EXPECT_TRUE(parser.parse_string("R1 a b 1\n", "inc.vlt"));
    EXPECT_EQ(dialect_testing::summary_of_children(root),
              "evInstance:r1{pin:a pin:b r=int:1 master:resistor type:device}");
}

// Both registries are reached through a shared instance() and would carry registrations from one
// test to the next. They are shut down before the plugin registers itself and again afterwards, so
// each test sees this dialect alone and leaves nothing behind.
class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        granite::parser::framework::shutdown();
        granite::language::framework::shutdown();
        // A fatal failure in SetUp keeps the test body from running, so the tests may rely on the
        // dialect being registered.
        ASSERT_EQ(granite::parser::osprey_plugin_init_granite_parser_voltaic3(), 1);
    }
    void TearDown() override {
        granite::parser::framework::shutdown();
        granite::language::framework::shutdown();
    }
};

TEST_F(Registration, NativeDialectIsTheDefault) {
    auto const& registry = granite::parser::framework::instance();
    EXPECT_EQ(registry.get_default_parser(), "voltaic3");
    EXPECT_TRUE(registry.has_factory("voltaic3"));
    // Extensions are found with or without the leading dot.
    for (char const* extension : {"vlt", ".sp3", "spi3"})
        EXPECT_EQ(registry.get_parser_name(extension), "voltaic3");
    EXPECT_EQ(registry.get_parser_name("cir"), "voltaic3")
        << "an unregistered extension goes to the default";
}

TEST_F(Registration, AnotherDialectFirstStaysTheDefault) {
    // Drops the registration made by SetUp, so that "other" really is the first. The instance is
    // fetched again only after the shutdown.
    granite::parser::framework::shutdown();
    auto& registry = granite::parser::framework::instance();
    // The factory returns null because no parser is created here; the test only looks up names.
    registry.register_parser("other", [] { return nullptr; });
    ASSERT_EQ(granite::parser::osprey_plugin_init_granite_parser_voltaic3(), 1);
    // The first dialect registered stays the default for unknown extensions, while the extensions
    // voltaic3 registers for itself still lead to it.
    EXPECT_EQ(registry.get_parser_name("cir"), "other");
    EXPECT_EQ(registry.get_parser_name("vlt"), "voltaic3");
}

TEST_F(Registration, LanguageTable) {
    auto const& language = granite::language::framework::instance().get_language("voltaic3");
    EXPECT_EQ(language.get_pins("diode"), (std::vector<std::string>{"p", "n"}));
    EXPECT_EQ(language.get_device("diode").fallback_kind, "diode_pwl");
    // at() throws for a missing level, so a lost entry fails the test instead of comparing an
    // empty name.
    EXPECT_EQ(language.get_device("diode").level_map.at("1002"), "diode_cmc");
    EXPECT_EQ(language.get_device("jfet").opt_pins, (std::vector<std::string>{"b"}));
    EXPECT_EQ(language.get_device("bjt").level_map.at("504v8"), "mextram") << "levels are texts";
    EXPECT_EQ(language.get_device("bjt").level_map.at("504v10"), "mx504");
    EXPECT_EQ(language.get_device("bjt").default_level, "0");
    EXPECT_EQ(language.get_device("mosfet").level_map.at("49"), "bsim3");
    EXPECT_EQ(language.get_device("mosfet").level_map.at("54"), "bsim4");
    EXPECT_EQ(language.get_device("mosfet").default_level, "1");
    EXPECT_EQ(language.get_device("mos2").element_letter, "m");
    EXPECT_EQ(language.get_pins("mos3"), (std::vector<std::string>{"d", "g", "s", "b"}));
    EXPECT_EQ(language.n_devices.size(), 13u);
    EXPECT_EQ(language.get_n_device_master("cg"), "cgdrift");
    EXPECT_EQ(language.get_n_device_master("b0"), "bht0");
    EXPECT_TRUE(language.model_expression_is_text);
    EXPECT_TRUE(language.lower_case_names);
    EXPECT_TRUE(language.noise_shares_ac_sweep);
    EXPECT_FALSE(language.repeated_pins_allowed);
    EXPECT_EQ(language.expression_dialect, 1);
    // The cast allows a comparison with a plain number and fixes the value behind the enumerator.
    EXPECT_EQ(static_cast<int>(language.language_id), 1);
}

TEST_F(Registration, NDeviceCodesAreChecked) {
    // Works on a copy, so a registration that unexpectedly succeeded would not change the shared
    // table. The two codes must fail with different exception types: mv is already taken, abc is
    // not acceptable as a code.
    granite::language::base copy =
        granite::language::framework::instance().get_language("voltaic3");
    EXPECT_THROW(copy.register_n_device("mv", "other"), granite::language::duplicate_device);
    EXPECT_THROW(copy.register_n_device("abc", "other"), granite::language::invalid_device);
}

TEST_F(Registration, TaskReadsNetlistsWithTheNativeDialect) {
    auto const dir = std::filesystem::temp_directory_path() / "voltaic3_task_test";
    std::filesystem::create_directories(dir);
    {
        std::ofstream top(dir / "top.cir");
        top << "Top\nR1 a b 1k\n.end\n";
    }
    granite::parser::task task;
    ASSERT_TRUE(task.add_netlist((dir / "top.cir").string()));
    dialect_testing::message_capture capture;
    auto root = task.parse();
    // The directory goes before the fatal check on root, so a failed parse leaves nothing behind.
    std::filesystem::remove_all(dir);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(capture.all().empty());
    std::string const tree = dialect_testing::dump_tree(*root, {false});
    // The title "Top" is expected in lower case, directly under the language node.
    EXPECT_NE(tree.find("evLanguage \"voltaic3\"\n      evTitle \"top\""), std::string::npos)
        << tree;
    EXPECT_NE(tree.find("evInstance \"r1\""), std::string::npos)
        << "an unregistered extension is read by the default";
}

// A token the scanner's buffer cannot hold is bad input: a message with the file and the line
// the token starts on (not the scanner's own text), and the parse fails.
TEST_F(Registration, TokenLongerThanTheScannerBufferIsReportedWithItsLine) {
    // One mebibyte above the buffer size, so the token is too long by a wide margin and the test
    // does not hinge on the exact boundary.
    std::string const huge(voltaic3_scanner_buffer() + (1u << 20), 'x');
    struct row {
        std::string text;
        std::uint64_t line;
        char const* why;
    } const rows[] = {
        {"t\n.param a {" + huge + "}\n.end\n", 2, "a braced expression"},
        {"t\nR1 a b 1k\n* note\n\nR2 b c " + huge + "\n.end\n", 5,
         "a name after comment and empty lines"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        granite::parser::task task;
        // The text has no file on disk, so its name and its dialect are given explicitly.
        ASSERT_TRUE(task.add_netlist_string(r.text, "big.vlt", "voltaic3"));
        dialect_testing::message_capture capture;
        EXPECT_EQ(task.parse(), nullptr);
        EXPECT_EQ(capture.lines(),
                  std::vector<std::string>{"granite/parser/error PARSER-35 big.vlt | " +
                                           std::to_string(r.line) + " | " +
                                           std::to_string(voltaic3_scanner_buffer())});
    }
}

} // namespace

namespace {

TEST_F(Registration, FixtureNetlist) {
    granite::parser::task task;
    std::string const path = std::string(OSPREY_TEST_SOURCE_DIR) + "/data/passives.vlt";
    ASSERT_TRUE(task.add_netlist(path));
    dialect_testing::message_capture capture;
    auto root = task.parse();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(capture.all().empty());
    // The language node lies two levels below the root. The null check on root has to come before
    // this.
    auto const* language = (*(*root)[0])[0];
    EXPECT_EQ(dialect_testing::summary_of_children(*language),
              "evTitle:rc ladder with coupled inductors "
              "evNetlistContainer:{evOption:reltol{double:1e-4} evOption:method{str:gear}} "
              "rval=double:1k "
              "granite::temp=int:27 "
              "evInstance:r1{pin:in pin:mid r=expr:rval*2 tc1=double:1m m=int:2 master:resistor "
              "type:device} "
              "evInstance:c1{pin:mid pin:0 c=double:10p ic=int:0 master:capacitor type:device} "
              "evInstance:l1{pin:mid pin:out l=double:1u master:inductor type:device} "
              "evInstance:l2{pin:out pin:0 l=double:2u master:inductor type:device} "
              "evInstance:k1{l1=str:l1 l2=str:l2 k=double:0.99 master:mutual_inductor type:device} "
              "evInstance:r2{pin:out pin:0 master:rmod type:model l=double:2u}");
    // Child 4 is r1: the title, the option container, rval and granite::temp come before it.
    EXPECT_EQ((*language)[4]->get_parser_info()->format_info(), path + "[7:1-8:6]")
        << "a statement continued on a + line ends on that line";
}

} // namespace
