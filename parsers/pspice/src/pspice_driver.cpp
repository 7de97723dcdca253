/*
 * Feeds PSpice input to run_parse, which gets scanner_ along with the stream. While scanner_ is
 * set, set_keyword_mode reaches the running scanner through it.
 */
#include "pspice_driver.h"

#include "pspice_scanner.h"

#include <fstream>

namespace granite_parser_implementation {

pspice_driver::pspice_driver() = default;

pspice_driver::pspice_driver(granite::ast::node* node,
                             granite::parser::parser_base* framework_parser)
    : spice_driver(node, framework_parser) {}

pspice_driver::~pspice_driver() = default;

bool pspice_driver::parse_stream(std::istream& in, std::string const& name) {
    return run_parse<pspice_scanner, pspice_parser>(*this, scanner_, in, name);
}

bool pspice_driver::parse_file(std::string const& path) {
    // Binary mode keeps line ends as stored, so the scanner sees the same bytes on every platform.
    std::ifstream in(path, std::ios::binary);
    return parse_stream(in, path);
}

void pspice_driver::set_keyword_mode(bool on) {
    if (scanner_ != nullptr)
        scanner_->pins_complete = on;
}

} // namespace granite_parser_implementation
