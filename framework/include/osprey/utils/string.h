// Key encoding of names: the characters & : ( ) < > ' " written as entities so that names can
// stand inside keys built with parentheses and colons; and the form in which a message quotes
// text read from a file.
#pragma once

#include "osprey/export.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace osprey::utils::string {

// & -> "&amp;", : -> "&colon;", ( -> "&lparen;", ) -> "&rparen;", < -> "&lt;", > -> "&gt;",
// ' -> "&apos;", " -> "&quot;"; every other character unchanged.
[[nodiscard]] OSPREY_API std::string escape_string(std::string const& text);

// The inverse of escape_string. An entity still open at the end of the text gives nothing;
// a "&" restarts an open entity; a ";" outside an entity is copied. An entity of another
// name is copied as written, so no text is lost.
[[nodiscard]] OSPREY_API std::string unescape_string(std::string const& text);

// How many bytes of a quoted text a message shows.
inline constexpr std::size_t nsQuoteLimit = 80;

// Text read from a file (a token, a name, a line) as a message may show it: its first 80 bytes,
// followed by "..." when there were more, each byte outside printable ASCII written as \xHH, so
// that a quoted file can neither flood the listing nor send control sequences to a terminal.
[[nodiscard]] OSPREY_API std::string quote_for_message(std::string_view text);

} // namespace osprey::utils::string
