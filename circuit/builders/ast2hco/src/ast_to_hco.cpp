/*
 * Converts a netlist's syntax tree into the hierarchical database in one walk, and gives a scope
 * its default temperature, the names that follow it, and pi.
 */
#include "granite/circuit/ast2hco/ast_to_hco.h"

#include "granite/circuit/ast2hco/netlist_walker.h"

#include <granite/ast/node.h>
#include <granite/ast/walker.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/params/expression.h>
#include <granite/params/scope.h>

namespace granite {

void ast_to_hco(ast::node& root, circuit::hierarchical& database) {
    ast::walker tree;
    circuit::ast2hco::netlist_walker netlist(tree, database);
    tree.real_walk_hierarchy(&root, std::string(), std::string(), tree.skip_root);
}

void ast_to_hco(ast::node*& root, circuit::hierarchical& database) {
    ast_to_hco(*root, database);
    // Reached only when the conversion returns; after an exception the caller still owns the tree
    // and its pointer is unchanged.
    delete root;
    root = nullptr;
}

void set_default_global_parameters(granite::scope& scope) {
    static char const* const fsTemperature = "granite::temp";
    // A number or an expression already set stays: with 85 there, "temp" evaluates to 85, not 27.
    if (scope.find_entry(fsTemperature) == nullptr) {
        scope.set_param(fsTemperature, 27.0, false);
    } else if (!scope.is_expression(fsTemperature) && scope.is_string(fsTemperature)) {
        scope.set_param(fsTemperature, 27.0, false); // a text is no temperature
    }
    // These follow the temperature when it changes later.
    for (char const* name : {"global_temp", "temper", "temp"}) {
        scope.set_param(name, granite::expression(fsTemperature), false);
    }
    scope.set_param("pi", 3.141592653589793, false);
}

} // namespace granite
