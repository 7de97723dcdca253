#include "granite/ast/section_lookup.h"

#include "granite/ast/node.h"

#include <boost/algorithm/string/predicate.hpp>

#include <mutex>
#include <unordered_set>
#include <vector>

namespace granite::ast {

namespace {

std::mutex glLookupLock;
section_lookup glLookup;

} // namespace

section_lookup set_section_lookup(section_lookup lookup) {
    std::lock_guard<std::mutex> const guard(glLookupLock);
    std::swap(glLookup, lookup);
    return lookup;
}

node* find_section(node& include_container, std::string const& section) {
    section_lookup lookup;
    {
        std::lock_guard<std::mutex> const guard(glLookupLock);
        lookup = glLookup;
    }
    if (lookup) {
        return lookup(include_container, section);
    }
    return find_section_in_subtree(include_container, section);
}

node* find_section_in_subtree(node& include_container, std::string const& section) {
    if (!include_container.has_children()) {
        return nullptr;
    }
    // Iterative, with a visited set: references may share subtrees, and a broken tree with a
    // reference cycle must not hang the search.
    std::vector<node*> pending{include_container[0]};
    std::unordered_set<node const*> visited;
    while (!pending.empty()) {
        node* current = pending.back();
        pending.pop_back();
        if (current == nullptr || !visited.insert(current).second) {
            continue;
        }
        // Section names match without case: ".SECTION TT" is reached by ".lib f section tt".
        if (current->get_type() == evSectionContainer &&
            boost::iequals(current->get_value(), section)) {
            return current;
        }
        for (std::size_t i = current->child_count(); i-- > 0;) {
            pending.push_back(
                current->child(i)); // reversed, so that the first child is searched first
        }
    }
    return nullptr;
}

} // namespace granite::ast
