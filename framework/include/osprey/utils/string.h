// Key encoding of names: the characters & : ( ) < > ' " written as entities so that names can
// stand inside keys built with parentheses and colons.
#pragma once

#include "osprey/export.h"

#include <string>

namespace osprey::utils::string {

// & -> "&amp;", : -> "&colon;", ( -> "&lparen;", ) -> "&rparen;", < -> "&lt;", > -> "&gt;",
// ' -> "&apos;", " -> "&quot;"; every other character unchanged.
[[nodiscard]] OSPREY_API std::string escape_string(std::string const& text);

// The inverse of escape_string. An entity still open at the end of the text gives nothing;
// a "&" restarts an open entity; a ";" outside an entity is copied. An entity of another
// name is copied as written, so no text is lost.
[[nodiscard]] OSPREY_API std::string unescape_string(std::string const& text);

} // namespace osprey::utils::string
