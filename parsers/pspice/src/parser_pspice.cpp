/*
 * Passes parse calls on to one pspice_driver that the parser owns for its whole life. Each parse
 * first calls serve with this parser, and if that returns false the input is not read.
 */
#include "granite/parser_pspice/parser_pspice.h"

#include "pspice_driver.h"

namespace granite::parser {

parser_pspice::parser_pspice()
    : driver_(std::make_unique<granite_parser_implementation::pspice_driver>()) {}

// Defined here because unique_ptr needs the complete pspice_driver type to delete it.
parser_pspice::~parser_pspice() = default;

parser_base* parser_pspice::create_parser() {
    return new parser_pspice();
}

bool parser_pspice::parse_file(std::string const& path) {
    return driver_->serve(*this) && driver_->parse_file(path);
}

bool parser_pspice::parse_string(std::string const& text) {
    return parse_string(text, "string stream");
}

bool parser_pspice::parse_string(std::string const& text, std::string const& name) {
    return driver_->serve(*this) && driver_->parse_string(text, name);
}

} // namespace granite::parser
