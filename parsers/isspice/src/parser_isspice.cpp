/*
 * Connects the parser interface to the driver that does the work. Each parser owns one driver, and
 * both ways of parsing first hand the parser to serve(); if that returns false, nothing is parsed
 * and the result is false.
 */
#include "granite/parser_isspice/parser_isspice.h"

#include "isspice_driver.h"

namespace granite::parser {

parser_isspice::parser_isspice()
    : driver_(std::make_unique<granite_parser_implementation::isspice_driver>()) {}

parser_isspice::~parser_isspice() = default;

parser_base* parser_isspice::create_parser() {
    return new parser_isspice();
}

bool parser_isspice::parse_file(std::string const& path) {
    return driver_->serve(*this) && driver_->parse_file(path);
}

bool parser_isspice::parse_string(std::string const& text) {
    return parse_string(text, "string stream");
}

bool parser_isspice::parse_string(std::string const& text, std::string const& name) {
    return driver_->serve(*this) && driver_->parse_string(text, name);
}

} // namespace granite::parser
