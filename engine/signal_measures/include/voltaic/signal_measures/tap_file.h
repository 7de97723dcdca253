// The numbers of a filter's tap file, read one after another: counts (whole numbers, not
// negative) and taps (real numbers), separated by white space. The file is untrusted: a read
// tells whether it found a number, met the end of the file or met something else, and a
// count can be held against the file's size before anything is allocated for it.
//
//   tap_file f;
//   if (!f.open(path)) ...                               // "Can not open file"
//   std::uint64_t n = 0;
//   if (f.read_count(n) != tap_file::evNumber || !f.can_hold(n)) ...
//   double tap = 0;
//   while (f.read(tap) == tap_file::evNumber) ...
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace voltaic::output {

class VOLTAIC_SOLVER_API tap_file {
public:
    enum et_read : std::int32_t { evNumber = 0, evEnd = 1, evNotNumber = 2 };

    // False when the path cannot be opened for reading (a directory cannot).
    bool open(std::string const& path);
    [[nodiscard]] et_read read(double& value);
    // A whole number from 0 to 2^53; anything else is evNotNumber.
    [[nodiscard]] et_read read_count(std::uint64_t& count);
    // Every number takes at least one character: a count of more numbers than the file has
    // bytes cannot be in it (and is not worth allocating for).
    [[nodiscard]] bool can_hold(std::uint64_t count) const { return count <= size; }

    std::uint64_t size = 0; // bytes
private:
    std::ifstream in;
};

} // namespace voltaic::output
