// The include statement: its tree, and the files and sections it hands to a parse task.
#include "support/parse_support.h"

#include <granite/dialect_testing/message_capture.h>
#include <granite/dialect_testing/tree_dump.h>

#include "granite/parser_voltaic3/parser_voltaic3.h"

#include <granite/parser/framework.h>
#include <granite/parser/task.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using voltaic3_testing::parse_statements;

// Covers the include statement on two levels. Without a task only the tree counts: the file name
// as written, an empty anchor node and the parameters. The IncludeTask tests write real files into
// a directory of their own and let a task parse the top file, which resolves the name, reads the
// file and hangs its contents under the anchor. They also check which sections get registered, how
// a missing file is reported, and that a failed parse leaves nothing to be read later.
TEST(IncludeStatement, TreesWithoutTask) {
    struct tree_case {
        std::string input;
        std::string expected;
        std::string why;
    };
    ::setenv("VOLTAIC3_INCLUDE_TEST_SECTION", "typical", 1);
    // No file named here needs to exist, because no task is there to open it. The last row relies
    // on the environment variable set just above, which turns the second section value into
    // "typical".
    std::vector<tree_case> const cases{
        {".include \"Models/A.lib\"\n",
         "evIncludeContainer \"Models/A.lib\"\n  evNetlistContainer\n",
         "the file name is unquoted and keeps its case; the anchor comes first"},
        {".lib \"a.lib\" section=fast\n",
         "evIncludeContainer \"a.lib\"\n  evNetlistContainer\n  evNamedValue \"section\"\n    "
         "evStringValue \"fast\"\n",
         ".LIB is the same statement"},
        {".include dsn a.lib section=fast\n",
         "evIncludeContainer \"a.lib\"\n  evNetlistContainer\n  evNamedValue \"section\"\n    "
         "evStringValue \"fast\"\n",
         "DSN changes nothing"},
        {".inc a.lib section=fast noprint section=$VOLTAIC3_INCLUDE_TEST_SECTION\n",
         "evIncludeContainer \"a.lib\"\n  evNetlistContainer\n  evNamedValue \"section\"\n    "
         "evStringValue \"fast\"\n"
         "  evNamedValue \"noprint\"\n    evIntegerValue \"1\"\n  evNamedValue \"section\"\n"
         "    evStringValue \"typical\"\n",
         "parameters in written order, repeats kept, environment references in a section expanded"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        auto const r = parse_statements(c.input);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.tree(), c.expected);
        for (auto const& m : r.messages)
            ADD_FAILURE() << m;
    }
    // The range runs over the parameters: the first line has 22 characters and ends at column 23,
    // the second has 14 and ends at column 15.
    auto const located = parse_statements(".include a.lib noprint\n.include b.lib\n");
    EXPECT_EQ(located.tree(true),
              "evIncludeContainer \"a.lib\" [t.vlt[1:1-1:23]]\n  evNetlistContainer\n"
              "  evNamedValue \"noprint\"\n    evIntegerValue \"1\"\n"
              "evIncludeContainer \"b.lib\" [t.vlt[2:1-2:15]]\n  evNetlistContainer\n");
}

// A parse task over files in a fresh directory, with the native dialect registered.
class IncludeTask : public ::testing::Test {
protected:
    void SetUp() override {
        auto& registry = granite::parser::framework::instance();
        // The registry is shared by the whole process, while this runs before each test, so the
        // dialect is registered only once.
        if (!registry.is_extension_registered("vlt"))
            (void)granite::parser::osprey_plugin_init_granite_parser_voltaic3();
        // Process id and test name keep tests that run at the same time out of each other's files.
        dir_ = fs::temp_directory_path() /
               ("voltaic3_include_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same id may have left; a missing directory is no
        // error.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(std::string const& name, std::string const& text) const {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(dir_ / name) << text;
        return (dir_ / name).string();
    }

    fs::path dir_;
};

TEST_F(IncludeTask, FileIsReadUnderTheAnchor) {
    write("inc.vlt", "R1 a b 1k\n");
    // The include names the file without a directory, so it has to be found next to top.vlt rather
    // than in the working directory.
    std::string const top = write("top.vlt", "title\n.include \"inc.vlt\"\n.end\n");
    dialect_testing::message_capture capture;
    granite::parser::task t;
    ASSERT_TRUE(t.add_netlist(top));
    auto const root = t.parse();
    ASSERT_TRUE(root);
    std::string const tree = dialect_testing::dump_tree(*root, {false});
    // With a task the container carries the full path, unlike the trees above, which keep the name
    // as written.
    std::string const resolved = (dir_ / "inc.vlt").string();
    EXPECT_NE(tree.find("evIncludeContainer \"" + resolved +
                        "\"\n        evNetlistContainer\n"
                        "          evLanguage \"voltaic3\"\n            evInstance \"r1\""),
              std::string::npos)
        << tree;
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(IncludeTask, LibAndIncludeRegisterTheSameSection) {
    write("m.lib", ".section fast\nR1 a b 1\n.endsection\n.section slow\nR2 a b 2\n.endsection\n");
    // The .lib line asks for slow and then fast, the .include line for fast alone. As the last
    // section wins, both mean the same section of the same file.
    std::string const top = write("top.vlt", "title\n.lib m.lib section=slow section=fast\n"
                                             ".include m.lib section=fast\n.end\n");
    dialect_testing::message_capture capture;
    granite::parser::task t;
    ASSERT_TRUE(t.add_netlist(top));
    auto const root = t.parse();
    ASSERT_TRUE(root);
    std::string const tree = dialect_testing::dump_tree(*root, {false});
    // The file is read once, under the first statement; the second refers to it.
    EXPECT_NE(tree.find("evInstance \"r1\""), std::string::npos) << tree;
    // A second full copy of the section would define r1 twice; the reference node stands in its
    // place.
    EXPECT_NE(tree.find("evReferenceContainer"), std::string::npos) << tree;
    // The last section written is the one registered, by both statements: fast, never slow.
    std::vector<std::string> sections;
    // Records without a section are skipped. A single "fast" must remain: a second entry would
    // mean the two statements did not share one record, and "slow" would mean the first value had
    // won.
    for (auto const& [key, record] : t.get_netlists())
        if (!record.get_section().empty())
            sections.push_back(record.get_section());
    EXPECT_EQ(sections, std::vector<std::string>{"fast"});
    for (auto const& m : capture.lines())
        ADD_FAILURE() << m;
}

TEST_F(IncludeTask, RefusedPathIsAContextError) {
    std::string const top = write("top.vlt", "title\n.include \"missing.vlt\"\n.end\n");
    dialect_testing::message_capture capture;
    granite::parser::task t;
    ASSERT_TRUE(t.add_netlist(top));
    EXPECT_FALSE(t.parse());
    bool context_error = false;
    // Searches all messages, since others may accompany this one. The path in the last argument is
    // the resolved one, not the bare name from the netlist.
    for (auto const& m : capture.all())
        if (m.id == "PARSER-4" && !m.args.empty() &&
            m.args.back() == ".include path is invalid: " + (dir_ / "missing.vlt").string())
            context_error = true;
    EXPECT_TRUE(context_error);
}

TEST_F(IncludeTask, IncludesOfAFailedParseAreNeverRead) {
    // The include statements stand in a body that error recovery and the frame discard; the
    // included file must not be read into their deleted anchors.
    write("inc.vlt", "R1 a b 1k\n");
    // Two discards are provoked. R2 lacks a net, which costs the subcircuit together with the
    // include inside it; the .modify followed by .rerun then refuses the rest, including the
    // second include. inc.vlt does exist, so a failure cannot come from a missing file.
    std::string const top =
        write("top.vlt", "title\n.subckt s a\n.include inc.vlt\nR2 a\n.ends\n"
                         ".include inc.vlt\n.end\n.modify\n.endm\n.rerun\n.end\n");
    dialect_testing::message_capture capture;
    granite::parser::task t;
    ASSERT_TRUE(t.add_netlist(top));
    EXPECT_FALSE(t.parse());
    // Shows that the syntax error in R2 was really met, so recovery did run before the parse
    // failed.
    EXPECT_FALSE(capture.with_id("PARSER-2").empty());
}

} // namespace
