// The simulator as users run it, for the program tests: "osprey --plugin voltaic ..." in a
// scratch directory that holds the netlists, with its exit code and transcript.
#pragma once

#include <osprey/testing/launcher_run.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace program_run {

namespace fs = std::filesystem;

using result = osprey::testing::run_result;
using osprey::testing::read_file;

inline std::size_t count(std::string const& text, std::string const& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos;
         pos = text.find(what, pos + what.size()))
        ++n;
    return n;
}

// The value of each "*MEASURE RESULT*: (<kind>) <name> = <value>" line of a transcript, by
// name; a run prints one such line per measure, so a name seen twice fails the test.
inline std::map<std::string, double> printed_measure_results(std::string const& out) {
    std::map<std::string, double> results;
    std::istringstream lines(out);
    std::string const tag = "*MEASURE RESULT*: (";
    for (std::string line; std::getline(lines, line);) {
        auto const at = line.find(tag);
        if (at == std::string::npos)
            continue;
        std::istringstream words(line.substr(line.find(')', at) + 1));
        std::string name;
        std::string equals;
        double value = std::nan("");
        words >> name >> equals >> value;
        EXPECT_EQ(results.count(name), 0U) << "one line per measure: " << line;
        results[name] = value;
    }
    return results;
}

// Starts "osprey --plugin voltaic <netlist> -o <format>" in the background in that scratch
// directory, its standard output and error going to out.txt and err.txt there; the child's id
// (negative when the fork failed).
inline pid_t start_program(fs::path const& dir, std::string const& netlist,
                           std::string const& format) {
    pid_t const pid = ::fork();
    if (pid == 0) {
        // The run starts with the stop signals as a user's shell gives them, whatever the test
        // runner left: not ignored (a runner in the background ignores SIGINT) and not blocked
        // (a blocked SIGINT would wait unseen, and the run would go on for minutes).
        sigset_t stops;
        sigemptyset(&stops);
        for (int const sig : {SIGINT, SIGTERM}) {
            std::signal(sig, SIG_DFL);
            sigaddset(&stops, sig);
        }
        ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(127);
        ::setenv("TMP", (dir / "tmp").c_str(), 1);
        std::FILE* out = std::freopen((dir / "out.txt").c_str(), "w", stdout);
        std::FILE* err = std::freopen((dir / "err.txt").c_str(), "w", stderr);
        if (out == nullptr || err == nullptr)
            ::_exit(127);
        ::execl(OSPREY_BUILD_ROOT "/bin/osprey", "osprey", "--plugin", "voltaic", netlist.c_str(),
                "-o", format.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

class program : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("voltaic_program_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "tmp");
        for (char const* name : {"divider.vlt", "divider_dc.vlt"})
            fs::copy_file(fs::path(OSPREY_SOURCE_ROOT) / "examples" / name, dir / name);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the simulator in the scratch directory with arguments already quoted for the shell.
    result run(std::string const& args, std::string const& env = "") {
        return osprey::testing::run_in(dir, OSPREY_BUILD_ROOT "/bin/osprey",
                                       "--plugin voltaic " + args, env);
    }
    // With the test plug-in that makes the run fail.
    result run_fault(std::string const& fault, std::string const& args = "divider.vlt") {
        return run("--plugin_path " OSPREY_BUILD_ROOT
                   "/tests/plugins --plugin voltaic_test_faults " +
                       args,
                   "VOLTAIC_TEST_FAULT=" + fault);
    }
    // Nothing of a run was printed: no banner and no PASS/FAIL line.
    static void expect_no_run(result const& r) {
        EXPECT_EQ(r.out.find("Version:  4.3.0b3"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Simulation: "), std::string::npos) << r.out;
    }
};

} // namespace program_run
