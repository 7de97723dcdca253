// The parser base: include path resolution, sections and their warnings, includes inside
// sections, and the trace switches.
#include "test_support.h"

#include <granite/ast/node.h>
#include <granite/parser/include.h>
#include <granite/parser/task.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using granite::parser::include;
using granite::parser::netlist;
using granite::parser::task;
using namespace granite::parser::testing;

// Gives each test a parser attached to a task with two include directories. The files are laid out
// so that precedence shows: x.ln lies next to top.ln and in inc1, y.ln in both include
// directories, z.ln in inc2 alone.
class parser_base_test : public ::testing::Test {
protected:
    void SetUp() override {
        register_test_dialects();
        for (char const* f : {"a/b/top.ln", "a/b/x.ln", "inc1/x.ln", "inc1/y.ln", "inc2/y.ln",
                              "inc2/z.ln", "lib.ln", "model.ln"}) {
            dir.write(f, "text\n");
        }
        // The order of these two calls is the search order, and the y.ln cases depend on inc1
        // coming first.
        t.add_include_dir(dir / "inc1");
        t.add_include_dir(dir / "inc2");
        p.set_task(&t);
    }
    void TearDown() override { granite::parser::framework::shutdown(); }

    // Members are destroyed in reverse order, so the parser goes before the task it was given a
    // pointer to, and the directory goes last.
    temp_dir dir;
    message_log log;
    task t;
    line_parser p{"line"};
};

TEST_F(parser_base_test, resolves_next_to_the_current_file_then_in_include_directories_in_order) {
    // Sets the directory that relative names are tried against first, here a/b.
    p.set_parsing_file(dir / "a/b/top.ln");
    struct row {
        std::string spec;
        std::string expected;
        char const* why;
    };
    // Each row isolates one step of the look-up. Resolution gives a path even for a file that does
    // not exist, unlike find_existing_file below, which hands back the name as written.
    std::vector<row> const rows{
        {"x.ln", dir / "a/b/x.ln", "the current file's directory wins over an include directory"},
        {"y.ln", dir / "inc1/y.ln", "the first include directory that holds it"},
        {"z.ln", dir / "inc2/z.ln", "a later include directory"},
        {"nowhere.ln", dir / "a/b/nowhere.ln", "found nowhere: next to the current file"},
        {dir / "inc2/z.ln", dir / "inc2/z.ln", "an absolute path stays"},
        {"alt://y.ln", "alt://" + dir / "inc1/y.ln", "the parser prefix is kept in front"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(p.resolve_path(r.spec), r.expected);
    }
    EXPECT_TRUE(log.all().empty()) << "resolution reports nothing";
}

TEST_F(parser_base_test, an_existing_file_is_found_as_an_include_and_the_last_answer_is_kept) {
    p.set_parsing_file(dir / "a/b/top.ln");
    EXPECT_EQ(p.find_existing_file("x.ln"), dir / "a/b/x.ln");
    EXPECT_EQ(p.find_existing_file("y.ln"), dir / "inc1/y.ln");
    EXPECT_EQ(p.find_existing_file("nowhere.ln"), "nowhere.ln") << "found nowhere: as written";
    // A prefix is stripped for resolve_path but not here, so the whole text is taken as a file
    // name.
    EXPECT_EQ(p.find_existing_file("alt://y.ln"), "alt://y.ln") << "no such file by that name";

    // The same name on the next line of the same file reads the kept answer; another name
    // in between, another file or another include directory looks again.
    EXPECT_EQ(p.find_existing_file("x.ln"), dir / "a/b/x.ln");
    // With the file gone, getting its old path again can come only from the kept answer, not from
    // a new look at the disk.
    std::filesystem::remove(dir / "a/b/x.ln");
    EXPECT_EQ(p.find_existing_file("x.ln"), dir / "a/b/x.ln") << "kept";
    // Only one answer is kept, so asking for z.ln displaces x.ln and the next request searches
    // again, now reaching inc1.
    EXPECT_EQ(p.find_existing_file("z.ln"), dir / "inc2/z.ln");
    EXPECT_EQ(p.find_existing_file("x.ln"), dir / "inc1/x.ln") << "looked again";
    p.set_parsing_file(dir / "lib.ln");
    EXPECT_EQ(p.find_existing_file("w.ln"), "w.ln");
    dir.write("inc3/w.ln", "text\n");
    EXPECT_EQ(p.find_existing_file("w.ln"), "w.ln") << "kept";
    // The directory is added to the task, not to the parser, and the parser still notices: the
    // kept answer "w.ln", which stood for not found, is dropped.
    t.add_include_dir(dir / "inc3");
    EXPECT_EQ(p.find_existing_file("w.ln"), dir / "inc3/w.ln") << "a new include directory";
    dir.write("a/b/w.ln", "text\n");
    // Changing the current file drops the kept answer too, and a/b then wins over inc3, although
    // both hold w.ln.
    p.set_parsing_file(dir / "a/b/top.ln");
    EXPECT_EQ(p.find_existing_file("w.ln"), dir / "a/b/w.ln") << "another file";
    EXPECT_TRUE(log.all().empty()) << "finding reports nothing";
}

TEST_F(parser_base_test, section_mismatches_warn_with_the_location) {
    p.set_parsing_file(dir / "lib.ln");
    // Opening b while a is still open warns and makes b the open section, as the next warning
    // shows by naming b.
    p.start_parsing_section("a", "lib.ln[1:1-1:9]");
    p.start_parsing_section("b", "lib.ln[2:1-2:9]");
    // A stop with the wrong name still closes what is open: b ends here, so the stop for x finds
    // nothing open.
    p.stop_parsing_section("c", "lib.ln[3:1-3:12]");
    p.stop_parsing_section("x", "lib.ln[4:1-4:12]");
    // Start and stop differ only in case and count as a match, so this pair adds no fourth
    // warning.
    p.start_parsing_section("tt", "lib.ln[5:1-5:10]");
    p.stop_parsing_section("TT", "lib.ln[6:1-6:13]");

    auto const warnings = log.on_channel("granite/parser/warn");
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0].id, "PARSER-27");
    // The arguments are the open section, the section named by the statement and the statement's
    // location.
    EXPECT_EQ(warnings[0].args, (std::vector<std::string>{"a", "b", "lib.ln[2:1-2:9]"}));
    EXPECT_EQ(warnings[1].id, "PARSER-26");
    EXPECT_EQ(warnings[1].args, (std::vector<std::string>{"b", "c", "lib.ln[3:1-3:12]"}));
    EXPECT_EQ(warnings[2].id, "PARSER-26");
    EXPECT_EQ(warnings[2].args, (std::vector<std::string>{"", "x", "lib.ln[4:1-4:12]"}))
        << "none open";
    EXPECT_TRUE(p.get_parsing_section().empty());

    // The edge from file to section is added when the section starts, so mismatched ends do not
    // lose it. The order is that of opening: a, b, tt.
    auto const reached = t.get_include_tree().get_dependencies(dir / "lib.ln");
    ASSERT_EQ(reached.size(), 3u) << "the file reaches each section it opened";
    EXPECT_EQ(reached[0].get_section(), "a");
}

TEST_F(parser_base_test, an_include_inside_a_section_is_recorded_from_the_section_and_not_read) {
    granite::ast::node anchor;
    p.set_parsing_file(dir / "lib.ln");
    p.start_parsing_section("tt", "lib.ln[1:1-1:10]");
    // Success means that the include was recorded, not that model.ln was read; reading would wait
    // until something uses section tt.
    ASSERT_TRUE(p.add_include(dir / "model.ln", "line", &anchor));
    p.stop_parsing_section();

    // Records are keyed by unique name, so a throw-away record with the same real path supplies
    // the key to look for.
    netlist probe;
    probe.set_real_path(dir / "model.ln");
    netlist const* record = t.find_netlist(probe.get_unique_name());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->get_state(), netlist::evStateSeenButNotParsed);
    EXPECT_EQ(record->get_type(), netlist::evTypeInclude);
    EXPECT_EQ(record->get_node(), &anchor);

    auto const from_section = t.get_include_tree().get_dependencies(dir / "lib.ln", "tt");
    ASSERT_EQ(from_section.size(), 1u);
    EXPECT_EQ(from_section[0].get_file(), dir / "model.ln") << "the edge starts at the section";
    // The graph vertex and the task's record must compute the same name, or a vertex could not be
    // led back to its record.
    EXPECT_EQ(include(dir / "model.ln").get_unique_name(), record->get_unique_name());
}

TEST_F(parser_base_test, a_prefixed_include_is_one_vertex_with_its_file) {
    granite::ast::node anchor;
    p.set_parsing_file(dir / "lib.ln");
    ASSERT_TRUE(p.add_include("alt://" + dir / "model.ln", "line", &anchor));
    auto const reached = t.get_include_tree().get_dependencies(dir / "lib.ln");
    ASSERT_EQ(reached.size(), 1u);
    // If the prefix were kept, the same file included with and without it would become two
    // vertices, and a cycle through both spellings could be missed.
    EXPECT_EQ(reached[0].get_file(), dir / "model.ln") << "the prefix is not part of the file";
}

TEST_F(parser_base_test, without_a_task_includes_are_refused) {
    line_parser alone("line");
    granite::ast::node anchor;
    // The task holds the records and the graph, so without one there is nowhere to put an include;
    // the call returns false.
    EXPECT_FALSE(alone.add_include(dir / "model.ln", "line", &anchor));
    EXPECT_FALSE(alone.add_include_section(dir / "model.ln", "tt", "line", &anchor));
    EXPECT_EQ(alone.get_init_dir(), "");
    EXPECT_FALSE(alone.parse_string("text x\n")) << "no node and no task: nothing to parse into";
}

TEST_F(parser_base_test, trace_switches_follow_the_environment_unless_the_text_is_protected) {
    struct row {
        char const* value;
        bool on;
    };
    // "YES" and "t" switch tracing on, while the number 2 and a set but empty variable leave it
    // off.
    row const rows[] = {{"YES", true}, {"t", true}, {"2", false}, {"", false}};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.value);
        ::setenv("GRANITE_TRACE_PARSER", r.value, 1);
        ::setenv("GRANITE_TRACE_LEXER", r.value, 1);
        // The same parser object serves each row, so the variable has to be read at the call and
        // not once at construction.
        EXPECT_EQ(p.trace_parser_enabled(), r.on);
        EXPECT_EQ(p.trace_lexer_enabled(), r.on);
        // Protected text must not leak through trace output, so this flag overrides the
        // environment, whatever its value.
        p.set_protected_text(true);
        EXPECT_FALSE(p.trace_parser_enabled());
        EXPECT_FALSE(p.trace_lexer_enabled());
        // Without this reset the next row that expects tracing on would fail.
        p.set_protected_text(false);
    }
    ::unsetenv("GRANITE_TRACE_PARSER");
    ::unsetenv("GRANITE_TRACE_LEXER");
}

} // namespace
