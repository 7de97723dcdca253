// The level 2 kind's registration and tables, and its model stage: the derived transconductance
// and junction capacitance, the depletion-width constant, and the cards it refuses.
#include "mos2_fixture.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/device_check.h"

#include "voltaic/devpack_mos123/mos2.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter_table.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace mos2_test {
namespace {

namespace gc = granite::circuit;
using mos1_fixture::params;
using voltaic::plugin::device::mos2;
using voltaic_test::device_check;

void register_once() {
    mos2_fixture::register_kinds();
}

TEST(mos2_tables, entries_defaults_and_aliases) {
    register_once();
    gc::parameter_table const& model = gc::devices::get_model_parameter_table(mos2::csType);
    EXPECT_EQ(model.get_num_real(), 50U);
    struct row {
        char const* name;
        std::uint64_t id;
        double value;
    };
    for (row const& r : {row{"level", 0, 2.0}, row{"kp", 2, 2e-5}, row{"ucrit", 29, 1e4},
                         row{"uexp", 30, 0.0}, row{"vmax", 31, 0.0}, row{"neff", 32, 1.0},
                         row{"delta", 36, 0.0}, row{"tnom", 37, 27.0}, row{"rmin", 49, 1e-6}}) {
        SCOPED_TRACE(r.name);
        gc::parameter const& p = model.get_parameter(r.name);
        EXPECT_EQ(p.id, r.id);
        EXPECT_EQ(p.get_default<double>(), r.value);
    }
    EXPECT_EQ(model.get_parameter("t_measured").id, 37U);
    EXPECT_EQ(model.get_parameter("minr").id, 49U);
    gc::parameter_table const& inst = gc::devices::get_instance_parameter_table(mos2::csType);
    EXPECT_EQ(inst.get_num_real(), 14U);
    EXPECT_EQ(inst.get_num_integer(), 2U);
    EXPECT_EQ(inst.get_parameter("pd").id, 4U);
    EXPECT_EQ(inst.get_parameter("mi").id, 13U);
    gc::device_info::manifest const& m = gc::device_info::manifest::lookup(mos2::csType);
    EXPECT_EQ(m.display_name, "MOS2 MOSFET");
    ASSERT_EQ(m.pins.pins.size(), 4U);
    EXPECT_EQ(m.pins.pins[3].name, "b");
    EXPECT_EQ(gc::devices::get_device_types().count("mos2"), 1U);
    EXPECT_TRUE(gc::devices::has_model_preprocessor("mos2"));
}

// Without kp, uo or tox the card derives kp = 600 cm²/Vs · 3.45314379969e-4 F/m² · 1e-4
// (the table's 2e-5 is never used); cj follows from nsub and pb, yet a junction takes only a
// given cj, so the drain's bottom capacitance stays 0.
TEST(mos2_model, derived_values) {
    register_once();
    device_check plain(mos2::csType, {}, {{"w", 1e-5}, {"l", 2e-6}}, {{"tnom", 27.0}});
    ASSERT_TRUE(plain.built()) << plain.failed_step();
    EXPECT_NEAR(plain.card()->get_double_parameter(mos2::evModKp), 2.0718863e-5, 1e-12);
    EXPECT_FALSE(plain.card()->is_user_parameter(mos2::evModKp));
    EXPECT_EQ(dynamic_cast<mos2&>(plain.device()).model_extra2()->xd, 0.0);

    device_check doped(mos2::csType, {}, {{"w", 1e-5}, {"l", 2e-6}, {"ad", 1e-11}},
                       {{"tnom", 27.0}, {"nsub", 1e16}, {"pb", 0.8}});
    ASSERT_TRUE(doped.built()) << doped.failed_step();
    EXPECT_NEAR(doped.card()->get_double_parameter(mos2::evModCj),
                std::sqrt(1.6597796040252483e-23 * 1e16 / 1.6), 1e-12);
    auto const& d = dynamic_cast<mos2&>(doped.device());
    EXPECT_EQ(d.derived_values()[9], 0.0); // czbd
    EXPECT_NEAR(d.model_extra2()->xd, std::sqrt(1293.1574608071267 / 1e16), 1e-20);
}

// Cards the stage refuses, each with its message (an error makes the model fail); a grading
// coefficient of 1 passes, its depletion charge the logarithmic limit.
TEST(mos2_model, bad_cards) {
    register_once();
    struct row {
        char const* label;
        params card;
        char const* item;
        char const* relation;
    };
    for (row const& r :
         {row{"tox 0", {{"tox", 0.0}}, "TOX", "<="},
          row{"nsub below ni", {{"nsub", 1e10}}, "NSUB", "<"},
          row{"pb 0", {{"pb", 0.0}}, "PB", "<="}, row{"fc 1", {{"fc", 1.0}}, "FC", ">="}}) {
        SCOPED_TRACE(r.label);
        voltaic_test::message_capture seen({"vlt/error"});
        params card = r.card;
        card.emplace_back("tnom", 27.0);
        device_check c(mos2::csType, {}, {{"w", 1e-5}, {"l", 2e-6}}, card);
        EXPECT_FALSE(c.built());
        auto const errors = seen.with_id("DEVICE-26");
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_EQ(errors[0].args[1], r.item);
        EXPECT_EQ(errors[0].args[3], r.relation);
    }
    device_check graded(mos2::csType, {}, {{"w", 1e-5}, {"l", 2e-6}, {"ad", 1e-11}},
                        {{"tnom", 27.0}, {"cj", 2e-4}, {"mj", 1.0}});
    ASSERT_TRUE(graded.built()) << graded.failed_step();
    graded.evaluate({"reverse", {2, 0, 0, -1, 2, 0}}, device_check::evAll);
    auto const s = dynamic_cast<mos2&>(graded.device()).slot_values();
    // qbd = czbd pb ln(1 + 1/pb): finite, negative for a reverse bias of 3 V.
    EXPECT_TRUE(std::isfinite(s[26]));
    EXPECT_LT(s[26], 0.0);
}

} // namespace
} // namespace mos2_test
