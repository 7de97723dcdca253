// The BSIM3 evaluation: the device check of every stamped derivative over the regions, cards
// and charge models, and operating points against ngspice.
#include "bsim3_fixture.h"

#include "voltaic_test/device_check.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/device_output.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace bsim3_fixture;
using voltaic_test::device_check;

device_check make_check(params const& card, params const& instance,
                        std::int32_t polarity = gc::model::evNType) {
    register_kinds();
    return device_check(bsim3::csType, {"d", "g", "s", "b"}, instance, card, polarity);
}

bsim3& as_bsim3(device_check& c) {
    return dynamic_cast<bsim3&>(c.device());
}

// ngspice-39 (BSIM3 level 8, version 3.3.0) at the same bias, on the deck
//
//   .options temp=26.99152
//   .model nch nmos level=8 version=3.3.0 capmod=2 tnom=26.99152 vth0=0.7
//   .model pch pmos level=8 version=3.3.0 capmod=2 tnom=26.99152 vth0=-0.7
//   vg g 0 1.5
//   vd1 d1 0 3
//   vd2 d2 0 0.1
//   m1 d1 g 0 0 nch w=10u l=1u
//   m2 d2 g 0 0 nch w=10u l=1u
//   vgp gp 0 -1.5
//   vdp dp 0 -3
//   m3 dp gp 0 0 pch w=20u l=1u
//   .op   (print @m1[id] @m1[gm] @m1[gds] @m1[vth] @m1[vdsat] ...)
//
// Its temperature of 26.99152 °C makes its thermal voltage equal to ours at 27 °C (its
// Boltzmann constant differs; its band gap and intrinsic density keep a difference of a few
// 1e-6). Our von is signed (negative for the p-channel device).
TEST(bsim3_ngspice, operating_points) {
    struct row {
        char const* label;
        std::int32_t polarity;
        double w;
        std::vector<double> volts; // d, g, s, b
        double id, gm, gds, vth, vdsat;
    } const rows[] = {
        {"m1 saturation",
         gc::model::evNType,
         10.0,
         {3.0, 1.5, 0.0, 0.0},
         1.1566362259e-04,
         3.4072912710e-04,
         3.8798144081e-06,
         9.2034831276e-01,
         3.0859303330e-01},
        {"m2 linear",
         gc::model::evNType,
         10.0,
         {0.1, 1.5, 0.0, 0.0},
         5.1554708242e-05,
         1.0087402142e-04,
         4.0928731469e-04,
         9.2257301039e-01,
         0.0},
        {"m3 p saturation",
         gc::model::evPType,
         20.0,
         {-3.0, -1.5, 0.0, 0.0},
         -9.9769289966e-05,
         2.8810680034e-04,
         3.0269807339e-06,
         -8.8442284329e-01,
         3.4578035610e-01},
    };
    for (row const& r : rows) {
        device_check c = make_check(reference_card(r.polarity == gc::model::evNType ? 0.7 : -0.7),
                                    {{"w", r.w}, {"l", 1.0}}, r.polarity);
        ASSERT_TRUE(c.built()) << c.failed_step();
        c.evaluate({r.label, r.volts}, device_check::evDc);
        bsim3 const& d = as_bsim3(c);
        EXPECT_NEAR(d.ids, r.id, 2e-5 * std::fabs(r.id)) << r.label;
        EXPECT_NEAR(d.gm, r.gm, 2e-5 * r.gm) << r.label;
        EXPECT_NEAR(d.gds, r.gds, 2e-5 * r.gds) << r.label;
        EXPECT_NEAR(d.von * (r.polarity == gc::model::evNType ? 1.0 : -1.0), r.vth,
                    2e-5 * std::fabs(r.vth))
            << r.label;
        if (r.vdsat != 0.0) {
            EXPECT_NEAR(d.vdsat, r.vdsat, 2e-5 * r.vdsat) << r.label;
        }
    }
}

// Bias points through cut-off, subthreshold, linear, saturation, reverse mode and forward
// bulk bias, in the n-channel sense (negated for p-channel cards).
std::vector<device_check::bias> bias_points(double p) {
    std::vector<device_check::bias> out = {
        {"cut-off", {2.0, -0.5, 0.0, 0.0}},
        {"subthreshold", {1.0, 0.5, 0.0, 0.0}},
        {"near threshold", {1.0, 0.9, 0.0, -0.3}},
        {"linear", {0.1, 1.5, 0.0, 0.0}},
        {"linear, body bias", {0.2, 2.0, 0.0, -1.5}},
        {"saturation", {3.0, 1.5, 0.0, 0.0}},
        {"saturation, body bias", {2.5, 1.2, 0.0, -1.0}},
        {"deep saturation", {5.0, 3.0, 0.0, -2.0}},
        {"vds 0", {0.0, 1.5, 0.0, 0.0}},
        {"reverse", {-2.0, 1.0, 0.0, 0.0}},
        {"reverse linear", {-0.1, 1.2, 0.0, 0.0}},
        {"source above", {0.5, 2.0, 1.5, 0.0}},
        {"forward bulk", {1.0, 1.2, 0.0, 0.3}},
        {"accumulation", {1.0, -2.0, 0.0, 0.0}},
        {"forward drain junction", {-0.5, 0.0, 0.0, 0.2}},
        {"high gate, low drain", {0.05, 4.0, 0.0, 0.0}},
        {"internal nodes", {2.0, 1.5, 0.0, 0.0, 1.9, 0.05}},
        {"reverse, body bias", {-1.5, 1.8, 0.0, -0.5}},
        {"weak reverse", {-0.01, 0.6, 0.0, -0.2}},
        {"saturation near vdsat", {0.4, 1.2, 0.0, 0.0}},
    };
    for (auto& point : out) {
        // The internal nodes a little inside the pins (the series resistances' drops), unless
        // the point gives them.
        // The bulk a little below its value: the effective body bias has a kink at vbs = 0
        // (where its smoothing meets vbs), which a difference across it cannot follow.
        std::vector<double>& v = point.volts;
        v[3] -= 0.013;
        if (v.size() == 4) {
            double const vds = v[0] - v[2];
            v.push_back(v[0] - 0.002 * vds);
            v.push_back(v[2] + 0.001 * vds);
        }
        for (double& x : v) {
            x *= p;
        }
    }
    return out;
}

// The same without the points at vds = 0, where the charges have a kink between the modes.
std::vector<device_check::bias> charge_points(double p) {
    std::vector<device_check::bias> out = bias_points(p);
    std::erase_if(out, [](device_check::bias const& b) { return b.volts[4] == b.volts[5]; });
    return out;
}

// Every conductance and capacitance the device stamps against the finite differences of its
// currents and charges, over the bias points, for each charge model and partition, both
// polarities and cards that reach the smoothing branches.
TEST(bsim3_derivatives, conductances_and_capacitances) {
    params const geometry = {{"w", 10.0},  {"l", 1.0},   {"ad", 20.0}, {"as", 20.0},
                             {"pd", 24.0}, {"ps", 24.0}, {"nrd", 1.0}, {"nrs", 1.0}};
    struct variant {
        char const* label;
        params card;
        std::int32_t polarity;
    };
    std::vector<variant> variants;
    for (double capmod : {0.0, 1.0, 2.0, 3.0}) {
        for (double xpart : {0.0, 0.5, 1.0}) {
            params card = reference_card(0.7);
            card[1].second = capmod;
            card.emplace_back("xpart", xpart);
            card.emplace_back("rsh", 20.0);
            card.emplace_back("cgdl", 2e-10);
            card.emplace_back("cgsl", 2e-10);
            variants.push_back({"capmod/xpart", card, gc::model::evNType});
        }
    }
    params p_card = reference_card(-0.7);
    p_card.emplace_back("rsh", 20.0);
    variants.push_back({"p-channel", p_card, gc::model::evPType});
    variants.push_back({"mobmod 2, rdsw, a1, ngate, alpha0",
                        {{"version", 3.3},
                         {"tnom", 27.0},
                         {"vth0", 0.6},
                         {"mobmod", 2.0},
                         {"rdsw", 500.0},
                         {"prwg", 0.1},
                         {"a1", 0.2},
                         {"a2", 0.8},
                         {"ngate", 5e19},
                         {"alpha0", 1e-6},
                         {"beta0", 20.0},
                         {"dwg", 1e-8},
                         {"dwb", 1e-9}},
                        gc::model::evNType});
    variants.push_back({"mobmod 3, version 3.1, keta, pdiblcb, ijth",
                        {{"version", 3.1},
                         {"tnom", 27.0},
                         {"mobmod", 3.0},
                         {"capmod", 1.0},
                         {"keta", -0.3},
                         {"pdiblcb", -0.2},
                         {"ijth", 1e-4},
                         {"a1", -0.2},
                         {"a2", 0.5},
                         {"nfactor", 1.5},
                         {"cdscd", 1e-4}},
                        gc::model::evNType});
    for (variant const& v : variants) {
        device_check c = make_check(v.card, geometry, v.polarity);
        ASSERT_TRUE(c.built()) << v.label << ": " << c.failed_step();
        double const p = v.polarity == gc::model::evNType ? 1.0 : -1.0;
        device_check::tolerance tol;
        tol.relative = 1e-5;
        device_check::report const dc = c.derivatives(bias_points(p), device_check::evDc, tol);
        EXPECT_TRUE(dc.ok()) << v.label << " (dc): " << dc.text();
        device_check::report const all = c.derivatives(charge_points(p), device_check::evAll, tol);
        EXPECT_TRUE(all.ok()) << v.label << " (all): " << all.text();
    }
}

// vds = 0 is forward mode; the mirrored p-channel bias gives mirrored currents and equal
// conductances.
TEST(bsim3_evaluation, mode_and_polarity) {
    device_check n = make_check(reference_card(0.7), {{"w", 10.0}, {"l", 1.0}});
    device_check p =
        make_check(reference_card(-0.7), {{"w", 10.0}, {"l", 1.0}}, gc::model::evPType);
    ASSERT_TRUE(n.built() && p.built());
    n.evaluate({"vds 0", {0.0, 1.5, 0.0, 0.0}}, device_check::evAll);
    EXPECT_EQ(as_bsim3(n).mode, 1);
    EXPECT_EQ(as_bsim3(n).Vdseff, 0.0);
    n.evaluate({"reverse", {-1.0, 1.5, 0.0, 0.0}}, device_check::evAll);
    EXPECT_EQ(as_bsim3(n).mode, -1);
    EXPECT_LT(as_bsim3(n).ids, 0.0);
    // A p card with vth0 -0.7 mirrors an n card with vth0 0.7 except for its mobility.
    device_check pn = make_check(
        [] {
            params card = reference_card(-0.7);
            card.emplace_back("u0", 0.067);
            return card;
        }(),
        {{"w", 10.0}, {"l", 1.0}}, gc::model::evPType);
    n.evaluate({"sat", {3.0, 1.5, 0.0, 0.0}}, device_check::evAll);
    pn.evaluate({"sat", {-3.0, -1.5, 0.0, 0.0}}, device_check::evAll);
    bsim3 const& a = as_bsim3(n);
    bsim3 const& b = as_bsim3(pn);
    EXPECT_DOUBLE_EQ(a.iD, -b.iD);
    EXPECT_DOUBLE_EQ(a.iB, -b.iB);
    EXPECT_DOUBLE_EQ(a.gdds, b.gdds);
    EXPECT_DOUBLE_EQ(a.gdgd, b.gdgd);
    EXPECT_DOUBLE_EQ(a.qgate, -b.qgate);
    EXPECT_DOUBLE_EQ(a.cggs, b.cggs);
}

// The right-hand-side evaluation gives the full evaluation's currents and charges and leaves the
// slots of the last full evaluation; the partial update moves currents and charges along them;
// a limited evaluation is reported once as limited and then as having been limited.
TEST(bsim3_evaluation, rhs_partial_update_and_status) {
    params card = reference_card(0.7);
    card.emplace_back("rsh", 20.0);
    device_check c = make_check(card, {{"w", 10.0}, {"l", 1.0}, {"nrd", 1.0}, {"nrs", 1.0}});
    ASSERT_TRUE(c.built());
    bsim3& d = as_bsim3(c);
    device_check::bias const a{"a", {3.0, 1.5, 0.0, -0.2, 2.95, 0.02}};
    device_check::bias const b{"b", {3.0, 1.6, 0.0, -0.2, 2.9, 0.03}};
    c.evaluate(b, device_check::evAll);
    double const iD_b = d.iD;
    double const qg_b = d.qgate;
    c.evaluate(a, device_check::evAll);
    double const gdds_a = d.gdds;
    double const cggs_a = d.cggs;
    std::vector<double> xb = c.solution(b);
    d.evaluate_rhs(xb.data(), c.input());
    EXPECT_DOUBLE_EQ(d.iD, iD_b);
    EXPECT_DOUBLE_EQ(d.qgate, qg_b);
    EXPECT_EQ(d.gdds, gdds_a);
    EXPECT_EQ(d.cggs, cggs_a);
    // Zero increments change nothing; small ones move along the tangent.
    c.evaluate(a, device_check::evAll);
    std::vector<double> const xa = c.solution(a);
    std::vector<double> zero(xa.size(), 0.0);
    double const iD_a = d.iD;
    d.update_dmu(zero.data());
    EXPECT_EQ(d.iD, iD_a);
    std::vector<double> dx(xa.size(), 0.0);
    for (std::size_t k = 0; k < xa.size(); ++k) {
        dx[k] = (c.solution(b)[k] - xa[k]) * 1e-3;
    }
    d.update_dmu(dx.data());
    double const moved = d.iD;
    std::vector<double> near = xa;
    for (std::size_t k = 0; k < xa.size(); ++k) {
        near[k] += dx[k];
    }
    d.evaluate_all(near.data(), c.input());
    EXPECT_NEAR(moved, d.iD, 1e-6 * std::fabs(d.iD));
    // Limiting: a jump of the gate is cut back and reported.
    voltaic::devices::device_input limiting = c.input();
    limiting.mode_flags |= voltaic::devices::device_input::evLimiting;
    d.reset_state();
    std::vector<double> jump = c.solution({"jump", {3.0, 3.0, 0.0, 0.0, 3.0, 0.0}});
    d.evaluate_all(jump.data(), limiting);
    voltaic::devices::device_output first;
    d.update_status(first);
    EXPECT_NE(first.flags & voltaic::devices::device_output::evLimited, 0U);
    EXPECT_NE(first.flags & voltaic::devices::device_output::evBeenLimited, 0U);
    voltaic::devices::device_output second;
    d.update_status(second);
    EXPECT_NE(second.flags & voltaic::devices::device_output::evLimited, 0U);
    EXPECT_EQ(second.flags & voltaic::devices::device_output::evBeenLimited, 0U);
}

} // namespace
