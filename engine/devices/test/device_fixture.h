// A flattened circuit with the test device kinds, for the device tests: devices are created
// through the registry as the expansion would create them.
#pragma once

#include "voltaic/simulation/option_table.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/test_devices.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/util/status.h>
#include <osprey/options.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace devices_test {

using voltaic_test::cubic_device;
using voltaic_test::star_device;

class circuit_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        voltaic::register_options(osprey::options::instance());
        voltaic_test::register_test_devices();
        circuit = std::make_unique<granite::circuit::flattened>();
        circuit->add_subcircuit("", granite::circuit::subcircuit());
    }

    // An expanded device of a kind with (net, pin) connections and instance values.
    static granite::circuit::expansion::full_device
    expanded(std::string const& name, std::string const& kind,
             std::vector<std::pair<std::string, std::string>> const& pins,
             std::vector<std::pair<std::string, double>> const& values = {},
             std::string const& parent = "") {
        granite::circuit::expansion::full_device d(name, parent);
        d.master = kind;
        for (auto const& [net, pin] : pins) {
            d.pins.emplace_back(net, pin);
        }
        for (auto const& [key, value] : values) {
            d.parameters.set_param(key, value, false);
        }
        return d;
    }

    template <typename T>
    T* create(granite::circuit::expansion::device const& d, granite::status& status) {
        return static_cast<T*>(circuit->create_device(d, status));
    }
    template <typename T> T* create(granite::circuit::expansion::device const& d) {
        granite::status status;
        T* made = create<T>(d, status);
        EXPECT_EQ(status.state, granite::status::evOk) << d.name;
        return made;
    }

    // Compacts the containers and builds the group table, as the expansion's end does.
    void finish_expansion() {
        static_cast<void>(circuit->get_devices().optimize_devices());
        circuit->get_devices().update_device_groups();
    }

    granite::circuit::node* net(std::string const& name) {
        auto const& found = circuit->get_names().lookup_id(granite::circuit::id::evNet, name);
        return found.empty() ? nullptr : circuit->get_nodes().find_node(found);
    }

    std::unique_ptr<granite::circuit::flattened> circuit;
};

} // namespace devices_test
