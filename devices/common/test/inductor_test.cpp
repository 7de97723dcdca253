// The inductor: its effective inductance, the branch-current form of its stamps, the initial
// current it records and its outputs.
#include "passive_fixture.h"

#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/results.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/topology/check.h>

#include <cmath>

using namespace passive_test;
using voltaic::plugin::device::inductor;

namespace {

// Checks the inductor from its parameter values to its outputs. The device carries its current as
// an extra unknown, node 2, besides its two pins, and the stamps, the recorded initial current and
// the output functions all work with that unknown. Set-up comes before the tests that read stamps
// or node 2, while the table of inductances needs preprocessing alone. Multiplicity enters where
// the current reaches the circuit, so the branch equation describes a single inductor.
class inductors : public passive_circuit {};

TEST_F(inductors, inductance_and_messages) {
    struct row {
        char const* why;
        params instance;
        params model;
        bool allow_negative = false;
        bool ok = true;
        double l = 0.0;
        std::vector<std::string> messages;
    };
    // Worked values: tc1 0.01 over 100 degrees doubles 1e-6 to 2e-6, and the card's scale 3 makes
    // it 3e-6. Exactly 1 H passes silently, while 2 H, given here under the name induct, draws
    // INDUCTOR-1 and is still accepted.
    row const rows[] = {
        {"zero", {{"l", 0.0}}, {}, false, true, 0.0, {}},
        {"tc1 0.01 at 127 C",
         {{"l", 1e-6}, {"tc1", 0.01}, {"temp", 127.0}},
         {},
         false,
         true,
         2e-6,
         {}},
        {"the model's scale", {{"l", 1e-6}}, {{"scale", 3.0}}, false, true, 3e-6, {}},
        {"one henry is no warning", {{"l", 1.0}}, {}, false, true, 1.0, {}},
        {"two henries", {{"induct", 2.0}}, {}, false, true, 2.0, {"INDUCTOR-1"}},
        {"negative, allowed", {{"l", -1e-9}}, {}, true, true, -1e-9, {"DEVICE-20"}},
        {"negative, not allowed", {{"l", -1e-9}}, {}, false, false, -1e-9, {"DEVICE-20"}},
        {"below absolute zero",
         {{"l", 1e-9}, {"temp", -280.0}},
         {},
         false,
         false,
         1e-9,
         {"DEVICE-20"}},
    };
    int k = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // Set for each row, so that a permission does not carry over to the next one.
        set<bool>("allow_neg_rlc", r.allow_negative);
        std::string const name = "l" + std::to_string(++k);
        std::string model;
        if (!r.model.empty()) {
            model = "m" + name;
            params card = r.model;
            card.emplace_back("tnom", 27.0);
            make_model(model, "inductor", card);
        }
        voltaic_test::message_capture messages;
        auto* d = create<inductor>(instance(name, "inductor", r.instance, model));
        ASSERT_NE(d, nullptr);
        // Preprocessing alone is enough to compute the inductance and raise these messages; no
        // stamps are needed.
        EXPECT_EQ(d->preprocess(300.15, circuit.get()).all_true, r.ok);
        EXPECT_EQ(ids(messages), r.messages);
        // Checked for refused rows too, since the value is computed even when preprocessing fails.
        // For the zero row the tolerance is also zero, so the match must be exact.
        EXPECT_NEAR(d->effective_inductance(), r.l, 1e-9 * std::fabs(r.l));
    }
}

TEST_F(inductors, branch_form_and_multiplicity) {
    auto* d =
        create<inductor>(instance("lb", "inductor", {{"l", 1e-3}, {"mi", 2.0}}, {}, "a", "b"));
    ASSERT_TRUE(set_up(*d));
    EXPECT_EQ(d->node_name(2), "lb.p");
    EXPECT_TRUE(d->pin_nodes[2]->is_type(granite::circuit::node::evBranch));
    ASSERT_EQ(d->linear_stamps.size(), 3U);
    // The unknown is the current of one inductor. Its column carries m = 2, so the nodes see both
    // currents, while the branch row and -L stay those of a single one.
    EXPECT_EQ(*d->linear_stamps[0]->value, 2.0) << "m on the current's column";
    EXPECT_EQ(*d->linear_stamps[1]->value, 1.0) << "the branch row";
    EXPECT_EQ(*d->linear_stamps[2]->value, -1e-3) << "one inductor's -L";
    EXPECT_EQ(d->linear_stamps[2]->kind, voltaic::stamp_id::linear_dynamic);
    // Two further preprocessings. Scaling the stamp in place would turn the 2 into 4 and then 8.
    for (double kelvin : {330.0, 300.15}) {
        ASSERT_TRUE(d->apply_param_change(*circuit, kelvin, true).all_true);
    }
    EXPECT_EQ(*d->linear_stamps[0]->value, 2.0) << "never scaled again";
    EXPECT_EQ(*d->linear_stamps[1]->value, 1.0);
    EXPECT_EQ(d->get_value(inductor::evL), 1e-3) << "l keeps the netlist's value";

    voltaic::solver::results dc(1, 1);
    // The branch unknown is the highest index written here, so the vector has to reach one past
    // it.
    dc.size = d->node(2) + 1;
    dc.allocate_solution_mem();
    dc.solutions[0][d->node(2)] = 0.5;
    dc.solutions[0][d->node(0)] = 2.0;
    using of = inductor::output_funcs;
    // With 0.5 A in one inductor the pair carries 2 * 0.5 = 1 A. At 2 V that is 2 W, and two 1 mH
    // inductors in parallel make 0.5 mH.
    EXPECT_EQ(of::get_current(*d, dc), 1.0) << "two inductors";
    EXPECT_EQ(of::get_power(*d, dc), 2.0);
    EXPECT_EQ(of::get_inductance(*d, dc), 0.5e-3) << "the two together";

    granite::circuit::topology::check check;
    d->check_topology(circuit->get_topology_graph(), check);
    // An inductor is a short at DC, so it is listed once among the branches that could close a
    // loop of shorts, and it adds two DC links.
    EXPECT_EQ(check.short_loop_branches.size(), 1U);
    EXPECT_EQ(check.dc_links.size(), 2U);
}

TEST_F(inductors, both_pins_on_one_node) {
    auto* d = create<inductor>(instance("ls", "inductor", {{"l", 1e-3}}, {}, "a", "a"));
    ASSERT_TRUE(set_up(*d));
    EXPECT_TRUE(d->shorted());
    EXPECT_TRUE(d->linear_stamps.empty());
    granite::circuit::topology::check check;
    d->check_topology(circuit->get_topology_graph(), check);
    // With both pins on one node the device must not be listed as a branch of a short loop, since
    // it would form such a loop by itself.
    EXPECT_TRUE(check.short_loop_branches.empty());
}

TEST_F(inductors, initial_current) {
    auto native = instance("li", "inductor", {{"l", 1e-3}, {"ic", 0.25}}, {}, "a", "b");
    auto pspice = instance("lp", "inductor", {{"l", 1e-3}, {"ic", 0.5}}, {}, "c", "b");
    // The language of the record decides which source the initial current is filed under. The
    // value itself is handled alike.
    pspice.language = granite::language::evIdPspice;
    auto* d = create<inductor>(native);
    auto* p = create<inductor>(pspice);
    ASSERT_TRUE(set_up(*d));
    ASSERT_TRUE(set_up(*p));
    voltaic::solver::initial_values values;
    d->get_initial_conditions(values);
    p->get_initial_conditions(values);
    // Currents are keyed by the index of the branch unknown, not by a pair of pins as capacitor
    // voltages are.
    auto const& entry = values.currents.at(d->node(2));
    EXPECT_EQ(entry.value, 0.25);
    EXPECT_EQ(entry.text, "li");
    EXPECT_EQ(entry.source, voltaic::solver::initial_values::native);
    EXPECT_EQ(values.currents.at(p->node(2)).source, voltaic::solver::initial_values::pspice);
    d->reset_initial_condition();
    // The reset must leave ic marked as given on the instance.
    EXPECT_TRUE(d->is_given(inductor::evIc));
}

TEST_F(inductors, model_cards) {
    struct row {
        char const* why;
        params card;
        bool accepted;
        std::vector<std::string> messages;
    };
    // A missing tnom draws a message but does not refuse the card, and t_measured is accepted in
    // its place. Absolute zero itself is already refused, not just temperatures below it.
    row const rows[] = {
        {"no tnom", {{"scale", 1.0}}, true, {"DEVICE-23"}},
        {"t_measured", {{"t_measured", 30.0}}, true, {}},
        {"at absolute zero", {{"tnom", -273.15}}, false, {"DEVICE-26"}},
    };
    int k = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        voltaic_test::message_capture messages;
        bool accepted = false;
        make_model("ind" + std::to_string(++k), "inductor", r.card, &accepted);
        EXPECT_EQ(accepted, r.accepted);
        EXPECT_EQ(ids(messages), r.messages);
    }
    auto const& m = granite::circuit::device_info::manifest::lookup("inductor");
    std::vector<std::string> init;
    for (auto const& [name, entry] : m.real_outputs.parameters) {
        if (entry.out_with_init) {
            init.push_back(name);
        }
    }
    EXPECT_EQ(init, (std::vector<std::string>{"i", "l", "v"}));
    // The inductance is a real output only; the complex outputs have no entry for it.
    EXPECT_EQ(m.complex_outputs.parameters.count("l"), 0U);
}

} // namespace
