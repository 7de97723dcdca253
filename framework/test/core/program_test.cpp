// The program as a user runs it: the launcher, its options, plug-ins and exit codes.
#include "osprey/testing/launcher_run.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct result {
    int code = -1;
    std::string out, err;
};

std::string read_file(fs::path const& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class program : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("osprey_program_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the launcher with arguments (already quoted for the shell) and an environment prefix.
    result run(std::string const& args, std::string const& env = "") {
        std::string cmd = env + " " OSPREY_BUILD_ROOT "/bin/osprey " + args + " >" +
                          (dir / "out").string() + " 2>" + (dir / "err").string() + " </dev/null";
        int status = std::system(cmd.c_str());
        result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read_file(dir / "out");
        r.err = read_file(dir / "err");
        return r;
    }
    static std::string test_plugins() {
        return "--plugin_path " OSPREY_BUILD_ROOT "/tests/plugins";
    }
};

} // namespace

TEST_F(program, version_prints_name_and_version) {
    auto r = run("--version");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "osprey version none\n");
}

TEST_F(program, exitcodes_lists_the_framework_codes) {
    auto r = run("--exitcodes");
    EXPECT_EQ(r.code, 0);
    for (char const* t : {"0  Successful execution.", "1  Error processing command line options.",
                          "2  Invalid --helptopic requested.", "3  No --helptopics defined.",
                          "4  No main routine specified by a plugin."})
        EXPECT_NE(r.out.find(t), std::string::npos) << t;
    auto one = run("--exitcode 4");
    EXPECT_EQ(one.out, "  4  No main routine specified by a plugin.\n");
}

TEST_F(program, without_a_main_routine_the_run_ends_with_code_4) {
    auto r = run("");
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.err, "ERROR: No main routine specified by a plugin.\n");
}

TEST_F(program, unknown_or_malformed_options_end_with_code_1) {
    for (char const* args : {"--nosuch", "--numcpus=lots", "--vers", "-D novalue"}) {
        SCOPED_TRACE(args);
        auto r = run(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
    }
}

TEST_F(program, help_topics) {
    auto list = run("--helptopics");
    EXPECT_EQ(list.code, 0);
    EXPECT_NE(list.out.find("plugins"), std::string::npos);
    auto one = run("--helptopic plugins");
    EXPECT_EQ(one.code, 0);
    EXPECT_EQ(one.out.rfind("Loading plug-ins\n", 0), 0u);
    auto bad = run("--helptopic nosuch");
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("nosuch"), std::string::npos);
}

TEST_F(program, main_routine_ends_through_exit_with_its_code_after_the_shut_down) {
    auto marker = dir / "exit_marker";
    auto r = run(test_plugins() + " --plugin osprey_test_main -Dtest_value=fromD --tmpdir " +
                     dir.string(),
                 "OSPREY_TEST_EXIT_MARKER=" + marker.string());
    EXPECT_EQ(r.code, 25) << r.err;
    EXPECT_NE(r.out.find("test_value=fromD\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(marker)) << "the plug-in's exit function was not called";
    auto pos = r.out.find("tmpdir=");
    ASSERT_NE(pos, std::string::npos);
    std::string tmp = r.out.substr(pos + 7, r.out.find('\n', pos) - pos - 7);
    EXPECT_EQ(tmp.rfind(dir.string(), 0), 0u) << "--tmpdir not used: " << tmp;
    EXPECT_FALSE(fs::exists(tmp)) << "the run's temporary directory was left behind";
}

TEST_F(program, plugin_options_are_parsed_after_the_plugin_registered_them) {
    auto r = run(test_plugins() + " --plugin osprey_test_main --test_exit=31");
    EXPECT_EQ(r.code, 31) << r.err;
    auto bad = run(test_plugins() + " --plugin osprey_test_main --test_exit=7");
    EXPECT_EQ(bad.code, 5)
        << "exit with a code below 20 must be refused (unexpected error), not taken";
    EXPECT_NE(bad.err.find("Invalid exit_code requested: 7"), std::string::npos) << bad.err;
}

TEST_F(program, plugin_failures_are_reported_and_the_run_goes_on) {
    auto failing = run(test_plugins() + " --plugin osprey_test_init_fails");
    EXPECT_EQ(failing.code, 4);
    EXPECT_NE(
        failing.err.find("ERROR: Error encountered in OSPREY_PLUGIN_INIT: osprey_test_init_fails"),
        std::string::npos)
        << failing.err;
    auto missing = run("--plugin nosuch_plugin");
    EXPECT_EQ(missing.code, 4);
    EXPECT_NE(missing.err.find("WARN: Could not find plug-in: nosuch_plugin.so"), std::string::npos)
        << missing.err;
    auto broken = dir / "broken.so";
    std::ofstream(broken) << "not a shared object";
    auto r = run("--plugin_path " + dir.string() + " --plugin broken");
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("ERROR: Error while loading plug-in \"broken\":"), std::string::npos)
        << r.err;
    // A plug-in needing a symbol that no library provides is refused as it is opened.
    auto unresolved = run(test_plugins() + " --plugin osprey_test_unresolved");
    EXPECT_EQ(unresolved.code, 4);
    EXPECT_NE(unresolved.err.find("ERROR: Error while loading plug-in \"osprey_test_unresolved\":"),
              std::string::npos)
        << unresolved.err;
    EXPECT_NE(unresolved.err.find("undefined symbol: osprey_test_function_nobody_defines"),
              std::string::npos)
        << unresolved.err;
}

// The program tests look for a printed NaN in transcripts that also name their random scratch
// directories: only "nan" as a word of its own counts.
TEST(launcher_run, prints_nan_counts_only_nan_as_a_word) {
    struct row {
        char const* text;
        bool nan;
    };
    row const rows[] = {
        {"v(out) = nan", true},
        {"v(out) = -nan\n", true},
        {"nan", true},
        {"(nan)", true},
        {"value=nan,", true},
        {"/tmp/osprey.xnanQz/out.pch", false},
        {"/tmp/osprey.Qznan/out.pch", false},
        {"/tmp/osprey.nanQzx/out.pch", false},
        {"step 3 nanoseconds", false},
        {"Banana", false},
        {"1.5e-3 2.0", false},
    };
    for (row const& r : rows)
        EXPECT_EQ(osprey::testing::prints_nan(r.text), r.nan) << r.text;
}
