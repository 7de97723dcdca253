// The BSIM3 card checks and completion, the size-dependent sets (sharing, staleness, the
// clamps) and the instance preprocessing.
#include "bsim3_fixture.h"

#include <voltaic/base/device_input.h>
#include <voltaic/circuit/initial_values.h>

#include <granite/circuit/flattened/model.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace bsim3_fixture;
using voltaic::plugin::device::bsim3_shared_param;

double card_value(gc::model const* card, std::uint64_t id) {
    return card->get_double_parameter(id);
}

// ---- the card ----------------------------------------------------------------------------------

// The derived values at tox = 1.5e-8 and tnom = 27: vcrit = vt ln(vt / (sqrt(2) 1e-14)),
// factor1 = sqrt(eps_si / eps_ox tox), cox = eps_ox / tox, and the overlaps 0.6 xj cox.
TEST(bsim3_card, derived_values) {
    circuit c;
    ASSERT_TRUE(c.model("n", gc::model::evNType, {{"tox", 1.5e-8}, {"tnom", 27.0}}));
    gc::model const* m = c.last_card;
    EXPECT_NEAR(card_value(m, bsim3_mid("vcrit")), 0.7302681, 1e-7);
    EXPECT_NEAR(card_value(m, bsim3_mid("factor1")), 2.121320e-4, 1e-10);
    EXPECT_NEAR(card_value(m, bsim3_mid("cox")), 2.302089e-3, 1e-9);
    EXPECT_NEAR(card_value(m, bsim3_mid("cgdo")), 2.071880e-10, 1e-16);
    EXPECT_EQ(card_value(m, bsim3_mid("cgdo")), card_value(m, bsim3_mid("cgso")));
    EXPECT_EQ(card_value(m, bsim3_mid("toxm")), 1.5e-8);
    EXPECT_EQ(card_value(m, bsim3_mid("dsub")), card_value(m, bsim3_mid("drout")));
    EXPECT_FALSE(m->is_user_parameter(bsim3_mid("cox")));
    // dlc given: the overlaps follow it.
    ASSERT_TRUE(c.model("d", gc::model::evNType, {{"tnom", 27.0}, {"dlc", 2e-8}, {"cgdl", 1e-11}}));
    double const cox = card_value(c.last_card, bsim3_mid("cox"));
    EXPECT_DOUBLE_EQ(card_value(c.last_card, bsim3_mid("cgdo")), 2e-8 * cox - 1e-11);
    EXPECT_DOUBLE_EQ(card_value(c.last_card, bsim3_mid("cgso")), 2e-8 * cox);
}

// The repairs and refusals of the card checks, each with its message.
TEST(bsim3_card, checks) {
    struct row {
        params card;
        std::int32_t polarity;
        bool accepted;
        std::vector<std::string> lines;
        std::vector<std::pair<char const*, double>> values;
    } const rows[] = {
        {{{"vdsmax", -5.0}, {"vbdmax", 3.0}},
         gc::model::evNType,
         true,
         {"BSIM-1 VDSMAX|-5|N type bsim3 model|n", "BSIM-1 VBDMAX|3|N type bsim3 model|n"},
         {{"vdsmax", 5.0}, {"vbdmax", -3.0}}},
        {{{"vdsmax", 5.0}},
         gc::model::evPType,
         true,
         {"BSIM-1 VDSMAX|5|P type"},
         {{"vdsmax", -5.0}}},
        {{{"vgbmax", -2.0}}, gc::model::evNType, true, {}, {{"vgbmax", 2.0}}},
        {{{"tnom", -300.0}, {"mj", 1.0}},
         gc::model::evNType,
         false,
         {"DEVICE-26 n|TNOM|-300|less than|absolute zero", "DEVICE-26 n|MJ|1|>=|1.0"},
         {}},
        {{{"k2", 0.01}, {"nsub", 1e17}, {"gamma1", 0.5}},
         gc::model::evNType,
         true,
         {"BSIM-4 K1|0.53|bsim3 model|n", "BSIM-5 NSUB|bsim3 model|n",
          "BSIM-5 GAMMA1|bsim3 model|n"},
         {}},
        {{{"pbsw", 0.05}},
         gc::model::evNType,
         true,
         {"BSIM-6 PBSW|0.05|0.1|bsim3 model|n", "BSIM-6 PBSWG|0.05|0.1|bsim3 model|n"},
         {{"pbsw", 0.1}, {"pbswg", 0.1}}},
        {{{"paramchk", 1.0}, {"cgso", -1e-10}},
         gc::model::evNType,
         true,
         {"BSIM-6 Cgso|-1e-10|0.0|bsim3 model|n"},
         {{"cgso", 0.0}}},
        {{{"cj", 0.0}}, gc::model::evNType, true, {"BSIM-3 CJ|bsim3 model|n"}, {}},
    };
    for (row const& r : rows) {
        circuit c;
        voltaic_test::message_capture log;
        params card = r.card;
        if (card.front().first != "tnom") {
            card.emplace_back("tnom", 27.0);
        }
        EXPECT_EQ(c.model("n", r.polarity, card), r.accepted) << r.lines.size();
        for (std::string const& line : r.lines) {
            EXPECT_TRUE(has_line(log, line)) << line;
        }
        if (r.lines.empty()) {
            EXPECT_TRUE(log.lines().empty());
        }
        for (auto const& [name, value] : r.values) {
            std::uint64_t const id =
                gc::devices::get_model_parameter_table(bsim3::csType).get_parameter(name).id;
            EXPECT_EQ(card_value(c.last_card, id), value) << name;
        }
    }
    // A refused card keeps its derived values unset; one without tnom takes the option's.
    circuit c;
    voltaic_test::message_capture log;
    EXPECT_FALSE(c.model("n", gc::model::evNType, {{"tnom", -300.0}}));
    EXPECT_EQ(card_value(c.last_card, bsim3_mid("cox")), 0.0);
    EXPECT_TRUE(c.model("m", gc::model::evNType, {}));
    EXPECT_TRUE(has_line(log, "DEVICE-23 bsim3|m"));
}

// ---- instances and sets ------------------------------------------------------------------------

// Transistors of one card on fixed nets, set up.
struct devices_under_test {
    circuit c;
    voltaic_test::message_capture log;
    bool ok = false;

    devices_under_test(params const& card, std::vector<params> const& instances,
                       std::int32_t polarity = gc::model::evNType) {
        EXPECT_TRUE(c.model("n", polarity, card));
        for (std::size_t i = 0; i < instances.size(); ++i) {
            c.add_mos("m" + std::to_string(i), {"d", "g", "0", "0"}, "n", instances[i]);
        }
        c.two_pin("vd", "vsource", "d", "0", {controlled_test::num("dc", 1.0)});
        c.two_pin("vg", "vsource", "g", "0", {controlled_test::num("dc", 1.0)});
        ok = c.set_up();
    }
    bsim3& device(std::size_t i) { return c.get("m" + std::to_string(i)); }
    bsim3_shared_param const* set(std::size_t i) { return device(i).set(); }
};

TEST(bsim3_sets, sharing) {
    devices_under_test t(reference_card(0.7), {{{"l", 1.0}, {"w", 10.0}},
                                               {{"w", 10.0}, {"l", 1.0}},
                                               {{"w", 10.0}, {"l", 1.0}, {"temp", 27.0}},
                                               {{"w", 10.0}, {"l", 1.0}, {"trise", 10.0}},
                                               {{"w", 10.0}, {"l", 1.0}, {"temp", 37.0}}});
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.set(0), t.set(1));
    EXPECT_NE(t.set(0), t.set(2));
    EXPECT_NE(t.set(0), t.set(3));
    // A rise of 10 degrees computes its own set at 37 degrees, as a given temp of 37.
    EXPECT_NE(t.set(3), t.set(4));
    EXPECT_DOUBLE_EQ(t.set(3)->Temp, 310.15);
    EXPECT_EQ(t.set(3)->u0temp, t.set(4)->u0temp);
    EXPECT_EQ(t.set(3)->vfbzb, t.set(4)->vfbzb);
    EXPECT_DOUBLE_EQ(t.device(3).get_value(bsim3::evTemp), 37.0);
    EXPECT_DOUBLE_EQ(t.set(0)->Temp, 300.15);
    EXPECT_DOUBLE_EQ(t.set(0)->weff, 1e-5);
    EXPECT_DOUBLE_EQ(t.set(0)->leff, 1e-6);
}

// A card extracted again (a swept parameter) makes every set stale: the next preprocessing
// computes it from the new values. A re-extraction without the preprocessor (a changed global
// parameter) loses the card's derived values: the devices complete the card again.
TEST(bsim3_sets, stale_after_a_new_extraction) {
    devices_under_test t(reference_card(0.7), {{{"l", 1.0}, {"w", 10.0}}});
    ASSERT_TRUE(t.ok);
    bsim3_shared_param const* s = t.set(0);
    EXPECT_DOUBLE_EQ(s->vth0, 0.7);
    double const vfbzb = s->vfbzb;
    t.c.last_card->get_scope().set_param("vth0", 0.8, false);
    ASSERT_TRUE(t.c.last_card->extract_parameters(true));
    ASSERT_TRUE(t.c.c.preprocess());
    EXPECT_DOUBLE_EQ(t.set(0)->vth0, 0.8);
    EXPECT_NEAR(t.set(0)->vfbzb, vfbzb + 0.1, 1e-12);

    devices_under_test fresh(reference_card(0.8), {{{"l", 1.0}, {"w", 10.0}}});
    ASSERT_TRUE(fresh.ok);
    EXPECT_EQ(fresh.set(0)->vfbzb, t.set(0)->vfbzb);

    double const tconst = t.set(0)->tconst;
    ASSERT_TRUE(t.c.last_card->extract_parameters(false));
    EXPECT_EQ(card_value(t.c.last_card, bsim3_mid("cox")), 0.0);
    voltaic_test::message_capture log;
    ASSERT_TRUE(t.c.c.preprocess());
    EXPECT_NE(card_value(t.c.last_card, bsim3_mid("cox")), 0.0);
    EXPECT_EQ(t.set(0)->tconst, tconst);
    EXPECT_EQ(count_lines(log, "BSIM"), 0U);
}

// The set checks run once per set; their clamps are in the set every device sees.
TEST(bsim3_sets, clamps_once_per_set) {
    params card = reference_card(0.7);
    card.emplace_back("paramchk", 1.0);
    card.emplace_back("a2", 2.0);
    card.emplace_back("a1", 0.5);
    devices_under_test t(card, {{{"l", 1.0}, {"w", 10.0}}, {{"l", 1.0}, {"w", 10.0}}});
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(count_lines(t.log, "BSIM-10"), 1U);
    EXPECT_EQ(t.set(0)->a2, 1.0);
    EXPECT_EQ(t.set(0)->a1, 0.0);
}

// The instance temperature: t_abs wins over t_rel_global, a given temp over both, trise adds.
TEST(bsim3_instance, temperature) {
    struct row {
        params card;
        params instance;
        double temp;
    } const rows[] = {
        {{{"t_rel_global", 10.0}}, {}, 37.0},
        {{{"t_rel_global", 10.0}}, {{"trise", 5.0}}, 42.0},
        {{{"t_rel_global", 10.0}}, {{"temp", 50.0}, {"trise", 5.0}}, 50.0},
        {{{"t_abs", 85.0}, {"t_rel_global", 10.0}}, {}, 85.0},
    };
    for (row const& r : rows) {
        params card = reference_card(0.7);
        card.insert(card.end(), r.card.begin(), r.card.end());
        params instance = {{"w", 10.0}, {"l", 1.0}};
        instance.insert(instance.end(), r.instance.begin(), r.instance.end());
        devices_under_test t(card, {instance});
        ASSERT_TRUE(t.ok);
        EXPECT_DOUBLE_EQ(t.device(0).get_value(bsim3::evTemp), r.temp);
        EXPECT_DOUBLE_EQ(t.set(0)->Temp, r.temp + 273.15);
    }
}

// Devices the preprocessing refuses, each with its messages.
TEST(bsim3_instance, refused) {
    struct row {
        params card;
        params instance;
        std::vector<std::string> lines;
    } const rows[] = {
        {{},
         {{"w", 0.0}, {"l", 1.0}},
         {"DEVICE-19 n|m0| weff |0| <= | 0.0 ", "BSIM-7 bsim3 device|m0"}},
        {{{"w0", -(10.0 * 1e-6)}},
         {{"w", 10.0}, {"l", 1.0}},
         {"BSIM-8 (W0 + Weff) |bsim3 device|m0"}},
        {{},
         {{"w", 10.0}, {"l", 1.0}, {"temp", -280.0}},
         {"DEVICE-19 n|m0|TEMP|-280|less than|absolute zero"}},
    };
    for (row const& r : rows) {
        params card = reference_card(0.7);
        card.insert(card.end(), r.card.begin(), r.card.end());
        devices_under_test t(card, {r.instance});
        EXPECT_FALSE(t.ok) << r.lines.front();
        for (std::string const& line : r.lines) {
            EXPECT_TRUE(has_line(t.log, line)) << line << "\n"
                                               << testing::PrintToString(t.log.lines());
        }
    }
}

// nqsmod asks for the transient non-quasi-static model, which is not built: one warning per
// device, also when it is preprocessed again, and quasi-static charges.
TEST(bsim3_instance, nqsmod_warns_once) {
    devices_under_test t(reference_card(0.7), {{{"w", 10.0}, {"l", 1.0}, {"nqsmod", 1.0}},
                                               {{"w", 10.0}, {"l", 1.0}, {"nqsmod", 1.0}},
                                               {{"w", 10.0}, {"l", 1.0}}});
    ASSERT_TRUE(t.ok);
    ASSERT_TRUE(t.c.c.preprocess());
    EXPECT_EQ(count_lines(t.log, "BSIM-12"), 2U);
    EXPECT_TRUE(has_line(t.log, "BSIM-12 m0"));
    EXPECT_TRUE(t.device(0).nqs_data.empty());
}

// The junction limits and series conductances.
TEST(bsim3_instance, junction_limits_and_series_conductances) {
    params card = reference_card(0.7);
    card.emplace_back("ijth", 0.1);
    card.emplace_back("rsh", 50.0);
    devices_under_test t(card, {{{"w", 10.0}, {"l", 1.0}, {"nrd", 2.0}}});
    ASSERT_TRUE(t.ok);
    bsim3& d = t.device(0);
    double const nvtm = t.set(0)->vtm;
    EXPECT_NEAR(d.vjsm, nvtm * std::log(0.1 / 1e-14 + 1.0), 1e-12);
    EXPECT_EQ(d.drainConductance, 1.0 / 100.0);
    EXPECT_EQ(d.sourceConductance, 0.0);
    EXPECT_NE(d.node(bsim3::csDi), d.node(bsim3::csD));
    EXPECT_EQ(d.node(bsim3::csSi), d.node(bsim3::csS));
}

// Bulk forward against the source or the drain by known voltages: TOPOLOGY-55 for the
// n-channel device; the p-channel device in the same place is reverse biased. Only the given
// initial voltages are recorded, against the source.
TEST(bsim3_setup, forward_junctions_and_initial_conditions) {
    circuit c;
    ASSERT_TRUE(c.model("n", gc::model::evNType, reference_card(0.7)));
    ASSERT_TRUE(c.model("p", gc::model::evPType, reference_card(-0.7)));
    c.add_mos("mn", {"d", "g", "s", "b"}, "n", {{"icvgs", 1.5}});
    c.add_mos("mp", {"d", "g", "s", "b"}, "p");
    for (char const* net : {"d", "g", "s", "b"}) {
        c.two_pin(std::string("v") + net, "vsource", net, "0", {controlled_test::num("dc", 0.0)});
    }
    ASSERT_TRUE(c.set_up());
    bsim3& mn = c.get("mn");
    bsim3& mp = c.get("mp");
    std::map<gc::id, double> known;
    known[mn.node_id(bsim3::csB)] = 0.5;
    known[mn.node_id(bsim3::csS)] = 0.0;
    known[mn.node_id(bsim3::csD)] = 0.0;
    {
        voltaic_test::message_capture log;
        mn.check_pnjunc(known);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"vlt/warning TOPOLOGY-55 bulk-source|mn",
                                                         "vlt/warning TOPOLOGY-55 bulk-drain|mn"}));
    }
    {
        voltaic_test::message_capture log;
        mp.check_pnjunc(known);
        EXPECT_TRUE(log.lines().empty());
    }
    known.erase(mn.node_id(bsim3::csB));
    {
        voltaic_test::message_capture log;
        mn.check_pnjunc(known);
        EXPECT_TRUE(log.lines().empty()) << "the bulk not fixed";
    }
    voltaic::solver::initial_values values;
    mn.get_initial_conditions(values);
    ASSERT_EQ(values.voltages.size(), 1U);
    std::uint64_t const g = mn.node(bsim3::csG);
    std::uint64_t const s = mn.node(bsim3::csS);
    double const v = values.voltages.begin()->second.value;
    EXPECT_EQ(v, g > s ? 1.5 : -1.5);
}

// The evaluation check prints the values out of range of one device as one block.
TEST(bsim3_setup, evaluation_check) {
    devices_under_test t(reference_card(0.7), {{{"w", 10.0}, {"l", 1.0}}});
    ASSERT_TRUE(t.ok);
    bsim3& d = t.device(0);
    d.iD = 5e7;
    d.gdds = std::nan("");
    voltaic_test::stdout_capture out;
    d.debug_check_eval_state(voltaic::devices::device_input());
    std::string const text = out.text();
    EXPECT_NE(text.find("obBSIM3gdds: nan\n"), std::string::npos) << text;
    EXPECT_NE(text.find("obBSIM3iD: 5e+07\n"), std::string::npos) << text;
    EXPECT_NE(text.find("m0\n===================================\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("obBSIM3cggs"), std::string::npos) << "capacitances only in a transient";
}

} // namespace
