// Walkers that copy an instance statement, a parameter-set statement and a user-function
// statement into the objects their callers created (creating the object, its language and
// location, and duplicate reports are the caller's). Built on a fresh tree walker, they walk
// the statement node's children; the statement node itself fires nothing.
#pragma once

#include "granite/circuit/ast2hco/export.h"

#include <boost/any.hpp>

#include <string>

namespace granite {
class function;
}

namespace granite::ast {
class node;
class walker;
} // namespace granite::ast

namespace granite::circuit {
class hierarchical;
}

namespace granite::circuit::hierarchy {
class instance;
class paramset;
} // namespace granite::circuit::hierarchy

namespace granite::circuit::ast2hco {

struct callback_values;

// Pins, master (plain or as alias), declared master kind, special function and parameters.
class GRANITE_CIRCUIT_AST2HCO_API instance_walker {
public:
    instance_walker(ast::walker& tree, granite::circuit::hierarchical& database,
                    granite::circuit::hierarchy::instance& instance);
    instance_walker(instance_walker const&) = delete;
    instance_walker& operator=(instance_walker const&) = delete;
    virtual ~instance_walker();

    // Appends the pin (statement order); a pin without children throws ast::missing_children.
    void on_pin(boost::any& node, boost::any& directory, boost::any& language);
    void on_instance_master(boost::any& node, boost::any& directory, boost::any& language);
    // The master given as an alias: the master text, and the alias bit set.
    void on_instance_master_alias(boost::any& node, boost::any& directory, boost::any& language);
    // "device", "model" or "hdl" (exactly) sets the kind; other words change nothing.
    void on_instance_master_type(boost::any& node, boost::any& directory, boost::any& language);
    // A second clause replaces the first.
    void on_special_function(boost::any& node, boost::any& directory, boost::any& language);
    // A value that cannot be stored marks the database failed (reported already).
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);

    // The next walk fills another instance; the handlers stay connected, which saves
    // connecting them again for each of the many instance statements of a body.
    void retarget(granite::circuit::hierarchy::instance& instance) { instance_ = &instance; }
    // Expression values of the instances filled from now on are checked and kept as text,
    // compiled when first evaluated (see extract_named_value).
    void set_compile_later(bool later) { compile_later_ = later; }

    // Fills the instance from the statement's children without a tree walk, as the walk
    // would (the same handlers in the same order), when each child is of a type handled
    // here or one the walk passes over without entering anything (a leaf that changes
    // neither directory nor language). Most element statements are so; returns false, with
    // nothing done, for any other, which then needs the walk. The pins get their room at once.
    bool fill_directly(ast::node& statement, std::string const& directory,
                       std::string const& language);

private:
    void add_pin(callback_values const& v);
    void set_master(callback_values const& v);
    void set_master_alias(callback_values const& v);
    void set_master_type(callback_values const& v);
    void set_special_function(callback_values const& v);
    void add_named_value(callback_values const& v);

    granite::circuit::hierarchical& database_;
    granite::circuit::hierarchy::instance* instance_;
    bool compile_later_ = false;
};

// Parameters, master and master kind of a parameter set.
class GRANITE_CIRCUIT_AST2HCO_API paramset_walker {
public:
    paramset_walker(ast::walker& tree, granite::circuit::hierarchical& database,
                    granite::circuit::hierarchy::paramset& paramset);
    paramset_walker(paramset_walker const&) = delete;
    paramset_walker& operator=(paramset_walker const&) = delete;
    virtual ~paramset_walker();

    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);
    void on_instance_master(boost::any& node, boost::any& directory, boost::any& language);
    // Exactly "hdl" makes the master kind 1; other words change nothing.
    void on_instance_master_type(boost::any& node, boost::any& directory, boost::any& language);

private:
    granite::circuit::hierarchical& database_;
    granite::circuit::hierarchy::paramset& paramset_;
};

// Argument names (in order, repeats kept) and body of a user function.
class GRANITE_CIRCUIT_AST2HCO_API function_walker {
public:
    function_walker(ast::walker& tree, granite::function& function);
    function_walker(function_walker const&) = delete;
    function_walker& operator=(function_walker const&) = delete;
    virtual ~function_walker();

    void on_function_arg(boost::any& node, boost::any& directory, boost::any& language);
    // A later body replaces an earlier one.
    void on_function_expression(boost::any& node, boost::any& directory, boost::any& language);

private:
    granite::function& function_;
};

} // namespace granite::circuit::ast2hco
