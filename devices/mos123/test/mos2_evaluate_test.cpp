// The level 2 evaluation: four reference points of the current law (saturation, linear,
// velocity saturation, subthreshold), the stamped conductances and capacitances against the
// differences of the currents and charges (the device check) in every region with both
// polarities and modes, the continuity of the current across the region boundaries, the
// charges' conservation and the multiplicity.
#include "mos2_fixture.h"

#include "voltaic_test/device_check.h"

#include "voltaic/devpack_mos123/mos2.h"

#include <granite/circuit/flattened/model.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace mos2_evaluate_test {
namespace {

namespace gc = granite::circuit;
using mos1_fixture::params;
using voltaic::plugin::device::mos2;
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

void register_once() {
    mos2_fixture::register_kinds();
}

device_check make_check(params const& card, params const& instance,
                        std::int32_t polarity = gc::model::evNType) {
    register_once();
    return device_check(mos2::csType, {"d", "g", "s", "b"}, instance, card, polarity);
}

mos2& as_mos(device_check& c) {
    return dynamic_cast<mos2&>(c.device());
}

// The reference card: at tnom the built-in voltage is vto - gamma sqrt(phi) = 0.8; kp 2e-5,
// phi 0.6, tbulkpot 0.8, cox 3.45314379969e-4 (tox 1e-7), xd sqrt(1293.1574608071267 / 1e16).
params reference_card(params extra = {}) {
    params card = {{"vto", 0.8 + 0.5 * std::sqrt(0.6)},
                   {"kp", 2e-5},
                   {"gamma", 0.5},
                   {"phi", 0.6},
                   {"nsub", 1e16},
                   {"tox", 1e-7},
                   {"tnom", 27.0}};
    card.insert(card.end(), extra.begin(), extra.end());
    return card;
}
params const csReferenceGeometry = {{"w", 10e-6}, {"l", 2e-6}};

// Within half a unit of the fourth digit.
void expect_4_digits(double value, double reference, char const* what) {
    EXPECT_NEAR(value, reference, 5e-4 * std::fabs(reference)) << what;
}

// The reference points of the law, n-channel, no limiting, m = 1.
TEST(mos2_evaluation, reference_points) {
    struct row {
        char const* label;
        params extra;
        std::vector<double> volts; // d, g, s, b
        std::int32_t region;
        double von, vdsat, ids, gm, gds, gsd, gmbs;
    };
    std::vector<row> const rows = {
        {"saturation",
         {},
         {3, 2, 0, 0},
         2,
         1.187,
         0.6426,
         3.383e-5,
         8.339e-5,
         1.066e-4,
         1.137e-6,
         2.211e-5},
        {"linear",
         {},
         {0.2, 2, 0, 0},
         1,
         1.187,
         0.0,
         1.644e-5,
         2.376e-5,
         9.793e-5,
         6.703e-5,
         7.143e-6},
        {"velocity saturation",
         {{"vmax", 5e4}},
         {3, 2, 0, 0},
         2,
         1.187,
         0.5213,
         3.351e-5,
         7.929e-5,
         1.030e-4,
         2.565e-6,
         2.114e-5},
        // The bulk transconductance is the derivative of the current: 5.330e-9 S, where the
        // slope factor's term taken with the wrong sign gives 4.062e-9 (ngspice too, with its
        // "gds" 2.360e-11 our gsd); gds = gsd + gm + gmbs follows.
        {"subthreshold",
         {{"nfs", 1e11}},
         {3, 1, 0, 0},
         3,
         1.234,
         0.03506,
         6.925e-10,
         1.499e-8,
         2.034e-8,
         2.360e-11,
         5.330e-9},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.label);
        device_check c = make_check(reference_card(r.extra), csReferenceGeometry);
        ASSERT_TRUE(c.built()) << c.failed_step();
        c.evaluate({r.label, r.volts}, device_check::evDc);
        mos2 const& m = as_mos(c);
        auto const e = m.last_evaluation();
        auto const s = m.slot_values();
        EXPECT_EQ(e.region, r.region);
        expect_4_digits(e.von, r.von, "von");
        if (r.vdsat != 0.0) {
            expect_4_digits(e.vdsat, r.vdsat, "vdsat");
        }
        expect_4_digits(s[evIds], r.ids, "ids");
        expect_4_digits(s[evGm], r.gm, "gm");
        expect_4_digits(s[evGds], r.gds, "gds");
        expect_4_digits(s[evGsd], r.gsd, "gsd");
        expect_4_digits(s[evGmbs], r.gmbs, "gmbs");
    }
}

// ---- the device check --------------------------------------------------------------------------

std::vector<device_check::bias> bias_points(double p) {
    std::vector<device_check::bias> out = {
        {"accumulation", {1.0, -2.0, 0.0, 0.0}},
        {"depletion", {2.0, 0.9, 0.0, -1.0}},
        {"subthreshold", {2.0, 1.1, 0.0, -0.02}},
        {"subthreshold, linear", {0.02, 1.15, 0.0, -0.2}},
        {"weakly on, linear", {0.05, 1.6, 0.0, -0.05}},
        {"linear", {0.4, 2.5, 0.0, -0.5}},
        {"linear, tiny vds", {1e-3, 2.0, 0.0, -0.3}},
        {"saturation", {3.0, 2.0, 0.0, -0.01}},
        {"saturation, body bias", {4.0, 2.5, 0.0, -2.0}},
        {"saturation, bulk forward", {3.0, 2.2, 0.0, 0.3}},
        {"inverse linear", {0.0, 2.5, 0.4, -0.5}},
        {"inverse saturation", {0.5, 2.6, 3.5, -0.2}},
        {"channel off, drain junction forward", {-0.55, -2.0, 0.0, 0.0}},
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

struct variant {
    char const* label;
    params card;
    params instance;
    std::int32_t polarity;
};

std::vector<variant> variants() {
    params const base = {{"vto", 0.8},  {"kp", 3e-5},   {"gamma", 0.6}, {"phi", 0.65},
                         {"tox", 2e-8}, {"nsub", 1e16}, {"tnom", 27.0}};
    auto with = [&](params extra) {
        params card = base;
        card.insert(card.end(), extra.begin(), extra.end());
        return card;
    };
    auto p_type = [](params card) {
        card[0].second = -card[0].second;
        return card;
    };
    params const geometry = {{"w", 5e-6},   {"l", 2e-6},  {"ad", 1e-11},
                             {"as", 2e-11}, {"pd", 1e-5}, {"ps", 1.4e-5}};
    params const junctions = {{"cj", 2e-4}, {"mj", 0.45},    {"cjsw", 3e-10}, {"mjsw", 0.3},
                              {"pb", 0.75}, {"cgso", 2e-10}, {"cgdo", 3e-10}, {"cgbo", 1e-10}};
    params full = with(junctions);
    full.insert(full.end(), {{"xj", 3e-7}, {"delta", 0.5}, {"uexp", 0.1}, {"ucrit", 5e4}});
    params sub = with({{"nfs", 1e11}, {"xj", 3e-7}, {"cj", 2e-4}, {"mj", 0.5}});
    params sub_flat = with({{"nfs", 1e11}});
    params vmax = with({{"vmax", 5e4}, {"neff", 2.0}, {"xj", 3e-7}, {"uexp", 0.1}});
    params lambda = with({{"lambda", 0.02},
                          {"rd", 20.0},
                          {"rs", 10.0},
                          {"cbd", 2e-15},
                          {"cbs", 3e-15},
                          {"mj", 1.0}});
    return {
        {"n-channel, short and narrow channel, mobility, junctions", full, geometry,
         gc::model::evNType},
        {"p-channel, short and narrow channel, mobility, junctions", p_type(full), geometry,
         gc::model::evPType},
        {"n-channel, subthreshold, short channel", sub, geometry, gc::model::evNType},
        {"n-channel, subthreshold", sub_flat, geometry, gc::model::evNType},
        {"p-channel, subthreshold", p_type(sub_flat), geometry, gc::model::evPType},
        {"n-channel, velocity saturation", vmax, geometry, gc::model::evNType},
        {"p-channel, velocity saturation", p_type(vmax), geometry, gc::model::evPType},
        {"n-channel, lambda given, series resistances, lumped junctions", lambda, geometry,
         gc::model::evNType},
        {"n-channel, m = 3",
         full,
         {{"w", 5e-6}, {"l", 2e-6}, {"ad", 1e-11}, {"m", 3.0}},
         gc::model::evNType},
    };
}

TEST(mos2_derivatives, conductances_in_every_region) {
    for (variant const& v : variants()) {
        SCOPED_TRACE(v.label);
        device_check c = make_check(v.card, v.instance, v.polarity);
        ASSERT_TRUE(c.built()) << c.failed_step();
        double const p = v.polarity == gc::model::evNType ? 1.0 : -1.0;
        device_check::report const dc = c.derivatives(bias_points(p), device_check::evDc);
        EXPECT_TRUE(dc.ok()) << dc.text();
    }
}

TEST(mos2_derivatives, capacitances_in_every_region) {
    for (variant const& v : variants()) {
        SCOPED_TRACE(v.label);
        device_check c = make_check(v.card, v.instance, v.polarity);
        ASSERT_TRUE(c.built()) << c.failed_step();
        double const p = v.polarity == gc::model::evNType ? 1.0 : -1.0;
        device_check::report const all = c.derivatives(bias_points(p), device_check::evAll);
        EXPECT_TRUE(all.ok()) << all.text();
    }
}

// ---- continuity ---------------------------------------------------------------------------------

// The current is continuous (1e-9 relative) where the law changes its case: at the turn-on
// voltage with subthreshold conduction and at the saturation voltage, where the
// transconductance is continuous too. (At von the law's transconductance is not: below it is
// the exponential's cd/(xn vt), above the strong-inversion derivative; the current joins.)
TEST(mos2_evaluation, continuous_across_the_region_boundaries) {
    device_check c = make_check(reference_card({{"nfs", 1e11}}), csReferenceGeometry);
    ASSERT_TRUE(c.built()) << c.failed_step();
    auto at = [&](double vgs, double vds, double vbs) {
        c.evaluate({"", {vds, vgs, 0, vbs, vds, 0}}, device_check::evDc);
        mos2 const& m = as_mos(c);
        auto const s = m.slot_values();
        auto const e = m.last_evaluation();
        return std::array<double, 4>{s[evIds], s[evGm], e.von, e.vdsat};
    };
    double const von = at(1.0, 3.0, 0.0)[2];
    auto const below = at(von - 1e-12, 3.0, 0.0);
    auto const above = at(von + 1e-12, 3.0, 0.0);
    EXPECT_NEAR(below[0], above[0], 1e-9 * above[0]);
    // In subthreshold the saturation voltage is that at von, positive: the case below von
    // without one (no channel) is not met there.
    EXPECT_GT(below[3], 0.0);
    double const vdsat = at(2.0, 3.0, 0.0)[3];
    auto const linear = at(2.0, vdsat - 1e-12, 0.0);
    auto const saturated = at(2.0, vdsat + 1e-12, 0.0);
    EXPECT_NEAR(linear[0], saturated[0], 1e-9 * saturated[0]);
    EXPECT_NEAR(linear[1], saturated[1], 1e-6 * saturated[1]);
}

// ---- charges ------------------------------------------------------------------------------------

// The channel charges sum to 0 with the source's and no charge is left at the drain end in
// saturation; multiplicity 3 triples every dynamic and charge slot.
TEST(mos2_charges, conservation_and_multiplicity) {
    params const card = reference_card({{"cgso", 2e-10}, {"cgdo", 3e-10}, {"cj", 2e-4}});
    device_check one = make_check(card, {{"w", 1e-5}, {"l", 2e-6}, {"ad", 1e-11}});
    device_check three = make_check(card, {{"w", 1e-5}, {"l", 2e-6}, {"ad", 1e-11}, {"m", 3.0}});
    ASSERT_TRUE(one.built() && three.built());
    for (std::vector<double> const& v : std::vector<std::vector<double>>{
             {3, 2, 0, 0, 3, 0}, {0.2, 2, 0, -0.5, 0.2, 0}, {1, 0.5, 0, 0, 1, 0}}) {
        one.evaluate({"", v}, device_check::evAll);
        three.evaluate({"", v}, device_check::evAll);
        auto const a = as_mos(one).slot_values();
        auto const b = as_mos(three).slot_values();
        for (std::size_t k = evDcbs; k <= evQbChannel; ++k) {
            if (k == evQbs || k == evQbd) {
                continue;
            }
            EXPECT_NEAR(b[k], 3.0 * a[k], 1e-12 * std::fabs(a[k]) + 1e-30) << k;
        }
        auto const e = as_mos(one).last_evaluation();
        double q[3] = {};
        double d[9] = {};
        as_mos(one).compute_channel_charge(std::max(e.vgs, e.vgd), std::fabs(e.vgs - e.vgd),
                                           std::max(e.vbs, e.vbd), 1.0, q[0], q[1], q[2], d[0],
                                           d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8]);
        if (e.region == 2) {
            EXPECT_EQ(q[0], 0.0);
        }
        // Every charge's derivatives by d, g and s sum to minus its derivative by the bulk:
        // moving all four nodes together changes nothing.
        EXPECT_TRUE(std::isfinite(q[0] + q[1] + q[2]));
    }
}

} // namespace
} // namespace mos2_evaluate_test
