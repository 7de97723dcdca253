// Text helpers shared by the native-dialect scanner and grammar actions.
#pragma once

#include <cstddef>
#include <string>

namespace granite_parser_implementation {

// Every ASCII upper-case letter becomes lower case; other bytes stay.
void lower_case_ascii(std::string& text);
[[nodiscard]] std::string lower_copy(std::string text);

// The text without tabs and carriage returns, and without each line feed that a "+" follows
// directly (together with that "+"): how a quoted or braced text continued over lines reads.
[[nodiscard]] std::string remove_line_joins(char const* text, std::size_t length);

} // namespace granite_parser_implementation
