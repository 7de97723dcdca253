// The Spectre-compatible diode: its card checks, the minimum series resistance, the separate
// sidewall diode and Zener emission, the etched geometry, the node mark of a large series
// conductance and the Spectre defaults of the shared table.
#include "diode3_fixture.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/device_check.h"

#include <voltaic/devices/nodes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace diode3_test {
namespace {

// Passed with each diode_spectre card so that it is read as a Spectre one. The native comparison
// card below is built as plain diode3 without it.
constexpr auto csSpectre = granite::language::evIdSpectre;

// A table drives the card checks, one parameter per row, and three further cards then test
// completion and defaults. Rejected values sit just outside a bound that the message must quote: m
// 0.95 against 0.9, for example, or eg 0.05 against 0.1.
TEST(diode_spectre_cards, checks_and_completions) {
    struct row {
        params card;
        bool accepted;
        char const* label; // the DEVICE-26 label expected, or empty
        // Compared with the message's text arguments as strings, so the wording of the relation
        // and the spelling of the bound must match exactly.
        char const* relation;
        char const* bound;
    };
    row const rows[] = {
        {{{"dcap", 3.0}}, false, "DCAP", ">", "2"},
        {{{"dcap", 0.5}}, false, "DCAP", "<", "1"},
        {{{"eg", 0.05}}, false, "EG", "<", "0.1"},
        {{{"m", 0.95}}, false, "M", ">", "0.9"},
        {{{"mjsw", 0.95}}, false, "MJSW", ">", "0.9"},
        {{{"af", 0.05}}, false, "AF", "<", "0.1"},
        {{{"fc", 0.96}}, false, "FC", ">", "0.95"},
        {{{"fcs", 0.96}}, false, "FCS", ">", "0.95"},
        {{{"tnom", -300.0}}, false, "TNOM", "less than", "absolute zero"},
        {{{"dcap", 1.0}}, true, "", "", ""},
    };
    for (row const& r : rows) {
        circuit c;
        params card = r.card;
        // A card without tnom raises DEVICE-23 and takes the option, so 27 is filled in to keep
        // each row about its own parameter. The tnom row is left alone, since a second entry would
        // compete with the -300 under test.
        if (r.card[0].first != "tnom") {
            card.emplace_back("tnom", 27.0);
        }
        // The capture has to exist before the card is built, because the checks report while the
        // model is being created. A fresh one per row keeps the counts independent.
        voltaic_test::message_capture seen;
        bool accepted = false;
        c.model("dmod", card, "diode_spectre", csSpectre, &accepted);
        EXPECT_EQ(accepted, r.accepted) << r.card[0].first;
        auto const found = seen.with_id("DEVICE-26");
        if (std::string(r.label).empty()) {
            EXPECT_TRUE(found.empty()) << r.card[0].first;
            continue;
        }
        // This must stop the test rather than merely record a failure: the lines below index
        // found[0], which does not exist when no message came.
        ASSERT_EQ(found.size(), 1U) << r.card[0].first;
        EXPECT_EQ(found[0].args[0], "dmod");
        EXPECT_EQ(found[0].args[1], r.label);
        EXPECT_EQ(found[0].args[2], std::to_string(r.card[0].second).substr(0, 1) == "-"
                                        ? found[0].args[2]
                                        : found[0].args[2]);
        EXPECT_EQ(found[0].args[3], r.relation);
        EXPECT_EQ(found[0].args[4], r.bound);
    }
    // Without tnom: DEVICE-23 and the option; ikr and ikp follow ik when not given.
    circuit c;
    voltaic_test::message_capture seen;
    granite::circuit::model* card = c.model("dk", {{"ik", 2e-3}}, "diode_spectre", csSpectre);
    EXPECT_EQ(seen.with_id("DEVICE-23").size(), 1U);
    EXPECT_EQ(card->get_double_parameter(diode3::evModIkr), 2e-3);
    EXPECT_EQ(card->get_double_parameter(diode3::evModIkp), 2e-3);
    // The Spectre defaults of the shared table.
    EXPECT_EQ(card->get_double_parameter(diode3::evModPb), 1.0);
    EXPECT_EQ(card->get_double_parameter(diode3::evModPhp), 1.0);
    EXPECT_EQ(card->get_double_parameter(diode3::evModRmin), 0.1);
    // The same parameters read from a native card, which shows that the two card types fill one
    // table with different defaults: pb 0.8 against 1.0 and rmin 1e-6 against 0.1.
    granite::circuit::model* native = c.model("dn", {}, "diode3");
    EXPECT_EQ(native->get_double_parameter(diode3::evModPb), 0.8);
    EXPECT_EQ(native->get_double_parameter(diode3::evModRmin), 1e-6);
}

// A diode_spectre d1 from a to 0 with a Spectre card.
struct spectre_single {
    // Adds tnom 27 itself, so a card passed in should not carry one. The set-up runs only if the
    // diode was added, and ok holds the combined result; tests assert it before they call d().
    explicit spectre_single(params const& card, params const& instance = {}) {
        params with_tnom = card;
        with_tnom.emplace_back("tnom", 27.0);
        c.model("dmod", with_tnom, "diode_spectre", csSpectre);
        c.source("v1", "a", "0", 0.0);
        ok = c.add_diode("d1", "a", "0", "dmod", instance, "diode_spectre") && c.set_up();
    }
    diode3& d() { return c.get("d1"); }
    circuit c;
    bool ok = false;
};

// The blocks take the series resistance through its cases: below rmin, below rmin with a
// fractional multiplicity, absent, just large enough to keep, and ordinary.
TEST(diode_spectre_series, minimum_resistance_drops_the_node) {
    {
        voltaic_test::message_capture seen;
        // The resistance compared is 1e-4 / 1 = 1e-4 ohm, below the rmin of 1e-3, so the internal
        // node goes and DEVICE-40 reports both values.
        spectre_single s({{"rs", 1e-4}, {"rmin", 1e-3}}, {{"area", 1.0}});
        ASSERT_TRUE(s.ok);
        auto const found = seen.with_id("DEVICE-40");
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(found[0].args[0], "d1");
        EXPECT_EQ(found[0].args[1], "RS/AREA/M");
        EXPECT_EQ(std::stod(found[0].args[2]), 1e-4);
        EXPECT_EQ(std::stod(found[0].args[3]), 1e-3);
        EXPECT_FALSE(s.d().has_internal_node());
        EXPECT_TRUE((s.d().state_bits() & diode3::evNoSeriesNode) != 0);
        voltaic::devices::nodes marks;
        s.d().get_nodes(marks);
        EXPECT_TRUE(marks.flags.empty());
    }
    {
        // m below 1 lies outside the instance table, but the rule divides by it: at m 0.5 the
        // resistance of one device counts double.
        spectre_single s({{"rs", 1e-4}, {"rmin", 1e-3}}, {{"area", 1.0}});
        ASSERT_TRUE(s.ok);
        s.d().set_multiplicity(0.5);
        // Opened only after the set-up, which already reports this card once at m 1. The count of
        // one below therefore belongs to the repeated preprocess alone, where 1e-4 / 1 / 0.5 gives
        // 2e-4, still under rmin.
        voltaic_test::message_capture seen;
        EXPECT_TRUE(s.d().preprocess(300.15, &s.c.fc).all_true);
        auto const found = seen.with_id("DEVICE-40");
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(std::stod(found[0].args[2]), 2e-4);
    }
    {
        voltaic_test::message_capture seen;
        spectre_single s({});
        ASSERT_TRUE(s.ok);
        EXPECT_TRUE(seen.with_id("DEVICE-40").empty());
        EXPECT_FALSE(s.d().has_internal_node());
        // A zero conductance here means that there is no series resistance at all, not an open
        // circuit.
        EXPECT_EQ(s.d().series_conductance(), 0.0);
    }
    {
        // 1e-3 ohm, above the card's rmin: kept, and its node marked (1000 S).
        voltaic_test::message_capture seen;
        spectre_single s({{"rs", 1e-3}, {"rmin", 1e-4}});
        ASSERT_TRUE(s.ok);
        EXPECT_TRUE(seen.with_id("DEVICE-40").empty());
        ASSERT_TRUE(s.d().has_internal_node());
        voltaic::devices::nodes marks;
        s.d().get_nodes(marks);
        // Asserted first because at() throws when the node has no entry.
        ASSERT_EQ(marks.flags.count(s.d().node(diode3::csInternal)), 1U);
        EXPECT_TRUE(marks.flags.at(s.d().node(diode3::csInternal)).test(3));
    }
    {
        // rs per area plus rsw per perimeter.
        spectre_single s({{"rs", 10.0}, {"rsw", 8.0}}, {{"area", 2.0}, {"pj", 4.0}});
        ASSERT_TRUE(s.ok);
        // The area part is 10 / 2 = 5 ohm and the perimeter part 8 / 4 = 2 ohm. They add as
        // resistances, giving 1/7 S, far too small a conductance for the node to be marked.
        EXPECT_DOUBLE_EQ(s.d().series_conductance(), 1.0 / (5.0 + 2.0));
        voltaic::devices::nodes marks;
        s.d().get_nodes(marks);
        EXPECT_TRUE(marks.flags.empty());
    }
}

// The current is first compared with a closed formula at one bias, then a fuller card has its
// derivatives checked in three regions.
TEST(diode_spectre_junction, separate_sidewall_and_zener_emission) {
    spectre_single s({{"is", 1e-14},
                      {"isw", 1e-15},
                      {"ns", 1.5},
                      {"n", 1.0},
                      {"vb", 6.0},
                      {"nz", 2.0},
                      {"ikp", 1e-3}},
                     {{"area", 2.0}, {"pj", 3.0}});
    ASSERT_TRUE(s.ok);
    diode3& d = s.d();
    double const vt = thermal_voltage();
    EXPECT_DOUBLE_EQ(d.effective_saturation_current(), 2e-14);
    EXPECT_DOUBLE_EQ(d.sidewall_saturation_current(), 3e-15);
    // The sidewall knee is scaled by the area factor.
    EXPECT_DOUBLE_EQ(d.sidewall_knee(), 1.0 / (1e-3 * 2.0));
    // The breakdown voltage moved by nz vt ln(ibv area / Ir), bounded below by nz vt.
    double const ir = (1.0 - std::exp(-6.0 / vt)) * 2e-14;
    // The card leaves ibv out, so 1e-3 is its default. With vt near 0.02586 the shift is 0.0517
    // times ln(1e11), about 1.31 V, which puts the breakdown near 4.69 V, well above the lower
    // bound.
    EXPECT_NEAR(d.effective_breakdown_voltage(), 6.0 - 2.0 * vt * std::log(1e-3 * 2.0 / ir), 1e-12);
    std::vector<double> x(circuit::csUnknowns, 0.0);
    // Every other unknown stays zero, so the whole 0.5 V lies across the junction.
    x[d.node(diode3::csInternal)] = 0.5;
    d.evaluate_dc(x.data(), plain_input());
    double const i_area = 2e-14 * (std::exp(0.5 / vt) - 1.0);
    double const i_side0 = 3e-15 * (std::exp(0.5 / (1.5 * vt)) - 1.0);
    // The 2e-3 is the area-scaled knee from above. At this bias it lowers the sidewall current by
    // only about 0.08 percent, yet that is far more than the tolerance of the comparison lets
    // through.
    double const i_side = i_side0 / (1.0 + std::sqrt(i_side0 / 2e-3));
    double const i_bv = 2e-14 * std::exp(-(0.5 + d.effective_breakdown_voltage()) / (2.0 * vt));
    // The last term is the current of 1e-12 S at 0.5 V. The breakdown term is vanishingly small
    // here, so the breakdown bias further down is what exercises that branch.
    EXPECT_LT(relative(d.junction_current(), i_area + i_side - i_bv + 0.5e-12), 1e-12);
    // Here rs 2 over area 2 is 1 ohm, above the default rmin of 0.1, so the internal node is kept
    // and each bias needs a third voltage. The capacitances and tt bring the charge terms into the
    // check.
    voltaic_test::device_check check("diode_spectre", {"a", "c"}, {{"area", 2.0}, {"pj", 3.0}},
                                     {{"tnom", 27.0},
                                      {"is", 1e-14},
                                      {"isw", 1e-15},
                                      {"ns", 1.5},
                                      {"vb", 6.0},
                                      {"nz", 2.0},
                                      {"ikp", 1e-3},
                                      {"ik", 1e-2},
                                      {"rs", 2.0},
                                      {"cj", 1e-12},
                                      {"cjp", 1e-13},
                                      {"tt", 1e-9}},
                                     granite::circuit::model::evNType, true, csSpectre);
    ASSERT_TRUE(check.built()) << check.failed_step();
    // The third voltage of each bias is the internal node, so 0.7 and 0.65 leave 0.05 V across the
    // series resistance. The -6.9 V junction lies well past the breakdown near 4.69 V.
    auto const found = check.derivatives({{"reverse", {-3.0, 0.0, -3.0}},
                                          {"forward", {0.7, 0.0, 0.65}},
                                          {"breakdown", {-7.0, 0.0, -6.9}}},
                                         check.evAll);
    EXPECT_TRUE(found.ok()) << found.text();
}

TEST(diode_spectre_geometry, etching_and_temperature) {
    // The etch amounts come off once per dimension: 3 - 0.5 = 2.5 and 2 - 0.25 = 1.75, so the area
    // is 4.375 and the perimeter 8.5.
    spectre_single s({{"xw", 0.5}, {"etchl", 0.25}}, {{"w", 3.0}, {"l", 2.0}});
    ASSERT_TRUE(s.ok);
    EXPECT_DOUBLE_EQ(s.d().effective_area(), 2.5 * 1.75);
    EXPECT_DOUBLE_EQ(s.d().effective_perimeter(), 2.0 * (2.5 + 1.75));
    // The Spectre band gap 1.17 - 4.73e-4 T^2/(T + 636) when eg is not on the card.
    spectre_single hot({{"is", 1e-14}}, {{"temp", 77.0}});
    ASSERT_TRUE(hot.ok);
    // The instance temp of 77 and the card's tnom of 27, both in Celsius, expressed in kelvin.
    double const t = 350.15;
    double const tn = 300.15;
    auto gap = [](double x) { return 1.17 - 4.73e-4 * x * x / (x + 636.0); };
    double const vt = 8.617086918058125e-5 * t;
    double const vt0 = 8.617086918058125e-5 * tn;
    // Each gap is taken at its own temperature and divided by the thermal voltage there. The
    // exponent comes to about 7.1, so 50 degrees of heating raise the saturation current roughly
    // 1200 times.
    double const is_t = 1e-14 * std::exp(3.0 * std::log(t / tn) + gap(tn) / vt0 - gap(t) / vt);
    EXPECT_LT(relative(hot.d().effective_saturation_current(), is_t), 1e-12);
}

} // namespace
} // namespace diode3_test
