// Initial-condition file options of the analysis statements (rdinit, wrinit, wrfinal): the
// file that rdinit names is looked for and registered with the parse task as an include in the
// native dialect, so that its statements are read into the tree under the analysis.
#pragma once

#include "voltaic3_parser.hh"

#include <granite/ast/node.h>

#include <string>

namespace granite_parser_implementation {

class voltaic3_driver;

namespace grammar {

// The rdinit option: an evNetlistContainer holding the evNamedValue "rdinit" (the prepared file
// name) and the evIncludeContainer of the file (empty when the file is not found). Consumes the
// token text.
[[nodiscard]] granite::ast::node*
initial_condition_file(voltaic3_driver& driver, std::string* file_name,
                       voltaic3_parser::location_type const& where);
// wrinit / wrfinal (and other quoted texts given by name): the named value holding the text
// passed through prepare_quoted_string. Consumes the token text.
[[nodiscard]] granite::ast::node* file_name_option(voltaic3_driver& driver, std::string const& name,
                                                   std::string* file_name);

} // namespace grammar
} // namespace granite_parser_implementation
