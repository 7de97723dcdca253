#include "granite/ast/node.h"

#include <ostream>
#include <utility>
#include <vector>

namespace granite::ast {

namespace {

void print_line(std::ostream& os, node const& n, std::size_t depth, char const* mark) {
    os << std::string(2 * depth, ' ') << mark << node::type_to_string(n.get_type());
    if (!n.get_value().empty()) {
        os << " \"" << n.get_value() << '"';
    }
    if (auto const* info = n.get_parser_info()) {
        os << " @ " << info->format_info();
    }
    os << '\n';
}

} // namespace

std::ostream& operator<<(std::ostream& os, node const& tree) {
    // Depth first through an explicit stack of nodes and their depths, children in order.
    std::vector<std::pair<node const*, std::size_t>> work{{&tree, 0}};
    while (!work.empty()) {
        auto const [n, depth] = work.back();
        work.pop_back();
        print_line(os, *n, depth, "");
        std::size_t const count = n->child_count();
        if (n->get_type() == evReferenceContainer) {
            // Not descending keeps the output finite and each subtree printed where it is owned.
            for (std::size_t i = 0; i < count; ++i) {
                print_line(os, *n->child(i), depth + 1, "-> ");
            }
            continue;
        }
        for (std::size_t i = count; i-- > 0;) {
            if (node const* child = n->child(i)) {
                work.emplace_back(child, depth + 1);
            }
        }
    }
    return os;
}

} // namespace granite::ast
