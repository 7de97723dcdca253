// A small flattened circuit of test devices for the output tests, with output variables on
// the test kind: r1 (a, b, mid), r2 (mid, 0, out) and, inside x1, x1.r3 (out, 0, x1.n); the
// hierarchical pin "x1,p"; the net name "alias_of_out" leading to out.
#pragma once

#include "voltaic/assertions/assertions.h"
#include "voltaic/measures/measure.h"
#include "voltaic/output/output_id.h"
#include "voltaic/output/output_parameter.h"

#include <voltaic/devices/device.h>
#include <voltaic_test/option_guard.h>
#include <voltaic_test/test_devices.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/nodes.h>
#include <granite/circuit/flattened/pins.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/circuit/flattened/topology/graph.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vo = voltaic::output;
namespace gc = granite::circuit;
using voltaic_test::star_device;

namespace output_test {

inline vo::output_parameter real_param(std::string const& name, double value) {
    vo::output_parameter p(name);
    p.value_type = 1;
    p.reader = vo::real_reader(
        [value](voltaic::devices::device&, voltaic::solver::results const&) { return value; });
    return p;
}

// A measure that keeps nothing of its own.
class plain_measure : public vo::measure {
public:
    using measure::measure;
    [[nodiscard]] vo::measure* copy() const override { return new plain_measure(*this); }
};

// A circuit of star devices: r1 (a, b, mid), r2 (mid, 0, out), and inside x1 the device
// x1.r3 (out, 0, x1.n); the pin "x1,p" is hierarchical. "alias_of_out" leads to out.
class circuit_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        voltaic_test::register_test_devices();
        auto& kind = gc::device_info::manifest::lookup(star_device::csType);
        kind.real_outputs.parameters.emplace("v", real_param("v", 2.0));
        auto init = real_param("temp", 27.0);
        init.out_with_init = true;
        kind.real_outputs.parameters.emplace("temp", init);
        kind.real_outputs.pin_currents.emplace("a", real_param("a", 1e-3));
        circuit = std::make_unique<gc::flattened>();
        circuit->add_subcircuit("", gc::subcircuit());
        circuit->add_subcircuit("x1", gc::subcircuit(), "");
        add("r1", {{"a", "a"}, {"b", "b"}, {"mid", "c"}});
        add("r2", {{"mid", "a"}, {"0", "b"}, {"out", "c"}});
        add("x1.r3", {{"out", "a"}, {"0", "b"}, {"x1.n", "c"}});
        auto& nets = circuit->get_names().get_map(gc::id::evNet);
        circuit->set_net_alias(nets.add_name("alias_of_out"), id("out"));
        circuit->get_pins().add_vertex(
            circuit->get_names().get_map(gc::id::evPin).add_name("x1,p"));
        static_cast<void>(circuit->get_devices().optimize_devices());
        circuit->get_devices().update_device_groups();
    }

    void add(std::string const& name,
             std::vector<std::pair<std::string, std::string>> const& pins) {
        gc::expansion::full_device d(name, "");
        d.master = star_device::csType;
        for (auto const& [net, pin] : pins) {
            d.pins.emplace_back(net, pin);
        }
        granite::status status;
        ASSERT_NE(circuit->create_device(d, status), nullptr) << name;
    }

    gc::id id(std::string const& net) const {
        return circuit->get_names().lookup_id(gc::id::evNet, net);
    }
    gc::id device_id(std::string const& name) const {
        return circuit->get_names().lookup_id(gc::id::evDevice, name);
    }
    voltaic::devices::device* device(std::string const& name) const {
        return static_cast<voltaic::devices::device*>(
            circuit->get_topology_graph().find_device(device_id(name)).get_device());
    }

    voltaic_test::option_guard options;
    std::unique_ptr<gc::flattened> circuit;
    vo::output_id const dc_oid{4, "dc", "sweep", 1};
    vo::assertions registry;
    granite::scope scope;
};

} // namespace output_test
