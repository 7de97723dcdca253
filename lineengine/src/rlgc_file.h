// The two text inputs of a line: the RLGC file (conductor count, then the packed lower
// triangles of L, C and the optional Ro, Go, Rs, Gd) and the table file (conductor count, then
// R(f), L(f), G(f), C(f) tables, each a point count and records of a frequency in Hz followed by
// a packed triangle). Both are free-format number streams: separators are blanks, commas,
// semicolons and brackets (a "+" right after them is dropped), and "*" starts a comment where a
// number may start. Files are outside input: every read is bounded and every fault a message.
#pragma once

#include "trlx_data.h"

#include <cstddef>

namespace trlx {

// Fills the line data's six zero-filled matrices from the file; false with the message in the
// line data's buffer.
[[nodiscard]] bool readRlgcFile(TrlxData& data, char const* path);

struct TableFileContents {
    OwnedFrequencyTable r, l, g, c;
};

// Reads the four tables of a table file for n conductors; false with the message in message
// (size characters), the tables then empty.
[[nodiscard]] bool readTableFile(int conductors, char const* path, TableFileContents& tables,
                                 char* message, std::size_t size);

} // namespace trlx
