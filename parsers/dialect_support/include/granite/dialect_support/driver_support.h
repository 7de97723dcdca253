// What the dialect drivers share: the framework's netlist locations made from the grammars'
// token locations, and the trace switches.
#pragma once

#include "granite/dialect_support/location.h"

#include <granite/parser/info_netlist.h>

#include <string>

namespace granite::parser {
class parser_base;
}

namespace granite_parser_implementation {

// The location as messages show it: the last column is the one of the last character (the
// token location's end is one past it), but never 0.
[[nodiscard]] granite::parser::info_netlist message_location(location const& where);
// A node's location from the begin of `first` to the end of `last`, as the scanner counts (the
// last column one past the last character); owned by the caller.
[[nodiscard]] granite::parser::info_netlist* node_location(location const& first,
                                                           location const& last);

// Whether the scanner trace ("GRANITE_TRACE_LEXER") or the parser trace
// ("GRANITE_TRACE_PARSER") is on: the framework parser object's view when there is one (it
// keeps them off for a decrypted text), else the environment.
[[nodiscard]] bool trace_lexer(granite::parser::parser_base const* framework_parser);
[[nodiscard]] bool trace_parser(granite::parser::parser_base const* framework_parser);

// The file an init-file statement names (its environment references expanded): the path as
// the framework parser object resolves it, else, for a relative name, resolved from the parse
// task's start directory; empty when neither exists (or, without a framework parser object,
// when the name as written does not).
[[nodiscard]] std::string find_init_file(granite::parser::parser_base* framework_parser,
                                         std::string const& expanded);

// A file a statement names for the run to read (a waveform, bit or force file): a relative
// name is looked for as an include is, from the directory of the netlist that names it first
// (then the include directories), so that a run from another directory reads the same file;
// the name stays as written (the working directory) when it is found in none of them.
[[nodiscard]] std::string find_netlist_file(granite::parser::parser_base* framework_parser,
                                            std::string const& name);

} // namespace granite_parser_implementation
