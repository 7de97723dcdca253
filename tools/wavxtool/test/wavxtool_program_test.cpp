// wavxtool as users run it, on visualisation files the library writes in the test: the walk's
// tree, the dump, conversion, optimisation, the benchmark's passes, the test context, and the
// command-line errors and files it cannot use.
#include <osprey/testing/launcher_run.h>
#include <wavxapi/context.h>
#include <wavxapi/data_vector.h>
#include <wavxapi/wavxfile.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using osprey::testing::read_file;
using osprey::testing::run_result;

std::size_t count(std::string const& text, std::string const& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

std::vector<std::string> lines_of(std::string const& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The dump without its first two lines (who wrote the file, and when).
std::string contexts_of(std::string const& dump) {
    auto at = dump.find('\n');
    at = at == std::string::npos ? at : dump.find('\n', at + 1);
    return at == std::string::npos ? std::string() : dump.substr(at + 1);
}

class wavxtool : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("wavxtool_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "tmp");
    }
    void TearDown() override { fs::remove_all(dir); }

    run_result tool(std::string const& args) const {
        return osprey::testing::run_in(dir, OSPREY_BUILD_ROOT "/bin/wavxtool", args);
    }
    std::string path(std::string const& name) const { return (dir / name).string(); }

    // The file's root holds context A (title "Alpha"), which holds context B and the vector D
    // of 1, 2, 3; beside A, context Z (no title) holds the vector E of 0.25.
    void make_file(std::string const& name) const {
        wavxapi::wavxfile f(path(name), wavxapi::format_binary, true);
        ASSERT_TRUE(f.good) << f.error_text;
        auto* a = f.obtain_context("set", "A", "Alpha");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->obtain_context("set", "B", ""), nullptr);
        double d[] = {1, 2, 3};
        a->set_data("D", new wavxapi::data_vector_double(3, d, wavxapi::data::method_copy));
        auto* z = f.obtain_context("set", "Z", "");
        double e[] = {0.25};
        z->set_data("E", new wavxapi::data_vector_double(1, e, wavxapi::data::method_copy));
        ASSERT_EQ(f.close(), 0);
    }

    fs::path dir;
};

// Children come before the data of their parent, four blanks further in per level; the root
// is the file itself; a context shows its title when it has one.
TEST_F(wavxtool, walk_prints_the_tree) {
    make_file("f.wavx");
    run_result const r = tool("-i f.wavx --walk");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Context: none - wavxfile\n"
                     "    Context: Alpha - set\n"
                     "        Context: B - set\n"
                     "        Data: D\n"
                     "    Context: Z - set\n"
                     "        Data: E\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(wavxtool, dump_lists_contexts_and_values) {
    make_file("f.wavx");
    run_result const r = tool("f.wavx"); // a bare argument is the file; dump is the default
    ASSERT_EQ(r.code, 0) << r.err;
    auto const lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Created: ", 0), 0u);
    EXPECT_NE(lines[0].find(" @ "), std::string::npos);
    EXPECT_EQ(lines[1].rfind("Updated: ", 0), 0u);
    // The library's listing of A shows B; B is then dumped again on its own: a context at
    // depth n is listed n + 1 times.
    EXPECT_EQ(count(r.out, "Context(A) - Alpha\n"), 1u) << r.out;
    EXPECT_EQ(count(r.out, "Context(B) - \n"), 2u) << r.out;
    EXPECT_EQ(count(r.out, "Context(Z) - \n"), 1u) << r.out;
    // Each block is listed by its context's listing and once more after it is loaded.
    EXPECT_EQ(count(r.out, "  0) 2.500000E-01\n"), 2u) << r.out;
    EXPECT_EQ(count(r.out, "  2) 3.000000E+00\n"), 2u) << r.out;
}

TEST_F(wavxtool, convert_and_optimize_keep_the_contents) {
    make_file("f.wavx");
    std::string const original = contexts_of(tool("-i f.wavx").out);
    ASSERT_FALSE(original.empty());

    // The format defaults to binary; TEXT writes the text form; both read back the same.
    ASSERT_EQ(tool("--convert -i f.wavx -o b.wavx").code, 0);
    run_result const text = tool("--convert f.wavx t.wavx --format TEXT --compress");
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_NE(read_file(dir / "b.wavx").find("\nFORMAT: BINARY\n"), std::string::npos);
    EXPECT_NE(read_file(dir / "t.wavx").find("\nFORMAT: TEXT\n"), std::string::npos);
    for (char const* name : {"b.wavx", "t.wavx"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(contexts_of(tool(std::string("-i ") + name).out), original);
    }

    // Optimize: the copy goes under the first free name (".optimized" is taken here, so
    // ".optimizeda") and then replaces the file; the file that held the name stays.
    std::ofstream(dir / "t.wavx.optimized") << "mine";
    run_result const opt = tool("--optimize -i t.wavx");
    ASSERT_EQ(opt.code, 0) << opt.err;
    EXPECT_EQ(read_file(dir / "t.wavx.optimized"), "mine");
    EXPECT_FALSE(fs::exists(dir / "t.wavx.optimizeda"));
    EXPECT_EQ(contexts_of(tool("-i t.wavx").out), original);
    // The text file is now binary and compressed.
    EXPECT_NE(read_file(dir / "t.wavx").find("\nFORMAT: BINARY\nCOMPRESS: 1\n"), std::string::npos);
    // Without a copy in the way the first name is used.
    ASSERT_EQ(tool("--optimize -i b.wavx").code, 0);
    EXPECT_FALSE(fs::exists(dir / "b.wavx.optimized"));
    EXPECT_EQ(contexts_of(tool("-i b.wavx").out), original);
}

TEST_F(wavxtool, benchmark_and_test_context) {
    make_file("f.wavx");
    run_result const bench = tool("--benchmark -i f.wavx");
    ASSERT_EQ(bench.code, 0) << bench.err;
    EXPECT_EQ(bench.out.rfind("\nIndexing took: cpu(", 0), 0u) << bench.out;
    EXPECT_EQ(count(bench.out, "\nTest #"), 20u);
    EXPECT_NE(bench.out.find("\nTest #20: cpu("), std::string::npos);
    EXPECT_NE(bench.out.find("\nBenchmark took: cpu("), std::string::npos);
    EXPECT_EQ(bench.out.substr(bench.out.size() - 2), "\n\n");
    EXPECT_EQ(bench.out.find("Alpha"), std::string::npos) << "the passes print nothing";

    ASSERT_EQ(tool("--testacs -i f.wavx").code, 0);
    run_result const walked = tool("-i f.wavx --walk");
    EXPECT_NE(walked.out.find("\n    Context: statistical_model_config:models - set\n"
                              "        Context: Monte Carlo - set\n"),
              std::string::npos)
        << walked.out;
    EXPECT_NE(walked.out.find("\n    Context: Alpha - set\n"), std::string::npos);
    // A second run finds both and adds nothing.
    ASSERT_EQ(tool("--testacs -i f.wavx").code, 0);
    EXPECT_EQ(tool("-i f.wavx --walk").out, walked.out);
}

TEST_F(wavxtool, command_line_and_bad_files) {
    make_file("f.wavx");
    run_result const help = tool("--help --convert -i f.wavx -o never.wavx");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("\nwavxtool - v0.1\n\nlibwavx - v1.0\n\nAllowed options:\n", 0), 0u)
        << help.out;
    EXPECT_FALSE(fs::exists(dir / "never.wavx"));
    EXPECT_EQ(tool("-v").out, "0.1\n");

    std::ofstream(dir / "noise.wavx") << std::string(3000, 'x') << "!12";
    fs::create_directory(dir / "folder.wavx");
    struct row {
        char const* args;
        char const* error;
        bool usage;
        char const* why;
    };
    row const table[] = {
        {"", "ERROR: You must specify a file to operate on.\n", true, "no arguments"},
        {"--walk", "ERROR: You must specify a file to operate on.\n", true, "a command, no file"},
        {"--convert -i f.wavx", "ERROR: You must specify an output file.\n", true, "no output"},
        {"--convert -i f.wavx -o x.wavx --format text",
         "ERROR: --format must be either BINARY or TEXT.\n", true, "format names are exact"},
        {"-i typo.wavx", "ERROR: No such file: typo.wavx\n", false, "a mistyped file: dump"},
        {"--walk -i typo.wavx", "ERROR: No such file: typo.wavx\n", false, "walk"},
        {"--testacs -i typo.wavx", "ERROR: No such file: typo.wavx\n", false, "testacs"},
        {"--optimize -i typo.wavx", "ERROR: No such file: typo.wavx\n", false, "optimize"},
        {"--benchmark -i typo.wavx", "ERROR: No such file: typo.wavx\n", false, "benchmark"},
        {"--convert -i typo.wavx -o x.wavx", "ERROR: No such file: typo.wavx\n", false, "convert"},
        {"-i noise.wavx", "ERROR: ", false, "not a visualisation file"},
        {"--walk folder.wavx", "ERROR: Could not open wavxfile for reading.\n", false,
         "a directory"},
        {"--bogus", "ERROR: unrecognised option '--bogus'\n", false, "an unknown option"},
    };
    for (auto const& r : table) {
        SCOPED_TRACE(r.why);
        run_result const got = tool(r.args);
        EXPECT_EQ(got.code, 1);
        EXPECT_EQ(got.err.rfind(r.error, 0), 0u) << got.err;
        EXPECT_EQ(got.out.find("wavxtool - v0.1") != std::string::npos, r.usage) << got.out;
    }
    for (char const* name : {"typo.wavx", "typo.wavx.optimized", "x.wavx"}) {
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    }
    // The file that could not be read is left as it was.
    EXPECT_EQ(read_file(dir / "noise.wavx"), std::string(3000, 'x') + "!12");
    ASSERT_EQ(tool("--optimize -i noise.wavx").code, 1);
    EXPECT_EQ(read_file(dir / "noise.wavx"), std::string(3000, 'x') + "!12");
    EXPECT_FALSE(fs::exists(dir / "noise.wavx.optimized"));
}

} // namespace
