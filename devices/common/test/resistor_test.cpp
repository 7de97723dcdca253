// The resistor: its value chain from the netlist, the model card and the options to one
// effective resistance, the messages on the way, the stamps it reserves, its noise and its
// outputs, each against the closed form.
#include "passive_fixture.h"

#include "voltaic/devpack_common/bias_resistor.h"

#include <voltaic/base/device_input.h>
#include <voltaic/circuit/results.h>
#include <voltaic/devices/noise_data.h>
#include <voltaic/devices/setup_visitors.h>
#include <voltaic/output/direct_reader.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices_impl/scope_check.h>
#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/topology/check.h>
#include <granite/circuit/flattened/topology/graph.h>
#include <granite/params/expression.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace passive_test;
using voltaic::plugin::device::resistor;

namespace {

// Builds resistors from instance records and optional model cards, sets them up, and compares what
// they hold or compute with values worked out by hand. Most cases are table rows: a card is made
// before the instance that names it, a message capture is opened before the step whose messages
// count, and outputs are read from solution vectors filled in by the case. The fixture's circuit
// and stamp store are shared by the devices of one test, so rows number their names. Two forms
// recur: a conductance with one linear stamp, and the 0 ohm branch form with three stamps and a
// fourth node that carries the current.
class resistors : public passive_circuit {};

TEST_F(resistors, the_value_chain) {
    struct row {
        char const* why;
        params instance;
        params model; // empty: no model card
        // Applied to the expanded record after it is built and before the device is created. Under
        // this dialect the 1e15 row passes through unlimited and silently, while the same value is
        // cut to 1e12 otherwise.
        bool pspice = false;
        bool allow_negative = false;
        bool ok = true;
        double r = 0.0; // the effective resistance
        // True where the branch form is expected. It is set for exactly 0 ohm; 1e-9 is raised to
        // 1e-6 instead and stays a conductance.
        bool small = false;
        // Message ids in the order they are expected from creation and set-up together. An empty
        // list is a check too: the row must be silent.
        std::vector<std::string> messages;
    };
    // What the conductance slot reads in the branch form, where 1/R has no finite value.
    double const largest = std::numeric_limits<double>::max();
    // The closed forms: tc1 0.001 over 127 - 27 = 100 degrees gives 1000 * 1.1 = 1100. A sheet
    // gives rsh * l / w = 100 * 10 / 2 = 500, and etch 0.5 takes w down to 1.5 while l stays 10,
    // so 666.67. The upper limit 1e12 is 1/GMIN for a GMIN of 1e-12. A model's r multiplies the
    // instance's: 3 * 10 = 30.
    row const rows[] = {
        {"plain", {{"r", 2000.0}}, {}, false, false, true, 2000.0, false, {}},
        {"0 ohm: the branch form",
         {{"r", 0.0}},
         {},
         false,
         false,
         true,
         0.0,
         true,
         {"RESISTOR-20"}},
        {"below rmin: limited", {{"r", 1e-9}}, {}, false, false, true, 1e-6, false, {"RESISTOR-2"}},
        {"above 1/gmin: limited",
         {{"r", 1e15}},
         {},
         false,
         false,
         true,
         1e12,
         false,
         {"RESISTOR-2"}},
        {"no limiting in the PSpice dialect",
         {{"r", 1e15}},
         {},
         true,
         false,
         true,
         1e15,
         false,
         {}},
        {"negative, not allowed",
         {{"r", -50.0}},
         {},
         false,
         false,
         false,
         -50.0,
         false,
         {"RESISTOR-1"}},
        {"negative, allowed", {{"r", -50.0}}, {}, false, true, true, -50.0, false, {"RESISTOR-1"}},
        {"tc1 0.001 at 127 C",
         {{"r", 1000.0}, {"tc1", 0.001}, {"temp", 127.0}},
         {},
         false,
         false,
         true,
         1100.0,
         false,
         {}},
        {"sheet resistance",
         {{"l", 10.0}, {"w", 2.0}},
         {{"rsh", 100.0}},
         false,
         false,
         true,
         500.0,
         false,
         {}},
        {"sheet resistance with etch",
         {{"l", 10.0}, {"w", 2.0}},
         {{"rsh", 100.0}, {"etch", 0.5}},
         false,
         false,
         true,
         100.0 * 10.0 / 1.5,
         false,
         {}},
        {"sheet without l",
         {{"w", 2.0}},
         {{"rsh", 100.0}},
         false,
         false,
         false,
         0.0,
         false,
         {"RESISTOR-11"}},
        {"no rsh, no r",
         {{"l", 2.0}},
         {{"tc1", 0.0}},
         false,
         false,
         false,
         0.0,
         false,
         {"RESISTOR-11"}},
        {"no rsh, r given", {{"r", 10.0}}, {{"tc1", 0.0}}, false, false, true, 10.0, false, {}},
        {"the model's r is a scale",
         {{"r", 10.0}},
         {{"r", 3.0}},
         false,
         false,
         true,
         30.0,
         false,
         {}},
        {"a temperature below absolute zero",
         {{"r", 10.0}, {"temp", -274.0}},
         {},
         false,
         false,
         false,
         0.0,
         false,
         {"RESISTOR-10"}},
    };
    int k = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // Written on each row, also when false, so that the one row that allows negative values
        // does not change the rows after it.
        set<bool>("allow_neg_rlc", r.allow_negative);
        std::string const name = "r" + std::to_string(++k);
        std::string model;
        if (!r.model.empty()) {
            model = "m" + name;
            params card = r.model;
            // A card without tnom draws a message of its own (DEVICE-23, see model_cards). Giving
            // 27 avoids that and fixes the reference temperature of the coefficients.
            card.emplace_back("tnom", 27.0);
            make_model(model, "resistor", card);
        }
        auto expanded = instance(name, "resistor", r.instance, model);
        if (r.pspice) {
            expanded.language = granite::language::evIdPspice;
        }
        // Opened after the card is made, so the ids compared below come from the device's creation
        // and set-up.
        voltaic_test::message_capture messages;
        auto* d = create<resistor>(expanded);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(set_up(*d), r.ok);
        EXPECT_EQ(ids(messages), r.messages);
        // A refused row has no resistance to compare, except the negative one: RESISTOR-1 refuses
        // -50 but the value is still computed. Reading front() relies on each refused row listing
        // at least one message; a new row with ok false and an empty list would break it.
        if (!r.ok && r.messages.front() != "RESISTOR-1") {
            continue;
        }
        // The tolerance is relative, and fabs keeps it positive for -50 ohm. For 0 ohm it shrinks
        // to 0, which asks for an exact match.
        EXPECT_NEAR(d->effective_resistance(), r.r, 1e-12 * std::fabs(r.r));
        EXPECT_EQ(d->small_resistance(), r.small);
        // The refused negative row ends here, since its stamps are not part of what is expected of
        // it.
        if (!r.ok) {
            continue;
        }
        if (r.small) {
            EXPECT_EQ(d->conductance_slot(), largest);
            ASSERT_EQ(d->linear_stamps.size(), 3U) << "row doublet, column doublet, diagonal";
            // The branch row reads V(p) - V(n) - R I = 0, so the diagonal holds the resistance
            // with a minus sign.
            EXPECT_EQ(*d->linear_stamps[2]->value, -r.r);
        } else {
            ASSERT_EQ(d->linear_stamps.size(), 1U);
            // The error allowed is relative to the conductance: at 2000 ohm, 5e-4 with a margin of
            // 5e-16.
            EXPECT_NEAR(*d->linear_stamps[0]->value, 1.0 / r.r, 1e-12 / std::fabs(r.r));
        }
    }
}

// The message's arguments are the device's name, the option that set the limit and that option's
// value as text. 1e15 ohm lies above 1/1e-12 = 1e12, so GMIN is the one named.
TEST_F(resistors, limiting_messages_name_the_option) {
    voltaic_test::message_capture messages;
    auto* d = create<resistor>(instance("rbig", "resistor", {{"r", 1e15}}));
    ASSERT_TRUE(set_up(*d));
    ASSERT_EQ(messages.seen.size(), 1U);
    EXPECT_EQ(messages.seen[0].args[0], "rbig");
    EXPECT_EQ(messages.seen[0].args[1], "GMIN");
    // Parsed back to a number, so the check does not depend on how the value is formatted.
    EXPECT_EQ(std::stod(messages.seen[0].args[2]), 1e-12);
}

// Checks which temperature wins. The instance's temp comes first and stands alone; otherwise the
// base is the model's t_abs if given, or the circuit's temperature plus t_rel_global, and trise is
// added to that base.
TEST_F(resistors, temperature_rules) {
    struct row {
        char const* why;
        params instance;
        params model;
        double celsius;
    };
    // With the circuit at 300.15 K, which is 27 C: 27 + 10 = 37, 27 + 10 + 5 = 42 and 50 + 5 = 55.
    // Where both t_abs and t_rel_global are on the card, the 10 is ignored and 50 stays. The fifth
    // row spells trise as dtemp, another name for the same parameter.
    row const rows[] = {
        {"the circuit's", {}, {}, 27.0},
        {"relative to the circuit", {}, {{"t_rel_global", 10.0}}, 37.0},
        {"the model's absolute one", {}, {{"t_rel_global", 10.0}, {"t_abs", 50.0}}, 50.0},
        {"trise on the circuit's", {{"trise", 5.0}}, {{"t_rel_global", 10.0}}, 42.0},
        {"trise on the model's absolute", {{"dtemp", 5.0}}, {{"t_abs", 50.0}}, 55.0},
        {"a given temp ignores trise", {{"temp", 60.0}, {"trise", 5.0}}, {{"t_abs", 50.0}}, 60.0},
    };
    int k = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string const name = "t" + std::to_string(++k);
        std::string model;
        params instance_values = r.instance;
        // These cards carry no rsh, so an instance without its own r would be refused, as the
        // value chain's RESISTOR-11 row shows. The value has no effect on the temperature.
        instance_values.emplace_back("r", 100.0);
        if (!r.model.empty()) {
            model = "m" + name;
            params card = r.model;
            card.emplace_back("tnom", 27.0);
            make_model(model, "resistor", card);
        }
        auto* d = create<resistor>(instance(name, "resistor", instance_values, model));
        ASSERT_TRUE(set_up(*d, 300.15));
        EXPECT_NEAR(d->device_temperature_kelvin() - 273.15, r.celsius, 1e-9);
    }
}

TEST_F(resistors, multiplicity_in_both_forms_and_repeated_preprocessing) {
    auto* one = create<resistor>(instance("r1", "resistor", {{"r", 50.0}}));
    auto* two = create<resistor>(instance("r2", "resistor", {{"r", 50.0}, {"m", 2.0}}));
    ASSERT_TRUE(set_up(*one));
    ASSERT_TRUE(set_up(*two));
    // An exact comparison is sound because doubling a double only moves its exponent.
    EXPECT_EQ(two->conductance_slot(), 2.0 * one->conductance_slot()) << "two in parallel";
    EXPECT_EQ(two->get_multiplicity(), 2.0);
    // A parameter change or a temperature step preprocesses again: m once, never m^2.
    for (double kelvin : {320.0, 300.15}) {
        // Away to another temperature and back, so the final slot can be compared with the first
        // one.
        ASSERT_TRUE(two->apply_param_change(*circuit, kelvin, true).all_true);
    }
    // Three preprocessings have run by now, one in set-up and two in the loop. If m were
    // multiplied in each time, the slot would read 8/50 = 0.16 rather than 0.04.
    EXPECT_EQ(two->conductance_slot(), 2.0 / 50.0);
    EXPECT_EQ(two->get_value(resistor::evR), 50.0) << "r keeps the netlist's value";

    // The branch form carries m on its column: m = 3 gives +-3, the slot is m itself.
    auto* probe = create<resistor>(instance("r3", "resistor", {{"r", 0.0}, {"mi", 3.0}}));
    ASSERT_TRUE(set_up(*probe));
    ASSERT_EQ(probe->linear_stamps.size(), 3U);
    // The stamps are ordered row, column, diagonal. The branch unknown is the current of one
    // instance, so the node equations have to take it three times.
    EXPECT_EQ(*probe->linear_stamps[1]->value, 3.0);
    // Preprocessing the branch form again must likewise leave 3 on the column and not 9.
    ASSERT_TRUE(probe->apply_param_change(*circuit, 300.15, true).all_true);
    EXPECT_EQ(*probe->linear_stamps[0]->value, 1.0) << "the branch row is not scaled";
    EXPECT_EQ(*probe->linear_stamps[1]->value, 3.0);
    EXPECT_EQ(probe->get_multiplicity(), 3.0);
}

TEST_F(resistors, linear_kinds_keep_no_lists_beyond_the_linear_one) {
    // Set up, stamped, re-preprocessed with m, given noise data: the resistor in both forms,
    // the capacitor and the inductor fill only their linear entries, so they never make the
    // other lists; the nonlinear capacitor does.
    auto* conductance = create<resistor>(instance("rl1", "resistor", {{"r", 50.0}, {"m", 2.0}}));
    auto* branch = create<resistor>(instance("rl2", "resistor", {{"r", 0.0}}));
    auto* c = create<voltaic::plugin::device::capacitor>(
        instance("cl1", "capacitor", {{"c", 1e-12}, {"m", 3.0}}));
    auto* l = create<voltaic::plugin::device::inductor>(
        instance("ll1", "inductor", {{"l", 1e-3}}, {}, "a", "b"));
    // A card for the nonlinear capacitor, the counterpart that is expected to make the further
    // lists.
    make_model("cmn", "capacitor", {{"vc1", 0.1}});
    auto* nl = create<voltaic::plugin::device::nonlinear_capacitor>(instance(
        "cn1", voltaic::plugin::device::nonlinear_capacitor::csType, {{"c", 1e-12}}, "cmn"));
    // Held by base pointer so that one loop takes the three kinds, with the resistor in both its
    // forms, through the same steps.
    std::vector<voltaic::devices::device*> const linear = {conductance, branch, c, l};
    for (voltaic::devices::device* d : linear) {
        SCOPED_TRACE(d->get_name());
        ASSERT_TRUE(set_up(*d));
        // A second preprocessing, at another temperature, since the lists could also be made by
        // the code that applies a change.
        ASSERT_TRUE(d->apply_param_change(*circuit, 320.0, true).all_true);
        d->check_nodes();
        d->init_noise();
        EXPECT_FALSE(d->linear_stamps.empty());
        d->remove_invalid_stamps(); // none was bound to a matrix here: all go
        // Asked last on purpose: a list made by any of the steps above, the removal of stamps
        // included, would show here.
        EXPECT_FALSE(d->has_lists());
    }
    ASSERT_NE(nl, nullptr);
    ASSERT_TRUE(set_up(*nl));
    // The counter-check: without a device that does have lists, the loop above would pass even if
    // has_lists() were stuck at false.
    EXPECT_TRUE(nl->has_lists());
    EXPECT_FALSE(nl->lists().nl_dynamic_stamps.empty());
}

// Walks the four node slots: 0 and 1 are the two ends, 2 is the bulk, and 3 is the branch
// current's node. 0 ohm is chosen because that form needs the fourth slot.
TEST_F(resistors, nodes_bulk_and_internal) {
    auto* d = create<resistor>(instance("rb", "resistor", {{"r", 0.0}}));
    ASSERT_NE(d->pin_nodes[2], nullptr);
    EXPECT_EQ(d->node_name(2), "0") << "an unconnected bulk is ground";
    // The bulk is reported as a pin that the device can do without, which lets a caller take its
    // connection out of the topology; the_check_joins_each_resistors_two_nets does just that.
    auto const unneeded = d->get_unneeded_pins();
    ASSERT_EQ(unneeded.pins.size(), 1U);
    EXPECT_EQ(unneeded.pins[0].pin, "b");
    // The name in slot 3 is read only after this step, which creates the internal node and names
    // it after the device.
    ASSERT_TRUE(set_up(*d));
    EXPECT_EQ(d->node_name(3), "rb.p") << "the branch current's node";
    EXPECT_TRUE(d->pin_nodes[3]->is_type(granite::circuit::node::evBranch));
    // 11 lies past the last parameter id. Asking for it has to throw rather than answer false, so
    // a wrong id does not pass as a value not given.
    EXPECT_THROW(static_cast<void>(d->is_given(11)), std::out_of_range);

    voltaic::devices::device::parameter_map terminals;
    d->get_terminal_name_parms(terminals);
    // The map holds the two ends by terminal name; the bulk is not among them. The nets a and 0
    // are the ones instance() picks when the case names none.
    ASSERT_EQ(terminals.size(), 2U);
    EXPECT_EQ(boost::any_cast<std::string>(terminals.at("n+")), "a");
    EXPECT_EQ(boost::any_cast<std::string>(terminals.at("n-")), "0");
}

TEST_F(resistors, unused_node_warnings_after_the_stamp_visit) {
    // The stamp visit drops the placeholder slot of the conductance form, so its index list
    // ends at the bulk; the warning about a node without a stamp must not read the branch slot
    // there. The branch form keeps its branch node, a node like the pins' ones; the bulk is
    // never reported.
    struct row {
        char const* why;
        double r;
        std::uint64_t slot; // the pin whose node is reported unused
        // Whether DEVICE-36 is expected. A false row demands silence, not just the absence of that
        // one id.
        bool warned;
    };
    row const rows[] = {
        {"conductance form, first pin", 50.0, 0, true},
        {"conductance form, second pin", 50.0, 1, true},
        {"branch form, first pin", 0.0, 0, true},
        {"branch form, its branch node", 0.0, 3, true},
        {"conductance form, its bulk", 50.0, 2, false},
        {"branch form, its bulk", 0.0, 2, false},
    };
    int k = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // The ends go to a and b rather than ground, so each of them has a node of its own that
        // can be reported.
        auto record = instance("ru" + std::to_string(k++), "resistor", {{"r", r.r}}, {}, "a", "b");
        record.pins.emplace_back("sub", "b"); // the bulk on a net of its own
        auto* d = create<resistor>(record);
        // On ground the bulk rows would prove nothing, so the case first makes sure that the bulk
        // has a node of its own.
        ASSERT_NE(d->node(2), 0U);
        // The steps of set-up are run one by one here so that the stamp visit is plainly part of
        // the case. Preprocessing settles which form the resistor takes, the internal node is made
        // for that form, and the visit then reserves the slots and trims the index list.
        ASSERT_TRUE(d->preprocess(300.15, circuit.get()).all_true);
        d->create_internal_nodes(circuit.get());
        voltaic::devices::stamps_visitor visit(store, circuit.get());
        visit(*d);
        // Two ends, the bulk and the branch node make 4; without the branch node 3 remain, so
        // index 3 is out of range in the conductance form.
        EXPECT_EQ(d->node_indices.size(), r.r == 0.0 ? 4U : 3U);
        voltaic_test::message_capture messages;
        // Given one unused node at a time, paired with a label. Finding its pin means searching
        // the index list, and in the conductance form that search must stop after three entries.
        EXPECT_NO_THROW(d->print_node_without_stamp({{d->node(r.slot), "x"}}));
        EXPECT_EQ(ids(messages),
                  r.warned ? std::vector<std::string>{"DEVICE-36"} : std::vector<std::string>{});
    }
}

// The density is 4 k T / R: 4 * 1.3806226e-23 * 300 / 1000 = 1.65674712e-23. The last digits
// matter, since a k of 1.380649e-23 would differ by about 3e-28 and miss the margin of 1e-31.
TEST_F(resistors, thermal_noise_of_one_kiloohm) {
    for (double m : {1.0, 2.0}) {
        SCOPED_TRACE(m);
        auto* d = create<resistor>(instance("rn" + std::to_string(static_cast<int>(m)), "resistor",
                                            {{"r", 1000.0}, {"m", m}}, {}, "a", "b"));
        // Set up at 300 K and not at the 300.15 K used elsewhere, to match the number expected
        // below.
        ASSERT_TRUE(set_up(*d, 300.0));
        d->init_noise();
        // Two doubles per node: the real part at 2 * index and the imaginary part at 2 * index +
        // 1.
        voltaic::solver::results ac(1, 2);
        // Node indices count from 0 for ground, so the size is the highest index in use plus one.
        ac.size = d->node(1) + 1;
        ac.allocate_solution_mem();
        ac.solutions[0][2 * d->node(0)] = 1.0; // unit transfer from the pins
        voltaic::devices::device_input input;
        d->evaluate_noise(ac, input);
        // Independent sources in parallel add their densities, so m = 2 doubles the value and does
        // not quadruple it.
        EXPECT_NEAR(resistor::noise::get_th_i(*d, ac), m * 1.65674712e-23, 1e-31);
        EXPECT_NEAR(resistor::noise::get_th_v(*d, ac), m * 1.65674712e-23, 1e-31);
        EXPECT_EQ(resistor::noise::get_fn_i(*d, ac), 0.0) << "r given: no flicker source";
    }
    // The instance's noise value scales its sources; 0 must silence the thermal one although the
    // resistance is the same.
    auto* quiet = create<resistor>(instance("rq", "resistor", {{"r", 1000.0}, {"noise", 0.0}}));
    ASSERT_TRUE(set_up(*quiet));
    quiet->init_noise();
    voltaic::solver::results ac(1, 2);
    ac.size = 4;
    ac.allocate_solution_mem();
    quiet->evaluate_noise(ac, voltaic::devices::device_input());
    EXPECT_EQ(resistor::noise::get_th_i(*quiet, ac), 0.0) << "noise 0 adds nothing";
}

TEST_F(resistors, outputs_from_the_solution) {
    auto* d =
        create<resistor>(instance("ro", "resistor", {{"r", 100.0}, {"m", 2.0}}, {}, "a", "b"));
    ASSERT_TRUE(set_up(*d));
    voltaic::solver::results dc(1, 1);
    dc.size = 4;
    dc.allocate_solution_mem();
    dc.solutions[0][d->node(0)] = 3.0;
    dc.solutions[0][d->node(1)] = 1.0;
    using of = resistor::output_funcs;
    // The pins are at 3 and 1, so V = 2. One instance carries 2 / 100 = 0.02 and the pair 0.04,
    // which gives a power of 0.08 and a resistance of 100 / 2 = 50.
    EXPECT_EQ(of::get_voltage(*d, dc), 2.0);
    EXPECT_DOUBLE_EQ(of::get_current(*d, dc), 2.0 * 2.0 / 100.0) << "two resistors";
    EXPECT_DOUBLE_EQ(of::get_reverse_current(*d, dc), -0.04);
    EXPECT_DOUBLE_EQ(of::get_power(*d, dc), 0.08);
    EXPECT_DOUBLE_EQ(of::get_resistance(*d, dc), 50.0);
    // The density stays at the current of one instance, divided by the default width of 1, so m
    // does not enter.
    EXPECT_DOUBLE_EQ(of::get_current_density(*d, dc), 0.02) << "per resistor";
    // The thermal voltage k T / q at 27 C, about 25.9 mV.
    EXPECT_NEAR(of::get_vt(*d, dc), 8.6170869e-5 * 300.15, 1e-15);
    EXPECT_EQ(of::get_dtsh(*d, dc), 0.0);
    EXPECT_EQ(of::get_tsat(*d, dc), 1e30);

    // A 0 ohm probe reads its branch unknown.
    auto* probe =
        create<resistor>(instance("rp", "resistor", {{"r", 0.0}, {"m", 2.0}}, {}, "a", "b"));
    ASSERT_TRUE(set_up(*probe));
    voltaic::solver::results x(1, 1);
    // The branch node is created after the pins' nodes and has the highest index, so the vector is
    // sized from it.
    x.size = probe->node(3) + 1;
    x.allocate_solution_mem();
    x.solutions[0][probe->node(3)] = 0.25;
    // The unknown is the current of one instance, and the output multiplies it by m: 0.25 * 2 =
    // 0.5.
    EXPECT_EQ(of::get_current(*probe, x), 0.5);
    EXPECT_EQ(of::get_power(*probe, x), 0.0);

    // Complex power is V conj(I): a resistor dissipates |V|^2 g whatever the phase.
    auto* unit = create<resistor>(instance("ru", "resistor", {{"r", 1.0}}, {}, "a", "b"));
    ASSERT_TRUE(set_up(*unit));
    voltaic::solver::results ac(1, 2);
    ac.size = 4;
    ac.allocate_solution_mem();
    ac.solutions[0][2 * unit->node(0) + 1] = 1.0; // V = j
    // With g = 1 the current is j as well, and j * conj(j) = 1. Leaving out the conjugate would
    // give -1, which is why the voltage is chosen purely imaginary.
    auto const p = of::get_complex_power(*unit, ac);
    EXPECT_EQ(p.real(), 1.0);
    EXPECT_EQ(p.imag(), 0.0);
}

// Accepted and messages are separate answers: a card may draw a message and still be usable, as
// with a missing tnom, while a tnom at or below absolute zero is refused. The row at exactly
// -273.15 C pins the bound itself as refused.
TEST_F(resistors, model_cards) {
    struct row {
        char const* why;
        params card;
        bool accepted;
        std::vector<std::string> messages;
    };
    row const rows[] = {
        {"r is the scale", {{"r", 2.0}, {"tnom", 27.0}}, true, {}},
        {"no tnom", {{"rsh", 1.0}}, true, {"DEVICE-23"}},
        {"tnom below absolute zero", {{"rsh", 1.0}, {"tnom", -274.0}}, false, {"DEVICE-26"}},
        {"tnom at absolute zero", {{"rsh", 1.0}, {"tnom", -273.15}}, false, {"DEVICE-26"}},
        {"neither rsh, scale nor rth", {{"tnom", 27.0}}, true, {"RESISTOR-3"}},
    };
    int k = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        voltaic_test::message_capture messages;
        bool accepted = false;
        make_model("card" + std::to_string(++k), "resistor", r.card, &accepted);
        EXPECT_EQ(accepted, r.accepted);
        EXPECT_EQ(ids(messages), r.messages);
    }
    // Both narrow and etch are given with different values, so the results show which one is used:
    // 0.2 from narrow, and for the length as well as the width.
    auto* narrow = make_model("narrow", "resistor",
                              {{"rsh", 1.0}, {"etch", 0.1}, {"narrow", 0.2}, {"tnom", 27.0}});
    EXPECT_EQ(narrow->get_double_parameter(resistor::evModWr), 0.2);
    EXPECT_EQ(narrow->get_double_parameter(resistor::evModLr), 0.2);
    auto* scaled = make_model("scaled", "resistor", {{"r", 2.0}, {"tnom", 27.0}});
    // A resistor card's r is kept as the scale factor that the value chain multiplies into the
    // instance's r.
    EXPECT_EQ(scaled->get_double_parameter(resistor::evModScale), 2.0);

    // A tempmax on the command line overrides the cards; the application default does not.
    auto* own = make_model("own", "resistor", {{"rsh", 1.0}, {"tnom", 27.0}, {"tempmax", 80.0}});
    EXPECT_EQ(own->get_double_parameter(resistor::evModTempmax), 80.0);
    // Done after the first card has been read, since that card has to keep its own 80. From here
    // on a new card with the same 80 reads 100.
    osprey::options::instance().find("tempmax")->set_from_text("100", osprey::option::cmdln);
    auto* forced =
        make_model("forced", "resistor", {{"rsh", 1.0}, {"tnom", 27.0}, {"tempmax", 80.0}});
    EXPECT_EQ(forced->get_double_parameter(resistor::evModTempmax), 100.0);
}

// Checks what the device type has entered in the shared tables: its pins, its output flags and
// units, and its parameter names.
TEST_F(resistors, registration) {
    auto const& m = granite::circuit::device_info::manifest::lookup("resistor");
    EXPECT_EQ(m.display_name, "RESISTOR");
    ASSERT_EQ(m.pins.pins.size(), 3U);
    EXPECT_EQ(m.pins.pins[2].terminal, "bulk");
    std::vector<std::string> init;
    // Gathers the names in the map's own order, so the expected list has to be written in that
    // order too.
    for (auto const& [name, entry] : m.real_outputs.parameters) {
        if (entry.out_with_init) {
            init.push_back(name);
        }
    }
    EXPECT_EQ(init, (std::vector<std::string>{"i", "p", "r", "t", "v"}));
    EXPECT_FALSE(m.real_outputs.pin_currents.at("n").out_with_all);
    EXPECT_TRUE(m.complex_outputs.noise_voltages.at("fn").flicker_noise);
    EXPECT_EQ(m.complex_outputs.parameters.at("j").unit, "amps/square");
    EXPECT_EQ(m.real_outputs.parameters.at("j").unit, "amps/width");
    // The type is already in the table, so registering it a second time must fail instead of
    // replacing the entry.
    EXPECT_THROW(resistor::init_device(), granite::circuit::duplicate_device_type);
    // The check above swallows the exception, so the call is made once more to read its text.
    try {
        resistor::init_device();
    } catch (std::exception const& e) {
        EXPECT_STREQ(
            e.what(),
            "granite::circuit::duplicate_device_type: Duplicate device type found: resistor");
    }
    auto const& table = granite::circuit::devices::get_instance_parameter_table("resistor");
    // Two names for one parameter must end at one id: mi is m, and dtemp is trise.
    EXPECT_EQ(table.get_parameter("mi").id, static_cast<std::uint64_t>(resistor::evM));
    EXPECT_EQ(table.get_parameter("dtemp").id, static_cast<std::uint64_t>(resistor::evTrise));
}

// When a resistor is a nonlinear resistor: self-heating asked for with a thermal resistance,
// or a resistance that is an expression of circuit quantities.
TEST_F(resistors, nonlinear_check) {
    struct row {
        char const* why;
        params instance;
        params model;
        std::string kind;
    };
    // An rth above 0 selects the self-heating kind unless heat is 0. The instance's rth is taken
    // before the model's even when it is 0, so a single resistor can opt out of its card's
    // self-heating.
    row const rows[] = {
        {"plain", {{"r", 10.0}}, {}, "resistor"},
        {"rth on the instance", {{"rth", 100.0}}, {}, "nonlinear_resistor"},
        {"rth with heat off", {{"rth", 100.0}, {"heat", 0.0}}, {}, "resistor"},
        {"rth on the model", {}, {{"rth", 100.0}}, "nonlinear_resistor"},
        {"the instance's rth 0 wins", {{"rth", 0.0}}, {{"rth", 100.0}}, "resistor"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // The check works on raw parameter scopes and returns the name of the kind, so no device
        // is created here.
        granite::scope inst;
        granite::scope card;
        for (auto const& [k, v] : r.instance) {
            inst.set_param(k, v, false);
        }
        for (auto const& [k, v] : r.model) {
            card.set_param(k, v, false);
        }
        EXPECT_EQ(granite::circuit::devices::run_nonlinear_check("resistor", inst, card), r.kind);
    }
}

} // namespace

namespace {

// The whole topology check over resistors placed in the graph as the expansion places them,
// their bulks removed as unneeded first: every resistor still joins its two nets, in the
// links the reach from ground is read from and in the conducting ones.
TEST_F(resistors, the_check_joins_each_resistors_two_nets) {
    struct placed {
        char const* name;
        char const* p;
        char const* n;
    };
    struct case_ {
        char const* what;
        std::vector<placed> resistors;
        std::vector<std::pair<char const*, char const*>> joined; // both ways
        // Nets that appear in the link maps, ground included: the chain over a, b, c and 0 has 4.
        std::size_t linked_nets;
    };
    std::vector<case_> const cases = {
        {"one to ground", {{"r1", "a", "0"}}, {{"a", "0"}}, 2},
        {"a chain",
         {{"r1", "a", "b"}, {"r2", "b", "c"}, {"r3", "c", "0"}},
         {{"a", "b"}, {"b", "c"}, {"c", "0"}},
         4},
        {"a shorted one beside", {{"r1", "a", "0"}, {"r2", "a", "a"}}, {{"a", "0"}}, 2},
        {"parallel", {{"r1", "a", "0"}, {"r2", "0", "a"}}, {{"a", "0"}}, 2},
    };
    for (case_ const& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the fixture's circuit for each case, so nets and devices of the case before do
        // not add to the counts. The unnamed top-level subcircuit is added before any instance is
        // placed.
        circuit = std::make_unique<granite::circuit::flattened>();
        circuit->add_subcircuit("", granite::circuit::subcircuit());
        std::map<std::string, granite::circuit::id> nets;
        granite::circuit::topology::graph& g = circuit->get_topology_graph();
        std::vector<granite::circuit::topology::graph::removal> bulks;
        for (placed const& r : c.resistors) {
            auto* d = create<resistor>(instance(r.name, "resistor", {{"r", 1e3}}, {}, r.p, r.n));
            ASSERT_NE(d, nullptr);
            // Net names are turned into ids as the devices are created; a net shared by two
            // resistors is simply written twice with the same id.
            nets[r.p] = d->node_id(0);
            nets[r.n] = d->node_id(1);
            g.add_device(d->get_id(), d);
            for (std::uint64_t k = 0; k < 3; ++k) {
                g.add_connection(d->get_id(),
                                 k == 0   ? "p"
                                 : k == 1 ? "n"
                                          : "b",
                                 d->node_id(k), true);
            }
            // Removals are collected while devices are added and carried out together once the
            // graph is complete.
            for (auto const& pin : d->get_unneeded_pins().pins) {
                bulks.push_back({pin.device, pin.pin, pin.node});
            }
        }
        g.remove_connections(bulks, true);
        granite::circuit::topology::check check;
        auto const& found = check.check_topology(g, circuit->get_nodes());
        // Each case has a path of resistors to ground from all its nets, so neither finding may
        // appear.
        EXPECT_FALSE(found.has(granite::circuit::topology::check_results::ground_path));
        EXPECT_FALSE(found.has(granite::circuit::topology::check_results::dc_path));
        auto const net = [&nets](char const* name) { return nets.at(name); };
        for (auto const& [a, b] : c.joined) {
            // Both maps must have the link in both directions. The two counts come before at(), so
            // a missing net fails with its name instead of throwing.
            for (auto* links : {&check.net_links, &check.dc_links}) {
                ASSERT_EQ(links->count(net(a)), 1U) << a;
                ASSERT_EQ(links->count(net(b)), 1U) << b;
                EXPECT_EQ(links->at(net(a)).count(net(b)), 1U) << a << " to " << b;
                EXPECT_EQ(links->at(net(b)).count(net(a)), 1U) << b << " to " << a;
            }
        }
        // A resistor from a to a, or a second one in parallel, brings in no further net, so those
        // cases stay at 2.
        EXPECT_EQ(check.net_links.size(), c.linked_nets);
        EXPECT_EQ(check.dc_links.size(), c.linked_nets);
    }
}

// The values a plain resistor, capacitor or inductor never reads after set-up are held only once
// one of them is set to anything but its default; until then they read as the table's defaults,
// given or not, through the same interface.
TEST_F(resistors, values_beyond_the_plain_element_are_held_only_when_set) {
    using voltaic::plugin::device::capacitor;
    using voltaic::plugin::device::inductor;
    struct row {
        char const* why;
        char const* kind;
        std::uint64_t id;
        double value;
        bool given;
        bool held; // the element holds its further values afterwards
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // The value decides whether the block is made, not the given mark: a width of 1 equals the
    // default and is merely marked, while a width of 0 is held although it is not given. Values
    // that every element keeps, such as r, temp and m, never need the block. The comparison has to
    // tell -0 from 0, and NaN matches no default.
    row const rows[] = {
        {"an ungiven default writes nothing", "resistor", resistor::evTc1, 0.0, false, false},
        {"a given default is marked, not held", "resistor", resistor::evW, 1.0, true, false},
        {"a value of a plain resistor's own", "resistor", resistor::evR, 5.0, true, false},
        {"temp is every resistor's", "resistor", resistor::evTemp, 50.0, false, false},
        {"m is every resistor's", "resistor", resistor::evM, 4.0, true, false},
        {"a given thermal resistance", "resistor", resistor::evRth, 100.0, true, true},
        {"an ungiven width from a model", "resistor", resistor::evW, 0.0, false, true},
        {"the last id", "resistor", resistor::evPparam, 2.0, true, true},
        {"-0 is not the default 0", "resistor", resistor::evTc2, -0.0, false, true},
        {"NaN is no default", "resistor", resistor::evTrise, nan, false, true},
        {"an initial condition", "capacitor", capacitor::evIc, 1.5, true, true},
        {"a given default area", "capacitor", capacitor::evArea, 1.0, true, false},
        {"the capacitance is every capacitor's", "capacitor", capacitor::evC, 2e-12, true, false},
        {"pparam", "capacitor", capacitor::evPparam, 0.5, false, true},
        {"an initial current", "inductor", inductor::evIc, 1e-3, true, true},
        {"the inductance is every inductor's", "inductor", inductor::evL, 2e-9, true, false},
        {"a given default trise", "inductor", inductor::evTrise, 0.0, true, false},
    };
    int k = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string const kind = r.kind;
        std::string const name = kind + std::to_string(++k);
        voltaic::devices::device* d = nullptr;
        if (kind == "resistor") {
            d = create<resistor>(instance(name, r.kind, {{"r", 10.0}}));
        } else if (kind == "capacitor") {
            d = create<capacitor>(instance(name, r.kind, {{"c", 1e-12}}));
        } else {
            d = create<inductor>(instance(name, r.kind, {{"l", 1e-9}}, {}, "a", "b"));
        }
        ASSERT_NE(d, nullptr);
        // The question is put to the concrete class, so the base pointer is cast back. The last
        // cast is to a reference and throws if the device is none of the three.
        auto const held = [d] {
            if (auto const* res = dynamic_cast<resistor const*>(d)) {
                return res->holds_extra_values();
            }
            if (auto const* cap = dynamic_cast<capacitor const*>(d)) {
                return cap->holds_extra_values();
            }
            return dynamic_cast<inductor const&>(*d).holds_extra_values();
        };
        EXPECT_FALSE(held()) << "set up from the table alone";
        // Every value reads its table default, or the netlist's where given.
        for (auto const& e : d->get_parameter_table()->get_plain_parameters()) {
            if (e.type != granite::circuit::parameter::evReal) {
                continue;
            }
            // Given parameters are left out because they hold the netlist's value, such as the 10
            // ohm of the resistor.
            if (!d->is_given(e.p->id)) {
                EXPECT_EQ(d->get_value(e.p->id), e.p->get_default<double>()) << e.p->name;
            }
        }
        // Taken before the write, so that any growth afterwards comes from the block.
        std::int64_t const plain_bytes = d->get_dev_mem_usage();
        bool const was_given = d->is_given(r.id);
        d->set_value(r.id, r.value, r.given);
        EXPECT_EQ(held(), r.held);
        // A mark already set by the netlist counts as well; the write is not expected to clear it.
        EXPECT_EQ(d->is_given(r.id), r.given || was_given);
        double const read = d->get_value(r.id);
        if (std::isnan(r.value)) {
            EXPECT_TRUE(std::isnan(read));
        } else {
            EXPECT_EQ(read, r.value);
            // Needed beside the comparison above, because -0 == 0 is true and a lost sign would go
            // unnoticed.
            EXPECT_EQ(std::signbit(read), std::signbit(r.value));
        }
        // The memory report counts the block it holds.
        EXPECT_EQ(d->get_dev_mem_usage() > plain_bytes, r.held);
    }
    // Beyond the ids, the given bits and the values fail as before.
    auto* plain = create<resistor>(instance("rbad", "resistor", {{"r", 10.0}}));
    // A given write fails in the bitset, so the mark is set before the value is stored; an ungiven
    // one skips the mark and fails at the array. The expected texts are the opening words of the
    // standard library's own messages and so depend on which library is used.
    for (auto const& [why, call, text] :
         std::vector<std::tuple<char const*, std::function<void()>, char const*>>{
             {"is_given", [&] { static_cast<void>(plain->is_given(11)); }, "bitset::test"},
             {"given set", [&] { plain->set_value(11, 1.0, true); }, "bitset::set"},
             {"get_value", [&] { static_cast<void>(plain->get_value(11)); }, "array::at"},
             {"ungiven set", [&] { plain->set_value(12, 1.0, false); }, "array::at"},
         }) {
        SCOPED_TRACE(why);
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (std::out_of_range const& e) {
            // rfind with position 0 asks whether the message starts with the text; the rest of it
            // is left open.
            EXPECT_EQ(std::string(e.what()).rfind(text, 0), 0U) << e.what();
        }
    }
    // The rejected writes must not have made the block on their way to failing.
    EXPECT_FALSE(plain->holds_extra_values());
}

// The operating-point current and the branch form's slots lie in the block of the further
// values, made only for a resistor that reads them: a plain resistor keeps none of them, even
// after a DC point; the branch form points its stamps there; a sheet resistor (the flicker
// source) keeps the current of one instance.
TEST_F(resistors, working_values_only_where_they_are_read) {
    make_model("sheet", "resistor", {{"rsh", 100.0}, {"tnom", 27.0}});
    struct row {
        char const* name;
        params values;
        char const* model;
        bool holds;     // after set-up and a DC point
        double current; // of one instance at V(p) = 2, V(n) = 0 (branch: I = 0.25)
    };
    // With 2 V across it, the sheet row carries 2 / (100 * 10 / 2) = 0.004. The last row holds the
    // block because of its tc1, and at 27 C that coefficient changes nothing: 2 / 80 = 0.025. The
    // first two rows read 0 although current flows, since they have nowhere to keep it. With m = 3
    // the branch row still reports 0.25, the current of one instance.
    row const rows[] = {
        {"rw1", {{"r", 50.0}}, "", false, 0.0},
        {"rw2", {{"r", 50.0}, {"m", 4.0}}, "", false, 0.0},
        {"rw3", {{"r", 0.0}}, "", true, 0.25},
        {"rw4", {{"r", 0.0}, {"m", 3.0}}, "", true, 0.25},
        {"rw5", {{"l", 10.0}, {"w", 2.0}}, "sheet", true, 2.0 / 500.0},
        {"rw6", {{"r", 80.0}, {"tc1", 0.01}}, "", true, 2.0 / 80.0},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.name);
        auto* d = create<resistor>(instance(r.name, "resistor", r.values, r.model, "a", "b"));
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(set_up(*d, 300.15));
        std::vector<double> x(64, 0.0);
        // The solution is handed over below as a bare pointer without a length, so the indices are
        // checked against the vector here.
        ASSERT_LT(d->node(0), x.size());
        x[d->node(0)] = 2.0;
        if (d->small_resistance()) {
            ASSERT_LT(d->node(3), x.size());
            x[d->node(3)] = 0.25;
            ASSERT_EQ(d->linear_stamps.size(), 3U);
            EXPECT_EQ(*d->linear_stamps[0]->value, 1.0) << "the branch row";
            EXPECT_EQ(*d->linear_stamps[2]->value, -d->effective_resistance())
                << "the branch diagonal";
        }
        voltaic::devices::device_input const input;
        d->accept_dcpoint(x.data(), input);
        EXPECT_EQ(d->holds_extra_values(), r.holds);
        EXPECT_DOUBLE_EQ(d->instance_current(), r.current);
        // Preprocessing again starts the current over.
        ASSERT_TRUE(d->preprocess(300.15, circuit.get()).all_true);
        EXPECT_EQ(d->instance_current(), 0.0);
        // Clearing the current does not give the block back, nor does it make one for a plain
        // resistor.
        EXPECT_EQ(d->holds_extra_values(), r.holds);
    }
}

// A copy holds what the original holds, and owns it: changing one leaves the other.
TEST_F(resistors, copies_with_and_without_the_further_values) {
    // One original without the block and one with it; tc1 and l are the values that call for it in
    // the second.
    auto* plain = create<resistor>(instance("rc1", "resistor", {{"r", 20.0}, {"m", 2.0}}));
    auto* sheet =
        create<resistor>(instance("rc2", "resistor", {{"r", 20.0}, {"tc1", 0.01}, {"l", 3.0}}));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(sheet, nullptr);
    for (resistor* original : {plain, sheet}) {
        SCOPED_TRACE(original->get_name());
        resistor copy(*original);
        EXPECT_EQ(copy.holds_extra_values(), original->holds_extra_values());
        // Goes over each real parameter, in the block or not, so a value dropped by the copy shows
        // up with its id.
        for (std::uint64_t id = 0; id < resistor::evRealCount; ++id) {
            EXPECT_EQ(copy.get_value(id), original->get_value(id)) << id;
            EXPECT_EQ(copy.is_given(id), original->is_given(id)) << id;
        }
        // Setting l makes a block in the copy of the plain resistor and changes the existing one
        // in the other. If the copy shared its block with the original, the next check on the
        // original would read 7.
        copy.set_value(resistor::evL, 7.0, true);
        EXPECT_EQ(copy.get_value(resistor::evL), 7.0);
        EXPECT_NE(original->get_value(resistor::evL), 7.0);
        // The second resistor had l = 3 from the netlist, the first had none; neither mark may
        // follow the copy's.
        EXPECT_EQ(original->is_given(resistor::evL), original == sheet);
        // Assignment replaces what was held, either way.
        resistor assigned(*sheet);
        // The target starts with a block. Assigning the plain resistor has to drop it, and
        // assigning the other has to replace its contents.
        assigned = *original;
        EXPECT_EQ(assigned.holds_extra_values(), original->holds_extra_values());
        EXPECT_EQ(assigned.get_value(resistor::evTc1), original->get_value(resistor::evTc1));
        EXPECT_EQ(assigned.get_value(resistor::evM), original->get_value(resistor::evM));
    }
    // Set up, the copy computes what the original does.
    resistor copy(*sheet);
    // The original goes through the whole set-up, while the copy is only preprocessed, which is
    // enough to work out the resistance. 310.15 K is 10 degrees above nominal: 20 * (1 + 0.01 *
    // 10) = 22.
    ASSERT_TRUE(set_up(*sheet, 310.15));
    ASSERT_TRUE(copy.preprocess(310.15, circuit.get()).all_true);
    EXPECT_EQ(copy.effective_resistance(), sheet->effective_resistance());
    EXPECT_NEAR(copy.effective_resistance(), 22.0, 1e-9) << "tc1 0.01 over 10 K";
}

} // namespace

namespace {

// The bits of a double, so that a comparison fails on any difference (also -0 against 0).
std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

// A solution of uneven values at every node up to the resistor's highest, both signs.
voltaic::solver::results solution_for(resistor const& d, double seed) {
    std::uint64_t top = 0;
    for (std::uint64_t k = 0; k < 4; ++k) {
        // After the stamp visit the conductance form has three indices, so slot 3 is tested
        // against the list's size before it is read.
        top = std::max(top, k < d.node_indices.size() ? d.node(k) : 0);
    }
    voltaic::solver::results x(1, 1);
    x.size = top + 1;
    x.allocate_solution_mem();
    for (std::uint64_t i = 0; i <= top; ++i) {
        // Scaling the angle by the index gives neighbouring nodes different values. Index 0 gets
        // one too, about 0.84 for seed 0.3, so ground is not a special case in the comparison.
        x.solutions[0][i] = std::sin(seed * static_cast<double>(i + 1)) * 3.7 / (1.0 + seed);
    }
    return x;
}

} // namespace

// The direct forms of the current and power readers give the plain readers' values to the bit
// for every resistor of the plain kind, also after preprocessing again at another temperature;
// the derived kinds keep the plain readers.
TEST_F(resistors, direct_readers_give_the_plain_readers_values) {
    using of = resistor::output_funcs;
    make_model("mrs", "resistor", {{"rsh", 100.0}, {"tc1", 2e-3}, {"tnom", 27.0}});
    struct kind {
        std::string label;
        std::string name;
        params values;
        std::string model;
        std::string p;
        std::string n;
        // Whether the 0 ohm form is expected, and with it a reader that offers no factor to copy.
        bool branch;
    };
    std::vector<kind> const kinds = {
        {"plain", "r1", {{"r", 1234.5}}, "", "a", "b", false},
        {"to ground", "r2", {{"r", 33.0}}, "", "a", "0", false},
        {"temperature coefficients",
         "r3",
         {{"r", 1000.0}, {"tc1", 1.5e-3}, {"tc2", 2e-6}, {"temp", 85.0}},
         "",
         "a",
         "b",
         false},
        {"multiplicity", "r4", {{"r", 470.0}, {"m", 3.0}}, "", "b", "a", false},
        {"sheet model with trise",
         "r5",
         {{"l", 10.0}, {"w", 2.0}, {"trise", 7.0}},
         "mrs",
         "a",
         "b",
         false},
        {"of a subcircuit instance",
         "x1.r6",
         {{"r", 2.2e3}, {"m", 2.0}},
         "",
         "x1.in",
         "x1.out",
         false},
        {"0 ohm probe (branch form) with multiplicity",
         "r7",
         {{"r", 0.0}, {"m", 2.0}},
         "",
         "a",
         "b",
         true},
    };
    for (kind const& k : kinds) {
        SCOPED_TRACE(k.label);
        auto* d = create<resistor>(instance(k.name, "resistor", k.values, k.model, k.p, k.n));
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(set_up(*d));
        ASSERT_EQ(d->small_resistance(), k.branch);
        voltaic::output::direct_real_reader current;
        voltaic::output::direct_real_reader power;
        // The direct form is looked up from the plain reader's own address together with the
        // device, and the record is filled in place.
        ASSERT_TRUE(voltaic::output::resolve_direct_reader(&of::get_current, *d, current));
        ASSERT_TRUE(voltaic::output::resolve_direct_reader(&of::get_power, *d, power));
        EXPECT_EQ(current.device, d);
        using shape = voltaic::output::direct_real_reader;
        // A conductance is described by two nodes and a factor, which a table can evaluate by
        // itself. The branch form is opaque: it can only be read through the record's function.
        EXPECT_EQ(current.shape, k.branch ? shape::evOpaque : shape::evScaledDifference);
        EXPECT_EQ(power.shape, k.branch ? shape::evOpaque : shape::evScaledSquare);
        // What a table computes from the shape and its copy of the factor.
        auto from_copy = [](shape const& r, voltaic::solver::results const& x) {
            double const v = x.solutions[0][r.nodes[0]] - x.solutions[0][r.nodes[1]];
            // The grouping matters. (v * v) * factor can round differently in the last bit, and
            // the results are compared bit by bit.
            return r.shape == shape::evScaledSquare ? v * (v * r.factor) : v * r.factor;
        };
        // The first pass uses the state left by set-up; the second preprocesses again before it
        // compares.
        for (double kelvin : {300.15, 400.0}) {
            if (kelvin != 300.15) {
                // Preprocessing again changes R: the direct forms read it where it is kept,
                // and the epoch moves so that copies of the factor are taken again.
                std::uint64_t const before = voltaic::output::direct_reader_epoch();
                ASSERT_TRUE(d->apply_param_change(*circuit, kelvin, true).all_true);
                // A holder of a copied factor learns from the changed epoch that it must resolve
                // again, so each applied change has to move it.
                EXPECT_NE(voltaic::output::direct_reader_epoch(), before);
                double const stale = current.factor;
                ASSERT_TRUE(voltaic::output::resolve_direct_reader(&of::get_current, *d, current));
                ASSERT_TRUE(voltaic::output::resolve_direct_reader(&of::get_power, *d, power));
                // Asked of the sheet model alone, because it is the one whose R must move with the
                // circuit: the resistor with its own coefficients has a fixed temp of 85, and the
                // others have no coefficients.
                if (k.model == "mrs") {
                    EXPECT_NE(current.factor, stale) << "the model's tc1 moves R";
                }
            }
            for (double seed : {0.3, 1.7, 5.1}) {
                auto const x = solution_for(*d, seed);
                double const i = of::get_current(*d, x);
                double const p = of::get_power(*d, x);
                // The record is passed to its own function, which finds the device or the nodes
                // and factor in it.
                EXPECT_EQ(bits(current.read(current, x)), bits(i)) << kelvin << " " << seed;
                EXPECT_EQ(bits(power.read(power, x)), bits(p)) << kelvin << " " << seed;
                if (!k.branch) {
                    EXPECT_EQ(bits(from_copy(current, x)), bits(i)) << kelvin << " " << seed;
                    EXPECT_EQ(bits(from_copy(power, x)), bits(p)) << kelvin << " " << seed;
                }
                // Guards the comparison itself: two readers that both returned 0 would agree
                // without showing anything.
                EXPECT_NE(i, 0.0);
            }
        }
    }

    // The other readers have no direct form.
    auto* d = create<resistor>(instance("r8", "resistor", {{"r", 10.0}}));
    ASSERT_TRUE(set_up(*d));
    voltaic::output::direct_real_reader none;
    // Filled with a working function first, so that a null afterwards proves the record was
    // cleared and not just left as it was.
    none.read = [](voltaic::output::direct_real_reader const&, voltaic::solver::results const&) {
        return 1.0;
    };
    EXPECT_FALSE(voltaic::output::resolve_direct_reader(&of::get_voltage, *d, none));
    EXPECT_EQ(none.read, nullptr) << "a declined record is cleared";
}

// A derived kind may compute its current in another way, so the base class's shortcut must be
// declined for it even though the same reader functions accept the object.
TEST_F(resistors, derived_kinds_keep_the_plain_readers) {
    using of = resistor::output_funcs;
    auto* b = create<voltaic::plugin::device::bias_resistor>(
        instance("rb1", "bias_resistor", {{"op", 1.0}, {"tr", 5.0}}));
    ASSERT_NE(b, nullptr);
    // The device is fully set up before it is asked, so the refusal below comes from its kind and
    // not from a missing step.
    ASSERT_TRUE(set_up(*b));
    voltaic::output::direct_real_reader r;
    EXPECT_FALSE(voltaic::output::resolve_direct_reader(&of::get_current, *b, r));
    EXPECT_FALSE(voltaic::output::resolve_direct_reader(&of::get_power, *b, r));
    EXPECT_EQ(r.read, nullptr);
}
