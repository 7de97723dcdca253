// The IsSpice dialect in tests: token dumps of its scanner and parses of texts with its driver,
// on the shared dialect test helpers.
#pragma once

#include <granite/dialect_testing/parse_support.h>
#include <granite/dialect_testing/statement_table.h>
#include <granite/dialect_testing/token_dump.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace isspice_testing {

using dialect_testing::parse_result;
using dialect_testing::scan_options;
using dialect_testing::statement_row;

// The tokens of the text (an included file unless options.title), joined by "; ".
[[nodiscard]] std::string tokens(std::string const& text, scan_options options = {});
[[nodiscard]] std::vector<std::string> token_dump(std::string const& text,
                                                  scan_options options = {});

// Parses the text as a main netlist (title first) or as an included file, named "t.cir".
[[nodiscard]] parse_result parse_netlist(std::string const& text, bool include = false);
// An included file of the statements, for statement trees: the root holds the statements
// themselves (the body's evNetlistContainer is taken out).
[[nodiscard]] parse_result parse_statements(std::string const& text);

// Parses each row's text as an included file and compares tree, messages and result.
void check_rows(std::initializer_list<statement_row> rows);

} // namespace isspice_testing
