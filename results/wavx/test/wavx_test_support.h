// Scratch directories and hand-made files for the visualisation file tests.
#pragma once

#include "wavxapi/formats.h"

#include <filesystem>
#include <string>

namespace wavx_test {

// A directory of its own, removed with everything in it when the object goes.
class scratch {
public:
    scratch();
    scratch(scratch const&) = delete;
    scratch& operator=(scratch const&) = delete;
    ~scratch();
    [[nodiscard]] std::string path(std::string const& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

std::string read_file(std::string const& path);
void write_file(std::string const& path, std::string const& bytes);

// The header a new file of that format writes.
std::string header(bool binary, bool compress);

// A whole file: the header, the records (their offsets start at header(...).size()), the index
// "<index>...</index>" built around the header fields and the given collections, and the trailer.
std::string assemble(bool binary, bool compress, std::string const& records,
                     std::string const& collections, std::string const& endianess = "LITTLE");

// The three forms a file is written in: text, binary, compressed binary.
struct file_form {
    wavxapi::et_format_type format;
    bool compress;
    char const* label;
};
inline constexpr file_form forms[] = {{wavxapi::format_text, false, "text"},
                                      {wavxapi::format_binary, false, "binary"},
                                      {wavxapi::format_binary, true, "compressed"}};

// What a call prints on standard output.
template <class F> std::string printed(F&& call);

} // namespace wavx_test

#include <gtest/gtest.h>

template <class F> std::string wavx_test::printed(F&& call) {
    testing::internal::CaptureStdout();
    call();
    return testing::internal::GetCapturedStdout();
}
