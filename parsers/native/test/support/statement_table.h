// Tables of native statements and the trees they give, for the statement-family tests (the
// row format is the shared one of granite/dialect_testing/statement_table.h).
#pragma once

#include <granite/dialect_testing/statement_table.h>

#include <initializer_list>

namespace voltaic3_testing {

using dialect_testing::one_line_children;
using dialect_testing::one_line_tree;
using dialect_testing::statement_row;

// Parses each row's text as an included file and compares tree, messages and result.
void check_rows(std::initializer_list<statement_row> rows);

} // namespace voltaic3_testing
