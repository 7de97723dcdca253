// The level 3 kind's registration and tables, its model stage (the derived transconductance,
// the refused cards) and its set-up: the card's width and length for an instance without
// them, checked against the dimension limits; the effective width; the four internal nodes
// and the shunt; the sidewall's own potential; a repeated preparation; and the two debugging
// aids' formats.
#include "mos3_fixture.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/device_check.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter_table.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace mos3_test {
namespace {

namespace gc = granite::circuit;
using mos1_fixture::params;
using voltaic::plugin::device::mos3;
using voltaic_test::device_check;

// Positions in mos3::derived_values().
constexpr std::size_t csTbulkpotSw = 13;
constexpr std::size_t csWeff = 21;
constexpr std::size_t csTcjsw = 27;
constexpr std::size_t csGgpr = 32;
constexpr std::size_t csGdsr = 34;

device_check make_check(params const& card, params const& instance) {
    mos3_fixture::register_kinds();
    return device_check(mos3::csType, {"d", "g", "s", "b"}, instance, card);
}

mos3& as_mos(device_check& c) {
    return dynamic_cast<mos3&>(c.device());
}

TEST(mos3_tables, entries_defaults_and_aliases) {
    mos3_fixture::register_kinds();
    gc::parameter_table const& model = gc::devices::get_model_parameter_table(mos3::csType);
    EXPECT_EQ(model.get_num_real(), 60U);
    struct row {
        char const* name;
        std::uint64_t id;
        double value;
    };
    for (row const& r :
         {row{"level", 0, 3.0}, row{"theta", 33, 0.0}, row{"eta", 34, 0.0}, row{"kappa", 35, 0.2},
          row{"tnom", 36, 27.0}, row{"l", 43, 1e-4}, row{"w", 44, 1e-4}, row{"n", 47, 1.0},
          row{"pbsw", 49, 0.8}, row{"rds", 51, 3.4028234663852886e38}, row{"xqc", 54, 1.0},
          row{"wd", 55, 0.0}, row{"rmin", 59, 1e-6}}) {
        SCOPED_TRACE(r.name);
        gc::parameter const& p = model.get_parameter(r.name);
        EXPECT_EQ(p.id, r.id);
        EXPECT_EQ(p.get_default<double>(), r.value);
    }
    EXPECT_EQ(model.get_parameter("t_measured").id, 36U);
    EXPECT_EQ(model.get_parameter("minr").id, 59U);
    gc::parameter_table const& inst = gc::devices::get_instance_parameter_table(mos3::csType);
    EXPECT_EQ(inst.get_num_real(), 16U);
    EXPECT_EQ(inst.get_num_integer(), 2U);
    EXPECT_EQ(inst.get_parameter("nrg").id, 8U);
    EXPECT_EQ(inst.get_parameter("nrb").id, 9U);
    EXPECT_EQ(inst.get_parameter("mi").id, 15U);
    gc::device_info::manifest const& m = gc::device_info::manifest::lookup(mos3::csType);
    EXPECT_EQ(m.display_name, "MOS3 MOSFET");
    EXPECT_TRUE(gc::devices::has_model_preprocessor("mos3"));
}

// Without kp, uo or tox the card derives kp from the table's uo and tox.
TEST(mos3_model, derived_kp_and_refused_cards) {
    device_check plain = make_check({{"tnom", 27.0}}, {{"w", 1e-5}, {"l", 2e-6}});
    ASSERT_TRUE(plain.built()) << plain.failed_step();
    EXPECT_NEAR(plain.card()->get_double_parameter(mos3::evModKp), 2.0718863e-5, 1e-12);
    EXPECT_EQ(as_mos(plain).model_extra()->alpha, 0.0);
    struct row {
        char const* label;
        params card;
        char const* item;
    };
    for (row const& r : {row{"tox 0", {{"tox", 0.0}}, "TOX"}, row{"nsub", {{"nsub", 1e10}}, "NSUB"},
                         row{"pb 0", {{"pb", 0.0}}, "PB"}, row{"fc 1", {{"fc", 1.0}}, "FC"}}) {
        SCOPED_TRACE(r.label);
        voltaic_test::message_capture seen({"vlt/error"});
        params card = r.card;
        card.emplace_back("tnom", 27.0);
        device_check c = make_check(card, {{"w", 1e-5}, {"l", 2e-6}});
        EXPECT_FALSE(c.built());
        auto const errors = seen.with_id("DEVICE-26");
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_EQ(errors[0].args[1], r.item);
    }
}

// The card's w and l stand in for absent instance values; the effective width is w - 2 wd,
// and an instance whose width the diffusion eats is refused (DEVICE-19 "WEFF").
TEST(mos3_setup, geometry) {
    device_check c = make_check({{"tnom", 27.0}, {"w", 8e-6}, {"l", 3e-6}, {"wd", 1e-6}}, {});
    ASSERT_TRUE(c.built()) << c.failed_step();
    EXPECT_EQ(as_mos(c).get_value(mos3::evW), 8e-6);
    EXPECT_EQ(as_mos(c).get_value(mos3::evL), 3e-6);
    EXPECT_FALSE(as_mos(c).is_given(mos3::evW));
    EXPECT_NEAR(as_mos(c).derived_values()[csWeff], 6e-6, 1e-20);

    voltaic_test::message_capture seen({"vlt/error"});
    device_check narrow = make_check({{"tnom", 27.0}, {"wd", 10e-6}}, {{"w", 20e-6}});
    EXPECT_FALSE(narrow.built());
    auto const errors = seen.with_id("DEVICE-19");
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].args[2], "WEFF");
}

// The card's own width meets the dimension limits too: 0.005 um is below "minmos_dim"
// (0.01 um).
TEST(mos3_setup, a_card_width_beyond_the_limits) {
    voltaic_test::message_capture seen({"vlt/error", "vlt/message"});
    device_check c = make_check({{"tnom", 27.0}, {"w", 5e-9}}, {});
    EXPECT_FALSE(c.built());
    auto const dims = seen.with_id("DEVICE-30");
    ASSERT_EQ(dims.size(), 1U);
    EXPECT_EQ(dims[0].args[2], "W");
    EXPECT_EQ(seen.with_id("DEVICE-32").size(), 1U);
}

// A gate resistance below rmin counts as a short (DEVICE-40, no node g'); without rds there
// is no shunt; the bulk resistance makes b'.
TEST(mos3_setup, internal_nodes_and_shunt) {
    voltaic_test::message_capture seen({"vlt/warning"});
    device_check c = make_check({{"tnom", 27.0}, {"rg", 1e-9}, {"rb", 50.0}, {"rd", 10.0}},
                                {{"w", 1e-5}, {"l", 2e-6}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    auto const small = seen.with_id("DEVICE-40");
    ASSERT_EQ(small.size(), 1U);
    EXPECT_EQ(small[0].args[1], "RGeff/M");
    mos3& m = as_mos(c);
    EXPECT_EQ(m.node(mos3::csGi), m.node(mos3::csG));
    EXPECT_NE(m.node(mos3::csBi), m.node(mos3::csB));
    EXPECT_NE(m.node(mos3::csDi), m.node(mos3::csD));
    EXPECT_EQ(m.node(mos3::csSi), m.node(mos3::csS));
    EXPECT_EQ(m.derived_values()[csGdsr], 0.0);
    EXPECT_NE(m.state_bits() & mos3::evNoRds, 0U);
    EXPECT_DOUBLE_EQ(m.derived_values()[csGgpr], 1e9);

    device_check shunt = make_check({{"tnom", 27.0}, {"rds", 1e6}}, {{"w", 1e-5}, {"l", 2e-6}});
    ASSERT_TRUE(shunt.built());
    EXPECT_EQ(as_mos(shunt).derived_values()[csGdsr], 1e-6);
    EXPECT_EQ(as_mos(shunt).state_bits() & mos3::evNoRds, 0U);
}

// A given pbsw gives the sidewall its own potential (and capacitance); without it the
// sidewall shares the bottom's.
TEST(mos3_setup, sidewall_potential) {
    params const base = {{"tnom", 27.0}, {"cjsw", 3e-10}, {"pb", 0.8}};
    params with = base;
    with.emplace_back("pbsw", 0.6);
    device_check shared = make_check(base, {{"w", 1e-5}, {"l", 2e-6}, {"pd", 1e-5}});
    device_check own = make_check(with, {{"w", 1e-5}, {"l", 2e-6}, {"pd", 1e-5}, {"temp", 77.0}});
    ASSERT_TRUE(shared.built() && own.built());
    auto const a = as_mos(shared).derived_values();
    auto const b = as_mos(own).derived_values();
    EXPECT_EQ(a[csTbulkpotSw], a[12]);
    EXPECT_NE(b[csTbulkpotSw], b[12]);
    EXPECT_LT(b[csTbulkpotSw], b[12]);
    EXPECT_GT(b[csTcjsw], 0.0);
}

// A second preparation of the same record gives every value to the bit.
TEST(mos3_setup, preprocess_twice_is_identical) {
    device_check c = make_check({{"tnom", 27.0},
                                 {"nsub", 1e16},
                                 {"tox", 2e-8},
                                 {"rd", 10.0},
                                 {"cj", 2e-4},
                                 {"pbsw", 0.7},
                                 {"cjsw", 1e-10},
                                 {"trise", 3.0}},
                                {{"w", 1e-5}, {"l", 2e-6}, {"ad", 1e-11}, {"pd", 1e-5}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    auto const first = as_mos(c).derived_values();
    ASSERT_TRUE(as_mos(c).preprocess(300.15, nullptr).all_true);
    auto const second = as_mos(c).derived_values();
    for (std::size_t k = 0; k < first.size(); ++k) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(first[k]), std::bit_cast<std::uint64_t>(second[k]))
            << k;
    }
}

// print_stamps: the device, the pins' voltages and every slot under its label.
TEST(mos3_debug, print_stamps_format) {
    device_check c = make_check({{"tnom", 27.0}}, {{"w", 1e-5}, {"l", 2e-6}});
    ASSERT_TRUE(c.built());
    c.evaluate({"", {1, 2, 0, 0}}, device_check::evAll);
    std::vector<double> const x = c.solution({"", {1, 2, 0, 0}});
    testing::internal::CaptureStdout();
    as_mos(c).print_stamps(x.data());
    std::string const out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("d0 stamps:\nVIN EXTERNAL [D,G,S,B] = 1 2 0 0\nG Stamps: \n"
                       "MOSconductance_D = 0\n"),
              0U)
        << out;
    for (char const* label : {"\nMOSconductance_DS= ", "\nMOS_GMBS          = ",
                              "\nDC rhs:\nMOS_IDS = ", "\nC stamps:\nMOSdCBS  = ", "\nMOS_CSB  = ",
                              "\nCharge rhs:\nMOS_QBS  = ", "\nMOS_QDS  = "}) {
        EXPECT_NE(out.find(label), std::string::npos) << label;
    }
}

// debug_check_eval_state: nothing for ordinary values; each value out of bounds with its
// label, then the device under a rule of 35 equals signs.
TEST(mos3_debug, check_names_the_values_out_of_bounds) {
    device_check c = make_check({{"tnom", 27.0}}, {{"w", 1e-5}, {"l", 2e-6}});
    ASSERT_TRUE(c.built());
    c.evaluate({"", {1, 2, 0, 0}}, device_check::evAll);
    testing::internal::CaptureStdout();
    c.device().debug_check_eval_state(c.input());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // 3 V forward across the source junction without limiting: its current on the tangent is
    // far beyond 1e6 A.
    c.evaluate({"", {1, 2, 0, 3}}, device_check::evAll);
    testing::internal::CaptureStdout();
    c.device().debug_check_eval_state(c.input());
    std::string const out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("obMOSdIBS: "), 0U) << out;
    EXPECT_NE(out.find("\nd0\n" + std::string(35, '=') + "\n"), std::string::npos) << out;
}

} // namespace
} // namespace mos3_test
