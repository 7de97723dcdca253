// Walkers of the ageing statements: the ageing setting (mode, data file, cycle and life time)
// and the ageing models. Checking the setting and refusing a second one are the caller's.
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
class age;
class age_model;
} // namespace granite::circuit::hierarchy

namespace granite::circuit::ast2hco {

class GRANITE_CIRCUIT_AST2HCO_API age_walker {
public:
    age_walker(ast::walker& tree, granite::circuit::hierarchical& database,
               granite::circuit::hierarchy::age& age);
    age_walker(age_walker const&) = delete;
    age_walker& operator=(age_walker const&) = delete;
    virtual ~age_walker();

    // "mode" ("measure" or "age"; any other word prints an error line and marks the database
    // failed), "file", "cycle_time" and "life_time" (no number: invalid_number); others are
    // ignored.
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);

private:
    granite::circuit::hierarchical& database_;
    granite::circuit::hierarchy::age& age_;
};

class GRANITE_CIRCUIT_AST2HCO_API age_model_walker {
public:
    age_model_walker(ast::walker& tree, granite::circuit::hierarchical& database,
                     granite::circuit::hierarchy::age_model& model);
    age_model_walker(age_model_walker const&) = delete;
    age_model_walker& operator=(age_model_walker const&) = delete;
    virtual ~age_model_walker();

    // Any name; a value that cannot be stored marks the database failed.
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);

private:
    granite::circuit::hierarchical& database_;
    granite::circuit::hierarchy::age_model& model_;
};

} // namespace granite::circuit::ast2hco
