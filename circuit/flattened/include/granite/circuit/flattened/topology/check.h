// The topology check of one flattened circuit: looks at the topology graph and the node table
// before simulation and collects its findings by type (granite/circuit/topology/
// check_results.h); it prints nothing, the engine decides what each finding means.
//
//   check c;                                        // one object per run
//   check_results const& found = c.check_topology(graph, nodes);
//
// check_topology runs, in this order:
//   1. per device in name order: the device's hook device::check_topology(graph, *this),
//      which records the device's electrical role in the public collections below;
//      check_short_device; add_device_connections;
//   2. per net in name order: check_net;
//   3. check_connection_path, check_dc_path, check_dangling_net, check_digital_nodes,
//      check_short_loop.
// Ground is the net named exactly "0". Collections are never cleared: running the check twice
// on one object adds every result again. Unknown ids make the handle look-ups throw
// invalid_device / invalid_net; exceptions of a hook leave check_topology the same way, with
// the results gathered so far kept.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"
#include "granite/circuit/flattened/topology/check_results.h"
#include "granite/circuit/flattened/topology/graph.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace granite::circuit {
class device;
class nodes;
} // namespace granite::circuit

namespace granite::circuit::topology {

// The check's own steps on its link stores (defined with the check).
struct link_access;

class GRANITE_CIRCUIT_FLATTENED_API check {
public:
    using id_set = std::set<circuit::id>;
    // The nets one net is joined to, each once, in no particular order. The first few lie in
    // the set itself: most nets are joined to two or three others, every device enters its
    // pairs once and the sets are only walked afterwards, so a hashed set per net cost an
    // allocation per link and a free per link at the end. Beyond them the ids move to a
    // vector; past a few more (a supply net joined to a good part of the circuit) an id is
    // appended without a search and the repeats go when the set is next read.
    class link_set {
    public:
        using const_iterator = circuit::id const*;

        link_set() = default;
        link_set(std::initializer_list<circuit::id> ids);

        void insert(circuit::id const& other);
        [[nodiscard]] std::size_t count(circuit::id const& other) const;
        [[nodiscard]] std::size_t size() const;
        [[nodiscard]] bool empty() const { return held_ == 0 && spilled_.empty(); }
        [[nodiscard]] const_iterator begin() const;
        [[nodiscard]] const_iterator end() const;
        // The same ids, whatever their order.
        friend GRANITE_CIRCUIT_FLATTENED_API bool operator==(link_set const& a, link_set const& b);
        // Calls f on every id held, repeats not yet dropped included: for walks that only
        // mark what they reach, which the repeats do not change (a supply net's set is
        // large, and dropping its repeats sorts it).
        template <class F> void for_each_held(F&& f) const {
            if (spilled_.empty()) {
                for (std::size_t k = 0; k < held_; ++k) {
                    f(held_ids_[k]);
                }
                return;
            }
            for (circuit::id const& other : spilled_) {
                f(other);
            }
        }

    private:
        friend struct link_access;
        static constexpr std::size_t csHeld = 4;

        // Drops the repeats appended unsearched (the ids end in identity order).
        void merge() const;

        std::array<circuit::id, csHeld> held_ids_{};
        std::size_t held_ = 0;                     // ids in held_ids_ while nothing spilled
        mutable std::vector<circuit::id> spilled_; // every id once the held ones are full
        mutable bool merged_ = true;
    };
    // Net to the nets it is joined to; device hooks enter both directions, and only
    // reachability is read from them. The entries lie in one list in the order the nets came,
    // found through an open-addressing index: every net enters each map, and a node-based hash
    // map cost an allocation, a cache miss per look-up and a free per net. A reference to an
    // entry is good until the next new net enters. While the check takes a device, a net of
    // that device is found by its graph place in an array instead of through the index (a
    // probe of a large index missed the cache for nearly every link entered).
    class link_map {
    public:
        using value_type = std::pair<circuit::id, link_set>;
        using iterator = std::vector<value_type>::iterator;
        using const_iterator = std::vector<value_type>::const_iterator;

        link_set& operator[](circuit::id const& net);
        // std::out_of_range for a net that is not in the map.
        [[nodiscard]] link_set const& at(circuit::id const& net) const;
        [[nodiscard]] iterator find(circuit::id const& net);
        [[nodiscard]] const_iterator find(circuit::id const& net) const;
        [[nodiscard]] std::size_t count(circuit::id const& net) const;
        [[nodiscard]] std::size_t size() const { return entries_.size(); }
        [[nodiscard]] bool empty() const { return entries_.empty(); }
        [[nodiscard]] iterator begin() { return entries_.begin(); }
        [[nodiscard]] iterator end() { return entries_.end(); }
        [[nodiscard]] const_iterator begin() const { return entries_.begin(); }
        [[nodiscard]] const_iterator end() const { return entries_.end(); }
        // Room for that many nets without a new index.
        void reserve(std::size_t nets);
        // Index slots and device pins compared by the look-ups and inserts so far.
        [[nodiscard]] std::uint64_t get_probes() const { return probes_; }

    private:
        // The look-ups themselves, and the index slot holding a net (or the empty slot where
        // it would go), are link_access's.
        friend struct link_access;
        void rehash(std::size_t slots);

        std::vector<value_type> entries_;
        std::vector<std::uint32_t> index_; // entry number plus 1; 0 marks an empty slot
        // The two nets entered last (entry number plus 1, 0 for none) and the one of them to
        // give up next: a device's hook and then its connections enter the same nets in a
        // row, and a ground capacitor after another enters ground again.
        std::array<std::uint32_t, 2> recent_{};
        std::size_t stale_ = 0;
        // Entry number plus 1 by graph place of the net (0: not known by place), and the
        // connections of the device the check is taking, which pair its nets' ids with their
        // places (null outside the check's walk over the devices).
        std::vector<std::uint32_t> by_place_;
        std::vector<graph::connection> const* hint_ = nullptr;
        // Every entry entered since the walk began, on an empty map, by place: a net whose
        // place holds no entry is then not in the map.
        bool all_by_place_ = false;
        mutable std::uint64_t probes_ = 0;
    };
    // Reachability marks, id to 0 (not reached) or 1 (reached).
    using mark_map = std::unordered_map<circuit::id, std::uint64_t, circuit::id::hash>;

    check() = default;
    check(check const&) = delete;
    check& operator=(check const&) = delete;
    virtual ~check();

    // Runs every check in the order above; returns `results`.
    check_results& check_topology(graph const& g, nodes const& node_list);

    // The per-device steps: the hook, check_short_device, add_device_connections.
    void check_device(graph const& g, circuit::device* circuit_device,
                      circuit::id const& device_id);
    // Joins every pair of the device's distinct nets in net_links.
    void add_device_connections(graph const& g, circuit::id const& device_id);
    // A device with two or more pin names all on one net: shorted_device (device, net).
    void check_short_device(graph const& g, circuit::id const& device_id);
    // floating_net for an id without connections; at most one onamed_net per run.
    void check_net(graph const& g, circuit::id const& net_id);
    // ground_path for every net that net_links cannot reach from ground; fills no_ground_path.
    void check_connection_path(graph const& g, nodes const& node_list);
    // dc_path, dc_const and vsrc_output from the floods of the three DC link maps.
    void check_dc_path(graph const& g, nodes const& node_list);
    // dangling_net (and chain walks) for single-device nets; floating_net for unused
    // placeholder nodes.
    void check_dangling_net(graph const& g, nodes const& node_list);
    // Walks the devices in series from a dangling net: dangling_chain or dangling_branch.
    void check_dangling_device(circuit::id const& start_net, graph const& g);
    // digital_net for a digital net that reaches a non-digital device.
    void check_digital_nodes(graph const& g);
    // short_loop per loop of voltage-defined branches.
    void check_short_loop();

    // Marks with 1 every id reachable from start through links, passing only ids marked 0
    // (an id without a mark counts as 0 and is entered); the start keeps its mark. Iterative:
    // a chain of nets may span the whole circuit.
    static void set_dcpath_flag(circuit::id const& start, mark_map& marks, link_map const& links);
    // The devices that refer to the named device, in string order, each followed by a blank;
    // empty when there are none.
    [[nodiscard]] std::string get_refer_devices(std::string const& device_name) const;

    // What the check visited, counted in its own loops: the work a test bounds as the
    // circuit grows (every count is added to by each run).
    struct work_counts {
        std::uint64_t edges = 0;   // connections listed from the graph
        std::uint64_t probes = 0;  // index slots and device pins the link maps compared
        std::uint64_t reached = 0; // link sets walked by the reachability floods
        std::uint64_t chained = 0; // steps of the dangling-chain walks
    };
    [[nodiscard]] work_counts get_work() const;

    // Estimate in bytes of the collections and the results.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // ---- what the device hooks fill (and the checks read) ----
    link_map net_links;          // nets joined by some device
    link_map dc_links;           // nets joined by a branch that conducts at DC
    link_map const_source_links; // nets joined by a constant voltage source
    link_map source_links;       // nets joined by any voltage source
    // Voltage-defined branches: device to (first net, second net); only branches whose nets
    // differ.
    std::multimap<circuit::id, std::pair<circuit::id, circuit::id>> short_loop_branches;
    // Voltage-defined branches with both ends on one net (device to that net): a branch
    // equation that reads 0 = its value, which no solution satisfies.
    std::multimap<circuit::id, circuit::id> shorted_branches;
    id_set no_ground_path; // filled by check_connection_path
    id_set chain_devices;  // devices already placed in a chain
    // Net to its devices not yet consumed by a chain.
    std::unordered_map<circuit::id, std::uint64_t, circuit::id::hash> chain_counts;
    // Device name to the names of the devices that refer to it (a current-controlled source
    // under its controlling source, a mutual inductance under both inductors).
    std::map<std::string, std::set<std::string>> referrers;
    id_set control_nets;        // control inputs of nonlinear controlled sources
    id_set digital_nets;        // digital nodes
    id_set digital_devices;     // digital devices
    id_set digital_driven_nets; // digital nodes some digital output drives
    check_results results;

private:
    // The device's nets by pin name into near_.
    void device_nets(graph const& g, circuit::id const& device_id);
    // The four link maps.
    std::array<link_map*, 4> all_links();

    // Connection listings reused from vertex to vertex (a device's nets, a net's devices).
    std::vector<graph::connection> near_;
    std::vector<graph::connection> far_;
    work_counts work_;
};

} // namespace granite::circuit::topology
