/*
 * Turns the statements of one subcircuit body in the syntax tree into entries of that subcircuit
 * and of the shared hierarchical database. The constructor registers handlers on the tree walker;
 * a handler then unpacks its three boost::any arguments through callback_values and either stores
 * the result in the body or hands body and database to a helper. Instances, inner subcircuits,
 * nodesets and initial conditions also need the walkers obtained from nested_. Pins go to the
 * subcircuit itself, beside its body. This object and the subcircuit must stay in place until the
 * walk ends.
 */
#include "granite/circuit/ast2hco/subcircuit_walker.h"

#include "definitions.h"
#include "granite/circuit/ast2hco/hdl_walker.h"
#include "nested_walk.h"

#include <granite/ast/node.h>
#include <granite/circuit/hierarchical/hierarchical.h>

namespace granite::circuit::ast2hco {

using detail::register_handler;

subcircuit_walker::subcircuit_walker(ast::walker& tree, hierarchical& database,
                                     hierarchy::subcircuit& subcircuit)
    : database_(database), subcircuit_(&subcircuit) {
    // The tree is given this object's address, so the walker must be neither moved nor destroyed
    // while the tree can still call back.
    detail::register_body_statements(tree, this);
    // Pins get their own registration because they belong to a subcircuit's interface, not to its
    // body.
    register_handler(tree, ast::evPin, this, &subcircuit_walker::on_pin);
    tree.skip_root = true;
}

subcircuit_walker::~subcircuit_walker() = default;

void subcircuit_walker::on_conditional(boost::any& n, boost::any& d, boost::any& l) {
    detail::define_conditional(database_, subcircuit_->body, callback_values(n, d, l));
}

void subcircuit_walker::on_expand(boost::any& n, boost::any& d, boost::any& l) {
    subcircuit_->body.expands.push_back(detail::read_expand(callback_values(n, d, l)));
}

void subcircuit_walker::on_global_net(boost::any& n, boost::any& d, boost::any& l) {
    detail::add_global_nets(subcircuit_->body, callback_values(n, d, l));
}

void subcircuit_walker::on_hdl_file(boost::any& n, boost::any& d, boost::any& l) {
    callback_values const v(n, d, l);
    extract_hdl_file(v.node, v.directory, v.language, database_, &subcircuit_->body);
}

void subcircuit_walker::on_instance(boost::any& n, boost::any& d, boost::any& l) {
    detail::define_instance(database_, subcircuit_->body, callback_values(n, d, l),
                            detail::walkers_of(nested_, database_));
}

void subcircuit_walker::on_model(boost::any& n, boost::any& d, boost::any& l) {
    detail::define_model(database_, &subcircuit_->body, callback_values(n, d, l));
}

void subcircuit_walker::on_model_select(boost::any& n, boost::any& d, boost::any& l) {
    detail::define_model_select(database_, &subcircuit_->body, callback_values(n, d, l));
}

void subcircuit_walker::on_function(boost::any& n, boost::any& d, boost::any& l) {
    granite::function const made = detail::read_function(callback_values(n, d, l));
    // The function is stored under the name read from its own node, so the read has to come first.
    subcircuit_->body.parameters.set_function(made.name, made, false);
}

void subcircuit_walker::on_named_value(boost::any& n, boost::any& d, boost::any& l) {
    callback_values const v(n, d, l);
    // A refused value marks the whole database failed, but the walk goes on: with a bad p and a
    // good q=2, p stays absent and q is still stored.
    if (!extract_named_value(&subcircuit_->body.parameters, v.node, v.directory, v.language,
                             true)) {
        mark_failed(database_);
    }
}

void subcircuit_walker::on_paramset(boost::any& n, boost::any& d, boost::any& l) {
    detail::define_paramset(database_, &subcircuit_->body, callback_values(n, d, l));
}

void subcircuit_walker::on_pin(boost::any& n, boost::any& d, boost::any& l) {
    append_pin(subcircuit_->pins, callback_values(n, d, l).node);
}

void subcircuit_walker::on_primitive_subcircuit(boost::any& n, boost::any& d, boost::any& l) {
    // The true here is the only difference from on_subcircuit, which passes false.
    detail::define_subcircuit(database_, &subcircuit_->body, callback_values(n, d, l), true,
                              detail::walkers_of(nested_, database_));
}

void subcircuit_walker::on_subcircuit(boost::any& n, boost::any& d, boost::any& l) {
    detail::define_subcircuit(database_, &subcircuit_->body, callback_values(n, d, l), false,
                              detail::walkers_of(nested_, database_));
}

void subcircuit_walker::on_nodeset(boost::any& n, boost::any& d, boost::any& l) {
    // The walkers come from the same nested_ member that instances and inner subcircuits use, here
    // to fill the body's nodesets in place.
    detail::walkers_of(nested_, database_)
        .fill_nodesets(subcircuit_->body.node_sets, callback_values(n, d, l));
}

void subcircuit_walker::on_initial_condition(boost::any& n, boost::any& d, boost::any& l) {
    detail::walkers_of(nested_, database_)
        .fill_initial_conditions(subcircuit_->body.init_conditions, callback_values(n, d, l));
}

} // namespace granite::circuit::ast2hco
