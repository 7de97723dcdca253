/*
 * Binds the shared row checker to parse_statements, so rows need neither a title nor .END.
 */
#include "support/statement_table.h"

#include "support/parse_support.h"

namespace voltaic3_testing {

void check_rows(std::initializer_list<statement_row> rows) {
    dialect_testing::check_rows(rows,
                                [](std::string const& text) { return parse_statements(text); });
}

} // namespace voltaic3_testing
