// Scratch directories and hand-made files for the visualisation file tests.
#pragma once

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

} // namespace wavx_test
