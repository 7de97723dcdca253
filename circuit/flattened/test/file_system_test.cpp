// The path and file queries answer as Boost.Filesystem called directly does: they go through the
// companion library, loaded at the first query.
#include "granite/circuit/flattened/file_system.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace bfs = boost::filesystem;
namespace fsq = granite::circuit::file_system;

namespace {

// A scratch tree: a file, a directory, a link to each and a dangling link.
class file_system : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's tree.
        root = std::filesystem::temp_directory_path() /
               ("granite_file_system_" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left, since creating a link
        // that exists already would fail.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "dir.d" / "sub");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a test looks at it.
        std::ofstream(root / "dir.d" / "model.ibs") << "x\n";
        std::filesystem::create_symlink(root / "dir.d", root / "link");
        std::filesystem::create_symlink(root / "dir.d" / "model.ibs", root / "file_link");
        std::filesystem::create_symlink(root / "nowhere", root / "dangling");
        // Saved before the change, because the working directory belongs to the whole process. The
        // tests' relative paths start from root.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(root);
    }
    void TearDown() override {
        // Leaves the tree before it is deleted, so that the process does not stay in a directory
        // that is gone.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
    std::filesystem::path previous;
};

std::string boost_key(std::string const& path) {
    bfs::path const absolute = bfs::absolute(path);
    boost::system::error_code ec;
    // Resolves links in the part of the path that exists and treats the rest as text, so missing
    // files get a key too.
    bfs::path canonical = bfs::weakly_canonical(absolute, ec);
    // If the file system cannot be asked, for instance about a name that is too long, the key
    // comes from the text of the path alone.
    if (ec)
        canonical = absolute.lexically_normal();
    return canonical.generic_string();
}

bool boost_found(std::string const& path) {
    boost::system::error_code ec;
    auto const s = bfs::status(path, ec);
    // Both conditions count: a failed query has a type other than file_not_found and would
    // otherwise pass as found.
    return !ec && s.type() != bfs::file_not_found;
}

} // namespace

TEST_F(file_system, every_query_answers_as_boost_filesystem_does) {
    std::string const r = root.string();
    // Covers links, dangling links, ".." behind links and missing directories, a path leading
    // through a regular file, and names with unusual dots. The last name has 304 characters, more
    // than common file systems accept.
    std::vector<std::string> const paths = {"dir.d/model.ibs",
                                            "./dir.d/../dir.d/model.ibs",
                                            "link/model.ibs",
                                            "link/sub/../model.ibs",
                                            "file_link",
                                            "dangling",
                                            "dangling/x",
                                            "missing/../dir.d",
                                            "missing/a/../../b.ibs",
                                            "dir.d/model.ibs/inside",
                                            "dir.d/",
                                            "dir.d/sub/.",
                                            "dir.d//sub",
                                            r + "/dir.d/model.ibs",
                                            r + "/link/",
                                            "/",
                                            "",
                                            ".",
                                            "..",
                                            "model",
                                            ".hidden",
                                            "archive.tar.gz",
                                            "dir.d/noext",
                                            "dir.d/trailing.",
                                            "a/b.c/d",
                                            std::string(300, 'n') + ".ibs"};
    for (auto const& p : paths) {
        SCOPED_TRACE("path \"" + p + "\"");
        EXPECT_EQ(fsq::canonical_key(p), boost_key(p));
        EXPECT_EQ(fsq::status_found(p), boost_found(p));
        boost::system::error_code ec;
        EXPECT_EQ(fsq::exists(p), bfs::exists(p, ec));
        EXPECT_EQ(fsq::extension(p), bfs::path(p).extension().string());
        // The path is tried on both sides of the join, so empty and absolute operands follow
        // Boost's own rules.
        EXPECT_EQ(fsq::joined("copies", p), (bfs::path("copies") / p).generic_string());
        EXPECT_EQ(fsq::joined(p, "m.v"), (bfs::path(p) / "m.v").generic_string());
        // Without an error code, Boost throws for the 304-character name, so that path is left out
        // here; the next test covers the throwing case.
        if (p.size() < 256) {
            auto const s = bfs::status(p);
            EXPECT_EQ(fsq::exists_or_throw(p),
                      s.type() != bfs::status_error && s.type() != bfs::file_not_found);
        }
    }
    // Sanity of the table itself: it holds found, missing and resolved paths.
    EXPECT_TRUE(fsq::status_found("link/model.ibs"));
    // The link itself exists, but a status query follows it to a target that does not.
    EXPECT_FALSE(fsq::status_found("dangling"));
    // The link leads to dir.d, and "sub/.." goes down and back up again, which leaves
    // dir.d/model.ibs under the root.
    EXPECT_EQ(fsq::canonical_key("link/sub/../model.ibs"), r + "/dir.d/model.ibs");
}

// A status query that fails for another reason than a missing file raises Boost's own error,
// with the same text.
TEST_F(file_system, a_failing_status_query_raises_boost_filesystems_error) {
    // Longer than the 4096 bytes Linux allows for a path, so the query fails instead of reporting
    // a missing file.
    std::string const too_long(5000, 'n');
    std::string expected;
    try {
        (void)bfs::status(too_long);
        FAIL() << "Boost.Filesystem answered a path of 5000 characters";
    } catch (bfs::filesystem_error const& e) {
        // Taken from Boost during the run, so the test does not depend on the wording of the
        // system's message.
        expected = e.what();
    }
    try {
        (void)fsq::exists_or_throw(too_long);
        FAIL() << "the query answered a path of 5000 characters";
    } catch (bfs::filesystem_error const& e) {
        // Reached only if the exception arrives as Boost's own type, also when it comes from the
        // companion library.
        EXPECT_EQ(std::string(e.what()), expected);
    }
    // The forms with an error code answer false instead.
    EXPECT_FALSE(fsq::status_found(too_long));
    EXPECT_FALSE(fsq::exists(too_long));
}
