// Helpers shared by the fuzz targets: a private scratch directory for readers that take a
// path, and the input as a file there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace osprey_fuzz {

// A directory of this process, made once and removed at exit.
std::string const& scratch_dir();
// Writes the input to a file of that directory (replacing the previous input) and returns its path.
std::string input_file(std::uint8_t const* data, std::size_t size, char const* name);

} // namespace osprey_fuzz
