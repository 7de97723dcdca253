// The result of one RC network reduction, as the flattened circuit applies it: the nets and
// devices to remove and the resistors and capacitors to create in their place. The caller makes
// an empty report, the reducer engine appends to it, and the flattened circuit applies it; the
// report holds only circuit ids of the circuit's own nets and devices, kinds and values, so it
// stays valid after the engine is gone.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"
#include "granite/circuit/flattened/reducer/dev_type.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace granite::circuit::reducer {

// One device the reduction asks for. New devices carry no name: the flattened circuit names
// them itself.
struct GRANITE_CIRCUIT_FLATTENED_API device {
    // Exactly the keys "p" and "n": the nets at the device's first and second port.
    std::map<std::string, circuit::id> ports;
    et_dev_type type = evOther; // evResistor or evCapacitor
    double value = 0.0;         // ohms or farads
};

struct GRANITE_CIRCUIT_FLATTENED_API report {
    std::set<circuit::id> removed_nodes;   // net ids, identity order
    std::set<circuit::id> removed_devices; // device ids, identity order
    std::vector<device> new_devices;
    std::set<et_dev_type> kinds_used; // every kind among new_devices
    // The caller's own mark, false when the report is made; nothing in the library sets or
    // reads it.
    bool applied = false;

    // Dumps to standard output, one flushed line per entry: " Deleted Node : <name>",
    // " Deleted Device : <name>" and " Added Device Type : <kind> Value : <value> Port P : <net>
    // Port N : <net>" (an absent port prints as the empty text).
    void print_del_node_op_list() const;
    void print_del_dev_op_list() const;
    void print_add_dev_op_list() const;
    // The three dumps in that order.
    void print_all_op_list() const;
};

} // namespace granite::circuit::reducer
