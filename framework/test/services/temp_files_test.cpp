/*
 * Checks the registry of temporary files, which makes one directory per run and clears it at
 * shutdown. Paths are registered by their name relative to that directory, each with a state that
 * decides whether clean-up removes or keeps it. Clean-up happens inside shutdown(), so a test that
 * judges it copies the paths it needs, calls shutdown() itself and then looks at the disk; its
 * reference to the registry is not used after that.
 */
#include "osprey/temp_files.h"

#include "test_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using osprey::temp_files;
using osprey::test::scratch_dir;
using osprey::test::write_file;

namespace {

// Each test gets a fresh registry whose base is its own scratch directory.
class temp_files_test : public testing::Test {
protected:
    // The shutdown comes first because instance() would otherwise hand back a registry that may
    // already have its directory. The base is set before anything asks for the directory, which is
    // made on first need.
    void SetUp() override {
        temp_files::shutdown();
        temp_files::instance().set_base(base_.path());
    }
    // Runs before base_ is destroyed, so the registry ends while its base is still there. Many
    // tests have shut down already, so a repeated call must do no harm.
    void TearDown() override { temp_files::shutdown(); }

    scratch_dir base_;
};

} // namespace

TEST_F(temp_files_test, directory_is_made_once_under_the_base_with_the_prefix) {
    auto& tf = temp_files::instance();
    EXPECT_TRUE(tf.can_set_prefix());
    tf.set_prefix("run");
    tf.make_temp_dir();
    std::string dir = tf.get_temp_dir();
    EXPECT_EQ(fs::path(dir).parent_path(), fs::path(base_.path()));
    EXPECT_EQ(tf.get_temp_dir_name().rfind("run.", 0), 0u);
    // "run" has 3 characters, the dot 1 and the unique part 6, which makes 10.
    EXPECT_EQ(tf.get_temp_dir_name().size(), 10u) << "prefix, dot and six unique characters";
    EXPECT_TRUE(fs::is_directory(dir));
    tf.make_temp_dir();
    EXPECT_EQ(tf.get_temp_dir(), dir) << "later calls do nothing";
    tf.set_prefix("late");
    EXPECT_EQ(tf.get_prefix(), "run") << "the prefix is fixed once the directory exists";
    EXPECT_FALSE(tf.can_set_prefix());
}

// The registry from SetUp is dropped so that a new one can start with a base that does not exist.
// The base must be reported as missing, not created on demand.
TEST_F(temp_files_test, missing_base_is_an_error) {
    temp_files::shutdown();
    temp_files::instance().set_base(base_ / "no/such/base");
    EXPECT_THROW(temp_files::instance().make_temp_dir(), fs::filesystem_error);
}

TEST_F(temp_files_test, unique_paths_and_mkdir_register_entries) {
    auto& tf = temp_files::instance();
    std::string p = tf.get_unique_path("a.txt");
    EXPECT_EQ(p, tf.get_temp_dir() + "/a.txt");
    EXPECT_EQ(tf.get_state("a.txt"), temp_files::remove_file);
    // Asking for the same name again must not set the state back to remove_file, or a file meant
    // to be kept would be lost at shutdown.
    tf.set_state("a.txt", temp_files::keep_path);
    (void)tf.get_unique_path("a.txt");
    EXPECT_EQ(tf.get_state("a.txt"), temp_files::keep_path) << "a registered path keeps its state";

    EXPECT_TRUE(tf.mkdir("x/y/z"));
    EXPECT_TRUE(fs::is_directory(tf.get_temp_dir() + "/x/y/z"));
    // One mkdir call registers each level of the path, not just the last one.
    for (char const* d : {"x", "x/y", "x/y/z"})
        EXPECT_EQ(tf.get_state(d), temp_files::remove_file) << d;
    EXPECT_TRUE(tf.mkdir("x/y")) << "existing directory: true";
    EXPECT_EQ(tf.get_state("never"), -1);
}

// Three kinds of content: a registered file, a directory marked remove_tree with an unregistered
// file inside, and a file at the top that was never registered.
TEST_F(temp_files_test, clean_up_follows_the_states_and_removes_the_directory) {
    auto& tf = temp_files::instance();
    std::string dir = tf.get_temp_dir();
    write_file(tf.get_unique_path("gone.txt"), "x");
    ASSERT_TRUE(tf.mkdir("tree"));
    write_file(dir + "/tree/inner.txt", "x");
    tf.set_state("tree", temp_files::remove_tree);
    write_file(dir + "/unregistered.txt", "x");
    temp_files::shutdown();
    EXPECT_FALSE(fs::exists(dir)) << "nothing kept: the run's directory goes";
}

// The run's directory goes whatever is left in it: nothing, an unregistered file, an
// unregistered tree, or a link to a directory outside (the link goes, its target stays).
TEST_F(temp_files_test, the_run_directory_goes_empty_or_with_unregistered_content) {
    scratch_dir outside;
    write_file(outside.path() + "/target.txt", "x");
    // Each case fills the directory with plain file system calls, so the registry has no entry for
    // what it finds there.
    std::vector<std::pair<char const*, std::function<void(std::string const&)>>> const cases{
        {"empty", [](std::string const&) {}},
        {"a file", [](std::string const& d) { write_file(d + "/left.txt", "x"); }},
        {"a tree",
         [](std::string const& d) {
             fs::create_directories(d + "/a/b");
             write_file(d + "/a/b/left.txt", "x");
         }},
        {"a link",
         [&](std::string const& d) { fs::create_directory_symlink(outside.path(), d + "/link"); }},
    };
    for (auto const& [name, fill] : cases) {
        temp_files::shutdown();
        temp_files::instance().set_base(base_.path());
        std::string const dir = temp_files::instance().get_temp_dir();
        ASSERT_TRUE(fs::is_directory(dir)) << name;
        fill(dir);
        temp_files::shutdown();
        // symlink_status does not follow links, so even a dangling link left at this path would
        // count as still existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir))) << name;
    }
    EXPECT_TRUE(fs::exists(outside.path() + "/target.txt")) << "a link's target is not followed";
}

// A kept path also holds the directories that lead to it, here results, results/deep and the run's
// directory, while everything beside it goes.
TEST_F(temp_files_test, kept_entries_survive_clean_up) {
    auto& tf = temp_files::instance();
    std::string dir = tf.get_temp_dir();
    write_file(tf.get_unique_path("gone.txt"), "x");
    ASSERT_TRUE(tf.mkdir("results/deep"));
    std::string kept = tf.get_unique_path("results/deep/keep.dat");
    write_file(kept, "data");
    tf.set_state("results/deep/keep.dat", temp_files::keep_path);
    write_file(dir + "/results/other.txt", "x");
    // Marked after keep.dat and on a directory above it, so this shows that the state of the kept
    // file wins over that of its parent.
    tf.set_state("results", temp_files::remove_tree);
    ASSERT_TRUE(tf.mkdir("empty"));
    temp_files::shutdown();
    EXPECT_TRUE(fs::exists(kept)) << "state 2 keeps, even inside a tree marked for removal";
    EXPECT_FALSE(fs::exists(dir + "/gone.txt"));
    EXPECT_FALSE(fs::exists(dir + "/results/other.txt"));
    EXPECT_FALSE(fs::exists(dir + "/empty"));
}

// The file k is there to keep the run's directory alive. Without it the whole directory would go,
// and the absence of d would say nothing about how d itself was treated.
TEST_F(temp_files_test, a_non_empty_directory_of_state_zero_stays_until_the_run_directory_goes) {
    auto& tf = temp_files::instance();
    ASSERT_TRUE(tf.mkdir("d"));
    write_file(tf.get_temp_dir() + "/d/f", "x");
    std::string kept = tf.get_unique_path("k");
    write_file(kept, "x");
    tf.set_state("k", temp_files::keep_path);
    temp_files::shutdown();
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(fs::path(kept).parent_path() / "d"))
        << "unkept content is pruned around kept paths";
}

TEST_F(temp_files_test, move_temp_dir_saves_it_from_clean_up) {
    auto& tf = temp_files::instance();
    std::string dir = tf.get_temp_dir();
    write_file(tf.get_unique_path("log.txt"), "log");
    // The test does not make "saved" itself, so the move has to cope with a target whose parent it
    // was not given.
    std::string target = base_ / "saved/run";
    EXPECT_TRUE(tf.move_temp_dir(target));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(tf.get_entries().empty()) << "entries are forgotten";
    // The report path follows the move; it is compared as text, because the two pointers differ.
    EXPECT_STREQ(temp_files::crash_report_path(), target.c_str());
    temp_files::shutdown();
    EXPECT_EQ(osprey::test::read_file(target + "/log.txt"), "log")
        << "exit keeps the moved directory";
}

TEST_F(temp_files_test, failed_move_keeps_the_directory_in_place) {
    auto& tf = temp_files::instance();
    std::string dir = tf.get_temp_dir();
    // A plain file named blocker cannot have anything below it, so the move to blocker/run fails
    // whatever rights the test runs with.
    write_file(base_ / "blocker", "a file where the target should go");
    EXPECT_FALSE(tf.move_temp_dir(base_ / "blocker/run"));
    temp_files::shutdown();
    EXPECT_TRUE(fs::exists(dir)) << "nothing is lost when the move fails";
    // The registry has left the directory behind on purpose, so the test removes it.
    fs::remove_all(dir);
}

TEST_F(temp_files_test, keep_leaves_everything) {
    auto& tf = temp_files::instance();
    std::string dir = tf.get_temp_dir();
    write_file(tf.get_unique_path("f"), "x");
    EXPECT_STREQ(temp_files::crash_report_path(), dir.c_str());
    // f still has the state remove_file, so it survives only if the keep mark overrides the states
    // of single entries.
    temp_files::keep();
    EXPECT_TRUE(temp_files::is_kept());
    temp_files::shutdown();
    EXPECT_TRUE(fs::exists(dir + "/f"));
    EXPECT_EQ(temp_files::crash_report_path(), nullptr);
    EXPECT_FALSE(temp_files::instance().is_kept()) << "a new registry starts without the keep mark";
}

// Names the same file in two ways: by its absolute path, with the state that removes most, and by
// a relative name. The run's directory lies directly under the base, so "../outside.txt" leads
// from it to that file.
TEST_F(temp_files_test, clean_up_never_touches_paths_outside_the_run_directory) {
    auto& tf = temp_files::instance();
    std::string outside = base_ / "outside.txt";
    write_file(outside, "precious");
    tf.set_state(outside, temp_files::remove_tree);
    (void)tf.get_unique_path("../outside.txt");
    temp_files::shutdown();
    EXPECT_TRUE(fs::exists(outside));
}
