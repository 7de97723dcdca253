/*
 * Turns syntax trees into text that tests can compare, in three forms: an indented dump of one
 * line a node, a compact summary with short type names, and a one-line tree with the node types
 * spelled out. Each form walks the tree depth first and keeps the order of the children. The two
 * one-line forms each work as a pair of functions that call each other, one for a node and one for
 * the list of its children.
 */
#include "granite/dialect_testing/tree_dump.h"

#include <granite/ast/info.h>

#include <sstream>

namespace dialect_testing {

namespace {

void dump(std::ostringstream& out, granite::ast::node const& n, int depth,
          dump_options const& options) {
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ')
        << granite::ast::node::type_to_string(n.get_type());
    if (!n.get_value().empty())
        out << " \"" << n.get_value() << '"';
    if (options.locations)
        if (auto const* where = n.get_parser_info())
            out << " [" << where->format_info() << ']';
    out << '\n';
    // A reference container is printed as a line of its own but not descended into; the summary
    // form stops at the same type.
    if (n.get_type() == granite::ast::evReferenceContainer || !n.has_children())
        return;
    for (auto const* child : n.get_children())
        dump(out, *child, depth + 1, options);
}

// Types without a short word here keep their full type name, so a summary still tells them apart.
std::string short_type(granite::ast::et_node_type type) {
    switch (type) {
    case granite::ast::evIntegerValue:
        return "int";
    case granite::ast::evDoubleValue:
        return "double";
    case granite::ast::evStringValue:
        return "str";
    case granite::ast::evExpressionValue:
        return "expr";
    case granite::ast::evStringButMightBeExpressionValue:
        return "maybe";
    case granite::ast::evBooleanValue:
        return "bool";
    default:
        return granite::ast::node::type_to_string(type);
    }
}

} // namespace

std::string summary(granite::ast::node const& n) {
    using namespace granite::ast;
    // True for exactly one child that has no children itself: the shape that can be written as a
    // single value without braces.
    bool const leaf_value =
        n.has_children() && n.get_children().size() == 1 && !n[0]->has_children();
    switch (n.get_type()) {
    case evPin:
        if (leaf_value && n[0]->get_type() == evStringValue)
            return "pin:" + n[0]->get_value();
        // A pin given by name: a named value "d" holding the net "out" gives "pin:d(out)". Pins of
        // other shapes leave the switch and get the general form at the end.
        if (n.has_children() && n[0]->get_type() == evNamedValue && n[0]->has_children())
            return "pin:" + n[0]->get_value() + "(" + (*n[0])[0]->get_value() + ")";
        break;
    case evNamedValue:
        if (leaf_value)
            return n.get_value() + "=" + short_type(n[0]->get_type()) + ":" + n[0]->get_value();
        // Several values, a nested one or none go in braces: "r" with the integers 1 and 2 gives
        // "r={int:1 int:2}", without children "r={}".
        return n.get_value() + "={" + summary_of_children(n) + "}";
    case evInstanceMaster:
        return "master:" + n.get_value();
    case evInstanceMasterAlias:
        return "alias:" + n.get_value();
    case evInstanceMasterType:
        return "type:" + n.get_value();
    case evSpecialFunction:
        return "fn:" + n.get_value() + "{" + summary_of_children(n) + "}";
    default:
        break;
    }
    std::string text = short_type(n.get_type()) + ":" + n.get_value();
    if (n.has_children() && n.get_type() != evReferenceContainer)
        text += "{" + summary_of_children(n) + "}";
    return text;
}

std::string summary_of_children(granite::ast::node const& n) {
    std::string text;
    if (n.has_children() && n.get_type() != granite::ast::evReferenceContainer)
        for (auto const* child : n.get_children()) {
            if (!text.empty())
                text += ' ';
            text += summary(*child);
        }
    return text;
}

std::string dump_tree(granite::ast::node const& tree, dump_options options) {
    std::ostringstream out;
    dump(out, tree, 0, options);
    return out.str();
}

std::string dump_children(granite::ast::node const& tree, dump_options options) {
    std::ostringstream out;
    // The root itself is left out, and its children start at depth 0, without indentation.
    if (tree.has_children())
        for (auto const* child : tree.get_children())
            dump(out, *child, 0, options);
    return out.str();
}

std::string one_line_tree(granite::ast::node const& tree) {
    std::string out = granite::ast::node::type_to_string(tree.get_type());
    // Searching backwards from position 0 can match only at the very start, so an "ev" further on
    // in the type name stays.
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

} // namespace dialect_testing
