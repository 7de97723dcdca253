// The reducer topology's diagnostic dumps, all on standard output, each line flushed.
#include "granite/circuit/flattened/reducer/topology.h"

#include <iostream>

namespace granite::circuit::reducer {

namespace {

// The value as the reducer uses it: resistors through get_value.
double shown_value(ckt_device const* device) {
    return device->get_value();
}

// Callers pass resistors and capacitors only, so whatever is not a resistor gets the capacitor
// text. Zero counts as non-negative, and the warning starts with a line break so that it lands
// below the value it concerns.
char const* negative_warning(ckt_device const* device) {
    if (shown_value(device) >= 0.0) {
        return "";
    }
    return device->type == evResistor ? "\n     Warning: Resistor value is negative!"
                                      : "\n     Warning: Capacitor value is negative!";
}

// One node with its neighbour pairs; `labels` gives the pair labels of the three tables and
// `flag_negative` adds the warnings of print_info.
void print_node(ckt_node const* node, char const* const (&labels)[3], bool flag_negative) {
    std::cout << "  " << node->id.get_name() << ": R-degree = " << node->r_degree << std::endl;
    // R and C here are the node's own totals, not those of a neighbouring device; one negative
    // total is enough to print both.
    if (flag_negative && (node->R < 0.0 || node->C < 0.0)) {
        std::cout << "--- Node R or C value is problematic (<0)."
                  << " R=" << node->R << "  C=" << node->C << std::endl;
    }
    std::cout << "    fixed condition: " << (node->fixed ? "FIX !" : "NO FIX !") << std::endl;
    // The order must match that of the labels array, since the same index t picks a table and its
    // label.
    neighbor_table const* const tables[3] = {&node->resistors, &node->capacitors, &node->others};
    for (int t = 0; t < 3; ++t) {
        for (auto const& [key, pair] : *tables[t]) {
            std::cout << labels[t] << pair.node->id.get_name() << " + " << pair.device->name;
            // Devices of other kinds show their name alone, as no R or C value applies to them.
            if (pair.device->type == evResistor || pair.device->type == evCapacitor) {
                std::cout << " ( " << shown_value(pair.device) << " ) ";
                if (flag_negative) {
                    std::cout << negative_warning(pair.device);
                }
            }
            std::cout << std::endl;
        }
    }
}

void print_nodes(topology::degree_index const& index, char const* heading,
                 char const* const (&labels)[3], bool flag_negative) {
    std::cout << heading << std::endl;
    std::uint64_t count = 0;
    // The walk follows the degree index, so nodes appear by the degree they are filed under. A
    // node that has been taken out of the index is neither printed nor counted.
    for (auto const& [degree, nodes] : index) {
        std::cout << "Degree = " << degree << std::endl;
        for (auto const& [net, node] : nodes) {
            print_node(node, labels, flag_negative);
            ++count;
        }
    }
    std::cout << "Total Number of Nodes : " << count << std::endl;
    std::cout << std::endl;
}

// Lists the devices of one map and tallies them by kind in the same pass. The heading and the
// negative-value warnings are the differences between the plain dump and print_info.
void print_devices(topology::device_map const& devices, char const* heading, bool flag_negative) {
    std::cout << heading << std::endl;
    std::uint64_t resistors = 0;
    std::uint64_t capacitors = 0;
    for (auto const& [device_id, device] : devices) {
        std::cout << " Device: " << device->name << " -Type: ";
        if (device->type == evResistor || device->type == evCapacitor) {
            (device->type == evResistor ? resistors : capacitors) += 1;
            std::cout << (device->type == evResistor ? "Resistor" : "Capacitor")
                      << " -Value: " << shown_value(device);
            if (flag_negative) {
                std::cout << negative_warning(device);
            }
        } else {
            std::cout << "NON-R/C Device";
        }
        std::cout << " -Num of ports: " << device->ports.size() << std::endl;
        // Ports are printed in their stored order, which changes when merge_two_nodes replaces a
        // port, because the surviving node is appended at the end.
        for (ckt_node const* port : device->ports) {
            std::cout << "    ---" << port->id.get_name() << std::endl;
        }
    }
    std::cout << "Total Number of Resistors : " << resistors << std::endl;
    std::cout << "Total Number of Capacitors : " << capacitors << std::endl;
    // This total includes devices that are neither resistors nor capacitors, so it can exceed the
    // sum of the two lines above: 3 resistors, 2 capacitors and 1 other device give 6.
    std::cout << "Total Number of Devices : " << devices.size() << std::endl;
    std::cout << std::endl;
}

// The three equal labels keep the plain dump free of table kinds; print_info passes the second set
// to tell them apart.
char const* const csPairLabels[3] = {
    "    --- Neighbor Pair : ", "    --- Neighbor Pair : ", "    --- Neighbor Pair : "};
char const* const csKindLabels[3] = {
    "    --- Neighbor Pair (resistor): ", "    --- Neighbor Pair (capacitor): ",
    "    --- Neighbor Pair (non-rc): "};

} // namespace

void topology::print_node_info() const {
    print_nodes(degree_index_, "----- print the existing nodes", csPairLabels, false);
}

void topology::print_device_info() const {
    print_devices(existing_devices_, "----- print the existing devices", false);
}

// Reads the maps as they stand, so the figures depend on when it is called. populate_report takes
// devices that were both made and removed by the reducer out of both maps, and they no longer
// appear here afterwards.
void topology::print_eliminated_device_info() const {
    std::cout << "----- print the eliminated devices" << std::endl;
    std::uint64_t made = 0;
    std::uint64_t resistors = 0;
    std::uint64_t capacitors = 0;
    for (auto const& [device_id, device] : eliminated_devices_) {
        std::cout << "  Eliminated Device: " << device->name << " -Type: ";
        switch (device->type) {
        case evResistor:
            std::cout << "resistor";
            ++resistors;
            break;
        case evCapacitor:
            std::cout << "capacitor";
            ++capacitors;
            break;
        default:
            std::cout << "non RC type --- Should NOT be eliminated !!!";
            break;
        }
        std::cout << std::endl;
        // Adds 1 when the reducer itself had made the device and 0 otherwise. Such a device is
        // also in the resistor or capacitor tally, so this count overlaps those and is not a
        // further part of the total.
        made += added_devices_.count(device_id);
    }
    std::cout << "Total Eliminated New Devices : " << made << std::endl;
    std::cout << "Total Eliminated Resistors : " << resistors << std::endl;
    std::cout << "Total Eliminated Capacitors : " << capacitors << std::endl;
    std::cout << "Total Eliminated Devices : " << eliminated_devices_.size() << std::endl;
    std::cout << std::endl;
}

void topology::print_eliminated_node_info() const {
    std::cout << "----- print the eliminated nodes" << std::endl;
    // The name comes from the map key, so the node object is not needed for this list.
    for (auto const& [net, node] : eliminated_nodes_) {
        std::cout << "  Eliminated Node: " << net.get_name() << std::endl;
    }
    std::cout << "Total Eliminated Nodes : " << eliminated_nodes_.size() << std::endl;
    std::cout << std::endl;
}

void topology::print_added_device_info() const {
    std::cout << "----- print the added devices" << std::endl;
    // An entry stays in this map after its device is eliminated, until populate_report drops it,
    // so a dump taken before the report can list devices that are already gone.
    for (auto const& [device_id, device] : added_devices_) {
        std::cout << "  Added Device: " << device->name;
        switch (device->type) {
        case evResistor:
            std::cout << " -Value: " << shown_value(device) << " -Type: "
                      << "resistor";
            break;
        case evCapacitor:
            std::cout << " -Value: " << shown_value(device) << " -Type: "
                      << "capacitor";
            break;
        default:
            std::cout << " -Type: "
                      << "non RC type --- Should NOT be added !!!";
            break;
        }
        std::cout << std::endl;
    }
    std::cout << "Total Number of Added Devices : " << added_devices_.size() << std::endl;
    std::cout << std::endl;
}

void topology::print_input_info() const {
    print_node_info();
    print_device_info();
}

// Shows what remains first and then what was removed and added, so the output can be set against
// an earlier print_input_info, which prints the same first two sections.
void topology::print_output_info() const {
    print_node_info();
    print_device_info();
    print_eliminated_device_info();
    print_eliminated_node_info();
    print_added_device_info();
}

void topology::print_info() const {
    print_nodes(degree_index_, "----- print the nodes", csKindLabels, true);
    print_devices(existing_devices_, "----- print the devices", true);
}

} // namespace granite::circuit::reducer
