// The walker that fills the branch blocks of one conditional. The dispatcher form hands the
// true and the false branch node each to a branch-form walker, which files the statements of
// its branch in that branch's block (created when the first statement asks for it):
//
//   auto& cond = block.create_conditional(make_expression(node->get_value(), language));
//   granite::ast::walker tree;
//   conditional_walker branches(tree, database, cond);
//   tree.real_walk_hierarchy(node, directory, language, tree.skip_root);
//
// Duplicate names in a branch are reported as in a subcircuit body and mark the database
// failed; a branch is a block of its own, so a name in both branches is no duplicate.
#pragma once

#include "granite/circuit/ast2hco/export.h"

#include <boost/any.hpp>

#include <memory>

namespace granite::ast {
class walker;
}

namespace granite::circuit {
class hierarchical;
}

namespace granite::circuit::hierarchy {
class block;
class conditional;
} // namespace granite::circuit::hierarchy

namespace granite::circuit::ast2hco {

namespace detail {
class body_walkers;
}

class GRANITE_CIRCUIT_AST2HCO_API conditional_walker {
public:
    // Dispatches the evConditionalTrue and evConditionalFalse children.
    conditional_walker(ast::walker& tree, granite::circuit::hierarchical& database,
                       granite::circuit::hierarchy::conditional& conditional);
    // Fills the true (branch true) or false block.
    conditional_walker(ast::walker& tree, granite::circuit::hierarchical& database,
                       granite::circuit::hierarchy::conditional& conditional, bool branch);
    conditional_walker(conditional_walker const&) = delete;
    conditional_walker& operator=(conditional_walker const&) = delete;
    virtual ~conditional_walker();

    void on_conditional_true(boost::any& node, boost::any& directory, boost::any& language);
    void on_conditional_false(boost::any& node, boost::any& directory, boost::any& language);

    void on_conditional(boost::any& node, boost::any& directory, boost::any& language);
    void on_expand(boost::any& node, boost::any& directory, boost::any& language);
    void on_global_net(boost::any& node, boost::any& directory, boost::any& language);
    void on_hdl_file(boost::any& node, boost::any& directory, boost::any& language);
    void on_instance(boost::any& node, boost::any& directory, boost::any& language);
    void on_model(boost::any& node, boost::any& directory, boost::any& language);
    void on_model_select(boost::any& node, boost::any& directory, boost::any& language);
    void on_function(boost::any& node, boost::any& directory, boost::any& language);
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);
    void on_paramset(boost::any& node, boost::any& directory, boost::any& language);
    void on_primitive_subcircuit(boost::any& node, boost::any& directory, boost::any& language);
    void on_subcircuit(boost::any& node, boost::any& directory, boost::any& language);
    void on_nodeset(boost::any& node, boost::any& directory, boost::any& language);
    void on_initial_condition(boost::any& node, boost::any& directory, boost::any& language);

private:
    // The branch block, created on first use.
    [[nodiscard]] granite::circuit::hierarchy::block& branch_block();
    void walk_branch(boost::any& node, boost::any& directory, boost::any& language, bool branch);

    granite::circuit::hierarchical& database_;
    granite::circuit::hierarchy::conditional& conditional_;
    bool branch_;
    std::unique_ptr<detail::body_walkers> nested_;
};

} // namespace granite::circuit::ast2hco
