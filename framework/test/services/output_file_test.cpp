#include "osprey/platform/output_file.h"

#include "test_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using osprey::platform::file_replacement;
using osprey::platform::output_file;

namespace {

std::string text_of(std::string const& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names in a directory, the temporaries beside result files included.
std::vector<std::string> names_in(std::string const& dir) {
    std::vector<std::string> names;
    for (auto const& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Would catch: a replaced file truncated before its successor is complete, or a temporary left.
TEST(output_file, a_replaced_file_changes_only_when_committed) {
    osprey::test::scratch_dir dir;
    std::ofstream(dir / "res") << "earlier\n";
    {
        output_file out;
        ASSERT_TRUE(out.open(dir / "res", output_file::et_replace)) << out.error().message();
        out << "new results\n";
        ASSERT_TRUE(out.flush_checked());
        EXPECT_EQ(text_of(dir / "res"), "earlier\n") << "not before the commit";
        EXPECT_EQ(out.written(), 12u);
        out.abandon();
    }
    EXPECT_EQ(text_of(dir / "res"), "earlier\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"res"}) << "the temporary is removed";
    {
        output_file out;
        ASSERT_TRUE(out.open(dir / "res", output_file::et_replace));
        out << "new results\n";
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ(text_of(dir / "res"), "new results\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"res"});
}

// Would catch: a failed write that only the stream's state shows, or that commit passes.
TEST(output_file, a_failed_write_keeps_its_reason_and_fails_the_commit) {
    output_file out;
    ASSERT_TRUE(out.open("/dev/full", output_file::et_replace)) << "a device is written as it is";
    out << std::string(100000, 'x');
    EXPECT_FALSE(out.flush_checked());
    EXPECT_EQ(out.error(), std::make_error_code(std::errc::no_space_on_device));
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(out.error(), std::make_error_code(std::errc::no_space_on_device));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"))
        << "a device is never renamed over";

    osprey::test::scratch_dir dir;
    std::ofstream(dir / "plain") << "x";
    EXPECT_FALSE(out.open(dir / "plain/res", output_file::et_replace));
    EXPECT_EQ(out.error(), std::make_error_code(std::errc::not_a_directory));
}

// Would catch: a link at the name followed, so that its target is overwritten.
TEST(output_file, a_link_at_the_name_is_replaced_in_either_mode) {
    for (auto const mode : {output_file::et_replace, output_file::et_in_place}) {
        osprey::test::scratch_dir dir;
        std::ofstream(dir / "target") << "keep me\n";
        std::filesystem::create_symlink(dir / "target", dir / "res");
        output_file out;
        ASSERT_TRUE(out.open(dir / "res", mode));
        out << "results\n";
        ASSERT_TRUE(out.commit());
        EXPECT_EQ(text_of(dir / "target"), "keep me\n");
        EXPECT_FALSE(std::filesystem::is_symlink(dir / "res"));
        EXPECT_EQ(text_of(dir / "res"), "results\n");
    }
}

// Would catch: two writers in one file at once, or a refused writer that truncates the file.
TEST(output_file, a_file_written_in_place_refuses_a_second_writer) {
    osprey::test::scratch_dir dir;
    output_file first;
    ASSERT_TRUE(first.open(dir / "res", output_file::et_in_place));
    first << "first writer\n";
    ASSERT_TRUE(first.flush_checked());
    output_file second;
    EXPECT_FALSE(second.open(dir / "res", output_file::et_in_place));
    EXPECT_TRUE(second.busy());
    EXPECT_EQ(text_of(dir / "res"), "first writer\n");
    ASSERT_TRUE(first.commit());
    EXPECT_TRUE(second.open(dir / "res", output_file::et_in_place)) << "free again once closed";
    EXPECT_EQ(text_of(dir / "res"), "") << "and emptied for the new run";
}

// Would catch: a temporary that outlives a run ended without its commit.
TEST(output_file, pending_temporaries_are_removed_at_shutdown) {
    osprey::test::scratch_dir dir;
    file_replacement r;
    ASSERT_TRUE(r.create(dir / "res"));
    EXPECT_TRUE(std::filesystem::exists(r.write_path()));
    file_replacement::remove_pending();
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}
