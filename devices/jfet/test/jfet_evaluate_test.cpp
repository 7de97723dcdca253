// The evaluations of both kinds: the device check of every conductance and capacitance over
// the regions (cut-off, linear, saturation, normal and inverse, forward gate, with and without
// impact ionisation and recombination), the continuity of the capacitance at fc·pb, the
// common-source stage against its closed form, the symmetries (polarity, drain and source
// exchanged, multiplicity), limiting and its status, the partial update, and the variant's
// differences.
#include "jfet_fixture.h"

#include "voltaic_test/capture.h"

#include <voltaic/base/device_input.h>
#include <voltaic/circuit/results.h>
#include <voltaic/circuit/save_restore.h>
#include <voltaic/devices/device_output.h>
#include <voltaic/sources/breakpoints.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace jfet_test {
namespace {

using voltaic_test::device_check;
using bias = device_check::bias;

// Positions: d, g, s, b, s', d'. Without series resistances s' and d' take the pins' voltages.
std::vector<bias> region_points(double sign) {
    auto at = [sign](char const* label, double vd, double vg, double vs) {
        return bias{label, {sign * vd, sign * vg, sign * vs, 0.0, sign * vs, sign * vd}};
    };
    return {
        at("cut-off", 5.0, -3.0, 0.0),
        at("saturation", 5.0, -1.0, 0.0),
        at("deep saturation", 10.0, -0.5, 0.0),
        at("linear", 0.5, -0.5, 0.0),
        at("inverse saturation", 0.0, -1.0, 5.0),
        at("inverse linear", 0.0, -0.5, 0.5),
        at("forward gate", 1.0, 0.6, 0.0),
        at("forward gate, inverse", 0.0, 0.55, 1.0),
        at("reverse gate", 20.0, -8.0, 0.0),
    };
}

struct card_case {
    char const* label;
    params card;
};

std::vector<card_case> const& card_cases() {
    static std::vector<card_case> const cases = {
        {"plain", {{"lambda", 0.02}}},
        {"alpha", {{"lambda", 0.02}, {"alpha", 2e-3}, {"vk", 1.5}}},
        {"alpha without knee", {{"lambda", 0.02}, {"alpha", 2e-3}}},
        {"isr", {{"lambda", 0.01}, {"isr", 1e-12}, {"nr", 2.0}, {"m", 0.4}, {"pb", 0.9}}},
        {"all",
         {{"lambda", 0.01},
          {"alpha", 1e-3},
          {"vk", 1.0},
          {"isr", 1e-12},
          {"n", 1.3},
          {"rd", 50.0},
          {"rs", 20.0}}},
        {"charges", {{"cgs", 2e-12}, {"cgd", 1e-12}, {"m", 0.33}, {"fc", 0.4}}},
    };
    return cases;
}

TEST(jfet_evaluate, device_check_over_the_regions) {
    for (char const* kind : {jfet::csType, oxjfet::csType}) {
        for (std::int32_t polarity : {gc::model::evNType, gc::model::evPType}) {
            for (card_case const& cc : card_cases()) {
                SCOPED_TRACE(std::string(kind) + " " + cc.label +
                             (polarity == gc::model::evNType ? " n" : " p"));
                params card = cc.card;
                card.emplace_back("tnom", 27.0);
                device_check c = make_check(kind, card, {{"area", 1.5}}, polarity);
                ASSERT_TRUE(c.built()) << c.failed_step();
                double const sign = polarity == gc::model::evNType ? 1.0 : -1.0;
                for (auto pass : {device_check::evDc, device_check::evAll}) {
                    auto const found = c.derivatives(region_points(sign), pass);
                    EXPECT_TRUE(found.ok()) << found.text();
                }
            }
        }
    }
}

// The linearised capacitance above fc·pb continues the depletion branch, for the grading of
// each kind (the variant's 1/2 whatever the card's m).
TEST(jfet_evaluate, capacitance_is_continuous_at_the_corner) {
    for (char const* kind : {jfet::csType, oxjfet::csType}) {
        SCOPED_TRACE(kind);
        device_check c = make_check(kind, {{"tnom", 27.0},
                                           {"cgs", 2e-12},
                                           {"cgd", 1e-12},
                                           {"m", 0.33},
                                           {"fc", 0.5},
                                           {"pb", 0.8}});
        ASSERT_TRUE(c.built()) << c.failed_step();
        double const corner = 0.5 * 0.8;
        auto cgs_at = [&](double vg) {
            c.evaluate({"", {1.0, vg, 0.0, 0.0, 0.0, 1.0}}, device_check::evAll);
            return as_jfet(c).values();
        };
        ASSERT_EQ(as_jfet(c).derived_values().fc_pb, corner);
        // The corner itself takes the linear branch, the double below it the depletion one.
        jfet::slots const below = cgs_at(std::nextafter(corner, 0.0));
        jfet::slots const above = cgs_at(corner);
        EXPECT_NEAR(below.cgs, above.cgs, 1e-12 * below.cgs);
        EXPECT_NEAR(below.qgs, above.qgs, 1e-12 * std::fabs(below.qgs));
        double const grading = kind == std::string(jfet::csType) ? 0.33 : 0.5;
        EXPECT_NEAR(below.cgs, 2e-12 * std::pow(0.5, -grading), 1e-6 * below.cgs);
    }
}

// At the onset of saturation the impact ionisation term is 0 (Vdif = 0): every slot finite.
TEST(jfet_evaluate, saturation_onset_with_impact_ionisation_is_finite) {
    for (double vk : {0.0, 1.0}) {
        device_check c =
            make_check(jfet::csType, {{"tnom", 27.0}, {"alpha", 1e-3}, {"vk", vk}, {"cgs", 1e-12}});
        ASSERT_TRUE(c.built()) << c.failed_step();
        for (bias const& b : {bias{"normal", {1.0, -1.0, 0.0, 0.0, 0.0, 1.0}},
                              bias{"inverse", {0.0, -1.0, 1.0, 0.0, 1.0, 0.0}}}) {
            c.evaluate(b, device_check::evAll);
            jfet::slots const s = as_jfet(c).values();
            for (double v : {s.gm, s.gds, s.ggs, s.ggd, s.gmi_gs, s.gmi_gd, s.cdrain, s.igs, s.igd,
                             s.cgs, s.qgs}) {
                EXPECT_TRUE(std::isfinite(v)) << b.label << " vk " << vk;
            }
            EXPECT_EQ(s.gmi_gd, 0.0);
            EXPECT_EQ(s.gmi_gs, 0.0);
        }
    }
}

// VDD 15 V through RD 10 kΩ, the gate at -1 V: Id = beta (1 + lambda Vds)(Vgs - vto)² with
// Vds = 15 - RD Id, so Id = 1.15e-4/1.01; gm = 2 beta (1 + lambda Vds), gds = lambda beta. Both
// kinds give it (n 1, isr 0, alpha 0).
TEST(jfet_evaluate, common_source_stage_against_the_closed_form) {
    for (char const* kind : {jfet::csType, oxjfet::csType}) {
        SCOPED_TRACE(kind);
        circuit k;
        ASSERT_TRUE(k.model(
            kind, "jm",
            {{"vto", -2.0}, {"beta", 1e-4}, {"lambda", 0.01}, {"is", 1e-14}, {"tnom", 27.0}}));
        k.source("vdd", "vdd", "0", 15.0);
        k.resistor("rd", "vdd", "d", 10e3);
        k.source("vg", "g", "0", -1.0);
        k.add_jfet(kind, "j1", {"d", "g", "0"}, "jm");
        ASSERT_TRUE(k.solve());
        double const id = 1.15e-4 / 1.01;
        EXPECT_NEAR(id, 113.8614e-6, 1e-10);
        // The gate leakage (-is plus gmin) moves V(d) by some 1e-8 V.
        EXPECT_NEAR(k.v("d"), 15.0 - 1e4 * id, 1e-6);
        EXPECT_NEAR(k.v("d"), 13.861386, 1e-6);
        jfet::slots const s = k.get("j1").values();
        double const vds = k.v("d");
        EXPECT_NEAR(s.gm, 2e-4 * (1.0 + 0.01 * vds), 1e-6 * s.gm);
        EXPECT_NEAR(s.gm, 227.7228e-6, 1e-6 * s.gm);
        EXPECT_NEAR(s.gds, 1e-6, 1e-12);
        EXPECT_NEAR(s.cdrain, id, 1e-6 * id);
    }
}

jfet::slots evaluate_at(device_check& c, bias const& b, bool all = true) {
    c.evaluate(b, all ? device_check::evAll : device_check::evDc);
    return as_jfet(c).values();
}

TEST(jfet_evaluate, polarity_exchange_and_multiplicity) {
    params const card = {
        {"tnom", 27.0}, {"lambda", 0.02}, {"isr", 1e-12}, {"cgs", 2e-12}, {"cgd", 1e-12}};
    for (char const* kind : {jfet::csType, oxjfet::csType}) {
        SCOPED_TRACE(kind);
        device_check n = make_check(kind, card);
        device_check p = make_check(kind, card, {}, gc::model::evPType);
        device_check m2 = make_check(kind, card, {{"m", 2.0}});
        ASSERT_TRUE(n.built() && p.built() && m2.built());
        for (bias const& b : region_points(1.0)) {
            SCOPED_TRACE(b.label);
            jfet::slots const a = evaluate_at(n, b);
            bias mirrored = b;
            for (double& v : mirrored.volts) {
                v = -v;
            }
            jfet::slots const q = evaluate_at(p, mirrored);
            EXPECT_EQ(q.gm, a.gm);
            EXPECT_EQ(q.gds, a.gds);
            EXPECT_EQ(q.ggs, a.ggs);
            EXPECT_EQ(q.cgd, a.cgd);
            EXPECT_EQ(q.cdrain, -a.cdrain);
            EXPECT_EQ(q.igs, -a.igs);
            EXPECT_EQ(q.qgd, -a.qgd);
            // Drain and source exchanged: the channel current turns, the gate branches swap.
            bias swapped = b;
            std::swap(swapped.volts[0], swapped.volts[2]);
            std::swap(swapped.volts[4], swapped.volts[5]);
            jfet::slots const x = evaluate_at(n, swapped);
            EXPECT_NEAR(x.cdrain, -a.cdrain, 1e-15 * std::fabs(a.cdrain));
            EXPECT_EQ(x.igs, a.igd);
            EXPECT_EQ(x.ggd, a.ggs);
            // m = 2 doubles every slot and keeps the voltages.
            jfet::slots const d = evaluate_at(m2, b);
            jfet::slots const one = evaluate_at(n, b);
            EXPECT_EQ(d.gm, 2.0 * one.gm);
            EXPECT_EQ(d.ggd, 2.0 * one.ggd);
            EXPECT_EQ(d.cdrain, 2.0 * one.cdrain);
            EXPECT_EQ(d.igd, 2.0 * one.igd);
            EXPECT_EQ(d.cgs, 2.0 * one.cgs);
            EXPECT_EQ(d.qgs, 2.0 * one.qgs);
            EXPECT_EQ(as_jfet(m2).junction_state(), as_jfet(n).junction_state());
        }
    }
}

// Cut-off includes vgst = 0; the onset vds = vgst is saturation; a junction far reversed
// carries -is + gmin·v.
TEST(jfet_evaluate, region_edges_and_reverse_junction) {
    device_check c = make_check(jfet::csType, {{"tnom", 27.0}, {"lambda", 0.02}});
    ASSERT_TRUE(c.built());
    jfet::slots s = evaluate_at(c, {"", {3.0, -2.0, 0.0, 0.0, 0.0, 3.0}});
    EXPECT_EQ(s.cdrain, 0.0);
    EXPECT_EQ(s.gm, 0.0);
    EXPECT_EQ(s.gds, 0.0);
    s = evaluate_at(c, {"", {1.0, -1.0, 0.0, 0.0, 0.0, 1.0}});
    EXPECT_DOUBLE_EQ(s.cdrain, 1e-4 * 1.02); // betap vgst²
    EXPECT_DOUBLE_EQ(s.gds, 0.02 * 1e-4);    // lambda beta vgst²
    double const gmin = c.input().gmin;
    s = evaluate_at(c, {"", {0.0, -20.0, 0.0, 0.0, 0.0, 0.0}});
    EXPECT_DOUBLE_EQ(s.igs, -1e-14 - 20.0 * gmin);
    EXPECT_DOUBLE_EQ(s.ggs, gmin);
}

TEST(jfet_evaluate, limiting_status_and_reset) {
    for (char const* kind : {jfet::csType, oxjfet::csType}) {
        SCOPED_TRACE(kind);
        device_check c = make_check(kind, {{"tnom", 27.0}});
        ASSERT_TRUE(c.built());
        jfet& d = as_jfet(c);
        std::vector<double> x = c.solution({"", {5.0, 0.8, 0.0, 0.0, 0.0, 5.0}});
        voltaic::devices::device_input in = c.input();
        in.mode_flags |= voltaic::devices::device_input::evLimiting;
        // From vgs -1 V, vgd -6 V a step of 1.8 V in both: cut back to 0.4 ln(1 + 2.5·1.8).
        std::vector<double> start = c.solution({"", {5.0, -1.0, 0.0, 0.0, 0.0, 5.0}});
        d.evaluate_dc(start.data(), c.input());
        d.evaluate_dc(x.data(), in);
        EXPECT_NE(d.status_bits() & jfet::evLimited, 0U);
        // The stored voltage is the limited one; the currents are referred back to 0.8 V.
        double const vgs = d.junction_state()[0];
        EXPECT_NEAR(vgs, -1.0 + 0.4 * std::log(1.0 + 2.5 * 1.8), 1e-12);
        EXPECT_NEAR(d.junction_state()[1], -6.0 + 0.4 * std::log(1.0 + 2.5 * 1.8), 1e-12);
        jfet::slots const s = d.values();
        voltaic::devices::device_input plain = c.input();
        for (int k = 0; k < 2; ++k) {
            voltaic::devices::device_output out;
            d.update_status(out);
            EXPECT_NE(out.flags & voltaic::devices::device_output::evLimited, 0U);
            EXPECT_NE(out.flags & voltaic::devices::device_output::evNonConvergence, 0U);
            EXPECT_EQ(out.limited_ids.size(), 1U);
        }
        // The limited evaluation at vgs, extrapolated with its conductance to 0.8 V.
        std::vector<double> at_limit = c.solution({"", {5.0, vgs, 0.0, 0.0, 0.0, 5.0}});
        d.evaluate_dc(at_limit.data(), plain);
        jfet::slots const l = d.values();
        EXPECT_NEAR(s.igs, l.igs + l.ggs * (0.8 - vgs), 1e-12 * std::fabs(s.igs) + 1e-20);
        // Both voltages moved alike, so vds did not: only gm refers the channel current back.
        EXPECT_NEAR(s.cdrain, l.cdrain + l.gm * (0.8 - vgs), 1e-12 * s.cdrain);
        // Without limiting the bit clears.
        EXPECT_EQ(d.status_bits() & jfet::evLimited, 0U);
        // A full evaluation after a limited DC one does not keep reporting it.
        d.reset_state();
        d.evaluate_dc(x.data(), in);
        ASSERT_NE(d.status_bits() & jfet::evLimited, 0U);
        d.evaluate_all(x.data(), plain);
        voltaic::devices::device_output after;
        d.update_status(after);
        EXPECT_EQ(after.flags, 0U);
        EXPECT_TRUE(after.limited_ids.empty());
        d.reset_state();
        EXPECT_EQ(d.junction_state()[0], 0.0);
        EXPECT_EQ(d.junction_state()[1], 0.0);
    }
}

// A continued run starts its next point from the state the accepted point's last evaluation
// left (the junction voltages limiting starts from, the slots, the limited bit): the restart
// record holds the copy kept at the acceptance, not the state of a point solved after it, and
// gives it back to a device of another circuit, whose next limited evaluation is then the one
// the whole run makes; a cut record is refused with RESTART-4 and a file without one keeps the
// evaluated state.
TEST(jfet_restart, the_accepted_state_comes_back_from_the_record) {
    auto const same_slots = [](jfet::slots const& a, jfet::slots const& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    params const card = {{"tnom", 27.0}, {"lambda", 0.02}, {"cgs", 2e-12}, {"cgd", 1e-12}};
    std::vector<double> const start = {5.0, -1.0, 0.0, 0.0, 0.0, 5.0};
    std::vector<double> const accepted = {5.0, 0.8, 0.0, 0.0, 0.0, 5.0};
    std::vector<double> const pending = {2.0, -2.5, 0.0, 0.0, 0.0, 2.0};
    std::vector<double> const far = {0.5, 2.0, 0.0, 0.0, 0.0, 0.5};
    for (char const* kind : {jfet::csType, oxjfet::csType}) {
        SCOPED_TRACE(kind);
        voltaic::analysis::breakpoints bp;
        auto limiting = [](device_check& c) {
            voltaic::devices::device_input in = c.input();
            in.mode_flags |= voltaic::devices::device_input::evLimiting;
            return in;
        };
        // The whole run: a limited iterate at the accepted point, then the next point's.
        auto accept = [&](device_check& c) {
            jfet& d = as_jfet(c);
            std::vector<double> x = c.solution({"start", start});
            d.evaluate_dc(x.data(), c.input());
            x = c.solution({"accepted", accepted});
            d.evaluate_dc(x.data(), limiting(c));
            d.accept_timepoint(x.data(), c.input(), bp);
        };
        device_check s = make_check(kind, card);
        ASSERT_TRUE(s.built()) << s.failed_step();
        jfet& saved = as_jfet(s);
        accept(s);
        auto const state = saved.junction_state();
        jfet::slots const slots = saved.values();
        ASSERT_NE(saved.status_bits() & jfet::evLimited, 0U);
        std::vector<double> x = s.solution({"pending", pending}); // cut short by an interrupt
        saved.evaluate_all(x.data(), s.input());
        ASSERT_NE(saved.junction_state(), state);
        auto const record = saved.save_restart_data();
        ASSERT_TRUE(record.ok);
        ASSERT_EQ(record.data.size(), 1U);

        device_check t = make_check(kind, card);
        ASSERT_TRUE(t.built()) << t.failed_step();
        jfet& restored = as_jfet(t);
        std::vector<double> y = t.solution({"accepted", accepted});
        restored.evaluate_all(y.data(), t.input());
        voltaic::save_restore store;
        store.circuit_data[restored.get_id()] = record.data.begin()->second;
        ASSERT_TRUE(restored.restore_restart_data(store));
        EXPECT_EQ(restored.junction_state(), state);
        EXPECT_TRUE(same_slots(restored.values(), slots));
        EXPECT_NE(restored.status_bits() & jfet::evLimited, 0U);

        device_check u = make_check(kind, card);
        ASSERT_TRUE(u.built()) << u.failed_step();
        jfet& whole = as_jfet(u);
        accept(u);
        std::vector<double> next = u.solution({"far", far});
        whole.evaluate_dc(next.data(), limiting(u));
        next = t.solution({"far", far});
        restored.evaluate_dc(next.data(), limiting(t));
        EXPECT_EQ(restored.junction_state(), whole.junction_state());
        EXPECT_LT(whole.junction_state()[0], 1.9) << "the step is limited";
        EXPECT_TRUE(same_slots(restored.values(), whole.values()));
        EXPECT_EQ(restored.status_bits(), whole.status_bits());

        voltaic_test::message_capture seen;
        store.circuit_data[restored.get_id()] = record.data.begin()->second.substr(0, 40);
        EXPECT_FALSE(restored.restore_restart_data(store));
        EXPECT_EQ(seen.with_id("RESTART-4").size(), 1U);
        store.circuit_data.clear();
        auto const kept = restored.junction_state();
        EXPECT_TRUE(restored.restore_restart_data(store)) << "a file from before the record";
        EXPECT_EQ(restored.junction_state(), kept);
    }
}

// The partial update advances the currents and charges linearly with the stored slots.
TEST(jfet_evaluate, partial_update_is_the_linear_advance) {
    device_check c = make_check(
        jfet::csType,
        {{"tnom", 27.0}, {"lambda", 0.02}, {"cgs", 1e-12}, {"cgd", 2e-12}, {"alpha", 1e-3}});
    ASSERT_TRUE(c.built());
    jfet& d = as_jfet(c);
    std::vector<double> x = c.solution({"", {6.0, -1.0, 0.0, 0.0, 0.0, 6.0}});
    d.evaluate_all(x.data(), c.input());
    jfet::slots const s = d.values();
    std::vector<double> dx(x.size(), 0.0);
    dx[d.node_indices[jfet::csG]] = 1e-3;
    dx[d.node_indices[jfet::csD]] = -2e-3;
    d.update_dmu(dx.data());
    jfet::slots const u = d.values();
    EXPECT_DOUBLE_EQ(u.cdrain, s.cdrain + s.gm * 1e-3 + s.gds * -2e-3);
    EXPECT_DOUBLE_EQ(u.igd, s.igd + s.gmi_gd * 1e-3 + s.ggd * 3e-3);
    EXPECT_DOUBLE_EQ(u.igs, s.igs + s.gmi_gs * 3e-3 + s.ggs * 1e-3);
    EXPECT_DOUBLE_EQ(u.qgs, s.qgs + s.cgs * 1e-3);
    EXPECT_DOUBLE_EQ(u.qgd, s.qgd + s.cgd * 3e-3);
}

TEST(jfet_evaluate, variant_applies_the_area_and_ignores_the_extensions) {
    params const base = {{"tnom", 27.0}, {"lambda", 0.02}, {"cgs", 2e-12}, {"cgd", 1e-12}};
    params extended = base;
    for (auto const& kv : params{
             {"n", 1.5}, {"nr", 3.0}, {"isr", 1e-10}, {"alpha", 1e-2}, {"vk", 0.5}, {"m", 0.3}}) {
        extended.push_back(kv);
    }
    device_check one = make_check(oxjfet::csType, base);
    device_check two = make_check(oxjfet::csType, base, {{"area", 2.0}});
    device_check ext = make_check(oxjfet::csType, extended);
    device_check plain = make_check(jfet::csType, base);
    ASSERT_TRUE(one.built() && two.built() && ext.built() && plain.built());
    double const gmin = one.input().gmin;
    for (bias const& b : region_points(1.0)) {
        SCOPED_TRACE(b.label);
        jfet::slots const a = evaluate_at(one, b);
        jfet::slots const w = evaluate_at(two, b);
        jfet::slots const e = evaluate_at(ext, b);
        jfet::slots const j = evaluate_at(plain, b, false);
        double const vgs = b.volts[1] - b.volts[2];
        EXPECT_NEAR(w.igs - gmin * vgs, 2.0 * (a.igs - gmin * vgs), 1e-12 * std::fabs(a.igs));
        EXPECT_DOUBLE_EQ(w.cdrain, 2.0 * a.cdrain);
        EXPECT_DOUBLE_EQ(w.gm, 2.0 * a.gm);
        EXPECT_DOUBLE_EQ(w.cgs, 2.0 * a.cgs);
        EXPECT_EQ(as_jfet(two).derived_values().beta_t, as_jfet(one).derived_values().beta_t);
        // n, nr, isr, alpha, vk leave the static part alone; m the charges below fc·pb.
        EXPECT_EQ(e.cdrain, a.cdrain);
        EXPECT_EQ(e.igs, a.igs);
        EXPECT_EQ(e.ggd, a.ggd);
        EXPECT_EQ(e.gmi_gs, 0.0);
        EXPECT_EQ(e.gmi_gd, 0.0);
        if (vgs < 0.5) {
            EXPECT_EQ(e.cgs, a.cgs);
            EXPECT_EQ(e.qgs, a.qgs);
        }
        // The JFET with n 1, isr 0, alpha 0 writes the same static slots.
        EXPECT_DOUBLE_EQ(j.cdrain, a.cdrain);
        EXPECT_DOUBLE_EQ(j.igs, a.igs);
        EXPECT_DOUBLE_EQ(j.ggd, a.ggd);
        EXPECT_DOUBLE_EQ(j.gds, a.gds);
    }
    // The charge-only evaluation gives the charges of the full one.
    oxjfet& d = static_cast<oxjfet&>(one.device());
    std::vector<double> x = one.solution({"", {2.0, -0.3, 0.0, 0.0, 0.0, 2.0}});
    d.evaluate_charge_rhs(x.data(), one.input());
    jfet::slots const q = d.values();
    d.evaluate_all(x.data(), one.input());
    EXPECT_EQ(d.values().qgs, q.qgs);
    EXPECT_EQ(d.values().qgd, q.qgd);
}

// 8kT·beta·vgt at vds = 0, two thirds of it from the onset of saturation on, 0 cut off.
TEST(jfet_evaluate, variant_channel_noise_density) {
    device_check c = make_check(oxjfet::csType, {{"tnom", 27.0}, {"beta", 1e-4}});
    ASSERT_TRUE(c.built());
    oxjfet& d = static_cast<oxjfet&>(c.device());
    double const full = 1.10449808e-22 * 1e-4 * 300.15 * 1.0;
    evaluate_at(c, {"", {0.0, -1.0, 0.0, 0.0, 0.0, 0.0}});
    EXPECT_NEAR(d.eval_jfet_shot_noise(), full, 1e-12 * full);
    evaluate_at(c, {"", {1.0, -1.0, 0.0, 0.0, 0.0, 1.0}});
    EXPECT_NEAR(d.eval_jfet_shot_noise(), full * 2.0 / 3.0, 1e-12 * full);
    evaluate_at(c, {"", {2.0, -1.0, 0.0, 0.0, 0.0, 2.0}});
    EXPECT_NEAR(d.eval_jfet_shot_noise(), full * 2.0 / 3.0, 1e-12 * full);
    evaluate_at(c, {"", {1.0, -3.0, 0.0, 0.0, 0.0, 1.0}});
    EXPECT_EQ(d.eval_jfet_shot_noise(), 0.0);
}

// The readers at a DC point: the currents close, vt is k/q·T, the capacitor currents are 0.
TEST(jfet_outputs, dc_readers) {
    device_check c = make_check(jfet::csType, {{"tnom", 27.0},
                                               {"lambda", 0.02},
                                               {"cgs", 1e-12},
                                               {"rd", 10.0},
                                               {"isr", 1e-12},
                                               {"alpha", 1e-3}});
    ASSERT_TRUE(c.built());
    bias const b{"", {5.0, -0.5, 0.0, 0.0, 0.0, 4.99}};
    c.evaluate(b, device_check::evAll);
    jfet::slots const s = as_jfet(c).values();
    auto const out = c.outputs(b, {{"vt", 8.6170869e-5 * 300.15, 1e-12},
                                   {"id", s.cdrain - s.igd, 1e-12},
                                   {"ig", s.igs + s.igd, 1e-12},
                                   {"is", -(s.cdrain + s.igs), 1e-12},
                                   {"cgso", s.igs, 1e-12},
                                   {"vgs", -0.5, 1e-12},
                                   {"vpds", 4.99, 1e-12},
                                   {"vdg", 5.5, 1e-12},
                                   {"t", 27.0, 1e-12},
                                   {"region", 2.0, 1e-12},
                                   {"gm", s.gm, 1e-12}});
    EXPECT_TRUE(out.ok()) << out.text();
}

} // namespace
} // namespace jfet_test
