// Where a main netlist's text can be cut into parts that parse on their own: before a line that
// starts a plain element statement, after another one, outside every block, so that each part
// (given a title line in front and ".end" behind) reads as the same statements with the same
// scanner and grammar state at its start as in the whole file.
//
//   std::vector<statement_cut> const cuts = statement_cuts(text, 8);
//   // empty: read the text whole; else parts [0, cuts[0].offset) ... [cuts.back().offset, end)
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace granite_parser_implementation {

// A place to cut: the offset of the first character of the line that begins a part, and that
// line's number (from 1).
struct statement_cut {
    std::size_t offset = 0;
    int line = 0;
};

// The lines that begin parts 2 to `parts` (fewer when the text has fewer places to cut;
// ascending), each the first place to cut at or after its equal share of the bytes. Empty when
// `parts` is below 2 or the text holds anything the cut cannot prove safe: a carriage return
// or a NUL, a title that does not start with a letter or digit, an include, library, section or
// conditional block, a change block, an "&" continuation, an element whose statement changes
// what later statements read (current-controlled sources), a dot statement not known to be
// self-contained, or no ".end".
[[nodiscard]] std::vector<statement_cut> statement_cuts(std::string const& text, std::size_t parts);

} // namespace granite_parser_implementation
