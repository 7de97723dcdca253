// The task's file checks: missing, vanished, directory and unreadable files with their exact
// PARSER identifiers and arguments.
#include "test_support.h"

#include <granite/parser/task.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using granite::parser::task;
using namespace granite::parser::testing;

// Every test works on its own copy of the fixture files, because the tests delete files, replace
// them by directories and take away permissions.
class file_check_test : public ::testing::Test {
protected:
    void SetUp() override {
        register_test_dialects();
        copy_fixture_tree(dir);
    }
    void TearDown() override { granite::parser::framework::shutdown(); }

    // The one error sent, as identifier and arguments.
    std::pair<std::string, std::vector<std::string>> only_error() const {
        auto const errors = log.on_channel("granite/parser/error");
        // With any other number of errors the identifier becomes a text such as "(0 errors)". The
        // comparison then fails and shows the count, and an empty log is never indexed. Tests that
        // check twice must clear the log in between.
        if (errors.size() != 1) {
            return {"(" + std::to_string(errors.size()) + " errors)", {}};
        }
        return {errors[0].id, errors[0].args};
    }

    temp_dir dir;
    message_log log;
};

using error = std::pair<std::string, std::vector<std::string>>;

TEST_F(file_check_test, a_missing_netlist_is_refused_and_nothing_is_queued) {
    task t;
    EXPECT_FALSE(t.add_netlist(dir / "absent.ln"));
    EXPECT_EQ(only_error(), (error{"PARSER-18", {dir / "absent.ln"}}));
    EXPECT_TRUE(t.get_netlists().empty());
}

TEST_F(file_check_test, a_directory_is_not_a_netlist) {
    task t;
    EXPECT_FALSE(t.add_netlist(dir / "nested"));
    EXPECT_EQ(only_error(), (error{"PARSER-19", {dir / "nested"}}));
    log.clear();
    // The path has to be resolved before it is reported: nested/../lib leads to lib. When both
    // forms differ, PARSER-20 carries the two of them, where PARSER-19 carries one.
    EXPECT_FALSE(t.add_netlist(dir / "nested/../lib"));
    EXPECT_EQ(only_error(), (error{"PARSER-20", {dir / "nested/../lib", dir / "lib"}}))
        << "the path and where it leads differ";
}

// Files are checked when they are added and again when they are parsed. The second check has its
// own identifiers, PARSER-15 for a missing file and PARSER-16 for a directory, so the message
// tells at which stage the file was lost.
TEST_F(file_check_test, a_netlist_that_vanishes_or_turns_into_a_directory_before_parse_fails) {
    task gone;
    ASSERT_TRUE(gone.add_netlist(dir / "a.ln"));
    fs::remove(dir / "a.ln");
    EXPECT_EQ(gone.parse(), nullptr);
    EXPECT_EQ(only_error(), (error{"PARSER-15", {dir / "a.ln"}}));

    log.clear();
    task replaced;
    ASSERT_TRUE(replaced.add_netlist(dir / "plain.txt"));
    fs::remove(dir / "plain.txt");
    fs::create_directory(dir / "plain.txt");
    EXPECT_EQ(replaced.parse(), nullptr);
    EXPECT_EQ(only_error(), (error{"PARSER-16", {dir / "plain.txt"}}));
    EXPECT_TRUE(line_parser::log().empty()) << "no dialect is handed a file that is not there";
}

TEST_F(file_check_test, a_dangling_link_is_a_missing_file) {
    // The link itself exists but its target does not. The check follows the link, and the error
    // names the link and not the target.
    fs::create_symlink(dir / "nowhere.ln", dir / "dangling.ln");
    task t;
    EXPECT_FALSE(t.add_netlist(dir / "dangling.ln"));
    EXPECT_EQ(only_error(), (error{"PARSER-18", {dir / "dangling.ln"}}));
}

TEST_F(file_check_test, an_unreadable_file_is_refused_and_never_read_as_empty) {
    fs::permissions(dir / "a.ln", fs::perms::none);
    // A privileged user can read a file in spite of its permissions, so the body runs with that
    // ability given up. If this is impossible the body's checks do not count and the test is
    // reported as skipped, not as passed.
    bool ran = run_without_read_override([&] {
        task t;
        EXPECT_FALSE(t.add_netlist(dir / "a.ln"));
        EXPECT_EQ(only_error(), (error{"PARSER-23", {dir / "a.ln"}}));

        log.clear();
        EXPECT_FALSE(t.add_netlist(dir / "nested/../a.ln"));
        EXPECT_EQ(only_error(), (error{"PARSER-24", {dir / "nested/../a.ln", dir / "a.ln"}}));
        EXPECT_TRUE(t.get_netlists().empty());
    });
    if (!ran) {
        GTEST_SKIP() << "cannot give up the file read privilege here";
    }
}

TEST_F(file_check_test, a_file_made_unreadable_before_parse_fails_at_reading) {
    bool ran = run_without_read_override([&] {
        task t;
        ASSERT_TRUE(t.add_netlist(dir / "top.ln"));
        // The permissions go after add_netlist has succeeded. Taking them away earlier would test
        // the refusal at adding again, which gives the same PARSER-23.
        fs::permissions(dir / "top.ln", fs::perms::none);
        EXPECT_EQ(t.parse(), nullptr);
        EXPECT_EQ(only_error(), (error{"PARSER-23", {dir / "top.ln"}}));
        EXPECT_TRUE(line_parser::log().empty());
    });
    if (!ran) {
        GTEST_SKIP() << "cannot give up the file read privilege here";
    }
}

TEST_F(file_check_test, an_include_of_an_unreadable_file_fails_the_including_netlist) {
    fs::permissions(dir / "nested/b.ln", fs::perms::none);
    bool ran = run_without_read_override([&] {
        task t;
        // Adding a.ln succeeds because its include is opened during parsing. The failure then
        // makes the whole parse return null, and the error names the included file.
        ASSERT_TRUE(t.add_netlist(dir / "a.ln"));
        EXPECT_EQ(t.parse(), nullptr);
        EXPECT_EQ(only_error(), (error{"PARSER-23", {dir / "nested/b.ln"}}));
    });
    if (!ran) {
        GTEST_SKIP() << "cannot give up the file read privilege here";
    }
}

} // namespace
