// Helpers of the reducer's record tables, shared by its population, operations and report.
#pragma once

#include "granite/circuit/flattened/device.h"
#include "granite/circuit/flattened/reducer/report.h"
#include "granite/circuit/flattened/reducer/topology.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <utility>
#include <vector>

namespace granite::circuit::reducer::tables {

inline constexpr double csInfinity = std::numeric_limits<double>::infinity();

// The reducer's kind of a circuit device: anything but a resistor or a capacitor counts as
// not reducible.
inline et_dev_type kind_of(circuit::device const* device) {
    if (device == nullptr) {
        return evOther;
    }
    et_dev_type const kind = device->get_reducer_device_type();
    return kind == evResistor || kind == evCapacitor ? kind : evOther;
}

inline bool is_ground_name(circuit::id const& net) {
    return net.get_name() == "0";
}

inline neighbor_table ckt_node::*table_of(et_dev_type kind) {
    switch (kind) {
    case evResistor:
        return &ckt_node::resistors;
    case evCapacitor:
        return &ckt_node::capacitors;
    default:
        return &ckt_node::others;
    }
}

// The entries of a table whose neighbour is the node: a contiguous range, since the key
// orders by neighbour first and the empty id comes before every named one.
inline std::pair<neighbor_table::iterator, neighbor_table::iterator>
entries_to(neighbor_table& table, ckt_node const* node) {
    auto first = table.lower_bound(id_pair(node->id, circuit::id()));
    auto last = first;
    while (last != table.end() && last->first.first == node->id) {
        ++last;
    }
    return {first, last};
}

inline std::uint64_t count_to(neighbor_table const& table, ckt_node const* node) {
    std::uint64_t count = 0;
    for (auto e = table.lower_bound(id_pair(node->id, circuit::id()));
         e != table.end() && e->first.first == node->id; ++e) {
        ++count;
    }
    return count;
}

// Sum over the distinct devices of a table of the value each gives.
template <class Value> double sum_over_devices(neighbor_table const& table, Value value) {
    std::vector<ckt_device const*> seen;
    double sum = 0.0;
    for (auto const& [key, pair] : table) {
        if (std::find(seen.begin(), seen.end(), pair.device) == seen.end()) {
            seen.push_back(pair.device);
            sum += value(pair.device);
        }
    }
    return sum;
}

// Sum of the conductances (siemens) of the resistors in the table, taken from the devices at
// this moment rather than from a running value, so that wide value ranges cannot cancel.
inline double conductance_of(neighbor_table const& table) {
    return sum_over_devices(table, [](ckt_device const* d) { return 1.0 / d->get_value(); });
}

// Sum of the capacitances (farads) of the capacitors in the table.
inline double capacitance_of(neighbor_table const& table) {
    return sum_over_devices(table, [](ckt_device const* d) { return d->value; });
}

// The distinct nodes the node's tables lead to.
inline std::vector<ckt_node*> neighbours_of(ckt_node const* x) {
    std::vector<ckt_node*> out;
    for (neighbor_table const* table : {&x->resistors, &x->capacitors, &x->others}) {
        for (auto const& [key, pair] : *table) {
            if (std::find(out.begin(), out.end(), pair.node) == out.end()) {
                out.push_back(pair.node);
            }
        }
    }
    return out;
}

inline void rounding_warning(char const* where) {
    std::cout << "Problematic resistor value (<0) has been found in " << where << "." << std::endl;
    std::cout << "It may be caused by rounding errors! Please try to set rmin and rmax."
              << std::endl;
}

// Takes one resistor off a node's running parallel value; a node left without resistors
// reads +inf exactly.
inline void remove_parallel_r(ckt_node* node, double r, char const* where) {
    if (node->r_degree == 0) {
        node->R = csInfinity;
        return;
    }
    node->R = 1.0 / (1.0 / node->R - 1.0 / r);
    if (!(node->R >= 0.0)) {
        rounding_warning(where);
    }
}

// A report entry from a device's first two ports.
inline reducer::device report_entry(ckt_device const* device) {
    reducer::device entry;
    entry.ports.emplace("p", device->ports[0]->id);
    entry.ports.emplace("n", device->ports[1]->id);
    entry.type = device->type == evResistor || device->type == evCapacitor ? device->type : evOther;
    entry.value = entry.type == evOther ? 0.0 : device->get_value();
    return entry;
}

} // namespace granite::circuit::reducer::tables
