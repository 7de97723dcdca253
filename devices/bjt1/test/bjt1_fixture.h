// Transistor circuits set up and solved as the engine does it (the basic elements' circuit
// fixture), with model cards of the second bipolar family made from parameter lists and run through
// their preprocessor.
#pragma once

#include "controlled_fixture.h"

#include "voltaic/devpack_bjt1/bjt1.h"

#include <voltaic/base/device_input.h>

#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/models.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace bjt1_test {

using voltaic::plugin::device::bjt1;
using params = std::vector<std::pair<std::string, double>>;

inline void register_kinds() {
    static bool const done = [] {
        controlled_test::register_kinds();
        bjt1::init_device();
        return true;
    }();
    static_cast<void>(done);
}

// k/q·T at 300.15 K.
inline double thermal_voltage() {
    return 8.617086918058125e-5 * 300.15;
}

class circuit : public controlled_test::test_circuit {
public:
    circuit() { register_kinds(); }

    // A card of the kind; `accepted` receives its preprocessor's answer.
    granite::circuit::model*
    model(std::string const& name, params const& values,
          std::int32_t polarity = granite::circuit::model::evNType,
          granite::language::et_id dialect = granite::language::evIdVoltaic3,
          bool* accepted = nullptr) {
        namespace gc = granite::circuit;
        auto& names = fc.get_names().get_map(gc::id::evModel);
        auto const& table = gc::devices::get_model_parameter_table(bjt1::csType);
        gc::model* card = fc.get_models().create_model_full(
            names.add_name(name), table.get_num_real() + table.get_num_text());
        card->set_name(name);
        card->set_language(dialect);
        card->set_polarity(polarity);
        card->set_parameter_table(&table);
        card->set_preprocessor(gc::devices::get_model_preprocessor(bjt1::csType));
        for (auto const& [key, value] : values) {
            card->get_scope().set_param(key, value, false);
        }
        bool const ok = card->extract_parameters(true);
        if (accepted != nullptr) {
            *accepted = ok;
        }
        return card;
    }

    // A transistor on the nets c, b, e (and s when not empty); false when the record is refused.
    bool add_bjt1(std::string const& name, std::string const& collector, std::string const& base,
                  std::string const& emitter, std::string const& substrate, std::string const& card,
                  params const& values = {}) {
        granite::circuit::expansion::full_device d(name, "");
        d.master = bjt1::csType;
        d.model = card;
        d.language = granite::language::evIdVoltaic3;
        d.pins.emplace_back(collector, "c");
        d.pins.emplace_back(base, "b");
        d.pins.emplace_back(emitter, "e");
        if (!substrate.empty()) {
            d.pins.emplace_back(substrate, "s");
        }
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

    bjt1& get(std::string const& name) { return device<bjt1>(name); }
};

// The device input of a plain evaluation: the engine's junction gmin, no limiting.
inline voltaic::devices::device_input plain_input() {
    voltaic::devices::device_input in;
    in.device_gmin = 1e-12;
    in.mode_flags = 0;
    return in;
}

} // namespace bjt1_test
