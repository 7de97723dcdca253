// The output requests of the dialect: .PRINT, .PROBE and the comment directives *#SAVE,
// *#ALIAS and *#VIEW. Each output variable becomes an item (a collector of named values); a
// statement wraps every item into an evOutput that names its analysis first.
#pragma once

#include <granite/dialect_support/tree_build.h>

#include <string>

namespace granite_parser_implementation {
class isspice_driver;
}

namespace granite_parser_implementation::grammar {

// A signal: "match" = the name, lower-cased; a name with colons (a:b:c) is read from the back
// as a hierarchical name (c.b.a).
[[nodiscard]] node* output_signal(std::string* name, bool hierarchical);
// A field after a comma: an evOutputModifier of the lower-cased text, appended to the signal.
[[nodiscard]] node* add_output_modifier(node* signal, std::string* modifier);

// The item of a typed variable (type word "v", "vdb", "i", "idb", "phase" or "p"): "match"
// (none for I(ALLX) and P(ALLX)), then per modifier "timeavg" (TA) or "diff" (V and VDB), then
// "changed_to_xi"/"changed_to_xp" when I or P name a subcircuit instance, then "type", then
// "modifiers" with the other modifiers. The signal is consumed.
[[nodiscard]] node* typed_output(std::string const& type, node* signal);
// An alias or view name in front of an item: "alias" = the name, then the item's entries.
[[nodiscard]] node* aliased_output(std::string* name, node* item);
// An expression variable: "expr" holding the prepared expression with its location.
[[nodiscard]] node* expression_output(isspice_driver& driver, std::string* expression,
                                      granite::parser::info* where);

// The statement: one evOutput per item of the list, each "anal" = the analysis, then the
// item's entries. An empty item (a variable that was only warned about) gives no output.
[[nodiscard]] node* output_statement(std::string const& analysis, node* items);
// .PROBE alone: every voltage, then every current, of the transient analysis.
[[nodiscard]] node* probe_everything();

} // namespace granite_parser_implementation::grammar
