// The message channels of the parser framework. Every PARSER message goes to one of them; the
// framework plug-in relays them to the common packet channels.
#pragma once

namespace granite::parser {

inline constexpr char const* nsInfoChannel = "granite/parser/info";
inline constexpr char const* nsWarnChannel = "granite/parser/warn";
inline constexpr char const* nsErrorChannel = "granite/parser/error";

} // namespace granite::parser
