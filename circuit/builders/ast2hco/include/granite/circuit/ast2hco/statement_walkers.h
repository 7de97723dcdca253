// Walkers that copy a scale, an expand, a nodeset or an initial-condition statement, or the
// nodesets inside an analysis statement, into the object their caller prepared. The caller
// builds the walker on a fresh tree walker, walks the statement node and destroys both.
// These walkers have no database: what they cannot store they report (or throw).
#pragma once

#include "granite/circuit/ast2hco/export.h"

#include <granite/circuit/hierarchical/initial_conditions.h>

#include <boost/any.hpp>

#include <memory>
#include <string>

namespace granite::ast {
class walker;
}

namespace granite::circuit {
class nodesets;
}

namespace granite::circuit::hierarchy {
class expand;
class scale;
} // namespace granite::circuit::hierarchy

namespace granite::circuit::ast2hco {

// Factors, selectors, include or exclude, model type and the level text of a scale statement.
class GRANITE_CIRCUIT_AST2HCO_API scale_walker {
public:
    scale_walker(ast::walker& tree, granite::circuit::hierarchy::scale& scale);
    scale_walker(scale_walker const&) = delete;
    scale_walker& operator=(scale_walker const&) = delete;
    virtual ~scale_walker();

    // The factor of the parameter (a later one replaces it); a value that is no number throws
    // invalid_number, a named value without a value ast::missing_children.
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);
    // Each child becomes a selector; the scale then includes (exclude 0) or excludes (1).
    void on_group_include(boost::any& node, boost::any& directory, boost::any& language);
    void on_group_exclude(boost::any& node, boost::any& directory, boost::any& language);
    void on_scale_model_type(boost::any& node, boost::any& directory, boost::any& language);
    // Kept for the caller, which resolves the scale's device name from it.
    void on_scale_model_level(boost::any& node, boost::any& directory, boost::any& language);

    // The level the statement gave ("" for none).
    [[nodiscard]] std::string const& get_level() const { return level_; }

private:
    void add_group(boost::any& node, boost::any& directory, boost::any& language,
                   std::int32_t exclude);

    granite::circuit::hierarchy::scale& scale_;
    std::string level_;
};

// Instance pattern, masters, search order and supplies of an expand statement.
class GRANITE_CIRCUIT_AST2HCO_API expand_walker {
public:
    expand_walker(ast::walker& tree, granite::circuit::hierarchy::expand& expand);
    expand_walker(expand_walker const&) = delete;
    expand_walker& operator=(expand_walker const&) = delete;
    virtual ~expand_walker();

    // "master", "newmaster" and "inst" (exactly); other names are ignored.
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);
    // Each word adds its search item; a word of no item sends "HCO-8" (word, location).
    void on_expand_search(boost::any& node, boost::any& directory, boost::any& language);
    // Node -> supply pairs; a node named twice in one map throws duplicate_supply (the pairs
    // before it stay).
    void on_expand_user_supply_map_high(boost::any& node, boost::any& directory,
                                        boost::any& language);
    void on_expand_user_supply_map_low(boost::any& node, boost::any& directory,
                                       boost::any& language);
    void on_expand_user_supplies_high(boost::any& node, boost::any& directory,
                                      boost::any& language);
    void on_expand_user_supplies_low(boost::any& node, boost::any& directory, boost::any& language);

private:
    granite::circuit::hierarchy::expand& expand_;
};

// Node values of a nodeset statement, by analysis name and language.
class GRANITE_CIRCUIT_AST2HCO_API nodeset_walker {
public:
    // Under "granite::all_analyses", which an analysis clause of the statement replaces.
    nodeset_walker(ast::walker& tree, granite::circuit::nodesets& nodesets);
    // Under the given analysis name, whatever clauses the statement holds.
    nodeset_walker(ast::walker& tree, granite::circuit::nodesets& nodesets,
                   std::string const& analysis);
    nodeset_walker(nodeset_walker const&) = delete;
    nodeset_walker& operator=(nodeset_walker const&) = delete;

    // The next statement's values go to the given sets, under "granite::all_analyses" again
    // (the first form) or the analysis given at construction (the second).
    void retarget(granite::circuit::nodesets& nodesets);

    void on_nodeset_analysis(boost::any& node, boost::any& directory, boost::any& language);
    // A value that cannot be stored is only reported.
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);

private:
    granite::circuit::nodesets* nodesets_;
    std::string analysis_;
    bool analysis_may_change_;
};

// Node voltages and branch currents of an initial-condition statement.
class GRANITE_CIRCUIT_AST2HCO_API initial_condition_walker {
public:
    // The statement form: walks each voltage and current clause with a clause-form walker.
    initial_condition_walker(ast::walker& tree, granite::circuit::initial_conditions& conditions);
    // The clause form: stores the clause's named values under the kind.
    initial_condition_walker(ast::walker& tree, granite::circuit::initial_conditions& conditions,
                             granite::circuit::initial_conditions::et_type kind);
    initial_condition_walker(initial_condition_walker const&) = delete;
    initial_condition_walker& operator=(initial_condition_walker const&) = delete;
    ~initial_condition_walker();

    // The next statement's values go to the given conditions.
    void retarget(granite::circuit::initial_conditions& conditions);

    void on_initial_condition_voltage(boost::any& node, boost::any& directory,
                                      boost::any& language);
    void on_initial_condition_current(boost::any& node, boost::any& directory,
                                      boost::any& language);
    // A value that cannot be stored is only reported.
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);

private:
    // The statement form's clauses go through one clause-form walker on a tree walker of its
    // own, both made at the first clause: a file of a million statements would otherwise
    // connect two walkers' handlers a million times.
    void walk_clause(boost::any& node, boost::any& directory, boost::any& language,
                     granite::circuit::initial_conditions::et_type kind);

    granite::circuit::initial_conditions* conditions_;
    granite::circuit::initial_conditions::et_type kind_;
    std::unique_ptr<ast::walker> clause_tree_;
    std::unique_ptr<initial_condition_walker> clause_walker_; // destroyed before its tree
};

// The nodeset clauses of an analysis statement, stored under the analysis's name.
class GRANITE_CIRCUIT_AST2HCO_API analysis_walker {
public:
    analysis_walker(ast::walker& tree, std::string const& analysis,
                    granite::circuit::nodesets& nodesets);
    analysis_walker(analysis_walker const&) = delete;
    analysis_walker& operator=(analysis_walker const&) = delete;

    void on_nodeset(boost::any& node, boost::any& directory, boost::any& language);

private:
    std::string analysis_;
    granite::circuit::nodesets& nodesets_;
};

} // namespace granite::circuit::ast2hco
