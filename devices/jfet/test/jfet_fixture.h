// JFET circuits set up and solved as the engine does it (the basic elements' circuit fixture),
// with model cards of either kind made from parameter lists and run through their preprocessor,
// and single devices built by the device check fixture.
#pragma once

#include "controlled_fixture.h"
#include "voltaic_test/device_check.h"

#include "voltaic/devpack_jfet/jfet.h"
#include "voltaic/devpack_jfet/oxjfet.h"

#include <voltaic/base/device_input.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/models.h>

#include <string>
#include <utility>
#include <vector>

namespace jfet_test {

namespace gc = granite::circuit;
using voltaic::plugin::device::jfet;
using voltaic::plugin::device::oxjfet;
using params = std::vector<std::pair<std::string, double>>;

// The basic kinds and both JFET kinds, registered once per test program.
inline void register_kinds() {
    static bool const done = [] {
        controlled_test::register_kinds();
        jfet::init_device();
        oxjfet::init_device();
        return true;
    }();
    static_cast<void>(done);
}

// k/q·T at 300.15 K.
inline double thermal_voltage() {
    return 8.617086918058125e-5 * 300.15;
}

// One device of the kind on the nets d, g, s, b.
inline voltaic_test::device_check make_check(std::string const& kind, params const& card,
                                             params const& instance = {},
                                             std::int32_t polarity = gc::model::evNType,
                                             double kelvin = 300.15) {
    register_kinds();
    return voltaic_test::device_check(kind, {"d", "g", "s", "b"}, instance, card, polarity, true,
                                      granite::language::evIdVoltaic3, kelvin);
}

inline jfet& as_jfet(voltaic_test::device_check& c) {
    return static_cast<jfet&>(c.device());
}

class circuit : public controlled_test::test_circuit {
public:
    circuit() { register_kinds(); }

    // A card of the kind; its preprocessor's answer.
    bool model(std::string const& kind, std::string const& name, params const& values,
               std::int32_t polarity = gc::model::evNType) {
        auto& names = fc.get_names().get_map(gc::id::evModel);
        auto const& table = gc::devices::get_model_parameter_table(kind);
        gc::model* card =
            fc.get_models().create_model_full(names.add_name(name), table.get_num_real());
        card->set_name(name);
        card->set_language(granite::language::evIdVoltaic3);
        card->set_polarity(polarity);
        card->set_parameter_table(&table);
        card->set_preprocessor(gc::devices::get_model_preprocessor(kind));
        for (auto const& [key, value] : values) {
            card->get_scope().set_param(key, value, false);
        }
        return card->extract_parameters(true);
    }

    // A transistor of the kind on the nets d, g, s (and b when not empty).
    void add_jfet(std::string const& kind, std::string const& name,
                  std::vector<std::string> const& nets, std::string const& card,
                  params const& values = {}) {
        gc::expansion::full_device d(name, "");
        d.master = kind;
        d.model = card;
        d.language = granite::language::evIdVoltaic3;
        char const* const pin_names[] = {"d", "g", "s", "b"};
        for (std::size_t i = 0; i < nets.size(); ++i) {
            d.pins.emplace_back(nets[i], pin_names[i]);
        }
        for (auto const& [key, value] : values) {
            d.parameters.set_param(key, value, false);
        }
        granite::status status;
        ASSERT_NE(fc.create_device(d, status), nullptr);
        ASSERT_EQ(status.state, granite::status::evOk);
    }

    void source(std::string const& name, std::string const& p, std::string const& n, double volts) {
        two_pin(name, "vsource", p, n, {controlled_test::num("dc", volts)});
    }
    void resistor(std::string const& name, std::string const& p, std::string const& n,
                  double ohms) {
        two_pin(name, "resistor", p, n, {controlled_test::num("r", ohms)});
    }

    // The operating point as the basic fixture finds it, with room for the iterations the gate
    // limiting takes on a swing of several volts.
    bool solve() {
        if (!set_up() || !c.stamp_matrices() || !c.init_matrix(matrix, false)) {
            return false;
        }
        system.jacobian = &matrix;
        results = std::make_unique<voltaic::solver::results>(1, 1);
        results->size = c.equation_count;
        results->allocate_solution_mem();
        voltaic::newton::newton_op n(*results);
        n.init(&c, &system);
        n.max_iterations = 100;
        n.setup_node_tolerance_source("pointlocal", "pointlocal");
        bool const ok = n.loop();
        iterations = n.iterations;
        return ok;
    }

    jfet& get(std::string const& name) { return device<jfet>(name); }
};

} // namespace jfet_test
