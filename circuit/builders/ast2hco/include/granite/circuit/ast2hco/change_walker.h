// The walker of one change block (rerun or modify): it fills a change database with the
// block's statements, through the handlers the netlist walker uses, in the change's own
// tables and its change root "changeroot()". Instances, conditionals (whose branches are
// then read as if they stood in the block), analyses and nested changes are not handled.
//
//   auto& change = database.create_change();
//   granite::ast::walker tree;
//   change_walker block(tree, change);
//   tree.real_walk_hierarchy(container, directory, language, tree.skip_root);
//   block.get_change_kind();   // 0 none, 1 rerun, 2 modify
#pragma once

#include "granite/circuit/ast2hco/export.h"
#include "granite/circuit/ast2hco/statement_handlers.h"

namespace granite::ast {
class walker;
}

namespace granite::circuit::ast2hco {

class GRANITE_CIRCUIT_AST2HCO_API change_walker : public statement_handlers {
public:
    // change_database must be a change (it has "changeroot()").
    change_walker(ast::walker& tree, granite::circuit::hierarchical& change_database);
    change_walker(change_walker const&) = delete;
    change_walker& operator=(change_walker const&) = delete;
    virtual ~change_walker();

    void on_change_type_rerun(boost::any& node, boost::any& directory, boost::any& language);
    void on_change_type_modify(boost::any& node, boost::any& directory, boost::any& language);

    [[nodiscard]] std::int32_t get_change_kind() const { return change_kind_; }
};

} // namespace granite::circuit::ast2hco
