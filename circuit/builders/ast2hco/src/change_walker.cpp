/*
 * Prepares a tree walk that sends the statements of a change to the writeable change root
 * subcircuit of the database. The base class handles the ordinary statements, connected through
 * register_statements; this class adds two handlers that note the kind of change and a set of node
 * types the walk leaves out.
 */
#include "granite/circuit/ast2hco/change_walker.h"

#include "nested_walk.h"

#include <granite/circuit/hierarchical/hierarchical.h>

namespace granite::circuit::ast2hco {

using detail::register_handler;

change_walker::change_walker(ast::walker& tree, hierarchical& change_database)
    : statement_handlers(change_database, change_database.get_writeable_change_root_subcircuit(),
                         0) {
    using w = change_walker;
    register_handler(tree, ast::evChangeTypeRerun, this, &w::on_change_type_rerun);
    register_handler(tree, ast::evChangeTypeModify, this, &w::on_change_type_modify);
    register_statements(tree);
    // Statements of the simulation driver inside a change: neither handled nor entered.
    for (auto type :
         {ast::evMeasure, ast::evAssert, ast::evAssertGroup, ast::evAssertions, ast::evReport,
          ast::evOutput, ast::evOption, ast::evControl, ast::evAnalysis, ast::evAgeMeasure}) {
        tree.skip_set.insert(type);
    }
}

change_walker::~change_walker() = default;

void change_walker::on_change_type_rerun(boost::any& /*node*/, boost::any& /*directory*/,
                                         boost::any& /*language*/) {
    // The kind is a plain number, 1 for rerun and 2 for modify; a later type node overwrites an
    // earlier one.
    change_kind_ = 1;
}

void change_walker::on_change_type_modify(boost::any& /*node*/, boost::any& /*directory*/,
                                          boost::any& /*language*/) {
    change_kind_ = 2;
}

} // namespace granite::circuit::ast2hco
