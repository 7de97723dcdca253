// The attribute form of the XML index: name='escaped value'.
#pragma once

#include "wavxapi/export.h"

#include <cstdint>
#include <string>

namespace wavxapi {

// "&" "<" ">" the double quote and "'" as entities, in that order; tab, line feed and carriage
// return as character references (so attribute values keep them when read back).
WAVX_API std::string escape_xml(std::string const& text);
// Whether text can stand in the index: valid UTF-8 of XML characters (no other control
// characters, no NUL).
WAVX_API bool is_xml_text(std::string const& text);

// The attribute text without its leading blank: name, "='", the escaped value, "'".
WAVX_API std::string get_xml_attribute(std::string const& name, std::string const& value);
WAVX_API std::string get_xml_attribute(std::string const& name, int value);
WAVX_API std::string get_xml_attribute(std::string const& name, std::int64_t value);

} // namespace wavxapi
