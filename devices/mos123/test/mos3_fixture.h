// The basic kinds and the three levels, registered once per test program, and circuits of a
// level's transistors set up as the engine does it, with cards made from parameter lists.
#pragma once

#include "mos2_fixture.h"

#include "voltaic/devpack_mos123/mos3.h"

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <tbb/global_control.h>

namespace mos3_fixture {

// The static's initializer runs on the first call only, so each circuit can call this without
// registering a kind twice.
inline void register_kinds() {
    static bool const done = [] {
        mos2_fixture::register_kinds();
        voltaic::plugin::device::mos3::init_device();
        return true;
    }();
    static_cast<void>(done);
}

// A circuit of transistors of the kind Record.
template <class Record> class circuit : public controlled_test::test_circuit {
public:
    // Registration comes first because model() looks up the parameter table and preprocessor by
    // Record's type.
    circuit() { register_kinds(); }

    // Returns what extract_parameters reports, so a caller can see whether the card was accepted.
    // The values go into the card's scope before that call, which is why it comes last.
    bool model(std::string const& name, std::int32_t polarity, mos1_fixture::params const& values) {
        namespace gc = granite::circuit;
        auto& names = fc.get_names().get_map(gc::id::evModel);
        auto const& table = gc::devices::get_model_parameter_table(Record::csType);
        gc::model* card =
            fc.get_models().create_model_full(names.add_name(name), table.get_num_real());
        card->set_name(name);
        card->set_language(granite::language::evIdVoltaic3);
        card->set_polarity(polarity);
        card->set_parameter_table(&table);
        card->set_preprocessor(gc::devices::get_model_preprocessor(Record::csType));
        for (auto const& [key, value] : values) {
            card->get_scope().set_param(key, value, false);
        }
        return card->extract_parameters(true);
    }

    // Nets are matched to pins by position, in the order d, g, s, b, so at most four may be
    // passed. A failed assertion leaves only this function; the caller carries on.
    void add_mos(std::string const& name, std::vector<std::string> const& nets,
                 std::string const& card, mos1_fixture::params const& values) {
        granite::circuit::expansion::full_device d(name, "");
        d.master = Record::csType;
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

    Record& get(std::string const& name) { return device<Record>(name); }

    // A bank of `count` transistors, each pin through 1 kOhm to ground, evaluated at random
    // node voltages (every region, both modes) with `threads` threads: every slot's bits.
    std::vector<std::uint64_t> bank_slots(int count, int threads) {
        if (!built_) {
            for (int k = 0; k < count; ++k) {
                std::string const i = std::to_string(k);
                add_mos("m" + i, {"d" + i, "g" + i, "s" + i, "b" + i}, "bank",
                        {{"w", 5e-6}, {"l", 2e-6}, {"ad", 1e-11}, {"pd", 1e-5}});
                for (char const* pin : {"d", "g", "s", "b"}) {
                    // For k = 0 and pin "d" this makes resistor "rd0" from node "d0" to ground.
                    two_pin(std::string("r") + pin + i, "resistor", pin + i, "0",
                            {controlled_test::num("r", 1e3)});
                }
            }
            built_ = set_up() && c.stamp_matrices();
            // The extra entry is index 0, the ground, which is set back to 0 after the random
            // fill.
            x_.assign(c.equation_count + 1, 0.0);
            std::mt19937_64 random(20261231);
            std::uniform_real_distribution<double> volts(-3.0, 3.0);
            for (double& v : x_) {
                v = volts(random);
            }
            x_[0] = 0.0;
        }
        std::vector<std::uint64_t> bits;
        if (!built_) {
            return bits;
        }
        // The limit lasts until this object is destroyed at return, so it covers the evaluation
        // below.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        c.evaluate_all(x_.data(), false);
        for (int k = 0; k < count; ++k) {
            for (double v : get("m" + std::to_string(k)).slot_values()) {
                // Bit patterns tell 0.0 from -0.0 and let equal NaNs match, which comparing
                // doubles would not.
                bits.push_back(std::bit_cast<std::uint64_t>(v));
            }
        }
        return bits;
    }

private:
    bool built_ = false;
    // Node voltages drawn once and kept for every later evaluation.
    std::vector<double> x_;
};

} // namespace mos3_fixture
