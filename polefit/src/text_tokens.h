// Private: the line helpers of the S-parameter readers (a tokenizer without hidden state).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace polefit::text {

// The non-empty pieces of text between any of the separator characters.
std::vector<std::string> split(std::string_view text, std::string_view separators);
// Without white space (space, tab, line feed, vertical tab, form feed, carriage return) at
// both ends.
std::string trim(std::string_view text);
// Letter case ignored.
bool same_text(std::string_view a, std::string_view b);

} // namespace polefit::text
