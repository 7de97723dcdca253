// The plug-in's registrations (parser, extension, default dialect, language table), the parser
// object, and IsSpice files read through a parse task: includes, bad input and parses on several
// threads.
#include "support/isspice_support.h"

#include "granite/parser_isspice/parser_isspice.h"

#include <granite/dialect_testing/message_capture.h>
#include <granite/dialect_testing/tree_dump.h>
#include <granite/language/framework.h>
#include <granite/parser/framework.h>
#include <granite/parser/task.h>
#include <granite/parser_voltaic3/parser_voltaic3.h>

#include <osprey/encryption.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Checks what loading the IsSpice plug-in changes in the shared parser and language frameworks,
// then reads decks from disk through granite::parser::task and compares trees and message ids. The
// frameworks are process-wide, so the first test clears the parser list before each load order,
// and the fixture registers both dialects again before its tests. In the file tests a deck goes
// from write() to add_netlist() to parse(), while a message_capture created before the task
// collects the diagnostics. The threaded test goes through isspice_testing::parse_statements
// instead and needs no files.
TEST(isspice_registration, the_native_dialect_stays_the_default) {
    auto& parsers = granite::parser::framework::instance();
    parsers.clear();
    EXPECT_EQ(granite::parser::osprey_plugin_init_granite_parser_isspice(), 1);
    EXPECT_EQ(parsers.get_default_parser(), "isspice") << "alone, IsSpice is the default";
    parsers.clear();
    // Order matters here: voltaic3 registers first, so the later IsSpice call may add its factory
    // and extension but must leave the default alone.
    EXPECT_EQ(granite::parser::osprey_plugin_init_granite_parser_voltaic3(), 1);
    EXPECT_EQ(granite::parser::osprey_plugin_init_granite_parser_isspice(), 1);
    EXPECT_EQ(parsers.get_default_parser(), "voltaic3") << "loaded after the native dialect";
    EXPECT_TRUE(parsers.has_factory("isspice"));
    EXPECT_EQ(parsers.get_parser_name(".isspice"), "isspice");
    EXPECT_EQ(parsers.get_parser_name("isspice"), "isspice");
    EXPECT_EQ(parsers.get_parser_name(".cir"), "voltaic3") << "no other extension is IsSpice's";
}

TEST(isspice_registration, language_table) {
    (void)granite::parser::osprey_plugin_init_granite_parser_isspice();
    auto const& language = granite::language::framework::instance().get_language("isspice");
    EXPECT_EQ(language.language_id, granite::language::evIdIsspice);
    EXPECT_EQ(language.language_id, 4);
    EXPECT_EQ(language.expression_dialect, 3);
    EXPECT_TRUE(language.model_expression_is_text);
    EXPECT_TRUE(language.lower_case_names);
    EXPECT_FALSE(language.noise_shares_ac_sweep);
    EXPECT_TRUE(language.repeated_pins_allowed);
    // Levels are string keys. A level missing from the map makes at() throw, which fails the test,
    // so absence is probed with count() further down.
    auto const& mosfet = language.get_device("mosfet");
    EXPECT_EQ(mosfet.pins, (std::vector<std::string>{"d", "g", "s", "b"}));
    EXPECT_EQ(mosfet.level_map.at("7"), "bsim3");
    EXPECT_EQ(mosfet.level_map.at("3"), "mos3");
    EXPECT_EQ(
        mosfet.level_map.count("4") + mosfet.level_map.count("5") + mosfet.level_map.count("6"), 0U)
        << "MOS levels 4 to 6 have no model here";
    EXPECT_EQ(mosfet.default_level, "1");
    auto const& bjt = language.get_device("bjt");
    EXPECT_EQ(bjt.pins, (std::vector<std::string>{"c", "b", "e"}));
    EXPECT_EQ(bjt.opt_pins, std::vector<std::string>{"s"}) << "three or four nodes";
    EXPECT_EQ(bjt.level_map.at("0"), "bjt");
    EXPECT_EQ(language.get_device("diode").level_map.at("1"), "diode_pspice");
    EXPECT_EQ(language.get_device("jfet").level_map.at("1"), "jfet");
    EXPECT_TRUE(language.n_devices.empty());

    // A second registration of the name keeps the table registered first.
    granite::language::base other(granite::language::evIdPspice);
    // The value 2 differs from the registered 3, so an overwrite would show in the lookup that
    // follows. That lookup asks the framework again rather than reusing the earlier reference.
    other.expression_dialect = 2;
    granite::language::framework::instance().register_language("isspice", other);
    EXPECT_EQ(granite::language::framework::instance().get_language("isspice").expression_dialect,
              3);
}

// Without a parse task or a node the parser object reads nothing.
TEST(isspice_registration, parser_object_needs_a_task_and_a_node) {
    granite::parser::parser_isspice parser;
    EXPECT_FALSE(parser.parse_file("/nonexistent/never/opened.cir"));
    // The same resistor line parses without error in the decks below, so its syntax is not the
    // reason for the false result.
    EXPECT_FALSE(parser.parse_string("R1 a b 1\n"));
}

// IsSpice files of a fresh directory read through a parse task.
class isspice_task : public ::testing::Test {
protected:
    // Registers both dialects because the parser framework may be empty, either because the test
    // runs alone or because an earlier one called clear().
    void SetUp() override {
        (void)granite::parser::osprey_plugin_init_granite_parser_voltaic3();
        (void)granite::parser::osprey_plugin_init_granite_parser_isspice();
        // The process id and test name keep test processes running side by side out of each
        // other's files.
        dir_ = fs::temp_directory_path() /
               ("isspice_task_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown can leave a directory under a reused process id;
        // remove_all accepts a path that does not exist.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode keeps line ends exactly as given. The temporary stream is destroyed at the end
    // of its statement, so the text is flushed and the file closed before the path is returned.
    // Writing to a name again replaces the old content.
    std::string write(std::string const& name, std::string const& text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return (dir_ / name).string();
    }
    // The ids of the messages, joined by "; ".
    static std::string ids(dialect_testing::message_capture const& capture) {
        std::string out;
        // No messages give an empty string, which tests compare with "" to demand silence;
        // PARSER-4 followed by PARSER-2 gives "PARSER-4; PARSER-2".
        for (auto const& m : capture.all())
            out += (out.empty() ? "" : "; ") + m.id;
        return out;
    }

    fs::path dir_;
};

TEST_F(isspice_task, extension_prefix_and_includes) {
    // The include starts with an element on its first line. If that line were taken as a title, as
    // "Top" is in the main deck, r2 would be missing from the tree.
    write("models.inc", "R2 c d 2k\n");
    std::string const top = write("top.isspice", "Top\n.INCLUDE models.inc\nR1 a b 1k\n.END\n");
    dialect_testing::message_capture capture;
    granite::parser::task by_extension;
    ASSERT_TRUE(by_extension.add_netlist(top));
    auto const root = by_extension.parse();
    ASSERT_TRUE(root);
    std::string const tree = dialect_testing::dump_tree(*root, {false});
    EXPECT_NE(tree.find("evLanguage \"isspice\""), std::string::npos) << tree;
    // The blanks in this string are the dump's indentation, so it checks nesting as well as
    // content. The expected path is the relative name joined to the directory of the including
    // deck.
    EXPECT_NE(tree.find("evIncludeContainer \"" + (dir_ / "models.inc").string() +
                        "\"\n          evNetlistContainer\n            evLanguage \"isspice\"\n"
                        "              evNetlistContainer\n                evInstance \"r2\""),
              std::string::npos)
        << "the include is read by the same dialect, without a title\n"
        << tree;
    EXPECT_EQ(ids(capture), "");

    std::string const other = write("top.cir", "Top\nR1 a b 1k\n.END\n");
    granite::parser::task by_prefix;
    // By extension a .cir file goes to voltaic3, as the first test shows; the prefix has to win
    // over that.
    ASSERT_TRUE(by_prefix.add_netlist("isspice://" + other));
    auto const prefixed = by_prefix.parse();
    ASSERT_TRUE(prefixed);
    EXPECT_NE(dialect_testing::dump_tree(*prefixed, {false}).find("evLanguage \"isspice\""),
              std::string::npos);
}

// An encrypted netlist named for the dialect (the extension in front of ".enl") is read by it.
TEST_F(isspice_task, an_encrypted_deck_is_read_by_its_inner_extension) {
    std::string const key = "isspice test pass phrase";
    // Ties the environment variable to the scope, so it is also removed when an ASSERT leaves the
    // test early. Copying is deleted because a copy's destructor would unset the variable while
    // the original is still in use.
    struct key_setting {
        explicit key_setting(std::string const& value) {
            ::setenv("OSPREY_ENL_KEY", value.c_str(), 1);
        }
        ~key_setting() { ::unsetenv("OSPREY_ENL_KEY"); }
        key_setting(key_setting const&) = delete;
        key_setting& operator=(key_setting const&) = delete;
    } const setting(key);
    std::string const path = (dir_ / "deck.isspice.enl").string();
    // The file must be written with the same key that setting puts in OSPREY_ENL_KEY, since
    // neither add_netlist() nor parse() is given one.
    osprey::encryption::write_encrypted_file(path, "Deck\nR1 a b R={2^3}\n.END\n", key, {},
                                             osprey::encryption::csMinIterations);
    dialect_testing::message_capture capture;
    granite::parser::task t;
    ASSERT_TRUE(t.add_netlist(path));
    std::string parser;
    // One netlist was added, so the loop yields its parser; with no entry the string stays empty
    // and the check fails. The dialect is already chosen before parse() runs.
    for (auto const& [name, n] : t.get_netlists())
        parser = n.get_parser();
    EXPECT_EQ(parser, "isspice");
    auto const root = t.parse();
    ASSERT_TRUE(root) << ids(capture);
    std::string const tree = dialect_testing::dump_tree(*root, {false});
    EXPECT_NE(tree.find("evExpressionValue \"2**3\""), std::string::npos) << tree;
}

// A missing include: the task's message for the path, then the statement's error, and the
// parse fails.
TEST_F(isspice_task, a_missing_include_fails_with_its_path) {
    std::string const top = write("top.isspice", "Top\n.INCLUDE missing.lib\n.END\n");
    dialect_testing::message_capture capture;
    granite::parser::task t;
    ASSERT_TRUE(t.add_netlist(top));
    EXPECT_FALSE(t.parse());
    bool path_error = false;
    // Searches all messages because others may accompany this one. The empty() test must come
    // before back(), which is undefined on an empty list.
    for (auto const& m : capture.all())
        if (m.id == "PARSER-4" && !m.args.empty() &&
            m.args.back() == ".include path is invalid: " + (dir_ / "missing.lib").string())
            path_error = true;
    EXPECT_TRUE(path_error) << ids(capture);
}

TEST_F(isspice_task, an_include_cycle_is_reported) {
    write("a.inc", ".INCLUDE b.inc\n");
    write("b.inc", ".INCLUDE a.inc\n");
    std::string const top = write("top.isspice", "Top\n.INCLUDE a.inc\n.END\n");
    dialect_testing::message_capture capture;
    granite::parser::task t;
    ASSERT_TRUE(t.add_netlist(top));
    (void)t.parse();
    // Looks for the id inside the joined list, so further messages raised while the cycle unwinds
    // do not matter.
    EXPECT_NE(ids(capture).find("PARSER-11"), std::string::npos) << ids(capture);
}

// A single token longer than the scanner's buffer (a 2 MiB title, a 2 MiB comment line, a
// stray apostrophe with no partner) ends the parse with the task's message, not the process.
TEST_F(isspice_task, a_token_longer_than_the_buffer_is_a_message) {
    // 2 << 20 is 2,097,152 characters.
    std::string const huge(2 << 20, 'x');
    struct row {
        std::string text;
        char const* why;
    } const rows[] = {
        {huge + "\nR1 a b 1\n.END\n", "a title of 2 MiB"},
        {"t\n* " + huge + "\nR1 a b 1\n.END\n", "a comment line of 2 MiB"},
        {"t\nR1 a b 'x" + huge + "\n.END\n", "an apostrophe whose text runs on"},
    };
    // Each row overwrites big.isspice and gets a new capture and task, so the exact id comparison
    // sees the messages of that row alone.
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string const file = write("big.isspice", r.text);
        dialect_testing::message_capture capture;
        granite::parser::task t;
        ASSERT_TRUE(t.add_netlist(file));
        EXPECT_FALSE(t.parse());
        EXPECT_EQ(ids(capture), "PARSER-30");
        ASSERT_FALSE(capture.all().empty());
        EXPECT_NE(capture.all().back().args.back().find("buffer overflow"), std::string::npos);
    }
}

// Every scanner holds its own brace expression and held line ends: parses on two threads give
// the trees they give one after the other.
TEST(isspice_threads, two_parses_at_once_give_their_serial_trees) {
    std::string first;
    std::string second;
    for (int i = 0; i < 300; ++i) {
        // Each statement spans three lines with a comment line inside the braces: for i = 0 the
        // pieces "x0*" and "2" must join to x0*2. The second deck breaks after a plus sign
        // instead, so the two threads hold different unfinished text.
        first += "R" + std::to_string(i) + " a b {x" + std::to_string(i) + "*\n* note\n+ 2}\n";
        second += "C" + std::to_string(i) + " a b {y +\n+ " + std::to_string(i) + "}\n";
    }
    std::string const serial_first = isspice_testing::parse_statements(first).tree();
    std::string const serial_second = isspice_testing::parse_statements(second).tree();
    std::string parallel_first;
    std::string parallel_second;
    // Each thread writes only its own result string and reads its own deck. The strings are
    // compared after both joins, which is what makes reading them here free of a data race.
    std::thread a([&] {
        for (int k = 0; k < 5; ++k)
            parallel_first = isspice_testing::parse_statements(first).tree();
    });
    std::thread b([&] {
        for (int k = 0; k < 5; ++k)
            parallel_second = isspice_testing::parse_statements(second).tree();
    });
    a.join();
    b.join();
    EXPECT_EQ(parallel_first, serial_first);
    EXPECT_EQ(parallel_second, serial_second);
    // Equal trees could be equally wrong, so this looks for the joined expression of the last of
    // the 300 resistors.
    EXPECT_NE(serial_first.find("evExpressionValue \"x299*2\""), std::string::npos);
}

} // namespace
