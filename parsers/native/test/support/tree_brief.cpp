/*
 * Turns a parse tree into short text and compares it with expected text. check_trees parses each
 * input, statements writes one line per child of the root, and brief builds each line by recursion
 * over the children.
 */
#include "support/tree_brief.h"

#include <gtest/gtest.h>

namespace voltaic3_testing {

using granite::ast::node;

namespace {

std::string short_type(granite::ast::et_node_type type) {
    switch (type) {
    case granite::ast::evIntegerValue:
        return "int";
    case granite::ast::evDoubleValue:
        return "dbl";
    case granite::ast::evStringValue:
        return "str";
    case granite::ast::evExpressionValue:
        return "expr";
    case granite::ast::evStringButMightBeExpressionValue:
        return "maybe";
    case granite::ast::evNamedValue:
        return "";
    case granite::ast::evNetlistContainer:
        return "coll";
    case granite::ast::evIncludeContainer:
        return "include";
    default:
        return node::type_to_string(type);
    }
}

} // namespace

std::string brief(node const& n) {
    std::string out = short_type(n.get_type());
    // A named value drops its type and shows its name instead, so dc holding the integer 1 prints
    // as dc={int:1}. Other nodes print type:value, or the type alone when the value is empty.
    if (n.get_type() == granite::ast::evNamedValue)
        out = n.get_value() + "=";
    else if (!n.get_value().empty())
        out += ":" + n.get_value();
    if (n.has_children()) {
        out += "{";
        bool first = true;
        for (auto const* child : n.get_children()) {
            if (!first)
                out += " ";
            first = false;
            out += brief(*child);
        }
        out += "}";
    }
    return out;
}

std::string statements(voltaic3_testing::parse_result const& r) {
    std::string out;
    // The root itself is not printed, and a missing or childless root gives an empty string.
    if (r.root && r.root->has_children())
        for (auto const* child : r.root->get_children())
            out += (out.empty() ? "" : "\n") + brief(*child);
    return out;
}

void check_trees(std::initializer_list<tree_case> cases) {
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.why) + ": " + c.input);
        auto const r = parse_statements(c.input);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(statements(r), c.expected);
        // Success is not enough: a message fails the case as well.
        for (auto const& m : r.messages)
            ADD_FAILURE() << m;
    }
}

} // namespace voltaic3_testing
