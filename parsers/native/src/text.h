// Text helpers shared by the native-dialect scanner and grammar actions.
#pragma once

#include <cstddef>
#include <string>

namespace granite_parser_implementation {

// Every ASCII upper-case letter becomes lower case; other bytes stay.
void lower_case_ascii(std::string& text);
[[nodiscard]] std::string lower_copy(std::string text);

// Token texts: the scanner makes one at nearly every token and the grammar's actions free it a
// few tokens later; each thread keeps a few freed ones for the next tokens, which saves an
// allocation and a free a token. make_token_text is `new std::string(text, length)`; a text
// from it may still be freed with delete.
[[nodiscard]] std::string* make_token_text(char const* text, std::size_t length);
// Takes the text back for a later token (or frees it); null does nothing.
void return_token_text(std::string* text) noexcept;

// The text without tabs and carriage returns, and without each line feed that a "+" follows
// directly (together with that "+"): how a quoted or braced text continued over lines reads.
[[nodiscard]] std::string remove_line_joins(char const* text, std::size_t length);

} // namespace granite_parser_implementation
