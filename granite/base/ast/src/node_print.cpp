#include "granite/ast/node.h"

#include <ostream>

namespace granite::ast {

namespace {

void print_line(std::ostream& os, node const& n, std::size_t depth, char const* mark)
{
    os << std::string(2 * depth, ' ') << mark << node::type_to_string(n.get_type());
    if (!n.get_value().empty()) {
        os << " \"" << n.get_value() << '"';
    }
    if (auto const* info = n.get_parser_info()) {
        os << " @ " << info->format_info();
    }
    os << '\n';
}

void print_tree(std::ostream& os, node const& n, std::size_t depth)
{
    print_line(os, n, depth, "");
    if (!n.has_children()) {
        return;
    }
    bool const references = n.get_type() == evReferenceContainer;
    for (node const* child : n.get_children()) {
        if (references) {
            // Not descending keeps the output finite and each subtree printed where it is owned.
            print_line(os, *child, depth + 1, "-> ");
        } else {
            print_tree(os, *child, depth + 1);
        }
    }
}

} // namespace

std::ostream& operator<<(std::ostream& os, node const& tree)
{
    print_tree(os, tree, 0);
    return os;
}

} // namespace granite::ast
