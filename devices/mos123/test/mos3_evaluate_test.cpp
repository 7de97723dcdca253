// The level 3 evaluation: the stamped conductances and capacitances against the differences
// of the currents and charges (the device check) in every region with both polarities and
// modes, static feedback, mobility modulation, velocity saturation, channel-length modulation
// and subthreshold conduction; the formulas' own values where the mended terms vanish; von,
// vdsat and the linear current against ngspice; the saturated current against the law.
#include "mos3_fixture.h"

#include "voltaic_test/device_check.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/device_output.h>

#include <granite/circuit/flattened/model.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace mos3_evaluate_test {
namespace {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;
using mos1_fixture::params;
using voltaic::plugin::device::mos3;
using voltaic_test::device_check;

enum et_slot : std::size_t {
    evGdpr = 0,
    evGspr,
    evDgbd,
    evDgbs,
    evGds,
    evGsd,
    evGm,
    evGmbs,
    evIds,
    evDibs,
    evDibd,
    evDcbs,
    evDcbd,
    evCgs,
    evCgd,
    evCgb,
    evCbsi,
    evCbdi,
    evCbg,
    evCds,
    evCdg,
    evCdbi,
    evCsg,
    evCsd,
    evCsbi,
    evQbs,
    evQbd,
    evQg,
    evQdNode,
    evQbChannel,
};

device_check make_check(params const& card, params const& instance,
                        std::int32_t polarity = gc::model::evNType) {
    mos3_fixture::register_kinds();
    return device_check(mos3::csType, {"d", "g", "s", "b"}, instance, card, polarity);
}

[[maybe_unused]] mos3& as_mos(device_check& c) {
    return dynamic_cast<mos3&>(c.device());
}

// d, g, s, b, then d', s', g', b' at their pins.
std::vector<device_check::bias> bias_points(double p) {
    std::vector<device_check::bias> out = {
        {"accumulation", {1.0, -2.0, 0.0, -0.01}},
        {"depletion", {2.0, 0.9, 0.0, -1.0}},
        {"subthreshold", {2.0, 0.95, 0.0, -0.02}},
        {"subthreshold, linear", {0.02, 0.97, 0.0, -0.2}},
        {"weakly on, linear", {0.05, 1.6, 0.0, -0.05}},
        {"linear", {0.4, 2.5, 0.0, -0.5}},
        {"linear, tiny vds", {1e-3, 2.0, 0.0, -0.3}},
        {"saturation", {3.0, 2.0, 0.0, -0.01}},
        {"saturation, body bias", {4.0, 2.5, 0.0, -2.0}},
        {"saturation, bulk forward", {3.0, 2.2, 0.0, 0.3}},
        {"inverse linear", {0.0, 2.5, 0.4, -0.5}},
        {"inverse saturation", {0.5, 2.6, 3.5, -0.2}},
        {"channel off, drain junction forward", {-0.55, -2.0, 0.0, -0.01}},
    };
    for (auto& point : out) {
        for (double& v : point.volts) {
            v *= p;
        }
        std::vector<double> const pins = point.volts;
        point.volts.insert(point.volts.end(), {pins[0], pins[2], pins[1], pins[3]});
    }
    return out;
}

struct variant {
    char const* label;
    params card;
    params instance;
    std::int32_t polarity;
};

std::vector<variant> variants() {
    params const base = {{"vto", 0.8},  {"kp", 2e-5},   {"gamma", 0.5}, {"phi", 0.6},
                         {"tox", 1e-7}, {"nsub", 1e16}, {"tnom", 27.0}};
    auto with = [&](params extra) {
        params card = base;
        card.insert(card.end(), extra.begin(), extra.end());
        return card;
    };
    auto p_type = [](params card) {
        card[0].second = -card[0].second;
        return card;
    };
    params const geometry = {{"w", 10e-6},  {"l", 2e-6},  {"ad", 1e-11},
                             {"as", 2e-11}, {"pd", 1e-5}, {"ps", 1.4e-5}};
    params const feedback = with({{"eta", 0.05}, {"theta", 0.1}, {"kappa", 0.2}});
    params const junctions = with({{"eta", 0.05},
                                   {"theta", 0.1},
                                   {"cj", 2e-4},
                                   {"mj", 0.45},
                                   {"cjsw", 3e-10},
                                   {"mjsw", 0.3},
                                   {"pb", 0.75},
                                   {"pbsw", 0.9},
                                   {"cgso", 2e-10},
                                   {"cgdo", 3e-10},
                                   {"cgbo", 1e-10},
                                   {"tt", 1e-9},
                                   {"xj", 3e-7},
                                   {"ld", 1e-7},
                                   {"delta", 0.5},
                                   {"wd", 2e-7}});
    params const subthreshold = with({{"eta", 0.05}, {"theta", 0.1}, {"nfs", 1e11}});
    params const velocity = with({{"eta", 0.05}, {"theta", 0.1}, {"vmax", 1e5}, {"kappa", 0.3}});
    params const velocity_flat = {{"vto", 0.8},  {"kp", 2e-5},   {"gamma", 0.5}, {"tox", 1e-7},
                                  {"vmax", 1e5}, {"theta", 0.1}, {"eta", 0.05},  {"tnom", 27.0}};
    params const resistances = with({{"eta", 0.05},
                                     {"theta", 0.1},
                                     {"rd", 20.0},
                                     {"rs", 10.0},
                                     {"rg", 5.0},
                                     {"rb", 30.0},
                                     {"rds", 1e6}});
    return {
        {"n-channel, eta, theta, kappa", feedback, geometry, gc::model::evNType},
        {"p-channel, eta, theta, kappa", p_type(feedback), geometry, gc::model::evPType},
        {"n-channel, short and narrow channel, junctions, transit time", junctions, geometry,
         gc::model::evNType},
        {"n-channel, subthreshold", subthreshold, geometry, gc::model::evNType},
        {"p-channel, subthreshold", p_type(subthreshold), geometry, gc::model::evPType},
        {"n-channel, velocity saturation", velocity, geometry, gc::model::evNType},
        {"n-channel, velocity saturation without nsub", velocity_flat, geometry,
         gc::model::evNType},
        {"n-channel, five resistances", resistances, geometry, gc::model::evNType},
        {"n-channel, m = 3",
         feedback,
         {{"w", 10e-6}, {"l", 2e-6}, {"ad", 1e-11}, {"m", 3.0}},
         gc::model::evNType},
    };
}

TEST(mos3_derivatives, conductances_in_every_region) {
    for (variant const& v : variants()) {
        SCOPED_TRACE(v.label);
        device_check c = make_check(v.card, v.instance, v.polarity);
        ASSERT_TRUE(c.built()) << c.failed_step();
        double const p = v.polarity == gc::model::evNType ? 1.0 : -1.0;
        device_check::report const dc = c.derivatives(bias_points(p), device_check::evDc);
        EXPECT_TRUE(dc.ok()) << dc.text();
    }
}

TEST(mos3_derivatives, capacitances_in_every_region) {
    for (variant const& v : variants()) {
        SCOPED_TRACE(v.label);
        device_check c = make_check(v.card, v.instance, v.polarity);
        ASSERT_TRUE(c.built()) << c.failed_step();
        double const p = v.polarity == gc::model::evNType ? 1.0 : -1.0;
        device_check::report const all = c.derivatives(bias_points(p), device_check::evAll);
        EXPECT_TRUE(all.ok()) << all.text();
    }
}

// ---- against ngspice and the law ------------------------------------------------------------

// The law in closed form for the card below without velocity saturation or subthreshold
// conduction: vth = vbi - etaf vds + gamma sqrt(phi - vbs), vov = vgs - vth, fbody =
// gamma / (4 sqrt(phi - vbs)), fgate = 1 / (1 + theta vov), vdsat = vov / (1 + fbody); below
// saturation ids = beta fgate (vov - (1 + fbody) vds / 2) vds, above it the same at vdsat
// divided by 1 - delxl / L with delxl = sqrt(kappa alpha (vds - vdsat)).
struct law {
    double von, vdsat, ids;
};
law level3_law(double vgs, double vds, double vbs) {
    double const cox = 3.45314379969e-11 / 1e-7;
    double const l = 2e-6;
    double const beta = 2e-5 * 10e-6 / l;
    double const etaf = 0.05 * 8.15e-22 / (cox * l * l * l);
    double const sq = std::sqrt(0.6 - vbs);
    double const vth = 0.8 - 0.5 * std::sqrt(0.6) - etaf * vds + 0.5 * sq;
    double const vov = vgs - vth;
    double const fbody = 0.5 * 0.5 / (2.0 * sq);
    double const fgate = 1.0 / (1.0 + 0.1 * vov);
    double const vdsat = vov / (1.0 + fbody);
    double const x = std::min(vds, vdsat);
    double ids = beta * fgate * (vov - 0.5 * (1.0 + fbody) * x) * x;
    if (vds > vdsat) {
        double const alpha = 1293.1574608071267 / 1e16;
        ids /= 1.0 - std::sqrt(0.2 * alpha * (vds - vdsat)) / l;
    }
    return {vth, vdsat, ids};
}

params level3_card() {
    return {{"vto", 0.8},  {"kp", 2e-5},  {"gamma", 0.5}, {"phi", 0.6},   {"nsub", 1e16},
            {"tox", 1e-7}, {"eta", 0.05}, {"theta", 0.1}, {"kappa", 0.2}, {"tnom", 27.0}};
}

// ngspice-39, level 3, the same card (.options temp=26.99152 tnom=26.99152; w=10u l=2u):
//   vgs 2, vds 0.2:            von 0.7970497898174, vdsat 1.035798884023, id 1.940304085023e-05
//   vgs 2, vds 3:              von 0.7557468472603, vdsat 1.071362734833
//   vgs 1.5, vds 0.2, vbs -1:  von 1.042206987230,  vdsat 0.4166219421339, id 6.660111447949e-06
// von and vdsat agree within 1e-6 and the linear current at zero body bias within 1e-4; with
// body bias ngspice's current is 1e-3 above the law's (its body factor differs), and in
// saturation its channel-length modulation differs: there the law's closed form decides.
TEST(mos3_evaluation, against_ngspice_and_the_law) {
    device_check c = make_check(level3_card(), {{"w", 10e-6}, {"l", 2e-6}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    struct row {
        std::vector<double> volts; // d, g, s, b
        double von, vdsat, ids;
    };
    for (row const& r : {row{{0.2, 2, 0, 0}, 0.7970497898174, 1.035798884023, 1.940304085023e-05},
                         row{{3, 2, 0, 0}, 0.7557468472603, 1.071362734833, 0.0},
                         row{{0.2, 1.5, 0, -1}, 1.042206987230, 0.4166219421339, 0.0}}) {
        c.evaluate({"", r.volts}, device_check::evDc);
        auto const e = as_mos(c).last_evaluation();
        double const ids = as_mos(c).slot_values()[evIds];
        EXPECT_NEAR(e.von, r.von, 1e-6);
        EXPECT_NEAR(e.vdsat, r.vdsat, 1e-6);
        if (r.ids != 0.0) {
            EXPECT_NEAR(ids, r.ids, 1e-4 * r.ids);
        }
        law const f = level3_law(r.volts[1], r.volts[0], r.volts[3]);
        EXPECT_NEAR(e.von, f.von, 1e-12);
        EXPECT_NEAR(e.vdsat, f.vdsat, 1e-12);
        EXPECT_NEAR(ids, f.ids, 1e-12 * f.ids);
        EXPECT_EQ(e.region, r.volts[0] > f.vdsat ? 2 : 1);
    }
}

// With theta = 0 and eta = 0 the law's own derivative formulas are right, and the
// conductances are theirs to the bit: here the formulas written out for a card with
// channel-length modulation, below and above saturation with reverse body bias.
TEST(mos3_evaluation, the_formulas_to_the_bit_without_theta_and_eta) {
    params const card = {{"vto", 0.8},  {"kp", 2e-5},   {"gamma", 0.5}, {"phi", 0.6},
                         {"tox", 1e-7}, {"nsub", 1e16}, {"kappa", 0.3}, {"tnom", 27.0}};
    device_check c = make_check(card, {{"w", 10e-6}, {"l", 2e-6}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    for (double const vd : {0.2, 3.0}) {
        SCOPED_TRACE(vd);
        double const vgs = 2.0;
        double const vbs = -0.5;
        c.evaluate({"", {vd, vgs, 0.0, vbs}}, device_check::evDc);
        // vds as the evaluation forms it, from vgs and vgd.
        double const vds = vgs - (vgs - vd);
        auto const slots = as_mos(c).slot_values();
        // The record's transconductance, surface potential and built-in voltage (at tnom the
        // card's, up to the rounding of their temperature scaling).
        double const l = 2e-6;
        double const beta = as_mos(c).derived_values()[1] * 10e-6 / l;
        double const tphi = as_mos(c).derived_values()[2];
        double const tvbi = as_mos(c).derived_values()[3];
        double const phibs = tphi - vbs;
        double const sqphbs = std::sqrt(phibs);
        double const dsqdvb = -0.5 / sqphbs;
        double const gammas = 0.5 * 1.0;
        double const vth = tvbi - 0.0 * vds + (gammas * sqphbs + 0.0);
        double const dqbdvb = gammas * dsqdvb + 0.5 * 0.0 * sqphbs - 0.0;
        double const vov = vgs - vth;
        double const fbodys = 0.5 * gammas / (2.0 * sqphbs);
        double const fbody = 0.0 + fbodys;
        double const onfbdy = 1.0 / (1.0 + fbody);
        double const dfbdvb = -fbodys * dsqdvb / sqphbs + fbodys * 0.0 / 1.0;
        double const fgate = 1.0 / (1.0 + 0.0 * vov);
        double const vdsat = vov * onfbdy;
        double const dvsdvg = onfbdy;
        double const dvsdvb = -onfbdy * dqbdvb - vdsat * onfbdy * dfbdvb;
        double const x = std::min(vds, vdsat);
        double const cdnorm = (vov - 0.5 * (1.0 + fbody) * x) * x;
        double cd = beta * fgate * cdnorm;
        double g_m = beta * fgate * x;
        double g_ds = beta * fgate * (vov - (1.0 + fbody) * x);
        double g_mbs = beta * fgate * x * (-dqbdvb - 0.5 * dfbdvb * x);
        if (vdsat < vds) {
            double const delxl = std::sqrt(0.3 * (1293.1574608071267 / 1e16) * (vds - vdsat));
            double const dldvd = 0.5 * delxl / (vds - vdsat);
            double const xlfact = 1.0 / (1.0 - delxl * (1.0 / l));
            cd *= xlfact;
            double const diddl = cd / (l - delxl);
            double const gdsat2 = -dldvd * diddl + g_ds * xlfact;
            g_m = 0.0 * diddl + g_m * xlfact + gdsat2 * dvsdvg;
            g_mbs = 0.0 * diddl + g_mbs * xlfact + gdsat2 * dvsdvb;
            g_ds = gdsat2 * 0.0 + diddl * dldvd;
        }
        EXPECT_EQ(slots[evIds], cd);
        EXPECT_EQ(slots[evGm], g_m);
        EXPECT_EQ(slots[evGmbs], g_mbs);
        EXPECT_EQ(slots[evGsd], g_ds);
        EXPECT_EQ(slots[evGds], g_ds + g_m + g_mbs);
    }
}

// The shared output readers on levels 2 and 3: the operating point's quantities as the slots
// and the evaluation state hold them (saturation, n-channel, normal mode: gds is the channel's
// own conductance, the gsd slot; vth is von).
TEST(mos3_outputs, operating_point_readers_on_levels_2_and_3) {
    auto check = [](device_check& c, std::vector<double> const& volts) {
        ASSERT_TRUE(c.built()) << c.failed_step();
        c.evaluate({"", volts}, device_check::evAll);
        auto const& d = c.device();
        auto slot = [&](et_slot k) {
            if (auto const* m3 = dynamic_cast<mos3 const*>(&d)) {
                return m3->slot_values()[k];
            }
            return dynamic_cast<voltaic::plugin::device::mos2 const&>(d).slot_values()[k];
        };
        double von = 0.0;
        double vdsat = 0.0;
        if (auto const* m3 = dynamic_cast<mos3 const*>(&d)) {
            von = m3->last_evaluation().von;
            vdsat = m3->last_evaluation().vdsat;
        } else {
            auto const e = dynamic_cast<voltaic::plugin::device::mos2 const&>(d).last_evaluation();
            von = e.von;
            vdsat = e.vdsat;
        }
        device_check::report const r = c.outputs({"saturation", volts}, {{"gm", slot(evGm)},
                                                                         {"gds", slot(evGsd)},
                                                                         {"gmbs", slot(evGmbs)},
                                                                         {"vth", von},
                                                                         {"vdsat", vdsat},
                                                                         {"region", 2.0}});
        EXPECT_TRUE(r.ok()) << r.text();
    };
    mos3_fixture::register_kinds();
    device_check two(voltaic::plugin::device::mos2::csType, {"d", "g", "s", "b"},
                     {{"w", 10e-6}, {"l", 2e-6}},
                     {{"vto", 0.8}, {"kp", 2e-5}, {"gamma", 0.5}, {"nsub", 1e16}, {"tnom", 27.0}});
    check(two, {3, 2, 0, 0});
    device_check three = make_check(level3_card(), {{"w", 10e-6}, {"l", 2e-6}});
    check(three, {3, 2, 0, 0});
}

// A transistor without a card computes with the tables' values (the oxide of tox 1e-7
// included): finite slots, a current in saturation, on both levels.
TEST(mos3_evaluation, without_a_card_both_levels_compute) {
    mos3_fixture::register_kinds();
    for (char const* kind : {voltaic::plugin::device::mos2::csType, mos3::csType}) {
        SCOPED_TRACE(kind);
        device_check c(kind, {"d", "g", "s", "b"}, {{"w", 10e-6}, {"l", 2e-6}}, {},
                       gc::model::evNType, false);
        ASSERT_TRUE(c.built()) << c.failed_step();
        c.evaluate({"", {3, 2, 0, 0}}, device_check::evAll);
        std::array<double, 31> const s =
            std::string(kind) == mos3::csType
                ? as_mos(c).slot_values()
                : dynamic_cast<voltaic::plugin::device::mos2&>(c.device()).slot_values();
        for (double v : s) {
            EXPECT_TRUE(std::isfinite(v));
        }
        EXPECT_GT(s[evIds], 1e-6);
    }
}

// With limiting on, a gate step of 2 V is cut back; the written current is the linearisation
// at the limited voltages carried back to the iterate read, and the status reports the device
// as limited until an evaluation without limiting.
TEST(mos3_evaluation, limiting_and_its_correction) {
    params const card = level3_card();
    device_check c = make_check(card, {{"w", 10e-6}, {"l", 2e-6}});
    device_check at_limited = make_check(card, {{"w", 10e-6}, {"l", 2e-6}});
    ASSERT_TRUE(c.built() && at_limited.built());
    c.evaluate({"", {3, 2, 0, -0.5}}, device_check::evDc);
    std::vector<double> x = c.solution({"", {3, 4, 0, -0.5}});
    vd::device_input input = c.input();
    input.mode_flags |= vd::device_input::evLimiting;
    c.device().evaluate_dc(x.data(), input);
    auto const e = as_mos(c).last_evaluation();
    ASSERT_LT(e.vgs, 4.0 - 0.1);
    EXPECT_NE(as_mos(c).state_bits() & mos3::evLimitedNow, 0U);
    at_limited.evaluate({"", {e.vgs - e.vgd, e.vgs, 0, e.vbs}}, device_check::evDc);
    auto const lin = as_mos(at_limited).slot_values();
    double const d_gs = e.vgs - 4.0;
    double const d_gd = e.vgd - 1.0;
    double const expected = lin[evIds] - lin[evGsd] * (d_gs - d_gd) - lin[evGm] * d_gs;
    EXPECT_NEAR(as_mos(c).slot_values()[evIds], expected, 1e-12 * std::fabs(expected));
    vd::device_output out;
    c.device().update_status(out);
    EXPECT_NE(out.flags & vd::device_output::evLimited, 0U);
    c.evaluate({"", {3, 4, 0, -0.5}}, device_check::evDc);
    EXPECT_EQ(as_mos(c).state_bits() & mos3::evLimitedNow, 0U);
}

// 10^4 records of each of levels 2 and 3 (series resistances, junctions, oxide, random biases
// over every region and both modes) give the same slots, to the bit, on one and eight threads.
template <class Record> void bank_on_one_and_eight_threads(params card) {
    mos3_fixture::circuit<Record> c;
    ASSERT_TRUE(c.model("bank", gc::model::evNType, card));
    std::vector<std::uint64_t> const one = c.bank_slots(10000, 1);
    ASSERT_EQ(one.size(), 10000U * 31U);
    EXPECT_TRUE(one == c.bank_slots(10000, 8));
}

TEST(mos3_circuits, a_bank_gives_the_same_slots_on_one_and_eight_threads) {
    params const common = {{"vto", 0.8},   {"kp", 3e-5},    {"gamma", 0.6}, {"tox", 2e-8},
                           {"nsub", 1e16}, {"cgso", 2e-10}, {"cj", 2e-4},   {"cjsw", 3e-10},
                           {"rd", 20.0},   {"rs", 10.0},    {"nfs", 1e11},  {"tnom", 27.0}};
    params level3 = common;
    level3.insert(level3.end(), {{"eta", 0.05}, {"theta", 0.1}, {"vmax", 1e5}, {"rg", 5.0}});
    params level2 = common;
    level2.insert(level2.end(), {{"xj", 3e-7}, {"vmax", 5e4}, {"uexp", 0.1}});
    bank_on_one_and_eight_threads<voltaic::plugin::device::mos2>(level2);
    bank_on_one_and_eight_threads<mos3>(level3);
}

} // namespace
} // namespace mos3_evaluate_test
