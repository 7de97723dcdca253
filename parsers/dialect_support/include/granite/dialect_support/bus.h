// The members of a bus written as a name with a bracketed range, such as d[3:0] or d<0:2>.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace granite_parser_implementation::grammar {

// Buses hold at most this many members, so that a typing error in a bound cannot exhaust
// memory.
inline constexpr std::uint64_t csMaxBusMembers = 1000000;

// The names of a bus head[first:last] (with the brackets as written and an optional tail after
// the closing bracket): lower(head) + open + index + close + tail for every index from first to
// last, counting down when last < first, each index in plain decimal. Empty when a bound is not
// an unsigned decimal number or the range holds more than csMaxBusMembers names; the reason is
// then in *error.
[[nodiscard]] std::vector<std::string> expand_bus(std::string const& head, std::string const& open,
                                                  std::string const& first, std::string const& last,
                                                  std::string const& close, std::string const& tail,
                                                  std::string* error);

} // namespace granite_parser_implementation::grammar
