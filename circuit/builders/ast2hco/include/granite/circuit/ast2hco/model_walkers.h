// Walkers that copy a model statement, a model selection and a special-function clause into
// the objects their callers created. The caller builds the walker on a fresh tree walker,
// walks the statement node with it (the node itself fires nothing) and destroys both.
#pragma once

#include "granite/circuit/ast2hco/export.h"

#include <boost/any.hpp>

namespace granite::ast {
class walker;
}

namespace granite::circuit {
class hierarchical;
}

namespace granite::circuit::hierarchy {
class function;
class model_actual;
class model_select;
} // namespace granite::circuit::hierarchy

namespace granite::circuit::ast2hco {

// Parameters, master, type, level and special function of a model statement.
class GRANITE_CIRCUIT_AST2HCO_API model_walker {
public:
    model_walker(ast::walker& tree, granite::circuit::hierarchical& database,
                 granite::circuit::hierarchy::model_actual& model);
    model_walker(model_walker const&) = delete;
    model_walker& operator=(model_walker const&) = delete;
    virtual ~model_walker();

    // A value that cannot be stored marks the database failed (reported already).
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);
    // A later clause replaces an earlier special function.
    void on_special_function(boost::any& node, boost::any& directory, boost::any& language);
    void on_model_master(boost::any& node, boost::any& directory, boost::any& language);
    void on_model_type(boost::any& node, boost::any& directory, boost::any& language);
    // The level stays a text.
    void on_model_level(boost::any& node, boost::any& directory, boost::any& language);

private:
    granite::circuit::hierarchical& database_;
    granite::circuit::hierarchy::model_actual& model_;
};

// The candidates of a model selection: every string value below the statement, in walk order.
class GRANITE_CIRCUIT_AST2HCO_API model_select_walker {
public:
    model_select_walker(ast::walker& tree, granite::circuit::hierarchy::model_select& select);
    model_select_walker(model_select_walker const&) = delete;
    model_select_walker& operator=(model_select_walker const&) = delete;
    virtual ~model_select_walker();

    void on_string_value(boost::any& node, boost::any& directory, boost::any& language);

private:
    granite::circuit::hierarchy::model_select& select_;
};

// The parameters of a special-function clause of an instance or a model.
class GRANITE_CIRCUIT_AST2HCO_API special_function_walker {
public:
    special_function_walker(ast::walker& tree, granite::circuit::hierarchical& database,
                            granite::circuit::hierarchy::function& function);
    special_function_walker(special_function_walker const&) = delete;
    special_function_walker& operator=(special_function_walker const&) = delete;
    virtual ~special_function_walker();

    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);

private:
    granite::circuit::hierarchical& database_;
    granite::circuit::hierarchy::function& function_;
};

} // namespace granite::circuit::ast2hco
