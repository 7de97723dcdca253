// One level of the expander's depth-first walk: where it stands (the hierarchical names of the
// instance and of its parent), which master the instance names, the parameter scope in force,
// the search list and supplies that expand statements set, the body being expanded, the pins
// bound so far and what discovery found. States chain through `next` to the enclosing level;
// the expander's state for the root subcircuit ends the chain.
//
//   state root(global_scope, &db.get_root_subcircuit());
//   state child = root.expand_instance(inst);        // no scope of its own
//   auto [key, found, kind] = child.find_nested_block_from_search_list(child.search);
#pragma once

#include "granite/circuit/expander/export.h"

#include <granite/circuit/hierarchical/expansion/type.h>
#include <granite/circuit/hierarchical/pin.h>
#include <granite/circuit/hierarchical/search_list.h>
#include <granite/params/expression.h>
#include <granite/params/scope.h>
#include <osprey/regex.h>

#include <boost/any.hpp>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace osprey {
class mem_info;
}

namespace granite {
class status;
}

namespace granite::circuit {
class hierarchical;
namespace hierarchy {
class block;
class expand;
class function;
class instance;
class model;
class model_actual;
class subcircuit;
} // namespace hierarchy
} // namespace granite::circuit

namespace granite::circuit::expansion {

class device;
class hier_pin;

// An expand statement's instance pattern, compiled (Perl grammar). A pattern that is a plain
// name, its punctuation escaped, with or without the anchors ^ and $ (the expander's own
// statements are such), is answered by comparing texts: on a name of printable characters, one
// line, that is the expression's answer. Any other pattern or name runs the expression.
class GRANITE_CIRCUIT_EXPANDER_API instance_pattern {
public:
    // Throws what osprey::regex::pattern throws for a pattern it refuses.
    explicit instance_pattern(std::string const& text);

    // Whether the pattern is found in name (the expression's search).
    [[nodiscard]] bool search(std::string_view name) const;
    // Whether search compares texts (for a name of printable characters).
    [[nodiscard]] bool is_plain() const { return plain_; }

private:
    osprey::regex::pattern compiled_;
    std::string literal_; // the name a plain pattern stands for, escapes removed
    bool plain_ = false;
    bool at_start_ = false; // anchored by ^
    bool at_end_ = false;   // anchored by $
};

// What the states of one walk compile once and share: the instance patterns of expand
// statements (a pattern that does not compile is reported once, "EXPANDER-57", and matches
// nothing) and the multiplicity expressions of subcircuit instances.
class GRANITE_CIRCUIT_EXPANDER_API pattern_cache {
public:
    // Null for a pattern that does not compile.
    [[nodiscard]] instance_pattern const* get(std::string const& pattern,
                                              std::string const& location);

    // The expression text parsed once; each use copies it, as a freshly parsed one was.
    [[nodiscard]] granite::expression const& expression(std::string const& text);

    granite::status* status = nullptr; // raised to state 2 with the message; may be null

private:
    std::unordered_map<std::string, std::unique_ptr<instance_pattern>> compiled_;
    std::unordered_map<std::string, granite::expression> expressions_;
};

// Work the expansions of this thread did, counted so that tests can bound it per instance:
// parameter scopes copied out of the hierarchy's records, scopes taken from records freed as
// walked instead, and hierarchical names joined from a prefix and a local name.
struct work_counts {
    std::uint64_t instance_scope_copies = 0;
    std::uint64_t instance_scopes_taken = 0;
    std::uint64_t subcircuit_scope_copies = 0;
    std::uint64_t names_joined = 0;
};
// The counts of the calling thread (a reference: tests reset it).
[[nodiscard]] GRANITE_CIRCUIT_EXPANDER_API work_counts& thread_work_counts();

class GRANITE_CIRCUIT_EXPANDER_API state {
public:
    // (key found or "", found, kind)
    using block_result = std::tuple<std::string, bool, et_type>;
    // (ok, master to use, search list to use)
    using search_result = std::tuple<bool, std::string, search_list>;
    using expand_list = std::vector<hierarchy::expand>;
    using supply_map = std::unordered_map<std::string, std::string>;
    using supply_set = std::unordered_set<std::string>;

    // Empty, separator ".", the default search list (native items, HDL items, device).
    state();
    // The root state: a copy of the scope, the subcircuit whose body it expands.
    state(granite::scope const& root_scope, hierarchy::subcircuit const* root);
    // An empty state (empty search list), then clone.
    state(state const& other);
    state& operator=(state const&) = delete;
    virtual ~state();

    // Drops the owned change block (block stays as it is; callers follow with clone).
    void clear();
    // The members a child level starts from (see the definition for the list).
    void copy_for_child_state(state const& from);
    // copy_for_child_state, then the paramset scope, the expand supplies, the discovered kind
    // and copies of the discovered objects.
    void clone(state const& from);

    // A state for one level of a change chain: null when its scope does not resolve.
    [[nodiscard]] std::unique_ptr<state> create_change_state(hierarchical const& change);
    // The state of one instance inside this level (inherits this level's scope).
    [[nodiscard]] state expand_instance(hierarchy::instance const& inst);
    // The same made in `child`, a state of any past (not this one nor one it chains to):
    // it holds afterwards what expand_instance returns. A walk over many instances reuses
    // one child and its containers' room.
    void expand_instance_into(state& child, hierarchy::instance const& inst);
    // An empty state for expand_instance_into (empty search list, separator ".").
    [[nodiscard]] static state make_empty();
    // Called on an instance state: the state that expands the subcircuit's body for it.
    [[nodiscard]] state really_expand_subcircuit(hierarchy::subcircuit const& sub,
                                                 hierarchy::instance const& inst,
                                                 granite::scope const& path_overrides,
                                                 granite::scope const& plain_overrides);
    void set_expand_supplies(supply_map const& high, supply_map const& low,
                             supply_set const& high_names, supply_set const& low_names);
    // Inserts or overwrites the supply pin (exact: compared case-sensitively).
    void add_supply_pin(std::string const& pin, bool exact, std::string const& net);

    // name + separator + local, or local alone at the root.
    [[nodiscard]] std::string expand_name(std::string const& local) const;
    [[nodiscard]] std::string expand_name(std::string const& prefix,
                                          std::string const& local) const;

    // The first state from this one whose inherit_scope is clear, and its scope.
    [[nodiscard]] state const& owning_state() const;
    [[nodiscard]] granite::scope const& owning_scope() const;
    [[nodiscard]] granite::scope& owning_scope();
    // The last state of the chain.
    [[nodiscard]] state const& root_state() const;

    // Scope preparations: true when every resolution succeeded.
    bool expand_instance_scope(granite::scope& out, hierarchy::instance const& inst) const;
    // The same for a device instance: its parameters are taken instead of copied when the
    // instance is this state's disposable_instance (its record is freed once it is expanded);
    // a quoted value of a text parameter of the kind (instmaster) stays the word it is.
    bool take_instance_scope(granite::scope& out, hierarchy::instance const& inst);
    // Their common end: the scope of an instance's parameters locked, parented, resolved and
    // given the parameter set.
    bool resolve_instance_scope(granite::scope& out) const;
    bool expand_function_scope(granite::scope& out, hierarchy::function const& fn,
                               std::unordered_map<std::string, std::string> const& pin_map,
                               std::unordered_set<std::string> const& global_nets) const;
    bool expand_model_scope(granite::scope& out, hierarchy::model_actual const& statement) const;
    bool expand_model_scope(granite::scope& model_scope, hierarchy::model_actual const& statement,
                            granite::scope const& instance_scope, granite::scope& prepared,
                            granite::scope& model_instance) const;
    bool expand_top_level_model_scope(granite::scope& out,
                                      hierarchy::model_actual const& statement) const;
    bool expand_top_level_model_scope(granite::scope& model_scope,
                                      hierarchy::model_actual const& statement,
                                      granite::scope& prepared,
                                      granite::scope& model_instance) const;
    bool prepare_instance_scope(granite::scope const& instance_scope, granite::scope& out) const;
    void expand_function_nodes(granite::scope& s,
                               std::unordered_map<std::string, std::string> const& pin_map,
                               std::unordered_set<std::string> const& global_nets) const;
    void expand_function_node(granite::scope& s, std::string const& param,
                              std::unordered_map<std::string, std::string> const& pin_map,
                              std::unordered_set<std::string> const& global_nets) const;
    void expand_function_source(granite::scope& s, std::string const& param) const;

    // Look-ups of a master among the blocks of the chain and at the database's top level.
    [[nodiscard]] block_result find_nested_block_at_this_level(std::string const& wanted,
                                                               search_list const& list,
                                                               std::string const& suffix);
    [[nodiscard]] block_result find_nested_block(std::string const& wanted, search_list const& list,
                                                 std::string const& suffix);
    [[nodiscard]] block_result find_nested_block(std::string const& wanted,
                                                 search_list const& list);
    [[nodiscard]] block_result find_top_level_block(hierarchical const& db,
                                                    std::string const& wanted,
                                                    search_list const& list,
                                                    std::string const& suffix);
    [[nodiscard]] block_result find_top_level_block(hierarchical const& db,
                                                    std::string const& wanted,
                                                    search_list const& list);
    // Whether an expand statement applies to an instance of master: its pattern is found in
    // the instance's name and its master (when it names one) is master, or it names only the
    // master, or neither (a global statement).
    [[nodiscard]] bool expand_applies(hierarchy::expand const& e, std::string const& master,
                                      std::string const& instance) const;
    // False when two statements of one kind apply (see the definition).
    bool process_expands(std::string const& master, std::string const& instance,
                         expand_list const& expands, state& target, std::string& new_master,
                         search_list& list, bool& matched) const;
    [[nodiscard]] search_result find_search_list(std::string const& master,
                                                 std::string const& instance,
                                                 search_list const& list, state& target) const;
    [[nodiscard]] search_result find_search_list(std::string const& master,
                                                 std::string const& instance,
                                                 search_list const& list);
    [[nodiscard]] block_result find_nested_block_from_search_list(std::string const& master,
                                                                  std::string const& instance,
                                                                  search_list const& list);
    [[nodiscard]] block_result find_nested_block_from_search_list(search_list const& list);
    [[nodiscard]] block_result find_top_level_block_from_search_list(hierarchical const& db,
                                                                     std::string const& master,
                                                                     std::string const& instance,
                                                                     search_list const& list);
    [[nodiscard]] block_result find_top_level_block_from_search_list(hierarchical const& db,
                                                                     search_list const& list);
    // True when this state (or, skipping it, its ancestors) already expands the key.
    [[nodiscard]] bool check_for_circular_instances(et_type kind, std::string const& key,
                                                    bool skip_this) const;

    // The enclosing instances of a hardware-description device, innermost first.
    void populate_hdl_device(device& d) const;
    void populate_hdl_device(device& d, std::string const& below_parent) const;

    void extract_mem_usage(osprey::mem_info& report) const;

    template <class T> void set_primary_discover_obj(T const* object) {
        primary_discover_obj = object;
    }
    template <class T> void set_secondary_discover_obj(T const* object) {
        secondary_discover_obj = object;
    }

    std::vector<hierarchy::pin> pins; // bound pins: (full net, master pin)
    std::vector<hier_pin> hier_pins;
    std::map<std::string, std::string> tied_pins;                    // tied pin -> pin
    std::map<std::string, std::pair<bool, std::string>> supply_pins; // pin -> (exact, net)
    supply_map high_map;
    supply_map low_map;
    supply_set high_set;
    supply_set low_set;
    granite::scope scope;
    granite::scope paramset_scope;
    search_list search;
    std::string instparent;
    std::string name;
    std::string instmaster;
    std::string realmaster;
    std::string scalemaster;
    std::string scalemodel;
    std::string model;
    std::string separator = ".";
    std::string discovered_key;
    std::string high_supply;
    std::string low_supply;
    std::string mismatch_suffix;
    std::string model_suffix;
    boost::any primary_discover_obj;   // a const pointer to the master found
    boost::any secondary_discover_obj; // an HDL paramset found with its module
    et_type discovertype = evUnknown;
    bool found = false;
    bool inherit_scope = false;
    bool error = false;
    bool mismatch_first = false;
    bool mismatch_found = false;
    bool aged = false;
    bool case_insensitive = false;
    // The last search-list look-up met two applying expand statements of one kind.
    bool expand_conflict = false;
    // The master's pins could not be had (a bus too wide, a missing IBIS buffer): the
    // instance is not expanded.
    bool unusable_master = false;
    // Shared with every state made from this one; created on first use when missing.
    mutable std::shared_ptr<pattern_cache> patterns;
    hierarchy::subcircuit const* subcircuit = nullptr;
    hierarchy::block const* block = nullptr;
    std::unique_ptr<hierarchy::block> owned_block;
    hierarchy::function const* function = nullptr;
    state* next = nullptr;
    // The record of the instance this state expands when nothing reads it after the expansion
    // of the instance (the top level's records freed as walked), else null.
    hierarchy::instance* disposable_instance = nullptr;

private:
    struct empty_tag {};
    explicit state(empty_tag);
    // copy_for_child_state without the pins and the scope.
    void copy_position(state const& from);
};

// The whole chain on one line: "state{...}" and " - " before each parent.
GRANITE_CIRCUIT_EXPANDER_API std::ostream& operator<<(std::ostream& os, state const& s);
// The name of a kind as the printed form writes it; "" above 13.
[[nodiscard]] GRANITE_CIRCUIT_EXPANDER_API char const* type_name(et_type kind);

} // namespace granite::circuit::expansion
