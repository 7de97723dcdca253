/*
 * Connects the statements of a netlist's top level to handlers that fill a hierarchical database.
 * The constructor registers handlers for instances, conditionals, change blocks and analyses and
 * adds those of register_statements from the base; register_handler also keeps the walk out of a
 * handled subtree, so a handler that needs the inside starts a nested walk of its own. The
 * handlers run through run_guarded and write to the root subcircuit or, for a change block, to a
 * change the database creates.
 */
#include "granite/circuit/ast2hco/netlist_walker.h"

#include "channels.h"
#include "definitions.h"
#include "granite/circuit/ast2hco/change_walker.h"
#include "granite/circuit/ast2hco/statement_walkers.h"
#include "guard.h"
#include "nested_walk.h"

#include <granite/ast/node.h>
#include <granite/circuit/hierarchical/hierarchical.h>

namespace granite::circuit::ast2hco {

using detail::register_handler;
using detail::run_guarded;

netlist_walker::netlist_walker(ast::walker& tree, hierarchical& database)
    : statement_handlers(database, database.get_writeable_root_subcircuit(), 3) {
    using w = netlist_walker;
    register_handler(tree, ast::evInstance, this, &w::on_top_level_instance);
    register_handler(tree, ast::evConditional, this, &w::on_top_level_conditional);
    // No node fires more than one of these, so the order of the groups does not matter.
    register_statements(tree);
    register_handler(tree, ast::evChangeContainer, this, &w::on_change);
    register_handler(tree, ast::evAnalysis, this, &w::on_analysis);
    // The simulation driver's statements: passed over, never entered.
    for (auto type : {ast::evMeasure, ast::evAssert, ast::evAssertGroup, ast::evAssertions,
                      ast::evReport, ast::evOutput, ast::evOption, ast::evControl, ast::evSubtol,
                      ast::evLoopMonteCarlo, ast::evLoopMonteCarloVar, ast::evAgeMeasure}) {
        tree.skip_set.insert(type);
    }
}

netlist_walker::~netlist_walker() = default;

void netlist_walker::on_top_level_instance(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        detail::define_instance(database_, root_subcircuit_->body, v,
                                detail::walkers_of(nested_, database_), true);
    });
}

void netlist_walker::on_top_level_conditional(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        detail::define_conditional(database_, root_subcircuit_->body, v);
    });
}

void netlist_walker::on_change(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        hierarchical& change = database_.create_change();
        change.title = v.node->get_value();
        // The tree is declared before the change_walker that registers with it, and both outlive
        // the walk because the block's kind is asked for afterwards; walk_nested would have
        // destroyed them by then.
        ast::walker tree;
        change_walker block(tree, change);
        tree.real_walk_hierarchy(v.node, v.directory, v.language, tree.skip_root);
        // change_kind_ is the 3 passed by the constructor until a block's kind replaces it; later
        // blocks have to match, or HCO-27 is sent and the database is marked failed.
        if (change_kind_ == 3) {
            change_kind_ = block.get_change_kind();
        } else if (change_kind_ != block.get_change_kind()) {
            channels::error().do_named_packet("HCO-27");
            mark_failed(database_);
        }
        // A change has its own status, so its failure has to be carried over to the main database
        // here.
        if (change.status.failed()) {
            channels::error().do_named_packet("HCO-28");
            mark_failed(database_);
        }
    });
}

void netlist_walker::on_analysis(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        // For a statement whose value is tran the key is granite::rdinit::tran, which keeps its
        // nodesets apart from those for all analyses in the same node_sets.
        detail::walk_nested<analysis_walker>(v.node, v.directory, v.language,
                                             "granite::rdinit::" + v.node->get_value(),
                                             root_subcircuit_->body.node_sets);
    });
}

} // namespace granite::circuit::ast2hco
