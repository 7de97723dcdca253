// The conversion of a whole parse tree into the hierarchical circuit database, and the default
// global parameters every run starts from:
//
//   granite::circuit::hierarchical database;
//   granite::ast::node* tree = task.parse().release();
//   granite::ast_to_hco(tree, database);           // tree deleted, pointer cleared
//   if (database.status.failed()) ...              // one message per fault was sent
//   granite::set_default_global_parameters(database.global_scope);
//
// A netlist with faults still converts to the end: each bad statement is reported on
// "granite/hco/error" and leaves the database's status at state 2.
#pragma once

#include "granite/circuit/ast2hco/export.h"

namespace granite {
class scope;
}

namespace granite::ast {
class node;
}

namespace granite::circuit {
class hierarchical;
}

namespace granite {

// Builds the database from the tree, then deletes the tree and sets root to null; root must
// not be null.
GRANITE_CIRCUIT_AST2HCO_API void ast_to_hco(granite::ast::node*& root,
                                            granite::circuit::hierarchical& database);
// The same; the tree stays the caller's, unchanged.
GRANITE_CIRCUIT_AST2HCO_API void ast_to_hco(granite::ast::node& root,
                                            granite::circuit::hierarchical& database);

// "granite::temp" (27, unless the scope holds a number or an expression for it), "global_temp",
// "temper" and "temp" following it, and "pi".
GRANITE_CIRCUIT_AST2HCO_API void set_default_global_parameters(granite::scope& scope);

} // namespace granite
