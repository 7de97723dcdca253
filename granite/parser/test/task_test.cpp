// The parse task over the fixture tree, read by the test-only line dialect: includes, nested
// includes, library sections, references, cycles, dialect choice and failing dialects.
#include "test_support.h"

#include <granite/ast/node.h>
#include <granite/parser/paths.h>
#include <granite/parser/task.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

using granite::ast::node;
using granite::parser::netlist;
using granite::parser::task;
using namespace granite::parser::testing;

// Each test works on its own copy of the fixture tree, so it may add files or links. Results are
// seen from three sides: the returned tree, the log of reads kept by the line dialect, and the
// collected messages.
class task_test : public ::testing::Test {
protected:
    void SetUp() override {
        register_test_dialects();
        copy_fixture_tree(dir);
    }
    void TearDown() override { granite::parser::framework::shutdown(); }

    // How often each file was read, by its path relative to the fixture directory.
    std::map<std::string, int> reads() const {
        // Inline text is logged under the name of the file that holds it, so it adds to that
        // file's count.
        std::map<std::string, int> out;
        for (auto const& e : line_parser::log()) {
            out[fs::path(e.name).lexically_relative(dir.path()).generic_string()]++;
        }
        return out;
    }
    netlist const* record_of(task const& t, std::string const& relative,
                             std::string const& section = "") const {
        // Builds the key from a record with the same real path and section. The result is null
        // when the task has no such record, so callers that expect one check it first.
        netlist probe;
        probe.set_real_path(dir / relative);
        probe.set_section(section);
        return t.find_netlist(probe.get_unique_name());
    }
    // The "  %1%" lines that follow "PARSER-11", relative to the fixture directory.
    std::vector<std::string> cycle_lines() const {
        std::vector<std::string> out;
        for (auto const& m : log.on_channel("granite/parser/error")) {
            // The header has an id and the file lines after it have none, so both are kept in
            // order while messages with other ids are left out.
            if (m.id == "PARSER-11") {
                out.push_back("PARSER-11");
            } else if (m.id.empty()) {
                std::string text = m.text;
                auto const at = text.find(dir.path().generic_string());
                if (at != std::string::npos) {
                    // The extra one removes the slash after the directory, and the leading blanks
                    // stay: "  <dir>/cycle/one.ln" becomes "  cycle/one.ln".
                    text.replace(at, dir.path().generic_string().size() + 1, "");
                }
                out.push_back(text);
            }
        }
        return out;
    }

    temp_dir dir;
    message_log log;
};

TEST_F(task_test, reads_nested_includes_and_only_the_library_section_used) {
    task t;
    ASSERT_TRUE(t.add_netlist(dir / "top.ln"));
    auto root = t.parse();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(log.on_channel("granite/parser/error").empty());
    EXPECT_TRUE(log.on_channel("granite/parser/warn").empty())
        << "section tt ... endsection TT match";

    EXPECT_EQ(root->get_type(), granite::ast::evRootContainer);
    EXPECT_EQ(root->get_value(), "AST_ROOT");
    ASSERT_EQ(root->get_children().size(), 1u)
        << "includes hang under their statements, not under the root";
    // Shape used throughout these tests: the root holds one container per queued netlist, the
    // container holds a language node, and the statements hang under that.
    node const* container = (*root)[0];
    EXPECT_EQ(container->get_type(), granite::ast::evNetlistContainer);
    EXPECT_EQ(container->get_value(), dir / "top.ln");
    EXPECT_EQ((*container)[0]->get_type(), granite::ast::evLanguage);
    EXPECT_EQ((*container)[0]->get_value(), "line");

    // Text order in the tree follows the position of the include statements, not the order in
    // which files were read, because each file is hung under its own statement.
    EXPECT_EQ(texts_of(*root),
              (std::vector<std::string>{"top begins", "in a", "in b", "library header", "tt corner",
                                        "tt body", "ff body", "TT", "from-inline", "top ends"}))
        << "each file's statements under its include statement (before the statement's section "
           "value), in "
           "order; the unused ff corner not read";

    std::map<std::string, int> const expected{{"top.ln", 2},
                                              {"a.ln", 1},
                                              {"nested/b.ln", 1},
                                              {"lib/models.ln", 1},
                                              {"lib/tt_corner.ln", 1}};
    EXPECT_EQ(reads(), expected) << "top.ln twice: the file and its inline text";
    auto const& entries = line_parser::log();
    // The first read is the queued netlist; the others, the inline text among them, are started by
    // include statements and flagged as such.
    EXPECT_FALSE(entries.front().include) << "the queued netlist is read first, as a netlist";
    for (std::size_t i = 1; i < entries.size(); ++i) {
        EXPECT_TRUE(entries[i].include) << entries[i].name;
    }

    ASSERT_NE(record_of(t, "lib/ff_corner.ln"), nullptr);
    // The library file is read as a whole, so the include in its ff section is seen and recorded,
    // but nothing reaches that section and the file stays unread.
    EXPECT_EQ(record_of(t, "lib/ff_corner.ln")->get_state(), netlist::evStateSeenButNotParsed);
    ASSERT_NE(record_of(t, "lib/models.ln", "tt"), nullptr);
    // A library use has its own record per section, apart from any record of the whole file.
    EXPECT_EQ(record_of(t, "lib/models.ln", "tt")->get_state(), netlist::evStateParsed);
    EXPECT_EQ(record_of(t, "lib/models.ln", "ff"), nullptr)
        << "no record for a section nobody named";
    netlist const* inline_text = t.find_netlist(dir / "top.ln" + ":5");
    ASSERT_NE(inline_text, nullptr) << "an inline include is kept under file:line";
    EXPECT_EQ(inline_text->get_source(), netlist::evSourceString);
}

TEST_F(task_test, two_sections_of_one_library_read_the_file_once_and_both_sections_includes) {
    task t;
    ASSERT_TRUE(t.add_netlist(dir / "corners.ln"));
    auto root = t.parse();
    ASSERT_NE(root, nullptr);
    // models.ln has a count of one although two sections of it are used: the second use only makes
    // the ff corner reachable.
    EXPECT_EQ(reads(), (std::map<std::string, int>{{"corners.ln", 1},
                                                   {"lib/models.ln", 1},
                                                   {"lib/tt_corner.ln", 1},
                                                   {"lib/ff_corner.ln", 1}}));
    // From the root through the container to the language node; its children are the two library
    // statements, each with its inclusion as first child.
    node const* language = (*(*root)[0])[0];
    node const* first_anchor = (*(*language)[0])[0];
    node const* second_anchor = (*(*language)[1])[0];
    ASSERT_EQ(second_anchor->get_type(), granite::ast::evReferenceContainer);
    // The second statement gets a reference to the first one's content instead of a copy.
    EXPECT_EQ(second_anchor->get_children()[0], first_anchor);
    ASSERT_NE(record_of(t, "lib/models.ln", "ff"), nullptr) << "FF and ff are one section";
    // Both section records share the node under which the file was really read.
    EXPECT_EQ(record_of(t, "lib/models.ln", "ff")->get_node(), first_anchor);
}

// A section the library file never opens fails the parse with a message naming both; the
// sections that exist are still found without regard to case.
TEST_F(task_test, a_missing_library_section_is_an_error_naming_file_and_section) {
    struct row {
        char const* line;
        bool found;
        char const* why;
    } const rows[] = {
        {"lib lib/models.ln nosuch\n", false, "no such section"},
        {"lib lib/models.ln Tt\n", true, "the section in another case"},
        {"lib lib/models.ln tt\nlib lib/models.ln fast\n", false, "one of two is missing"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // The message log lives as long as the fixture, so errors of an earlier row would
        // otherwise be counted again.
        log.clear();
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the parse reads it.
        std::ofstream(dir / "uses.ln") << r.line;
        task t;
        ASSERT_TRUE(t.add_netlist(dir / "uses.ln"));
        auto root = t.parse();
        EXPECT_EQ(root != nullptr, r.found);
        std::vector<std::vector<std::string>> missing;
        for (auto const& m : log.on_channel("granite/parser/error")) {
            if (m.id == "PARSER-33") {
                missing.push_back(m.args);
            }
        }
        if (r.found) {
            EXPECT_TRUE(missing.empty());
        } else {
            // One message per missing section: in the last row tt is found and only "fast" is
            // reported.
            ASSERT_EQ(missing.size(), 1u);
            EXPECT_EQ(missing[0].size(), 2u);
            // The file is the second argument.
            EXPECT_NE(missing[0][1].find("lib/models.ln"), std::string::npos);
        }
    }
}

TEST_F(task_test, a_section_using_a_section_of_another_library_reads_only_what_is_used) {
    task t;
    ASSERT_TRUE(t.add_netlist(dir / "nested_lib.ln"));
    auto root = t.parse();
    ASSERT_NE(root, nullptr);
    // The chain is nested_lib.ln, the used section of outer.ln, section tt of models.ln, then
    // tt_corner.ln.
    EXPECT_EQ(reads(), (std::map<std::string, int>{{"nested_lib.ln", 1},
                                                   {"lib/outer.ln", 1},
                                                   {"lib/models.ln", 1},
                                                   {"lib/tt_corner.ln", 1}}))
        << "the unused section of outer.ln names ff, which is not read";
    EXPECT_EQ(record_of(t, "lib/ff_corner.ln")->get_state(), netlist::evStateSeenButNotParsed);
    // Here a record for ff does exist, because the unused section of outer.ln names it. It keeps
    // its unread state even though models.ln itself was read for tt.
    EXPECT_EQ(record_of(t, "lib/models.ln", "ff")->get_state(), netlist::evStateSeenButNotParsed);
}

TEST_F(task_test, a_file_included_twice_is_read_once_and_referenced) {
    task t;
    ASSERT_TRUE(t.add_netlist(dir / "twice.ln"));
    auto root = t.parse();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(reads().at("nested/b.ln"), 1);
    // The text appears once: collecting texts does not follow the reference to the first
    // inclusion.
    EXPECT_EQ(texts_of(*root), std::vector<std::string>{"in b"});

    node const* language = (*(*root)[0])[0];
    node const* first_anchor = (*(*language)[0])[0];
    node const* second_anchor = (*(*language)[1])[0];
    EXPECT_EQ(first_anchor->get_type(), granite::ast::evNetlistContainer);
    ASSERT_EQ(second_anchor->get_type(), granite::ast::evReferenceContainer);
    ASSERT_EQ(second_anchor->get_children().size(), 1u);
    // The same pointer hangs in two places, so code that frees or walks the tree must not treat a
    // reference's child as its own.
    EXPECT_EQ(second_anchor->get_children()[0], first_anchor)
        << "the reference points at the first inclusion";
}

TEST_F(task_test, an_include_cycle_fails_with_parser11_and_the_files_of_the_cycle) {
    task t;
    ASSERT_TRUE(t.add_netlist(dir / "cycle/one.ln"));
    EXPECT_EQ(t.parse(), nullptr);
    // The path from one.ln to two.ln is printed first, then the start is repeated to close the
    // circle.
    EXPECT_EQ(cycle_lines(), (std::vector<std::string>{"PARSER-11", "  cycle/one.ln",
                                                       "  cycle/two.ln", "  cycle/one.ln"}));
    ASSERT_FALSE(log.with_id("PARSER-11").empty());
    // The header carries no arguments; the files are named only on the lines that follow it.
    EXPECT_TRUE(log.with_id("PARSER-11")[0].args.empty());
}

TEST_F(task_test, two_cycles_give_two_groups) {
    task t;
    ASSERT_TRUE(t.add_netlist(dir / "cycle/one.ln"));
    // Queued separately, since neither cycle reaches the other.
    ASSERT_TRUE(t.add_netlist(dir / "cycle/self.ln"));
    EXPECT_EQ(t.parse(), nullptr);
    auto const lines = cycle_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "PARSER-11"), 2);
    // The path from the file to itself already names it twice, and closing the circle adds the
    // third.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  cycle/self.ln"), 3)
        << "a self-include: the file three times";
}

TEST_F(task_test, a_cycle_through_the_parent_directory_is_found) {
    task t;
    ASSERT_TRUE(t.add_netlist(dir / "updown/up.ln"));
    EXPECT_EQ(t.parse(), nullptr);
    EXPECT_EQ(cycle_lines(), (std::vector<std::string>{"PARSER-11", "  updown/up.ln",
                                                       "  updown/sub/down.ln", "  updown/up.ln"}))
        << "sub/../up.ln is up.ln";
    // The file is identified by its real path, so the spelling through sub/.. finds the existing
    // record and starts no second read.
    EXPECT_EQ(reads().at("updown/up.ln"), 1) << "read once, not again through ..";
}

TEST_F(task_test, a_symlinked_netlist_is_read_as_its_target) {
    fs::create_symlink(dir / "top.ln", dir / "link.ln");
    task t;
    ASSERT_TRUE(t.add_netlist(dir / "link.ln"));
    ASSERT_EQ(t.get_netlists().size(), 1u);
    // The record keeps both names: the path as the caller gave it, and the real path that gives
    // the record its identity.
    auto const& record = t.get_netlists().begin()->second;
    EXPECT_EQ(record.get_path(), dir / "link.ln");
    EXPECT_EQ(record.get_real_path(), dir / "top.ln");
    // Queueing a file that is already there succeeds and adds nothing, unlike a repeated string
    // netlist, which is refused.
    EXPECT_TRUE(t.add_netlist(dir / "top.ln"));
    EXPECT_EQ(t.get_netlists().size(), 1u) << "the link and its target are one file";
    EXPECT_NE(t.parse(), nullptr);
}

TEST_F(task_test, a_relative_path_is_taken_against_the_start_up_directory) {
    std::string const relative =
        fs::path(dir / "top.ln")
            .lexically_relative(granite::parser::initial_working_directory())
            .generic_string();
    task t;
    // With an empty parser argument the dialect is found from the path; the path itself is made
    // absolute against the start-up directory.
    auto const [ok, record] = t.get_netlist_from_path(relative, "");
    ASSERT_TRUE(ok) << relative;
    EXPECT_EQ(fs::path(record.get_path()).lexically_normal().generic_string(), dir / "top.ln");
}

TEST_F(task_test, prefix_then_extension_then_default_choose_the_dialect) {
    struct row {
        std::string spec;
        std::string parser_argument;
        std::string expected;
        char const* why;
    };
    // Order of choice: prefix, owner of the extension, parser argument, default. The argument
    // counts only when nobody owns the extension, so "alt" loses for top.ln and wins for
    // plain.txt.
    std::vector<row> const rows{
        {"alt://" + dir / "top.ln", "", "alt", "a prefix beats the registered extension"},
        {dir / "top.ln", "", "line", "the owner of the extension"},
        {dir / "top.ln", "alt", "line", "a registered extension beats the parser argument"},
        {dir / "plain.txt", "", "line", "an unowned extension: the default"},
        {dir / "plain.txt", "alt", "alt", "an unowned extension: the parser argument"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        task t;
        auto const [ok, record] = t.get_netlist_from_path(r.spec, r.parser_argument);
        ASSERT_TRUE(ok);
        EXPECT_EQ(record.get_parser(), r.expected);
    }

    task forced;
    // Naming the parser while queueing is an order, not a hint: here it beats the extension, which
    // the look-up above does not allow.
    ASSERT_TRUE(forced.add_netlist(dir / "top.ln", "alt"));
    EXPECT_EQ(forced.get_netlists().begin()->second.get_parser(), "alt")
        << "the two-argument form decides";
}

TEST_F(task_test, an_include_is_read_by_the_owner_of_its_extension) {
    task t;
    ASSERT_TRUE(t.add_netlist(dir / "select.ln"));
    ASSERT_NE(t.parse(), nullptr);
    // One entry for select.ln and one for its include, in that order, so index 1 below is the
    // include.
    ASSERT_EQ(line_parser::log().size(), 2u);
    EXPECT_EQ(line_parser::log()[1].name, dir / "other.alt");
    EXPECT_EQ(line_parser::log()[1].dialect, "alt")
        << "although the including parser passed its own name";
}

TEST_F(task_test, a_queued_netlist_without_parser_fails_the_parse) {
    task t;
    // Queueing succeeds with an unknown dialect; the failure comes only when the parse needs a
    // parser.
    ASSERT_TRUE(t.add_netlist("nosuch://" + dir / "top.ln"));
    ::testing::internal::CaptureStdout();
    auto root = t.parse();
    std::string const printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(printed, "ERROR: Parser nosuch not registered!!!\n");
    auto const sent = log.with_id("PARSER-10");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].channel, "granite/parser/error");
    // The prefix has been split from the path by now: the first argument is the dialect, the
    // second the bare file.
    EXPECT_EQ(sent[0].args, (std::vector<std::string>{"nosuch", dir / "top.ln"}));
    EXPECT_EQ(t.get_netlists().begin()->second.get_state(), netlist::evStateError);

    task none_made;
    // The dialect is registered but its factory returns null. That skips the "not registered" line
    // on standard output, yet ends in the same error message.
    ASSERT_TRUE(none_made.add_netlist("nullp://" + dir / "top.ln"));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(none_made.parse(), nullptr)
        << "a factory that makes nothing fails the queued netlist too";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // The log was not cleared, so this counts one message from each of the two tasks.
    EXPECT_EQ(log.with_id("PARSER-10").size(), 2u);
}

TEST_F(task_test, an_include_without_parser_is_left_out_but_does_not_fail_the_parse) {
    task t;
    node anchor;
    // Nobody owns the extension of plain.txt, so the argument "nosuch" decides the dialect and the
    // look-up fails.
    ASSERT_TRUE(t.add_include(dir / "plain.txt", "nosuch", &anchor));
    ::testing::internal::CaptureStdout();
    auto root = t.parse();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR: Parser nosuch not registered!!!\n");
    // Only a queued netlist without a parser makes the result null; an include that lacks one is
    // reported and skipped.
    EXPECT_NE(root, nullptr);
    EXPECT_EQ(log.with_id("PARSER-10").size(), 1u);
    EXPECT_FALSE(anchor.has_children()) << "nothing was hung under the include";
}

TEST_F(task_test, a_throwing_dialect_fails_its_record_and_a_later_parse_ends) {
    task t;
    ASSERT_TRUE(t.add_netlist(dir / "throw.ln"));
    EXPECT_EQ(t.parse(), nullptr);
    auto const sent = log.with_id("PARSER-30");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].channel, "granite/parser/error");
    // The exception's text is passed on as the last argument, after the dialect and the file; the
    // exception itself does not leave parse().
    EXPECT_EQ(sent[0].args,
              (std::vector<std::string>{"line", dir / "throw.ln", "line dialect: asked to throw"}));
    EXPECT_EQ(t.get_netlists().begin()->second.get_state(), netlist::evStateError);

    auto again = t.parse(); // would sweep forever if the record stayed in the parsing state
    EXPECT_EQ(line_parser::log().size(), 1u) << "a failed record is not read again";
    // The failure belonged to the first call. With no record left to read, the second call returns
    // a tree.
    EXPECT_NE(again, nullptr);
}

TEST_F(task_test, includes_of_a_failed_parse_are_withdrawn_unread) {
    task t;
    ASSERT_TRUE(t.add_netlist(dir / "discard.ln"));
    EXPECT_EQ(t.parse(), nullptr);
    // discard.ln fails after its include was recorded. The include's anchor goes away with the
    // dropped statements, so the record has to go before a later sweep picks it up.
    EXPECT_EQ(reads(), (std::map<std::string, int>{{"discard.ln", 1}}))
        << "reading the dropped statement's include would write into a deleted node";
    // Only the queued file's own record is left.
    EXPECT_EQ(t.get_netlists().size(), 1u);
}

TEST_F(task_test, each_string_netlist_is_kept_under_its_own_name) {
    task t;
    ASSERT_TRUE(t.add_netlist_string("text first text\n", "first", "line"));
    ASSERT_TRUE(t.add_netlist_string("text second text\n", "second", "alt"));
    // String netlists are keyed by the given name alone, so new text under a used name is refused
    // and the first text stays.
    EXPECT_FALSE(t.add_netlist_string("text again\n", "first", "line"));
    auto const dup = log.with_id("PARSER-31");
    ASSERT_EQ(dup.size(), 1u);
    EXPECT_EQ(dup[0].args, std::vector<std::string>{"first"});

    auto root = t.parse();
    ASSERT_NE(root, nullptr);
    // A set, and the sort below, because the test fixes no order between separately queued
    // netlists.
    std::set<std::string> containers;
    for (node const* c : root->get_children()) {
        containers.insert(c->get_value());
    }
    EXPECT_EQ(containers, (std::set<std::string>{"first", "second"}));
    auto texts = texts_of(*root);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"first text", "second text"}));
}

TEST_F(task_test, a_missing_include_is_reported_and_fails_the_including_file) {
    task t;
    ASSERT_TRUE(t.add_netlist(dir / "missing.ln"));
    // Contrast with an include that lacks a parser: a file that cannot be found fails the file
    // that names it, and here that is the queued netlist.
    EXPECT_EQ(t.parse(), nullptr);
    auto const sent = log.with_id("PARSER-18");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args, std::vector<std::string>{dir / "nothere.ln"})
        << "resolved next to the including file";
}

TEST_F(task_test, a_netlist_queued_and_also_included_is_read_once) {
    task t;
    // a.ln is queued before top.ln, which includes it too. Whichever way it is reached first,
    // there must be one read, and the same holds for the nested b.ln.
    ASSERT_TRUE(t.add_netlist(dir / "a.ln"));
    ASSERT_TRUE(t.add_netlist(dir / "top.ln"));
    ASSERT_NE(t.parse(), nullptr);
    EXPECT_EQ(reads().at("a.ln"), 1);
    EXPECT_EQ(reads().at("nested/b.ln"), 1);
}

TEST_F(task_test, include_directories_are_kept_once_and_missing_ones_warned) {
    task t;
    t.add_include_dir(dir / "lib");
    t.add_include_dir(dir / "lib/");
    t.add_include_dir(dir / "nodir");
    // The trailing slash is dropped before comparing, so both spellings of lib are one entry, and
    // the missing directory is not kept.
    EXPECT_EQ(t.get_include_dirs(), std::vector<std::string>{dir / "lib"});
    auto const warned = log.with_id("PARSER-29");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].channel, "granite/parser/warn") << "the channel the printers hear";
    EXPECT_EQ(warned[0].args, std::vector<std::string>{dir / "nodir"});
    EXPECT_TRUE(log.on_channel("granite/parser/warning").empty());
}

TEST_F(task_test, an_empty_task_gives_an_empty_root_and_clear_keeps_the_directories) {
    task t;
    auto root = t.parse();
    // No work is not a failure: null is kept for errors, so callers can tell the two apart.
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->has_children());

    t.add_include_dir(dir / "lib");
    auto const empty_size = t.get_mem_usage();
    ASSERT_TRUE(t.add_netlist(dir / "top.ln"));
    EXPECT_GT(t.get_mem_usage(), empty_size);
    ASSERT_NE(t.parse(), nullptr);
    EXPECT_GT(t.get_include_tree().vertex_count(), 0u);
    // Records and graph belong to one parse and go; the include directories are set-up and stay
    // for the next one.
    t.clear();
    EXPECT_TRUE(t.get_netlists().empty());
    EXPECT_EQ(t.get_include_tree().vertex_count(), 0u);
    EXPECT_EQ(t.get_include_dirs().size(), 1u);
}

// Frees a tree with an explicit stack: a long include chain nests three nodes per file.
void free_deep_tree(std::unique_ptr<node> root) {
    // The tree's ownership passes from the smart pointer to this stack, and each popped node is
    // deleted exactly once.
    std::vector<node*> pending{root.release()};
    while (!pending.empty()) {
        node* n = pending.back();
        pending.pop_back();
        // The child of a reference belongs to the place of its first inclusion; pushing it here
        // too would delete it twice.
        if (n->get_type() != granite::ast::evReferenceContainer && n->has_children()) {
            pending.insert(pending.end(), n->get_children().begin(), n->get_children().end());
            // The children are already on the stack, so they are detached first; otherwise
            // deleting the node would take them along, level by level.
            n->clear_children();
        }
        delete n;
    }
}

// A sweep looks at what changed since the last one, so the work of a parse is linear in the
// files also when each is found only by reading the one before (a chain costs n sweeps): a
// sweep over every record, or a search of the whole graph per sweep, is quadratic and gives
// some 5e7 visits here.
TEST_F(task_test, an_include_chain_is_read_with_work_linear_in_its_length) {
    constexpr int n = 10000;
    // Allows 30 * 10000 = 300000 visits, far below the quadratic count, so a moderate change in
    // the constant cost does not fail the test.
    constexpr std::uint64_t csVisitsPerFile = 30;
    struct row {
        char const* why;
        std::function<std::string(int)> file; // the text of file i of the chain
        std::string top;
    } const rows[] = {
        {"nested includes",
         [](int i) {
             // The last file, i = 9999, has no include, which ends the chain.
             return "text " + std::to_string(i) + "\n" +
                    (i + 1 < n ? "include c" + std::to_string(i + 1) + ".ln\n" : "");
         },
         "include c0.ln\n"},
        {"nested library sections",
         [](int i) {
             // Each file keeps its text and its library use inside section s, so the next file is
             // reached only if the section is followed through every link.
             return "section s\ntext " + std::to_string(i) + "\n" +
                    (i + 1 < n ? "lib c" + std::to_string(i + 1) + ".ln s\n" : "") +
                    "endsection s\n";
         },
         "lib c0.ln s\n"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // A new directory for each row, apart from the fixture tree, because both rows write the
        // same file names.
        temp_dir chain;
        for (int i = 0; i < n; ++i) {
            chain.write("c" + std::to_string(i) + ".ln", r.file(i));
        }
        chain.write("top.ln", r.top);
        // The read log is shared by all parsers, so the reads of the previous row have to be
        // dropped before counting.
        line_parser::log().clear();
        task t;
        ASSERT_TRUE(t.add_netlist(chain / "top.ln"));
        auto root = t.parse();
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(log.on_channel("granite/parser/error").empty());
        // The n chain files and top.ln, 10001 reads in all.
        EXPECT_EQ(line_parser::log().size(), std::size_t{n} + 1) << "every file read once";
        std::vector<std::string> texts;
        for (auto const& text : texts_of(*root)) {
            if (text != "s") { // the section values of the library statements
                texts.push_back(text);
            }
        }
        ASSERT_EQ(texts.size(), std::size_t{n});
        EXPECT_EQ(texts.front(), "0");
        // With the size already checked, the first and last texts show that the chain ran from 0
        // to 9999.
        EXPECT_EQ(texts.back(), std::to_string(n - 1)) << "each file's text in chain order";
        EXPECT_LE(t.get_sweep_visits(), csVisitsPerFile * n);
        // Guards the upper bound: a counter that stayed at zero would pass it without measuring
        // anything.
        EXPECT_GE(t.get_sweep_visits(), std::uint64_t{n}) << "the count counts";
        // Handed over instead of left to the smart pointer: some 30000 nested nodes freed by
        // recursion could exhaust the call stack.
        free_deep_tree(std::move(root));
    }
}

} // namespace
