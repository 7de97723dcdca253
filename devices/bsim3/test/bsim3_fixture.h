// BSIM3 circuits set up as the engine does it (the basic elements' circuit fixture), with model
// cards made from parameter lists and run through the card preprocessor.
#pragma once

#include "controlled_fixture.h"

#include "voltaic/devpack_bsim3/bsim3.h"
#include "voltaic/devpack_bsim3/bsim3_model_ids.h"

#include "voltaic_test/capture.h"

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/models.h>

#include <string>
#include <utility>
#include <vector>

namespace bsim3_fixture {

namespace gc = granite::circuit;
using voltaic::plugin::device::bsim3;
using voltaic::plugin::device::bsim3_mid;
using params = std::vector<std::pair<std::string, double>>;

// The basic kinds and the BSIM3 kind, registered once per test program.
inline void register_kinds() {
    static bool const done = [] {
        controlled_test::register_kinds();
        bsim3::init_device();
        return true;
    }();
    static_cast<void>(done);
}

// Whether any recorded line contains the text.
inline bool has_line(voltaic_test::message_capture const& log, std::string const& text) {
    for (std::string const& line : log.lines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}
inline std::size_t count_lines(voltaic_test::message_capture const& log, std::string const& text) {
    std::size_t n = 0;
    for (std::string const& line : log.lines()) {
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

class circuit : public controlled_test::test_circuit {
public:
    circuit() { register_kinds(); }

    // A card of the kind run through its preprocessor; its answer.
    bool model(std::string const& name, std::int32_t polarity, params const& values = {}) {
        auto& names = fc.get_names().get_map(gc::id::evModel);
        auto const& table = gc::devices::get_model_parameter_table(bsim3::csType);
        gc::model* card =
            fc.get_models().create_model_full(names.add_name(name), table.get_num_real());
        card->set_name(name);
        card->set_language(granite::language::evIdVoltaic3);
        card->set_polarity(polarity);
        card->set_parameter_table(&table);
        card->set_preprocessor(gc::devices::get_model_preprocessor(bsim3::csType));
        for (auto const& [key, value] : values) {
            card->get_scope().set_param(key, value, false);
        }
        last_card = card;
        return card->extract_parameters(true);
    }

    // A transistor on the nets d, g, s, b; its values in micrometres unless a unit is given.
    void add_mos(std::string const& name, std::vector<std::string> const& nets,
                 std::string const& card, params const& values = {}) {
        gc::expansion::full_device d(name, "");
        d.master = bsim3::csType;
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

    bsim3& get(std::string const& name) { return device<bsim3>(name); }

    gc::model* last_card = nullptr;
};

// The card of the reference runs: version 3.3, capMod 2, tnom 27 and a given threshold.
inline params reference_card(double vth0) {
    return {{"version", 3.3}, {"capmod", 2.0}, {"tnom", 27.0}, {"vth0", vth0}};
}

} // namespace bsim3_fixture
