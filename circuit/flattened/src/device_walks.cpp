/*
 * Counts devices by display type, and in a separate walk gives the topology graph each device's
 * current address before the device updates its own topology.
 */
#include "granite/circuit/flattened/device_walks.h"

#include "granite/circuit/flattened/device.h"
#include "granite/circuit/flattened/topology/graph.h"

#include <string>
#include <utility>

namespace granite::circuit {

void count_devices_visitor::operator()(device const& d) {
    std::string type = d.get_display_device_type();
    // Devices of one type often follow each other, so the last map entry is kept and a lookup is
    // needed only when the type changes.
    if (last_ == nullptr || last_->first != type) {
        last_ = &*counts_->try_emplace(std::move(type)).first;
    }
    ++last_->second;
}

std::unique_ptr<device_const_visitor> count_devices_visitor::copy() const {
    return std::make_unique<count_devices_visitor>(*this);
}

void update_topology_visitor::operator()(device& d) {
    graph_->update_device_ptr(d.get_id(), &d);
    d.update_topology();
}

std::unique_ptr<device_visitor> update_topology_visitor::copy() const {
    return std::make_unique<update_topology_visitor>(*this);
}

} // namespace granite::circuit
