#include "voltaic3_driver.h"

#include "voltaic3_scanner.h"

#include <granite/parser/channels.h>
#include <osprey/exceptions.h>
#include <osprey/output/proxy.h>

#include <fstream>

namespace granite_parser_implementation {

namespace {

// The file of a netlist that cannot be opened.
class input_failure : public osprey::invalid {
public:
    explicit input_failure(std::string const& path)
        : osprey::invalid("granite_parser_implementation::input_failure: cannot open " + path) {}
};

} // namespace

voltaic3_driver::voltaic3_driver() = default;

voltaic3_driver::voltaic3_driver(granite::ast::node* node,
                                 granite::parser::parser_base* framework_parser)
    : dialect_driver(node, framework_parser) {}

voltaic3_driver::~voltaic3_driver() = default;

bool voltaic3_driver::parse_stream(std::istream& in, std::string const& name) {
    try {
        return run_parse<voltaic3_scanner, voltaic3_parser>(*this, scanner_, in, name);
    } catch (token_too_long const& e) {
        // Bad input, not an internal fault: the user learns where, and why the file stops there.
        set_error();
        osprey::output::proxy(granite::parser::nsErrorChannel)
            .do_named_packet("PARSER-35", name, e.line(), voltaic3_scanner::buffer_size());
    }
    return false;
}

bool voltaic3_driver::parse_file(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw input_failure(path);
    return parse_stream(in, path);
}

} // namespace granite_parser_implementation
