// How the walkers register their handlers and hand a statement to a nested walker.
#pragma once

#include <granite/ast/node_type.h>
#include <granite/ast/walker.h>

#include <boost/any.hpp>

#include <string>
#include <utility>

namespace granite::circuit::ast2hco::detail {

// Connects the member handler for the node type and keeps the walk out of that type's subtree.
template <class Walker>
void register_handler(ast::walker& tree, ast::et_node_type type, Walker* self,
                      void (Walker::*handler)(boost::any&, boost::any&, boost::any&)) {
    tree.register_event_callback(type,
                                 [self, handler](boost::any& n, boost::any& d, boost::any& l) {
                                     (self->*handler)(n, d, l);
                                 });
    tree.skip_set.insert(type);
}

// Walks the statement with a new Walker on a fresh tree walker, then destroys the walker
// before the tree walker.
template <class Walker, class... Args>
void walk_nested(ast::node* statement, std::string const& directory, std::string const& language,
                 Args&&... args) {
    ast::walker tree;
    Walker nested(tree, std::forward<Args>(args)...);
    tree.real_walk_hierarchy(statement, directory, language, tree.skip_root);
}

} // namespace granite::circuit::ast2hco::detail
