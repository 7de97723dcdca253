// The walker that fills one subcircuit from the body of its definition: pins, parameters,
// user functions and the items of its block, nested subcircuits and conditionals to any depth.
//
//   granite::ast::walker tree;
//   subcircuit_walker body(tree, database, subcircuit);       // the caller created subcircuit
//   tree.real_walk_hierarchy(node, directory, language, tree.skip_root);
//
// Duplicate names in the block are reported ("HCO-1.2", "HCO-3.2", "HCO-4.2", "HCO-5.2") and
// mark the database failed; other faults leave the walk by exception.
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
class subcircuit;
}

namespace granite::circuit::ast2hco {

namespace detail {
class body_walkers;
}

class GRANITE_CIRCUIT_AST2HCO_API subcircuit_walker {
public:
    subcircuit_walker(ast::walker& tree, granite::circuit::hierarchical& database,
                      granite::circuit::hierarchy::subcircuit& subcircuit);
    subcircuit_walker(subcircuit_walker const&) = delete;
    subcircuit_walker& operator=(subcircuit_walker const&) = delete;
    virtual ~subcircuit_walker();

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
    void on_pin(boost::any& node, boost::any& directory, boost::any& language);
    void on_primitive_subcircuit(boost::any& node, boost::any& directory, boost::any& language);
    void on_subcircuit(boost::any& node, boost::any& directory, boost::any& language);
    void on_nodeset(boost::any& node, boost::any& directory, boost::any& language);
    void on_initial_condition(boost::any& node, boost::any& directory, boost::any& language);

    // The next walk fills another subcircuit of the same database; the handlers stay connected.
    void retarget(granite::circuit::hierarchy::subcircuit& subcircuit) {
        subcircuit_ = &subcircuit;
    }

private:
    granite::circuit::hierarchical& database_;
    granite::circuit::hierarchy::subcircuit* subcircuit_;
    std::unique_ptr<detail::body_walkers> nested_;
};

} // namespace granite::circuit::ast2hco
