/*
 * Fills models, model selections and special functions from the children of their statements. Each
 * walker binds its handlers to a tree, and the walk then writes node by node into the target given
 * to the constructor. A special function inside a model has parameters of its own, so it is read
 * by a nested walk in read_special_function and handed back whole. Failed parameters mark the
 * database and do not stop the walk.
 */
#include "granite/circuit/ast2hco/model_walkers.h"

#include "granite/circuit/ast2hco/builder_utils.h"
#include "nested_walk.h"
#include "special_function.h"

#include <granite/ast/node.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/circuit/hierarchical/model.h>

namespace granite::circuit::ast2hco {

using detail::register_handler;

// ---- model_walker ---------------------------------------------------------------------------

model_walker::model_walker(ast::walker& tree, hierarchical& database,
                           hierarchy::model_actual& model)
    : database_(database), model_(model) {
    // The handlers point at this object and at the model it refers to, so both must outlive the
    // walk.
    register_handler(tree, ast::evNamedValue, this, &model_walker::on_named_value);
    register_handler(tree, ast::evSpecialFunction, this, &model_walker::on_special_function);
    register_handler(tree, ast::evModelMaster, this, &model_walker::on_model_master);
    register_handler(tree, ast::evModelType, this, &model_walker::on_model_type);
    register_handler(tree, ast::evModelLevel, this, &model_walker::on_model_level);
    tree.skip_root = true;
}

model_walker::~model_walker() = default;

// Parameters are extracted with the directory and language in force at this node, which the walk
// supplies with each call.
void model_walker::on_named_value(boost::any& n, boost::any& d, boost::any& l) {
    callback_values const v(n, d, l);
    if (!extract_named_value(&model_.parameters, v.node, v.directory, v.language, true)) {
        mark_failed(database_);
    }
}

// Makes a new object instead of changing the old one, so another holder of the shared function
// keeps its version unchanged.
void model_walker::on_special_function(boost::any& n, boost::any& d, boost::any& l) {
    callback_values const v(n, d, l);
    // A model filled from an earlier definition holds that definition's function; it goes.
    model_.special_function =
        std::make_shared<hierarchy::function>(detail::read_special_function(database_, v));
}

void model_walker::on_model_master(boost::any& n, boost::any& d, boost::any& l) {
    model_.master = callback_values(n, d, l).node->get_value();
}

void model_walker::on_model_type(boost::any& n, boost::any& d, boost::any& l) {
    model_.type = callback_values(n, d, l).node->get_value();
}

// The level stays text, as written in the statement; no number is checked or converted here.
void model_walker::on_model_level(boost::any& n, boost::any& d, boost::any& l) {
    model_.level = callback_values(n, d, l).node->get_value();
}

// ---- model_select_walker --------------------------------------------------------------------

model_select_walker::model_select_walker(ast::walker& tree, hierarchy::model_select& select)
    : select_(select) {
    register_handler(tree, ast::evStringValue, this, &model_select_walker::on_string_value);
    tree.skip_root = true;
}

model_select_walker::~model_select_walker() = default;

// Candidates are added in tree order and repeats are kept.
void model_select_walker::on_string_value(boost::any& n, boost::any& d, boost::any& l) {
    select_.candidates.push_back(callback_values(n, d, l).node->get_value());
}

// ---- special_function_walker ----------------------------------------------------------------

special_function_walker::special_function_walker(ast::walker& tree, hierarchical& database,
                                                 hierarchy::function& function)
    : database_(database), function_(function) {
    register_handler(tree, ast::evNamedValue, this, &special_function_walker::on_named_value);
    tree.skip_root = true;
}

special_function_walker::~special_function_walker() = default;

// Works on the function's parameters and not on those of the model or instance around it, which is
// why the clause needs its own walker.
void special_function_walker::on_named_value(boost::any& n, boost::any& d, boost::any& l) {
    callback_values const v(n, d, l);
    if (!extract_named_value(&function_.parameters, v.node, v.directory, v.language, true)) {
        mark_failed(database_);
    }
}

namespace detail {

// Reads one clause into a local function: the name from the node itself, then the parameters from
// its children. Returning a value leaves ownership to the caller: the model walker wraps it in a
// shared pointer.
hierarchy::function read_special_function(hierarchical& database, callback_values const& clause) {
    hierarchy::function local;
    local.name = clause.node->get_value();
    // The function gets its own copy of the location. A clause without one leaves the function's
    // location unset.
    if (auto const* location = clause.node->get_parser_info()) {
        local.set_parser_info(location->copy());
    }
    // The clause's directory and language go into the nested walk, so its parameters are read in
    // the same context as the statement around it.
    walk_nested<special_function_walker>(clause.node, clause.directory, clause.language, database,
                                         local);
    return local;
}

} // namespace detail

} // namespace granite::circuit::ast2hco
