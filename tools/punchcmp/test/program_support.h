// Helpers of the tests that run the built punchcmp as users do: a scratch directory, the
// program's exit code and transcripts, and punch files written by the punch library.
#pragma once

#include "punch_fixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace punchcmp_program {

namespace fs = std::filesystem;

struct result {
    int code = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(fs::path const& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::size_t count(std::string const& text, std::string const& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

using punch_fixture::analysis;
using punch_fixture::curve;
using punch_fixture::wave;

// Writes a punch file with the library (which appends its own index table).
inline void write_punch(std::string const& path, int encoding,
                        std::vector<analysis> const& analyses) {
    ASSERT_TRUE(punch_fixture::write_punch(path, encoding, analyses)) << path;
}

class program : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("punchcmp_program_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(std::string const& name) const { return (dir / name).string(); }

    // Runs punchcmp in the scratch directory with arguments already quoted for the shell.
    result punchcmp(std::string const& args, std::string const& env = "") const {
        std::string const cmd = "cd '" + dir.string() + "' && env " + env +
                                " " OSPREY_BUILD_ROOT "/bin/punchcmp " + args + " >'" +
                                (dir / "out.txt").string() + "' 2>'" + (dir / "err.txt").string() +
                                "' </dev/null";
        int const status = std::system(cmd.c_str());
        result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir / "out.txt");
        r.err = slurp(dir / "err.txt");
        return r;
    }

    fs::path dir;
};

} // namespace punchcmp_program
