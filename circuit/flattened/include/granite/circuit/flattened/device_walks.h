// The two walks over all devices that the flattened circuit itself makes: counting devices by
// display type (the circuit summary) and refreshing the devices' topology data after devices
// and nodes were removed (RC reduction).
//
//   std::map<std::string, std::uint64_t> counts;
//   count_devices_visitor counter(&counts);
//   circuit_devices.foreach_group("granite::all_devices", counter);
#pragma once

#include "granite/circuit/flattened/device_visitor.h"
#include "granite/circuit/flattened/export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace granite::circuit {

namespace topology {
class graph;
}

class GRANITE_CIRCUIT_FLATTENED_API count_devices_visitor : public device_const_visitor {
public:
    using count_map = std::map<std::string, std::uint64_t>;

    // Counts into the caller's map; copies count into the same map, so the walk must be serial.
    // The map keeps its entries while the visitor and its copies are used.
    explicit count_devices_visitor(count_map* counts) : counts_(counts) {}

    using device_const_visitor::operator();
    // Adds 1 to the count of the device's display type (entered with 0 when new).
    void operator()(device const& d) override;
    [[nodiscard]] std::unique_ptr<device_const_visitor> copy() const override;

private:
    count_map* counts_;
    // The entry counted last: a walk meets a container's devices, mostly of one type, in a row.
    count_map::value_type* last_ = nullptr;
};

class GRANITE_CIRCUIT_FLATTENED_API update_topology_visitor : public device_visitor {
public:
    // Works on the circuit's topology graph, which outlives the walk.
    explicit update_topology_visitor(topology::graph* graph) : graph_(graph) {}

    using device_visitor::operator();
    // Gives the graph the device's current address, then lets the device refresh its own
    // topology data (device::update_topology).
    void operator()(device& d) override;
    [[nodiscard]] std::unique_ptr<device_visitor> copy() const override;

private:
    topology::graph* graph_;
};

} // namespace granite::circuit
