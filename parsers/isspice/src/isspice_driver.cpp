/*
 * Connects the shared parse run to this dialect's scanner and parser, and adapts expression text
 * and the keyword mode to the dialect. Both ways of parsing here go through parse_stream, which
 * hands scanner_ to the run.
 */
#include "isspice_driver.h"

#include "isspice_scanner.h"

#include <fstream>

namespace granite_parser_implementation {

isspice_driver::isspice_driver() = default;

isspice_driver::isspice_driver(granite::ast::node* node,
                               granite::parser::parser_base* framework_parser)
    : spice_driver(node, framework_parser) {}

isspice_driver::~isspice_driver() = default;

bool isspice_driver::parse_stream(std::istream& in, std::string const& name) {
    return run_parse<isspice_scanner, isspice_parser>(*this, scanner_, in, name);
}

bool isspice_driver::parse_file(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return parse_stream(in, path);
}

void isspice_driver::prepare_expression(std::string& text) {
    // The base preparation comes first, so the replacement works on its result: "a^2" becomes
    // "a**2".
    dialect_driver::prepare_expression(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (char const c : text) {
        if (c == '^')
            out += "**";
        else
            out += c;
    }
    text.swap(out);
}

void isspice_driver::set_keyword_mode(bool on) {
    // Without a parse under way there is no scanner, and the call does nothing.
    if (scanner_ != nullptr)
        scanner_->keyword_mode = on;
}

} // namespace granite_parser_implementation
