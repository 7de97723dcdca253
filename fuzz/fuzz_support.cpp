/*
 * Keeps one temporary directory per process and writes each input to a file in it. input_file gets
 * the directory from scratch_dir, whose first call creates it. Either step aborts on failure, so
 * no reader runs on a missing or half-written file.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace osprey_fuzz {

namespace {

struct scratch {
    std::string path;
    scratch() {
        // Memory-backed when available: every input is written once.
        std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/osprey-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path = pattern;
    }
    ~scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

std::string const& scratch_dir() {
    // Built on the first call and destroyed at normal exit; an abort skips the destructor and
    // leaves the directory behind.
    static scratch const dir;
    return dir.path;
}

std::string input_file(std::uint8_t const* data, std::size_t size, char const* name) {
    std::string const path = scratch_dir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so the check below also sees errors that show only then, such as
    // a full disk.
    out.close();
    if (!out) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

} // namespace osprey_fuzz
