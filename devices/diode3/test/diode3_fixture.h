// diode3 circuits set up and solved as the engine does it (the basic elements' circuit
// fixture), with model cards made from parameter lists and run through their preprocessor, and
// single diodes evaluated at a chosen junction voltage.
#pragma once

#include "controlled_fixture.h"

#include "voltaic/devpack_diode3/diode3.h"
#include "voltaic/devpack_diode3/diode_spectre.h"

#include <voltaic/base/device_input.h>

#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/models.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace diode3_test {

using voltaic::plugin::device::diode3;
using voltaic::plugin::device::diode_spectre;
using params = std::vector<std::pair<std::string, double>>;

inline void register_kinds() {
    static bool const done = [] {
        controlled_test::register_kinds();
        diode3::init_device();
        diode_spectre::init_device();
        return true;
    }();
    static_cast<void>(done);
}

// k/q·T at 300.15 K, the thermal voltage of the closed forms.
inline double thermal_voltage() {
    return 8.617086918058125e-5 * 300.15;
}

class circuit : public controlled_test::test_circuit {
public:
    circuit() { register_kinds(); }

    // A model card of the kind; `accepted` receives its preprocessor's answer.
    granite::circuit::model*
    model(std::string const& name, params const& values, std::string const& kind = "diode3",
          granite::language::et_id dialect = granite::language::evIdVoltaic3,
          bool* accepted = nullptr) {
        namespace gc = granite::circuit;
        auto& names = fc.get_names().get_map(gc::id::evModel);
        auto const& table = gc::devices::get_model_parameter_table(kind);
        gc::model* card = fc.get_models().create_model_full(names.add_name(name), 128);
        card->set_name(name);
        card->set_language(dialect);
        card->set_parameter_table(&table);
        if (gc::devices::has_model_preprocessor(kind)) {
            card->set_preprocessor(gc::devices::get_model_preprocessor(kind));
        }
        for (auto const& [key, value] : values) {
            card->get_scope().set_param(key, value, false);
        }
        bool const ok = card->extract_parameters(true);
        if (accepted != nullptr) {
            *accepted = ok;
        }
        return card;
    }

    // A diode from anode a to cathode k; false when the netlist record is refused.
    bool add_diode(std::string const& name, std::string const& a, std::string const& k,
                   std::string const& card, params const& values = {},
                   std::string const& kind = "diode3") {
        granite::circuit::expansion::full_device d(name, "");
        d.master = kind;
        d.model = card;
        d.language = granite::language::evIdVoltaic3;
        d.pins.emplace_back(a, "p");
        d.pins.emplace_back(k, "n");
        for (auto const& [key, value] : values) {
            d.parameters.set_param(key, value, false);
        }
        granite::status status;
        return fc.create_device(d, status) != nullptr && status.state == granite::status::evOk;
    }

    void source(std::string const& name, std::string const& p, std::string const& n, double volts) {
        two_pin(name, "vsource", p, n, {controlled_test::num("dc", volts)});
    }
    void resistor(std::string const& name, std::string const& p, std::string const& n,
                  double ohms) {
        two_pin(name, "resistor", p, n, {controlled_test::num("r", ohms)});
    }

    diode3& get(std::string const& name) { return device<diode3>(name); }

    // Room for every unknown of the small circuits here.
    static constexpr std::size_t csUnknowns = 64;
};

// The device input of a plain evaluation: the engine's junction gmin, no limiting.
inline voltaic::devices::device_input plain_input() {
    voltaic::devices::device_input in;
    in.device_gmin = 1e-12;
    in.mode_flags = 0;
    return in;
}

inline double relative(double got, double want) {
    return std::fabs(got - want) / std::fabs(want);
}

// V1 a 0 (so the anode is a circuit node) and one diode d1 a 0 with the card's values.
struct single {
    explicit single(params const& card, params const& instance = {},
                    std::string const& kind = "diode3") {
        c.model("dmod", card, kind);
        c.source("v1", "a", "0", 0.0);
        ok = c.add_diode("d1", "a", "0", "dmod", instance, kind) && c.set_up();
    }
    diode3& d() { return c.get("d1"); }
    // A solution with the junction (internal anode to cathode) at v.
    std::vector<double> at(double v) {
        std::vector<double> x(circuit::csUnknowns, 0.0);
        x[d().node(diode3::csAnode)] = v;
        x[d().node(diode3::csInternal)] = v;
        return x;
    }
    diode3& dc_at(double v) {
        std::vector<double> x = at(v);
        d().evaluate_dc(x.data(), plain_input());
        return d();
    }
    diode3& all_at(double v) {
        std::vector<double> x = at(v);
        d().evaluate_all(x.data(), plain_input());
        return d();
    }
    circuit c;
    bool ok = false;
};

} // namespace diode3_test
