// Shared helpers of the punch library tests: a temporary directory, a clean library
// configuration per test, and files written from texts.
#pragma once

#include "pch/dp_buffer.h"
#include "pch/punchAPI.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace pch_test {

class punch_files : public ::testing::Test {
protected:
    void SetUp() override {
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              (std::string("pch_") + info->test_suite_name() + "_" + info->name() + "_" +
               std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ::unsetenv("VOLTAIC3_INDEX_FILENAME");
        ::unsetenv("PUNCHAPI_REVERSE_BYTES");
        ::unsetenv("PUNCHAPI_DEBUG");
        ::unsetenv("PUNCHAPI_CALLEDFROM_RDINP");
        reverse_bytes = 1;
        pchSetConfigurationFlag(PCHAPI_QUIET);
    }
    void TearDown() override {
        // Ids left open by a failed test must not shift the ids of the next one.
        pchSetConfigurationFlag(PCHAPI_QUIET);
        for (int id = 1; id <= 64; ++id) {
            pchCloseFile(id);
        }
        pchResetConfigurationFlag(PCHAPI_QUIET);
        ::unsetenv("VOLTAIC3_INDEX_FILENAME");
        reverse_bytes = 1;
        std::filesystem::remove_all(dir);
    }
    std::string path(std::string const& name) const { return (dir / name).string(); }
    static std::string slurp(std::string const& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void spit(std::string const& p, std::string const& text) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    }
    static std::string error_text() {
        char* e = pchGetErrorString();
        std::string s = e ? e : "";
        std::free(e);
        return s;
    }
    std::filesystem::path dir;
};

// Whether files in dir can have blocks reserved past their end (fallocate keeping the size).
inline bool reserves_blocks(std::string const& dir) {
    std::string const p = dir + "/probe";
    int const fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool const ok = fd >= 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    std::remove(p.c_str());
    return ok;
}

// A hand-made punch file: body, then the index table with the given content lines, then the
// trailer pointing at the table.
inline std::string with_index(std::string const& body, std::string const& entries) {
    return body + "*$$\n*$$ --- BEGIN PUNCH FILE INDEX TABLE ---\n*$$\n" + entries + "*$!" +
           std::to_string(body.size());
}

// A waveform record over owned vectors; texts set on it must be malloc'd (the writer fills
// absent alias and units with new strings, which are released here).
struct test_wave {
    test_wave(std::string n, int code, std::vector<double> xs, std::vector<double> ys)
        : name(std::move(n)), x(std::move(xs)), y(std::move(ys)) {
        w.name = name.data();
        w.x = x.data();
        w.y = y.data();
        w.numPts = static_cast<int32_t>(x.size());
        w.analysis = code;
    }
    test_wave(test_wave const&) = delete;
    test_wave& operator=(test_wave const&) = delete;
    ~test_wave() {
        std::free(w.alias);
        std::free(w.Yunits);
        std::free(w.node1);
        std::free(w.node2);
    }
    std::string name;
    std::vector<double> x, y;
    sWaveform w{};
};

// An analysis header whose texts are malloc'd copies.
struct test_info {
    explicit test_info(int code, int rerun = 1, int modify = 0, char const* title = "test title") {
        i.analysis = code;
        i.rerun = rerun;
        i.modify = modify;
        i.temp = 27.0;
        i.title = title ? strdup(title) : nullptr;
    }
    test_info(test_info const&) = delete;
    test_info& operator=(test_info const&) = delete;
    ~test_info() {
        std::free(i.title);
        std::free(i.runDate);
        std::free(i.runTime);
        std::free(i.xUnits);
        std::free(i.xFunction);
        std::free(i.analysisComment);
    }
    sPunchInfo i{};
};

} // namespace pch_test
