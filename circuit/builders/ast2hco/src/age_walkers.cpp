/*
 * Copies the named values of an ageing statement into an age record, and those of an ageing model
 * into the model's parameters. Each constructor connects one handler to the caller's tree walker,
 * and the caller's walk then fires it. Faults leave in two ways: an unknown mode or a parameter
 * that cannot be stored marks the database failed and the walk goes on, while a time that is no
 * number ends the walk with an exception.
 */
#include "granite/circuit/ast2hco/age_walkers.h"

#include "granite/circuit/ast2hco/builder_utils.h"
#include "granite/circuit/ast2hco/exceptions.h"
#include "nested_walk.h"

#include <granite/ast/node.h>
#include <granite/circuit/hierarchical/age.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/util/string.h>

#include <iostream>
#include <stdexcept>

namespace granite::circuit::ast2hco {

using detail::register_handler;

age_walker::age_walker(ast::walker& tree, hierarchical& database, hierarchy::age& age)
    : database_(database), age_(age) {
    register_handler(tree, ast::evNamedValue, this, &age_walker::on_named_value);
    tree.skip_root = true;
}

age_walker::~age_walker() = default;

namespace {

// Turns the runtime_error of a failed conversion into invalid_number, which carries the text and
// its location for the caller's report.
double time_value(ast::node const& value) {
    try {
        return granite::util::string::to_double(value.get_value());
    } catch (std::runtime_error const&) {
        throw invalid_number(value.get_value(), location_text(value.get_parser_info()));
    }
}

} // namespace

// Names must match exactly and others are ignored; a name given twice keeps the later value. An
// unknown mode leaves the mode set before it.
void age_walker::on_named_value(boost::any& n, boost::any& d, boost::any& l) {
    ast::node const* named = callback_values(n, d, l).node;
    std::string const& name = named->get_value();
    if (name == "mode") {
        std::string const& mode = (*named)[0]->get_value();
        if (mode == "measure") {
            age_.mode = hierarchy::age::evModeMeasure;
        } else if (mode == "age") {
            age_.mode = hierarchy::age::evModeAge;
        } else {
            std::cout << "Error... invalid .age mode \"" << mode << "\"" << std::endl;
            mark_failed(database_);
        }
    } else if (name == "file") {
        age_.file = (*named)[0]->get_value();
    } else if (name == "cycle_time") {
        age_.cycle_time = time_value(*(*named)[0]);
    } else if (name == "life_time") {
        age_.life_time = time_value(*(*named)[0]);
    }
}

age_model_walker::age_model_walker(ast::walker& tree, hierarchical& database,
                                   hierarchy::age_model& model)
    : database_(database), model_(model) {
    register_handler(tree, ast::evNamedValue, this, &age_model_walker::on_named_value);
    tree.skip_root = true;
}

age_model_walker::~age_model_walker() = default;

void age_model_walker::on_named_value(boost::any& n, boost::any& d, boost::any& l) {
    callback_values const v(n, d, l);
    if (!extract_named_value(&model_.parameters, v.node, v.directory, v.language, true)) {
        mark_failed(database_);
    }
}

} // namespace granite::circuit::ast2hco
