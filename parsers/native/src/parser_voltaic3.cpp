/*
 * Connects the parser interface to a driver owned by each parser object. Parsing starts only after
 * serve has accepted the parser; otherwise the result is false.
 */
#include "granite/parser_voltaic3/parser_voltaic3.h"

#include "voltaic3_driver.h"

namespace granite::parser {

parser_voltaic3::parser_voltaic3()
    : driver_(std::make_unique<granite_parser_implementation::voltaic3_driver>()) {}

// Defined here because the unique_ptr needs the complete driver type to delete it.
parser_voltaic3::~parser_voltaic3() = default;

parser_base* parser_voltaic3::create_parser() {
    return new parser_voltaic3();
}

bool parser_voltaic3::parse_file(std::string const& path) {
    return driver_->serve(*this) && driver_->parse_file(path);
}

bool parser_voltaic3::parse_string(std::string const& text) {
    return parse_string(text, "string stream");
}

bool parser_voltaic3::parse_string(std::string const& text, std::string const& name) {
    return driver_->serve(*this) && driver_->parse_string(text, name);
}

} // namespace granite::parser
