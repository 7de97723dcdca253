// Helpers of the tests that run the built punchcmp as users do: a scratch directory, the
// program's exit code and transcripts, and punch files written by the punch library.
#pragma once

#include "pch/punchAPI.h"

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

// One waveform and one analysis as the punch library writes them (its analysis codes).
struct wave {
    std::string name;
    std::vector<double> x;
    std::vector<double> y;
    char const* units = nullptr;
};
struct analysis {
    int code = PCHAPI_TR;
    int rerun = 1;
    int modify = 0;
    std::vector<wave> waves;
};

// Writes a punch file with the library (which appends its own index table).
inline void write_punch(std::string const& path, int encoding,
                        std::vector<analysis> const& analyses) {
    pchSetConfigurationFlag(PCHAPI_QUIET);
    int const id = pchOpenFile(path.c_str(), PCHAPI_WRITE, encoding);
    ASSERT_GE(id, 1) << path;
    for (auto const& a : analyses) {
        sPunchInfo info{};
        info.analysis = a.code;
        info.rerun = a.rerun;
        info.modify = a.modify;
        info.temp = 27.0;
        info.title = strdup("fixture");
        ASSERT_EQ(pchWriteHeader(id, &info), 0);
        for (auto const& w : a.waves) {
            std::string name = w.name;
            std::vector<double> x = w.x;
            std::vector<double> y = w.y;
            sWaveform s{};
            s.name = name.data();
            s.x = x.data();
            s.y = y.data();
            s.numPts = static_cast<int32_t>(x.size());
            s.analysis = a.code;
            s.Yunits = w.units != nullptr ? strdup(w.units) : nullptr;
            ASSERT_EQ(pchWriteSignal(id, &s, 10), 0);
            std::free(s.alias);
            std::free(s.Yunits);
            std::free(s.node1);
            std::free(s.node2);
        }
        std::free(info.title);
        std::free(info.runDate);
        std::free(info.runTime);
    }
    ASSERT_EQ(pchCloseFile(id), 0);
}

// A sampled curve: n points of f over [0, end].
template <class F>
wave curve(std::string name, int n, double end, F f, char const* units = nullptr) {
    wave w{std::move(name), {}, {}, units};
    for (int i = 0; i < n; ++i) {
        double const x = end * i / (n - 1);
        w.x.push_back(x);
        w.y.push_back(f(x));
    }
    return w;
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
