/*
 * Prints the outcome of a reduction to standard output, one line per removed node, removed device
 * and added device. The three list printers only read the report and can be called in any order;
 * print_all_op_list runs them in the order just given. An empty list prints nothing.
 */
#include "granite/circuit/flattened/reducer/report.h"

#include <iostream>

namespace granite::circuit::reducer {

namespace {

// The name of a port, empty when the entry lacks the key.
std::string_view port_name(device const& entry, char const* key) {
    auto const found = entry.ports.find(key);
    return found == entry.ports.end() ? circuit::id::csBadName : found->second.get_name();
}

} // namespace

void report::print_del_node_op_list() const {
    for (circuit::id const& node_id : removed_nodes) {
        std::cout << " Deleted Node : " << node_id.get_name() << std::endl;
    }
}

void report::print_del_dev_op_list() const {
    for (circuit::id const& device_id : removed_devices) {
        std::cout << " Deleted Device : " << device_id.get_name() << std::endl;
    }
}

void report::print_add_dev_op_list() const {
    for (device const& entry : new_devices) {
        // The type goes out as its integer value, and port_name covers an entry without "p" or
        // "n".
        std::cout << " Added Device Type : " << static_cast<int>(entry.type)
                  << " Value : " << entry.value << " Port P : " << port_name(entry, "p")
                  << " Port N : " << port_name(entry, "n") << std::endl;
    }
}

void report::print_all_op_list() const {
    print_del_node_op_list();
    print_del_dev_op_list();
    print_add_dev_op_list();
}

} // namespace granite::circuit::reducer
