// Helpers of the repository tests: a scratch directory per test, whole files as bytes, the
// primitive encodings spelled out byte by byte, and a small writer of typical sets.
#pragma once

#include "resdbapi/repository.h"
#include "resdbapi/result_point.h"
#include "resdbapi/set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace resdb_test {

class scratch : public ::testing::Test {
protected:
    void SetUp() override {
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              (std::string("resdb_") + info->test_suite_name() + "_" + info->name() + "_" +
               std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    [[nodiscard]] std::string path(std::string const& name) const { return (dir / name).string(); }

    std::filesystem::path dir;
};

inline std::string slurp(std::string const& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(std::string const& p, std::string const& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// An unsigned 64-bit little-endian integer.
inline std::string u64(std::uint64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i)
        s[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

inline std::string f64(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    return u64(bits);
}

// A length-prefixed string.
inline std::string str(std::string const& s) {
    return u64(s.size()) + s;
}

// Fills a set of `results` double results "r1", "r2", ... ("xvals" with "sweep_point",
// "yvals" with "val_double"), and returns the point to refill per step.
inline resdbapi::result_point make_double_set(resdbapi::set& s, int results) {
    s.tool = "voltaic";
    s.type = "transient";
    s.create_structure("xvals").add_double_member("sweep_point");
    s.create_structure("yvals").add_double_member("val_double");
    s.sweep_structure = "xvals";
    resdbapi::result_point p;
    p.sweep = s.create_structure_container("xvals");
    for (int r = 1; r <= results; ++r)
        p.values[s.create_result("r" + std::to_string(r), "yvals").get_id()] =
            s.create_structure_container("yvals");
    return p;
}

// Sets the point's sweep value to t and result k's value to value(k, t).
template <class F> void fill_point(resdbapi::result_point& p, double t, F value) {
    p.sweep.set_value<double>(0, t);
    for (auto& entry : p.values) {
        resdbapi::structure& values = entry.second;
        values.set_value<double>(0, value(entry.first.get_number(), t));
    }
}

} // namespace resdb_test
