/*
 * Turns a digital device line into an ignored node that carries the line's location, after
 * reporting the caller's message there.
 */
#include "element_support.h"

#include "pspice_driver.h"

namespace granite_parser_implementation::grammar {

namespace ast = granite::ast;

node* digital_placeholder(pspice_driver& driver, std::string* name, std::string* type,
                          location const& where, char const* message) {
    // Both tokens are taken over only to be consumed; neither text reaches the node.
    token_text const dropped_name(name);
    token_text const dropped_type(type);
    driver.context_error(where, message);
    auto result = std::make_unique<node>(ast::evIgnoreNode, "digital");
    result->set_parser_info(pspice_driver::node_location(where));
    return result.release();
}

} // namespace granite_parser_implementation::grammar
