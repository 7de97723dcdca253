// The solver's topology checker: turns the flattened circuit's topology findings into what
// they mean for the simulation (error, warning or silence, under the options), keeps at most
// one finding per net and one per device (the higher priority wins, a tie goes to the later
// one), prunes devices and removes or marks nodes, and prints what it kept.
//
//   topology t;                              // one checker per check
//   int const failed = t.check(circuit, fixed_bias);
//   ... read the counters, then drop the checker
//
// Device findings print before net findings, each in id order; the messages the steps send
// themselves come before both. Single-threaded; it changes the flattened circuit (devices and
// nodes go, node type bits 5 and 9 are set).
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/solver/topo_result.h"

#include "granite/circuit/flattened/id.h"
#include "granite/circuit/flattened/reducer/report.h"
#include "granite/circuit/flattened/topology/check_results.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace granite::circuit {
class device;
class flattened;
class node;
} // namespace granite::circuit

namespace voltaic::solver {

class VOLTAIC_SOLVER_API topology {
public:
    using result_map =
        std::map<granite::circuit::id, topo_result, granite::circuit::id::less_than_value_type>;
    using index_set = std::set<std::uint64_t>;
    using findings = granite::circuit::topology::check_results;

    topology();
    topology(topology const&) = delete;
    topology& operator=(topology const&) = delete;
    virtual ~topology();

    // Runs every step; 1 when a topology error was found, else 0. The fixed-bias map goes to
    // the devices' pn-junction check unchanged.
    std::int32_t check(granite::circuit::flattened& circuit,
                       std::map<granite::circuit::id, double>& fixed_bias);

    // Keeps the finding under its first id by priority (net types 0..7, device types 8..11).
    void add_result(granite::circuit::topology::check_result const& r, topo_result::et_type type,
                    topo_result::et_print_flag print, topo_result::et_action_flag action);
    void add_result_to_map(result_map& map, topo_result const& r);
    // The circuit device of an id of the graph, or null.
    granite::circuit::device* find_device(granite::circuit::id const& device_id,
                                          granite::circuit::flattened& circuit);
    // As find_device; a found device's pin node indexes enter the set.
    bool find_device_with_nodes(granite::circuit::id const& device_id,
                                granite::circuit::flattened& circuit, index_set& nodes);

    void check_floating_nets(granite::circuit::flattened& circuit, findings const& found);
    void check_Onamed_nets(findings const& found);
    void check_shorted_devices(findings const& found);
    // Each voltage-defined branch with both ends on one net: TOPOLOGY-60; 1 when there is one.
    std::int32_t check_shorted_branches(findings const& found);
    std::int32_t check_dcshort_loop(findings const& found);
    // Each forward-biased junction found: TOPOLOGY-5 or 13 to 16 by the device's kind.
    void check_forward_pnjunc(findings const& found);
    // Each load of a current-controlled source's controlling source: "TOPOLOGY-9".
    void check_cccs_load(findings const& found);
    void check_isrc_polarity(findings const& found);
    void mark_output_nodes(granite::circuit::flattened& circuit, findings const& found);
    std::int32_t check_topological_path(granite::circuit::flattened& circuit, findings const& found,
                                        index_set& pruned);
    std::int32_t check_dangling_devices(granite::circuit::flattened& circuit, findings const& found,
                                        index_set& pruned);
    std::int32_t check_dangling_nets(granite::circuit::flattened& circuit, findings const& found,
                                     index_set const& pruned);
    std::int32_t check_digital_net(findings const& found);
    std::int32_t check_dc_path(granite::circuit::flattened& circuit, findings const& found);
    // "TOPOLOGY-54" when the ground net "0" has no connection (or is not in the graph at all).
    std::int32_t check_ground_zero(granite::circuit::flattened& circuit);
    std::int32_t check_dangling_branches(findings const& found);
    std::int32_t post_processing_device(granite::circuit::flattened& circuit,
                                        granite::circuit::reducer::report& report);
    void check_removable_nodes(granite::circuit::flattened& circuit, index_set const& pruned,
                               index_set& removable);
    std::int32_t post_processing_nodes(granite::circuit::flattened& circuit, index_set& removable);
    void remove_nodes(granite::circuit::flattened& circuit, index_set const& removable);

    // Source-preview mode: "TOPOLOGY-56", then only the independent sources and the nodes
    // they keep stay; "check_dcmax" becomes false and "punch_select" "warning".
    void source_preview(granite::circuit::flattened& circuit);

    static void init_priority_map();
    static std::map<topo_result::et_type, std::uint64_t> csPriorityMap;

    std::uint64_t num_floating_nodes = 0;
    std::uint64_t num_dangling_nodes = 0;
    std::uint64_t num_shorted_devices = 0;
    std::uint64_t num_dangling_devices = 0;
    std::uint64_t num_removed_nets = 0;
    std::uint64_t num_removed_devices = 0;
    bool preview_source = false;
    result_map net_results;
    result_map device_results;

    // The floating placeholder nodes, in identity order: their findings are silent and remove
    // the node, and no later net finding outranks them, so they are kept here instead of in
    // net_results (a large circuit has one per resistor, and a name-ordered map entry each
    // cost more than the rest of the check). They print nothing; post_processing_nodes takes
    // their nodes and remove_nodes removes them with the removable set.
    [[nodiscard]] std::vector<granite::circuit::id> const& get_silent_floating_nets() const {
        return silent_nets_;
    }

private:
    // True when the id is a silent placeholder finding that r does not outrank; one that
    // outranks it takes the finding's place in net_results.
    bool held_silently(topo_result const& r);

    std::vector<granite::circuit::id> silent_nets_;
    // The node record of each silent net, place by place: found when the finding came, so
    // post_processing_nodes reads the index without a second look-up (records keep their
    // addresses until remove_nodes).
    std::vector<granite::circuit::node const*> silent_nodes_;
    std::vector<std::uint64_t> silent_removals_; // their node indexes, from post_processing_nodes
};

} // namespace voltaic::solver
