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

// The statements of a subcircuit body and of a conditional branch, which both walkers handle
// through handlers of the same names.
template <class Walker> void register_body_statements(ast::walker& tree, Walker* self) {
    register_handler(tree, ast::evConditional, self, &Walker::on_conditional);
    register_handler(tree, ast::evExpand, self, &Walker::on_expand);
    register_handler(tree, ast::evGlobalNet, self, &Walker::on_global_net);
    register_handler(tree, ast::evHdlFile, self, &Walker::on_hdl_file);
    register_handler(tree, ast::evInstance, self, &Walker::on_instance);
    register_handler(tree, ast::evModel, self, &Walker::on_model);
    register_handler(tree, ast::evModelSelect, self, &Walker::on_model_select);
    register_handler(tree, ast::evFunction, self, &Walker::on_function);
    register_handler(tree, ast::evNamedValue, self, &Walker::on_named_value);
    register_handler(tree, ast::evParamset, self, &Walker::on_paramset);
    register_handler(tree, ast::evPrimitiveSubcircuit, self, &Walker::on_primitive_subcircuit);
    register_handler(tree, ast::evSubcircuit, self, &Walker::on_subcircuit);
    register_handler(tree, ast::evNodeset, self, &Walker::on_nodeset);
    register_handler(tree, ast::evInitialCondition, self, &Walker::on_initial_condition);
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
