#include "granite/dialect_support/dialect_driver.h"

#include <granite/parser/error_reporting.h>

#include <sstream>

namespace granite_parser_implementation {

dialect_driver::~dialect_driver() = default;

bool dialect_driver::parse_string(std::string const& text, std::string const& name) {
    std::istringstream in(text);
    return parse_stream(in, name);
}

bool dialect_driver::serve(granite::parser::parser_base& parser) {
    if (parser.get_ast_node() == nullptr || parser.get_task() == nullptr)
        return false;
    node_ = parser.get_ast_node();
    framework_parser_ = &parser;
    if (parser.file_is_include())
        include_ = true;
    return true;
}

std::string dialect_driver::location_to_string(location const& where) const {
    return message_location(where).format_info();
}

void dialect_driver::error(location const& where, std::string const& message) {
    error_ = true;
    granite::parser::bison_error(message_location(where), message);
}

void dialect_driver::context_error(location const& where, std::string const& message) {
    error_ = true;
    granite::parser::bison_context_error(message_location(where), message);
}

void dialect_driver::context_warning(location const& where, std::string const& message) {
    granite::parser::bison_context_warning(message_location(where), message);
}

void dialect_driver::error(std::string const& message) {
    error_ = true;
    granite::parser::bison_error(message);
}

} // namespace granite_parser_implementation
