// The statements that the netlist, change, subcircuit and conditional walkers handle alike:
// each creates its item at the top level of the database (no block) or in a block, records
// the item's language and location, walks the statement into it, and reports a duplicate
// name ("HCO-1.2", "HCO-3.2", "HCO-4.2", "HCO-5.2", the database marked failed; the first
// definition stays and the new body is not walked).
#pragma once

#include "granite/circuit/ast2hco/builder_utils.h"
#include "granite/circuit/ast2hco/instance_walkers.h"
#include "granite/circuit/ast2hco/statement_walkers.h"
#include "granite/circuit/ast2hco/subcircuit_walker.h"

#include <granite/ast/walker.h>
#include <granite/circuit/hierarchical/expand.h>
#include <granite/params/expression.h>
#include <granite/params/function.h>

#include <memory>
#include <string>

namespace granite::circuit {
class initial_conditions;
class nodesets;
} // namespace granite::circuit

namespace granite::circuit::hierarchy {
class block;
class instance;
class subcircuit;
} // namespace granite::circuit::hierarchy

namespace granite::circuit::ast2hco::detail {

// The instance and subcircuit walkers of one body (or of the top level), connected once and
// retargeted for each statement: connecting the handlers costs more than filling most items.
class body_walkers {
public:
    explicit body_walkers(hierarchical& database) : database_(database) {}
    body_walkers(body_walkers const&) = delete;
    body_walkers& operator=(body_walkers const&) = delete;

    // top_level: the instance is the top level's (its expression values compiled later).
    void fill_instance(hierarchy::instance& target, callback_values const& v, bool top_level);
    void fill_subcircuit(hierarchy::subcircuit& target, callback_values const& v);
    // The node values of a nodeset or initial-condition statement into the target.
    void fill_nodesets(granite::circuit::nodesets& target, callback_values const& v);
    void fill_initial_conditions(granite::circuit::initial_conditions& target,
                                 callback_values const& v);
    // The id of the language name, as get_language_id gives it: the statements of a body
    // nearly all name one language, whose id is kept once found (a registered id never changes).
    [[nodiscard]] granite::language::et_id language_id(std::string const& name);

private:
    template <class Walker> struct reusable {
        ast::walker tree;
        std::unique_ptr<Walker> walker;
    };
    // The walker of the kind, made or retargeted at the target.
    template <class Walker, class Target> Walker& aim(reusable<Walker>& with, Target& target);
    template <class Walker, class Target>
    void fill(reusable<Walker>& with, Target& target, callback_values const& v);

    hierarchical& database_;
    std::string language_name_;
    granite::language::et_id language_id_ = granite::language::evIdNone;
    reusable<instance_walker> instances_;
    reusable<subcircuit_walker> subcircuits_;
    reusable<nodeset_walker> nodesets_;
    reusable<initial_condition_walker> initial_conditions_;
};

// The walkers of a body walker, made when its first instance or subcircuit statement comes.
body_walkers& walkers_of(std::unique_ptr<body_walkers>& slot, hierarchical& database);

void define_instance(hierarchical& database, hierarchy::block& block, callback_values const& v,
                     body_walkers& walkers);
// The same, told whether block is the body of the root subcircuit (the netlist walker's, which
// knows it without a look-up of the root at every instance).
void define_instance(hierarchical& database, hierarchy::block& block, callback_values const& v,
                     body_walkers& walkers, bool top_level);
void define_subcircuit(hierarchical& database, hierarchy::block* block, callback_values const& v,
                       bool primitive, body_walkers& walkers);
// A model named again is redefined over the earlier one when either carries a special function.
void define_model(hierarchical& database, hierarchy::block* block, callback_values const& v);
void define_model_select(hierarchical& database, hierarchy::block* block, callback_values const& v);
void define_paramset(hierarchical& database, hierarchy::block* block, callback_values const& v);
// A new conditional of the block on the statement's condition, its branches walked.
void define_conditional(hierarchical& database, hierarchy::block& block, callback_values const& v);
// The user function of the statement (the caller enters it into its scope).
[[nodiscard]] granite::function read_function(callback_values const& v);
// The expand of the statement (the caller appends it to its list); a node named twice in a
// supply map throws duplicate_supply with the statement's location.
[[nodiscard]] hierarchy::expand read_expand(callback_values const& v);
void add_global_nets(hierarchy::block& block, callback_values const& v);

// The condition of a conditional node in the dialect of the language; invalid_condition (with
// the text and the node's location) when it is no expression.
[[nodiscard]] granite::expression make_condition(callback_values const& v);

} // namespace granite::circuit::ast2hco::detail
