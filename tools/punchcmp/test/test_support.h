// Shared helpers of the comparer's tests: a context printing into memory, a scratch directory,
// and punch files read from texts.
#pragma once

#include "context.h"
#include "reader.h"

#include "pch/dp_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <unistd.h>

namespace punchcmp_test {

class comparer : public ::testing::Test {
protected:
    void SetUp() override {
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              (std::string("punchcmp_") + info->test_suite_name() + "_" + info->name() + "_" +
               std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        out = ::open_memstream(&buffer, &length);
        cx = std::make_unique<punchcmp::context>(out);
        pch_comparer::reverse_bytes = 1;
    }
    void TearDown() override {
        cx.reset();
        std::fclose(out);
        std::free(buffer);
        pch_comparer::reverse_bytes = 1;
        std::filesystem::remove_all(dir);
    }
    // What the context printed so far.
    std::string output() {
        std::fflush(out);
        return std::string(buffer, length);
    }
    std::string path(std::string const& name) const { return (dir / name).string(); }
    void write(std::string const& name, std::string const& bytes) const {
        std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string slurp(std::string const& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The file written from bytes and read; the reader's result in result.
    punchcmp::PF* read(std::string const& bytes, int* result = nullptr,
                       std::string const& name = "in.pun") {
        write(name, bytes);
        punchcmp::PF* pf = punchcmp::dp_PF_alloc(*cx, path(name).c_str());
        int const r = punchcmp::readfile(*cx, pf);
        if (result != nullptr) {
            *result = r;
        }
        return pf;
    }

    std::filesystem::path dir;
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* out = nullptr;
    std::unique_ptr<punchcmp::context> cx;
};

// A section header as the simulator writes it.
inline std::string header(char const* analysis, int rerun = 1, int modify = 0,
                          char const* temperature = "27.000") {
    return std::string("* ANALYSIS = ") + analysis +
           ", RUN_NUMBER = 1, DATE = 01/02/2003, TIME = 04:05:06\n* RERUN_NUMBER = " +
           std::to_string(rerun) + ", TEMPERATURE = " + temperature +
           ", MODIFY = " + std::to_string(modify) + "\n";
}

// Bytes of a 4-byte float or an 8-byte double, most significant first.
template <class T> std::string big_endian(T v) {
    static_assert(sizeof(T) == 4 || sizeof(T) == 8);
    using bits_t = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    bits_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    std::string out(sizeof v, '\0');
    for (std::size_t i = 0; i < sizeof v; ++i) {
        out[i] = static_cast<char>(bits >> (8 * (sizeof v - 1 - i)));
    }
    return out;
}

} // namespace punchcmp_test
