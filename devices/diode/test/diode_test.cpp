// The diode against its closed forms: the characteristic in its three regions, the depletion
// capacitance, operating points solved by the engine, multiplicity, the overcurrent warnings,
// fixed bias and the checks of bad model cards and instances.
#include "diode_fixture.h"

#include "voltaic_test/option_guard.h"

#include <voltaic/circuit/save_restore.h>

#include <voltaic/circuit/capacitance_node.h>
#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/results.h>
#include <voltaic/devices/device_output.h>
#include <voltaic/devices/nodes.h>
#include <voltaic/devices/stored_values.h>
#include <voltaic/sources/breakpoints.h>
#include <voltaic/sources/function.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/parameter_table.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace diode_test {
namespace {

using voltaic::devices::device_input;

// V1 a 0 (so the anode is a circuit node) and one diode d1 a 0 with the card's values.
struct single {
    explicit single(params const& card, params const& instance = {},
                    std::string const& kind = "diode") {
        c.model("dmod", card, kind);
        c.source("v1", "a", "0", 0.0);
        EXPECT_TRUE(c.add_diode("d1", "a", "0", "dmod", instance, kind));
        EXPECT_TRUE(c.set_up());
    }
    diode& d() { return c.get("d1"); }
    // The static evaluation of one diode at the junction voltage v.
    diode& dc_at(double v) {
        std::vector<double> x = c.at("a", v);
        device_input const in = plain_input();
        d().evaluate_dc(x.data(), in);
        return d();
    }
    diode& all_at(double v) {
        std::vector<double> x = c.at("a", v);
        device_input const in = plain_input();
        d().evaluate_all(x.data(), in);
        return d();
    }
    circuit c;
};

TEST(diode_characteristic, closed_forms_with_gmin) {
    struct row {
        params card;
        double v;
        double current;
        double conductance; // 0: not checked
        char const* what;
    };
    // I = is (e^(v/vt) - 1) - is e^(-(v + bv')/vt) + gmin v, bv' = bv - vt ln(ibv/is).
    row const rows[] = {
        {{{"is", 1e-14}, {"n", 1.0}}, 0.6, 1.187974510e-4, 0.0, "forward 0.6 V"},
        {{{"is", 1e-14}, {"n", 1.0}}, 0.7, 5.674683447e-3, 0.21940313, "forward 0.7 V"},
        {{{"is", 1e-14}, {"n", 1.0}, {"bv", 5.0}, {"ibv", 1e-3}},
         -5.0,
         -1.00000000501e-3,
         0.0,
         "at the breakdown voltage"},
        {{{"is", 1e-14}, {"n", 1.0}}, -5.0, -1e-14 - 5e-12, 0.0, "reverse: -is plus gmin"},
    };
    for (row const& r : rows) {
        single s(r.card);
        diode& d = s.dc_at(r.v);
        EXPECT_LT(relative(d.junction_current(), r.current), 1e-9)
            << r.what << ": " << d.junction_current();
        if (r.conductance != 0.0) {
            EXPECT_LT(relative(d.junction_conductance(), r.conductance), 1e-8) << r.what;
        }
    }
}

TEST(diode_characteristic, regions_and_breakdown_edge) {
    single s({{"bv", 5.0}});
    double const bv = s.d().breakdown_voltage();
    // ibv 1e-3 far above is moves the knee down by vt ln(ibv/is).
    EXPECT_NEAR(bv, 5.0 - thermal_voltage() * std::log(1e-3 / 1e-14), 1e-12);
    EXPECT_EQ(s.dc_at(0.3).operating_region(), diode::evForward);
    EXPECT_EQ(s.dc_at(0.0).operating_region(), diode::evForward);
    EXPECT_EQ(s.dc_at(-1.0).operating_region(), diode::evReverse);
    EXPECT_EQ(s.dc_at(-bv).operating_region(), diode::evReverse);
    EXPECT_EQ(s.dc_at(-bv - 1e-3).operating_region(), diode::evBreakdown);
    // At 0 V the breakdown term is not reduced by 1: -is e^(-bv/vt).
    double const want = -1e-14 * std::exp(-bv / thermal_voltage());
    EXPECT_NEAR(s.dc_at(0.0).junction_current(), want, 1e-30);
}

TEST(diode_characteristic, straight_line_beyond_the_current_limits_never_nan) {
    single s({});
    double const vmax = s.d().forward_limit_voltage();
    ASSERT_TRUE(std::isfinite(vmax));
    double const g1 = s.dc_at(vmax + 1.0).junction_conductance();
    double const i1 = s.d().junction_current();
    double const i2 = s.dc_at(vmax + 2.0).junction_current();
    // Slope 1/rmin of the options (1e-6 Ω here), plus gmin.
    EXPECT_NEAR(g1, 1e6 + 1e-12, 1e-6);
    EXPECT_NEAR(i2 - i1, 1e6, 1e-3);
    for (double v : {1e3, 1e6, -1e6}) {
        EXPECT_TRUE(std::isfinite(s.dc_at(v).junction_current())) << v;
    }
}

TEST(diode_charge, depletion_capacitance_and_charge) {
    single s({{"cjo", 1e-12}, {"vj", 1.0}, {"m", 0.5}});
    diode& d = s.all_at(-1.0);
    EXPECT_LT(relative(d.junction_capacitance(), 7.0710678e-13), 1e-8);
    // Q = cjo vj (1 - (1 - v/vj)^(1-m)) / (1 - m).
    EXPECT_LT(relative(d.junction_charge(), 1e-12 * (1.0 - std::sqrt(2.0)) / 0.5), 1e-12);
    // Above fc·vj the capacitance continues linearly, joining the depletion form at fc·vj.
    double const below = s.all_at(0.5 - 1e-9).junction_capacitance();
    double const above = s.all_at(0.5 + 1e-9).junction_capacitance();
    EXPECT_LT(relative(above, below), 1e-6);
}

TEST(diode_charge, grading_of_one_takes_the_limit) {
    single s({{"cjo", 1e-12}, {"vj", 0.8}, {"m", 1.0}});
    diode& d = s.all_at(-0.8);
    // m = 1: Q = -cjo vj ln(1 - v/vj), C = cjo / (1 - v/vj).
    EXPECT_LT(relative(d.junction_charge(), -1e-12 * 0.8 * std::log(2.0)), 1e-12);
    EXPECT_LT(relative(d.junction_capacitance(), 0.5e-12), 1e-12);
    EXPECT_TRUE(std::isfinite(s.all_at(0.7).junction_charge()));
}

TEST(diode_op, five_volts_through_one_kilohm) {
    for (double rs : {0.0, 10.0}) {
        circuit c;
        c.model("dmod", {{"is", 1e-14}, {"rs", rs}});
        c.source("v1", "in", "0", 5.0);
        c.resistor("r1", "in", "out", 1000.0 - rs);
        ASSERT_TRUE(c.add_diode("d1", "out", "0", "dmod"));
        ASSERT_TRUE(c.solve()) << rs;
        diode& d = c.get("d1");
        EXPECT_EQ(d.has_internal_node(), rs != 0.0);
        // Total resistance 1 kΩ either way: the junction sits at 0.69286814 V (the Newton
        // iteration stops within a few nanovolts of it).
        double const junction = c.results->solutions[0][d.node(diode::csInternal)];
        EXPECT_NEAR(junction, 0.69286814, 5e-8) << rs;
        EXPECT_NEAR(c.v("out") - junction, rs * (5.0 - 0.69286814) / 1000.0, 1e-9) << rs;
    }
}

TEST(diode_multiplicity, m_two_equals_two_copies) {
    params const card{{"is", 1e-14}, {"rs", 10.0}, {"cjo", 1e-12}, {"tt", 1e-9}};
    circuit one;
    one.model("dmod", card);
    one.source("v1", "in", "0", 5.0);
    one.resistor("r1", "in", "out", 500.0);
    ASSERT_TRUE(one.add_diode("d1", "out", "0", "dmod", {{"m", 2.0}}));
    ASSERT_TRUE(one.solve());
    circuit two;
    two.model("dmod", card);
    two.source("v1", "in", "0", 5.0);
    two.resistor("r1", "in", "out", 500.0);
    ASSERT_TRUE(two.add_diode("d1", "out", "0", "dmod"));
    ASSERT_TRUE(two.add_diode("d2", "out", "0", "dmod"));
    ASSERT_TRUE(two.solve());
    EXPECT_NEAR(one.v("out"), two.v("out"), 1e-10);
    diode& m2 = one.get("d1");
    diode& a = two.get("d1");
    EXPECT_NEAR(m2.junction_current(), 2.0 * a.junction_current(), 1e-12);
    EXPECT_NEAR(m2.junction_voltage(), a.junction_voltage(), 1e-10);

    // One evaluation at the same voltage: all four values of two devices, in the full and
    // the right-hand-side passes alike.
    device_input const in = plain_input();
    std::vector<double> x1(one.c.equation_count + 2, 0.0);
    std::vector<double> x2(two.c.equation_count + 2, 0.0);
    x1[m2.node(diode::csInternal)] = 0.65;
    x2[a.node(diode::csInternal)] = 0.65;
    m2.evaluate_all(x1.data(), in);
    a.evaluate_all(x2.data(), in);
    EXPECT_DOUBLE_EQ(m2.junction_current(), 2.0 * a.junction_current());
    EXPECT_DOUBLE_EQ(m2.junction_conductance(), 2.0 * a.junction_conductance());
    EXPECT_DOUBLE_EQ(m2.junction_charge(), 2.0 * a.junction_charge());
    EXPECT_DOUBLE_EQ(m2.junction_capacitance(), 2.0 * a.junction_capacitance());
    x1[m2.node(diode::csInternal)] = 0.6;
    x2[a.node(diode::csInternal)] = 0.6;
    m2.evaluate_rhs(x1.data(), in);
    a.evaluate_rhs(x2.data(), in);
    EXPECT_DOUBLE_EQ(m2.junction_current(), 2.0 * a.junction_current());
    EXPECT_DOUBLE_EQ(m2.junction_charge(), 2.0 * a.junction_charge());
    m2.evaluate_charge_rhs(x1.data(), in);
    a.evaluate_charge_rhs(x2.data(), in);
    EXPECT_DOUBLE_EQ(m2.junction_charge(), 2.0 * a.junction_charge());
    // The series resistance is one per device: its stamp carries m, its own value does not.
    EXPECT_DOUBLE_EQ(m2.series_conductance(), a.series_conductance());
}

TEST(diode_limits, overcurrent_warned_once_beyond_and_once_back) {
    single s({});
    voltaic_test::message_capture seen;
    voltaic::analysis::breakpoints bp;
    device_input in = plain_input();
    double const vmax = s.d().forward_limit_voltage();
    double const volts[] = {0.5, vmax + 0.1, vmax + 0.2, vmax + 0.3, 0.6, 0.5};
    for (std::size_t k = 0; k < std::size(volts); ++k) {
        std::vector<double> x = s.c.at("a", volts[k]);
        s.d().evaluate_all(x.data(), in);
        in.time = 1e-9 * static_cast<double>(k + 1);
        s.d().accept_timepoint(x.data(), in, bp);
    }
    ASSERT_EQ(seen.with_id("DEVICE-37").size(), 1U);
    ASSERT_EQ(seen.with_id("DEVICE-38").size(), 1U);
    auto const up = seen.with_id("DEVICE-37")[0];
    EXPECT_EQ(up.args[0], "d1");
    EXPECT_EQ(up.args[1], "junction");
    EXPECT_EQ(up.args[2], "2n");
    EXPECT_EQ(seen.with_id("DEVICE-38")[0].args[2], "5n");
    // At an accepted DC point beyond the limit the warning is DEVICE-39, every time.
    std::vector<double> x = s.c.at("a", vmax + 0.1);
    s.d().evaluate_dc(x.data(), in);
    s.d().accept_dcpoint(x.data(), in);
    s.d().accept_dcpoint(x.data(), in);
    EXPECT_EQ(seen.with_id("DEVICE-39").size(), 2U);
}

// A parallel walk accepts a point through accept_own_timepoint and calls accept_timepoint
// only where that asks for it (in device order): the state kept and the messages are those of
// accept_timepoint alone, point for point, across the forward limit and back. The plain diode
// asks only while a limit message may be due; the variant, which sends none, never does.
TEST(diode_limits, own_accept_keeps_what_the_whole_accept_keeps) {
    for (char const* kind : {"diode", "diode_pspice"}) {
        SCOPED_TRACE(kind);
        bool const plain = std::string(kind) == "diode";
        double const vmax = single({}, {}, kind).d().forward_limit_voltage();
        double const volts[] = {0.5, vmax + 0.1, vmax + 0.2, 0.6, 0.5, 0.55};
        // Whether the own part asks for the whole accept: beyond the limit, and at the point
        // that comes back (its message, DEVICE-38, is due there).
        bool const asks[] = {false, true, true, true, false, false};
        std::vector<std::string> records[2];
        std::size_t messages[2] = {0, 0};
        for (int way = 0; way < 2; ++way) {
            single s({}, {}, kind);
            voltaic_test::message_capture seen;
            voltaic::analysis::breakpoints bp;
            device_input in = plain_input();
            for (std::size_t k = 0; k < std::size(volts); ++k) {
                SCOPED_TRACE(k);
                std::vector<double> x = s.c.at("a", volts[k]);
                s.d().evaluate_all(x.data(), in);
                in.time = 1e-9 * static_cast<double>(k + 1);
                if (way == 0) {
                    s.d().accept_timepoint(x.data(), in, bp);
                } else {
                    bool const more = s.d().accept_own_timepoint(in);
                    EXPECT_EQ(more, plain && asks[k]);
                    if (more)
                        s.d().accept_timepoint(x.data(), in, bp);
                }
                // The kept state, read before the next evaluation changes the device.
                auto const saved = s.d().save_restart_data();
                ASSERT_TRUE(saved.ok);
                ASSERT_EQ(saved.data.size(), 1U);
                records[way].push_back(saved.data.begin()->second);
            }
            messages[way] = seen.with_id("DEVICE-37").size() + seen.with_id("DEVICE-38").size();
        }
        EXPECT_EQ(records[0], records[1]);
        EXPECT_EQ(messages[0], messages[1]);
        EXPECT_EQ(messages[0], plain ? 2U : 0U);
    }
}

TEST(diode_limits, limited_step_is_reported_and_continued_linearly) {
    single s({});
    device_input in = plain_input();
    in.mode_flags = device_input::evLimiting;
    std::vector<double> x = s.c.at("a", 2.0);
    s.d().evaluate_dc(x.data(), in);
    diode& d = s.d();
    EXPECT_LT(d.junction_voltage(), 1.0);
    // The current continues along the tangent at the limited voltage to the requested one.
    double const tangent = d.junction_conductance() - 1e-12;
    EXPECT_GT(d.junction_current(), 0.0);
    EXPECT_TRUE(std::isfinite(tangent));
    voltaic::devices::device_output out;
    d.update_status(out);
    EXPECT_NE(out.flags & voltaic::devices::device_output::evLimited, 0U);
    EXPECT_NE(out.flags & voltaic::devices::device_output::evBeenLimited, 0U);
    EXPECT_EQ(out.limited_ids.size(), 1U);
    voltaic::devices::device_output again;
    d.update_status(again);
    EXPECT_NE(again.flags & voltaic::devices::device_output::evLimited, 0U);
    EXPECT_EQ(again.flags & voltaic::devices::device_output::evBeenLimited, 0U);
}

// A continued run starts its next point from the state the accepted point's last evaluation
// left (the junction voltage limiting starts from, the loads): the restart record holds the
// copy kept at the acceptance, not the state of a point solved after it, and gives it back to
// a diode of another circuit; a cut record is refused with RESTART-4 and a file without one
// keeps the evaluated state. Both variants.
TEST(diode_restart, the_accepted_state_comes_back_from_the_record) {
    for (char const* kind : {"diode", "diode_pspice"}) {
        SCOPED_TRACE(kind);
        single s({}, {}, kind);
        voltaic::analysis::breakpoints bp;
        device_input in = plain_input();
        in.mode_flags = device_input::evLimiting;
        std::vector<double> x = s.c.at("a", 0.62);
        s.d().evaluate_all(x.data(), in);
        s.d().accept_timepoint(x.data(), in, bp);
        double const vjunc = s.d().junction_voltage();
        double const ijunc = s.d().junction_current();
        // The words the record holds first and at 56 and 64 (files written before must read).
        std::uint64_t const leading[] = {
            std::bit_cast<std::uint64_t>(vjunc), std::bit_cast<std::uint64_t>(ijunc),
            std::bit_cast<std::uint64_t>(s.d().junction_conductance()),
            std::bit_cast<std::uint64_t>(s.d().junction_charge()),
            std::bit_cast<std::uint64_t>(s.d().junction_capacitance())};
        std::uint64_t const status = s.d().state_bits();
        auto const region = static_cast<std::uint32_t>(s.d().operating_region());
        x = s.c.at("a", 0.75); // the pending point an interrupt cut short
        s.d().evaluate_all(x.data(), in);
        ASSERT_NE(s.d().junction_voltage(), vjunc);
        auto const saved = s.d().save_restart_data();
        ASSERT_TRUE(saved.ok);
        ASSERT_EQ(saved.data.size(), 1U);
        std::string const& record = saved.data.begin()->second;
        ASSERT_EQ(record.size(), 88U) << "seven doubles and four words of 8 bytes";
        auto word = [&](std::size_t k) {
            std::uint64_t w = 0;
            for (std::size_t b = 0; b < 8; ++b) {
                w |= std::uint64_t{static_cast<unsigned char>(record[8 * k + b])} << (8 * b);
            }
            return w;
        };
        for (std::size_t k = 0; k < std::size(leading); ++k) {
            EXPECT_EQ(word(k), leading[k]) << "word " << k;
        }
        EXPECT_EQ(word(7), status);
        EXPECT_EQ(word(8), region);

        single t({}, {}, kind);
        t.all_at(0.1);
        voltaic::save_restore store;
        store.circuit_data[t.d().get_id()] = saved.data.begin()->second;
        ASSERT_TRUE(t.d().restore_restart_data(store));
        EXPECT_EQ(t.d().junction_voltage(), vjunc);
        EXPECT_EQ(t.d().junction_current(), ijunc);
        // The next evaluation limits from the restored voltage, as the saved diode's would.
        x = s.c.at("a", 1.5);
        single u({}, {}, kind);
        u.all_at(0.62);
        u.d().evaluate_all(x.data(), in);
        t.d().evaluate_all(x.data(), in);
        EXPECT_EQ(t.d().junction_voltage(), u.d().junction_voltage());
        EXPECT_EQ(t.d().junction_current(), u.d().junction_current());

        voltaic_test::message_capture seen;
        store.circuit_data[t.d().get_id()] = saved.data.begin()->second.substr(0, 40);
        EXPECT_FALSE(t.d().restore_restart_data(store));
        EXPECT_EQ(seen.with_id("RESTART-4").size(), 1U);
        store.circuit_data.clear();
        double const kept = t.d().junction_voltage();
        EXPECT_TRUE(t.d().restore_restart_data(store)) << "a file from before the record";
        EXPECT_EQ(t.d().junction_voltage(), kept);
    }
}

// The anode held at va and the cathode at vc by two sources.
struct biased {
    biased(double va, double vc, double rs, std::int32_t option) {
        osprey::options::instance().set_option_as<std::int32_t>("fixed_biased_dev", option);
        c.model("dmod", {{"is", 1e-14}, {"rs", rs}});
        c.source("va", "a", "0", va);
        c.source("vc", "c", "0", vc);
        EXPECT_TRUE(c.add_diode("d1", "a", "c", "dmod"));
        ok = c.solve();
    }
    circuit c;
    voltaic_test::message_capture seen;
    bool ok = false;
};

TEST(diode_fixed_bias, reverse_between_fixed_nodes) {
    for (double rs : {10.0, 0.0}) {
        biased b(0.0, 5.0, rs, 1);
        ASSERT_TRUE(b.ok) << rs;
        diode& d = b.c.get("d1");
        EXPECT_TRUE(d.inactive()) << rs;
        EXPECT_NE(d.state_bits() & diode::evFixedBiased, 0U) << rs;
        EXPECT_EQ(d.fixed_bias_voltage(), -5.0);
        EXPECT_FALSE(d.has_internal_node());
        // The whole bias lies on the junction: I = is (e^(-5/vt) - 1), about -is.
        EXPECT_NEAR(d.fixed_source_value(), -1e-14, 1e-24) << rs;
        EXPECT_EQ(b.seen.with_id("DIODE-3").size(), 1U) << rs;
        // While the sources are stepped, the constant current steps with them.
        device_input in = plain_input();
        in.mode_flags = device_input::evSourceScale;
        in.source_scale_ratio = 0.25;
        std::vector<double> x(circuit::csUnknowns, 0.0);
        d.evaluate_dc(x.data(), in);
        EXPECT_NEAR(d.fixed_source_value(), -0.25e-14, 1e-25);
        in.mode_flags = 0;
        d.evaluate_dc(x.data(), in);
        EXPECT_NEAR(d.fixed_source_value(), -1e-14, 1e-24);
    }
}

TEST(diode_fixed_bias, a_parameter_change_renews_the_constant_current) {
    biased b(0.0, 5.0, 10.0, 1);
    ASSERT_TRUE(b.ok);
    diode& d = b.c.get("d1");
    double const before = d.fixed_source_value();
    d.set_value(diode::evArea, 3.0, true);
    ASSERT_TRUE(d.preprocess(300.15, &b.c.fc).all_true);
    EXPECT_NEAR(d.fixed_source_value(), 3.0 * before, 1e-24);
}

TEST(diode_instances, a_second_preprocessing_decides_the_temperature_again) {
    single s({{"tnom", 27.0}});
    EXPECT_NEAR(s.d().temperature_kelvin(), 300.15, 1e-12);
    ASSERT_TRUE(s.d().preprocess(350.0, &s.c.fc).all_true);
    EXPECT_NEAR(s.d().temperature_kelvin(), 350.0, 1e-12);
    EXPECT_FALSE(s.d().is_given(diode::evTemp));
}

TEST(diode_fixed_bias, option_two_removes_and_zero_keeps) {
    {
        biased b(0.0, 5.0, 10.0, 2);
        ASSERT_TRUE(b.ok);
        EXPECT_TRUE(b.c.get("d1").inactive());
        EXPECT_EQ(b.c.get("d1").state_bits() & diode::evFixedBiased, 0U);
    }
    {
        biased b(0.0, 5.0, 10.0, 0);
        ASSERT_TRUE(b.ok);
        diode& d = b.c.get("d1");
        EXPECT_FALSE(d.inactive());
        EXPECT_TRUE(d.has_internal_node());
        EXPECT_NEAR(d.junction_current(), -1e-14 - 5e-12, 1e-18);
    }
}

TEST(diode_fixed_bias, forward_bias_is_a_topology_warning) {
    biased forward(1.0, 0.0, 10.0, 1);
    auto const found = forward.seen.with_id("TOPOLOGY-55");
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].args[0], "PN");
    EXPECT_EQ(found[0].args[1], "d1");
    EXPECT_FALSE(forward.c.get("d1").inactive());
    biased reverse(0.0, 1.0, 10.0, 1);
    EXPECT_TRUE(reverse.seen.with_id("TOPOLOGY-55").empty());
}

TEST(diode_cards, bad_model_cards) {
    struct row {
        params card;
        bool accepted;
        char const* id;       // the message expected, empty for none
        char const* argument; // its parameter name
    };
    row const rows[] = {
        {{{"eg", 0.05}}, false, "DEVICE-26", "EG"},
        {{{"fc", 0.96}}, false, "DEVICE-26", "FC"},
        {{{"fc", 0.95}}, true, "", ""},
        {{{"tnom", -300.0}}, false, "DEVICE-26", "TNOM"},
        {{{"m", 0.95}}, true, "DEVICE-26", "M"},
        {{{"af", 0.05}}, false, "DEVICE-26", "AF"},
        {{{"pt", -1.0}}, true, "DEVICE-26", "PT"},
        {{{"n", 0.0}}, false, "DEVICE-26", "N"},
        {{{"is", 0.0}}, false, "DEVICE-26", "IS"},
        {{{"vj", 0.0}}, false, "DEVICE-26", "VJ"},
        {{{"nbv", 0.0}}, false, "DEVICE-26", "NBV"},
        {{{"imelt", 0.0}}, false, "DEVICE-26", "IMELT"},
    };
    for (row const& r : rows) {
        circuit c;
        params card = r.card;
        card.emplace_back("tnom", 27.0);
        if (r.card[0].first == "tnom") {
            card.pop_back();
        }
        voltaic_test::message_capture seen;
        bool accepted = false;
        c.model("dmod", card, "diode", granite::language::evIdVoltaic3, &accepted);
        EXPECT_EQ(accepted, r.accepted) << r.card[0].first;
        auto const found = seen.with_id("DEVICE-26");
        if (std::string(r.id).empty()) {
            EXPECT_TRUE(found.empty()) << r.card[0].first;
            continue;
        }
        ASSERT_EQ(found.size(), 1U) << r.card[0].first;
        EXPECT_EQ(found[0].args[1], r.argument);
        EXPECT_EQ(found[0].channel, r.accepted ? "vlt/warning" : "vlt/error") << r.card[0].first;
    }
}

TEST(diode_cards, defaults_without_tnom_rs_and_pspice_ibv) {
    circuit c;
    voltaic_test::message_capture seen;
    bool accepted = false;
    granite::circuit::model* native =
        c.model("dn", {{"is", 1e-14}}, "diode", granite::language::evIdVoltaic3, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(seen.with_id("DEVICE-23").size(), 1U);
    EXPECT_EQ(seen.with_id("DIODE-2").size(), 1U);
    EXPECT_EQ(native->get_double_parameter(diode::evModIbv), 1e-3);
    granite::circuit::model* ps =
        c.model("dp", {{"tnom", 27.0}}, "diode", granite::language::evIdPspice);
    EXPECT_EQ(ps->get_double_parameter(diode::evModIbv), 1e-10);
}

TEST(diode_instances, bad_instances) {
    {
        circuit c;
        c.model("dmod", {{"tnom", 27.0}});
        c.source("v1", "a", "0", 1.0);
        ASSERT_TRUE(c.add_diode("d1", "a", "0", "dmod", {{"temp", -274.0}}));
        voltaic_test::message_capture seen;
        EXPECT_FALSE(c.set_up());
        auto const found = seen.with_id("DEVICE-24");
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(found[0].args[1], "diode");
        EXPECT_EQ(found[0].args[2], "d1");
    }
    {
        // The final temperature counts: t_abs on the card below absolute zero fails too.
        circuit c;
        c.model("dmod", {{"tnom", 27.0}, {"t_abs", -280.0}});
        c.source("v1", "a", "0", 1.0);
        ASSERT_TRUE(c.add_diode("d1", "a", "0", "dmod"));
        voltaic_test::message_capture seen;
        EXPECT_FALSE(c.set_up());
        EXPECT_EQ(seen.with_id("DEVICE-24").size(), 1U);
    }
    {
        circuit c;
        c.model("dmod", {{"tnom", 27.0}});
        c.source("v1", "a", "0", 1.0);
        ASSERT_TRUE(c.add_diode("d1", "a", "0", "dmod", {{"noise", 2.0}}));
        voltaic_test::message_capture seen;
        EXPECT_TRUE(c.set_up());
        EXPECT_EQ(seen.with_id("DEVICE-25").size(), 1U);
        EXPECT_EQ(c.get("d1").get_value_int(diode::evNoise), 1);
    }
    {
        circuit c;
        c.model("dmod", {{"tnom", 27.0}});
        voltaic_test::message_capture seen;
        EXPECT_FALSE(c.add_diode("d1", "a", "0", "dmod", {{"area", 0.0}}));
        EXPECT_EQ(seen.with_id("DEVICE-20.2").size(), 1U);
    }
}

TEST(diode_instances, temperature_from_circuit_trise_and_card) {
    struct row {
        params card;
        params instance;
        double celsius;
    };
    row const rows[] = {
        {{{"tnom", 27.0}}, {}, 27.0},
        {{{"tnom", 27.0}}, {{"trise", 5.0}}, 32.0},
        {{{"tnom", 27.0}, {"t_abs", 50.0}}, {}, 50.0},
        {{{"tnom", 27.0}, {"t_abs", 50.0}}, {{"trise", 5.0}}, 55.0},
        {{{"tnom", 27.0}, {"t_rel_global", 3.0}}, {}, 30.0},
        {{{"tnom", 27.0}}, {{"temp", 80.0}, {"trise", 5.0}}, 80.0},
    };
    for (row const& r : rows) {
        single s(r.card, r.instance);
        EXPECT_NEAR(s.d().temperature_kelvin() - 273.15, r.celsius, 1e-9);
        EXPECT_FALSE(s.d().is_given(diode::evTemp) && r.instance.empty());
    }
    // At 400 K with tnom 27 C: is grows as (T/Tnom)^pt e^(eg/vt (T/Tnom - 1)).
    single hot({{"tnom", 27.0}, {"is", 1e-14}}, {{"temp", 400.0 - 273.15}});
    double const t = 400.0;
    double const tn = 300.15;
    double const vt = 8.617086918058125e-5 * t;
    double const want = 1e-14 * std::pow(t / tn, 3.0) * std::exp(1.11 / vt * (t / tn - 1.0));
    EXPECT_LT(relative(hot.d().saturation_current(), want), 1e-12);
}

TEST(diode_instances, diodes_of_one_card_prepare_as_each_would_on_a_card_of_its_own) {
    // The card's values are read once for all its diodes; the area, the temperature and the
    // multiplicity each diode prepares with stay its own, in any order of the instances.
    params const card = {{"tnom", 27.0}, {"is", 1e-14}, {"rs", 2.0}, {"bv", 20.0}, {"cjo", 1e-12}};
    struct row {
        params instance;
        double celsius;
        double area;
        char const* why;
    };
    row const rows[] = {
        {{{"area", 3.0}, {"trise", 40.0}}, 67.0, 3.0, "an area and a rise above the circuit"},
        {{}, 27.0, 1.0, "the card alone, after a diode that changed everything"},
        {{{"temp", 120.0}, {"m", 2.0}}, 120.0, 1.0, "a temperature of its own, two in parallel"},
        {{{"area", 0.5}, {"temp", -20.0}}, -20.0, 0.5, "colder than the card's tnom"},
    };
    circuit c;
    c.model("dmod", card);
    c.source("v1", "a", "0", 0.0);
    auto name = [](std::size_t k) { return "d" + std::to_string(k); };
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        ASSERT_TRUE(c.add_diode(name(k), "a", "0", "dmod", rows[k].instance));
    }
    ASSERT_TRUE(c.set_up());
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        row const& r = rows[k];
        SCOPED_TRACE(r.why);
        single alone(card, r.instance);
        diode const& shared = c.get(name(k));
        diode const& own = alone.d();
        EXPECT_EQ(shared.temperature_kelvin(), own.temperature_kelvin());
        EXPECT_EQ(shared.saturation_current(), own.saturation_current());
        EXPECT_EQ(shared.breakdown_voltage(), own.breakdown_voltage());
        EXPECT_EQ(shared.series_conductance(), own.series_conductance());
        EXPECT_EQ(shared.critical_voltage(), own.critical_voltage());
        EXPECT_EQ(shared.forward_limit_voltage(), own.forward_limit_voltage());
        // The closed forms: the temperature, is·area·(T/Tnom)^3·e^(eg/vt·(T/Tnom - 1)) and the
        // series conductance area/rs.
        double const t = r.celsius + 273.15;
        EXPECT_NEAR(shared.temperature_kelvin(), t, 1e-9);
        double const ratio = t / 300.15;
        double const vt = 8.617086918058125e-5 * t;
        double const is =
            1e-14 * r.area * std::pow(ratio, 3.0) * std::exp(1.11 / vt * (ratio - 1.0));
        EXPECT_LT(relative(shared.saturation_current(), is), 1e-12);
        EXPECT_LT(relative(shared.series_conductance(), r.area / 2.0), 1e-12);
    }
}

TEST(diode_instances, temperature_and_area_are_checked_against_the_cards_rounded_bounds) {
    // Both sides are rounded to six digits before they compare: a bound a rounding step away
    // from the value warns of nothing, a bound a digit beyond warns once, and only the
    // quantity out of its own bounds is named.
    params const bounds = {{"tnom", 27.0},
                           {"tempmin", -40.0},
                           {"tempmax", 99.99999996},
                           {"areamin", 0.5},
                           {"areamax", 2.0}};
    struct row {
        params instance;
        char const* named; // the quantity warned of, empty for none
    };
    row const rows[] = {
        {{{"temp", 100.0}, {"area", 2.0000004}}, ""},
        {{{"temp", 100.001}}, "temp"},
        {{{"temp", -40.001}}, "temp"},
        {{{"temp", -39.99999996}, {"area", 0.49999999}}, ""},
        {{{"area", 2.00001}}, "area"},
        {{{"area", 0.4999}}, "area"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.instance[0].first + " " + std::to_string(r.instance[0].second));
        voltaic_test::message_capture seen;
        single s(bounds, r.instance);
        auto const found = seen.with_id("DEVICE-19");
        if (std::string(r.named).empty()) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(found[0].args[2], r.named);
    }
    voltaic_test::message_capture seen;
    single plain({{"tnom", 27.0}}, {{"temp", 1e6}, {"area", 1e6}});
    EXPECT_TRUE(seen.with_id("DEVICE-19").empty()) << "a card without bounds bounds nothing";
}

TEST(diode_setup, a_new_smallest_resistance_reaches_the_next_preprocessing) {
    // The option rmin bounds the forward current's slope (1/rmin) and drops a series
    // resistance below it (DEVICE-40); both follow a change of the option between two
    // preprocessings of the same diode.
    voltaic_test::option_guard const keep;
    single s({{"tnom", 27.0}, {"rs", 1e-4}});
    ASSERT_TRUE(s.d().has_internal_node());
    double const nvt = thermal_voltage();
    double const is = s.d().saturation_current();
    for (double const rmin : {1e-3, 1e-6, 1e-2}) {
        SCOPED_TRACE(rmin);
        osprey::options::instance().set_option_as<double>("rmin", rmin);
        voltaic_test::message_capture seen;
        ASSERT_TRUE(s.d().preprocess(300.15, &s.c.fc).all_true);
        EXPECT_LT(relative(s.d().forward_limit_voltage(), nvt * std::log(nvt / rmin / is)), 1e-12);
        EXPECT_EQ(seen.with_id("DEVICE-40").size(), rmin > 1e-4 ? 1U : 0U);
        EXPECT_EQ((s.d().state_bits() & diode::evRsIgnored) != 0, rmin > 1e-4);
    }
}

TEST(diode_cards, a_card_extracted_again_reaches_its_diodes) {
    // An extraction without the card's preprocessor (new global parameters) as well as one
    // with it: the diodes prepare with the new value, not with what the card held before.
    circuit c;
    granite::circuit::model* card = c.model("dmod", {{"tnom", 27.0}, {"is", 1e-14}});
    c.source("v1", "a", "0", 0.0);
    ASSERT_TRUE(c.add_diode("d1", "a", "0", "dmod", {{"area", 2.0}}));
    ASSERT_TRUE(c.set_up());
    diode& d = c.get("d1");
    EXPECT_EQ(d.saturation_current(), 2e-14);
    struct row {
        bool preprocessor;
        double is;
    };
    for (row const r : {row{false, 4e-14}, row{true, 9e-14}, row{false, 3e-14}}) {
        SCOPED_TRACE(r.preprocessor ? "with the preprocessor" : "without the preprocessor");
        card->get_scope().set_param("is", r.is, false);
        ASSERT_TRUE(card->extract_parameters(r.preprocessor));
        ASSERT_TRUE(d.preprocess(300.15, &c.fc).all_true);
        EXPECT_EQ(d.saturation_current(), 2.0 * r.is);
    }
}

TEST(diode_setup, stamps_initial_condition_and_capacitance_neighbours) {
    circuit c;
    c.model("dmod", {{"rs", 10.0}});
    c.source("v1", "a", "0", 1.0);
    ASSERT_TRUE(c.add_diode("d1", "a", "0", "dmod", {{"ic", 0.4}}));
    ASSERT_TRUE(c.add_diode("d2", "a", "0", "dmod", {{"ic", 0.5}}));
    ASSERT_TRUE(c.add_diode("d3", "a", "0", "dmod", {{"ic", 0.5}}));
    ASSERT_TRUE(c.set_up());
    diode& d1 = c.get("d1");
    EXPECT_TRUE(d1.has_internal_node());
    EXPECT_EQ(d1.linear_stamps.size(), 1U);
    EXPECT_EQ(d1.lists().nl_static_stamps.size(), 1U);
    EXPECT_EQ(d1.lists().nl_dynamic_stamps.size(), 1U);
    EXPECT_EQ(d1.lists().rhs_pairs.size(), 1U);
    EXPECT_EQ(d1.lists().charge_rhs_pairs.size(), 1U);
    voltaic::solver::initial_values ic;
    voltaic_test::message_capture seen;
    c.get("d1").get_initial_conditions(ic);
    c.get("d2").get_initial_conditions(ic);
    c.get("d3").get_initial_conditions(ic);
    EXPECT_EQ(seen.with_id("DEVICE-35").size(), 1U);
    ASSERT_EQ(ic.voltages.size(), 1U);
    EXPECT_EQ(ic.voltages.begin()->second.value, 0.5);
    voltaic::solver::capacitance_node node(d1.node(diode::csAnode));
    d1.get_shorted_cap_nodes(node, diode::csAnode);
    EXPECT_EQ(node.nodes.count(d1.node(diode::csInternal)), 1U);
}

TEST(diode_noise, densities_of_m_devices) {
    for (double m : {1.0, 3.0}) {
        SCOPED_TRACE(m);
        single s({{"rs", 10.0}, {"kf", 1e-16}, {"af", 1.5}}, {{"m", m}});
        diode& d = s.d();
        std::vector<double> x(circuit::csUnknowns, 0.0);
        x[d.node(diode::csInternal)] = 0.6;
        device_input const in = plain_input();
        d.evaluate_dc(x.data(), in);
        double const one = d.junction_current() / m; // one device, gmin included
        d.init_noise();
        voltaic::solver::results ac(1, 2);
        ac.size = circuit::csUnknowns;
        ac.allocate_solution_mem();
        ac.frequency = 100.0;
        // A unit transfer from the internal anode only: the shot and flicker sources reach the
        // output fully, the thermal source (anode to internal anode) with the same weight.
        ac.solutions[0][2 * d.node(diode::csInternal)] = 1.0;
        d.evaluate_noise(ac, in);
        EXPECT_NEAR(diode::noise::get_th_i(d, ac), m * 5.5224904e-23 * 300.15 * 0.1, 1e-30);
        EXPECT_NEAR(diode::noise::get_sh_i(d, ac), m * 3.2043836e-19 * one, 1e-30);
        EXPECT_LT(relative(diode::noise::get_fn_i(d, ac), m * 1e-16 * std::pow(one, 1.5) / 100.0),
                  1e-12);
        EXPECT_LT(relative(diode::noise::get_sh_v(d, ac), diode::noise::get_sh_i(d, ac)), 1e-12);
        double const total = diode::noise::get_th_v(d, ac) + diode::noise::get_sh_v(d, ac) +
                             diode::noise::get_fn_v(d, ac);
        EXPECT_LT(relative(diode::noise::get_total(d, ac), total), 1e-12);
    }
    single quiet({{"rs", 10.0}}, {{"noise", 0.0}});
    quiet.d().init_noise();
    voltaic::solver::results ac(1, 2);
    ac.size = circuit::csUnknowns;
    ac.allocate_solution_mem();
    quiet.d().evaluate_noise(ac, plain_input());
    EXPECT_EQ(diode::noise::get_sh_i(quiet.d(), ac), 0.0) << "noise 0 adds nothing";
}

TEST(diode_outputs, small_signal_admittance_and_readers) {
    single s({{"cjo", 1e-12}, {"tt", 1e-9}, {"rs", 10.0}});
    diode& d = s.d();
    std::vector<double> x(circuit::csUnknowns, 0.0);
    x[d.node(diode::csInternal)] = 0.6;
    d.evaluate_all(x.data(), plain_input());
    double const g = d.junction_conductance();
    double const cap = d.junction_capacitance();
    // C = tt·g_junction plus, above fc·vj = 0.5 V, the depletion capacitance's linear
    // continuation cjo/f2·(f3 + m v/vj) with f2 = 0.5^1.5, f3 = 1 - 1.5·0.5.
    double const diffusion = 1e-9 * (g - 1e-12);
    double const depletion = 1e-12 / std::pow(0.5, 1.5) * (0.25 + 0.5 * 0.6);
    EXPECT_LT(relative(cap, diffusion + depletion), 1e-9);
    voltaic::solver::results ac(1, 2);
    ac.size = circuit::csUnknowns;
    ac.allocate_solution_mem();
    ac.omega = 2.0 * M_PI * 1e6;
    std::uint64_t const a = d.node(diode::csAnode);
    std::uint64_t const i = d.node(diode::csInternal);
    ac.solutions[0][2 * a] = 1.0;     // V(a) = 1
    ac.solutions[0][2 * i + 1] = 0.5; // V(i) = 0.5 j
    std::complex<double> const vd(0.0, 0.5);
    std::complex<double> const want = (g + std::complex<double>(0.0, ac.omega * cap)) * vd;
    auto const got = diode::output_funcs::get_complex_current(d, ac);
    EXPECT_LT(std::abs(got - want), 1e-12 * std::abs(want));
    EXPECT_EQ(diode::output_funcs::get_complex_reverse_current(d, ac), -got);
    EXPECT_EQ(diode::output_funcs::get_complex_voltage(d, ac), std::complex<double>(1.0, 0.0));
    EXPECT_EQ(diode::output_funcs::get_complex_internal_voltage(d, ac), vd);
    EXPECT_EQ(diode::output_funcs::get_complex_power(d, ac), got);
    // The real readers at a DC point (no time history): id equals idc, icap 0.
    voltaic::solver::results dc(1, 1);
    dc.size = circuit::csUnknowns;
    dc.allocate_solution_mem();
    dc.solutions[0][a] = 0.7;
    dc.solutions[0][i] = 0.6;
    EXPECT_EQ(diode::output_funcs::get_internal_voltage(d, dc), 0.6);
    EXPECT_EQ(diode::output_funcs::get_voltage(d, dc), 0.7);
    EXPECT_EQ(diode::output_funcs::get_req(d, dc), 1.0 / g);
    EXPECT_EQ(diode::output_funcs::get_region_str(d, dc), "FORWARD-BIASED");
    EXPECT_NEAR(diode::output_funcs::get_temperature(d, dc), 27.0, 1e-12);
    EXPECT_EQ(diode::output_funcs::get_model_name(d, dc), "dmod");
}

TEST(diode_parameters, defaults_flags_functions_and_copies) {
    register_kinds();
    diode a;
    a.allocate_nodes();
    EXPECT_EQ(a.node_indices.size(), 3U);
    EXPECT_EQ(a.get_num_nodes(), 2);
    for (auto const& [name, p] :
         granite::circuit::devices::get_instance_parameter_table("diode").get_parameters()) {
        if (p.get_type() == granite::circuit::parameter::evReal) {
            a.set_value(p.id, p.get_default<double>(), false);
        } else {
            a.set_value(p.id, static_cast<std::int32_t>(p.get_default<int>()), false);
        }
    }
    EXPECT_EQ(a.get_value(diode::evArea), 1.0);
    EXPECT_EQ(a.get_value(diode::evTemp), -300.0);
    EXPECT_EQ(a.get_value(diode::evM), 1.0);
    EXPECT_EQ(a.get_value_int(diode::evNoise), 1);
    EXPECT_EQ(a.get_value_int(diode::evOff), 0);
    EXPECT_FALSE(a.is_given(diode::evM));
    a.set_value(diode::evM, 2.0, true);
    a.set_multiplicity(3.0);
    EXPECT_EQ(a.get_multiplicity(), 3.0);
    EXPECT_TRUE(a.is_given(diode::evM));
    EXPECT_THROW(static_cast<void>(a.is_given(5)), std::out_of_range);
    EXPECT_THROW(static_cast<void>(a.is_given_int(2)), std::out_of_range);
    EXPECT_THROW(a.set_value(5, 1.0, true), std::out_of_range);
    EXPECT_EQ(a.get_sweep_units(), "area");

    a.set_function_ptr(new voltaic::devices::function(voltaic::devices::function::evSin));
    EXPECT_EQ(a.state_bits() & diode::evPwlCharacteristic, 0U);
    a.set_function_ptr(new voltaic::devices::function(voltaic::devices::function::evPwl));
    EXPECT_NE(a.state_bits() & diode::evPwlCharacteristic, 0U);
    a.set_function_ptr(nullptr);
    EXPECT_NE(a.state_bits() & diode::evPwlCharacteristic, 0U) << "null keeps the function";
    std::int64_t const with_function = a.get_dev_mem_usage();
    diode b;
    b = a;
    EXPECT_EQ(b.get_multiplicity(), 3.0);
    EXPECT_NE(b.state_bits() & diode::evPwlCharacteristic, 0U);
    EXPECT_EQ(b.get_dev_mem_usage(), with_function);
    {
        diode c;
        c = b;
    }
    EXPECT_EQ(b.get_dev_mem_usage(), with_function) << "the shared function outlives a copy";
}

TEST(diode_parameters, aliases_reach_their_parameters) {
    circuit c;
    granite::circuit::model* card = c.model("dmod", {{"vj", 0.7},
                                                     {"tbv1", 1e-3},
                                                     {"minr", 1e-3},
                                                     {"cj0", 2e-12},
                                                     {"xti", 2.0},
                                                     {"tnom", 27.0}});
    EXPECT_EQ(card->get_double_parameter(diode::evModPhi), 0.7);
    EXPECT_EQ(card->get_double_parameter(diode::evModBvtc1), 1e-3);
    EXPECT_EQ(card->get_double_parameter(diode::evModRmin), 1e-3);
    EXPECT_EQ(card->get_double_parameter(diode::evModCjo), 2e-12);
    EXPECT_EQ(card->get_double_parameter(diode::evModPt), 2.0);
    c.source("v1", "a", "0", 0.0);
    ASSERT_TRUE(c.add_diode("d1", "a", "0", "dmod", {{"mi", 4.0}}));
    EXPECT_EQ(c.get("d1").get_multiplicity(), 4.0);
}

TEST(diode_parameters, set_up_reads_back_given_values_and_defaults_of_the_table) {
    register_kinds();
    // The plain diode takes its defaults in one sweep into its value arrays; the PSpice variant
    // walks its table through the setters. Both must end with the same values and marks.
    EXPECT_TRUE(voltaic::devices::values_read_back_as_set(typeid(diode)));
    EXPECT_FALSE(voltaic::devices::values_read_back_as_set(typeid(diode_pspice)));
    struct instance_case {
        char const* kind;
        params given;
    };
    std::vector<instance_case> const cases{
        {"diode", {}},
        {"diode", {{"area", 2.5}, {"off", 1.0}}},
        {"diode", {{"m", 3.0}, {"ic", 0.25}, {"temp", 40.0}, {"trise", 5.0}, {"noise", 0.0}}},
        {"diode_pspice", {{"area", 2.5}, {"off", 1.0}}},
    };
    auto const& table = granite::circuit::devices::get_instance_parameter_table("diode");
    for (instance_case const& k : cases) {
        circuit c;
        c.model("dmod", {{"tnom", 27.0}});
        c.source("v1", "a", "0", 1.0);
        ASSERT_TRUE(c.add_diode("d1", "a", "0", "dmod", k.given, k.kind)) << k.kind;
        diode& d = c.get("d1");
        for (auto const& [name, p] : table.get_parameters()) {
            auto const given = std::find_if(k.given.begin(), k.given.end(),
                                            [&](auto const& e) { return e.first == name; });
            bool const is_given = given != k.given.end();
            if (p.get_type() == granite::circuit::parameter::evReal) {
                double const expected = is_given ? given->second : p.get_default<double>();
                EXPECT_EQ(d.get_value(p.id), expected) << k.kind << " " << name;
                EXPECT_EQ(d.is_given(p.id), is_given) << k.kind << " " << name;
            } else {
                std::int32_t const expected =
                    is_given ? static_cast<std::int32_t>(given->second) : p.get_default<int>();
                EXPECT_EQ(d.get_value_int(p.id), expected) << k.kind << " " << name;
                EXPECT_EQ(d.is_given_int(p.id), is_given) << k.kind << " " << name;
            }
        }
    }
    // A given value out of range is still reported, once, beside defaults that pass.
    for (auto const& [name, value] : params{{"m", 0.5}, {"off", 2.0}, {"temp", -301.0}}) {
        circuit c;
        c.model("dmod", {{"tnom", 27.0}});
        voltaic_test::message_capture seen;
        EXPECT_FALSE(c.add_diode("d1", "a", "0", "dmod", {{name, value}})) << name;
        EXPECT_EQ(seen.with_id("DEVICE-20.2").size(), 1U) << name;
    }
}

TEST(diode_setup, without_a_card_and_small_series_resistance) {
    // No card: the model table's defaults (is 1e-14, n 1).
    single bare({{"is", 1e-14}});
    circuit c;
    c.source("v1", "a", "0", 0.0);
    ASSERT_TRUE(c.add_diode("d1", "a", "0", ""));
    ASSERT_TRUE(c.set_up());
    std::vector<double> x = c.at("a", 0.6);
    c.get("d1").evaluate_dc(x.data(), plain_input());
    bare.dc_at(0.6);
    EXPECT_DOUBLE_EQ(c.get("d1").junction_current(), bare.d().junction_current());
    // rs/area/m below the smallest resistance: dropped with DEVICE-40, no internal node.
    for (double const rs : {5e-7, 2e-6}) {
        voltaic_test::message_capture seen;
        single s({{"rs", rs}, {"tnom", 27.0}});
        EXPECT_EQ(seen.with_id("DEVICE-40").size(), rs < 1e-6 ? 1U : 0U) << rs;
        EXPECT_EQ(s.d().has_internal_node(), rs > 1e-6) << rs;
    }
}

TEST(diode_setup, partial_update_reset_and_suspicious_values) {
    single s({{"cjo", 1e-12}});
    diode& d = s.all_at(0.6);
    EXPECT_EQ(d.flags & voltaic::devices::device::evAlwaysEvaluate, 0U)
        << "takes part in the partial update";
    double const i0 = d.junction_current();
    double const q0 = d.junction_charge();
    std::vector<double> dx = s.c.at("a", 1e-3);
    d.update_dmu(dx.data());
    EXPECT_DOUBLE_EQ(d.junction_current(), i0 + d.junction_conductance() * 1e-3);
    EXPECT_DOUBLE_EQ(d.junction_charge(), q0 + d.junction_capacitance() * 1e-3);
    d.reset_state();
    EXPECT_EQ(d.junction_voltage(), 0.0);
    {
        voltaic_test::stdout_capture quiet;
        d.debug_check_eval_state(plain_input());
        EXPECT_EQ(quiet.text(), "") << "ordinary values are no suspects";
    }
    s.all_at(d.forward_limit_voltage() + 2.0); // 2e6 A along the limit line
    voltaic_test::stdout_capture out;
    d.debug_check_eval_state(plain_input());
    EXPECT_EQ(out.text().rfind("obDIOcd: ", 0), 0U) << out.text();
    EXPECT_NE(out.text().find("d1\n" + std::string(35, '=') + "\n"), std::string::npos)
        << out.text();
}

TEST(diode_pspice_variant, marks_an_internal_anode_behind_a_tiny_resistance) {
    for (double const rs : {0.0005, 0.002}) {
        single s({{"rs", rs}, {"tnom", 27.0}}, {}, "diode_pspice");
        voltaic::devices::nodes marks;
        s.d().get_nodes(marks);
        EXPECT_EQ(marks.flags.size(), rs < 1e-3 ? 1U : 0U) << rs;
    }
    single n04({{"n", 0.4}, {"tnom", 27.0}}, {}, "diode_pspice");
    EXPECT_NE(n04.d().flags & voltaic::devices::device::evAlwaysEvaluate, 0U);
}

TEST(diode_pspice_variant, high_injection_and_no_breakdown_without_bv) {
    single s({{"is", 1e-14}, {"ikf", 1e-3}}, {}, "diode_pspice");
    diode& d = s.dc_at(0.7);
    EXPECT_LT(relative(d.junction_current(), 2.196475196e-3), 1e-9) << d.junction_current();
    // Without bv no reverse voltage breaks the junction down.
    for (double v : {-1.0, -10.0, -1000.0}) {
        diode& r = s.dc_at(v);
        EXPECT_NEAR(r.junction_current(), -1e-14 + 1e-12 * v, 1e-20) << v;
        EXPECT_NE(r.operating_region(), diode::evBreakdown) << v;
    }
    // A negative voltage short of breakdown is never limited.
    device_input in = plain_input();
    in.mode_flags = device_input::evLimiting;
    std::vector<double> x = s.c.at("a", -20.0);
    s.d().evaluate_dc(x.data(), in);
    EXPECT_DOUBLE_EQ(s.d().junction_voltage(), -20.0);
    // The overcurrent and pn-junction checks do not reach the variant; its accepted points
    // only keep the state for the restart record, and warn of nothing beyond the limits.
    for (char const* group : {"check_pnjunc", "accept_dcpoint"}) {
        EXPECT_EQ(granite::circuit::devices::expand_device_group(group).count("diode_pspice"), 0U)
            << group;
        EXPECT_EQ(granite::circuit::devices::expand_device_group(group).count("diode"), 1U)
            << group;
    }
    voltaic_test::message_capture seen;
    voltaic::analysis::breakpoints bp;
    x = s.c.at("a", s.d().forward_limit_voltage() + 0.2);
    s.d().evaluate_all(x.data(), in);
    s.d().accept_timepoint(x.data(), in, bp);
    EXPECT_TRUE(seen.with_id("DEVICE-37").empty());
}

TEST(diode_pspice_variant, breakdown_with_bv_has_no_ibv_adjustment) {
    single s({{"is", 1e-14}, {"bv", 5.0}, {"ibv", 1e-3}}, {}, "diode_pspice");
    EXPECT_EQ(s.d().breakdown_voltage(), 5.0);
    diode& d = s.dc_at(-5.0);
    // irev = ibv e^(-(v + bv)/vt) = ibv at v = -bv; the forward terms give -is; ikf is large.
    EXPECT_LT(relative(d.junction_current(), -1e-3 - 1e-14 - 5e-12), 1e-9);
}

} // namespace
} // namespace diode_test
