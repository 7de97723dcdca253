// Small text helpers of the database's keys.
#pragma once

#include <string>
#include <vector>

namespace granite::circuit::item_keys {

// Lower case, character by character, in the "C" locale.
[[nodiscard]] std::string to_lower(std::string const& text);

// The key cut at every "(" and ")", empty pieces kept: sub(a)mod(m) gives sub, a, mod, m, "".
[[nodiscard]] std::vector<std::string> split_segments(std::string const& key);

} // namespace granite::circuit::item_keys
