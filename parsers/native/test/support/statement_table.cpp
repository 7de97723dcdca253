#include "support/statement_table.h"

#include "support/parse_support.h"

#include <gtest/gtest.h>

namespace voltaic3_testing {

std::string one_line_tree(granite::ast::node const& tree) {
    std::string out = granite::ast::node::type_to_string(tree.get_type());
    if (out.rfind("ev", 0) == 0)
        out.erase(0, 2);
    if (!tree.get_value().empty())
        out += ":" + tree.get_value();
    if (tree.has_children())
        out += "{" + one_line_children(tree) + "}";
    return out;
}

std::string one_line_children(granite::ast::node const& tree) {
    std::string out;
    if (tree.has_children())
        for (auto const* child : tree.get_children()) {
            if (!out.empty())
                out += ' ';
            out += one_line_tree(*child);
        }
    return out;
}

void check_rows(std::initializer_list<statement_row> rows) {
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        SCOPED_TRACE(row.netlist);
        message_capture capture;
        auto const r = parse_statements(row.netlist);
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

} // namespace voltaic3_testing
