// Lines of SPICE model libraries: finding the line that opens the ".MODEL" or ".SUBCKT"
// definition of a name (never one nested inside a subcircuit), and taking words and comments
// off such lines.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lumenta::XSpice_Util {

// Appends every line of the stream, read from where it stands to its end, without line ends
// (LF or CR LF). Raises io_error when the stream cannot be read.
void ReadTextFileLines(std::istream& file, std::vector<std::string>& lines);

// Whether the line opens the definition of AName (given in upper case; "SIMETRIX_" or
// "SIMPLIS_" in front of the defined name also match). ADepth starts at 0 and is passed for
// every line in turn: it counts the open ".SUBCKT" definitions, inside which nothing is found.
[[nodiscard]] bool IsModelDefinitionLine(std::string const& ALine, std::string const& AName,
                                         int& ADepth);

// The index of the first line that opens the definition of the name in any case; -1 when
// none, or for an empty name.
[[nodiscard]] int FindModelDefinitionIndex(std::vector<std::string> const& lines,
                                           std::string const& AName);

// The first line of the file (read from its start) that opens the definition of the name;
// empty when none, and without reading for an empty name. Raises io_error when the stream
// cannot be read.
[[nodiscard]] std::string FindModelDefinitionLine(std::istream& file, std::string const& AName);

// Removes the next word from the front of the text and returns it: words are separated by
// tabs, blanks, parentheses, commas and equals signs; the blanks after it go too, and the
// commas and equals signs among them when skip_comma_and_equals is set.
[[nodiscard]] std::string ExtractWord(std::string& text, bool skip_comma_and_equals);

// Cuts the text at its first ";".
void StripComment(std::string& text);

} // namespace lumenta::XSpice_Util
