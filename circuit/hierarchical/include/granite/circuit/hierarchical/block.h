// A block: the body of a subcircuit or of one branch of a conditional. It holds the
// instances written in it, its global nets, the keys of the items declared inside it, its
// initial conditions and node sets, alias maps, parameters and conditionals.
//
// The builders fill blocks through the database and create_instance / create_conditional.
// The expander turns a body into a flat working block for one instance:
//
//   hierarchy::block work;
//   body.fill_block(work, instance_parameters); // parameters win over the body's defaults,
//                                               // chosen branches are merged recursively
#pragma once

#include "granite/circuit/hierarchical/block_aliases.h"
#include "granite/circuit/hierarchical/conditional.h"
#include "granite/circuit/hierarchical/expand.h"
#include "granite/circuit/hierarchical/export.h"
#include "granite/circuit/hierarchical/initial_conditions.h"
#include "granite/circuit/hierarchical/instance.h"
#include "granite/circuit/hierarchical/nodesets.h"

#include <granite/params/scope.h>

#include <array>
#include <cstdint>
#include <iosfwd>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace granite::circuit::hierarchy {

class GRANITE_CIRCUIT_HIERARCHICAL_API block {
public:
    // The database's maps of every kind (the block's own are made on first use).
    using alias_maps = block_aliases::maps;

    block() = default;
    // Default construction, then clone.
    block(block const& other);
    block& operator=(block const& other);
    virtual ~block();

    // Takes every field of other; the conditionals are deep copies whose parent is this block.
    void clone(block const& other);
    // Destroys conditionals, expands, instances, nested names, global nets, initial conditions
    // and node sets, empties the alias maps (their parents stay) and resets the conditional
    // counter. Parameters and map name stay.
    void clear();

    // Stores a new instance of that name and kind; duplicate_instance when the name is taken
    // (nothing changes, nothing is reported).
    instance& create_instance(std::string const& name, instance::et_type const& kind);
    // Copies inst into target. A name taken there sends "HCO-2.2" (name, location of inst,
    // location of the one there) when both have locations, else "HCO-2.1" (name), on
    // "granite/hco/error", then throws duplicate_instance; target keeps its instance.
    void add_instance(block& target, instance const& inst) const;
    // duplicate_global_net when target has the net already.
    void add_global_net(block& target, std::string const& net) const;
    // Records short_key -> key in target. When target has short_key its entry stays, and a
    // "sub(" or "mod(" key throws duplicate_subcircuit or duplicate_model with the name in
    // the parentheses; a short key below four characters throws std::out_of_range.
    void add_nested_item(block& target, std::string const& short_key, std::string const& key) const;
    // Records prefix(name) -> key (the name unescaped); false when the short key was there.
    bool set_nested_item_name(std::string const& prefix, std::string const& name,
                              std::string const& key);
    // The key recorded under prefix(name), or "".
    [[nodiscard]] std::string get_nested_item_name(std::string const& prefix,
                                                   std::string const& name) const;
    // The key of a nested subcircuit, the name first resolved through this block's subcircuit
    // aliases (an alias of several names throws granite::duplicate_alias).
    [[nodiscard]] std::string get_nested_subcircuit_name(std::string const& name) const;
    // The same for a model, through this block's model aliases.
    [[nodiscard]] std::string get_nested_model_name(std::string const& name) const;
    // invalid_instance when absent.
    [[nodiscard]] instance const& get_instance(std::string const& name) const;

    // Appends a conditional named "cond" + counter on a copy of condition, with this block as
    // parent. The reference stays valid while the block lives (until clear).
    conditional& create_conditional(granite::expression const& condition);

    // Sets the map name and renames every conditional branch below it, creating missing
    // branches, so that keys made later carry the new prefix.
    void set_map_name(std::string const& name);
    [[nodiscard]] std::string const& get_map_name() const { return map_name_; }

    // Merges this block into target: instances, global nets, nested names (the first three
    // may throw the duplicate errors above, leaving target partly filled), initial conditions,
    // node sets, alias maps, both expand lists, parameters (copy_from, then target's are
    // resolved), then each conditional's branch chosen in target's parameters, recursively.
    void fill_block(block& target) const;
    // The same after copying parameters into target's scope and locking them, so the given
    // values win over this block's defaults.
    void fill_block(block& target, granite::scope const& parameters) const;
    // fill_block(target, parameters), except that the instances stay here while no conditional
    // can add to them and target has none: the result is the instance map to walk, this block's
    // own or target's. A large body is then walked without a copy of each of its instances.
    // Without node values the initial conditions and node sets stay out of target (a block
    // that only serves look-ups: a file of a million values is not copied into it).
    [[nodiscard]] std::map<std::string, instance> const&
    fill_block_keeping_instances(block& target, granite::scope const& parameters,
                                 bool with_node_values = true) const;

    // Estimated bytes of the block and everything it holds.
    [[nodiscard]] std::uint64_t get_mem_usage() const;
    // Lists instances, global nets, nested items and the scope on the stream.
    void debug(std::ostream& os) const;
    // The same on standard output.
    void debug() const;

    // In creation order; a list, so references to earlier conditionals stay valid, and an
    // empty one (most blocks) allocates nothing.
    std::list<conditional> conditionals;
    std::vector<expand> first_expands;
    std::vector<expand> expands;                                    // the block's expand statements
    std::map<std::string, instance> instances;                      // by name, byte-wise order
    std::unordered_map<std::string, std::string> nested_item_names; // prefix(name) -> key
    std::unordered_set<std::string> global_nets;
    granite::circuit::initial_conditions init_conditions;
    granite::circuit::nodesets node_sets;
    block_aliases aliases; // indexed by et_alias_kind
    granite::scope parameters;

private:
    // fill_block(target), the instances and the node values only when asked.
    void fill_parts(block& target, bool with_instances, bool with_node_values) const;
    // The slot before which name goes when it follows one of the last instances made here
    // (recent_), else instances.end() with found false.
    [[nodiscard]] std::map<std::string, instance>::iterator recent_slot(std::string const& name,
                                                                        bool& found);
    std::string map_name_; // the prefix of the keys of items declared here
    std::uint64_t conditional_counter_ = 0;
    // The last four instances create_instance made (newest first) and the map's size just after:
    // names come in runs of up to a few kinds (r1 c1 r2 c2 ..., d1 r1 c1 d2 r2 c2 ...), so a new
    // name mostly goes right after the one of its kind made last, and a few comparisons there
    // save a search from the root of a large map. Never copied; forgotten when the map is
    // cleared or assigned, and unused once its size changed otherwise.
    std::array<std::map<std::string, instance>::iterator, 4> recent_{};
    std::size_t recent_count_ = 0;
    std::size_t recent_size_ = 0;
};

} // namespace granite::circuit::hierarchy
