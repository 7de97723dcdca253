// Building blocks of the output variables: signals, output entries and groups as plain
// containers, and the evOutput nodes of .PUNCH made from them.
#pragma once

#include "voltaic3_parser.hh"

#include <granite/ast/node.h>

#include <string>

namespace granite_parser_implementation {

class voltaic3_driver;

namespace grammar {

// A new signal container holding one attribute.
[[nodiscard]] granite::ast::node* signal_of(granite::ast::node* attribute);
// Appends an evOutputModifier with the text to the signal; returns the signal.
granite::ast::node* add_modifier(granite::ast::node* signal, std::string const& text);
// REG, XREG and WCRD: the prepared, lower-cased pattern as match, with its match type.
[[nodiscard]] granite::ast::node* pattern_signal(voltaic3_driver& driver, std::string* pattern,
                                                 std::string const& matchtype);
// TOPX(number) and TOPX(name, number): hierarchy depth of instances, one less than written.
[[nodiscard]] granite::ast::node* topx_signal(std::string* name, std::string* depth);

// Output values (containers of entries) from a kind and its signals.
[[nodiscard]] granite::ast::node* kind_with_signals(granite::ast::node* kind,
                                                    granite::ast::node* signals);
[[nodiscard]] granite::ast::node* kind_without_signals(granite::ast::node* kind);
[[nodiscard]] granite::ast::node* kind_with_modifiers(granite::ast::node* kind,
                                                      granite::ast::node* signals);
[[nodiscard]] granite::ast::node* derivative_value(granite::ast::node* numerator,
                                                   granite::ast::node* denominator);
[[nodiscard]] granite::ast::node* expression_value(voltaic3_driver& driver, std::string* expression,
                                                   voltaic3_parser::location_type const& where);
[[nodiscard]] granite::ast::node* alias_value(std::string* alias, granite::ast::node* value);
// A value with one entry holding only the kind.
[[nodiscard]] granite::ast::node* bare_kind_value(granite::ast::node* kind);

enum class et_group_rewrite { evAll, evAllx, evExcept };
// The ALL, ALLX and EXCEPT groups: one value per entry, kinds rewritten, hier_start added.
[[nodiscard]] granite::ast::node* rewritten_group(et_group_rewrite rewrite,
                                                  granite::ast::node* values);

// .PUNCH: one evOutput per entry, tagged with the analysis; with exceptions attached by kind.
[[nodiscard]] granite::ast::node* punch_outputs(voltaic3_driver& driver, std::string* analysis,
                                                granite::ast::node* outputs,
                                                granite::ast::node* exceptions);

} // namespace grammar
} // namespace granite_parser_implementation
