// The subcircuit instance records of a flattened circuit and their level order.
//
// Every instance scope is parented on its parent instance's scope, the root's on the store's
// global scope, into which the root's own parameters were flattened. When the engine replaces
// the global parameters, every instance must be re-evaluated, parents before children:
//
//   subcircuits s;
//   s.set_root_subcircuit(root_id, root_record);     // first, once
//   s.add_subcircuit(x1, record); s.set_parent(x1, root_id);   // parents before children
//   s.override_global_scope(&task_globals);          // levels in turn, each level in parallel
//   s.override_global_scope(&s.get_global());        // back to the circuit's own
//
// The level order is built by the first override after a registration and reused after that.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"
#include "granite/circuit/flattened/id_graph.h"
#include "granite/circuit/flattened/subcircuit.h"

#include <granite/params/scope.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace osprey {
class mem_info;
}

namespace granite::circuit {

class GRANITE_CIRCUIT_FLATTENED_API subcircuits {
public:
    using record_map = std::map<circuit::id, std::unique_ptr<subcircuit>>; // identity order

    subcircuits();
    subcircuits(subcircuits const&) = delete;
    subcircuits& operator=(subcircuits const&) = delete;
    ~subcircuits();

    // Registers the root: keeps a copy under the id, flattens the record's scope (with its
    // parents) into the global scope and leaves the root's own scope empty under it. An id
    // registered before keeps its first record. Clears the level order.
    void set_root_subcircuit(circuit::id const& root_id, subcircuit const& record);
    // Registers another instance (its expressions stay unresolved until set_parent). An id
    // registered before keeps its first record. Clears the level order.
    void add_subcircuit(circuit::id const& instance_id, subcircuit const& record);
    // The same taking the record's fields (only when the id is new: else the record stays).
    void add_subcircuit(circuit::id const& instance_id, subcircuit&& record);
    // Parents the child's scope on the parent's, resolves it again and adds the graph edge.
    // An unregistered id throws invalid_id for it, and nothing changes.
    void set_parent(circuit::id const& child, circuit::id const& parent);

    // Appends the levels of the current graph to the level order.
    void build_parallel_order();
    // Makes the scope the root's parent and re-evaluates every instance scope level by level
    // (one parallel loop per level). Does nothing before the root is registered.
    void override_global_scope(granite::scope const* global_scope);

    // The instances whose master key is exactly the text, in identity order.
    [[nodiscard]] std::vector<circuit::id> find_instances_of_hco(std::string const& key) const;
    // The instances whose master name matches the pattern, a case-sensitive Perl regular
    // expression matched against the whole escaped master name; in identity order. An
    // invalid pattern throws boost::regex_error.
    [[nodiscard]] std::vector<circuit::id> find_instances_of(std::string const& pattern) const;
    // All instance ids in name order (the root's empty name first).
    [[nodiscard]] std::set<circuit::id, circuit::id::less_than_value_type>
    get_subcircuit_ids() const;

    [[nodiscard]] granite::scope const& get_global() const { return global_; }
    [[nodiscard]] circuit::id const& get_root() const { return root_; }
    [[nodiscard]] record_map const& get_instances() const { return instances_; }
    // The record of the id, or null.
    [[nodiscard]] subcircuit* find_subcircuit(circuit::id const& instance_id) const;
    [[nodiscard]] std::vector<std::vector<subcircuit*>> const& get_order() const { return order_; }
    [[nodiscard]] id_graph const& get_graph() const { return graph_; }

    // Adds the store and the master keys to the report, the pins to its member "pins", the
    // scopes to "scope" and the graph to "id_graph".
    void extract_mem_usage(osprey::mem_info& report) const;

private:
    record_map instances_;
    circuit::id root_;
    granite::scope global_;
    id_graph graph_;
    std::vector<std::vector<subcircuit*>> order_;
};

} // namespace granite::circuit
