// The card checks and the device preparation of both kinds: the per-card constants, the device
// temperature, the temperature laws and the area scaling against their closed forms, and the
// bad cards and instances with their messages.
#include "jfet_fixture.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <granite/circuit/flattened/model.h>
#include <osprey/options.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace jfet_test {
namespace {

using voltaic_test::device_check;

double band_gap(double kelvin) {
    return 1.155087742 - 7.02e-4 * kelvin * kelvin / (kelvin + 1108.0);
}

// With tnom, the circuit and the device all at 27 °C, every temperature factor is one, so the
// adjusted values must equal the card defaults exactly. Only the constants that go through a root,
// a power or a logarithm get a tolerance.
TEST(jfet_preprocess, card_constants_and_critical_voltage_at_the_defaults) {
    for (char const* kind : {jfet::csType, oxjfet::csType}) {
        SCOPED_TRACE(kind);
        device_check c = make_check(kind, {{"tnom", 27.0}});
        ASSERT_TRUE(c.built()) << c.failed_step();
        jfet::derived const d = as_jfet(c).derived_values();
        // m 0.5, fc 0.5, pb 1: f1 = pb/(1-m)·(1 - (1-fc)^(1-m)), f2 = (1-fc)^1.5, f3 = 1 - 1.5 fc.
        EXPECT_NEAR(d.f1, 0.5857864, 1e-7);
        // The pointer is checked with ASSERT because the next two lines dereference it.
        ASSERT_NE(as_jfet(c).model_extra(), nullptr);
        EXPECT_NEAR(as_jfet(c).model_extra()->f2, 0.3535534, 1e-7);
        EXPECT_NEAR(as_jfet(c).model_extra()->f3, 0.25, 1e-15);
        // This is vt·ln(vt / (√2·is)): with vt = 0.0258642 V and is = 1e-14 A the logarithm is
        // 28.2347, which gives 0.73027 V.
        EXPECT_NEAR(d.vcrit, 0.7302681, 1e-7);
        EXPECT_EQ(d.temp_k, 300.15);
        EXPECT_EQ(d.fc_pb, 0.5);
        EXPECT_EQ(d.vto_t, -2.0);
        EXPECT_EQ(d.beta_t, 1e-4);
        EXPECT_EQ(d.is_t, 1e-14);
    }
}

// Covers where the device temperature comes from: an instance temp wins outright, then t_abs plus
// trise, and otherwise the circuit temperature plus t_rel_global.
TEST(jfet_preprocess, device_temperature_rules) {
    // The circuit temperature is in kelvin and the expected device temperature in degrees Celsius.
    struct row {
        char const* label;
        params card;
        params instance;
        double circuit_kelvin;
        double celsius;
    };
    // For t_rel_global, 310.15 K is 37 °C and the card adds 10, giving 47. In the last row temp
    // 100 stands alone: neither t_abs 50 nor trise 5 is added to it.
    row const rows[] = {
        {"circuit", {}, {}, 300.15, 27.0},
        {"t_abs and trise", {{"t_abs", 50.0}}, {{"trise", 5.0}}, 300.15, 55.0},
        {"t_abs and trise, another circuit temperature",
         {{"t_abs", 50.0}},
         {{"trise", 5.0}},
         400.15,
         55.0},
        {"t_rel_global", {{"t_rel_global", 10.0}}, {}, 310.15, 47.0},
        {"temp given", {{"t_abs", 50.0}}, {{"temp", 100.0}, {"trise", 5.0}}, 350.0, 100.0},
    };
    for (char const* kind : {jfet::csType, oxjfet::csType}) {
        for (row const& r : rows) {
            SCOPED_TRACE(std::string(kind) + " " + r.label);
            params card = r.card;
            card.emplace_back("tnom", 27.0);
            device_check c =
                make_check(kind, card, r.instance, gc::model::evNType, r.circuit_kelvin);
            ASSERT_TRUE(c.built()) << c.failed_step();
            EXPECT_NEAR(as_jfet(c).temperature_kelvin() - 273.15, r.celsius, 1e-9);
            // A second preparation at another circuit temperature derives it again.
            ASSERT_TRUE(c.device().preprocess(r.circuit_kelvin + 20.0, nullptr).all_true);
            // Only the two rows that follow the circuit move with it, from 27 to 47 and from 47 to
            // 67 °C. Rows fixed by t_abs or temp must stay put, which shows that the second run
            // starts from the card and instance values and not from the first result. The
            // std::string makes this a comparison of text, not of pointers.
            double const again =
                r.label == std::string("circuit") || r.label == std::string("t_rel_global")
                    ? r.celsius + 20.0
                    : r.celsius;
            EXPECT_NEAR(as_jfet(c).temperature_kelvin() - 273.15, again, 1e-9);
        }
    }
}

// 127 °C against a card at 27 °C: every law against its closed form, with the PSpice
// coefficients vtotc (vto + vtotc ΔT) and betatce (beta·1.01^(betatce ΔT)) beside tcv and bex.
TEST(jfet_preprocess, temperature_laws) {
    // Nearly every coefficient differs from its neutral value, so a dropped or swapped term shifts
    // a result. fc is left out, which is why 0.5 stands for both fc and 1 - fc below.
    params const card = {{"tnom", 27.0}, {"n", 1.2},      {"xti", 2.5},     {"bex", 1.5},
                         {"tcv", 2e-3},  {"vtotc", 5e-4}, {"betatce", 0.5}, {"isr", 1e-12},
                         {"nr", 2.5},    {"cgs", 2e-12},  {"cgd", 1e-12},   {"pb", 0.8},
                         {"m", 0.4},     {"is", 1e-14},   {"beta", 1e-4},   {"vto", -2.0}};
    double const t = 400.15;
    double const tn = 300.15;
    double const r = t / tn;
    double const vt = 8.617086918058125e-5 * t;
    // The three terms are 1.0665 from scaling pb, 0.0297 from the logarithm and 0.3995 from the
    // band gap, so pb falls from 0.8 to 0.6373 V.
    double const pb_t =
        0.8 * r - 3.0 * vt * std::log(r) - (band_gap(tn) * t - band_gap(t) * tn) / tn;
    // Growth of the zero-bias capacitances: 4e-4 per degree over 100 degrees, plus the relative
    // drop of the potential, weighted by the grading 0.4. Here it comes to about 1.097.
    double const k = 1.0 + 0.4 * (1.0 + 4e-4 * 100.0 - pb_t / 0.8);
    double const beta_t = 1e-4 * std::pow(r, 1.5) * std::pow(1.01, 0.5 * 100.0);
    // tcv is subtracted and vtotc added, so the two have opposite signs: -2 - 0.2 + 0.05 = -2.15
    // V.
    double const vto_t = -2.0 - 2e-3 * 100.0 + 5e-4 * 100.0;

    // The instance temp sets the 127 °C; the circuit itself stays at the default 300.15 K.
    device_check c = make_check(jfet::csType, card, {{"temp", 127.0}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    jfet::derived const d = as_jfet(c).derived_values();
    EXPECT_NEAR(d.pb_t, pb_t, 1e-12);
    EXPECT_NEAR(pb_t, 0.6373, 1e-4); // the potential falls with temperature (by hand)
    // The emission coefficient divides both the exponent and xti. isr below follows the same law
    // with nr in place of n, and there xti / nr happens to be 1.
    double const is_t = 1e-14 * std::exp((r - 1.0) * 1.11 / (1.2 * vt)) * std::pow(r, 2.5 / 1.2);
    // Currents, beta and capacitances are compared as ratios, since an absolute tolerance of 1e-12
    // would accept nearly any value of their size.
    EXPECT_NEAR(d.is_t / is_t, 1.0, 1e-12);
    double const isr_t = 1e-12 * std::exp((r - 1.0) * 1.11 / (2.5 * vt)) * std::pow(r, 2.5 / 2.5);
    EXPECT_NEAR(d.isr_t / isr_t, 1.0, 1e-12);
    EXPECT_NEAR(d.beta_t / beta_t, 1.0, 1e-12);
    EXPECT_NEAR(d.vto_t, vto_t, 1e-12);
    EXPECT_NEAR(d.cgs_t / (2e-12 * k), 1.0, 1e-12);
    EXPECT_NEAR(d.cgd_t / (1e-12 * k), 1.0, 1e-12);
    EXPECT_NEAR(d.fc_pb, 0.5 * pb_t, 1e-15);
    // The 0.6 is 1 - m, both as divisor and as exponent, and f1 is built on the adjusted
    // potential, not on the card's 0.8.
    EXPECT_NEAR(d.f1, pb_t / 0.6 * (1.0 - std::pow(0.5, 0.6)), 1e-12);

    // The variant: no emission coefficient or xti in is, grading 1/2 in f1, no capacitance law.
    device_check ox = make_check(oxjfet::csType, card, {{"temp", 127.0}});
    ASSERT_TRUE(ox.built()) << ox.failed_step();
    jfet::derived const o = as_jfet(ox).derived_values();
    EXPECT_NEAR(o.pb_t, pb_t, 1e-12);
    EXPECT_NEAR(o.is_t / (1e-14 * std::exp((r - 1.0) * 1.11 / vt)), 1.0, 1e-12);
    EXPECT_NEAR(o.beta_t / beta_t, 1.0, 1e-12);
    EXPECT_NEAR(o.vto_t, vto_t, 1e-12);
    // The card still gives m as 0.4, yet the variant must use 1/2: 2 · 0.6373 · 0.2929 is about
    // 0.373, against 0.361 for the plain kind.
    EXPECT_NEAR(o.f1, 2.0 * pb_t * (1.0 - std::sqrt(0.5)), 1e-12);
}

// In both kinds the series conductance is the area over the resistance, so area 2 turns 10 ohms
// into 0.2 S and 20 ohms into 0.1 S. Beta, currents and capacitances follow the area in the plain
// kind only.
TEST(jfet_preprocess, area_scales_the_jfet_and_only_the_variant_resistances) {
    params const card = {{"tnom", 27.0}, {"rd", 10.0},   {"rs", 20.0},  {"isr", 1e-12},
                         {"cgs", 2e-12}, {"cgd", 1e-12}, {"beta", 1e-4}};
    for (char const* kind : {jfet::csType, oxjfet::csType}) {
        SCOPED_TRACE(kind);
        bool const variant = kind == std::string(oxjfet::csType);
        device_check one = make_check(kind, card);
        device_check two = make_check(kind, card, {{"area", 2.0}});
        ASSERT_TRUE(one.built() && two.built());
        jfet::derived const a = as_jfet(one).derived_values();
        jfet::derived const b = as_jfet(two).derived_values();
        EXPECT_EQ(a.drain_conductance, 0.1);
        EXPECT_EQ(b.drain_conductance, 0.2);
        EXPECT_EQ(b.source_conductance, 0.1);
        // Factors of 1 and 2 are exact in binary floating point, which allows the exact
        // comparisons below.
        double const f = variant ? 1.0 : 2.0;
        EXPECT_EQ(b.beta_t, f * a.beta_t);
        EXPECT_EQ(b.is_t, f * a.is_t);
        EXPECT_EQ(b.isr_t, f * a.isr_t);
        EXPECT_EQ(b.cgs_t, f * a.cgs_t);
        EXPECT_EQ(b.cgd_t, f * a.cgd_t);
    }
    // Area 0: no series conductance, so no internal node and no rmin check.
    device_check zero = make_check(jfet::csType, card, {{"area", 0.0}});
    ASSERT_TRUE(zero.built()) << zero.failed_step();
    EXPECT_EQ(zero.device().node_indices[jfet::csDi], zero.device().node_indices[jfet::csD]);
}

// The card checks: each case with the preprocessor's answer and the first message it sends.
TEST(jfet_preprocess, model_card_checks) {
    struct row {
        char const* label;
        params card;
        bool accepted;
        char const* message; // empty: none on the error channel
    };
    // The limits allow for rounding: af is refused at 1e-7 below 0.1 but accepted at 1e-8 below,
    // and fc passes at 4e-7 above 0.95. Grading 1 and pb 0 are refused exactly at the limit; they
    // would make the divisors 1 - m in f1 and pb in the capacitance law zero.
    row const rows[] = {
        {"plain", {{"tnom", 27.0}}, true, ""},
        {"tnom below absolute zero",
         {{"tnom", -300.0}},
         false,
         "vlt/error DEVICE-26 jm|TNOM|-300|less than|absolute zero"},
        {"af below 0.1",
         {{"tnom", 27.0}, {"af", 0.0999999}},
         false,
         "vlt/error DEVICE-26 jm|AF|0.0999999|<|0.1"},
        {"af rounding to 0.1", {{"tnom", 27.0}, {"af", 0.09999999}}, true, ""},
        {"fc above 0.95",
         {{"tnom", 27.0}, {"fc", 0.951}},
         false,
         "vlt/error DEVICE-26 jm|FC|0.951|>|0.95"},
        {"fc rounding to 0.95", {{"tnom", 27.0}, {"fc", 0.9500004}}, true, ""},
        {"grading 1", {{"tnom", 27.0}, {"m", 1.0}}, false, "vlt/error DEVICE-26 jm|M|1|>=|1.0"},
        {"pb 0", {{"tnom", 27.0}, {"pb", 0.0}}, false, "vlt/error DEVICE-26 jm|PB|0|<=|0.0"},
    };
    for (char const* kind : {jfet::csType, oxjfet::csType}) {
        for (row const& r : rows) {
            SCOPED_TRACE(std::string(kind) + " " + r.label);
            // A new circuit for each row lets every card carry the name jm, which the expected
            // messages contain.
            circuit k;
            // The capture has to exist before the card is made, because model() runs the
            // preprocessor that sends the messages.
            voltaic_test::message_capture seen({"vlt/error"});
            EXPECT_EQ(k.model(kind, "jm", r.card), r.accepted);
            std::vector<std::string> const lines = seen.lines();
            if (r.message[0] == '\0') {
                // The streamed front() is evaluated only when the expectation fails, so an empty
                // list is never read.
                EXPECT_TRUE(lines.empty()) << lines.front();
            } else {
                ASSERT_FALSE(lines.empty());
                EXPECT_EQ(lines.front(), r.message);
            }
        }
    }
}

// A card with no tnom takes the option's value, stores it as its own parameter and warns once. A
// tnom given under its alias counts as given and draws no warning.
TEST(jfet_preprocess, card_without_tnom_takes_the_option) {
    circuit k;
    // The option must be set before model() runs, since the card reads it while being
    // preprocessed.
    osprey::options::instance().set_option_as<double>("tnom", 50.0);
    voltaic_test::message_capture seen({"vlt/warning"});
    ASSERT_TRUE(k.model(jfet::csType, "jm", {}));
    EXPECT_EQ(seen.count("DEVICE-23"), 1U);
    ASSERT_FALSE(seen.lines().empty());
    EXPECT_EQ(seen.lines().front(), "vlt/warning DEVICE-23 JFET|jm");
    gc::model const* card =
        k.fc.get_models().find_model(k.fc.get_names().lookup_id(gc::id::evModel, "jm"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->get_double_parameter(jfet::evModTnom), 50.0);
    // The alias t_measured is tnom.
    circuit other;
    voltaic_test::message_capture quiet({"vlt/warning"});
    ASSERT_TRUE(other.model(jfet::csType, "jt", {{"t_measured", 40.0}}));
    EXPECT_EQ(quiet.count("DEVICE-23"), 0U);
}

// The device checks, for both kinds: each case with the first error it sends (empty: the
// device is accepted, at the given temperature).
TEST(jfet_preprocess, instance_checks) {
    struct row {
        char const* label;
        params card;
        params instance;
        char const* message;
    };
    // With rmin at 1, rd 1 over area 2 is 0.5 and fails, while rd 1 at the default area equals the
    // limit and passes. The last row fails on the sum, -250 - 30 = -280 °C, although t_abs alone
    // is above absolute zero.
    row const rows[] = {
        {"rd over the area below rmin",
         {{"rd", 1.0}},
         {{"area", 2.0}},
         "vlt/error DEVICE-19.1 checked|d0|RD/AREA|0.5|less than|RMIN|1"},
        {"rs below rmin",
         {{"rs", 0.5}},
         {},
         "vlt/error DEVICE-19.1 checked|d0|RS/AREA|0.5|less than|RMIN|1"},
        {"rd at rmin", {{"rd", 1.0}}, {}, ""},
        {"temp below absolute zero",
         {},
         {{"temp", -280.0}},
         "vlt/error DEVICE-19 checked|d0|TEMP|-280|less than|absolute zero"},
        {"t_abs and trise below absolute zero",
         {{"t_abs", -250.0}},
         {{"trise", -30.0}},
         "vlt/error DEVICE-19 checked|d0|TEMP|-280|less than|absolute zero"},
    };
    for (char const* kind : {jfet::csType, oxjfet::csType}) {
        for (row const& r : rows) {
            SCOPED_TRACE(std::string(kind) + " " + r.label);
            voltaic_test::option_guard options;
            osprey::options::instance().set_option_as<double>("rmin", 1.0);
            params card = r.card;
            card.emplace_back("tnom", 27.0);
            // Opened before make_check, as the device is prepared while the fixture object is
            // constructed.
            voltaic_test::message_capture seen({"vlt/error"});
            device_check c = make_check(kind, card, r.instance);
            std::vector<std::string> const lines = seen.lines();
            if (r.message[0] == '\0') {
                EXPECT_TRUE(c.built()) << c.failed_step();
                EXPECT_TRUE(lines.empty());
            } else {
                EXPECT_FALSE(c.built());
                ASSERT_FALSE(lines.empty());
                EXPECT_EQ(lines.front(), r.message);
            }
        }
    }
}

} // namespace
} // namespace jfet_test

namespace jfet_test {
namespace {

// The range warnings leave the device usable: the temperature against tempmin and tempmax
// (the option "tempmax" from the command line replacing the card's), the area against areamin
// and areamax; a temperature law that leaves is or pb not positive is reported (JFET-1) and
// changes nothing else.
TEST(jfet_preprocess, range_warnings_and_adjusted_values_out_of_range) {
    for (char const* kind : {jfet::csType, oxjfet::csType}) {
        SCOPED_TRACE(kind);
        {
            voltaic_test::option_guard options;
            // The device sits at 27 °C, inside the card's limit of 100 but above 20, so the
            // temperature warning appears only if the command-line value wins.
            osprey::options::instance().find("tempmax")->set_from_text("20", osprey::option::cmdln);
            voltaic_test::message_capture seen({"vlt/warning"});
            device_check c = make_check(
                kind, {{"tnom", 27.0}, {"tempmax", 100.0}, {"areamax", 1.5}}, {{"area", 2.0}});
            EXPECT_TRUE(c.built()) << c.failed_step();
            // (The substrate on a net of its own also draws DEVICE-36: it loads no entry.)
            std::vector<std::string> lines;
            // Filtering by id keeps the DEVICE-36 warning out of the count.
            for (auto const& m : seen.with_id("DEVICE-19")) {
                lines.push_back(m.str());
            }
            ASSERT_EQ(lines.size(), 2U);
            // The fields after the value are the lower and upper limits. The card sets no tempmin
            // or areamin, so -1e+30 and 0 are the defaults.
            EXPECT_EQ(lines[0], "vlt/warning DEVICE-19 checked|d0|TEMP|27|-1e+30|20");
            EXPECT_EQ(lines[1], "vlt/warning DEVICE-19 checked|d0|AREA|2|0|1.5");
        }
        voltaic_test::message_capture errors({"vlt/error"});
        // Scaling by temperature leaves an is of 0 at 0, so the report must come while the device
        // still builds. Its last field is the device temperature, 50 + 273.15 = 323.15 K.
        device_check z = make_check(kind, {{"tnom", 27.0}, {"is", 0.0}}, {{"temp", 50.0}});
        EXPECT_TRUE(z.built()) << z.failed_step();
        ASSERT_EQ(errors.count("JFET-1"), 1U);
        EXPECT_EQ(errors.lines().front(), "vlt/error JFET-1 d0|IS|0|checked|323.15");
    }
}

} // namespace
} // namespace jfet_test
