// A flattened circuit in which the basic elements are created through the registry as the
// expansion creates them, with model cards made from parameter lists and the engine's option
// table registered (and restored after each test).
#pragma once

#include "voltaic/devpack_common/bias_resistor.h"
#include "voltaic/devpack_common/capacitor.h"
#include "voltaic/devpack_common/inductor.h"
#include "voltaic/devpack_common/nonlinear_capacitor.h"
#include "voltaic/devpack_common/resistor.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <voltaic/circuit/stamp.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/models.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/util/status.h>
#include <osprey/options.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace passive_test {

using params = std::vector<std::pair<std::string, double>>;

// The kinds of the plug-in, registered once per test program.
inline void register_kinds() {
    static bool const done = [] {
        voltaic::plugin::device::bias_resistor::init_device();
        voltaic::plugin::device::capacitor::init_device();
        voltaic::plugin::device::inductor::init_device();
        voltaic::plugin::device::nonlinear_capacitor::init_device();
        voltaic::plugin::device::resistor::init_device();
        return true;
    }();
    static_cast<void>(done);
}

class passive_circuit : public ::testing::Test {
protected:
    void SetUp() override {
        register_kinds();
        circuit = std::make_unique<granite::circuit::flattened>();
        circuit->add_subcircuit("", granite::circuit::subcircuit());
    }

    template <typename T> static void set(std::string const& name, T value) {
        osprey::options::instance().set_option_as<T>(name, value);
    }

    // A model card of the kind with the parameters the netlist gives, its preprocessor run
    // as the circuit's card extraction runs it. `accepted` receives the preprocessor's answer.
    granite::circuit::model* make_model(std::string const& name, std::string const& kind,
                                        params const& values, bool* accepted = nullptr) {
        auto& names = circuit->get_names().get_map(granite::circuit::id::evModel);
        auto const& table = granite::circuit::devices::get_model_parameter_table(kind);
        granite::circuit::model* card =
            circuit->get_models().create_model_full(names.add_name(name), 64);
        card->set_name(name);
        card->set_parameter_table(&table);
        card->set_preprocessor(granite::circuit::devices::get_model_preprocessor(kind));
        for (auto const& [key, value] : values) {
            card->get_scope().set_param(key, value, false);
        }
        bool const ok = card->extract_parameters(true);
        if (accepted != nullptr) {
            *accepted = ok;
        }
        return card;
    }

    // The expanded record of an instance between nets p and n.
    static granite::circuit::expansion::full_device
    instance(std::string const& name, std::string const& kind, params const& values,
             std::string const& model = {}, std::string const& p = "a",
             std::string const& n = "0") {
        granite::circuit::expansion::full_device d(name, "");
        d.master = kind;
        d.model = model;
        d.pins.emplace_back(p, "p");
        d.pins.emplace_back(n, "n");
        for (auto const& [key, value] : values) {
            d.parameters.set_param(key, value, false);
        }
        return d;
    }

    template <typename T> T* create(granite::circuit::expansion::device const& d) {
        granite::status status;
        auto* made = dynamic_cast<T*>(circuit->create_device(d, status));
        EXPECT_NE(made, nullptr) << d.name;
        EXPECT_EQ(status.state, granite::status::evOk) << d.name;
        return made;
    }

    // The engine's set-up of one device up to its stamps.
    template <typename T> bool set_up(T& d, double kelvin = 300.15) {
        bool const ok = d.preprocess(kelvin, circuit.get()).all_true;
        if (ok) {
            d.create_internal_nodes(circuit.get());
            static_cast<void>(d.get_stamp(store, circuit.get()));
        }
        return ok;
    }

    voltaic_test::option_guard options;
    std::unique_ptr<granite::circuit::flattened> circuit;
    voltaic::solver::stamps store;
};

// "id" of each message, in order.
inline std::vector<std::string> ids(voltaic_test::message_capture const& c) {
    std::vector<std::string> out;
    for (auto const& m : c.seen) {
        out.push_back(m.id);
    }
    return out;
}

} // namespace passive_test
