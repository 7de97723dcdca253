/*
 * Small helpers with which the index reader picks apart libxml2 nodes and the trailer's number.
 * Attribute values are copied into strings before the library's memory is freed, and a missing
 * attribute stays distinct from an empty one.
 */
#include "xml_reading.h"

#include <osprey/xml.h>

#include <charconv>
#include <cstring>

namespace wavxapi::detail {

std::optional<std::string> attribute(xmlNode* node, char const* name) {
    auto const& xml = osprey::xml::library();
    xmlChar* value = xml.get_prop(node, reinterpret_cast<xmlChar const*>(name));
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string text(reinterpret_cast<char const*>(value));
    xml.free(value);
    return text;
}

// Skips blanks and tabs, takes one sign and reads digits up to the first other character: 42abc
// gives 42 and -7 gives -7. Text without digits and values beyond INT64_MAX give 0, so callers
// cannot tell these from a real zero.
std::int64_t leading_integer(std::string const& text) {
    char const* first = text.data();
    char const* const last = text.data() + text.size();
    while (first != last && (*first == ' ' || *first == '\t')) {
        ++first;
    }
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    std::uint64_t magnitude = 0;
    auto const result = std::from_chars(first, last, magnitude);
    if (result.ec != std::errc() || magnitude > static_cast<std::uint64_t>(INT64_MAX)) {
        return 0;
    }
    auto const value = static_cast<std::int64_t>(magnitude);
    return negative ? -value : value;
}

bool is_element(xmlNode const* node, char const* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->name != nullptr &&
           std::strcmp(reinterpret_cast<char const*>(node->name), name) == 0;
}

xmlNode* first_child_element(xmlNode* node, char const* name) {
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (is_element(child, name)) {
            return child;
        }
    }
    return nullptr;
}

} // namespace wavxapi::detail
