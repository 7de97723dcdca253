// The statement handlers that the netlist walker and the change walker share: each fills the
// database it was made for (the base database or a change database) and its own root ("root()"
// or "changeroot()"). A handler never lets a fault of its statement end the walk: it reports
// it, marks the database failed and returns, and what was stored before stays:
//   a condition that is no expression   "EXPRESSION-10.2" (condition, location) or "-10.1"
//   a factor or time that is no number  "EXPRESSION-11.2" (text, location) or "-11.1"
//   a node twice in a supply map        "HCO-32" (node, location)
//   anything else                       "HCO-31" (statement location, the fault's text)
#pragma once

#include "granite/circuit/ast2hco/export.h"

#include <boost/any.hpp>

#include <cstdint>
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

class GRANITE_CIRCUIT_AST2HCO_API statement_handlers {
public:
    statement_handlers(statement_handlers const&) = delete;
    statement_handlers& operator=(statement_handlers const&) = delete;

    void on_subcircuit(boost::any& node, boost::any& directory, boost::any& language);
    void on_primitive_subcircuit(boost::any& node, boost::any& directory, boost::any& language);
    // A model named again is redefined over the earlier one when either carries a special
    // function; otherwise "HCO-3.2".
    void on_model(boost::any& node, boost::any& directory, boost::any& language);
    void on_model_select(boost::any& node, boost::any& directory, boost::any& language);
    void on_paramset(boost::any& node, boost::any& directory, boost::any& language);
    void on_hdl_file(boost::any& node, boost::any& directory, boost::any& language);
    // Supplies, default supplies, the digital wrapper, or else the whole control record.
    void on_hdl(boost::any& node, boost::any& directory, boost::any& language);
    void on_hdl_search(boost::any& node, boost::any& directory, boost::any& language);
    // Recorded and applied only when type, alias and aliased name are all given.
    void on_hdl_search_map(boost::any& node, boost::any& directory, boost::any& language);
    void on_hdl_connect_module(boost::any& node, boost::any& directory, boost::any& language);
    void on_hdl_macros(boost::any& node, boost::any& directory, boost::any& language);
    void on_hdl_include_dir(boost::any& node, boost::any& directory, boost::any& language);
    // With a level, the scale's device name is resolved through the language's device table.
    void on_scale_instance(boost::any& node, boost::any& directory, boost::any& language);
    void on_scale_instance_by_model(boost::any& node, boost::any& directory, boost::any& language);
    void on_scale_model(boost::any& node, boost::any& directory, boost::any& language);
    void on_expand(boost::any& node, boost::any& directory, boost::any& language);
    void on_mismatch(boost::any& node, boost::any& directory, boost::any& language);
    void on_mismatch_param(boost::any& node, boost::any& directory, boost::any& language);
    void on_nodeset(boost::any& node, boost::any& directory, boost::any& language);
    void on_initial_condition(boost::any& node, boost::any& directory, boost::any& language);
    void on_function(boost::any& node, boost::any& directory, boost::any& language);
    // A later title replaces an earlier one.
    void on_title(boost::any& node, boost::any& directory, boost::any& language);
    // A plain name into the root's scope; a dotted one into the instance-override scope and,
    // in the native dialect, the mismatch scope of the path before the last dot.
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);
    // A second ageing statement: "AGE-6" (its location).
    void on_age(boost::any& node, boost::any& directory, boost::any& language);
    // A model of a name given before replaces it.
    void on_age_model(boost::any& node, boost::any& directory, boost::any& language);

protected:
    // root is the database's own writable root or change root.
    statement_handlers(granite::circuit::hierarchical& database,
                       granite::circuit::hierarchy::subcircuit& root, std::int32_t change_kind);
    ~statement_handlers();

    // Registers the handlers above on the tree walker and puts their types into its skip set.
    void register_statements(ast::walker& tree);

    granite::circuit::hierarchical& database_;
    granite::circuit::hierarchy::subcircuit* root_subcircuit_;
    // The netlist walker: 3 before the first change, then the first change's kind. The change
    // walker: 0 without a kind statement, 1 rerun, 2 modify.
    std::int32_t change_kind_;
    // The walkers of the top-level instances and subcircuits, made for the first one.
    std::unique_ptr<detail::body_walkers> nested_;
};

} // namespace granite::circuit::ast2hco
