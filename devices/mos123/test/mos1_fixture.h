// Level 1 MOSFET circuits set up as the engine does it (the basic elements' circuit fixture),
// with model cards made from parameter lists.
#pragma once

#include "controlled_fixture.h"

#include "voltaic/devpack_mos123/mos1.h"

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/models.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mos1_fixture {

namespace gc = granite::circuit;
using voltaic::plugin::device::mos1;
using params = std::vector<std::pair<std::string, double>>;

// The basic kinds and the level 1 kind, registered once per test program.
inline void register_kinds() {
    static bool const done = [] {
        controlled_test::register_kinds();
        mos1::init_device();
        return true;
    }();
    static_cast<void>(done);
}

class circuit : public controlled_test::test_circuit {
public:
    circuit() { register_kinds(); }

    // A card of the kind run through its preprocessor; its answer.
    bool model(std::string const& name, std::int32_t polarity, params const& values = {},
               granite::language::et_id dialect = granite::language::evIdVoltaic3) {
        auto& names = fc.get_names().get_map(gc::id::evModel);
        auto const& table = gc::devices::get_model_parameter_table(mos1::csType);
        gc::model* card =
            fc.get_models().create_model_full(names.add_name(name), table.get_num_real());
        card->set_name(name);
        card->set_language(dialect);
        card->set_polarity(polarity);
        card->set_parameter_table(&table);
        card->set_preprocessor(gc::devices::get_model_preprocessor(mos1::csType));
        for (auto const& [key, value] : values) {
            card->get_scope().set_param(key, value, false);
        }
        last_card = card;
        return card->extract_parameters(true);
    }

    void add_mos(std::string const& name, std::vector<std::string> const& nets,
                 std::string const& card, params const& values = {}) {
        gc::expansion::full_device d(name, "");
        d.master = mos1::csType;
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

    // The operating point as the basic fixture finds it, with room for the iterations the gate
    // limiting takes on a swing of several volts (each step of more than 2 vt is cut back to
    // 0.4 ln(1 + 2.5 step)).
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
        n.max_iterations = csMaxIterations;
        n.setup_node_tolerance_source("pointlocal", "pointlocal");
        bool const ok = n.loop();
        iterations = n.iterations;
        return ok;
    }
    static constexpr std::uint64_t csMaxIterations = 100;

    mos1& get(std::string const& name) { return device<mos1>(name); }

    gc::model* last_card = nullptr;
};

} // namespace mos1_fixture
