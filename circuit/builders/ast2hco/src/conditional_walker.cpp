/*
 * Walks the branches of a conditional and enters each statement in the block of the branch that
 * holds it. One class plays two parts: an object made without a branch handles only the true and
 * false nodes, and for each of them starts a nested walk with an object made for that branch,
 * which handles the statements. That object's branch_ picks the block, which most handlers pass on
 * to the shared functions of detail. A conditional inside a branch goes through
 * define_conditional, which starts the same two parts one level deeper.
 */
#include "granite/circuit/ast2hco/conditional_walker.h"

#include "definitions.h"
#include "granite/circuit/ast2hco/hdl_walker.h"
#include "nested_walk.h"

#include <granite/ast/node.h>
#include <granite/circuit/hierarchical/hierarchical.h>

namespace granite::circuit::ast2hco {

using detail::register_handler;

// The value given to branch_ has no effect in this part: the two handlers connected here pass
// their own branch to walk_branch.
conditional_walker::conditional_walker(ast::walker& tree, hierarchical& database,
                                       hierarchy::conditional& conditional)
    : database_(database), conditional_(conditional), branch_(true) {
    register_handler(tree, ast::evConditionalTrue, this, &conditional_walker::on_conditional_true);
    register_handler(tree, ast::evConditionalFalse, this,
                     &conditional_walker::on_conditional_false);
    // The root is the conditional node itself, whose condition define_conditional has already
    // read.
    tree.skip_root = true;
}

conditional_walker::conditional_walker(ast::walker& tree, hierarchical& database,
                                       hierarchy::conditional& conditional, bool branch)
    : database_(database), conditional_(conditional), branch_(branch) {
    detail::register_body_statements(tree, this);
    // Here the root is the true or false node; only the statements below it have handlers.
    tree.skip_root = true;
}

conditional_walker::~conditional_walker() = default;

hierarchy::block& conditional_walker::branch_block() {
    return conditional_.get_block(branch_);
}

void conditional_walker::walk_branch(boost::any& n, boost::any& d, boost::any& l, bool branch) {
    callback_values const v(n, d, l);
    // The extra branch argument selects the second constructor. Without it, as in
    // define_conditional, the nested walker would look for branch nodes again.
    detail::walk_nested<conditional_walker>(v.node, v.directory, v.language, database_,
                                            conditional_, branch);
}

void conditional_walker::on_conditional_true(boost::any& n, boost::any& d, boost::any& l) {
    walk_branch(n, d, l, true);
}

void conditional_walker::on_conditional_false(boost::any& n, boost::any& d, boost::any& l) {
    walk_branch(n, d, l, false);
}

void conditional_walker::on_conditional(boost::any& n, boost::any& d, boost::any& l) {
    detail::define_conditional(database_, branch_block(), callback_values(n, d, l));
}

void conditional_walker::on_expand(boost::any& n, boost::any& d, boost::any& l) {
    hierarchy::expand const made = detail::read_expand(callback_values(n, d, l));
    // If the walk throws, the block has not been touched.
    branch_block().expands.push_back(made); // the block is asked for after the walk
}

void conditional_walker::on_global_net(boost::any& n, boost::any& d, boost::any& l) {
    detail::add_global_nets(branch_block(), callback_values(n, d, l));
}

void conditional_walker::on_hdl_file(boost::any& n, boost::any& d, boost::any& l) {
    hierarchy::block& in = branch_block();
    callback_values const v(n, d, l);
    extract_hdl_file(v.node, v.directory, v.language, database_, &in);
}

void conditional_walker::on_instance(boost::any& n, boost::any& d, boost::any& l) {
    // This form finds out by address whether the block is the root's body. A branch block is a
    // different object, so its instances do not count as top level even when the conditional
    // stands there.
    detail::define_instance(database_, branch_block(), callback_values(n, d, l),
                            detail::walkers_of(nested_, database_));
}

void conditional_walker::on_model(boost::any& n, boost::any& d, boost::any& l) {
    // The block goes in as a pointer because a null one would mean the top level of the database.
    detail::define_model(database_, &branch_block(), callback_values(n, d, l));
}

void conditional_walker::on_model_select(boost::any& n, boost::any& d, boost::any& l) {
    detail::define_model_select(database_, &branch_block(), callback_values(n, d, l));
}

void conditional_walker::on_function(boost::any& n, boost::any& d, boost::any& l) {
    granite::function const made = detail::read_function(callback_values(n, d, l));
    // As with an expand, a walk that throws leaves the parameters as they were.
    branch_block().parameters.set_function(made.name, made, false); // asked for after the walk
}

void conditional_walker::on_named_value(boost::any& n, boost::any& d, boost::any& l) {
    hierarchy::block& in = branch_block();
    callback_values const v(n, d, l);
    // A refused value fails the database but does not stop the walk of the branch.
    if (!extract_named_value(&in.parameters, v.node, v.directory, v.language, true)) {
        mark_failed(database_);
    }
}

void conditional_walker::on_paramset(boost::any& n, boost::any& d, boost::any& l) {
    detail::define_paramset(database_, &branch_block(), callback_values(n, d, l));
}

void conditional_walker::on_primitive_subcircuit(boost::any& n, boost::any& d, boost::any& l) {
    // The true marks the new subcircuit as primitive; on_subcircuit differs only in passing false.
    detail::define_subcircuit(database_, &branch_block(), callback_values(n, d, l), true,
                              detail::walkers_of(nested_, database_));
}

void conditional_walker::on_subcircuit(boost::any& n, boost::any& d, boost::any& l) {
    detail::define_subcircuit(database_, &branch_block(), callback_values(n, d, l), false,
                              detail::walkers_of(nested_, database_));
}

void conditional_walker::on_nodeset(boost::any& n, boost::any& d, boost::any& l) {
    // All nodeset statements of one branch are walked into the same node_sets.
    detail::walkers_of(nested_, database_)
        .fill_nodesets(branch_block().node_sets, callback_values(n, d, l));
}

void conditional_walker::on_initial_condition(boost::any& n, boost::any& d, boost::any& l) {
    detail::walkers_of(nested_, database_)
        .fill_initial_conditions(branch_block().init_conditions, callback_values(n, d, l));
}

} // namespace granite::circuit::ast2hco
