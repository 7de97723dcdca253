// The second bipolar family against its closed forms and its own derivatives: the
// registration and tables, the card checks, the temperature levels and coefficients, the
// stamped derivatives over a table of bias points and cards (the device check), the knee, the
// substrate junction, the status report, the p-type mirror, the multiplicity, the outputs and
// the parallel evaluation of a large bank.
#include "bjt1_fixture.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/device_check.h"

#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/results.h>
#include <voltaic/devices/device_output.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/params/scope.h>
#include <osprey/options.h>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <bit>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace bjt1_test {
namespace {

namespace gc = granite::circuit;
using voltaic_test::device_check;

// Builds the one-device bench the tests share: a card and an instance are handed to device_check,
// which is asked through built() whether the device came up. With no nets given the four pins c,
// b, e and s get nets of their own. Tests that tie pins together pass "0" for them, so {"c", "b",
// "0", "0"} grounds emitter and substrate. The default of 300.15 K is 27 C, so a card with tnom 27
// shows no temperature scaling.
device_check make_check(params const& card, params const& instance = {},
                        std::int32_t polarity = gc::model::evNType,
                        std::vector<std::string> nets = {"c", "b", "e", "s"},
                        double kelvin = 300.15) {
    // Registration has to come before the device_check below, since the check names the kind by
    // bjt1::csType.
    register_kinds();
    // The constructor takes the instance values before the card values, the reverse of this
    // function's own order. Both are the same type, so a swap would compile and set card values on
    // the instance.
    return device_check(bjt1::csType, std::move(nets), instance, card, polarity, true,
                        granite::language::evIdVoltaic3, kelvin);
}

bjt1& as_bjt1(device_check& c) {
    // The cast is unchecked. It holds because make_check builds nothing but bjt1::csType, and
    // callers that need a device assert built() first.
    return static_cast<bjt1&>(c.device());
}

// ---- registration ------------------------------------------------------------------------------

TEST(bjt1_registration, groups_tables_pins_and_outputs) {
    // No circuit or device_check is made in this test, so the kind is registered by hand before
    // the tables and the manifest are looked up.
    register_kinds();
    for (char const* group :
         {"granite::all_devices", "nonlinear", "dynamic", "noisy", "initial_value"}) {
        EXPECT_EQ(gc::devices::expand_device_group(group).count(bjt1::csType), 1U) << group;
    }
    // Absence is checked as well as presence: a device listed in one of these groups by mistake
    // would be caught up in work meant for other kinds, and the groups above would not show it.
    for (char const* group : {"linear", "source", "accept_timepoint", "nodeset", "check_pnjunc"}) {
        EXPECT_EQ(gc::devices::expand_device_group(group).count(bjt1::csType), 0U) << group;
    }
    auto const& model = gc::devices::get_model_parameter_table(bjt1::csType);
    // 130 real parameters and one text parameter make 131. The ids checked below fit one numbering
    // from 0 over both sorts, with the text parameter strct at 68 among the real ones and
    // t_rel_global last at 130. A parameter inserted in the middle moves the ids behind it and
    // fails here.
    EXPECT_EQ(model.get_num_real(), 130U);
    EXPECT_EQ(model.get_num_text(), 1U);
    EXPECT_EQ(model.get_parameter("strct").id, 68U);
    EXPECT_EQ(model.get_parameter("t_rel_global").id, 130U);
    EXPECT_EQ(model.get_parameter("dcap").id, 127U);
    // A proxy would let one parameter stand in for another that was not given. The family has
    // none, and the aliases test below shows the effect: rbm stays at 0 when rb alone is set.
    EXPECT_TRUE(model.get_proxies().empty());
    // The 24 second names, each naming its parameter.
    struct second_name {
        char const* alias;
        char const* name;
    } const aliases[] = {
        {"t_measured", "tnom"}, {"ccs", "cjs"},    {"csub", "cjs"},  {"pe", "vje"},
        {"pc", "vjc"},          {"me", "mje"},     {"mc", "mjc"},    {"va", "vaf"},
        {"vb", "var"},          {"ik", "ikf"},     {"pt", "xti"},    {"c2", "ise"},
        {"c4", "isc"},          {"ps", "vjs"},     {"ms", "mjs"},    {"trc1", "trc"},
        {"tre1", "tre"},        {"trb1", "trb"},   {"trm1", "trm"},  {"tikf1", "ikt"},
        {"ttf1", "tft"},        {"itft", "titf1"}, {"tref", "tnom"}, {"vbemax", "vebmax"}};
    // An alias and its parameter must resolve to one id, so that a value given under either name
    // lands in the same place. Comparing ids also catches an alias that exists but points at the
    // wrong parameter.
    for (second_name const& a : aliases) {
        EXPECT_EQ(model.get_parameter(a.alias).id, model.get_parameter(a.name).id) << a.alias;
    }
    // tikf1 is a second name of ikt, but tikf2 is not: it must keep an id of its own, or a value
    // given for it would overwrite ikt.
    EXPECT_NE(model.get_parameter("tikf2").id, model.get_parameter("ikt").id);
    auto const& instance = gc::devices::get_instance_parameter_table(bjt1::csType);
    EXPECT_EQ(instance.get_parameter("dtemp").id, bjt1::evTrise);
    EXPECT_EQ(instance.get_parameter("mi").id, bjt1::evM);
    auto const& m = gc::device_info::manifest::lookup(bjt1::csType);
    EXPECT_EQ(m.display_name, "BIPOLAR JUNCTION TRANSISTOR");
    EXPECT_EQ(m.default_current_pin, "c");
    ASSERT_EQ(m.pins.pins.size(), 4U);
    EXPECT_EQ(m.pins.get_pin("c").index, 0U);
    EXPECT_EQ(m.pins.get_pin("s").index, 3U);
    EXPECT_EQ(m.real_outputs.parameters.size(), 58U);
    EXPECT_EQ(m.complex_outputs.parameters.size(), 24U);
    EXPECT_EQ(m.complex_outputs.noise_currents.size(), 6U);
    EXPECT_EQ(m.complex_outputs.noise_voltages.size(), 7U);
    // The names flagged as flicker are collected and compared as a whole set, so the test fails
    // both when fn loses its flag and when one of the other five noise currents gains it.
    std::set<std::string> flicker;
    for (auto const& [name, entry] : m.complex_outputs.noise_currents) {
        if (entry.flicker_noise) {
            flicker.insert(name);
        }
    }
    EXPECT_EQ(flicker, std::set<std::string>{"fn"});
    ASSERT_TRUE(gc::devices::has_mselect(bjt1::csType));
    // The selection rule is tried on a card valid for areas from 1 to 10: an instance of area 5
    // matches it and one of area 0.5 does not.
    granite::scope binned;
    binned.set_param("areamin", 1.0, false);
    binned.set_param("areamax", 10.0, false);
    granite::scope inside;
    inside.set_param("area", 5.0, false);
    granite::scope outside;
    outside.set_param("area", 0.5, false);
    auto const& rule = gc::devices::get_mselect(bjt1::csType);
    EXPECT_TRUE(rule.check(inside, binned, "n"));
    EXPECT_FALSE(rule.check(outside, binned, "n"));
}

// Catches defaults taken from the wrong polarity, a lost alias or a text default lost.
TEST(bjt1_registration, polarity_defaults_and_aliases) {
    circuit c;
    // Polarity chooses the structure and the signs of the limits. A p-type card is lateral with
    // subs 0, an n-type one vertical with subs 1. The substrate limit vscmax has the opposite sign
    // to vebmax and vcemax: on the p-type card they are +1e30 against -1e30.
    gc::model* pnp = c.model("p", {{"tnom", 27.0}}, gc::model::evPType);
    EXPECT_EQ(pnp->get_string_parameter(bjt1::evModStrct), "lateral");
    EXPECT_EQ(pnp->get_double_parameter(bjt1::evModSubs), 0.0);
    EXPECT_EQ(pnp->get_double_parameter(bjt1::evModVebmax), -1e30);
    EXPECT_EQ(pnp->get_double_parameter(bjt1::evModVcemax), -1e30);
    EXPECT_EQ(pnp->get_double_parameter(bjt1::evModVscmax), 1e30);
    gc::model* npn = c.model("n", {{"tnom", 27.0}});
    EXPECT_EQ(npn->get_string_parameter(bjt1::evModStrct), "vertical");
    EXPECT_EQ(npn->get_double_parameter(bjt1::evModSubs), 1.0);
    EXPECT_EQ(npn->get_double_parameter(bjt1::evModVscmax), -1e30);
    EXPECT_EQ(npn->get_double_parameter(bjt1::evModCje), 1e-15);
    EXPECT_EQ(npn->get_double_parameter(bjt1::evModCjc), 1e-15);
    EXPECT_EQ(npn->get_double_parameter(bjt1::evModCjs), 0.0);
    EXPECT_EQ(npn->get_double_parameter(bjt1::evModMjs), 0.0);
    EXPECT_EQ(npn->get_double_parameter(bjt1::evModDcap), 2.0);
    EXPECT_EQ(npn->get_double_parameter(bjt1::evModRbm), 0.0);
    // Values go in under the second names and are read back under the parameters' own ids, so this
    // follows an alias through extraction, where the registration test compares ids in the table
    // alone.
    gc::model* named = c.model("a", {{"tref", 50.0},
                                     {"va", 40.0},
                                     {"c2", 1e-14},
                                     {"csub", 2e-13},
                                     {"tikf1", 0.01},
                                     {"itft", 0.02},
                                     {"vbemax", 6.0},
                                     {"rb", 100.0}});
    EXPECT_EQ(named->get_double_parameter(bjt1::evModTnom), 50.0);
    EXPECT_EQ(named->get_double_parameter(bjt1::evModVaf), 40.0);
    EXPECT_EQ(named->get_double_parameter(bjt1::evModIse), 1e-14);
    EXPECT_EQ(named->get_double_parameter(bjt1::evModCjs), 2e-13);
    EXPECT_EQ(named->get_double_parameter(bjt1::evModIkt), 0.01);
    EXPECT_EQ(named->get_double_parameter(bjt1::evModTitf1), 0.02);
    EXPECT_EQ(named->get_double_parameter(bjt1::evModVebmax), 6.0);
    // No proxy: rbm stays 0 beside a given rb.
    EXPECT_EQ(named->get_double_parameter(bjt1::evModRbm), 0.0);
}

// ---- card checks --------------------------------------------------------------------------------

struct card_case {
    char const* why;
    params card;
    std::int32_t polarity;
    // A warning leaves the card accepted, so a row can expect true and still list a message.
    bool accepted;
    std::vector<std::string> messages; // "channel id arg|arg" of the checks, in order
};

// Runs one card per row through extraction and compares both the answer and the full list of
// messages. The rows pin three rules: a fault does not stop the later checks, so one card can
// report several; levels are rounded before they are judged, so tlevc 3.4 is 3 and passes while 5
// fails; and a value too large for an integer, such as 1e300, is refused with its own value in the
// message.
TEST(bjt1_card, checks_report_each_fault_in_order) {
    constexpr std::int32_t n = gc::model::evNType;
    card_case const rows[] = {
        {"ibe alone", {{"ibe", 1e-16}}, n, false, {"vlt/error BJT-5 checked"}},
        {"ibe with ibc", {{"ibe", 1e-16}, {"ibc", 1e-16}}, n, true, {}},
        {"dcap below 1", {{"dcap", 0.5}}, n, false, {"vlt/error DEVICE-26 checked|DCAP|0.5|<|1"}},
        {"dcap rounding to 1 passes", {{"dcap", 0.9999996}}, n, true, {}},
        {"dcap above 2", {{"dcap", 3.0}}, n, false, {"vlt/error DEVICE-26 checked|DCAP|3|>|2"}},
        {"mje far above, with fc 0.9",
         {{"mje", 100.0}, {"fc", 0.9}},
         n,
         false,
         {"vlt/error DEVICE-26 checked|MJE|100|>|0.9", "vlt/error BJT-1 checked|MJE"}},
        {"tlevc beyond the defined levels",
         {{"tlevc", 5.0}},
         n,
         false,
         {"vlt/error DEVICE-26 checked|TLEVC|5|>|3"}},
        {"tlevc 3.4 is level 3", {{"tlevc", 3.4}}, n, true, {}},
        {"tlevc beyond the integers",
         {{"tlevc", 1e300}},
         n,
         false,
         {"vlt/error DEVICE-26 checked|TLEVC|1e+300|>|3"}},
        {"an npn breakdown limit of the wrong sign",
         {{"vebmax", -5.0}},
         n,
         true,
         {"vlt/warning BJT-3 VEBMAX|-5|NPN|checked"}},
        {"a pnp substrate limit of the wrong sign",
         {{"vscmax", -3.0}},
         gc::model::evPType,
         true,
         {"vlt/warning BJT-3 VSCMAX|-3|PNP|checked"}},
        {"a pnp substrate limit of the right sign",
         {{"vscmax", 3.0}},
         gc::model::evPType,
         true,
         {}},
        {"tnom below absolute zero",
         {{"tnom", -300.0}},
         n,
         false,
         {"vlt/error DEVICE-26 checked|TNOM|-300|less than|absolute zero"}},
        {"tnom at absolute zero passes", {{"tnom", -273.15}}, n, true, {}},
        {"excess phase without transit time",
         {{"ptf", 30.0}},
         n,
         false,
         {"vlt/error BJT-2 checked"}},
        {"rb below rbm",
         {{"rb", 10.0}, {"rbm", 20.0}},
         n,
         false,
         {"vlt/error DEVICE-26 checked|RB|10|<|RBM"}},
        {"an emission coefficient of 0 divides",
         {{"ns", 0.0}},
         n,
         false,
         {"vlt/error DEVICE-26 checked|NS|0|<=|0.0"}},
        {"a gain of 0 divides",
         {{"br", 0.0}},
         n,
         false,
         {"vlt/error DEVICE-26 checked|BR|0|<=|0.0"}},
        {"several faults, in step order",
         {{"eg", 0.05}, {"af", 0.05}, {"fc", 0.97}, {"xcjc", 1.5}},
         n,
         false,
         {"vlt/error DEVICE-26 checked|EG|0.05|<|0.1", "vlt/error DEVICE-26 checked|AF|0.05|<|0.1",
          "vlt/error DEVICE-26 checked|FC|0.97|>|0.95",
          "vlt/error DEVICE-26 checked|XCJC|1.5|>|1.0"}},
    };
    for (card_case const& r : rows) {
        SCOPED_TRACE(r.why);
        circuit c;
        params card = r.card;
        // A card without tnom draws a DEVICE-23 warning, which would turn up in the compared
        // messages, so 27 is added. Only the first entry is looked at: a row that sets tnom itself
        // must put it first, or the 27 is set after it.
        if (r.card.empty() || r.card[0].first != "tnom") {
            card.emplace_back("tnom", 27.0);
        }
        // The capture has to exist before the card is made, because the checks run and report
        // inside extract_parameters, which model() calls.
        voltaic_test::message_capture seen;
        bool accepted = false;
        static_cast<void>(
            c.model("checked", card, r.polarity, granite::language::evIdVoltaic3, &accepted));
        EXPECT_EQ(accepted, r.accepted);
        std::vector<std::string> got;
        for (auto const& line : seen.lines()) {
            // MODEL-1 lines are left out, so the rows need to list only the messages of the
            // individual checks. The remaining lines keep their order, which the comparison below
            // relies on.
            if (line.find("MODEL-1") == std::string::npos) {
                got.push_back(line);
            }
        }
        // The lists are compared whole: a message too many, one missing, a changed argument or a
        // swapped order each fail the row.
        EXPECT_EQ(got, r.messages);
    }
}

// The structure keyword sets the substrate switch, compared exactly; the two together are
// refused.
TEST(bjt1_card, structure_keyword_and_corrections) {
    circuit c;
    // Repeats the steps of circuit::model by hand, because params holds only numbers and strct is
    // a word. The table, the preprocessor and the values must be in place before
    // extract_parameters, which reads the values and runs the card checks. The answer comes back
    // through `accepted`, and the card is returned even when it was refused.
    auto text_card = [&](std::string const& name, std::string const& structure, bool subs,
                         bool* accepted) {
        namespace g = granite::circuit;
        auto& names = c.fc.get_names().get_map(g::id::evModel);
        auto const& table = g::devices::get_model_parameter_table(bjt1::csType);
        // The size covers real and text parameters together, 130 + 1, since strct shares the
        // numbering of the real ones.
        g::model* card = c.fc.get_models().create_model_full(
            names.add_name(name), table.get_num_real() + table.get_num_text());
        card->set_name(name);
        card->set_language(granite::language::evIdVoltaic3);
        card->set_polarity(g::model::evNType);
        card->set_parameter_table(&table);
        card->set_preprocessor(g::devices::get_model_preprocessor(bjt1::csType));
        // tnom is given so that no DEVICE-23 warning is reported: the blocks below compare the
        // captured messages in full, one of them against an empty list.
        card->get_scope().set_param("tnom", 27.0, false);
        card->get_scope().set_param("strct", structure, false);
        // subs is set only on request, because the check goes by whether it was given beside
        // strct.
        if (subs) {
            card->get_scope().set_param("subs", 1.0, false);
        }
        *accepted = card->extract_parameters(true);
        return card;
    };
    bool ok = false;
    {
        // Each block has a capture of its own, so the messages of one card do not count against
        // the next.
        voltaic_test::message_capture seen;
        gc::model* lateral = text_card("l", "lateral", false, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(lateral->get_double_parameter(bjt1::evModSubs), 0.0);
        EXPECT_TRUE(seen.lines().empty());
    }
    {
        voltaic_test::message_capture seen;
        // The capital letter is enough for refusal: the word is compared as written, not folded to
        // lower case, and the message repeats it unchanged.
        static_cast<void>(text_card("u", "Lateral", false, &ok));
        EXPECT_FALSE(ok);
        EXPECT_EQ(seen.lines(), std::vector<std::string>{"vlt/error BJT-8 u|Lateral"});
    }
    {
        voltaic_test::message_capture seen;
        static_cast<void>(text_card("b", "lateral", true, &ok));
        EXPECT_FALSE(ok);
        EXPECT_EQ(seen.lines(), std::vector<std::string>{"vlt/error BJT-7 b"});
    }
    // tlev 2 without eg takes 1.16; with eg given it stays.
    gc::model* level2 = c.model("t2", {{"tnom", 27.0}, {"tlev", 2.0}});
    // For comparison, the temperature rows below work with a default eg of 1.11 at level 0. The
    // replacement is made on the card itself, so it shows before any device exists.
    EXPECT_EQ(level2->get_double_parameter(bjt1::evModEg), 1.16);
    gc::model* given = c.model("t2g", {{"tnom", 27.0}, {"tlev", 2.0}, {"eg", 1.11}});
    EXPECT_EQ(given->get_double_parameter(bjt1::evModEg), 1.11);
    gc::model* limit = c.model("v", {{"tnom", 27.0}, {"vebmax", -5.0}});
    // The wrong sign is corrected in the stored value, from -5 to 5, and not only reported, so
    // code that reads the limit later can count on the sign that goes with the polarity.
    EXPECT_EQ(limit->get_double_parameter(bjt1::evModVebmax), 5.0);
    // Without tnom the option's value, with one DEVICE-23 naming the first family.
    voltaic_test::message_capture seen;
    gc::model* plain = c.model("plain", {});
    // The warning carries the name bjt, not bjt1; text that matches on this message has to look
    // for the first family's name.
    EXPECT_EQ(plain->get_double_parameter(bjt1::evModTnom), 27.0);
    EXPECT_EQ(seen.lines(), std::vector<std::string>{"vlt/warning DEVICE-23 bjt|plain"});
}

// ---- preprocessing ----------------------------------------------------------------------------

TEST(bjt1_preprocess, temperature_levels_and_coefficients) {
    double const tn = 300.15;
    // At 300.15 K this is 1.16 - 7.02e-4 · 90090.02 / 1408.15 = 1.1150877, the number the first
    // row states outright. The two rows together check the law and its constants separately.
    double const gap_default = 1.16 - 7.02e-4 * tn * tn / (1108.0 + tn);
    struct row {
        char const* why;
        params card;
        params instance;
        // A pointer to a member lets each row name the working value it checks, so one loop covers
        // quantities as different as a band gap, a conductance and a critical voltage.
        double bjt1::working::*field;
        double expected;
        // The tolerance is multiplied by the size of the expected value, so a row that expects 0
        // would demand exact equality.
        double relative;
    };
    double const t77 = 350.15;
    double const dt = 50.0;
    double const lnr = std::log(t77 / tn);
    double const vt77 = 8.617086918058125e-5 * t77;
    // tlev 0 saturation current: is·exp((eg T/TNOM - eg)/vt + xti lnr).
    double const a0 = (1.11 * t77 / tn - 1.11) / vt77 + 3.0 * lnr;
    // The rows at 77 C use a rise of 50 degrees, which keeps the sums short. Level 3 raises is to
    // the power 1 + 0.01 · 50, so 1e-16 becomes 1e-24. At level 1 a gain of 100 with xtb 0.01
    // becomes 150. trc and trc2 add 0.05 and 0.025, so 10 ohms become 10.75. Conductances are
    // stored, not resistances: rc 10 with area 2 gives 0.2. The vcrit row has vt · ln(vt / (√2 ·
    // 4e-16)), about 0.8135 V, from ibe times the area of 4.
    row const rows[] = {
        {"tlev 0 band gap at TNOM", {}, {}, &bjt1::working::eg_t, 1.1150877, 1e-7},
        {"the same, closed form", {}, {}, &bjt1::working::eg_t, gap_default, 1e-15},
        {"tlev 1.6 counts as 2: the card's gap law",
         {{"tlev", 1.6}, {"gap1", 1e-3}, {"gap2", 1000.0}},
         {},
         &bjt1::working::eg_t,
         1.11 - 1e-3 * tn * tn / (1000.0 + tn),
         1e-15},
        {"tlev 3.4 counts as 3: is raised",
         {{"tlev", 3.4}, {"is", 1e-16}, {"tis1", 0.01}},
         {{"temp", 77.0}},
         &bjt1::working::is_t,
         std::pow(1e-16, 1.0 + 0.01 * dt),
         1e-12},
        {"tlev 0 is at 77 C",
         {{"is", 1e-16}},
         {{"temp", 77.0}},
         &bjt1::working::is_t,
         1e-16 * std::exp(a0),
         1e-12},
        {"tlev 1 beta: linear in xtb",
         {{"tlev", 1.0}, {"xtb", 0.01}},
         {{"temp", 77.0}},
         &bjt1::working::bf_t,
         100.0 * 1.5,
         1e-14},
        {"tlev 0 beta with tbf1",
         {{"xtb", 1.5}, {"tbf1", 1e-3}},
         {{"temp", 77.0}},
         &bjt1::working::bf_t,
         100.0 * std::pow(t77 / tn, 1.5) * 1.05,
         1e-12},
        {"rc 10 with area 2", {{"rc", 10.0}}, {{"area", 2.0}}, &bjt1::working::grc, 0.2, 1e-15},
        {"rc scaled by trc, trc2",
         {{"rc", 10.0}, {"trc", 1e-3}, {"trc2", 1e-5}},
         {{"temp", 77.0}},
         &bjt1::working::grc,
         1.0 / (10.0 * (1.0 + 0.05 + 0.025)),
         1e-14},
        {"rbm by trb without trm2",
         {{"rb", 100.0}, {"rbm", 10.0}, {"trb", 1e-3}, {"trm", 5e-3}},
         {{"temp", 77.0}},
         &bjt1::working::rbm_t,
         10.0 * 1.05,
         1e-14},
        {"rbm by trm once trm2 is given",
         {{"rb", 100.0}, {"rbm", 10.0}, {"trb", 1e-3}, {"trm", 5e-3}, {"trm2", 0.0}},
         {{"temp", 77.0}},
         &bjt1::working::rbm_t,
         10.0 * 1.25,
         1e-14},
        {"tlevc 1 junction potential",
         {{"tlevc", 1.0}, {"tvje", 1e-3}},
         {{"temp", 77.0}},
         &bjt1::working::vje_t,
         0.75 - 0.05,
         1e-14},
        {"tlevc 1 capacitance",
         {{"tlevc", 1.0}, {"cte", 2e-3}, {"cje", 1e-12}},
         {{"temp", 77.0}},
         &bjt1::working::cje_t,
         1e-12 * 1.1,
         1e-14},
        {"tlevc 0.4 counts as 0",
         {{"tlevc", 0.4}},
         {{"temp", 77.0}},
         &bjt1::working::vjc_t,
         0.75 * t77 / tn + (1.16 - 7.02e-4 * t77 * t77 / (1108.0 + t77)) * (t77 / tn - 1.0) +
             3.0 * vt77 * lnr,
         1e-13},
        {"tlev beyond the integers is an undefined level: the default laws",
         {{"tlev", 1e300}, {"is", 1e-16}},
         {{"temp", 77.0}},
         &bjt1::working::is_t,
         1e-16 * std::exp(a0),
         1e-12},
        {"vtf through 1.44", {{"vtf", 2.0}}, {}, &bjt1::working::inv_vtf_t, 1.0 / 2.88, 1e-15},
        {"excess phase in radians",
         {{"ptf", 30.0}, {"tf", 1e-9}},
         {},
         &bjt1::working::excess_phase,
         30.0 * 1e-9 * 3.141592653589793 / 180.0,
         1e-15},
        {"ibe at 77 C, level 0: by nf",
         {{"ibe", 1e-16}, {"ibc", 2e-16}, {"nf", 1.1}},
         {{"temp", 77.0}},
         &bjt1::working::ibe_t,
         1e-16 * std::exp(a0 / 1.1),
         1e-12},
        {"and is still scaled beside it",
         {{"ibe", 1e-16}, {"ibc", 2e-16}},
         {{"temp", 77.0}},
         &bjt1::working::is_t,
         1e-16 * std::exp(a0),
         1e-12},
        {"vcrit from area ibe when ibe is given",
         {{"ibe", 1e-16}, {"ibc", 2e-16}},
         {{"area", 4.0}},
         &bjt1::working::vcrit,
         8.617086918058125e-5 * tn *
             std::log(8.617086918058125e-5 * tn / (1.4142135623730951 * 4e-16)),
         1e-14},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        params card = r.card;
        // tnom is added to each card here, so the rows leave it out. It also fixes the reference
        // at 27 C, on which the expected values are built.
        card.emplace_back("tnom", 27.0);
        device_check c = make_check(card, r.instance);
        ASSERT_TRUE(c.built()) << c.failed_step();
        // Reads the member the row points at from the device's working values, which the
        // preprocessing has filled by the time built() is true.
        double const got = as_bjt1(c).derived().*r.field;
        EXPECT_NEAR(got, r.expected, r.relative * std::fabs(r.expected));
    }
}

// Covers how the device temperature is put together and when it or a series resistance is refused.
// The circuit is at 27 C, so trise 5 gives 32 and t_rel_global -7 gives 20. t_abs replaces the
// circuit temperature but still takes trise, 50 + 10 = 60, while an instance temp does not. trise
// -400 gives -373 C, below absolute zero.
TEST(bjt1_preprocess, device_temperature_and_its_checks) {
    struct row {
        char const* why;
        params instance;
        params card;
        double celsius; // NaN: refused
        char const* message;
    };
    double const refused = std::nan("");
    row const rows[] = {
        {"circuit temperature plus trise", {{"trise", 5.0}}, {}, 32.0, ""},
        {"a given temp ignores trise", {{"temp", 80.0}, {"trise", 10.0}}, {}, 80.0, ""},
        {"t_abs of the card", {}, {{"t_abs", 50.0}}, 50.0, ""},
        {"t_abs and trise", {{"trise", 10.0}}, {{"t_abs", 50.0}}, 60.0, ""},
        {"t_rel_global of the card", {}, {{"t_rel_global", -7.0}}, 20.0, ""},
        {"a given temp below absolute zero",
         {{"temp", -280.0}},
         {},
         refused,
         "DEVICE-19 checked|d0|TEMP|-280|less than|absolute zero"},
        {"trise taking it below absolute zero",
         {{"trise", -400.0}},
         {},
         refused,
         "DEVICE-19 checked|d0|TEMP|-373|less than|absolute zero"},
        {"rb over the area below rmin",
         {{"area", 10.0}},
         {{"rb", 1.0}},
         refused,
         "DEVICE-19.1 checked|d0|RB/AREA|0.1|<|RMIN|0.5"},
        {"rc over the area below rmin",
         {{"area", 1.0}},
         {{"rc", 0.2}},
         refused,
         "DEVICE-19.1 checked|d0|RC/AREA|0.2|<|RMIN|0.5"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // The option is held in one process-wide instance that other tests read too, so the guard
        // is made before rmin is changed.
        voltaic_test::option_guard options;
        // With rmin at 0.5 ohm the two resistance rows fall below it once divided by the area:
        // 1/10 = 0.1 and 0.2/1 = 0.2. The comparison is made on the scaled resistance, not on the
        // card's value.
        osprey::options::instance().set_option_as<double>("rmin", 0.5);
        params card = r.card;
        card.emplace_back("tnom", 27.0);
        // The checks report while make_check builds the device, so the capture must come first.
        voltaic_test::message_capture seen;
        device_check c = make_check(card, r.instance);
        // A row's NaN means refusal, so whether the device was built must agree with whether the
        // row names a temperature.
        EXPECT_EQ(c.built(), !std::isnan(r.celsius));
        if (c.built()) {
            EXPECT_NEAR(as_bjt1(c).derived().tk - 273.15, r.celsius, 1e-9);
            continue;
        }
        // One matching line is enough, and it is searched for as a part of the line, so other
        // messages do not fail the row.
        bool found = false;
        for (auto const& line : seen.lines()) {
            found = found || line.find(r.message) != std::string::npos;
        }
        EXPECT_TRUE(found) << r.message;
    }
}

// A failed first check computes nothing; the noise switch and gmin warnings change nothing.
TEST(bjt1_preprocess, a_refused_device_keeps_no_working_value) {
    circuit c;
    osprey::options::instance().set_option_as<double>("rmin", 0.5);
    c.model("q", {{"tnom", 27.0}, {"rb", 1.0}});
    c.source("vcc", "c", "0", 5.0);
    // The record itself is accepted. The resistance limit depends on the card and the area
    // together and is checked when the circuit is set up, which is why the refusal comes from
    // set_up below.
    ASSERT_TRUE(c.add_bjt1("q1", "c", "b", "0", "", "q", {{"area", 10.0}}));
    voltaic_test::message_capture seen;
    EXPECT_FALSE(c.set_up());
    // The values are still at 0, the temperature included, so the resistance check at 1/10 = 0.1
    // ohm against 0.5 comes before anything is stored. Moving a computation ahead of that check
    // would leave half-filled values and fail here.
    bjt1::working const w = c.get("q1").derived();
    EXPECT_EQ(w.tk, 0.0);
    EXPECT_EQ(w.vt, 0.0);
    EXPECT_EQ(w.is_t, 0.0);
    EXPECT_EQ(w.vcrit, 0.0);
    EXPECT_EQ(seen.count("DEVICE-19.1"), 1U);
}

TEST(bjt1_preprocess, warnings_leave_the_device_usable) {
    {
        voltaic_test::message_capture seen;
        // Refusal here comes from the parameter's range, so no warning from preprocessing is
        // expected or looked for.
        device_check c = make_check({{"tnom", 27.0}}, {{"noise", 5.0}});
        // The instance table refuses a noise switch outside [0, 1] before preprocessing.
        EXPECT_FALSE(c.built());
    }
    voltaic_test::option_guard options;
    osprey::options::instance().set_option_as<double>("gmin", 1e-3);
    voltaic_test::message_capture seen;
    // 10 kΩ is a conductance of 1e-4, below the gmin of 1e-3 set above. That draws a warning and
    // no refusal: the device must still be built.
    device_check c = make_check({{"tnom", 27.0}, {"rc", 10000.0}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    EXPECT_EQ(seen.count("DEVICE-19"), 1U);
    bool found = false;
    for (auto const& line : seen.lines()) {
        // A match at position 0 ties down the severity as well: the same text reported as an error
        // would not count.
        found = found || line.find("vlt/warning DEVICE-19 checked|d0|RC|0.0001|<|GMIN") == 0;
    }
    EXPECT_TRUE(found);
}

// ---- derivatives ------------------------------------------------------------------------------

// Bias points by node position: c, b, e, s, b', c', e'. Each keeps v(b) >= v(b') where the
// base resistance is modulated by the base current: the derivatives of its current are floored
// at gmin, which is exact only while they are positive.
std::vector<device_check::bias> const csPoints = {
    {"forward active", {3.0, 0.76, 0.0, -1.0, 0.74, 2.95, 0.01}},
    {"forward, low current", {2.0, 0.52, 0.0, -1.0, 0.519, 1.99, 0.0001}},
    {"forward, high injection", {2.0, 0.95, 0.0, -1.0, 0.9, 1.8, 0.05}},
    {"knee of the forward gain", {1.5, 0.85, 0.0, -1.0, 0.82, 1.4, 0.02}},
    {"saturation", {0.1, 0.8, 0.0, -1.0, 0.78, 0.12, 0.01}},
    {"deep saturation", {0.02, 0.9, 0.0, -1.0, 0.86, 0.03, 0.02}},
    {"reverse active", {0.0, 0.75, 3.0, -1.0, 0.74, 0.02, 2.95}},
    {"reverse, high injection", {0.0, 0.95, 2.0, -1.0, 0.9, 0.05, 1.8}},
    {"cut off", {3.0, -0.05, 0.0, -1.0, -0.05, 2.99, 0.0}},
    {"zero bias", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
    {"base-emitter just forward", {1.0, 0.3, 0.0, -1.0, 0.3, 1.0, 0.0}},
    {"above fc vje", {1.0, 0.6, 0.0, -1.0, 0.55, 0.98, 0.001}},
    {"above fc vjc", {0.3, 0.75, 0.0, -1.0, 0.72, 0.32, 0.005}},
    {"base-resistance modulation, strong", {2.0, 0.9, 0.0, -1.0, 0.8, 1.9, 0.03}},
    {"substrate diode forward", {-0.6, 0.1, 0.5, 0.1, 0.1, -0.65, 0.5}},
    {"substrate diode reverse", {4.0, 0.7, 0.0, -3.0, 0.69, 3.9, 0.01}},
    {"negative collector", {-2.0, 0.7, 0.0, -3.0, 0.69, -1.98, 0.01}},
};

// Below -5 emission voltages a junction's stamped conductance is -c/v, by design not the
// derivative of its constant current; the leakage currents are kept small enough for that to
// stay below the check's absolute tolerance where the base resistance's derivative amplifies it.
params const csFullCard = {
    {"tnom", 27.0}, {"is", 1e-15},  {"bf", 120.0},  {"br", 3.0},   {"nf", 1.02},   {"nr", 1.05},
    {"ise", 2e-13}, {"ne", 1.6},    {"isc", 1e-14}, {"nc", 1.9},   {"vaf", 40.0},  {"var", 15.0},
    {"ikf", 5e-3},  {"ikr", 1e-3},  {"rb", 60.0},   {"rbm", 8.0},  {"irb", 2e-5},  {"rc", 5.0},
    {"re", 2.0},    {"cje", 2e-12}, {"vje", 0.8},   {"mje", 0.35}, {"cjc", 1e-12}, {"vjc", 0.7},
    {"mjc", 0.4},   {"xcjc", 0.6},  {"fc", 0.6},    {"tf", 3e-10}, {"xtf", 2.0},   {"vtf", 3.0},
    {"itf", 1e-2},  {"tr", 5e-9},   {"iss", 1e-16}, {"ns", 1.1},   {"cjs", 5e-13}, {"vjs", 0.6},
    {"mjs", 0.3}};

// Compares what the device stamps with derivatives of its own currents and charges, at each bias
// point and for each variant of the full card. A variant changes just a few values, so that it
// takes a different branch: another knee exponent, base resistance modulated by qb instead of
// current, separate junction currents, or the substrate junction at the other place.
TEST(bjt1_derivatives, conductances_and_capacitances_over_the_cards) {
    struct variant {
        char const* why;
        params extra;
        std::int32_t polarity;
    };
    variant const variants[] = {
        {"vertical, current-modulated rb, dcap 2", {}, gc::model::evNType},
        {"dcap 1", {{"dcap", 1.0}}, gc::model::evNType},
        {"knee exponent 0.7", {{"nkf", 0.7}}, gc::model::evNType},
        {"qb-modulated rb", {{"irb", 0.0}}, gc::model::evNType},
        {"separate junction currents", {{"ibe", 2e-15}, {"ibc", 5e-16}}, gc::model::evNType},
        {"lateral", {{"subs", 0.0}}, gc::model::evNType},
        {"p-type (lateral by default)", {}, gc::model::evPType},
        {"p-type vertical", {{"subs", 1.0}, {"dcap", 1.0}}, gc::model::evPType},
        {"at 77 C with coefficients",
         {{"tlev", 1.0},
          {"tlevc", 2.0},
          {"tnf1", 1e-4},
          {"tmje1", 1e-3},
          {"tvje", 1e-3},
          {"trb", 2e-3},
          {"irb", 0.0}},
         gc::model::evNType},
    };
    for (variant const& v : variants) {
        SCOPED_TRACE(v.why);
        params card = csFullCard;
        // The extras go behind the full card, so irb appears twice where a variant sets it to 0.
        // The variant works only as long as the later value replaces the earlier one.
        card.insert(card.end(), v.extra.begin(), v.extra.end());
        params instance = {{"area", 1.5}};
        // The label decides the temperature: a variant runs at 77 C if its text contains "77".
        // Rewording a label can therefore change what is tested.
        bool const hot = std::string(v.why).find("77") != std::string::npos;
        if (hot) {
            instance.emplace_back("temp", 77.0);
        }
        device_check c = make_check(card, instance, v.polarity);
        ASSERT_TRUE(c.built()) << c.failed_step();
        std::vector<device_check::bias> points;
        for (device_check::bias const& point : csPoints) {
            // Hot, the leakage currents are large enough for the reverse branch's conductance
            // -c/v (by design not the derivative of its constant current) to show; the base
            // resistance is modulated by qb there, whose derivatives do not amplify it.
            if (!(hot && point.volts[4] - point.volts[6] < -0.2)) {
                // The test uses the inner base and emitter, positions 4 and 6. Reverse active has
                // 0.74 - 2.95 = -2.21 and is left out, as are reverse high injection at -0.9 and
                // the forward substrate diode at -0.4. Cut off, at -0.05, stays in.
                points.push_back(point);
            }
        }
        // A p-type device sees its voltages through its polarity, so all seven node voltages are
        // negated, inner nodes included. The junctions then get the same forward or reverse bias
        // as the n-type ones, and the labels stay true.
        if (v.polarity == gc::model::evPType) {
            for (auto& p : points) {
                for (double& x : p.volts) {
                    x = -x;
                }
            }
        }
        device_check::report const dc = c.derivatives(points, device_check::evDc);
        EXPECT_TRUE(dc.ok()) << dc.text();
        device_check::report const all = c.derivatives(points, device_check::evAll);
        EXPECT_TRUE(all.ok()) << all.text();
        // The full pass has to compare more entries than the DC pass. Without this, a check that
        // skipped the capacitances would still report success.
        EXPECT_GT(all.compared, dc.compared);
    }
}

// ---- the static model --------------------------------------------------------------------------

// nkf 0.5 is the square-root knee of the classic model: qb = q1 (1 + sqrt(1 + 4 ibe/ikf)) / 2.
TEST(bjt1_evaluation, knee_exponent_one_half_is_the_square_root_knee) {
    device_check c = make_check({{"tnom", 27.0}, {"is", 1e-15}, {"ikf", 1e-3}, {"vaf", 50.0}}, {},
                                gc::model::evNType, {"c", "b", "0", "0"});
    ASSERT_TRUE(c.built()) << c.failed_step();
    // Collector at 2 V, base at 0.85 V, emitter and substrate on ground. The card has no series
    // resistance, so the junctions see these voltages directly.
    c.evaluate({"high injection", {2.0, 0.85, 0.0, 0.0}}, device_check::evDc);
    double const vt = thermal_voltage();
    double const vbc = 0.85 - 2.0;
    // The 1e-12 term is the junction gmin, which counts as part of the junction current and so
    // also enters the knee. Leaving it out would shift ibe by about 5e-12 of its value, more than
    // the 1e-13 allowed on qb.
    double const ibe = 1e-15 * std::expm1(0.85 / vt) + 1e-12 * 0.85;
    double const ibc = 1e-15 * std::expm1(vbc / vt) + 1e-12 * vbc;
    double const q1 = 1.0 / (1.0 - vbc / 50.0);
    // ibe is about 0.187 A, some 187 times ikf, so the root is that of about 750 and the bracket
    // halves to 14.2. With q1 = 1/1.023 = 0.9775 this gives a qb near 13.9, far enough from 1 for
    // an error in the knee to show.
    double const qb = q1 * (1.0 + std::sqrt(1.0 + 4.0 * ibe / 1e-3)) / 2.0;
    EXPECT_NEAR(as_bjt1(c).base_charge(), qb, 1e-13 * qb);
    bjt1::slots const s = as_bjt1(c).values();
    // Only the transport current is divided by the base charge. The last term is the
    // base-collector diode's own current, taken whole because the reverse gain is 1 here.
    double const cc = (ibe - ibc) / qb - ibc;
    EXPECT_NEAR(s.cc, cc, 1e-12 * cc);
}

// A reverse current beyond a quarter of the reverse knee current makes the knee argument
// negative: the base charge and its derivatives stay finite.
TEST(bjt1_evaluation, a_negative_knee_argument_stays_finite) {
    device_check c =
        make_check({{"tnom", 27.0}, {"is", 1e-15}, {"ikr", 1e-15}, {"isc", 1e-9}, {"nc", 2.0}}, {},
                   gc::model::evNType, {"c", "b", "0", "0"});
    ASSERT_TRUE(c.built()) << c.failed_step();
    // The base-collector junction is at -5.5 V. Its saturation current alone, -1e-15 against an
    // ikr of 1e-15, gives 1 - 4 = -3 under the root, and leakage makes it more negative still. A
    // fractional power of that is NaN, which would spread through the currents and derivatives
    // listed below.
    c.evaluate({"reverse", {5.0, -0.5, 0.0, 0.0}}, device_check::evAll);
    bjt1::slots const s = as_bjt1(c).values();
    for (double v : {s.cc, s.cb, s.gm, s.go, s.gpi, s.gmu, s.capbe, s.capbc, s.qbe}) {
        EXPECT_TRUE(std::isfinite(v)) << v;
    }
    EXPECT_TRUE(std::isfinite(as_bjt1(c).base_charge()));
}

// A forward-biased substrate (vertical: V(s) above V(c')) sends current from s into c': the
// slot of the pair c' -> s is negative and the junction charge positive.
TEST(bjt1_evaluation, forward_biased_substrate) {
    device_check c = make_check({{"tnom", 27.0}, {"iss", 1e-16}, {"cjs", 1e-12}, {"mjs", 0.5}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    c.evaluate({"substrate forward", {0.0, 0.0, 0.0, 0.7}}, device_check::evAll);
    bjt1::slots const s = as_bjt1(c).values();
    double const vt = thermal_voltage();
    // exp(0.7/vt) is about 5.67e11, so the slot is near -5.67e-5 A. The charge checked next is 0.7
    // · 1e-12 · (1 + 0.35/1.5), about 0.863 pC, with the junction potential at 0.75 V.
    EXPECT_NEAR(s.isub, -1e-16 * std::expm1(0.7 / vt), 1e-12 * 1e-16 * std::exp(0.7 / vt));
    // The linear form forward biased: q = v cz (1 + mj v / (2 vj)).
    EXPECT_NEAR(s.qcs, 0.7 * 1e-12 * (1.0 + 0.5 * 0.7 / 1.5), 1e-24);
    EXPECT_GT(s.qcs, 0.0);
    // The terminal currents: ic = isub + cc, is = -isub, a positive substrate current.
    auto const r = c.outputs({"substrate forward", {0.0, 0.0, 0.0, 0.7}},
                             {{"is", -s.isub, 1e-12}, {"ic", s.isub + s.cc, 1e-12}});
    EXPECT_TRUE(r.ok()) << r.text();
}

// The depletion charge above fc·vj: dcap 1 continues the power law (SPICE), dcap 2 takes the
// linear capacitance cz (1 + mj v / vj); both agree below the threshold.
TEST(bjt1_evaluation, the_two_forward_depletion_forms) {
    // The tiny is and the cjc of 0 leave the base-emitter depletion term alone in capbe and qbe.
    // With vje 0.8 and fc 0.5 the two forms part at 0.4 V, so the test looks at 0.2 V below that
    // and 0.6 V above it.
    params const card = {{"tnom", 27.0}, {"cje", 1e-12}, {"vje", 0.8}, {"mje", 0.4},
                         {"fc", 0.5},    {"cjc", 0.0},   {"is", 1e-30}};
    device_check one = make_check(
        [&] {
            params p = card;
            p.emplace_back("dcap", 1.0);
            return p;
        }(),
        {}, gc::model::evNType, {"c", "b", "0", "0"});
    device_check two = make_check(card, {}, gc::model::evNType, {"c", "b", "0", "0"});
    ASSERT_TRUE(one.built()) << one.failed_step();
    ASSERT_TRUE(two.built()) << two.failed_step();
    // Uses the full pass, since charges and capacitances are wanted, and returns the slots as a
    // copy, so results from several voltages can be held side by side.
    auto at = [](device_check& c, double vbe) {
        c.evaluate({"v", {0.0, vbe, 0.0, 0.0}}, device_check::evAll);
        return as_bjt1(c).values();
    };
    bjt1::slots const a = at(one, 0.2);
    bjt1::slots const b = at(two, 0.2);
    // Exact equality is asked for: below the threshold the choice of dcap must not alter a single
    // bit.
    EXPECT_EQ(a.qbe, b.qbe);
    EXPECT_EQ(a.capbe, b.capbe);
    double const v = 0.6;
    double const vf = 0.4;
    bjt1::slots const c1 = at(one, v);
    // f2 = (1 - fc)^(1 + mj) = 0.3789 and f3 = 1 - fc (1 + mj) = 0.3. At 0.6 V the capacitance is
    // 1e-12 / 0.3789 · (0.3 + 0.3), about 1.583 pF, where the linear form below gives 1.3 pF.
    double const f2 = std::pow(0.5, 1.4);
    double const f3 = 1.0 - 0.5 * 1.4;
    EXPECT_NEAR(c1.capbe, 1e-12 / f2 * (f3 + 0.4 * v / 0.8), 1e-24);
    // f1 is the charge per farad gathered up to 0.4 V, about 0.4537. The part above adds (0.06 +
    // 0.05) / 0.3789 = 0.2903, so qbe is near 0.744 pC, against 0.69 pC for the linear form.
    // Capacitance and charge are checked apart because one must be the integral of the other.
    double const f1 = 0.8 * (1.0 - std::pow(0.5, 0.6)) / 0.6;
    EXPECT_NEAR(c1.qbe, 1e-12 * f1 + 1e-12 / f2 * (f3 * (v - vf) + 0.4 / 1.6 * (v * v - vf * vf)),
                1e-24);
    bjt1::slots const c2 = at(two, v);
    EXPECT_NEAR(c2.capbe, 1e-12 * (1.0 + 0.4 * v / 0.8), 1e-24);
    EXPECT_NEAR(c2.qbe, v * 1e-12 * (1.0 + 0.4 * v / 1.6), 1e-24);
}

// ---- status, limiting ---------------------------------------------------------------------------

TEST(bjt1_evaluation, limiting_is_reported_by_dc_passes_only) {
    device_check c = make_check({{"tnom", 27.0}, {"is", 1e-15}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    bjt1& t = as_bjt1(c);
    c.input().mode_flags = voltaic::devices::device_input::evLimiting;
    c.evaluate({"step", {5.0, 1.5, 0.0, 0.0}}, device_check::evDc);
    // The first junction state is the base-emitter voltage kept after limiting. The solution asked
    // for 1.5 V, so a value below 1 V shows that the step was cut.
    EXPECT_LT(t.junction_state()[0], 1.0);
    voltaic::devices::device_output out;
    // evaluate only records the limiting in the device's state; update_status turns it into flags
    // and the device's id in the report, so it has to be called after the evaluation.
    t.update_status(out);
    EXPECT_NE(out.flags & voltaic::devices::device_output::evLimited, 0U);
    EXPECT_NE(out.flags & voltaic::devices::device_output::evNonConvergence, 0U);
    EXPECT_NE(out.flags & voltaic::devices::device_output::evBeenLimited, 0U);
    EXPECT_EQ(out.limited_ids.count(t.get_id()), 1U);
    // A limited bit left by the last DC pass is cleared by a full pass, which does not limit.
    t.force_state_bits(t.state_bits() | bjt1::evLimited);
    c.input().mode_flags = 0;
    c.evaluate({"transient", {5.0, 0.7, 0.0, 0.0}}, device_check::evAll);
    voltaic::devices::device_output after;
    t.update_status(after);
    EXPECT_EQ(after.flags & voltaic::devices::device_output::evLimited, 0U);
    t.force_state_bits(t.state_bits() | bjt1::evLimited);
    std::vector<double> x = c.solution({"rhs", {5.0, 0.7, 0.0, 0.0}});
    // The right-hand-side pass is an entry point of its own and must clear the bit as well, so the
    // bit is set once more before it.
    t.evaluate_rhs(x.data(), c.input());
    voltaic::devices::device_output rhs;
    t.update_status(rhs);
    EXPECT_EQ(rhs.flags & voltaic::devices::device_output::evLimited, 0U);
}

// The limited DC pass corrects its currents to first order: the same currents as an unlimited
// pass at the unlimited voltages, within the linearisation's error.
TEST(bjt1_evaluation, a_limited_pass_corrects_its_currents) {
    device_check c =
        make_check({{"tnom", 27.0}, {"is", 1e-15}}, {}, gc::model::evNType, {"c", "b", "0", "0"});
    ASSERT_TRUE(c.built()) << c.failed_step();
    bjt1& t = as_bjt1(c);
    // This first pass, without limiting, leaves 0.70 V as the kept junction voltage, the reference
    // from which the next step is measured.
    c.evaluate({"start", {2.0, 0.70, 0.0, 0.0}}, device_check::evDc);
    bjt1::slots const start = t.values();
    c.input().mode_flags = voltaic::devices::device_input::evLimiting;
    c.evaluate({"step", {2.0, 0.72, 0.0, 0.0}}, device_check::evDc);
    bjt1::slots const limited = t.values();
    // 20 mV is below 2 vt: no limiting, so the result is the plain one.
    EXPECT_EQ(t.state_bits() & bjt1::evLimited, 0U);
    // Limiting is still on here. Going back from 0.72 V to 0.70 V is again a small step, and it
    // resets the reference so that the move to 0.80 V is a full 100 mV, above the 2 vt of about 52
    // mV.
    c.evaluate({"start", {2.0, 0.70, 0.0, 0.0}}, device_check::evDc);
    c.evaluate({"big step", {2.0, 0.80, 0.0, 0.0}}, device_check::evDc);
    EXPECT_NE(t.state_bits() & bjt1::evLimited, 0U);
    double const vbe_kept = t.junction_state()[0];
    EXPECT_LT(vbe_kept, 0.80);
    bjt1::slots const corrected = t.values();
    // cb(kept) + gpi (0.80 - kept): the linear extrapolation from the kept voltage.
    c.input().mode_flags = 0;
    // At the kept base-emitter voltage and the base-collector voltage passed (not limited).
    c.evaluate({"kept", {vbe_kept + 1.2, vbe_kept, 0.0, 0.0}}, device_check::evDc);
    bjt1::slots const at_kept = t.values();
    // The unlimited pass supplies the current and gpi at the kept voltage, and the straight line
    // from there to 0.80 V must give the limited pass's cb. The agreement is to 1e-12 because the
    // correction is that same line, not an estimate of it.
    EXPECT_NEAR(corrected.cb, at_kept.cb + at_kept.gpi * (0.80 - vbe_kept), 1e-12 * corrected.cb);
    EXPECT_GT(limited.cc, start.cc);
}

// ---- polarity and multiplicity ------------------------------------------------------------------

TEST(bjt1_evaluation, p_type_mirror_and_multiplicity) {
    params vertical = csFullCard;
    // subs is given outright because a p-type card is lateral by default. Its substrate junction
    // would then sit elsewhere and the two devices would not be mirror images.
    vertical.emplace_back("subs", 1.0);
    device_check n = make_check(vertical);
    device_check p = make_check(vertical, {}, gc::model::evPType);
    device_check two = make_check(vertical, {{"m", 2.0}});
    ASSERT_TRUE(n.built()) << n.failed_step();
    ASSERT_TRUE(p.built()) << p.failed_step();
    ASSERT_TRUE(two.built()) << two.failed_step();
    auto close = [](double a, double b) {
        // The tiny constant lets two zeros pass, where a purely relative bound could fail on a
        // remainder of rounding.
        return std::fabs(a - b) <= 1e-12 * std::fabs(a) + 1e-300;
    };
    for (device_check::bias const& point : csPoints) {
        SCOPED_TRACE(point.label);
        device_check::bias mirrored = point;
        for (double& v : mirrored.volts) {
            v = -v;
        }
        n.evaluate(point, device_check::evAll);
        p.evaluate(mirrored, device_check::evAll);
        two.evaluate(point, device_check::evAll);
        bjt1::slots const a = as_bjt1(n).values();
        bjt1::slots const b = as_bjt1(p).values();
        bjt1::slots const m = as_bjt1(two).values();
        // The loop walks the slots as a run of doubles starting at cc. It holds only while cc is
        // the first member and the others are doubles too, and `negated` lists positions: a member
        // added or moved in slots means that set has to be renumbered.
        double const* pa = &a.cc;
        double const* pb = &b.cc;
        double const* pm = &m.cc;
        // Currents and charges negate; conductances and capacitances stay.
        std::set<std::size_t> const negated = {0, 1, 9, 10, 17, 18, 19, 20};
        for (std::size_t k = 0; k < sizeof(bjt1::slots) / sizeof(double); ++k) {
            double const sign = negated.count(k) != 0 ? -1.0 : 1.0;
            EXPECT_TRUE(close(pa[k], sign * pb[k])) << k << ": " << pa[k] << " " << pb[k];
            // m = 2 must double each slot, whatever its sign, so it is compared without the
            // polarity's sign.
            EXPECT_TRUE(close(2.0 * pa[k], pm[k])) << k << ": " << pa[k] << " " << pm[k];
        }
    }
    // The linear slots carry m once: the collector conductance of two devices.
    EXPECT_DOUBLE_EQ(as_bjt1(two).derived().grc, 2.0 * as_bjt1(n).derived().grc);
}

// ---- outputs ------------------------------------------------------------------------------------

TEST(bjt1_outputs, operating_point_quantities_and_regions) {
    device_check c =
        make_check({{"tnom", 27.0},
                    {"is", 1e-15},
                    {"bf", 100.0},
                    {"br", 1.0},
                    {"cje", 1e-12},
                    {"cjc", 0.5e-12},
                    {"vebmax", 5.0}},
                   {{"area", 2.0}, {"m", 3.0}}, gc::model::evNType, {"c", "b", "0", "0"});
    ASSERT_TRUE(c.built()) << c.failed_step();
    device_check::bias const forward{"forward", {5.0, 0.7, 0.0, 0.0}};
    c.evaluate(forward, device_check::evAll);
    bjt1::slots const s = as_bjt1(c).values();
    double const vt = thermal_voltage();
    // Area 2 and m 3 make 6 unit devices, so ic is about 3.40 mA. The closed form leaves out the
    // gmin leakage, which is why ic and jc are allowed 1e-8 where the other outputs get 1e-12.
    double const ic = 6.0 * 1e-15 * std::expm1(0.7 / vt);
    // Outputs derived from the slots are compared with the slots themselves, the rest with plain
    // numbers. The output vt is built on the shorter constant 8.6170869e-05, which differs from
    // thermal_voltage() by about 2e-9 of its value, so the two cannot be exchanged at this
    // tolerance.
    device_check::report const r =
        c.outputs(forward, {{"betadc", s.cc / s.cb, 1e-12},
                            {"gm", s.gm, 1e-12},
                            {"ft", s.gm / (6.283185307179586 * (s.capbe + s.capbc)), 1e-12},
                            {"vbe", 0.7, 1e-12},
                            {"vce", 5.0, 1e-12},
                            {"region", 1.0, 1e-12},
                            {"area", 6.0, 1e-12},
                            {"ic", ic, 1e-8},
                            {"jc", ic / 6.0, 1e-8},
                            {"vt", 8.6170869e-05 * 300.15, 1e-12},
                            {"t", 27.0, 1e-12},
                            {"ie", -(s.cc + s.cb), 1e-12}});
    EXPECT_TRUE(r.ok()) << r.text();
    // The region follows from the two junctions. Base-emitter at -6 V is beyond the vebmax of 5
    // and reads 4, breakdown. In the lines below, only base-collector forward (5 V) reads 2, both
    // forward (0.7 V and 0.5 V) reads 3 and neither forward reads 0.
    EXPECT_TRUE(c.outputs({"breakdown", {0.0, -6.0, 0.0, 0.0}}, {{"region", 4.0, 1e-12}}).ok());
    EXPECT_TRUE(c.outputs({"reverse", {-5.0, 0.0, 0.0, 0.0}}, {{"region", 2.0, 1e-12}}).ok());
    EXPECT_TRUE(c.outputs({"saturation", {0.2, 0.7, 0.0, 0.0}}, {{"region", 3.0, 1e-12}}).ok());
    EXPECT_TRUE(c.outputs({"cut off", {5.0, 0.0, 0.0, 0.0}}, {{"region", 0.0, 1e-12}}).ok());
    // A p-type device: the polarity reverses the voltages, and it saturates too.
    device_check p = make_check({{"tnom", 27.0}}, {}, gc::model::evPType, {"c", "b", "0", "0"});
    ASSERT_TRUE(p.built()) << p.failed_step();
    EXPECT_TRUE(p.outputs({"forward", {-2.7, -0.7, 0.0, 0.0}}, {{"region", 1.0, 1e-12}}).ok());
    // With the signs turned, the base-emitter junction has 0.8 V and the base-collector one 0.6 V,
    // both forward. In the line above the base-collector junction has -2 V, hence region 1.
    EXPECT_TRUE(p.outputs({"saturation", {-0.2, -0.8, 0.0, 0.0}}, {{"region", 3.0, 1e-12}}).ok());
    // No base current: the ratios are 0, not a division by 0.
    device_check off = make_check({{"tnom", 27.0}, {"cje", 0.0}, {"cjc", 0.0}}, {},
                                  gc::model::evNType, {"c", "b", "0", "0"});
    ASSERT_TRUE(off.built()) << off.failed_step();
    auto const zero =
        off.outputs({"zero", {0.0, 0.0, 0.0, 0.0}},
                    {{"betadc", 0.0, 1e-12}, {"logib", 0.0, 1e-12}, {"ft", 0.0, 1e-12}});
    EXPECT_TRUE(zero.ok()) << zero.text();
}

// The engine evaluates a group's devices in parallel: each writes only its own slots, so the
// slots of a large bank do not depend on the thread count.
TEST(bjt1_evaluation, a_bank_gives_the_same_slots_on_one_and_eight_threads) {
    circuit c;
    c.model("q", csFullCard);
    constexpr int csCount = 10000;
    c.source("vs", "n0", "0", 0.0);
    for (int k = 0; k < csCount; ++k) {
        std::string const i = std::to_string(k);
        ASSERT_TRUE(c.add_bjt1("q" + i, "c" + i, "b" + i, "e" + i, "s" + i, "q"));
        // Each transistor has nets of its own, and a resistor ties each of them to ground, so that
        // no node hangs on the device alone.
        c.resistor("rc" + i, "c" + i, "0", 1e3);
        c.resistor("rb" + i, "b" + i, "0", 1e3);
        c.resistor("re" + i, "e" + i, "0", 1e3);
        c.resistor("rs" + i, "s" + i, "0", 1e3);
    }
    ASSERT_TRUE(c.set_up());
    // The matrices are stamped once before the bank is evaluated; the evaluation below then works
    // on the finished circuit.
    ASSERT_TRUE(c.c.stamp_matrices());
    std::vector<double> x(c.c.equation_count + 1, 0.0);
    // The seed is fixed, so a failure can be repeated. The voltages between -1 V and 1 V put the
    // junctions of the bank into many different combinations of forward and reverse bias.
    std::mt19937_64 random(20261231);
    std::uniform_real_distribution<double> volts(-1.0, 1.0);
    for (double& v : x) {
        v = volts(random);
    }
    // Entry 0 is the ground node and has to be 0 after the random fill.
    x[0] = 0.0;
    // Evaluates the whole bank from the same x with at most the given number of threads and
    // returns the slots as bits in device order. The limit lasts as long as the local object, so
    // it ends with the call and the next run sets its own.
    auto slots_on = [&](int threads) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        c.c.evaluate_all(x.data(), false);
        std::vector<std::uint64_t> bits;
        for (int k = 0; k < csCount; ++k) {
            bjt1::slots const s = c.get("q" + std::to_string(k)).values();
            double const* p = &s.cc;
            for (std::size_t j = 0; j < sizeof(bjt1::slots) / sizeof(double); ++j) {
                // Bits are compared instead of values: no rounding difference is let through, and
                // equal NaN patterns would still count as equal, which a comparison of doubles
                // would deny.
                bits.push_back(std::bit_cast<std::uint64_t>(p[j]));
            }
        }
        return bits;
    };
    std::vector<std::uint64_t> const one = slots_on(1);
    std::vector<std::uint64_t> const eight = slots_on(8);
    EXPECT_TRUE(one == eight);
}

} // namespace
} // namespace bjt1_test
