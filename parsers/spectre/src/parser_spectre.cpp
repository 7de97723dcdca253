/*
 * Puts the parser interface in front of a spectre_driver that each parser owns. Both parse paths
 * first call serve with this parser and read the input only if that succeeds.
 */
#include "granite/parser_spectre/parser_spectre.h"

#include "spectre_driver.h"

namespace granite::parser {

parser_spectre::parser_spectre()
    : driver_(std::make_unique<granite_parser_implementation::spectre_driver>()) {}

// Deleting the driver needs its complete type, which the include above provides.
parser_spectre::~parser_spectre() = default;

parser_base* parser_spectre::create_parser() {
    return new parser_spectre();
}

bool parser_spectre::parse_file(std::string const& path) {
    return driver_->serve(*this) && driver_->parse_file(path);
}

bool parser_spectre::parse_string(std::string const& text) {
    return parse_string(text, "string stream");
}

bool parser_spectre::parse_string(std::string const& text, std::string const& name) {
    return driver_->serve(*this) && driver_->parse_string(text, name);
}

} // namespace granite::parser
