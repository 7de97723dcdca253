// The level 1 evaluation against the square law in every region (both polarities, both modes,
// body bias), its stamped conductances and capacitances against the differences of its
// currents and charges (the device check), the charge model's conservation, the
// multiplicity, the limiting with its status reports, the junction tangent with its warnings,
// circuits the Newton solver solves (the drain current, a CMOS inverter, drain and source
// exchanged), and a bank of 10^4 devices whose slots do not depend on the thread count.
#include "mos1_fixture.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/device_check.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/device_output.h>
#include <voltaic/sources/breakpoints.h>

#include <granite/circuit/flattened/model.h>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace mos1_evaluate_test {
namespace {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;
using mos1_fixture::params;
using voltaic::plugin::device::mos1;
using voltaic_test::device_check;

// Positions in mos1::slot_values().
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
    evGminWeight,
    evSlotCount
};
// The slots that carry the polarity (currents and charges).
constexpr std::array<bool, evSlotCount> csSigned = [] {
    std::array<bool, evSlotCount> s{};
    for (std::size_t k : {evIds, evDibs, evDibd, evQbs, evQbd, evQg, evQdNode, evQbChannel}) {
        s[k] = true;
    }
    return s;
}();

constexpr double csVt = 8.617086918058125e-5 * 300.15;

void register_once() {
    mos1_fixture::register_kinds();
}

device_check make_check(params const& card, params const& instance,
                        std::int32_t polarity = gc::model::evNType) {
    register_once();
    return device_check(mos1::csType, {"d", "g", "s", "b"}, instance, card, polarity);
}

mos1& as_mos(device_check& c) {
    return dynamic_cast<mos1&>(c.device());
}

params const csSquareLaw = {{"vto", 0.7}, {"kp", 2e-5}, {"lambda", 0.02}, {"tnom", 27.0}};
params const csGeometry = {{"w", 2e-6}, {"l", 1e-6}};

// ---- the square law ----------------------------------------------------------------------------

// beta = kp W/L = 4e-5; saturation: ids = beta/2 (1 + lambda vds) vgst^2, gm = beta (1 + lambda
// vds) vgst, gds = beta/2 lambda vgst^2; linear: ids = beta (1 + lambda vds) vds (vgst - vds/2).
TEST(mos1_evaluation, square_law_in_every_region) {
    double const beta = 4e-5;
    double const lambda = 0.02;
    auto saturation = [&](double vgst, double vds) {
        return std::array<double, 3>{0.5 * beta * (1 + lambda * vds) * vgst * vgst,
                                     beta * (1 + lambda * vds) * vgst,
                                     0.5 * lambda * beta * vgst * vgst};
    };
    auto linear = [&](double vgst, double vds) {
        double const shape = vds * (vgst - 0.5 * vds);
        return std::array<double, 3>{
            beta * (1 + lambda * vds) * shape, beta * (1 + lambda * vds) * vds,
            beta * (1 + lambda * vds) * (vgst - vds) + lambda * beta * shape};
    };
    double const von_body = 0.7 + 0.5 * (std::sqrt(1.6) - std::sqrt(0.6));
    struct row {
        char const* label;
        params card;
        std::int32_t polarity;
        std::vector<double> volts; // d, g, s, b
        std::array<double, 3> ids_gm_gds;
        double mode;
        std::int32_t region;
        double von;
        double gmbs_per_gm;
    };
    params body = csSquareLaw;
    body.insert(body.end(), {{"gamma", 0.5}, {"phi", 0.6}});
    params pmos = {{"vto", -0.7}, {"kp", 2e-5}, {"lambda", 0.02}, {"tnom", 27.0}};
    std::vector<row> const rows = {
        {"saturation",
         csSquareLaw,
         gc::model::evNType,
         {3, 2, 0, 0},
         saturation(1.3, 3),
         1,
         2,
         0.7,
         0.0},
        {"linear",
         csSquareLaw,
         gc::model::evNType,
         {0.5, 2, 0, 0},
         linear(1.3, 0.5),
         1,
         1,
         0.7,
         0.0},
        {"cut-off", csSquareLaw, gc::model::evNType, {3, 0.5, 0, 0}, {0, 0, 0}, 1, 0, 0.7, 0.0},
        // Drain and source exchanged: the source pin is the higher one, the effective source
        // is the drain.
        {"inverse saturation",
         csSquareLaw,
         gc::model::evNType,
         {0, 2, 3, 0},
         saturation(1.3, 3),
         -1,
         2,
         0.7,
         0.0},
        {"inverse linear",
         csSquareLaw,
         gc::model::evNType,
         {0, 2, 0.5, 0},
         linear(1.3, 0.5),
         -1,
         1,
         0.7,
         0.0},
        {"body bias",
         body,
         gc::model::evNType,
         {3, 2, 0, -1},
         saturation(2 - von_body, 3),
         1,
         2,
         von_body,
         0.5 / (2 * std::sqrt(1.6))},
        {"p-channel saturation",
         pmos,
         gc::model::evPType,
         {-3, -2, 0, 0},
         saturation(1.3, 3),
         1,
         2,
         0.7,
         0.0},
        {"p-channel inverse",
         pmos,
         gc::model::evPType,
         {0, -2, -0.5, 0},
         linear(1.3, 0.5),
         -1,
         1,
         0.7,
         0.0},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.label);
        device_check c = make_check(r.card, csGeometry, r.polarity);
        ASSERT_TRUE(c.built()) << c.failed_step();
        c.evaluate({r.label, r.volts}, device_check::evDc);
        mos1 const& m = as_mos(c);
        auto const s = m.slot_values();
        auto const e = m.last_evaluation();
        double const p = r.polarity == gc::model::evNType ? 1.0 : -1.0;
        auto const [ids, gm, gds] = r.ids_gm_gds;
        double const gmbs = gm * r.gmbs_per_gm;
        EXPECT_EQ(e.mode, r.mode);
        EXPECT_EQ(e.region, r.region);
        EXPECT_NEAR(e.von, r.von, 1e-12);
        EXPECT_NEAR(e.vt, p * r.von, 1e-12);
        // The gate over the effective source: the source pin, or the drain pin when exchanged.
        double const vgsx = p * (r.volts[1] - (r.mode > 0 ? r.volts[2] : r.volts[0]));
        EXPECT_NEAR(e.vdsat, std::max(0.0, vgsx - r.von), 1e-12);
        EXPECT_NEAR(s[evIds], p * r.mode * ids, 1e-12 * std::max(ids, 1e-5));
        EXPECT_NEAR(s[evGm], r.mode * gm, 1e-12 * std::max(gm, 1e-5));
        EXPECT_NEAR(s[evGmbs], r.mode * gmbs, 1e-12 * std::max(gmbs, 1e-5));
        // The output conductance's rows: the channel's gds on the effective drain's row... the
        // other row takes gds + gm + gmbs.
        double const rows_normal = r.mode > 0 ? s[evGsd] : s[evGds];
        double const rows_total = r.mode > 0 ? s[evGds] : s[evGsd];
        EXPECT_NEAR(rows_normal, gds, 1e-12 * std::max(gds, 1e-5));
        EXPECT_NEAR(rows_total, gds + gm + gmbs, 1e-12 * std::max(gds + gm, 1e-5));
        // The junctions reverse or unbiased: the line through the origin, slope is/vt.
        double const vbs = p * (r.volts[3] - r.volts[2]);
        double const vbd = p * (r.volts[3] - r.volts[0]);
        EXPECT_NEAR(s[evDibs], p * 1e-14 / csVt * vbs, 1e-24);
        EXPECT_NEAR(s[evDibd], p * 1e-14 / csVt * vbd, 1e-24);
        EXPECT_DOUBLE_EQ(s[evDgbs], 1e-14 / csVt);
    }
}

// vds = 0 with the channel on: mode +1, linear, no current, gds = beta vgst; a slightly
// negative vds exchanges the rows.
TEST(mos1_evaluation, zero_drain_voltage_and_the_mode_change) {
    device_check c = make_check(csSquareLaw, csGeometry);
    ASSERT_TRUE(c.built()) << c.failed_step();
    c.evaluate({"vds 0", {1, 2, 1, 0}}, device_check::evDc);
    mos1 const& m = as_mos(c);
    auto s = m.slot_values();
    EXPECT_EQ(m.last_evaluation().mode, 1.0);
    EXPECT_EQ(m.last_evaluation().region, mos1::evLinear);
    EXPECT_EQ(s[evIds], 0.0);
    EXPECT_EQ(s[evGm], 0.0);
    EXPECT_EQ(s[evGmbs], 0.0);
    EXPECT_NEAR(s[evGsd], 4e-5 * 0.3, 1e-18);
    EXPECT_NEAR(s[evGds], 4e-5 * 0.3, 1e-18);
    c.evaluate({"vds -1 uV", {1 - 1e-6, 2, 1, 0}}, device_check::evDc);
    s = m.slot_values();
    EXPECT_EQ(m.last_evaluation().mode, -1.0);
    EXPECT_LT(s[evGm], 0.0);
    EXPECT_GT(s[evGsd], s[evGds]);
    // Saturation without lambda has no output conductance.
    device_check flat = make_check({{"vto", 0.7}, {"kp", 2e-5}, {"tnom", 27.0}}, csGeometry);
    flat.evaluate({"saturation", {3, 2, 0, 0}}, device_check::evDc);
    EXPECT_EQ(as_mos(flat).slot_values()[evGsd], 0.0);
}

// Forward body bias: sarg falls linearly from sqrt(phi) and stops at 0, and gmbs follows
// gm gamma / (2 sarg) (0 once sarg is 0).
TEST(mos1_evaluation, forward_body_bias) {
    params card = csSquareLaw;
    card.insert(card.end(), {{"gamma", 0.5}, {"phi", 0.64}});
    device_check c = make_check(card, csGeometry);
    ASSERT_TRUE(c.built()) << c.failed_step();
    double const tvbi = 0.7 - 0.5 * 0.8;
    for (double vbs : {0.2, 0.5, 1.0, 1.5}) {
        SCOPED_TRACE(vbs);
        c.evaluate({"forward", {3, 2, 0, vbs}}, device_check::evDc);
        double const sarg = std::max(0.0, 0.8 - vbs / 1.6);
        auto const e = as_mos(c).last_evaluation();
        EXPECT_NEAR(e.von, tvbi + 0.5 * sarg, 1e-12);
        auto const s = as_mos(c).slot_values();
        double const gmbs = sarg > 0 ? s[evGm] * 0.5 / (2 * sarg) : 0.0;
        EXPECT_NEAR(s[evGmbs], gmbs, 1e-15);
    }
}

// ---- the device check --------------------------------------------------------------------------

// Bias points d, g, s, b (the internal nodes at their pins) across accumulation, depletion,
// the linear region, saturation and both modes, with reverse body bias; a forward-biased
// junction above the capacitance corner with the channel off.
std::vector<device_check::bias> bias_points(double p) {
    std::vector<device_check::bias> out = {
        {"accumulation", {1.0, -2.0, 0.0, 0.0}},
        {"accumulation, bulk reverse", {1.0, -2.0, 0.0, -1.0}},
        {"depletion", {2.0, 0.9, 0.0, -1.0}},
        {"weakly on, linear", {0.05, 1.4, 0.0, 0.0}},
        {"linear", {0.4, 2.5, 0.0, -0.5}},
        {"linear, tiny vds", {1e-3, 2.0, 0.0, -0.3}},
        {"saturation", {3.0, 2.0, 0.0, 0.0}},
        {"saturation, body bias", {4.0, 2.5, 0.0, -2.0}},
        {"inverse linear", {0.0, 2.5, 0.4, -0.5}},
        {"inverse saturation", {0.5, 2.6, 3.5, -0.2}},
        {"inverse, raised", {1.0, 3.5, 2.0, 0.0}},
        {"channel off, drain junction forward", {-0.55, -2.0, 0.0, 0.0}},
        {"channel off, both junctions forward", {-0.1, -2.0, -0.5, 0.0}},
    };
    for (auto& point : out) {
        for (double& v : point.volts) {
            v *= p;
        }
        point.volts.push_back(point.volts[0]);
        point.volts.push_back(point.volts[2]);
    }
    return out;
}

// A full card: body effect, channel-length modulation, oxide, overlaps, bottom and sidewall
// junctions by area and perimeter; or the junctions by cbd, cbs; series resistances.
TEST(mos1_derivatives, conductances_and_capacitances_in_every_region) {
    params const full = {{"vto", 0.8},     {"kp", 3e-5},  {"gamma", 0.6},  {"phi", 0.65},
                         {"lambda", 0.03}, {"tox", 2e-8}, {"cgso", 2e-10}, {"cgdo", 3e-10},
                         {"cgbo", 1e-10},  {"cj", 2e-4},  {"mj", 0.45},    {"cjsw", 3e-10},
                         {"mjsw", 0.3},    {"pb", 0.75},  {"tnom", 27.0}};
    params const lumped = {{"vto", 0.6},  {"kp", 5e-5},   {"gamma", 0.4}, {"lambda", 0.01},
                           {"tox", 5e-8}, {"cbd", 2e-15}, {"cbs", 3e-15}, {"mj", 1.0},
                           {"rd", 20.0},  {"rs", 10.0},   {"tnom", 27.0}};
    params const geometry = {{"w", 5e-6},   {"l", 2e-6},  {"ad", 1e-11},
                             {"as", 2e-11}, {"pd", 1e-5}, {"ps", 1.4e-5}};
    struct variant {
        char const* label;
        params card;
        params instance;
        std::int32_t polarity;
    };
    params lumped_p = lumped;
    lumped_p[0].second = -0.6;
    params full_p = full;
    full_p[0].second = -0.8;
    std::vector<variant> const variants = {
        {"n-channel, area and perimeter", full, geometry, gc::model::evNType},
        {"p-channel, area and perimeter", full_p, geometry, gc::model::evPType},
        {"n-channel, lumped junctions, series resistances", lumped, geometry, gc::model::evNType},
        {"p-channel, lumped junctions, series resistances", lumped_p, geometry, gc::model::evPType},
        {"n-channel without oxide", csSquareLaw, geometry, gc::model::evNType},
        {"n-channel, m = 3",
         full,
         {{"w", 5e-6}, {"l", 2e-6}, {"ad", 1e-11}, {"m", 3.0}},
         gc::model::evNType},
    };
    for (variant const& v : variants) {
        SCOPED_TRACE(v.label);
        device_check c = make_check(v.card, v.instance, v.polarity);
        ASSERT_TRUE(c.built()) << c.failed_step();
        double const p = v.polarity == gc::model::evNType ? 1.0 : -1.0;
        auto const points = bias_points(p);
        device_check::report const dc = c.derivatives(points, device_check::evDc);
        EXPECT_TRUE(dc.ok()) << dc.text();
        device_check::report const all = c.derivatives(points, device_check::evAll);
        EXPECT_TRUE(all.ok()) << all.text();
    }
}

// The charges of the model sum to 0 in every region, and the channel charge splits equally at
// vd = 0 and lies at the source in saturation.
TEST(mos1_charges, the_four_charges_sum_to_zero) {
    device_check c = make_check(
        {{"vto", 0.8}, {"kp", 3e-5}, {"gamma", 0.6}, {"phi", 0.65}, {"tox", 2e-8}, {"tnom", 27.0}},
        csGeometry);
    ASSERT_TRUE(c.built()) << c.failed_step();
    struct row {
        char const* label;
        std::vector<double> volts;
    };
    for (row const& r : std::vector<row>{{"accumulation", {1, -2, 0, 0}},
                                         {"accumulation, bulk beyond phi", {1, -2, 0, 0.9}},
                                         {"depletion", {1, 0.5, 0, 0}},
                                         {"depletion, bulk beyond phi", {1, 0.1, 0, 0.9}},
                                         {"saturation", {3, 2, 0, 0}},
                                         {"linear", {0.3, 2, 0, 0}},
                                         {"vds 0", {0, 2, 0, 0}}}) {
        SCOPED_TRACE(r.label);
        c.evaluate({r.label, r.volts}, device_check::evAll);
        mos1 const& m = as_mos(c);
        auto const e = m.last_evaluation();
        double q[4] = {0, 0, 0, 0};
        double d[12] = {};
        m.compute_channel_charge(std::max(e.vgs, e.vgd), std::fabs(e.vgs - e.vgd),
                                 std::max(e.vbs, e.vbd), q[0], q[1], q[2], q[3], d[0], d[1], d[2],
                                 d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
        EXPECT_NEAR(q[0] + q[1] + q[2] + q[3], 0.0, 1e-15);
        if (std::string(r.label) == "saturation") {
            EXPECT_EQ(q[0], 0.0);
            EXPECT_NEAR(q[3], -(2.0 / 3.0) * e.vgst, 1e-15);
        }
        if (std::string(r.label) == "vds 0") {
            EXPECT_NEAR(q[0], q[3], 1e-15);
            EXPECT_NEAR(q[0], -0.5 * e.vgst, 1e-15);
        }
    }
}

// Without oxide only the overlaps remain: cgs = cgso W, cgd = cgdo W, cgb = cbg = cgbo L.
TEST(mos1_charges, without_oxide_only_the_overlaps) {
    device_check c = make_check({{"vto", 0.7},
                                 {"kp", 2e-5},
                                 {"cgso", 2e-10},
                                 {"cgdo", 3e-10},
                                 {"cgbo", 1e-10},
                                 {"tnom", 27.0}},
                                csGeometry);
    ASSERT_TRUE(c.built()) << c.failed_step();
    c.evaluate({"saturation", {3, 2, 0, 0}}, device_check::evAll);
    auto const s = as_mos(c).slot_values();
    EXPECT_DOUBLE_EQ(s[evCgs], 2e-10 * 2e-6);
    EXPECT_DOUBLE_EQ(s[evCgd], 3e-10 * 2e-6);
    EXPECT_DOUBLE_EQ(s[evCgb], 1e-10 * 1e-6);
    EXPECT_DOUBLE_EQ(s[evCbg], 1e-10 * 1e-6);
    EXPECT_DOUBLE_EQ(s[evCdg], 3e-10 * 2e-6);
    EXPECT_DOUBLE_EQ(s[evCsg], 2e-10 * 2e-6);
    for (std::size_t k :
         {evCbsi, evCbdi, evCds, evCdbi, evCsd, evCsbi, evDcbs, evDcbd, evQbs, evQbd}) {
        EXPECT_EQ(s[k], 0.0) << k;
    }
    EXPECT_DOUBLE_EQ(s[evQg], 2e-10 * 2e-6 * 2.0 + 3e-10 * 2e-6 * (2.0 - 3.0) + 1e-10 * 1e-6 * 2.0);
    EXPECT_DOUBLE_EQ(as_mos(c).last_evaluation().cgs_fixed, 2e-10 * 2e-6);
    EXPECT_DOUBLE_EQ(as_mos(c).last_evaluation().cgd_fixed, 3e-10 * 2e-6);
}

// A p-channel device biased as the mirror of an n-channel one: equal conductances and
// capacitances, negated currents and charges.
TEST(mos1_polarity, p_channel_mirrors_n_channel) {
    params const n_card = {{"vto", 0.8},     {"kp", 3e-5},    {"gamma", 0.6},
                           {"lambda", 0.03}, {"tox", 2e-8},   {"cgso", 2e-10},
                           {"cj", 2e-4},     {"cjsw", 3e-10}, {"tnom", 27.0}};
    params p_card = n_card;
    p_card[0].second = -0.8;
    params const geometry = {{"w", 5e-6}, {"l", 2e-6}, {"ad", 1e-11}, {"as", 2e-11}, {"pd", 1e-5}};
    device_check n = make_check(n_card, geometry);
    device_check p = make_check(p_card, geometry, gc::model::evPType);
    ASSERT_TRUE(n.built() && p.built());
    for (auto const& point : bias_points(1.0)) {
        SCOPED_TRACE(point.label);
        device_check::bias mirrored = point;
        for (double& v : mirrored.volts) {
            v = -v;
        }
        n.evaluate(point, device_check::evAll);
        p.evaluate(mirrored, device_check::evAll);
        auto const a = as_mos(n).slot_values();
        auto const b = as_mos(p).slot_values();
        for (std::size_t k = 0; k < evSlotCount; ++k) {
            double const want = csSigned[k] ? -a[k] : a[k];
            EXPECT_NEAR(b[k], want, 1e-12 * std::fabs(want) + 1e-30) << k;
        }
        EXPECT_DOUBLE_EQ(as_mos(p).last_evaluation().vt, -as_mos(n).last_evaluation().vt);
    }
}

// m = 2 doubles every stamped slot; the unstamped csg, csd, csbi, qbs, qbd stay one device's.
TEST(mos1_multiplicity, m_scales_the_stamped_slots_once) {
    params const card = {{"vto", 0.8},  {"kp", 3e-5},    {"gamma", 0.6},  {"lambda", 0.03},
                         {"tox", 2e-8}, {"cgso", 2e-10}, {"cgdo", 2e-10}, {"cgbo", 1e-10},
                         {"cj", 2e-4},  {"cjsw", 3e-10}, {"tnom", 27.0}};
    params one = {{"w", 5e-6}, {"l", 2e-6}, {"ad", 1e-11}, {"as", 2e-11}, {"pd", 1e-5}};
    params two = one;
    two.emplace_back("m", 2.0);
    device_check a = make_check(card, one);
    device_check b = make_check(card, two);
    ASSERT_TRUE(a.built() && b.built());
    for (auto const& point : bias_points(1.0)) {
        SCOPED_TRACE(point.label);
        a.evaluate(point, device_check::evAll);
        b.evaluate(point, device_check::evAll);
        auto const x = as_mos(a).slot_values();
        auto const y = as_mos(b).slot_values();
        for (std::size_t k = evDgbd; k < evGminWeight; ++k) {
            bool const single = k == evCsg || k == evCsd || k == evCsbi || k == evQbs || k == evQbd;
            EXPECT_DOUBLE_EQ(y[k], single ? x[k] : 2.0 * x[k]) << k;
        }
    }
}

// ---- limiting and status
// -------------------------------------------------------------------------

// A step of vgs beyond 2 vt from its reference is cut back by the field-effect limiter; the
// current is carried back to the iterate read; the status reports the device limited and not
// converged, then only "been limited" once, and an evaluation without limiting clears the
// first bit but not the second.
TEST(mos1_limiting, gate_step_cut_back_and_reported) {
    device_check c = make_check(csSquareLaw, csGeometry);
    ASSERT_TRUE(c.built()) << c.failed_step();
    mos1& m = as_mos(c);
    vd::device_input& input = c.input();
    c.evaluate({"start", {3, 1.5, 0, 0}}, device_check::evDc);
    input.mode_flags |= vd::device_input::evLimiting;
    c.evaluate({"jump", {3, 3.0, 0, 0}}, device_check::evDc);
    auto const e = m.last_evaluation();
    // The reference: the last vgs (1.5) and vgs_ref (set to it by the first pass); the step of
    // 1.5 V becomes 0.4 ln(1 + 2.5 * 1.5).
    double const vgs = 1.5 + 0.4 * std::log(1.0 + 2.5 * 1.5);
    EXPECT_NEAR(e.vgs, vgs, 1e-14);
    // vgd (0 V) has two references: the last vgd (-1.5 V) and vgd_ref, which the first pass
    // moved to the record's initial 0 V; the nearer one is no step at all.
    double const vgd = 0.0;
    EXPECT_EQ(e.vgd, vgd);
    EXPECT_NE(m.state_bits() & mos1::evLimitedNow, 0U);
    EXPECT_NE(m.state_bits() & mos1::evLimitedSince, 0U);
    // The current at the used voltages, minus the conductances times what limiting changed.
    double const vds = vgs - vgd;
    double const vgst = vgs - 0.7;
    double const beta = 4e-5;
    double cd = 0, g_m = 0, g_ds = 0;
    if (vds >= vgst) {
        cd = 0.5 * beta * (1 + 0.02 * vds) * vgst * vgst;
        g_m = beta * (1 + 0.02 * vds) * vgst;
        g_ds = 0.5 * 0.02 * beta * vgst * vgst;
    } else {
        double const shape = vds * (vgst - 0.5 * vds);
        cd = beta * (1 + 0.02 * vds) * shape;
        g_m = beta * (1 + 0.02 * vds) * vds;
        g_ds = beta * (1 + 0.02 * vds) * (vgst - vds) + 0.02 * beta * shape;
    }
    double const d_gs = vgs - 3.0;
    double const d_gd = vgd - 0.0;
    double const want = cd - g_ds * (d_gs - d_gd) - g_m * d_gs;
    EXPECT_NEAR(m.slot_values()[evIds], want, 1e-15);

    vd::device_output out;
    m.update_status(out);
    EXPECT_EQ(out.flags, vd::device_output::evLimited | vd::device_output::evNonConvergence |
                             vd::device_output::evBeenLimited);
    EXPECT_EQ(out.limited_ids.count(m.get_id()), 1U);
    EXPECT_TRUE(out.valid);
    EXPECT_EQ(m.state_bits() & mos1::evLimitedSince, 0U);

    input.mode_flags &= ~static_cast<std::uint32_t>(vd::device_input::evLimiting);
    c.evaluate({"settled", {3, 3.0, 0, 0}}, device_check::evDc);
    EXPECT_EQ(m.state_bits() & mos1::evLimitedNow, 0U);
    vd::device_output quiet;
    m.update_status(quiet);
    EXPECT_EQ(quiet.flags, 0U);
    EXPECT_FALSE(quiet.valid);
}

// After limiting, the currents written are those of the voltages used carried back to the
// iterate read along the stamped conductances: ids(read) = ids(used) + J (x(read) - x(used)),
// with J the drain row the stamps hold, and each junction current along its conductance. In
// normal mode, in inverse mode (the gate step seen from the drain) and for a forward junction
// step beyond the critical voltage; n- and p-channel.
TEST(mos1_limiting, currents_carried_back_to_the_iterate_read) {
    params body = csSquareLaw;
    body.insert(body.end(), {{"gamma", 0.5}, {"phi", 0.6}});
    params body_p = body;
    body_p[0].second = -0.7;
    struct row {
        char const* label;
        std::vector<double> start; // d, g, s, b
        std::vector<double> read;
    };
    std::vector<row> const rows = {
        {"normal, gate up", {3, 1.5, 0, -1}, {3, 3.5, 0, -1}},
        {"normal, gate down", {0.5, 3, 0, 0}, {0.5, 1.2, 0, 0}},
        {"inverse, gate up", {0, 1.5, 3, -1}, {0, 3.5, 3, -1}},
        {"inverse, linear", {0, 2.5, 0.4, 0}, {0, 4.0, 0.6, 0}},
        {"source junction forward", {3, 2, 0, 0}, {3, 2, 0, 1.2}},
        {"drain junction forward", {-1, 2, 0, -0.2}, {-1, 2, 0, 1.0}},
    };
    for (std::int32_t polarity : {gc::model::evNType, gc::model::evPType}) {
        double const p = polarity == gc::model::evNType ? 1.0 : -1.0;
        for (row const& r : rows) {
            SCOPED_TRACE(std::string(r.label) + (p > 0 ? ", n" : ", p"));
            device_check c = make_check(p > 0 ? body : body_p, csGeometry, polarity);
            ASSERT_TRUE(c.built()) << c.failed_step();
            mos1& m = as_mos(c);
            // Pin voltages with the internal nodes at their pins; `scaled` mirrors them first.
            auto pins = [](std::vector<double> v) {
                v.push_back(v[0]);
                v.push_back(v[2]);
                return v;
            };
            auto scaled = [p, &pins](std::vector<double> v) {
                for (double& e : v) {
                    e *= p;
                }
                return pins(v);
            };
            c.evaluate({"start", scaled(r.start)}, device_check::evDc);
            c.input().mode_flags |= vd::device_input::evLimiting;
            c.evaluate({"read", scaled(r.read)}, device_check::evDc);
            c.input().mode_flags &= ~static_cast<std::uint32_t>(vd::device_input::evLimiting);
            ASSERT_NE(m.state_bits() & mos1::evLimitedNow, 0U);
            auto const limited = m.slot_values();
            auto const e = m.last_evaluation();
            // The voltages used as node voltages, the source at 0 V (p-channel: negated).
            std::vector<double> const used = {p * (e.vgs - e.vgd), p * e.vgs, 0.0, p * e.vbs};
            std::vector<double> read = scaled(r.read);
            for (std::size_t k = 0; k < 4; ++k) {
                read[k] -= p * r.read[2]; // the same iterate, the source at 0 V
            }
            c.evaluate({"used", pins(used)}, device_check::evDc);
            auto const at = m.slot_values();
            double const dd = read[0] - used[0];
            double const dg = read[1] - used[1];
            double const db = read[3] - used[3];
            double const ids = at[evIds] + at[evGm] * dg + at[evGmbs] * db +
                               (at[evGds] - at[evGm] - at[evGmbs]) * dd;
            double const scale = std::fabs(at[evIds]) + 1e-12;
            EXPECT_NEAR(limited[evIds], ids, 1e-9 * scale);
            EXPECT_NEAR(limited[evDibs], at[evDibs] + at[evDgbs] * db,
                        1e-9 * std::fabs(at[evDibs]) + 1e-20);
            EXPECT_NEAR(limited[evDibd], at[evDibd] + at[evDgbd] * (db - dd),
                        1e-9 * std::fabs(at[evDibd]) + 1e-20);
            // The conductances are those of the voltages used.
            for (std::size_t k : {evDgbd, evDgbs, evGds, evGsd, evGm, evGmbs}) {
                EXPECT_EQ(limited[k], at[k]) << k;
            }
        }
    }
}

// A bulk step above 2 vt marks the iterate limited even where limit_pnj leaves the value (it
// stays below the critical voltage); the drain current is then exact.
TEST(mos1_limiting, junction_step_below_the_critical_voltage) {
    device_check c = make_check(csSquareLaw, csGeometry);
    ASSERT_TRUE(c.built());
    mos1& m = as_mos(c);
    c.evaluate({"start", {3, 2, 0, 0}}, device_check::evDc);
    c.input().mode_flags |= vd::device_input::evLimiting;
    c.evaluate({"bulk down", {3, 2, 0, -1}}, device_check::evDc);
    EXPECT_NE(m.state_bits() & mos1::evLimitedNow, 0U);
    EXPECT_DOUBLE_EQ(m.last_evaluation().vbs, -1.0);
    // With the bit of the new method the second reference becomes the raw iterate: a step of
    // 0.2 V from vgs = 2 V is cut back to 2 + 0.4 ln(1 + 2.5 * 0.2), the reference is 2.2 V.
    double const cut = 2.0 + 0.4 * std::log(1.0 + 2.5 * 0.2);
    c.input().mode_flags |= vd::device_input::evNewFetLimiting;
    c.evaluate({"gate", {3, 2.2, 0, -1}}, device_check::evDc);
    EXPECT_NEAR(m.last_evaluation().vgs, cut, 1e-15);
    EXPECT_DOUBLE_EQ(m.last_evaluation().vgs_ref, 2.2);
    // The same iterate again: the raw reference is nearer than the last limited vgs, so it is
    // taken whole; without the bit the reference moves back to the last vgs used.
    c.input().mode_flags &= ~static_cast<std::uint32_t>(vd::device_input::evNewFetLimiting);
    c.evaluate({"gate", {3, 2.2, 0, -1}}, device_check::evDc);
    EXPECT_DOUBLE_EQ(m.last_evaluation().vgs, 2.2);
    EXPECT_NEAR(m.last_evaluation().vgs_ref, cut, 1e-15);
}

// A junction driven past v_lin continues on its tangent and is reported: at every accepted DC
// point, and at accepted time points once on entry and once on exit.
TEST(mos1_junctions, tangent_and_its_warnings) {
    device_check c = make_check(csSquareLaw, csGeometry);
    ASSERT_TRUE(c.built());
    mos1& m = as_mos(c);
    double const v_lin = m.bd().v_lin;
    ASSERT_NEAR(v_lin, csVt * std::log(1e6 * csVt / 1e-14), 1e-9);
    c.evaluate({"forward", {0, 0, 0.2, v_lin + 0.1}}, device_check::evDc);
    EXPECT_TRUE(m.bd().linearised);
    EXPECT_FALSE(m.bs().linearised) << "vbs 0.1 V below v_lin + 0.1";
    auto const s = m.slot_values();
    EXPECT_DOUBLE_EQ(s[evDgbd], 1e6);
    EXPECT_NEAR(s[evDibd], m.bd().i_lin + 0.1 * 1e6, 1e-9);
    voltaic::devices::device_input const& input = c.input();
    std::vector<double> x = c.solution({"", {0, 0, 0.2, v_lin + 0.1}});
    {
        voltaic_test::message_capture seen;
        m.accept_dcpoint(x.data(), input);
        auto const w = seen.with_id("DEVICE-39");
        ASSERT_EQ(w.size(), 1U);
        EXPECT_EQ(w[0].channel, "vlt/warning");
        EXPECT_EQ(w[0].args, (std::vector<std::string>{"d0", "drain-body"}));
    }
    voltaic::analysis::breakpoints none;
    vd::device_input at = input;
    at.time = 2e-9;
    {
        voltaic_test::message_capture seen;
        m.accept_timepoint(x.data(), at, none);
        m.accept_timepoint(x.data(), at, none);
        auto const w = seen.with_id("DEVICE-37");
        ASSERT_EQ(w.size(), 1U);
        EXPECT_EQ(w[0].args, (std::vector<std::string>{"d0", "drain-body", "2n"}));
        EXPECT_TRUE(seen.with_id("DEVICE-38").empty());
    }
    c.evaluate({"back", {0, 0, 0, 0}}, device_check::evDc);
    at.time = 3e-9;
    {
        voltaic_test::message_capture seen;
        m.accept_timepoint(x.data(), at, none);
        auto const w = seen.with_id("DEVICE-38");
        ASSERT_EQ(w.size(), 1U);
        EXPECT_EQ(w[0].args, (std::vector<std::string>{"d0", "drain-body", "3n"}));
    }
    c.evaluate({"forward again", {0, 0, 0.2, v_lin + 0.1}}, device_check::evDc);
    m.reset_state();
    EXPECT_FALSE(m.bd().linearised);
    EXPECT_EQ(m.state_bits() & (mos1::evBdTangent | mos1::evBsTangent), 0U);
    EXPECT_EQ(m.last_evaluation().vgs, 0.0);
}

// ---- solved circuits ---------------------------------------------------------------------------

using controlled_test::num;
using mos1_fixture::circuit;

// The drain current in a solved circuit: VG 2, VD 3 give the saturation current, and its
// pins' currents (the drain source's branch) match.
TEST(mos1_circuits, drain_current_in_saturation) {
    circuit c;
    ASSERT_TRUE(c.model("nch", gc::model::evNType, csSquareLaw));
    c.two_pin("vg", "vsource", "g", "0", {num("dc", 2.0)});
    c.two_pin("vd", "vsource", "d", "0", {num("dc", 3.0)});
    c.add_mos("m1", {"d", "g", "0", "0"}, "nch", csGeometry);
    ASSERT_TRUE(c.solve());
    double const branch = c.results->solutions[0][c.index_of("vd.p")];
    // The source's branch current carries the channel and the drain junction's leakage.
    double const leakage = 1e-14 / csVt * 3.0;
    EXPECT_NEAR(-branch, 3.5828e-5 + leakage, 1e-12 * 3.5828e-5);
}

double inverter_out(double vin, double lambda, std::uint64_t* iterations = nullptr) {
    circuit c;
    EXPECT_TRUE(c.model("nch", gc::model::evNType,
                        {{"vto", 0.7}, {"kp", 2e-5}, {"lambda", lambda}, {"tnom", 27.0}}));
    EXPECT_TRUE(c.model("pch", gc::model::evPType,
                        {{"vto", -0.7}, {"kp", 2e-5}, {"lambda", lambda}, {"tnom", 27.0}}));
    c.two_pin("vdd", "vsource", "vdd", "0", {num("dc", 5.0)});
    c.two_pin("vin", "vsource", "in", "0", {num("dc", vin)});
    c.add_mos("mn", {"out", "in", "0", "0"}, "nch", csGeometry);
    c.add_mos("mp", {"out", "in", "vdd", "vdd"}, "pch", csGeometry);
    EXPECT_TRUE(c.solve());
    if (iterations != nullptr) {
        *iterations = c.iterations;
    }
    return c.v("out");
}

// Identical n and p halves: 2.5 V out at 2.5 V in, the gain -gm/gds there, and at 0 V in the
// output 5 V less the n-channel drain junction's leakage is/vt 5 V through the p-channel
// device's linear-region conductance beta (VDD - VT).
TEST(mos1_circuits, cmos_inverter_transfer) {
    EXPECT_NEAR(inverter_out(2.5, 0.02), 2.5, 1e-9);
    double const gain = (inverter_out(2.501, 0.02) - inverter_out(2.499, 0.02)) / 0.002;
    double const gm = 4e-5 * (1 + 0.02 * 2.5) * 1.8;
    double const gds = 0.5 * 0.02 * 4e-5 * 1.8 * 1.8;
    EXPECT_NEAR(gain, -gm / gds, 1e-3);
    EXPECT_NEAR(gm / gds, 58.333333, 1e-5);
    double const low = inverter_out(0.0, 0.02);
    double const leak = 1e-14 / csVt * 5.0;
    double const g_p = 4e-5 * (1 + 0.02 * 0.0) * 4.3;
    // The Newton loop stops once the output's residual current is within its 1e-12 A tolerance,
    // which at the 1.7e-4 S of the p-channel device leaves a few nV; the solutions it reaches
    // lie within 1 % of the closed form.
    EXPECT_NEAR(5.0 - low, leak / g_p, 1e-2 * leak / g_p);
    EXPECT_NEAR(leak / g_p, 1.124e-8, 1e-11);
}

// Drain and source exchanged leave every node where it was.
TEST(mos1_circuits, exchanged_drain_and_source) {
    auto run = [](bool swapped) {
        circuit c;
        EXPECT_TRUE(c.model(
            "nch", gc::model::evNType,
            {{"vto", 0.7}, {"kp", 2e-5}, {"lambda", 0.02}, {"gamma", 0.4}, {"tnom", 27.0}}));
        c.two_pin("vdd", "vsource", "vdd", "0", {num("dc", 5.0)});
        c.two_pin("vg", "vsource", "g", "0", {num("dc", 2.0)});
        c.two_pin("rl", "resistor", "vdd", "d", {num("r", 50e3)});
        c.two_pin("rs", "resistor", "s", "0", {num("r", 10e3)});
        if (swapped) {
            c.add_mos("m1", {"s", "g", "d", "0"}, "nch", csGeometry);
        } else {
            c.add_mos("m1", {"d", "g", "s", "0"}, "nch", csGeometry);
        }
        EXPECT_TRUE(c.solve());
        return std::array<double, 2>{c.v("d"), c.v("s")};
    };
    auto const a = run(false);
    auto const b = run(true);
    EXPECT_NEAR(a[0], b[0], 1e-12);
    EXPECT_NEAR(a[1], b[1], 1e-12);
    EXPECT_GT(a[0] - a[1], 0.1);
}

// The engine evaluates a group's devices in parallel: each writes only its own record, so the
// slots of a large bank (random biases over every region, both modes, series resistances,
// charges) do not depend on the thread count, bit for bit.
TEST(mos1_circuits, a_bank_gives_the_same_slots_on_one_and_eight_threads) {
    circuit c;
    ASSERT_TRUE(c.model("nch", gc::model::evNType,
                        {{"vto", 0.8},
                         {"kp", 3e-5},
                         {"gamma", 0.6},
                         {"lambda", 0.03},
                         {"tox", 2e-8},
                         {"cgso", 2e-10},
                         {"cj", 2e-4},
                         {"cjsw", 3e-10},
                         {"rd", 20.0},
                         {"rs", 10.0},
                         {"tnom", 27.0}}));
    constexpr int csCount = 10000;
    for (int k = 0; k < csCount; ++k) {
        std::string const i = std::to_string(k);
        c.add_mos("m" + i, {"d" + i, "g" + i, "s" + i, "b" + i}, "nch",
                  {{"w", 5e-6}, {"l", 2e-6}, {"ad", 1e-11}, {"pd", 1e-5}});
        for (char const* pin : {"d", "g", "s", "b"}) {
            c.two_pin(std::string("r") + pin + i, "resistor", pin + i, "0", {num("r", 1e3)});
        }
    }
    ASSERT_TRUE(c.set_up());
    ASSERT_TRUE(c.c.stamp_matrices());
    std::vector<double> x(c.c.equation_count + 1, 0.0);
    std::mt19937_64 random(20261230);
    std::uniform_real_distribution<double> volts(-3.0, 3.0);
    for (double& v : x) {
        v = volts(random);
    }
    x[0] = 0.0;
    auto slots_on = [&](int threads) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        c.c.evaluate_all(x.data(), false);
        std::vector<std::uint64_t> bits;
        for (int k = 0; k < csCount; ++k) {
            for (double v : c.get("m" + std::to_string(k)).slot_values()) {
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
} // namespace mos1_evaluate_test
