// Reading the XML index's elements through the framework's libxml2 companion.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <optional>
#include <string>

namespace wavxapi::detail {

// The attribute's value, or nothing when the element lacks it.
std::optional<std::string> attribute(xmlNode* node, char const* name);
// The leading decimal digits of text (an optional sign first) as a number; 0 without digits
// (or beyond what 64 bits hold).
std::int64_t leading_integer(std::string const& text);
// Whether node is an element of that name.
bool is_element(xmlNode const* node, char const* name);
// The first child element of that name, or null.
xmlNode* first_child_element(xmlNode* node, char const* name);

} // namespace wavxapi::detail
