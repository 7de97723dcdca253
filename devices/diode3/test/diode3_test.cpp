// The diode3 against its closed forms: the characteristic with its breakdown adjustment and
// current limits, the depletion charge in each capacitance mode, geometry and temperature
// levels, operating points solved by the engine, the multiplicity, the limit warnings, the
// derivative check, and the checks of bad cards and instances.
#include "diode3_fixture.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/device_check.h"

#include <voltaic/circuit/capacitance_node.h>
#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/results.h>
#include <voltaic/circuit/save_restore.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/devices/device_output.h>
#include <voltaic/devices/noise_data.h>
#include <voltaic/sources/breakpoints.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/parameter_table.h>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>

namespace diode3_test {
namespace {

using voltaic::devices::device_input;

// The expected current is checked twice, once against a literal and once against the formula. At
// 0.6 V the gmin share is 6e-13 A, about 5e-9 of the total, so even the looser bound of 1e-9
// notices a junction current that leaves gmin out.
TEST(diode3_characteristic, closed_forms_with_gmin) {
    double const vt = thermal_voltage();
    double const is = 1e-14;
    {
        single s({{"level", 3.0}, {"is", is}});
        ASSERT_TRUE(s.ok);
        // is (e^(0.6/vt) - 1) + gmin 0.6
        EXPECT_LT(relative(s.dc_at(0.6).junction_current(), 1.187974510e-4), 1e-9);
        // The literal above fixes the thermal voltage by its number, while this tighter bound
        // takes vt from thermal_voltage(). A change of the constant on one side only shows up in
        // one of the two.
        EXPECT_LT(relative(s.dc_at(0.6).junction_current(),
                           is * (std::exp(0.6 / vt) - 1.0) + 1e-12 * 0.6),
                  1e-12);
        // vcrit = vt ln(vt / (sqrt 2 is))
        EXPECT_NEAR(s.d().critical_voltage(), 0.7302681, 1e-7);
        // 0.0 stands for a card without breakdown. A bare comparison of v with -bv would then put
        // every negative voltage into breakdown, so the loop below holds the region off
        // evBreakdown as far as -10 V.
        EXPECT_EQ(s.d().effective_breakdown_voltage(), 0.0);
        for (double v : {-10.0, -1.0, 0.0, 0.5}) {
            EXPECT_NE(s.dc_at(v).operating_region(), diode3::evBreakdown) << v;
        }
        EXPECT_EQ(s.dc_at(-1.0).operating_region(), diode3::evReverse);
        // Zero volts belongs to the forward region; the reverse region starts strictly below it.
        EXPECT_EQ(s.dc_at(0.0).operating_region(), diode3::evForward);
    }
    {
        single s({{"level", 3.0}, {"is", is}, {"vb", 5.0}, {"ibv", 1e-3}});
        ASSERT_TRUE(s.ok);
        // The exponential of the breakdown is shifted so that it carries ibv at -vb. Here vt
        // ln(1e-3/1e-14) is 0.6551 V and the factor 1 - e^(-5/vt) is 1 to double precision, so the
        // effective voltage is 5 - 0.6551 = 4.3449 V.
        double const bv = 5.0 - vt * std::log(1e-3 / ((1.0 - std::exp(-5.0 / vt)) * is));
        EXPECT_NEAR(s.d().effective_breakdown_voltage(), bv, 1e-12);
        EXPECT_NEAR(bv, 4.3449006, 1e-7);
        diode3& d = s.dc_at(-5.0);
        // At -5 V three parts add up: ibv = 1e-3 A, gmin times 5 V = 5e-12 A and is = 1e-14 A,
        // together 1.00000000501e-3 A. The gmin part is 5e-9 of the whole and so lies above the
        // bound.
        EXPECT_LT(relative(d.junction_current(), -1.00000000501e-3), 1e-9);
        EXPECT_EQ(d.operating_region(), diode3::evBreakdown);
        // -4.0 V is still short of the effective breakdown voltage of -4.345 V, so the region has
        // to follow the adjusted value.
        EXPECT_EQ(s.dc_at(-4.0).operating_region(), diode3::evReverse);
    }
}

// Above v_lin the exponential is replaced by its tangent. The test fixes where the tangent begins,
// from the slope or from imelt, and shows that the current neither jumps there nor overflows far
// beyond.
TEST(diode3_characteristic, tangent_beyond_the_limit_is_continuous) {
    double const vt = thermal_voltage();
    {
        // Without imelt the tangent's slope is 1/rmin (1e-6 ohm).
        single s({{"is", 1e-14}});
        ASSERT_TRUE(s.ok);
        // The limit lies where the slope is/vt e^(v/vt) reaches 1e6 S. Solved for v this is vt
        // ln(vt 1e6/is), with 0.025864 for vt about 1.0966 V.
        double const vlim = s.d().forward_limit().v_lin;
        EXPECT_NEAR(vlim, vt * std::log(vt * 1e6 / 1e-14), 1e-12);
        EXPECT_NEAR(vlim, 1.0965589, 1e-7);
        // nextafter gives the largest double below the limit, which is still on the exponential,
        // while the limit itself already counts as linearised. The flag describes the last
        // evaluation, so each check of it has to follow its own dc_at directly.
        double const below = s.dc_at(std::nextafter(vlim, 0.0)).junction_current();
        EXPECT_FALSE(s.d().forward_limit().linearised);
        double const at = s.dc_at(vlim).junction_current();
        EXPECT_TRUE(s.d().forward_limit().linearised);
        EXPECT_NEAR(at, below, 1e-12 * std::fabs(at));
        EXPECT_NEAR(s.dc_at(vlim + 1.0).junction_conductance(), 1e6 + 1e-12, 1e-6);
        // At 1e6 V the exponent v/vt would be near 3.9e7, far past the 709 or so a double's
        // exponential can take. The current stays finite only because the tangent is used.
        EXPECT_TRUE(std::isfinite(s.dc_at(1e6).junction_current()));
    }
    {
        single s({{"is", 1e-14}, {"imelt", 0.1}});
        ASSERT_TRUE(s.ok);
        // With imelt the limit is set by a current and not by a slope: is e^(v/vt) = 0.1 A at
        // 0.7742 V, about 0.32 V below the limit the same card has without it.
        EXPECT_NEAR(s.d().forward_limit().v_lin, vt * std::log(0.1 / 1e-14), 1e-12);
        EXPECT_NEAR(s.d().forward_limit().v_lin, 0.77420837, 1e-7);
    }
}

TEST(diode3_characteristic, high_injection_knee) {
    // I = I0 / (1 + sqrt(I0 / ik)) for a positive current only.
    single s({{"is", 1e-14}, {"ik", 1e-3}});
    ASSERT_TRUE(s.ok);
    // At 0.7 V the current without the knee is about 5.67e-3 A, or 5.67 times ik. The divisor 1 +
    // sqrt(5.67) is 3.38, which leaves about 1.68e-3 A, so the knee clearly shapes the result.
    double const i0 = 1e-14 * (std::exp(0.7 / thermal_voltage()) - 1.0);
    // The gmin current, 0.7 V times 1e-12 S, is taken off first because it is added outside the
    // knee formula and is not reduced by it.
    EXPECT_LT(
        relative(s.dc_at(0.7).junction_current() - 0.7e-12, i0 / (1.0 + std::sqrt(i0 / 1e-3))),
        1e-12);
    // In reverse the card's ik must change nothing. Removing the 1e-12 A of gmin from a total of
    // 1.01e-12 A cancels about two digits, so the bound is wider here than for the forward
    // current.
    double const reverse = -1e-14 * (1.0 - std::exp(-1.0 / thermal_voltage()));
    EXPECT_LT(relative(s.dc_at(-1.0).junction_current() + 1e-12, reverse), 1e-9);
}

// Charges: q and c of one depletion component in each mode, at m = 0.5, pb = 1, fc = 0.5.
TEST(diode3_charge, depletion_by_capacitance_mode) {
    // One bias point: the dcap of the card, the junction voltage, and the charge in coulombs and
    // capacitance in farads expected for cj = 1e-12.
    struct row {
        double dcap;
        double v;
        double q;
        double c;
        char const* what;
    };
    // These are the constants of the linear form above fc pb: f2 = (1 - fc)^(1 + m) = 0.3536, f3 =
    // 1 - fc (1 + m) = 0.25, and f1, the charge per cj collected up to fc pb, 0.5858. At 0.5 V the
    // capacitance factor (f3 + 0.5 * 0.5)/f2 is 1.4142, the same as 1/sqrt(1 - 0.5), so both forms
    // meet there.
    double const f2 = std::pow(0.5, 1.5);
    double const f3 = 1.0 - 0.5 * 1.5;
    double const f1 = (1.0 - std::sqrt(0.5)) / 0.5;
    // At 0.8 V in mode 1 the charge is 1e-12 (0.5858 + 0.1725/0.3536), about 1.074e-12 C. The rows
    // at -1 V tell the modes apart in reverse: the depletion form gives -0.828e-12 C and the
    // polynomial of mode 0 gives -0.75e-12 C.
    row const rows[] = {
        {1.0, -1.0, 1e-12 * (1.0 - std::sqrt(2.0)) / 0.5, 1e-12 / std::sqrt(2.0), "mode 1 reverse"},
        {1.0, 0.8, 1e-12 * f1 + 1e-12 / f2 * (f3 * 0.3 + 0.25 * (0.64 - 0.25)),
         1e-12 / f2 * (f3 + 0.5 * 0.8), "mode 1 above fc pb"},
        {1.4, 0.8, 1e-12 * f1 + 1e-12 / f2 * (f3 * 0.3 + 0.25 * (0.64 - 0.25)),
         1e-12 / f2 * (f3 + 0.5 * 0.8), "dcap 1.4 is mode 1"},
        {1.5, 0.4, 1e-12 * 0.4 * (1.0 + 0.5 * 0.4 / 2.0), 1e-12 * (1.0 + 0.5 * 0.4),
         "dcap 1.5 is mode 2: polynomial forward"},
        {2.0, 0.0, 0.0, 1e-12, "mode 2 at 0 V: polynomial"},
        {2.0, -1.0, 1e-12 * (1.0 - std::sqrt(2.0)) / 0.5, 1e-12 / std::sqrt(2.0), "mode 2 reverse"},
        {0.0, -1.0, -1e-12 * (1.0 - 0.25), 1e-12 * 0.5, "mode 0: polynomial in reverse too"},
    };
    for (row const& r : rows) {
        // The card gives neither m nor fc, so the rows also rest on both defaults being 0.5.
        single s({{"cj", 1e-12}, {"pb", 1.0}, {"dcap", r.dcap}});
        ASSERT_TRUE(s.ok) << r.what;
        diode3& d = s.all_at(r.v);
        EXPECT_NEAR(d.junction_charge(), r.q, 1e-24) << r.what;
        EXPECT_NEAR(d.junction_capacitance(), r.c, 1e-24) << r.what;
    }
    // Selectors no integer holds are clipped, not undefined.
    EXPECT_EQ(diode3::truncated(1e300), 2147483647);
    // The smallest int is written as a difference because 2147483648 does not fit an int literal,
    // and the minus sign is applied only after the literal is read.
    EXPECT_EQ(diode3::truncated(-1e300), -2147483647 - 1);
    // NaN compares false with both bounds of a range, so clipping alone would not catch it; it has
    // to come out as 0.
    EXPECT_EQ(diode3::truncated(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(diode3::truncated(2.9), 2);
    // The cut is towards zero; rounding down would give -3 here.
    EXPECT_EQ(diode3::truncated(-2.9), -2);
    // The temperature of 50 C moves the diode away from its nominal one. At the nominal
    // temperature no temperature law applies, and the clipped tlev and tlevc would not be put to
    // use.
    single huge({{"cj", 1e-12}, {"dcap", 1e300}, {"tlev", -1e300}, {"tlevc", 1e300}},
                {{"temp", 50.0}});
    ASSERT_TRUE(huge.ok);
    EXPECT_EQ(huge.d().capacitance_mode(), 2147483647);
    EXPECT_TRUE(std::isfinite(huge.all_at(-1.0).junction_charge()));
    // dcap is rounded to the nearest mode, unlike the plain cut of truncated(): 1.4 selects mode 1
    // and 1.5 already selects mode 2.
    single mode({{"dcap", 1.4}});
    EXPECT_EQ(mode.d().capacitance_mode(), 1);
    single mode2({{"dcap", 1.5}});
    EXPECT_EQ(mode2.d().capacitance_mode(), 2);
}

TEST(diode3_charge, grading_of_one_takes_the_limit) {
    // m = 1 would divide by 1 - m: the limit -pb ln(1 - v/pb) is used, and f1 = -pb ln(1 - fc).
    single s({{"cj", 1e-12}, {"pb", 0.8}, {"m", 1.0}, {"dcap", 1.0}});
    ASSERT_TRUE(s.ok);
    EXPECT_NEAR(s.d().first_depletion_constant(), -0.8 * std::log(0.5), 1e-15);
    // At v = -pb the term 1 - v/pb is 2, so the charge is -cj pb ln 2 and the capacitance is cj/2.
    diode3& d = s.all_at(-0.8);
    EXPECT_NEAR(d.junction_charge(), -1e-12 * 0.8 * std::log(2.0), 1e-24);
    EXPECT_NEAR(d.junction_capacitance(), 0.5e-12, 1e-24);
    // The three voltages lie below fc pb = 0.4 V, between it and pb = 0.8 V, and above pb, where 1
    // - v/pb is negative and has no logarithm. Only the change to the linear form keeps the last
    // one finite.
    for (double v : {0.3, 0.7, 2.0}) {
        EXPECT_TRUE(std::isfinite(s.all_at(v).junction_charge())) << v;
        // The capacitance belongs to the evaluation the all_at call above has just made, so the
        // two checks keep this order.
        EXPECT_TRUE(std::isfinite(s.d().junction_capacitance())) << v;
    }
    // The linear form above fc·pb joins the depletion form.
    double const below = s.all_at(0.4 - 1e-9).junction_charge();
    double const above = s.all_at(0.4 + 1e-9).junction_charge();
    EXPECT_NEAR(below, above, 1e-20);
}

TEST(diode3_geometry, width_and_length_replace_area_and_perimeter) {
    struct row {
        params card;
        params instance;
        double area;
        double perimeter;
        char const* what;
    };
    // With w and l both given, area and pj are not used. In the xw row both sides grow by 1, to 3
    // and 4, giving 12 and 2 (3 + 4) = 14 in spite of area 9. In the shrink row they become 1 and
    // 1.5, giving 1.5 and 5. A width without a length counts for nothing, and area and pj stand.
    row const rows[] = {
        {{}, {{"area", 2.0}, {"pj", 3.0}}, 2.0, 3.0, "instance area and pj"},
        {{{"area", 4.0}, {"pj", 5.0}}, {}, 4.0, 5.0, "card area and pj"},
        {{{"xw", 1.0}},
         {{"w", 2.0}, {"l", 3.0}, {"area", 9.0}},
         3.0 * 4.0,
         2.0 * 7.0,
         "w and l with xw"},
        {{{"w", 2.0}, {"l", 3.0}, {"shrink", 0.5}},
         {{"area", 9.0}},
         1.0 * 1.5,
         5.0,
         "card w and l, shrunk"},
        {{}, {{"w", 2.0}, {"area", 9.0}, {"pj", 1.0}}, 9.0, 1.0, "w alone: area and pj"},
    };
    for (row const& r : rows) {
        single s(r.card, r.instance);
        ASSERT_TRUE(s.ok) << r.what;
        EXPECT_DOUBLE_EQ(s.d().effective_area(), r.area) << r.what;
        EXPECT_DOUBLE_EQ(s.d().effective_perimeter(), r.perimeter) << r.what;
    }
    // The perimeter current is merged into the one forward component.
    single merged({{"is", 1e-14}, {"isw", 1e-15}}, {{"area", 2.0}, {"pj", 4.0}});
    // Two areas of 1e-14 A and four perimeters of 1e-15 A make 2.4e-14 A.
    EXPECT_DOUBLE_EQ(merged.d().effective_saturation_current(), 2e-14 + 4e-15);
    // The separate sidewall current must then be zero, or the perimeter part would be counted
    // twice.
    EXPECT_EQ(merged.d().sidewall_saturation_current(), 0.0);
}

TEST(diode3_temperature, levels_and_device_temperature) {
    double const t = 350.15;
    double const tnom = 300.15;
    double const dt = t - tnom;
    struct row {
        params card;
        double pb;
        double cj;
        char const* what;
    };
    double const ratio = t / tnom;
    // For level 1 the difference of 50 K gives a potential of 0.8 - 0.05 = 0.75 V and a
    // capacitance of 1e-12 (1 + 0.1) F. The selector 2.9 is cut to 2 and not rounded up to 3.
    row const rows[] = {
        {{{"tlevc", 1.0}, {"tpb", 1e-3}, {"cta", 2e-3}},
         0.8 - 1e-3 * dt,
         1e-12 * (1.0 + 2e-3 * dt),
         "level 1"},
        {{{"tlevc", 2.9}, {"tpb", 1e-3}},
         0.8 - 1e-3 * dt,
         1e-12 * std::pow((0.8 - 1e-3 * dt) / 0.8, 0.5),
         "2.9 is level 2"},
    };
    for (row const& r : rows) {
        params card = r.card;
        card.emplace_back("cj", 1e-12);
        single s(card, {{"temp", 77.0}});
        ASSERT_TRUE(s.ok) << r.what;
        EXPECT_NEAR(s.d().area_potential(), r.pb, 1e-12) << r.what;
        EXPECT_LT(relative(s.d().area_capacitance(), r.cj), 1e-12) << r.what;
    }
    // The saturation current by the constant gap: is exp((xti ln(T/Tn) + eg/vt0 - eg/vt) / n).
    single hot({{"is", 1e-14}}, {{"temp", 77.0}});
    double const vt = 8.617086918058125e-5 * t;
    double const vt0 = 8.617086918058125e-5 * tnom;
    // The card gives no xti, eg or n, so the defaults 3, 1.11 and 1 enter here. The exponent is
    // 0.462 + 42.916 - 36.788 = 6.59, so 50 K raises the saturation current about 730 times.
    double const is_t = 1e-14 * std::exp(3.0 * std::log(ratio) + 1.11 / vt0 - 1.11 / vt);
    EXPECT_LT(relative(hot.d().effective_saturation_current(), is_t), 1e-12);
    EXPECT_DOUBLE_EQ(hot.d().temperature_kelvin(), t);
    // At the nominal temperature no law applies, whatever the levels.
    single nominal({{"tlevc", 1.0}, {"tpb", 1.0}, {"tlev", 2.0}});
    // The coefficient tpb = 1 V per kelvin is chosen large: even a small temperature difference
    // wrongly applied would move the potential visibly away from 0.8 V.
    EXPECT_DOUBLE_EQ(nominal.d().area_potential(), 0.8);
    // trise adds to the circuit temperature; a given temp ignores it.
    single rise({}, {{"trise", 5.0}});
    EXPECT_DOUBLE_EQ(rise.d().temperature_kelvin(), 305.15);
    single both({}, {{"trise", 5.0}, {"temp", 50.0}});
    // The result is 50 + 273.15 K; adding trise as well would give 328.15 K.
    EXPECT_DOUBLE_EQ(both.d().temperature_kelvin(), 323.15);
    single card_abs({{"t_abs", 40.0}});
    // On the card t_abs is a temperature in degrees Celsius that replaces the circuit's, while
    // t_rel_global below is a difference added to the circuit's 300.15 K.
    EXPECT_DOUBLE_EQ(card_abs.d().temperature_kelvin(), 313.15);
    single card_rel({{"t_rel_global", 3.0}});
    EXPECT_DOUBLE_EQ(card_rel.d().temperature_kelvin(), 303.15);
}

// The engine solves the same load line with and without rs. Both runs must end at the same
// junction voltage, and only the pin voltage may differ.
TEST(diode3_op, five_volts_through_one_kilohm) {
    for (double rs : {0.0, 10.0}) {
        circuit c;
        c.model("dmod", {{"level", 3.0}, {"is", 1e-14}, {"rs", rs}});
        c.source("v1", "in", "0", 5.0);
        // The resistor gives up what rs adds, so 1000 ohm lie in series in both runs and one
        // closed form serves both.
        c.resistor("r1", "in", "out", 1000.0 - rs);
        ASSERT_TRUE(c.add_diode("d1", "out", "0", "dmod"));
        ASSERT_TRUE(c.solve()) << rs;
        diode3& d = c.get("d1");
        EXPECT_EQ(d.has_internal_node(), rs != 0.0);
        // Without rs the internal index is the anode's own. Reading the solution at csInternal
        // therefore gives the junction voltage in either case.
        EXPECT_EQ(d.node(diode3::csInternal) == d.node(diode3::csAnode), rs == 0.0);
        // is (e^(v/vt) - 1) = (5 - v)/1000 at v = 0.69286814 V.
        double const junction = c.results->solutions[0][d.node(diode3::csInternal)];
        EXPECT_NEAR(junction, 0.69286814, 5e-8) << rs;
        // With rs = 10 the current of 4.307 mA puts 0.0431 V between the pin and the junction;
        // with rs = 0 the difference has to vanish.
        EXPECT_NEAR(c.v("out") - junction, rs * (5.0 - 0.69286814) / 1000.0, 1e-9) << rs;
    }
}

// Two circuits: d1 with m = 2, or d1 and d2, each behind 500 ohm from 5 V.
struct pair_of_circuits {
    // The checks are EXPECT and not ASSERT because a fatal assertion returns from its function
    // with a value, which a constructor does not allow. A test using the pair therefore has to
    // check solve() itself.
    explicit pair_of_circuits(params const& card) {
        one.model("dmod", card);
        one.source("v1", "in", "0", 5.0);
        one.resistor("r1", "in", "out", 500.0);
        EXPECT_TRUE(one.add_diode("d1", "out", "0", "dmod", {{"m", 2.0}}));
        two.model("dmod", card);
        two.source("v1", "in", "0", 5.0);
        two.resistor("r1", "in", "out", 500.0);
        EXPECT_TRUE(two.add_diode("d1", "out", "0", "dmod"));
        EXPECT_TRUE(two.add_diode("d2", "out", "0", "dmod"));
    }
    circuit one;
    circuit two;
};

// A diode with m = 2 has to match two single ones in the solved voltage, in the evaluated values,
// after a temperature change and in its noise. The device with m reports totals, so its values are
// compared with twice those of one copy.
TEST(diode3_multiplicity, m_two_equals_two_copies) {
    // The card switches on the series resistance, the charges and the flicker noise, so that each
    // of them has a part that m must scale. With af = 2 a wrong treatment of m in the flicker
    // noise shows, which af = 1 would hide.
    params const card{{"is", 1e-14}, {"rs", 10.0},  {"cj", 1e-12},
                      {"tt", 1e-9},  {"kf", 1e-12}, {"af", 2.0}};
    pair_of_circuits p(card);
    ASSERT_TRUE(p.one.solve());
    ASSERT_TRUE(p.two.solve());
    EXPECT_NEAR(p.one.v("out"), p.two.v("out"), 1e-10);
    diode3& m2 = p.one.get("d1");
    diode3& a = p.two.get("d1");
    EXPECT_DOUBLE_EQ(m2.series_slot(), 2.0 * a.series_slot());
    // The voltage is set directly at the internal node while the other unknowns stay 0, so v lies
    // across the junction in both circuits. Each circuit gets its own vector because the node has
    // its own index in each.
    auto same_point = [&](double v) {
        device_input const in = plain_input();
        std::vector<double> x1(circuit::csUnknowns, 0.0);
        std::vector<double> x2(circuit::csUnknowns, 0.0);
        x1[m2.node(diode3::csInternal)] = v;
        x2[a.node(diode3::csInternal)] = v;
        m2.evaluate_all(x1.data(), in);
        a.evaluate_all(x2.data(), in);
        EXPECT_DOUBLE_EQ(m2.junction_current(), 2.0 * a.junction_current());
        EXPECT_DOUBLE_EQ(m2.junction_conductance(), 2.0 * a.junction_conductance());
        EXPECT_DOUBLE_EQ(m2.junction_charge(), 2.0 * a.junction_charge());
        EXPECT_DOUBLE_EQ(m2.junction_capacitance(), 2.0 * a.junction_capacitance());
        // The ratio must also hold after evaluate_rhs at the same voltage. Applying the factor
        // again to a value already scaled would give 4 instead of 2.
        m2.evaluate_rhs(x1.data(), in);
        a.evaluate_rhs(x2.data(), in);
        EXPECT_DOUBLE_EQ(m2.junction_current(), 2.0 * a.junction_current());
        EXPECT_DOUBLE_EQ(m2.junction_charge(), 2.0 * a.junction_charge());
    };
    same_point(0.65);
    // A second preprocessing (a temperature step 27 -> 77 C) renews the series conductance;
    // its slot must again hold m of them, not one.
    for (circuit* c : {&p.one, &p.two}) {
        c->c.temperature = 350.15;
        ASSERT_TRUE(c->c.preprocess());
    }
    EXPECT_DOUBLE_EQ(m2.series_slot(), 2.0 * m2.series_conductance());
    EXPECT_DOUBLE_EQ(m2.series_slot(), 2.0 * a.series_slot());
    EXPECT_DOUBLE_EQ(m2.temperature_kelvin(), 350.15);
    same_point(0.55);
    // Noise: m devices are m independent sources, flicker m kf (I/m)^af.
    std::vector<double> x1(circuit::csUnknowns, 0.0);
    std::vector<double> x2(circuit::csUnknowns, 0.0);
    x1[m2.node(diode3::csInternal)] = 0.6;
    x2[a.node(diode3::csInternal)] = 0.6;
    device_input const in = plain_input();
    m2.evaluate_dc(x1.data(), in);
    a.evaluate_dc(x2.data(), in);
    voltaic::solver::results ac(1, 2);
    ac.size = circuit::csUnknowns;
    ac.allocate_solution_mem();
    ac.frequency = 100.0;
    // The solution holds two doubles per unknown, so unknown n begins at index 2n. Only that first
    // entry, the real part, is set, to a unit value at both ends of the series resistance.
    ac.solutions[0][2 * m2.node(diode3::csInternal)] = 1.0;
    ac.solutions[0][2 * m2.node(diode3::csAnode)] = 1.0;
    voltaic::solver::results ac2(1, 2);
    ac2.size = circuit::csUnknowns;
    ac2.allocate_solution_mem();
    ac2.frequency = 100.0;
    ac2.solutions[0][2 * a.node(diode3::csInternal)] = 1.0;
    ac2.solutions[0][2 * a.node(diode3::csAnode)] = 1.0;
    m2.init_noise();
    a.init_noise();
    m2.evaluate_noise(ac, in);
    a.evaluate_noise(ac2, in);
    double const one = a.junction_current();
    EXPECT_LT(relative(diode3::noise::get_fn_i(m2, ac), 2.0 * diode3::noise::get_fn_i(a, ac2)),
              1e-12);
    EXPECT_LT(relative(diode3::noise::get_fn_i(a, ac2), 1e-12 * one * one / 100.0), 1e-12);
    EXPECT_LT(relative(diode3::noise::get_sh_i(m2, ac), 2.0 * 3.2043836e-19 * one), 1e-12);
    // The thermal density takes the 350.15 K of the second preprocessing. It is formed from the
    // conductance of one copy, so both the new temperature and the factor 2 are tested.
    EXPECT_LT(relative(diode3::noise::get_th_i(m2, ac),
                       2.0 * 5.5224904e-23 * 350.15 * a.series_conductance()),
              1e-12);
}

TEST(diode3_limits, warned_once_beyond_and_once_back) {
    single s({{"is", 1e-14}, {"imelt", 0.1}});
    ASSERT_TRUE(s.ok);
    voltaic_test::message_capture seen;
    voltaic::analysis::breakpoints bp;
    device_input in = plain_input();
    double const vlim = s.d().forward_limit().v_lin;
    // The points are one below the limit, two above it and two below again. The second point above
    // and the second one back must not repeat their message.
    double const volts[] = {0.5, vlim + 0.01, vlim + 0.02, 0.7, 0.6};
    for (std::size_t k = 0; k < std::size(volts); ++k) {
        std::vector<double> x = s.at(volts[k]);
        s.d().evaluate_all(x.data(), in);
        // The time is set after the evaluation and before the acceptance, since the message names
        // the accepted time. The first point beyond the limit is the second one, hence 2n, and the
        // first one back is the fourth, hence 4n.
        in.time = 1e-9 * static_cast<double>(k + 1);
        s.d().accept_timepoint(x.data(), in, bp);
    }
    auto const up = seen.with_id("DEVICE-37");
    auto const down = seen.with_id("DEVICE-38");
    ASSERT_EQ(up.size(), 1U);
    ASSERT_EQ(down.size(), 1U);
    EXPECT_EQ(up[0].args[0], "d1");
    EXPECT_EQ(up[0].args[1], "junction");
    EXPECT_EQ(up[0].args[2], "2n");
    EXPECT_EQ(down[0].args[2], "4n");
    EXPECT_TRUE(s.d().has_timepoint_work(in)) << "the evaluated state is kept at every point";
}

// A parallel walk accepts a point through accept_own_timepoint and calls accept_timepoint
// only where that asks for it: the kept state and the messages are those of accept_timepoint
// alone, point for point, across the forward limit and back; it asks only while a limit
// message may be due (beyond the limit, and at the point that comes back).
TEST(diode3_limits, own_accept_keeps_what_the_whole_accept_keeps) {
    params const card = {{"is", 1e-14}, {"imelt", 0.1}};
    double const vlim = single(card).d().forward_limit().v_lin;
    double const volts[] = {0.5, vlim + 0.01, vlim + 0.02, 0.7, 0.6, 0.55};
    // The fourth entry is true although 0.7 V lies below the limit: the message for coming back is
    // still due at that point. After it there is nothing left to report.
    bool const asks[] = {false, true, true, true, false, false};
    std::vector<std::string> records[2];
    std::size_t messages[2] = {0, 0};
    for (int way = 0; way < 2; ++way) {
        // Each way starts with a new diode and a new capture, since the warned bits and the kept
        // state carry over from point to point.
        single s(card);
        ASSERT_TRUE(s.ok);
        voltaic_test::message_capture seen;
        voltaic::analysis::breakpoints bp;
        device_input in = plain_input();
        for (std::size_t k = 0; k < std::size(volts); ++k) {
            SCOPED_TRACE(k);
            std::vector<double> x = s.at(volts[k]);
            s.d().evaluate_all(x.data(), in);
            in.time = 1e-9 * static_cast<double>(k + 1);
            if (way == 0) {
                s.d().accept_timepoint(x.data(), in, bp);
            } else {
                bool const more = s.d().accept_own_timepoint(in);
                EXPECT_EQ(more, asks[k]);
                if (more)
                    s.d().accept_timepoint(x.data(), in, bp);
            }
            // The record is taken after every point, so a difference in the kept state shows at
            // the point where it arises and not only at the end.
            auto const saved = s.d().save_restart_data();
            ASSERT_TRUE(saved.ok);
            ASSERT_EQ(saved.data.size(), 1U);
            records[way].push_back(saved.data.begin()->second);
        }
        messages[way] = seen.with_id("DEVICE-37").size() + seen.with_id("DEVICE-38").size();
    }
    EXPECT_EQ(records[0], records[1]);
    EXPECT_EQ(messages[0], messages[1]);
    // Equal counts alone would also pass if neither way gave a message; this asks for the one up
    // and the one back.
    EXPECT_EQ(messages[0], 2U);
}

// A continued run starts its next point from the state the accepted point's last evaluation
// left (the junction voltage limiting starts from, the values, the region, the limited and
// warned bits and the tangent flags): the restart record holds the copy kept at the
// acceptance, not the state of a point solved after it, and gives it back to a diode of
// another circuit, whose next limited evaluation is then the one the whole run makes; a cut
// record is refused with RESTART-4 and a file without one keeps the evaluated state.
TEST(diode3_restart, the_accepted_state_comes_back_from_the_record) {
    params const card = {{"is", 1e-14}, {"vb", 5.0}, {"imelt", 0.1}, {"cj", 1e-12}, {"tt", 1e-9}};
    // This is what the next point can depend on, compared member by member without a tolerance. A
    // restored double must be the saved one exactly, and a NaN would make a state differ even from
    // itself.
    struct state {
        double vd, id, gd, qd, cd;
        std::int32_t region;
        std::uint32_t bits;
        bool linearised;
        bool operator==(state const&) const = default;
    };
    auto state_of = [](diode3& d) {
        return state{d.junction_voltage(), d.junction_current(),        d.junction_conductance(),
                     d.junction_charge(),  d.junction_capacitance(),    d.operating_region(),
                     d.state_bits(),       d.forward_limit().linearised};
    };
    for (char const* kind : {"diode3", "diode_spectre"}) {
        SCOPED_TRACE(kind);
        voltaic_test::message_capture seen;
        single s(card, {}, kind); // before the inputs: the circuit registers the options
        ASSERT_TRUE(s.ok);
        voltaic::analysis::breakpoints bp;
        device_input limiting = plain_input();
        limiting.mode_flags = device_input::evLimiting;
        // The whole run: a limited iterate at the accepted point, then the next point's.
        auto accept = [&](single& one) {
            std::vector<double> x = one.at(0.3);
            // The first evaluation, without limiting, sets the voltage the next one starts from.
            // The step from 0.3 V to the requested 2.0 V is then large enough to be cut.
            one.d().evaluate_dc(x.data(), plain_input());
            x = one.at(2.0);
            one.d().evaluate_dc(x.data(), limiting);
            one.d().accept_timepoint(x.data(), limiting, bp);
        };
        accept(s);
        state const kept = state_of(s.d());
        // The accepted point has to be a limited one with a voltage well below the 2.0 V asked
        // for. Otherwise the state could be rebuilt from the solution and the record would prove
        // little.
        ASSERT_NE(kept.bits & diode3::evLimited, 0U);
        ASSERT_LT(kept.vd, 1.0);
        std::vector<double> x = s.at(-3.0); // the pending point an interrupt cut short
        s.d().evaluate_all(x.data(), plain_input());
        // The pending point must have changed the evaluated state, or the record could not tell
        // the copy kept at the acceptance from the present values.
        ASSERT_NE(state_of(s.d()), kept);
        auto const record = s.d().save_restart_data();
        ASSERT_TRUE(record.ok);
        ASSERT_EQ(record.data.size(), 1U);

        single t(card, {}, kind);
        ASSERT_TRUE(t.ok);
        // The second diode is first put into another state, so that the restore has to overwrite
        // it and cannot pass by leaving things as they are.
        t.all_at(2.0);
        voltaic::save_restore store;
        // The record is filed under the id of the receiving diode, since the restore looks it up
        // there.
        store.circuit_data[t.d().get_id()] = record.data.begin()->second;
        ASSERT_TRUE(t.d().restore_restart_data(store));
        EXPECT_EQ(state_of(t.d()), kept);

        single u(card, {}, kind);
        ASSERT_TRUE(u.ok);
        // The third diode is the reference: it passes through the same acceptance without an
        // interruption and then makes the step to 3.0 V. Limiting depends on the stored voltage,
        // so equal states afterwards show that the restored one was used.
        accept(u);
        x = u.at(3.0);
        u.d().evaluate_dc(x.data(), limiting);
        x = t.at(3.0);
        t.d().evaluate_dc(x.data(), limiting);
        EXPECT_LT(u.d().junction_voltage(), 2.9) << "the step is limited";
        EXPECT_EQ(state_of(t.d()), state_of(u.d()));

        store.circuit_data[t.d().get_id()] = record.data.begin()->second.substr(0, 40);
        EXPECT_FALSE(t.d().restore_restart_data(store));
        EXPECT_EQ(seen.with_id("RESTART-4").size(), 1U);
        store.circuit_data.clear();
        // The reference state is read after the refused record, so the comparison below speaks
        // only of the missing record: it counts as success and changes nothing.
        state const before = state_of(t.d());
        EXPECT_TRUE(t.d().restore_restart_data(store)) << "a file from before the record";
        EXPECT_EQ(state_of(t.d()), before);
    }
}

TEST(diode3_limits, limiting_the_status_and_a_stale_bit) {
    single s({{"is", 1e-14}, {"vb", 5.0}});
    ASSERT_TRUE(s.ok);
    device_input in = plain_input();
    in.mode_flags = device_input::evLimiting;
    // A step of more than 2 nvt below vcrit: limited, the voltage kept.
    std::vector<double> x = s.at(0.3);
    // 2 nvt is about 0.052 V, so the step to 0.3 V is a large one, but it ends below the critical
    // voltage of 0.730 V. The voltage may therefore stay as asked while the bit is still set.
    s.d().evaluate_dc(x.data(), in);
    EXPECT_TRUE((s.d().state_bits() & diode3::evLimited) != 0);
    EXPECT_DOUBLE_EQ(s.d().junction_voltage(), 0.3);
    voltaic::devices::device_output out;
    s.d().update_status(out);
    EXPECT_TRUE((out.flags & voltaic::devices::device_output::evLimited) != 0);
    EXPECT_EQ(out.limited_ids.size(), 1U);
    // Far forward: limited, and the current continues on the tangent to the asked voltage.
    x = s.at(2.0);
    s.d().evaluate_dc(x.data(), in);
    double const v = s.d().junction_voltage();
    EXPECT_LT(v, 1.0);
    double const vt = thermal_voltage();
    double const i = 1e-14 * (std::exp(v / vt) - 1.0);
    double const g = 1e-14 * std::exp(v / vt) / vt;
    // Only the exponential's tangent is carried on from the limited voltage v to the requested 2.0
    // V; the gmin term is taken at v.
    EXPECT_LT(relative(s.d().junction_current(), i + g * (2.0 - v) + 1e-12 * v), 1e-9);
    // Deep reverse beyond the breakdown: limited on the breakdown side.
    s.d().reset_state();
    x = s.at(-8.0);
    s.d().evaluate_dc(x.data(), in);
    EXPECT_GT(s.d().junction_voltage(), -8.0);
    // The limited voltage lies between -8 V and the breakdown voltage, so the step is shortened
    // without leaving the breakdown side.
    EXPECT_LT(s.d().junction_voltage(), -s.d().effective_breakdown_voltage());
    // A full evaluation does not limit and leaves no stale bit behind.
    s.d().mark_limited();
    x = s.at(0.6);
    s.d().evaluate_all(x.data(), in);
    // A new output is used because the earlier one already carries evLimited.
    voltaic::devices::device_output after;
    s.d().update_status(after);
    EXPECT_EQ(after.flags & voltaic::devices::device_output::evLimited, 0U);
    // The bit is set once more because evaluate_all has just cleared it; evaluate_rhs has to clear
    // it by itself.
    s.d().mark_limited();
    s.d().evaluate_rhs(x.data(), in);
    s.d().update_status(after);
    EXPECT_EQ(after.flags & voltaic::devices::device_output::evLimited, 0U);
}

TEST(diode3_check, derivatives_in_every_capacitance_mode) {
    register_kinds();
    for (double dcap : {0.0, 1.0, 2.0}) {
        SCOPED_TRACE(dcap);
        // The card gives values to the sidewall, series resistance, charge, breakdown and knee
        // parameters together, so that their derivatives are checked in combination and not only
        // one at a time.
        voltaic_test::device_check check("diode3", {"a", "c"}, {{"area", 2.0}, {"pj", 4.0}},
                                         {{"is", 1e-14},
                                          {"isw", 1e-16},
                                          {"n", 1.1},
                                          {"rs", 5.0},
                                          {"cj", 1e-12},
                                          {"cjp", 1e-13},
                                          {"tt", 1e-9},
                                          {"vb", 5.0},
                                          {"ibv", 1e-4},
                                          {"ik", 1e-2},
                                          {"ikr", 1e-3},
                                          {"dcap", dcap},
                                          {"lp", 1e-5},
                                          {"wp", 2e-5}});
        ASSERT_TRUE(check.built()) << check.failed_step();
        // (anode, cathode, internal anode)
        std::vector<voltaic_test::device_check::bias> const points = {
            {"reverse", {-2.0, 0.0, -2.0}},        {"forward", {0.65, 0.0, 0.6}},
            {"breakdown", {-5.0, 0.0, -4.95}},     {"high injection", {1.0, 0.0, 0.9}},
            {"beyond the limit", {1.5, 0.0, 1.3}}, {"cathode up", {0.0, 0.5, 0.2}},
        };
        auto const dc = check.derivatives(points, check.evDc);
        EXPECT_TRUE(dc.ok()) << dc.text();
        auto const all = check.derivatives(points, check.evAll);
        EXPECT_TRUE(all.ok()) << all.text();
    }
}

TEST(diode3_outputs, readers_and_pin_currents) {
    register_kinds();
    voltaic_test::device_check check("diode3", {"a", "c"}, {},
                                     {{"is", 1e-14}, {"rs", 10.0}, {"cj", 1e-12}});
    ASSERT_TRUE(check.built()) << check.failed_step();
    voltaic_test::device_check::bias const point{"forward", {0.61, 0.0, 0.6}};
    check.evaluate(point, check.evAll);
    auto& d = dynamic_cast<diode3&>(check.device());
    double const i = d.junction_current();
    double const g = d.junction_conductance();
    // vd is the voltage between the pins and vpd the one across the junction, 0.01 V less because
    // of rs. The power uses the pin voltage and so includes the loss in the series resistance.
    auto const found = check.outputs(point, {{"id", i},
                                             {"idc", i},
                                             {"vd", 0.61},
                                             {"vpd", 0.6},
                                             {"gd", g},
                                             {"req", 1.0 / g},
                                             {"p", i * 0.61},
                                             {"region", 1.0},
                                             {"tk", 300.15},
                                             {"t", 27.0},
                                             {"vt", 8.6170869e-5 * 300.15}});
    EXPECT_TRUE(found.ok()) << found.text();
    voltaic::solver::results r(1, 1);
    r.size = 8;
    r.allocate_solution_mem();
    EXPECT_EQ(diode3::output_funcs::get_reverse_current(d, r),
              -diode3::output_funcs::get_current(d, r));
    EXPECT_EQ(diode3::output_funcs::get_region_str(d, r), "FORWARD-BIASED");
    EXPECT_EQ(diode3::output_funcs::get_model_name(d, r), "checked");
    // gd 0 reads as the largest double.
    single none({{"is", 0.0}});
    std::vector<double> x(circuit::csUnknowns, 0.0);
    device_input in = plain_input();
    // Both sources of conductance have to be off: with is = 0 alone, gmin would still leave gd at
    // 1e-12 S and req at 1e12 ohm.
    in.device_gmin = 0.0;
    none.d().evaluate_dc(x.data(), in);
    EXPECT_EQ(diode3::output_funcs::get_req(none.d(), r), std::numeric_limits<double>::max());
}

TEST(diode3_agreement, plain_cards_match_their_closed_forms_at_tnom) {
    // A card that is the plain junction diode's (no sidewall, no breakdown): the current and
    // conductance are is (e^(v/(n vt)) - 1) and its derivative, plus gmin.
    single s({{"level", 3.0}, {"is", 2e-14}, {"n", 1.2}, {"rs", 3.0}}, {{"area", 1.5}});
    ASSERT_TRUE(s.ok);
    double const nvt = 1.2 * thermal_voltage();
    // The voltage v lies across the junction itself. That is why the expected current has no drop
    // over the card's rs = 3, which is checked separately at the end.
    for (double v : {-3.0, -0.2, 0.0, 0.3, 0.65, 0.8}) {
        diode3& d = s.dc_at(v);
        double const e = std::exp(v / nvt);
        // The factor 3e-14 is is = 2e-14 times the area of 1.5.
        double const want = 3e-14 * (e - 1.0) + 1e-12 * v;
        // At 0 V the expected current is 0 and a purely relative bound would be 0 too; the 1e-30 A
        // lets a tiny remainder pass there.
        EXPECT_LE(std::fabs(d.junction_current() - want), 1e-9 * std::fabs(want) + 1e-30) << v;
        EXPECT_LT(relative(d.junction_conductance(), 3e-14 * e / nvt + 1e-12), 1e-9) << v;
    }
    // The conductance grows with the area: 1.5/3 = 0.5 S.
    EXPECT_DOUBLE_EQ(s.d().series_conductance(), 1.5 / 3.0);
}

TEST(diode3_cards, values_that_would_not_be_finite_are_refused) {
    struct row {
        params card;
        bool accepted;
        char const* id;
        char const* label; // the DEVICE-26 label, or empty
    };
    // A coefficient fc of 1 would make (1 - fc)^(1 + m), a divisor of the linear capacitance form,
    // zero, and n, ns and nz are refused at zero. The rows fcs = 0.96 and fc = 0.95 show values on
    // each side of the accepted range. The last row joins m = 100 to an fc that passes on its own;
    // the refusal then comes as DIODE-1 and has no label to compare.
    row const rows[] = {
        {{{"fc", 1.0}}, false, "DEVICE-26", "FC"},
        {{{"fcs", 0.96}}, false, "DEVICE-26", "FCS"},
        {{{"fc", 0.95}}, true, "", ""},
        {{{"n", 0.0}}, false, "DEVICE-26", "N"},
        {{{"ns", 0.0}}, false, "DEVICE-26", "NS"},
        {{{"nz", 0.0}}, false, "DEVICE-26", "NZ"},
        {{{"m", 1.0}}, true, "", ""},
        {{{"m", 100.0}, {"fc", 0.95}}, false, "DIODE-1", ""},
    };
    for (row const& r : rows) {
        circuit c;
        voltaic_test::message_capture seen;
        bool accepted = false;
        c.model("dmod", r.card, "diode3", granite::language::evIdVoltaic3, &accepted);
        EXPECT_EQ(accepted, r.accepted) << r.card[0].first;
        // No tnom warning for plain cards: the table's tnom applies.
        EXPECT_TRUE(seen.with_id("DEVICE-23").empty());
        // An accepted card has no message to look up, so its row ends here once the absence of
        // DEVICE-26 is known.
        if (std::string(r.id).empty()) {
            EXPECT_TRUE(seen.with_id("DEVICE-26").empty()) << r.card[0].first;
            continue;
        }
        auto const found = seen.with_id(r.id);
        // ASSERT stops the test when the message is missing; the lines after it read found[0].
        ASSERT_EQ(found.size(), 1U) << r.card[0].first;
        EXPECT_EQ(found[0].channel, "vlt/error");
        if (std::string(r.label).empty() == false) {
            EXPECT_EQ(found[0].args[1], r.label);
        }
    }
    // dcap outside [1, 2] is a range warning of the card, used as given.
    circuit c;
    voltaic_test::message_capture seen({"granite/expander/warn"});
    bool accepted = false;
    c.model("dmod", {{"dcap", 0.0}}, "diode3", granite::language::evIdVoltaic3, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(seen.with_id("MODEL-1").size(), 1U);
}

// Bad instances fail at two stages. A value outside a parameter's own range is refused by
// add_diode, while the temperature and the series resistance are judged only in set_up, where
// card, instance and options come together.
TEST(diode3_instances, bad_instances) {
    {
        circuit c;
        c.model("dmod", {});
        c.source("v1", "a", "0", 1.0);
        // -280 C is -6.85 K, yet add_diode takes the instance; the error comes with set_up below.
        ASSERT_TRUE(c.add_diode("d1", "a", "0", "dmod", {{"temp", -280.0}}));
        voltaic_test::message_capture seen;
        EXPECT_FALSE(c.set_up());
        auto const found = seen.with_id("DEVICE-24");
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(found[0].args[1], "diode");
        EXPECT_EQ(found[0].args[2], "d1");
    }
    {
        // The final temperature counts: the card's t_abs below absolute zero fails too.
        circuit c;
        c.model("dmod", {{"t_abs", -280.0}});
        c.source("v1", "a", "0", 1.0);
        ASSERT_TRUE(c.add_diode("d1", "a", "0", "dmod"));
        voltaic_test::message_capture seen;
        EXPECT_FALSE(c.set_up());
        EXPECT_EQ(seen.with_id("DEVICE-24").size(), 1U);
    }
    for (auto const& [name, value] : {std::pair{"noise", 2.0}, std::pair{"area", 0.0},
                                      std::pair{"m", 0.5}, std::pair{"off", 2.0}}) {
        circuit c;
        c.model("dmod", {});
        voltaic_test::message_capture seen;
        EXPECT_FALSE(c.add_diode("d1", "a", "0", "dmod", {{name, value}})) << name;
        EXPECT_EQ(seen.with_id("DEVICE-20.2").size(), 1U) << name;
    }
    {
        // rs per area below the option rmin: an error naming both.
        circuit c;
        // At the default area of 1 the resistance of 1e-7 ohm is below the default rmin of 1e-6
        // ohm. The message names the quotient RS/AREA because that is the quantity compared.
        c.model("dmod", {{"rs", 1e-7}});
        c.source("v1", "a", "0", 1.0);
        ASSERT_TRUE(c.add_diode("d1", "a", "0", "dmod"));
        voltaic_test::message_capture seen;
        EXPECT_FALSE(c.set_up());
        auto const found = seen.with_id("DEVICE-19.1");
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(found[0].args[2], "RS/AREA");
    }
}

TEST(diode3_setup, nodes_topology_and_initial_condition) {
    {
        single s({});
        ASSERT_TRUE(s.ok);
        EXPECT_FALSE(s.d().has_internal_node());
        EXPECT_EQ(s.d().get_sweep_units(), "area");
        EXPECT_EQ(s.d().get_num_nodes(), 2);
        // Index 12 is the first one past the instance parameters, as index 11, the multiplicity,
        // is still accepted below. Both values of the last argument must lead to the same
        // exception.
        EXPECT_THROW(s.d().set_value(12, 1.0, true), std::out_of_range);
        EXPECT_THROW(s.d().set_value(12, 1.0, false), std::out_of_range);
        // With false as the last argument the value is stored but not marked as given, which the
        // two checks below tell apart.
        s.d().set_value(11, 3.0, false);
        EXPECT_EQ(s.d().get_multiplicity(), 3.0);
        EXPECT_FALSE(s.d().is_given(11));
        // Aliases name the same parameters.
        auto const& table = granite::circuit::devices::get_instance_parameter_table("diode3");
        for (auto const& [alias, name] :
             {std::pair{"perim", "pj"}, std::pair{"mi", "m"}, std::pair{"isnoisy", "noise"}}) {
            EXPECT_EQ(table.get_aliases().at(alias), name) << alias;
        }
    }
    {
        // Forward between fixed nodes: a topology warning naming the junction.
        single s({});
        voltaic_test::message_capture seen;
        std::map<granite::circuit::id, double> fixed{{s.d().node_id(diode3::csAnode), 1.0},
                                                     {s.d().node_id(diode3::csCathode), 0.0}};
        s.d().check_pnjunc(fixed);
        // With both pins at 0 V the junction is not forward biased. This second call must add
        // nothing, so the count of one below covers both cases.
        fixed[s.d().node_id(diode3::csAnode)] = 0.0;
        s.d().check_pnjunc(fixed);
        auto const found = seen.with_id("TOPOLOGY-55");
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(found[0].args[0], "PN");
        EXPECT_EQ(found[0].args[1], "d1");
        s.d().print_node_without_stamp({{5, "lonely"}});
        auto const unused = seen.with_id("DEVICE-36");
        ASSERT_EQ(unused.size(), 1U);
        EXPECT_EQ(unused[0].args[0], "lonely");
        EXPECT_EQ(unused[0].args[1], "d1");
    }
    {
        // The initial voltage lies across the pins, oriented by their indices.
        circuit c;
        c.model("dmod", {{"rs", 10.0}});
        // Node b, the cathode, is named before the anode a, so the order of the indices need not
        // follow the order of the pins. The expected sign is therefore taken from the indices
        // themselves.
        c.source("v1", "b", "0", 1.0);
        c.source("v2", "a", "0", 1.0);
        ASSERT_TRUE(c.add_diode("d1", "a", "b", "dmod", {{"ic", 0.5}}));
        ASSERT_TRUE(c.set_up());
        diode3& d = c.get("d1");
        EXPECT_TRUE(d.has_internal_node());
        voltaic::solver::initial_values ic;
        d.get_initial_conditions(ic);
        ASSERT_EQ(ic.voltages.size(), 1U);
        bool const anode_larger = d.node(diode3::csAnode) > d.node(diode3::csCathode);
        EXPECT_EQ(ic.voltages.begin()->second.value, anode_larger ? 0.5 : -0.5);
        voltaic::solver::capacitance_node node(d.node(diode3::csAnode));
        // Asked at the anode, the diode must name its internal node, which the series resistance
        // joins to that pin.
        d.get_shorted_cap_nodes(node, diode3::csAnode);
        EXPECT_EQ(node.nodes.count(d.node(diode3::csInternal)), 1U);
    }
}

TEST(diode3_noise, transient_noise_pairs_without_series_resistance) {
    for (double rs : {0.0, 10.0}) {
        single s({{"rs", rs}});
        ASSERT_TRUE(s.ok);
        s.d().init_noise();
        voltaic::solver::stamps store;
        s.d().stamp_tran_noise(store);
        // The call is qualified because diode3 has a nested type named noise, which hides the base
        // class function of that name.
        auto const* n = s.d().voltaic::devices::device::noise();
        ASSERT_NE(n, nullptr);
        std::size_t held = 0;
        for (auto const* pair : n->pairs) {
            EXPECT_NE(pair, nullptr) << rs;
            ++held;
        }
        // The third pair belongs to the thermal noise of the series resistance. It must be left
        // out of the list when rs is 0, since the loop above allows no null entries.
        EXPECT_EQ(held, rs == 0.0 ? 2U : 3U) << rs;
    }
    // noise 0 leaves the record untouched.
    voltaic_test::message_capture seen;
    single quiet({{"rs", 10.0}}, {{"isnoisy", 0.0}});
    ASSERT_TRUE(quiet.ok) << ::testing::PrintToString(seen.lines());
    EXPECT_EQ(quiet.d().get_value_int(diode3::evNoise), 0);
    quiet.d().init_noise();
    voltaic::solver::results ac(1, 2);
    ac.size = circuit::csUnknowns;
    ac.allocate_solution_mem();
    quiet.d().evaluate_noise(ac, plain_input());
    EXPECT_EQ(diode3::noise::get_sh_i(quiet.d(), ac), 0.0);
}

// The engine evaluates a group's devices in parallel: each writes only its own slots, so the
// slots of a large bank do not depend on the thread count.
TEST(diode3_evaluation, a_bank_gives_the_same_slots_on_one_and_eight_threads) {
    circuit c;
    c.model("dm", {{"is", 1e-14},
                   {"rs", 2.0},
                   {"cj", 1e-12},
                   {"tt", 1e-9},
                   {"vb", 5.0},
                   {"ik", 1e-2},
                   {"cjp", 1e-13},
                   {"pj", 2.0}});
    constexpr int csCount = 10000;
    c.source("vs", "n0", "0", 0.0);
    for (int k = 0; k < csCount; ++k) {
        std::string const i = std::to_string(k);
        ASSERT_TRUE(c.add_diode("d" + i, "a" + i, "0", "dm"));
        c.resistor("r" + i, "a" + i, "0", 1e3);
    }
    ASSERT_TRUE(c.set_up());
    ASSERT_TRUE(c.c.stamp_matrices());
    std::vector<double> x(c.c.equation_count + 1, 0.0);
    std::mt19937_64 random(20261231);
    // The range reaches past the breakdown voltage on one side and well into conduction on the
    // other, so the bank mixes devices that take different branches.
    std::uniform_real_distribution<double> volts(-6.0, 1.2);
    for (double& v : x) {
        v = volts(random);
    }
    // Entry 0 is the ground node, which is why the vector has one element more than there are
    // equations; it must not keep a random voltage.
    x[0] = 0.0;
    auto slots_on = [&](int threads) {
        // The limit holds as long as this object lives, so it covers the evaluation below and is
        // gone before the next call sets its own.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        c.c.evaluate_all(x.data(), false);
        std::vector<std::uint64_t> bits;
        for (int k = 0; k < csCount; ++k) {
            diode3& d = c.get("d" + std::to_string(k));
            for (double v : {d.junction_current(), d.junction_conductance(), d.junction_charge(),
                             d.junction_capacitance(), d.series_slot()}) {
                // The bit patterns are compared and not the values, so a difference in the last
                // digit or in the sign of a zero counts, while two identical NaNs match.
                bits.push_back(std::bit_cast<std::uint64_t>(v));
            }
        }
        return bits;
    };
    std::vector<std::uint64_t> const one = slots_on(1);
    std::vector<std::uint64_t> const eight = slots_on(8);
    EXPECT_TRUE(one == eight);
}

} // namespace
} // namespace diode3_test
