// The bipolar transistor against its closed forms and its own derivatives: the registration
// and tables, the card checks, the temperature scaling, the stamped derivatives at twenty bias
// points (the device check), the charge branches, the p-type mirror, the multiplicity, the
// outputs and the parallel evaluation of a large bank.
#include "bjt_fixture.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/device_check.h"

#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/results.h>
#include <voltaic/circuit/save_restore.h>
#include <voltaic/devices/device_output.h>
#include <voltaic/sources/breakpoints.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/params/scope.h>
#include <osprey/options.h>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace bjt_test {
namespace {

namespace gc = granite::circuit;
using voltaic_test::device_check;

// Builds a harness around one transistor; what the defaults leave is an n-type device with no
// instance parameters and its four pins on nets of their own in the order c, b, e, s. Tests that
// need another dialect or an unprepared card bypass this helper and construct device_check
// themselves.
device_check make_check(params const& card, params const& instance = {},
                        std::int32_t polarity = gc::model::evNType,
                        std::vector<std::string> nets = {"c", "b", "e", "s"}) {
    // The kinds are registered before device_check is built from the type, so a test using this
    // helper needs no set-up of its own and does not depend on which test ran first.
    register_kinds();
    return device_check(bjt::csType, std::move(nets), instance, card, polarity);
}

// The cast is unchecked, so it holds only for a device_check built with bjt::csType. The reference
// points into the harness and must not outlive it.
bjt& as_bjt(device_check& c) {
    return static_cast<bjt&>(c.device());
}

// ---- registration ------------------------------------------------------------------------------

TEST(bjt_registration, groups_tables_and_pins) {
    // Registration comes before the lookups below, which go by group name and by type.
    register_kinds();
    // Membership is read as a count of the type in the expanded group, so 1 means joined and 0
    // means not. The group name is streamed to tell which one failed.
    for (char const* group : {"granite::all_devices", "nonlinear", "dynamic", "noisy",
                              "initial_value", "accept_timepoint", "non-analytical"}) {
        EXPECT_EQ(gc::devices::expand_device_group(group).count(bjt::csType), 1U) << group;
    }
    // The other direction: a transistor that joined one group too many would pass the loop above
    // and is caught only here.
    for (char const* group : {"linear", "source", "nodeset", "check_pnjunc"}) {
        EXPECT_EQ(gc::devices::expand_device_group(group).count(bjt::csType), 0U) << group;
    }
    auto const& model = gc::devices::get_model_parameter_table(bjt::csType);
    // 93 real parameters, and rmin at id 92, the last one when ids count from 0. A real parameter
    // added to the table makes this count fail and has to be entered here as well.
    EXPECT_EQ(model.get_num_real(), 93U);
    EXPECT_EQ(model.get_parameter("rmin").id, 92U);
    // The proxy entry says that rbm takes its value from rb when the card gives none;
    // card_defaults_aliases_and_the_rbm_proxy below checks the effect on real cards.
    EXPECT_EQ(model.get_proxies().at("rbm"), "rb");
    auto const& m = gc::device_info::manifest::lookup(bjt::csType);
    EXPECT_EQ(m.display_name, "BIPOLAR JUNCTION TRANSISTOR");
    EXPECT_EQ(m.default_current_pin, "c");
    // Asserted, not just expected: the pin lookup that follows makes sense only with all four pins
    // in place. The substrate has index 3, the last.
    ASSERT_EQ(m.pins.pins.size(), 4U);
    EXPECT_EQ(m.pins.get_pin("s").index, 3U);
    EXPECT_EQ(m.real_outputs.parameters.size(), 58U);
    EXPECT_EQ(m.complex_outputs.parameters.size(), 24U);
    EXPECT_EQ(m.complex_outputs.noise_currents.size(), 6U);
    EXPECT_EQ(m.complex_outputs.noise_voltages.size(), 7U);
    // The names of the flicker sources are gathered in a set and compared whole, so a second
    // source marked as flicker fails the test just as a missing "fn" does.
    std::set<std::string> flicker;
    for (auto const& [name, entry] : m.complex_outputs.noise_currents) {
        if (entry.flicker_noise) {
            flicker.insert(name);
        }
    }
    EXPECT_EQ(flicker, std::set<std::string>{"fn"});
}

// Model binning by area: a candidate card fits an instance whose area lies in its
// [areamin, areamax]; an instance that states no area fits none.
TEST(bjt_registration, binning_by_area) {
    register_kinds();
    ASSERT_TRUE(gc::devices::has_mselect(bjt::csType));
    auto const& rule = gc::devices::get_mselect(bjt::csType);
    granite::scope small;
    small.set_param("areamin", 0.0, false);
    small.set_param("areamax", 1.0, false);
    granite::scope large;
    large.set_param("areamin", 1.0, false);
    large.set_param("areamax", 10.0, false);
    // The two ranges meet at 1. The rows stay clear of that border: 0.5 lies only in [0, 1] and 5
    // only in [1, 10], so each stated area must fit exactly one card.
    struct row {
        double area; // NaN: not stated
        bool small, large;
    } const rows[] = {{0.5, true, false}, {5.0, false, true}, {std::nan(""), false, false}};
    for (row const& r : rows) {
        granite::scope instance;
        // NaN only marks the row. The area is then not set at all, so the rule meets an instance
        // without the parameter and not one whose area is NaN.
        if (!std::isnan(r.area)) {
            instance.set_param("area", r.area, false);
        }
        EXPECT_EQ(rule.check(instance, small, "n"), r.small) << r.area;
        EXPECT_EQ(rule.check(instance, large, "n"), r.large) << r.area;
    }
}

// Catches defaults taken from the wrong polarity, a lost alias or a proxy that does not follow.
TEST(bjt_registration, card_defaults_aliases_and_the_rbm_proxy) {
    circuit c;
    gc::model* pnp = c.model("p", {{"tnom", 27.0}}, gc::model::evPType);
    // The signs and values depend on polarity: the p-type card has vebmax = -1e30 and cn = 2.4,
    // where the n-type card below has +1e30 and 2.42.
    EXPECT_EQ(pnp->get_double_parameter(bjt::evModVebmax), -1e30);
    EXPECT_EQ(pnp->get_double_parameter(bjt::evModVscmax), 1e30);
    EXPECT_EQ(pnp->get_double_parameter(bjt::evModCn), 2.4);
    EXPECT_EQ(pnp->get_double_parameter(bjt::evModD), 0.52);
    EXPECT_EQ(pnp->get_double_parameter(bjt::evModRmin), 0.0);
    // Apart from rb and tnom, this card is written in alternative names, and the values are read
    // back under the main ones: vaf as va, ik as ikf, pe as vje, cjs as ccs. It carries both tnom
    // = 27 and t_measured = 50, and the tnom read back is 50, the later entry.
    gc::model* npn = c.model("n", {{"tnom", 27.0},
                                   {"rb", 100.0},
                                   {"vaf", 50.0},
                                   {"ik", 1e-2},
                                   {"pe", 0.8},
                                   {"cjs", 1e-12},
                                   {"t_measured", 50.0}});
    EXPECT_EQ(npn->get_double_parameter(bjt::evModVebmax), 1e30);
    EXPECT_EQ(npn->get_double_parameter(bjt::evModCn), 2.42);
    EXPECT_EQ(npn->get_double_parameter(bjt::evModRbm), 100.0);
    // A value that came through the proxy counts as given by the user, so code asking whether rbm
    // was stated gets yes although only rb is on the card.
    EXPECT_TRUE(npn->is_user_parameter(bjt::evModRbm));
    EXPECT_EQ(npn->get_double_parameter(bjt::evModVa), 50.0);
    EXPECT_EQ(npn->get_double_parameter(bjt::evModIkf), 1e-2);
    EXPECT_EQ(npn->get_double_parameter(bjt::evModVje), 0.8);
    EXPECT_EQ(npn->get_double_parameter(bjt::evModCcs), 1e-12);
    EXPECT_EQ(npn->get_double_parameter(bjt::evModTnom), 50.0);
    // The two remaining cases of the proxy: a stated rbm of 10 is kept beside rb = 100, and with
    // neither on the card rbm is 0.
    gc::model* both = c.model("b", {{"tnom", 27.0}, {"rb", 100.0}, {"rbm", 10.0}});
    EXPECT_EQ(both->get_double_parameter(bjt::evModRbm), 10.0);
    gc::model* none = c.model("z", {{"tnom", 27.0}});
    EXPECT_EQ(none->get_double_parameter(bjt::evModRbm), 0.0);
}

// ---- card checks --------------------------------------------------------------------------------

struct card_case {
    char const* why;
    params card;
    // The dialect decides how severe a broken bound is: mje = 0.95 is an error in a native card
    // and only a warning in an IsSpice card.
    granite::language::et_id dialect;
    // Whether the card survives its checks. It also decides whether the card must end up with its
    // prepared constants.
    bool accepted;
    std::vector<std::string> messages; // "channel id arg|arg" of the checks, in order
};

TEST(bjt_card, checks_report_each_fault_in_order) {
    using L = granite::language::et_id;
    // Each row breaks one bound, except the last, which breaks four and fixes their order, and the
    // fc row that passes. In that one fc = 0.9500004 exceeds 0.95 by 4e-7 and is still accepted,
    // so the bound is not an exact comparison. Bounds may also be other parameters, as in the row
    // where RB is compared with RBM.
    card_case const rows[] = {
        {"fc above the limit",
         {{"fc", 0.96}},
         L::evIdVoltaic3,
         false,
         {"vlt/error DEVICE-26 checked|FC|0.96|>|0.95"}},
        {"fc rounding to the limit passes", {{"fc", 0.9500004}}, L::evIdVoltaic3, true, {}},
        {"mje above 0.9 is an error natively",
         {{"mje", 0.95}},
         L::evIdVoltaic3,
         false,
         {"vlt/error DEVICE-26 checked|MJE|0.95|>|0.9"}},
        {"and a warning in an IsSpice card",
         {{"mje", 0.95}},
         L::evIdIsspice,
         true,
         {"vlt/warning DEVICE-26 checked|MJE|0.95|>|0.9"}},
        {"af below 0.1 in a Spectre card",
         {{"af", 0.05}},
         L::evIdSpectre,
         true,
         {"vlt/warning DEVICE-26 checked|AF|0.05|<|0.1"}},
        {"excess phase without transit time",
         {{"ptf", 30.0}},
         L::evIdVoltaic3,
         false,
         {"vlt/error BJT-2 checked"}},
        {"rb below rbm",
         {{"rb", 10.0}, {"rbm", 20.0}},
         L::evIdVoltaic3,
         false,
         {"vlt/error DEVICE-26 checked|RB|10|<|RBM"}},
        {"a breakdown limit of the wrong sign",
         {{"vcemax", -40.0}},
         L::evIdVoltaic3,
         true,
         {"vlt/warning BJT-3 VCEMAX|-40|NPN|checked"}},
        {"an emission coefficient of 0 divides",
         {{"nf", 0.0}},
         L::evIdVoltaic3,
         false,
         {"vlt/error DEVICE-26 checked|NF|0|<=|0.0"}},
        {"a leakage current relative to is = 0",
         {{"is", 0.0}, {"ise", 1e-14}},
         L::evIdVoltaic3,
         false,
         {"vlt/error DEVICE-26 checked|IS|0|<=|0.0"}},
        {"xcjc beyond 1",
         {{"xcjc", 1.5}},
         L::evIdVoltaic3,
         false,
         {"vlt/error DEVICE-26 checked|XCJC|1.5|>|1.0"}},
        {"quasi-saturation is only noted",
         {{"quasimod", 1.0}},
         L::evIdVoltaic3,
         true,
         {"vlt/warning BJT-6 checked"}},
        {"several faults, in table order",
         {{"eg", 0.05}, {"fc", 0.97}, {"xcjs", -0.5}, {"br", 0.0}},
         L::evIdVoltaic3,
         false,
         {"vlt/error DEVICE-26 checked|EG|0.05|<|0.1", "vlt/error DEVICE-26 checked|FC|0.97|>|0.95",
          "vlt/error DEVICE-26 checked|XCJS|-0.5|<|0.0",
          "vlt/error DEVICE-26 checked|BR|0|<=|0.0"}},
    };
    for (card_case const& r : rows) {
        SCOPED_TRACE(r.why);
        circuit c;
        params card = r.card;
        // A nominal temperature is added to every row because a card without one draws a message
        // of its own, DEVICE-23, which would end up in the list compared below.
        card.emplace_back("tnom", 27.0);
        // The capture opens before the card is made, since the checks report while c.model runs.
        voltaic_test::message_capture seen;
        bool accepted = false;
        // A rejected card still comes back as a model, with the verdict in accepted; the last
        // expectation of the loop relies on that when it reads its extra data.
        gc::model* m = c.model("checked", card, gc::model::evNType, r.dialect, &accepted);
        EXPECT_EQ(accepted, r.accepted);
        std::vector<std::string> got;
        for (auto const& line : seen.lines()) {
            // MODEL-1 lines are left out because the rows list only what the parameter checks
            // themselves report. What remains must match in number, text and order.
            if (line.find("MODEL-1") == std::string::npos) {
                got.push_back(line);
            }
        }
        EXPECT_EQ(got, r.messages);
        // The constants are attached only to an accepted card. A device built on a card without
        // them is refused, which missing_card_constants_are_an_internal_error checks.
        EXPECT_EQ(m->get_extra_data().empty(), !r.accepted);
    }
}

TEST(bjt_card, corrections_and_per_card_constants) {
    circuit c;
    // Limits of the wrong sign are turned to the sign that an n-type device needs and keep their
    // size: vcemax from -40 to 40, vscmax from 3 to -3.
    gc::model* limits = c.model("l", {{"tnom", 27.0}, {"vcemax", -40.0}, {"vscmax", 3.0}});
    EXPECT_EQ(limits->get_double_parameter(bjt::evModVcemax), 40.0);
    EXPECT_EQ(limits->get_double_parameter(bjt::evModVscmax), -3.0);
    // c2 wins over a given ise; ise alone gives c2.
    gc::model* c2 = c.model("c2", {{"tnom", 27.0}, {"is", 1e-16}, {"c2", 100.0}, {"ise", 5e-14}});
    // ise becomes c2 · is = 100 · 1e-16 = 1e-14, and the stated 5e-14 is dropped.
    EXPECT_DOUBLE_EQ(c2->get_double_parameter(bjt::evModIse), 1e-14);
    gc::model* ise =
        c.model("ise", {{"tnom", 27.0}, {"is", 1e-16}, {"ise", 5e-14}, {"isc", 2e-15}});
    // The opposite direction, a leakage current divided by is: c2 = 5e-14 / 1e-16 = 500 and c4 =
    // 2e-15 / 1e-16 = 20.
    EXPECT_DOUBLE_EQ(ise->get_double_parameter(bjt::evModC2), 500.0);
    EXPECT_DOUBLE_EQ(ise->get_double_parameter(bjt::evModC4), 20.0);
    gc::model* va = c.model("va", {{"tnom", 27.0}, {"va", 50.0}, {"fc", 0.4}, {"mje", 0.5}});
    using extra = std::shared_ptr<voltaic::plugin::device::bjt_model_extra const>;
    // any_cast on a pointer gives null when the stored type differs, down to the const inside the
    // shared_ptr, so the pointer is asserted before it is used.
    auto const* e = boost::any_cast<extra>(&va->get_extra_data());
    ASSERT_NE(e, nullptr);
    // The inverses are prepared once per card: 1/50 = 0.02 for va. A parameter that was not given,
    // such as var or ikr here, has the inverse 0, which lets its term drop out without a special
    // case or a division by 0.
    EXPECT_DOUBLE_EQ((*e)->inv_va, 0.02);
    EXPECT_EQ((*e)->inv_var, 0.0);
    EXPECT_EQ((*e)->inv_ikr, 0.0);
    // With fc = 0.4 and mje = 0.5 the constants of the linear branch are (1 - fc)^(1 + mje) =
    // 0.6^1.5 and 1 - fc · (1 + mje) = 1 - 0.4 · 1.5 = 0.4.
    EXPECT_DOUBLE_EQ((*e)->cje_corner_pow, std::pow(0.6, 1.5));
    EXPECT_DOUBLE_EQ((*e)->cje_corner_lin, 1.0 - 0.4 * 1.5);
    // Without tnom the option's value, and one DEVICE-23 per card however often it is checked.
    voltaic_test::message_capture seen;
    gc::model* plain = c.model("plain", {});
    EXPECT_EQ(plain->get_double_parameter(bjt::evModTnom), 27.0);
    // A second check of the same card. The capture was opened before the card was made, so the
    // count of 1 covers both passes.
    ASSERT_TRUE(plain->extract_parameters(true));
    EXPECT_EQ(seen.count("DEVICE-23"), 1U);
}

// icvbe and icvce are initial conditions between the pins: the engine collects them from the
// group "initial_value", and a transistor that did not join it would lose them without a word.
TEST(bjt_registration, initial_conditions_between_the_pins) {
    circuit c;
    c.model("q", {{"tnom", 27.0}});
    c.source("vcc", "c", "0", 5.0);
    c.resistor("rb", "b", "0", 1e3);
    c.resistor("re", "e", "0", 1e3);
    ASSERT_TRUE(c.add_bjt("q1", "c", "b", "e", "", "q", {{"icvbe", 0.6}, {"icvce", 2.5}}));
    // q2 sits on the same three nets as q1 and states no initial condition. If it added defaults
    // of its own, they would show in the values or the number of entries.
    ASSERT_TRUE(c.add_bjt("q2", "c", "b", "e", "", "q"));
    ASSERT_TRUE(c.set_up());
    voltaic::solver::initial_values values;
    c.c.build_device_ic_list(values);
    // The node numbers are looked up, not assumed, because the keys of the collected voltages are
    // built from them.
    std::uint64_t const nc = c.index_of("c");
    std::uint64_t const nb = c.index_of("b");
    std::uint64_t const ne = c.index_of("e");
    // A voltage is stored once per pair of nodes, with the higher index first. For a = 2 and b = 3
    // the entry is {3, 2} and holds v(3) - v(2), so the sign is turned to give v(2) - v(3). The
    // caller can therefore name the pins in their natural order, whatever numbers the nodes got.
    auto value = [&](std::uint64_t a, std::uint64_t b) {
        auto const found = values.voltages.find({std::max(a, b), std::min(a, b), 1.0});
        // An ASSERT cannot be used in a lambda that returns a value. A missing entry is recorded
        // here and then gives NaN, which fails the caller's comparison too, instead of reading
        // past the end of the map.
        EXPECT_NE(found, values.voltages.end());
        return found == values.voltages.end() ? std::nan("")
                                              : (a > b ? 1.0 : -1.0) * found->second.value;
    };
    EXPECT_DOUBLE_EQ(value(nb, ne), 0.6);
    EXPECT_DOUBLE_EQ(value(nc, ne), 2.5);
    // q2 gives none: only the two of q1.
    EXPECT_EQ(values.voltages.size(), 2U);
}

// ---- preprocessing ----------------------------------------------------------------------------

TEST(bjt_preprocess, temperature_scaling_against_the_closed_form) {
    // The instance runs at 127 °C = 400.15 K on a card measured at 27 °C = 300.15 K, so the
    // temperature ratio is 1.3332.
    device_check hot =
        make_check({{"tnom", 27.0}, {"is", 1e-15}, {"eg", 1.11}, {"xti", 3.0}}, {{"temp", 127.0}});
    ASSERT_TRUE(hot.built()) << hot.failed_step();
    double const vt = 8.617086918058125e-5 * 400.15;
    double const ratio = 400.15 / 300.15;
    // The exponent is about 10.73 from the band gap plus 0.86 from xti · ln(ratio), together
    // 11.59: is grows by a factor of roughly 108 thousand.
    double const arg = (1.11 * ratio - 1.11) / vt + 3.0 * std::log(ratio);
    EXPECT_NEAR(as_bjt(hot).saturation_current() / 1e-15, std::exp(arg), 1e-9 * std::exp(arg));
    // The same result as a plain number, so that a mistake made alike in the device and in the
    // formula above does not go unnoticed.
    EXPECT_NEAR(as_bjt(hot).saturation_current() / 1e-15, 107771.7709, 1e-4);
    // The card states neither a beta nor anything that scales it with temperature, so 100 holds at
    // 127 °C too.
    EXPECT_DOUBLE_EQ(as_bjt(hot).forward_beta(), 100.0);
    device_check nominal = make_check({{"tnom", 27.0}, {"is", 1e-16}});
    ASSERT_TRUE(nominal.built()) << nominal.failed_step();
    // At the nominal temperature the scaling has to vanish exactly, hence the comparison without a
    // tolerance.
    EXPECT_EQ(as_bjt(nominal).saturation_current(), 1e-16);
    // The critical voltage is vt · ln(vt / (sqrt(2) · is)): with vt = 0.025864 V and is = 1e-16 A
    // that is 0.025864 · 32.84 = 0.84938 V.
    EXPECT_NEAR(as_bjt(nominal).critical_voltage(), 0.8493771, 1e-7);
    // A second preprocessing at the same temperature gives the same fields, bit for bit.
    auto const first = as_bjt(hot).derived_values();
    // 300.15 K is the circuit temperature; the instance keeps its own 127 °C. Preprocessing that
    // scaled from values already scaled, and not from the card, would multiply is by the factor a
    // second time.
    ASSERT_TRUE(hot.device().preprocess(300.15, nullptr).all_true);
    auto const second = as_bjt(hot).derived_values();
    for (std::size_t k = 0; k < first.size(); ++k) {
        // Comparing the bits is stricter than ==, since it separates 0 from -0, and it also lets a
        // NaN field equal itself.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(first[k]), std::bit_cast<std::uint64_t>(second[k]))
            << k;
    }
}

TEST(bjt_preprocess, device_temperature_and_its_checks) {
    struct row {
        char const* why;
        params instance;
        params card;
        double celsius; // NaN: refused
        char const* message;
    };
    double const refused = std::nan("");
    // The circuit is at 27 °C: trise = 5 gives 32, t_rel_global = -7 gives 20, and trise = -400
    // gives the -373 quoted in its message. A temperature stated outright, temp or t_abs, replaces
    // the circuit's value.
    row const rows[] = {
        {"circuit temperature plus trise", {{"trise", 5.0}}, {}, 32.0, ""},
        {"a given temp ignores trise", {{"temp", 50.0}, {"trise", 5.0}}, {}, 50.0, ""},
        {"t_abs of the card", {}, {{"t_abs", 80.0}}, 80.0, ""},
        {"t_rel_global of the card", {}, {{"t_rel_global", -7.0}}, 20.0, ""},
        {"a given temp below absolute zero",
         {{"temp", -280.0}},
         {},
         refused,
         "DEVICE-19 checked|d0|TEMP|-280|<|absolute zero"},
        {"trise taking it below absolute zero",
         {{"trise", -400.0}},
         {},
         refused,
         "DEVICE-19 checked|d0|TEMP|-373|<|absolute zero"},
        {"rb over the area below rmin",
         {{"area", 10.0}},
         {{"rb", 1.0}},
         refused,
         "DEVICE-19.1 checked|d0|RB/AREA|0.1|<|RMIN|0.5"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        voltaic_test::option_guard options;
        // The cards state no rmin, so the limit comes from this option. It matters only in the
        // last row, where rb / area = 1 / 10 = 0.1 lies below 0.5; the other rows give no
        // resistance.
        osprey::options::instance().set_option_as<double>("rmin", 0.5);
        params card = r.card;
        card.emplace_back("tnom", 27.0);
        // Opened before the device is built, because the refusals are reported during the build.
        voltaic_test::message_capture seen;
        device_check c = make_check(card, r.instance);
        EXPECT_EQ(c.built(), !std::isnan(r.celsius));
        if (c.built()) {
            EXPECT_NEAR(as_bjt(c).temperature_kelvin() - 273.15, r.celsius, 1e-9);
            // A device that was built has no refusal to look for; the search below is for the
            // refused rows only.
            continue;
        }
        bool found = false;
        for (auto const& line : seen.lines()) {
            // The text may stand anywhere in any line, so further messages from the failed build
            // do not disturb the test.
            found = found || line.find(r.message) != std::string::npos;
        }
        EXPECT_TRUE(found) << r.message;
    }
}

TEST(bjt_preprocess, resistances_flicker_area_and_noise_switch) {
    // Area 4 and multiplicity 2 differ on purpose: a result that used one in place of the other,
    // or either of them twice, would miss the expected numbers.
    device_check c = make_check(
        {{"tnom", 27.0}, {"rc", 10.0}, {"re", 2.0}, {"kf", 1e-12}, {"af", 2.0}, {"areakf", 1.0}},
        {{"area", 4.0}, {"m", 2.0}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    // rc/area per device; the slot carries m of them once stamped.
    EXPECT_DOUBLE_EQ(as_bjt(c).collector_conductance(), 2.0 * 0.4);
    EXPECT_DOUBLE_EQ(as_bjt(c).emitter_conductance(), 2.0 * 2.0);
    // With af = 2 and areakf = 1 the flicker coefficient is divided by the area of 4. The
    // multiplicity does not enter it.
    EXPECT_DOUBLE_EQ(as_bjt(c).flicker_kf(), 1e-12 / 4.0);
    // A collector resistance worth keeping needs two ends, so the internal collector is a node of
    // its own; the device below shows the opposite case.
    EXPECT_EQ(c.device().node(bjt::csCi) != c.device().node(bjt::csC), true);
    // A resistance below rmin is a short: no internal node.
    device_check small = make_check({{"tnom", 27.0}, {"rc", 1e-9}});
    ASSERT_TRUE(small.built()) << small.failed_step();
    EXPECT_EQ(small.device().node(bjt::csCi), small.device().node(bjt::csC));
    // Besides sharing the node, the device records the missing resistance in its state bits.
    EXPECT_NE(as_bjt(small).state_bits() & bjt::evNoRc, 0U);
}

// A device without its card's prepared constants is refused, not evaluated with none.
TEST(bjt_preprocess, missing_card_constants_are_an_internal_error) {
    register_kinds();
    voltaic_test::message_capture seen;
    // Built directly, because make_check has no argument for the last one: false leaves the card
    // without its prepared constants.
    device_check c(bjt::csType, {"c", "b", "e", "s"}, {}, {}, gc::model::evNType, false);
    EXPECT_FALSE(c.built());
    EXPECT_EQ(seen.count("INTERNAL-9"), 1U);
}

// ---- derivatives ------------------------------------------------------------------------------

// Bias points by node position: c, b, e, s, b', c', e'. Each keeps v(b) >= v(b') where the
// base resistance is modulated: the derivatives of its current are floored at gmin, which is
// exact only while they are positive.
std::vector<device_check::bias> const csPoints = {
    {"forward active", {3.0, 0.76, 0.0, -1.0, 0.74, 2.95, 0.01}},
    {"forward, low current", {2.0, 0.52, 0.0, -1.0, 0.519, 1.99, 0.0001}},
    {"forward, high injection", {2.0, 0.95, 0.0, -1.0, 0.9, 1.8, 0.05}},
    {"knee of the forward gain", {1.5, 0.85, 0.0, -1.0, 0.82, 1.4, 0.02}},
    {"saturation", {0.1, 0.8, 0.0, -1.0, 0.78, 0.12, 0.01}},
    {"deep saturation", {0.02, 0.9, 0.0, -1.0, 0.86, 0.03, 0.02}},
    {"reverse active", {0.0, 0.75, 3.0, -1.0, 0.74, 0.02, 2.95}},
    {"reverse, high injection", {0.0, 0.95, 2.0, -1.0, 0.9, 0.05, 1.8}},
    {"cut off", {3.0, -0.5, 0.0, -1.0, -0.5, 2.99, 0.0}},
    {"deep cut off (reverse branch)", {5.0, -4.0, 0.0, -6.0, -4.0, 5.0, 0.0}},
    {"zero bias", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
    {"base-emitter just forward", {1.0, 0.3, 0.0, -1.0, 0.3, 1.0, 0.0}},
    {"above fc vje", {1.0, 0.6, 0.0, -1.0, 0.55, 0.98, 0.001}},
    {"above fc vjc", {0.3, 0.75, 0.0, -1.0, 0.72, 0.33, 0.005}},
    {"base-resistance modulation, moderate", {2.0, 0.8, 0.0, -1.0, 0.77, 1.95, 0.01}},
    {"base-resistance modulation, strong", {2.0, 0.9, 0.0, -1.0, 0.8, 1.9, 0.03}},
    {"substrate diode forward", {-0.6, 0.1, 0.5, 0.1, 0.1, -0.65, 0.5}},
    {"substrate diode reverse", {4.0, 0.7, 0.0, -3.0, 0.69, 3.9, 0.01}},
    {"substrate diode strongly forward", {-0.8, 0.0, 0.2, 0.0, 0.0, -0.82, 0.2}},
    {"negative collector", {-2.0, 0.7, 0.0, -3.0, 0.69, -1.98, 0.01}},
};

// A card with the optional effects switched on together: finite Early voltages and knee currents,
// leakage, a base resistance falling from 60 to 8 ohms, bias-dependent transit time, split b-c and
// substrate capacitances. The tests sharing it thereby reach terms that are constant or 0 with a
// plain card. Series resistances keep the internal nodes apart, as the seven-value bias points
// need.
params const csFullCard = {
    {"tnom", 27.0}, {"is", 1e-15},  {"bf", 120.0},  {"br", 3.0},   {"nf", 1.02},   {"nr", 1.05},
    {"ise", 2e-13}, {"ne", 1.6},    {"isc", 1e-13}, {"nc", 1.9},   {"va", 40.0},   {"var", 15.0},
    {"ikf", 5e-3},  {"ikr", 1e-3},  {"rb", 60.0},   {"rbm", 8.0},  {"irb", 2e-5},  {"rc", 5.0},
    {"re", 2.0},    {"cje", 2e-12}, {"vje", 0.8},   {"mje", 0.35}, {"cjc", 1e-12}, {"vjc", 0.7},
    {"mjc", 0.4},   {"xcjc", 0.6},  {"fc", 0.6},    {"tf", 3e-10}, {"xtf", 2.0},   {"vtf", 3.0},
    {"itf", 1e-2},  {"tr", 5e-9},   {"iss", 1e-16}, {"ns", 1.1},   {"ccs", 5e-13}, {"vjs", 0.6},
    {"mjs", 0.3},   {"xcjs", 0.7}};

TEST(bjt_derivatives, conductances_and_capacitances_at_twenty_points) {
    struct variant {
        char const* why;
        params extra;
        std::int32_t polarity;
    };
    // The variants share the bias points and differ in the branch taken. irb = 0 moves the base
    // resistance from the current-controlled form to the one driven by the base charge.
    variant const variants[] = {
        {"vertical, current-modulated rb", {}, gc::model::evNType},
        {"lateral, qb-modulated rb, outer b-c on the pins",
         {{"lateral", 1.0}, {"irb", 0.0}, {"xcjc2", 0.5}},
         gc::model::evNType},
        {"p-type", {}, gc::model::evPType},
    };
    for (variant const& v : variants) {
        SCOPED_TRACE(v.why);
        params card = csFullCard;
        // The lateral variant repeats irb, which csFullCard already gives as 2e-5. It is appended
        // behind that entry, so the variant rests on the later value taking effect.
        card.insert(card.end(), v.extra.begin(), v.extra.end());
        // An area other than 1 brings the area scaling into both the values and their derivatives.
        device_check c = make_check(card, {{"area", 1.5}}, v.polarity);
        ASSERT_TRUE(c.built()) << c.failed_step();
        std::vector<device_check::bias> points = csPoints;
        // The p-type device gets every voltage negated, so it runs through the same operating
        // regions as the n-type one; with the original signs, forward active would become cut off.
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
        // The full pass has to compare more entries than the dc pass. Without this, a full pass
        // that left out the capacitances would succeed unnoticed.
        EXPECT_GT(all.compared, dc.compared);
    }
}

// Catches a break between the power law and its linear continuation at fc·vj.
TEST(bjt_charges, both_branches_agree_at_the_corner) {
    device_check c = make_check({{"tnom", 27.0},
                                 {"cje", 2e-12},
                                 {"vje", 0.8},
                                 {"mje", 0.35},
                                 {"cjc", 1e-12},
                                 {"vjc", 0.7},
                                 {"mjc", 0.4},
                                 {"xcjc", 0.6},
                                 {"fc", 0.6}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    // The corners lie at fc · vj: 0.48 V for base-emitter and 0.42 V for base-collector.
    double const vbe_corner = 0.6 * 0.8;
    double const vbc_corner = 0.6 * 0.7;
    // The seven values follow the node order c, b, e, s, b', c', e'. With e' at 0 and c' at vbe -
    // vbc, the inner junctions see the two arguments: 0.48 and 0.42 put c' at 0.06. The slots are
    // returned by value, so the next evaluation does not change a result already taken.
    auto at = [&](double vbe, double vbc) {
        c.evaluate({"corner", {0.0, vbe, 0.0, 0.0, vbe, vbe - vbc, 0.0}}, device_check::evAll);
        return as_bjt(c).values();
    };
    auto const linear = at(vbe_corner, vbc_corner);
    // nextafter gives the closest representable voltage below each corner. The step is so small
    // that the true change of charge and capacitance is far under the tolerance; what remains is
    // the gap between the two formulas.
    auto const power = at(std::nextafter(vbe_corner, 0.0), std::nextafter(vbc_corner, 0.0));
    EXPECT_NEAR(linear.qbe, power.qbe, 1e-12 * std::fabs(linear.qbe));
    EXPECT_NEAR(linear.capbe, power.capbe, 1e-12 * linear.capbe);
    EXPECT_NEAR(linear.qbc, power.qbc, 1e-12 * std::fabs(linear.qbc));
    EXPECT_NEAR(linear.capbc, power.capbc, 1e-12 * linear.capbc);
    EXPECT_NEAR(linear.qbx, power.qbx, 1e-12 * std::fabs(linear.qbx));
    EXPECT_NEAR(linear.capbx, power.capbx, 1e-12 * linear.capbx);
}

TEST(bjt_charges, grading_of_one_takes_the_limit) {
    register_kinds();
    // An IsSpice card is used because mje = 1 exceeds the bound of 0.9, which is an error in a
    // native card and only a warning here.
    device_check c(bjt::csType, {"c", "b", "e", "s"}, {},
                   {{"tnom", 27.0}, {"cje", 1e-12}, {"vje", 0.8}, {"mje", 1.0}}, gc::model::evNType,
                   true, granite::language::evIdIsspice);
    ASSERT_TRUE(c.built()) << c.failed_step();
    c.evaluate({"reverse", {0.0, -0.8, 0.0, 0.0}}, device_check::evAll);
    // mje = 1: q = -vje cje ln(1 - v/vje), c = cje / (1 - v/vje).
    EXPECT_NEAR(as_bjt(c).values().qbe, -0.8e-12 * std::log(2.0), 1e-24);
    // At -0.8 V the term 1 - v/vje is 2, so the capacitance is half of cje and the charge above is
    // -0.8e-12 · ln 2, about -5.5e-13 C.
    EXPECT_NEAR(as_bjt(c).values().capbe, 0.5e-12, 1e-24);
    c.evaluate({"forward", {0.0, 0.6, 0.0, 0.0}}, device_check::evAll);
    // The general power law divides by 1 - mje, which is 0 here; a branch that missed the limit
    // would show up as an infinity or NaN.
    EXPECT_TRUE(std::isfinite(as_bjt(c).values().qbe));
    EXPECT_TRUE(
        c.derivatives({{"reverse", {0.0, -0.8, 0.0, 0.0}}, {"forward", {0.0, 0.6, 0.0, 0.0}}},
                      device_check::evAll)
            .ok());
}

// ---- polarity and multiplicity -----------------------------------------------------------------

TEST(bjt_polarity, p_type_mirrors_the_n_type) {
    device_check n = make_check(csFullCard);
    device_check p = make_check(csFullCard, {}, gc::model::evPType);
    ASSERT_TRUE(n.built()) << n.failed_step();
    ASSERT_TRUE(p.built()) << p.failed_step();
    for (device_check::bias const& point : csPoints) {
        SCOPED_TRACE(point.label);
        // A copy, because the table of points is shared by several tests and must keep its signs.
        device_check::bias mirrored = point;
        for (double& x : mirrored.volts) {
            x = -x;
        }
        n.evaluate(point, device_check::evAll);
        p.evaluate(mirrored, device_check::evAll);
        bjt::slots const a = as_bjt(n).values();
        bjt::slots const b = as_bjt(p).values();
        // A relative bound of 1e-12 with a floor of 1e-30, so that slots which are 0 or nearly so
        // in both devices still compare as equal.
        auto same = [](double x, double y) {
            return std::fabs(x - y) <= 1e-12 * std::fabs(x) + 1e-30;
        };
        // Currents and charges change sign with the voltages and are paired with the negated
        // value. Conductances and capacitances are derivatives of one by the other, so the two
        // signs cancel and they are compared as they are. A slot added to the device needs its
        // pair here.
        for (auto [x, y] : {std::pair{a.cc, -b.cc},
                            {a.cb, -b.cb},
                            {a.cbb, -b.cbb},
                            {a.cs, -b.cs},
                            {a.qbe, -b.qbe},
                            {a.qbc, -b.qbc},
                            {a.qbx, -b.qbx},
                            {a.qcs, -b.qcs},
                            {a.qcxs, -b.qcxs},
                            {a.gpi, b.gpi},
                            {a.gm, b.gm},
                            {a.gmu, b.gmu},
                            {a.go, b.go},
                            {a.gx, b.gx},
                            {a.irbi_vbei, b.irbi_vbei},
                            {a.irbi_vbci, b.irbi_vbci},
                            {a.gs, b.gs},
                            {a.capbe, b.capbe},
                            {a.capbc, b.capbc},
                            {a.capbx, b.capbx},
                            {a.capcs, b.capcs},
                            {a.capcxs, b.capcxs},
                            {a.geqcb, b.geqcb}}) {
            EXPECT_TRUE(same(x, y)) << x << " against " << y;
        }
    }
}

TEST(bjt_multiplicity, m_scales_every_slot_once) {
    device_check one = make_check(csFullCard);
    device_check three = make_check(csFullCard, {{"m", 3.0}});
    ASSERT_TRUE(one.built()) << one.failed_step();
    ASSERT_TRUE(three.built()) << three.failed_step();
    // The series conductances carry m once, from the stamping.
    EXPECT_DOUBLE_EQ(as_bjt(three).collector_conductance(),
                     3.0 * as_bjt(one).collector_conductance());
    // Both passes are tried, because each has to apply the multiplicity to the slots it fills, and
    // doing so twice would give a factor of 9.
    for (auto pass : {device_check::evDc, device_check::evAll}) {
        for (device_check::bias const& point : csPoints) {
            one.evaluate(point, pass);
            three.evaluate(point, pass);
            bjt::slots const a = as_bjt(one).values();
            bjt::slots const b = as_bjt(three).values();
            // The slots are walked as an array of doubles from cc on. This holds only while the
            // structure contains nothing but doubles and cc is its first member.
            double const* x = &a.cc;
            double const* y = &b.cc;
            for (std::size_t k = 0; k < sizeof(bjt::slots) / sizeof(double); ++k) {
                // The tolerance is relative to the expected value, so a slot that is 0 in the
                // single device must be exactly 0 in the threefold one.
                EXPECT_NEAR(y[k], 3.0 * x[k], 1e-12 * std::fabs(3.0 * x[k]))
                    << point.label << " slot " << k;
            }
        }
    }
}

// The right-hand-side passes recompute the currents and charges of a full evaluation at the
// same (unlimited) point and leave the conductances and the junction state alone; the
// partial update moves the currents and charges along the stored derivatives, to first order
// the currents of the moved point (within 1e-17 A where a junction is on its reverse branch,
// whose conductance is the secant i/v, not the derivative). m = 2 so that the passes'
// multiplicity counts too.
TEST(bjt_evaluation, right_hand_side_passes_and_partial_update) {
    device_check c = make_check(csFullCard, {{"m", 2.0}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    bjt& t = as_bjt(c);
    // Four currents first, then five charges. The loop over the charges below starts at index 4
    // for that reason, so a new entry has to respect this order.
    auto const currents = [](bjt::slots const& s) {
        return std::vector<double>{s.cc, s.cb, s.cbb, s.cs, s.qbe, s.qbc, s.qbx, s.qcs, s.qcxs};
    };
    auto const close = [](double got, double want, double scale) {
        return std::fabs(got - want) <= 1e-12 * std::fabs(want) + 1e-12 * scale + 1e-30;
    };
    for (device_check::bias const& point : csPoints) {
        SCOPED_TRACE(point.label);
        std::vector<double> x = c.solution(point);
        // The reference for this point: a full evaluation whose slots and junction state are
        // copied before the partial passes overwrite them.
        t.evaluate_all(x.data(), c.input());
        bjt::slots const full = t.values();
        auto const state = t.junction_state();
        std::vector<double> const want = currents(full);
        double scale = 0.0;
        for (double v : want) {
            scale = std::max(scale, std::fabs(v));
        }
        t.evaluate_rhs(x.data(), c.input());
        std::vector<double> got = currents(t.values());
        for (std::size_t k = 0; k < want.size(); ++k) {
            EXPECT_TRUE(close(got[k], want[k], std::fabs(want[k])))
                << k << ": " << got[k] << " against " << want[k];
        }
        // Exact equality, since these passes must not write the conductances at all; a recomputed
        // value could differ in its last bits.
        EXPECT_EQ(t.values().gx, full.gx);
        EXPECT_EQ(t.values().gm, full.gm);
        EXPECT_EQ(t.junction_state(), state);
        t.evaluate_charge_rhs(x.data(), c.input());
        got = currents(t.values());
        // The charge pass is held to the charges only, entries 4 to 8.
        for (std::size_t k = 4; k < want.size(); ++k) {
            EXPECT_TRUE(close(got[k], want[k], std::fabs(want[k])))
                << k << ": " << got[k] << " against " << want[k];
        }
        // A small move of every node, the partial update against the currents there.
        t.evaluate_all(x.data(), c.input());
        std::vector<double> dx(x.size(), 0.0);
        std::vector<double> moved = x;
        // Each node gets a step of its own size and alternating sign: +1e-7, -2e-7, +3e-7 V and so
        // on. Equal steps would leave the junction voltages unchanged and test nothing.
        for (std::size_t k = 0; k < t.node_indices.size(); ++k) {
            std::uint64_t const n = t.node_indices[k];
            // Index 0 is ground and stays put. A node that has already moved is skipped, so one
            // that appears twice among the pins is moved once.
            if (n != 0 && dx[n] == 0.0) {
                dx[n] = 1e-7 * static_cast<double>(k + 1) * (k % 2 == 0 ? 1.0 : -1.0);
                moved[n] += dx[n];
            }
        }
        t.update_dmu(dx.data());
        // Copied before the next call, which overwrites the same slots with the exact values.
        std::vector<double> const updated = currents(t.values());
        t.evaluate_rhs(moved.data(), c.input());
        std::vector<double> const exact = currents(t.values());
        for (std::size_t k = 0; k < exact.size(); ++k) {
            double const change = std::fabs(exact[k] - want[k]);
            // What the first-order update misses is of second order. The largest step with seven
            // nodes is 7e-7 V against a thermal voltage of about 0.026 V, so the miss is a tiny
            // fraction of the change and 1e-3 of it leaves ample room. The other terms cover
            // rounding where hardly anything moves.
            EXPECT_LE(std::fabs(updated[k] - exact[k]),
                      1e-3 * change + 1e-12 * std::fabs(exact[k]) + 1e-17)
                << k << ": " << updated[k] << " against " << exact[k] << " (moved by "
                << exact[k] - want[k] << ")";
        }
    }
}

// The debug check prints nothing for a device whose values are all 0 or ordinary, and names
// each value out of bounds, then the device under a rule of 35 equals signs.
TEST(bjt_evaluation, debug_check_names_the_values_out_of_bounds) {
    device_check c = make_check({{"tnom", 27.0}, {"is", 1e-15}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    // Each capture is closed by GetCapturedStdout before the next begins; gtest allows only one at
    // a time. This first one looks at the slots before any evaluation, when they are all 0.
    testing::internal::CaptureStdout();
    c.device().debug_check_eval_state(c.input());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    c.evaluate({"ordinary", {3.0, 0.7, 0.0, 0.0}}, device_check::evAll);
    testing::internal::CaptureStdout();
    c.device().debug_check_eval_state(c.input());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // 3 V across the base-emitter junction without limiting: amperes far beyond 1e6.
    c.evaluate({"forced", {3.0, 3.0, 0.0, 0.0}}, device_check::evAll);
    testing::internal::CaptureStdout();
    c.device().debug_check_eval_state(c.input());
    std::string const out = testing::internal::GetCapturedStdout();
    // Position 0 means that gm is the first value named and that nothing is printed ahead of it.
    // The later names are searched with a line break in front, so each must start a line.
    EXPECT_EQ(out.find("obBJTgm: "), 0U) << out;
    EXPECT_NE(out.find("\nobBJTcc: "), std::string::npos) << out;
    EXPECT_NE(out.find("\n" + std::string(35, '=') + "\n"), std::string::npos) << out;
}

// ---- limiting, status, outputs ------------------------------------------------------------------

TEST(bjt_evaluation, limiting_is_reported_and_corrected_to_first_order) {
    device_check c = make_check({{"tnom", 27.0}, {"is", 1e-15}});
    ASSERT_TRUE(c.built()) << c.failed_step();
    // The state is reset so that the step to 1.5 V starts from a known junction voltage, not from
    // whatever the build left.
    c.device().reset_state();
    c.input().mode_flags = voltaic::devices::device_input::evLimiting;
    c.evaluate({"step", {5.0, 1.5, 0.0, 0.0}}, device_check::evDc);
    bjt& t = as_bjt(c);
    // junction_state()[0] is the base-emitter voltage actually used. The solution asks for 1.5 V
    // and limiting must hold it below 1 V.
    EXPECT_LT(t.junction_state()[0], 1.0);
    voltaic::devices::device_output out;
    t.update_status(out);
    // The two flags live differently: the first update_status reports both, the second only
    // evLimited. evBeenLimited is thus handed over once, while evLimited stands until another
    // evaluation.
    EXPECT_NE(out.flags & voltaic::devices::device_output::evLimited, 0U);
    EXPECT_NE(out.flags & voltaic::devices::device_output::evBeenLimited, 0U);
    voltaic::devices::device_output again;
    t.update_status(again);
    EXPECT_NE(again.flags & voltaic::devices::device_output::evLimited, 0U);
    EXPECT_EQ(again.flags & voltaic::devices::device_output::evBeenLimited, 0U);
    // The Init-matrix start: vbe at init_vbe whatever the solution says.
    c.input().mode_flags = voltaic::devices::device_input::evInitMatrix;
    c.evaluate({"ignored", {5.0, 0.0, 0.0, 0.0}}, device_check::evDc);
    // The start values are assigned, not computed from the solution, so 0.7 for base-emitter and 0
    // for base-collector are compared exactly.
    EXPECT_EQ(t.junction_state()[0], 0.7);
    EXPECT_EQ(t.junction_state()[1], 0.0);
}

// A continued run starts its next point from the state the accepted point's last evaluation
// left (the junction voltages limiting starts from, the slots, the limit flags): the restart
// record holds the copy kept at the acceptance, not the state of a point solved after it, and
// gives it back to a transistor of another circuit, whose next limited evaluation is then the
// one the whole run makes; a cut record is refused with RESTART-4 and a file without one keeps
// the evaluated state.
TEST(bjt_restart, the_accepted_state_comes_back_from_the_record) {
    // Comparing raw bytes demands the same bits in each slot. It relies on the structure being
    // made of doubles alone, with no padding between them.
    auto const same_slots = [](bjt::slots const& a, bjt::slots const& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    // In node order c, b, e, s, b', c', e': a jump of the base to more than 2 V. What a limited
    // evaluation makes of such a step depends on the junction voltages it starts from, so a
    // wrongly restored state would show in its result.
    std::vector<double> const far = {2.0, 2.5, 0.0, -1.0, 2.4, 1.9, 0.01};
    voltaic::analysis::breakpoints bp;
    device_check s = make_check(csFullCard);
    ASSERT_TRUE(s.built()) << s.failed_step();
    bjt& saved = as_bjt(s);
    s.input().mode_flags = voltaic::devices::device_input::evLimiting;
    std::vector<double> x = s.solution(csPoints[0]);
    saved.evaluate_all(x.data(), s.input());
    // Acceptance is where the copy for the restart record is taken. The state and slots read next
    // are therefore what the record has to return.
    saved.accept_timepoint(x.data(), s.input(), bp);
    auto const state = saved.junction_state();
    bjt::slots const slots = saved.values();
    x = s.solution(csPoints[4]); // the pending point an interrupt cut short
    saved.evaluate_all(x.data(), s.input());
    // The pending point must really have moved the junctions; otherwise a record of the wrong
    // state could not be told from the right one.
    ASSERT_NE(saved.junction_state(), state);
    auto const record = saved.save_restart_data();
    ASSERT_TRUE(record.ok);
    ASSERT_EQ(record.data.size(), 1U);

    device_check t = make_check(csFullCard);
    ASSERT_TRUE(t.built()) << t.failed_step();
    bjt& restored = as_bjt(t);
    t.input().mode_flags = voltaic::devices::device_input::evLimiting;
    // The second transistor is first driven into cut off, so the state it shows after the restore
    // cannot be one it already had.
    std::vector<double> y = t.solution(csPoints[8]);
    restored.evaluate_all(y.data(), t.input());
    voltaic::save_restore store;
    // The record is filed under the id of the device that reads it, since restoring looks up the
    // device's own entry.
    store.circuit_data[restored.get_id()] = record.data.begin()->second;
    ASSERT_TRUE(restored.restore_restart_data(store));
    EXPECT_EQ(restored.junction_state(), state);
    EXPECT_TRUE(same_slots(restored.values(), slots));

    // The whole run: the accepted point's evaluation, then the next point's limited one.
    device_check u = make_check(csFullCard);
    // The uninterrupted run goes from the accepted point straight to the far one. The pending
    // point is left out, because a continued run must behave as though it had never been solved.
    ASSERT_TRUE(u.built()) << u.failed_step();
    bjt& whole = as_bjt(u);
    u.input().mode_flags = voltaic::devices::device_input::evLimiting;
    std::vector<double> z = u.solution(csPoints[0]);
    whole.evaluate_all(z.data(), u.input());
    std::vector<double> next = u.solution({"far", far});
    whole.evaluate_all(next.data(), u.input());
    // The far point is translated again with t's own harness, since a solution vector belongs to
    // the circuit it was made for.
    next = t.solution({"far", far});
    restored.evaluate_all(next.data(), t.input());
    EXPECT_EQ(restored.junction_state(), whole.junction_state());
    EXPECT_LT(whole.junction_state()[0], 2.4) << "the step is limited";
    EXPECT_TRUE(same_slots(restored.values(), whole.values()));
    voltaic::devices::device_output limited_whole;
    voltaic::devices::device_output limited_restored;
    whole.update_status(limited_whole);
    restored.update_status(limited_restored);
    EXPECT_EQ(limited_restored.flags, limited_whole.flags);

    voltaic_test::message_capture seen;
    // Only the first 40 bytes of the record are kept. The restore has to return false and say so
    // exactly once.
    store.circuit_data[restored.get_id()] = record.data.begin()->second.substr(0, 40);
    EXPECT_FALSE(restored.restore_restart_data(store));
    EXPECT_EQ(seen.with_id("RESTART-4").size(), 1U);
    // With no entry for the device the restore succeeds and changes nothing, which is compared
    // with the state just before the call.
    store.circuit_data.clear();
    auto const kept = restored.junction_state();
    EXPECT_TRUE(restored.restore_restart_data(store)) << "a file from before the record";
    EXPECT_EQ(restored.junction_state(), kept);
}

TEST(bjt_outputs, operating_point_quantities) {
    device_check c =
        make_check({{"tnom", 27.0},
                    {"is", 1e-15},
                    {"bf", 100.0},
                    {"br", 1.0},
                    {"cje", 1e-12},
                    {"cjc", 0.5e-12},
                    {"vebmax", 5.0}},
                   {{"area", 2.0}, {"m", 3.0}}, gc::model::evNType, {"c", "b", "0", "0"});
    // Emitter and substrate are tied to ground, so the values given for c and b are vce and vbe
    // directly.
    ASSERT_TRUE(c.built()) << c.failed_step();
    device_check::bias const forward{"forward", {5.0, 0.7, 0.0, 0.0}};
    c.evaluate(forward, device_check::evAll);
    // Several expectations are built from the slots of this evaluation, so those outputs are
    // checked for being derived correctly; ic, vbe and vt are checked against independent values.
    bjt::slots const s = as_bjt(c).values();
    double const vt = thermal_voltage();
    // The factor 6 is area 2 times m = 3. With no Early effect or knee on the card, and
    // base-collector at -4.3 V, the collector current is is · (exp(0.7/vt) - 1) times 6, about 3.4
    // mA. The small reverse terms left out explain the wider tolerance of 1e-8 for ic and jc.
    double const ic = 6.0 * 1e-15 * std::expm1(0.7 / vt);
    // Each entry is name, expected value, relative tolerance. The reported area includes the
    // multiplicity, 2 · 3 = 6, and jc is the current divided by that same 6.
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
                            {"ie", -(s.cc + s.cb), 1e-12}});
    EXPECT_TRUE(r.ok()) << r.text();
    // Regions: breakdown first, then reverse, saturation and cut-off.
    EXPECT_TRUE(c.outputs({"breakdown", {0.0, -6.0, 0.0, 0.0}}, {{"region", 4.0, 1e-12}}).ok());
    // The base is 5 V above the collector while base-emitter is at 0: only the collector junction
    // conducts, which is region 2. With both conducting it is 3, with neither 0.
    EXPECT_TRUE(c.outputs({"reverse", {-5.0, 0.0, 0.0, 0.0}}, {{"region", 2.0, 1e-12}}).ok());
    EXPECT_TRUE(c.outputs({"saturation", {0.1, 0.8, 0.0, 0.0}}, {{"region", 3.0, 1e-12}}).ok());
    EXPECT_TRUE(c.outputs({"cut off", {5.0, 0.0, 0.0, 0.0}}, {{"region", 0.0, 1e-12}}).ok());
    // A p-type device in saturation is in saturation too.
    device_check p = make_check({{"tnom", 27.0}}, {}, gc::model::evPType, {"c", "b", "0", "0"});
    ASSERT_TRUE(p.built()) << p.failed_step();
    // The voltages are the saturation point above with its signs turned. A region taken from the
    // raw pin voltages would find both junctions off and report 0.
    EXPECT_TRUE(p.outputs({"saturation", {-0.1, -0.8, 0.0, 0.0}}, {{"region", 3.0, 1e-12}}).ok());
}

// The engine evaluates a group's devices in parallel: each writes only its own slots, so the
// slots of a large bank do not depend on the thread count.
TEST(bjt_evaluation, a_bank_gives_the_same_slots_on_one_and_eight_threads) {
    circuit c;
    c.model("q", csFullCard);
    // Enough devices for the evaluation to be split among threads; a handful might well be done by
    // one.
    constexpr int csCount = 10000;
    c.source("vs", "n0", "0", 0.0);
    for (int k = 0; k < csCount; ++k) {
        std::string const i = std::to_string(k);
        // Every transistor has four nodes of its own, so its slots depend on its own random
        // voltages alone, and a value written into a neighbour's slots shows up as a difference.
        ASSERT_TRUE(c.add_bjt("q" + i, "c" + i, "b" + i, "e" + i, "s" + i, "q"));
        c.resistor("rc" + i, "c" + i, "0", 1e3);
        c.resistor("rb" + i, "b" + i, "0", 1e3);
        c.resistor("re" + i, "e" + i, "0", 1e3);
        c.resistor("rs" + i, "s" + i, "0", 1e3);
    }
    ASSERT_TRUE(c.set_up());
    ASSERT_TRUE(c.c.stamp_matrices());
    // One element more than there are equations, because index 0 stands for ground.
    std::vector<double> x(c.c.equation_count + 1, 0.0);
    // A fixed seed gives the same voltages in every run, so a failure can be repeated.
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> volts(-1.0, 1.0);
    for (double& v : x) {
        v = volts(random);
    }
    // The loop also filled the ground entry, which must be 0 again before the evaluation.
    x[0] = 0.0;
    auto slots_on = [&](int threads) {
        // The limit holds only while this object lives, so it covers the evaluation in this call
        // and is gone before the next. It is an upper bound: eight threads are allowed, not
        // guaranteed.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        c.c.evaluate_all(x.data(), false);
        std::vector<std::uint64_t> bits;
        for (int k = 0; k < csCount; ++k) {
            bjt::slots const s = c.get("q" + std::to_string(k)).values();
            double const* p = &s.cc;
            for (std::size_t j = 0; j < sizeof(bjt::slots) / sizeof(double); ++j) {
                // Bits are compared instead of values: no tolerance is needed, since each device
                // does the same arithmetic on the same voltages whichever thread runs it.
                bits.push_back(std::bit_cast<std::uint64_t>(p[j]));
            }
        }
        return bits;
    };
    std::vector<std::uint64_t> const one = slots_on(1);
    std::vector<std::uint64_t> const eight = slots_on(8);
    // The vectors are compared inside EXPECT_TRUE, so that a failure does not print their
    // contents.
    EXPECT_TRUE(one == eight);
}

} // namespace
} // namespace bjt_test
