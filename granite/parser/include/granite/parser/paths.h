// File identity for parse tasks and the include graph: one file, however it is named (relative,
// with "..", through symbolic links), has one identity, so include records match and include
// cycles are found.
#pragma once

#include "granite/parser/export.h"

#include <string>

namespace granite::parser {

// The process's working directory as it was when this library was loaded, in generic form.
// Relative netlist paths are taken against it, not against a later working directory.
[[nodiscard]] GRANITE_PARSER_API std::string const& initial_working_directory();

// The path made absolute against initial_working_directory(), with "." and ".." folded and
// symbolic links resolved as far as the path exists, in generic form ("/" separators).
[[nodiscard]] GRANITE_PARSER_API std::string file_identity(std::string const& path);

// The path of a path argument "[<parser>://]<path>": the text after the first "://", or
// the whole argument without one.
[[nodiscard]] GRANITE_PARSER_API std::string
strip_parser_prefix(std::string const& path_specification);

// Section names are case-insensitive: ".SECTION TT" opens what ".lib f section tt" names.
// The form under which a section is identified (lower case).
[[nodiscard]] GRANITE_PARSER_API std::string normalise_section_name(std::string const& section);

// The key of a file or one of its sections: "f(" + escaped file + ")s(" + escaped section +
// ")", with the characters & : ( ) < > ' " escaped so that the two parts stay unambiguous.
// The section is taken in its normalised form.
[[nodiscard]] GRANITE_PARSER_API std::string make_unique_name(std::string const& file,
                                                              std::string const& section);

} // namespace granite::parser
