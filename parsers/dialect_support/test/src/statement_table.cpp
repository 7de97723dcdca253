/*
 * Runs each table row's netlist through the given parse function and compares the result flag, the
 * tree on one line and the joined messages with the row; a failed comparison does not stop the
 * rows after it.
 */
#include "granite/dialect_testing/statement_table.h"

#include <gtest/gtest.h>

namespace dialect_testing {

void check_rows(std::initializer_list<statement_row> rows,
                std::function<parse_result(std::string const&)> const& parse) {
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        SCOPED_TRACE(row.netlist);
        // Declared before the parse and anew for each row, so that no row sees another's messages.
        message_capture capture;
        auto const r = parse(row.netlist);
        EXPECT_EQ(r.ok, row.ok);
        EXPECT_EQ(one_line_children(*r.root), row.tree);
        std::string messages;
        for (auto const& m : capture.all()) {
            if (!messages.empty())
                messages += "; ";
            messages += m.id;
            // The text of a context message; syntax errors are the frame's, their id suffices.
            if (m.id == "PARSER-4" && !m.args.empty())
                messages += " " + m.args.back();
        }
        EXPECT_EQ(messages, row.messages);
    }
}

} // namespace dialect_testing
