// The message channels of the parser framework. Every PARSER message goes to one of them; the
// framework plug-in relays them to the common packet channels.
#pragma once

#include "granite/parser/export.h"

namespace granite::parser {

GRANITE_PARSER_API inline constexpr char const* nsInfoChannel = "granite/parser/info";
GRANITE_PARSER_API inline constexpr char const* nsWarnChannel = "granite/parser/warn";
GRANITE_PARSER_API inline constexpr char const* nsErrorChannel = "granite/parser/error";

} // namespace granite::parser
