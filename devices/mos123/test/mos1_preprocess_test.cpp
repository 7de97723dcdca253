// The level 1 model card's checks and derived values, and each transistor's preparation: the
// device temperature, the geometry and temperature checks, the series resistances, the
// temperature scaling at the nominal temperature, the junction capacitance coefficients and
// the junction linearisation.
#include "mos1_fixture.h"

#include "voltaic_test/capture.h"

#include <voltaic/devices/pn_junction.h>

#include <granite/circuit/flattened/model.h>
#include <osprey/options.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace mos1_preprocess_test {
namespace {

namespace gc = granite::circuit;
using mos1_fixture::circuit;
using mos1_fixture::params;
using voltaic::plugin::device::mos1;

constexpr double csVt = 8.617086918058125e-5 * 300.15; // V at 27 °C

// Whether any recorded line contains the text.
bool has_line(voltaic_test::message_capture const& log, std::string const& text) {
    for (std::string const& line : log.lines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// ---- the model card ----------------------------------------------------------------------------

// The process-derived defaults from nsub, tox and uo (kp = uo·cox·1e-4, phi = 2 vt ln(nsub/ni),
// gamma = sqrt(2 q eps nsub)/cox); vto against ngspice's level 1 on the same card (1.1816 V,
// as many digits as it prints), negated for p-channel.
TEST(mos1_model, derived_from_the_process) {
    circuit c;
    params const card = {{"nsub", 1e16}, {"tox", 1e-7}, {"uo", 600.0}, {"tnom", 27.0}};
    ASSERT_TRUE(c.model("n", gc::model::evNType, card));
    gc::model* n = c.last_card;
    EXPECT_NEAR(n->get_double_parameter(mos1::evModKp), 2.0718863e-5, 1e-12);
    EXPECT_NEAR(n->get_double_parameter(mos1::evModPhi), 0.6954335, 1e-7);
    EXPECT_NEAR(n->get_double_parameter(mos1::evModGamma), 1.6684974, 1e-7);
    EXPECT_NEAR(n->get_double_parameter(mos1::evModVto), 1.1816, 1e-4);
    EXPECT_FALSE(n->is_user_parameter(mos1::evModVto));
    ASSERT_TRUE(c.model("p", gc::model::evPType, card));
    EXPECT_DOUBLE_EQ(c.last_card->get_double_parameter(mos1::evModVto),
                     -n->get_double_parameter(mos1::evModVto));
    // Given values stay; tpg = 0 fixes the work-function term at 3.2 V.
    ASSERT_TRUE(c.model("g", gc::model::evNType,
                        {{"nsub", 1e16}, {"tox", 1e-7}, {"kp", 5e-5}, {"phi", 0.7}, {"tpg", 0.0}}));
    EXPECT_EQ(c.last_card->get_double_parameter(mos1::evModKp), 5e-5);
    EXPECT_EQ(c.last_card->get_double_parameter(mos1::evModPhi), 0.7);
    double const eg = 1.16 - 7.02e-4 * 300.15 * 300.15 / (300.15 + 1108.0);
    double const gamma = c.last_card->get_double_parameter(mos1::evModGamma);
    EXPECT_NEAR(c.last_card->get_double_parameter(mos1::evModVto),
                3.2 - 0.35 - 3.25 - 0.5 * eg + 0.7 + gamma * std::sqrt(0.7), 1e-12);
}

// Without tox nothing is derived and the constant is 0; nsub is then not checked either.
TEST(mos1_model, no_oxide_derives_nothing) {
    circuit c;
    ASSERT_TRUE(c.model("n", gc::model::evNType, {{"nsub", 1e10}, {"tnom", 27.0}}));
    EXPECT_EQ(c.last_card->get_double_parameter(mos1::evModKp), 2e-5);
    EXPECT_EQ(c.last_card->get_double_parameter(mos1::evModVto), 0.0);
    EXPECT_EQ(c.last_card->get_double_parameter(mos1::evModPhi), 0.6);
}

// The refused cards, each with its message; the tnom at absolute zero itself is refused too
// (its temperature ratios divide by 0).
TEST(mos1_model, refused_cards) {
    struct row {
        params card;
        std::string line;
    } const rows[] = {
        {{{"tnom", -273.16}}, "DEVICE-26 n|TNOM|-273.16|less than|absolute zero"},
        {{{"tnom", -273.15}}, "DEVICE-26 n|TNOM|-273.15|less than|absolute zero"},
        {{{"tnom", 27.0}, {"nsub", 1e10}, {"tox", 1e-7}}, "DEVICE-26 n|NSUB|1e+10|<|Ni"},
        {{{"tnom", 27.0}, {"fc", 1.0}}, "DEVICE-26 n|FC|1|>=|1"},
    };
    for (row const& r : rows) {
        circuit c;
        voltaic_test::message_capture log;
        EXPECT_FALSE(c.model("n", gc::model::evNType, r.card)) << r.line;
        EXPECT_TRUE(has_line(log, r.line)) << r.line << " / " << log.lines().size();
        EXPECT_TRUE(c.last_card->get_extra_data().empty()) << r.line;
    }
}

// A card without tnom takes the option's with DEVICE-23; the IsSpice dialect's cards without
// mjsw take 0.5, the native ones keep 0.33.
TEST(mos1_model, tnom_option_and_dialect_mjsw) {
    circuit c;
    voltaic_test::message_capture log;
    ASSERT_TRUE(c.model("n", gc::model::evNType, {}, granite::language::evIdIsspice));
    EXPECT_TRUE(has_line(log, "vlt/warning DEVICE-23 mos1|n"));
    EXPECT_EQ(c.last_card->get_double_parameter(mos1::evModTnom),
              osprey::options::instance().get_option_as<double>("tnom"));
    EXPECT_EQ(c.last_card->get_double_parameter(mos1::evModMjsw), 0.5);
    ASSERT_TRUE(c.model("m", gc::model::evNType, {{"tnom", 27.0}}));
    EXPECT_EQ(c.last_card->get_double_parameter(mos1::evModMjsw), 0.33);
}

// ---- the instance ------------------------------------------------------------------------------

// One transistor on sources, set up; false when the set-up refuses it.
struct one_device {
    circuit c;
    voltaic_test::message_capture log;
    bool ok = false;

    one_device(params const& card, params const& instance) {
        params full = card;
        full.emplace_back("tnom", 27.0);
        EXPECT_TRUE(c.model("n", gc::model::evNType, full));
        c.add_mos("m1", {"d", "g", "0", "0"}, "n", instance);
        c.two_pin("vd", "vsource", "d", "0", {controlled_test::num("dc", 1.0)});
        c.two_pin("vg", "vsource", "g", "0", {controlled_test::num("dc", 1.0)});
        ok = c.set_up();
    }
    mos1& device() { return c.get("m1"); }
};

// At the nominal temperature the scaled values are the card's: kp, phi, the built-in voltage
// vto - gamma·sqrt(phi), the junction potential pb and the critical voltage
// vt ln(vt/(sqrt 2·is)); the effective length is l - 2 ld; the series resistance from the
// squares (nrd·rsh) is 100 ohm.
TEST(mos1_instance, nominal_temperature) {
    one_device one({{"vto", 0.7},
                    {"kp", 3e-5},
                    {"gamma", 0.4},
                    {"phi", 0.65},
                    {"ld", 0.1e-6},
                    {"rsh", 50.0},
                    {"is", 1e-14}},
                   {{"w", 2e-6}, {"l", 1e-6}, {"nrd", 2.0}});
    ASSERT_TRUE(one.ok);
    mos1& d = one.device();
    auto const v = d.derived_values();
    EXPECT_DOUBLE_EQ(v[0], 300.15);                                            // tk
    EXPECT_DOUBLE_EQ(v[1], 3e-5);                                              // tkp
    EXPECT_NEAR(v[2], 0.65, 1e-9);                                             // tphi
    EXPECT_NEAR(v[3], 0.7 - 0.4 * std::sqrt(0.65), 1e-9);                      // tvbi
    EXPECT_NEAR(v[12], 0.8, 1e-9);                                             // tbulkpot
    EXPECT_NEAR(v[5], csVt * std::log(csVt / (std::sqrt(2.0) * 1e-14)), 1e-9); // vcrit_s
    EXPECT_DOUBLE_EQ(v[19], 0.8e-6);                                           // leff
    EXPECT_DOUBLE_EQ(v[26], 0.01);                                             // gdpr
    EXPECT_EQ(v[27], 0.0);                                                     // gspr: rs = 0
    EXPECT_EQ(d.state_bits() & (mos1::evNoRd | mos1::evNoRs), mos1::evNoRs);
    ASSERT_NE(d.model_extra(), nullptr);
    EXPECT_EQ(d.model_extra()->cox, 0.0);
}

// The device temperature: a given temp; else t_abs; else the circuit's plus t_rel_global;
// trise on top when temp is not given. Not given, it is derived again at every pass.
TEST(mos1_instance, device_temperature) {
    struct row {
        params card, instance;
        double celsius;
    } const rows[] = {
        {{}, {}, 27.0},
        {{}, {{"temp", 50.0}, {"trise", 5.0}}, 50.0},
        {{{"t_abs", 50.0}}, {{"trise", 5.0}}, 55.0},
        {{{"t_rel_global", 10.0}}, {}, 37.0},
    };
    for (row const& r : rows) {
        one_device one(r.card, r.instance);
        ASSERT_TRUE(one.ok) << r.celsius;
        EXPECT_DOUBLE_EQ(one.device().temperature_kelvin(), r.celsius + 273.15);
        EXPECT_EQ(one.device().is_given(mos1::evTemp), r.instance.size() == 2);
    }
}

// The refused instances, each with its message; the geometry and temperature are checked
// whatever decides them (a t_abs below absolute zero made the thermal voltage negative).
TEST(mos1_instance, refused_instances) {
    struct row {
        params card, instance;
        std::string line;
    } const rows[] = {
        {{}, {{"temp", -280.0}}, "vlt/error DEVICE-19 n|m1|TEMP|-280|<|absolute zero"},
        {{{"t_abs", -280.0}}, {}, "vlt/error DEVICE-19 n|m1|TEMP|-280|<|absolute zero"},
        {{{"ld", 0.1e-6}}, {{"l", 0.1e-6}}, "vlt/error DEVICE-19 n|m1|LEFF|-1e-07|<=|0"},
        {{}, {{"w", 0.0}}, "vlt/error DEVICE-19 n|m1|W|0|<=|0"},
        {{}, {{"w", 0.005e-6}}, "vlt/error DEVICE-30 n|m1|W|0.005"},
        // Areas are checked against the square of minmos_dim (1e-4 um^2).
        {{}, {{"ad", 1e-5 * 1e-12}}, "vlt/error DEVICE-31 n|m1|AD|1e-05"},
    };
    for (row const& r : rows) {
        one_device one(r.card, r.instance);
        EXPECT_FALSE(one.ok) << r.line;
        EXPECT_TRUE(has_line(one.log, r.line)) << r.line;
    }
}

// Warnings that leave the device usable: a noise switch out of 0/1 becomes 1; a series
// resistance below rmin is a short (no internal drain node).
TEST(mos1_instance, corrected_values) {
    one_device small({{"rd", 1e-9}}, {});
    ASSERT_TRUE(small.ok);
    EXPECT_TRUE(has_line(small.log, "vlt/warning DEVICE-40 m1|RDeff/M|1e-09|1e-06"));
    EXPECT_NE(small.device().state_bits() & mos1::evNoRd, 0U);
    EXPECT_EQ(small.device().node(mos1::csDi), small.device().node(mos1::csD));
    circuit c;
    ASSERT_TRUE(c.model("n", gc::model::evNType, {{"tnom", 27.0}}));
    c.add_mos("m1", {"d", "g", "0", "0"}, "n");
    c.two_pin("vd", "vsource", "d", "0", {controlled_test::num("dc", 1.0)});
    c.two_pin("vg", "vsource", "g", "0", {controlled_test::num("dc", 1.0)});
    mos1& d = c.get("m1");
    d.set_value(mos1::evNoise, std::int32_t{2}, true);
    voltaic_test::message_capture log;
    ASSERT_TRUE(c.set_up());
    EXPECT_TRUE(has_line(log, "vlt/warning DEVICE-25 2|mos1|m1"));
    EXPECT_EQ(d.get_value_int(mos1::evNoise), 1);
}

// The depletion charge and its forward-bias continuation meet at fc·pb: f4 + f2 v + f3 v²/2
// there equals czb·pb (1 - (1 - fc)^(1 - mj))/(1 - mj), and its limit -czb·pb ln(1 - fc) at
// mj = 1 (where the formula divided by 0).
TEST(mos1_instance, junction_charge_corner) {
    for (double mj : {0.5, 1.0}) {
        one_device one({{"cbd", 1e-12}, {"mj", mj}, {"fc", 0.5}, {"pb", 0.8}}, {});
        ASSERT_TRUE(one.ok) << mj;
        auto const v = one.device().derived_values();
        double const czbd = v[9];
        double const tdepcap = v[11];
        double const pb = v[12];
        double const f2 = v[16], f3 = v[17], f4 = v[18];
        EXPECT_NEAR(czbd, 1e-12, 1e-20);
        double const arg = 1.0 - tdepcap / pb;
        double const depletion = mj == 1.0
                                     ? -czbd * pb * std::log(arg)
                                     : czbd * pb * (1.0 - std::pow(arg, 1.0 - mj)) / (1.0 - mj);
        double const forward = f4 + f2 * tdepcap + 0.5 * f3 * tdepcap * tdepcap;
        EXPECT_NEAR(forward, depletion, 1e-24) << mj;
        // The capacitance meets too: f2 + f3 v = czb (1 - v/pb)^-mj.
        EXPECT_NEAR(f2 + f3 * tdepcap, czbd * std::pow(arg, -mj), 1e-24) << mj;
    }
}

// The junction tangent: with imelt given the current reaches imelt at v_lin; otherwise the
// conductance reaches 1/rmin; a saturation current of 0 never conducts (no NaN).
TEST(mos1_instance, junction_linearisation) {
    voltaic_test::option_guard options;
    voltaic::register_options(osprey::options::instance());
    voltaic::devices::pn_junction j;
    j.preprocess(1e-14, csVt, 0.1, true);
    EXPECT_NEAR(j.v_lin, csVt * std::log(0.1 / 1e-14), 1e-12);
    EXPECT_NEAR(j.i_lin, 0.1, 1e-12);
    EXPECT_NEAR(j.g_lin, 0.1 / csVt, 1e-12);
    EXPECT_FALSE(j.linearised);
    double const rmin = osprey::options::instance().get_option_as<double>("rmin");
    j.preprocess(1e-14, csVt, 0.0, false);
    EXPECT_NEAR(j.g_lin, 1.0 / rmin, 1e-6 / rmin);
    EXPECT_NEAR(j.i_lin / csVt, 1.0 / rmin, 1e-6 / rmin);
    j.preprocess(0.0, csVt, 0.0, false);
    EXPECT_TRUE(std::isinf(j.v_lin));
    EXPECT_EQ(j.i_lin, 0.0);
}

} // namespace
} // namespace mos1_preprocess_test
