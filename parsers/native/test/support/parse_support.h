// Parsing native netlist texts in tests: the driver runs over the text with a fresh node, and
// the tree, the result and the messages come back.
#pragma once

#include <granite/dialect_testing/parse_support.h>

#include <string>

namespace voltaic3_testing {

using dialect_testing::parse_result;

// Parses the text as a main netlist (title first) or as an included file, named "t.vlt".
[[nodiscard]] parse_result parse_netlist(std::string const& text, bool include = false);
// An included file of the statements: for statement trees without a title and .END.
[[nodiscard]] parse_result parse_statements(std::string const& text);

} // namespace voltaic3_testing
