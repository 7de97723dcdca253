// Building blocks of the block statements of the native grammar: subcircuit instances and
// include statements. Like the other grammar helpers they own every pointer they receive.
#pragma once

#include "grammar_support.h"

#include <string>

namespace granite_parser_implementation::grammar {

// A subcircuit instance's parameter whose name contains "model" and whose value is an
// expression may name a model instead: its value becomes evStringButMightBeExpressionValue.
void mark_model_parameter(node& parameter);

// A condition of .IF or .ELSEIF: evConditional holding the prepared expression text.
[[nodiscard]] node* condition(voltaic3_driver& driver, std::string* expression);

// An include statement: evIncludeContainer (the unquoted, expanded and, with a framework parser,
// resolved path) holding the node the included file goes under, then the parameters. With a
// framework parser the file, or the last section named, is registered with the parse task, which
// reads it later into that node; a refused path is a context error at `where`.
[[nodiscard]] node* include_statement(voltaic3_driver& driver, std::string* file, node* parameters,
                                      voltaic3_parser::location_type const& where);

} // namespace granite_parser_implementation::grammar
