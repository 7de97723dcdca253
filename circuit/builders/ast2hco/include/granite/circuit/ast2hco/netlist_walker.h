// The top-level walker of the tree-to-hierarchy conversion: one handler per statement kind of
// a netlist, filling the database and its root subcircuit "root()" and handing subcircuit
// bodies, conditionals and change blocks to their walkers. Its skip set also keeps the
// statements of the simulation driver (analyses' own settings, outputs, options, measures,
// assertions, tolerances, Monte Carlo loops, ageing measures) unentered, so a driver can walk
// the tree once with its own walker on the same tree walker:
//
//   granite::ast::walker tree;
//   netlist_walker netlist(tree, database);      // must outlive every walk on tree
//   driver_walker driver(tree, ...);             // the caller's own statements
//   tree.real_walk_hierarchy(root, "", "", tree.skip_root);
//
// Handlers never end the walk on a bad statement (statement_handlers.h).
#pragma once

#include "granite/circuit/ast2hco/export.h"
#include "granite/circuit/ast2hco/statement_handlers.h"

namespace granite::ast {
class walker;
}

namespace granite::circuit::ast2hco {

class GRANITE_CIRCUIT_AST2HCO_API netlist_walker : public statement_handlers {
public:
    // Registers the handlers on the tree walker and fills its skip set; its skip-root flag
    // stays clear, so the tree's root can fire.
    netlist_walker(ast::walker& tree, granite::circuit::hierarchical& database);
    netlist_walker(netlist_walker const&) = delete;
    netlist_walker& operator=(netlist_walker const&) = delete;
    virtual ~netlist_walker();

    void on_top_level_instance(boost::any& node, boost::any& directory, boost::any& language);
    void on_top_level_conditional(boost::any& node, boost::any& directory, boost::any& language);
    // A change database of its own, filled by a change walker; "HCO-27" when its kind differs
    // from the first change's, "HCO-28" when it failed.
    void on_change(boost::any& node, boost::any& directory, boost::any& language);
    // The analysis's nodesets, under "granite::rdinit::" and the analysis name.
    void on_analysis(boost::any& node, boost::any& directory, boost::any& language);

    // 3 until the first change statement, then that change's kind.
    [[nodiscard]] std::int32_t get_change_kind() const { return change_kind_; }
};

} // namespace granite::circuit::ast2hco
