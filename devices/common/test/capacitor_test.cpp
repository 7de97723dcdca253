// The capacitor: the capacitance from the value or the junction geometry, its limits and
// messages, the one dynamic stamp, the initial condition it records, and its outputs.
#include "passive_fixture.h"

#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/results.h>

#include <granite/circuit/flattened/device_info/manifest.h>

#include <cmath>
#include <numbers>

using namespace passive_test;
using voltaic::plugin::device::capacitor;

namespace {

// Drives linear capacitors through creation, set-up and parameter changes, and compares what they
// compute, stamp, report and output with hand-worked numbers. Most tests build an instance record,
// sometimes with a model card, create the device from it, and run set-up before looking at stamps
// or outputs. Message captures are opened just before the step under test, so a comparison covers
// the messages from that point on. The last two tests bring in resistors and an inductor as well,
// because they follow what becomes of an instance's parameter scope once a device has read it.
class capacitors : public passive_circuit {};

// Each row is one instance, with a model card where the row has one. The message list is compared
// as a whole and in order, so an extra message fails a row as surely as a missing one.
TEST_F(capacitors, value_geometry_and_limits) {
    struct row {
        char const* why;
        params instance;
        params model;
        bool allow_negative = false;
        bool ok = true;
        // Zero means the row has no capacitance to compare, which suits the rows whose geometry is
        // refused. The negative and below-absolute-zero rows do give a value, so the capacitance
        // is checked there although set-up may fail.
        double c = 0.0; // one instance
        std::vector<std::string> messages;
    };
    // Worked values: tc1 0.01 over the 100 degrees from 27 C to 127 C gives a factor 1 + 0.01 *
    // 100 = 2. With l 10, w 5 and narrow 0.1 the area is 9.9 * 4.9 = 48.51, so cj 1e-15 gives
    // 4.851e-14 and cj 0.1 gives 4.851, past one farad. With narrow equal to l the effective
    // length is zero, which is refused.
    row const rows[] = {
        {"plain", {{"c", 1e-12}}, {}, false, true, 1e-12, {}},
        {"pparam", {{"c", 1e-12}, {"pparam", 3.0}}, {}, false, true, 3e-12, {}},
        {"tc1 0.01 at 127 C",
         {{"c", 1e-12}, {"tc1", 0.01}, {"temp", 127.0}},
         {},
         false,
         true,
         2e-12,
         {}},
        {"junction area and sidewall",
         {{"l", 10.0}, {"w", 5.0}},
         {{"cj", 1e-15}, {"cjsw", 0.0}, {"narrow", 0.1}},
         false,
         true,
         4.851e-14,
         {}},
        {"above one farad",
         {{"l", 10.0}, {"w", 5.0}},
         {{"cj", 1e-1}, {"narrow", 0.1}},
         false,
         true,
         4.851,
         {"CAPACITOR-5"}},
        {"c and geometry",
         {{"c", 1e-12}, {"l", 10.0}},
         {{"cj", 1e-15}},
         false,
         false,
         0.0,
         {"CAPACITOR-2"}},
        {"geometry without l", {{"w", 2.0}}, {{"cj", 1e-15}}, false, false, 0.0, {"CAPACITOR-9"}},
        {"narrow equal to l",
         {{"l", 0.5}, {"w", 5.0}},
         {{"cj", 1e-15}, {"narrow", 0.5}},
         false,
         false,
         0.0,
         {"DEVICE-19"}},
        {"area without perimeter",
         {{"area", 10.0}, {"l", 2.0}},
         {{"cj", 1e-15}},
         false,
         false,
         0.0,
         {"CAPACITOR-3"}},
        {"negative, not allowed", {{"c", -1e-12}}, {}, false, false, -1e-12, {"DEVICE-20"}},
        {"negative, allowed", {{"c", -1e-12}}, {}, true, true, -1e-12, {"DEVICE-20"}},
        {"below absolute zero",
         {{"c", 1e-12}, {"temp", -300.0}},
         {},
         false,
         false,
         1e-12,
         {"DEVICE-20"}},
    };
    int k = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // Set for each row, so that the permission given to one row does not carry over to the
        // next.
        set<bool>("allow_neg_rlc", r.allow_negative);
        std::string const name = "c" + std::to_string(++k);
        std::string model;
        if (!r.model.empty()) {
            model = "m" + name;
            params card = r.model;
            // Fixes the card's reference temperature at 27 C. A card that names none draws
            // DEVICE-23, as the model card test below shows.
            card.emplace_back("tnom", 27.0);
            make_model(model, "capacitor", card);
        }
        // Opened after the card is made, so that only messages from creating and setting up the
        // instance are compared.
        voltaic_test::message_capture messages;
        auto* d = create<capacitor>(instance(name, "capacitor", r.instance, model));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(set_up(*d), r.ok);
        EXPECT_EQ(ids(messages), r.messages);
        if (r.c != 0.0) {
            // The tolerance is relative, one part in 1e9, since the rows run from 1e-12 to nearly
            // 5 farads.
            EXPECT_NEAR(d->instance_capacitance(), r.c, 1e-9 * std::fabs(r.c));
        }
        if (r.ok) {
            // A capacitor that sets up has a single stamp, and it belongs to the dynamic part of
            // the system.
            ASSERT_EQ(d->linear_stamps.size(), 1U);
            EXPECT_EQ(d->linear_stamps[0]->kind, voltaic::stamp_id::linear_dynamic);
        }
    }
}

// The stamp carries m times the capacitance, 4 * 1e-12 = 4e-12, while the c parameter stays at
// 1e-12. Folding m into the stored parameter would multiply it in again at each preprocessing.
TEST_F(capacitors, multiplicity_is_applied_once) {
    auto* d = create<capacitor>(instance("cm", "capacitor", {{"c", 1e-12}, {"m", 4.0}}));
    ASSERT_TRUE(set_up(*d));
    EXPECT_DOUBLE_EQ(*d->linear_stamps[0]->value, 4e-12);
    EXPECT_EQ(d->get_value(capacitor::evC), 1e-12) << "c reads the netlist's value";
    // Away from the first temperature and back again. If m were applied to an already scaled
    // value, the stamp would read 16e-12 after one change and 64e-12 after two.
    for (double kelvin : {350.0, 300.15}) {
        ASSERT_TRUE(d->apply_param_change(*circuit, kelvin, true).all_true);
    }
    EXPECT_DOUBLE_EQ(*d->linear_stamps[0]->value, 4e-12) << "m once after repeated preprocessing";
    EXPECT_DOUBLE_EQ(capacitor::output_funcs::get_capacitance(*d, voltaic::solver::results()),
                     4e-12);
}

// With both pins on node a the device sets up successfully but adds no stamp.
TEST_F(capacitors, both_pins_on_one_node) {
    voltaic_test::message_capture messages;
    auto* d = create<capacitor>(instance("cs", "capacitor", {{"c", 1e-12}}, {}, "a", "a"));
    ASSERT_TRUE(set_up(*d));
    EXPECT_TRUE(d->shorted());
    EXPECT_TRUE(d->linear_stamps.empty());
    // Asks for the report on a node that has no stamp. The shorted capacitor touches node a
    // without stamping it, and still no message may come out.
    d->print_node_without_stamp({{d->node(0), "a"}});
    EXPECT_TRUE(messages.seen.empty());
}

// Four capacitors lie across the same node pair, and the order of the calls matters, since each
// one meets the value left by the one before it.
TEST_F(capacitors, initial_conditions_and_their_conflicts) {
    auto* c1 = create<capacitor>(instance("c1", "capacitor", {{"ic", 1.0}}, {}, "a", "b"));
    auto* c2 = create<capacitor>(instance("c2", "capacitor", {{"ic", 2.0}}, {}, "a", "b"));
    auto* c3 = create<capacitor>(instance("c3", "capacitor", {{"ic", -2.0}}, {}, "b", "a"));
    auto* c4 = create<capacitor>(instance("c4", "capacitor", {{"ic", 3.0}}, {}, "a", "b"));
    for (auto* c : {c1, c2, c3, c4}) {
        ASSERT_TRUE(set_up(*c));
    }
    voltaic::solver::initial_values values;
    voltaic_test::message_capture messages;
    c1->get_initial_conditions(values);
    EXPECT_TRUE(messages.seen.empty());
    // c2 asks for 2 V where c1 recorded 1 V. The clash is reported as IC-5, and the new value
    // replaces the old one: c3 below agrees with 2 V, not with 1 V.
    c2->get_initial_conditions(values);
    ASSERT_EQ(ids(messages), std::vector<std::string>{"IC-5"});
    EXPECT_EQ(messages.seen[0].args[1], "c1") << "names the device that set it";
    // c3 is connected from b to a with -2 V, which is the same as +2 V from a to b. The comparison
    // has to take the pin order into account, or this would count as a second conflict.
    c3->get_initial_conditions(values);
    EXPECT_EQ(messages.seen.size(), 1U) << "the same voltage with the pins swapped";

    std::uint64_t const a = c1->node(0);
    std::uint64_t const b = c1->node(1);
    // Replaces the recorded value with one entered under the name initial_condition instead of a
    // device's. The clash with c4 is then reported as IC-4, not IC-5, and c4's value still wins.
    values.set_ic_voltage(a, b, 5.0, "initial_condition", voltaic::solver::initial_values::native);
    c4->get_initial_conditions(values);
    EXPECT_EQ(ids(messages), (std::vector<std::string>{"IC-5", "IC-4"}));
    auto const entry =
        values.voltages.find(voltaic::solver::node_pair{std::max(a, b), std::min(a, b), 1.0});
    // An entry is keyed with the larger node index first, so its sign depends on the numbering. If
    // a has the larger index, c4's 3 V is stored as 3.0; if b has, it is stored as the voltage
    // from b to a, -3.0.
    ASSERT_NE(entry, values.voltages.end());
    EXPECT_EQ(entry->second.text, "c4");
    EXPECT_EQ(entry->second.value, a >= b ? 3.0 : -3.0);
}

TEST_F(capacitors, outputs) {
    auto* d =
        create<capacitor>(instance("co", "capacitor", {{"c", 1e-9}, {"m", 2.0}}, {}, "a", "b"));
    ASSERT_TRUE(set_up(*d));
    voltaic::solver::results dc(1, 1);
    // The size has to be set before the memory is allocated, because the solution vector is then
    // written by node index.
    dc.size = 3;
    dc.allocate_solution_mem();
    dc.solutions[0][d->node(0)] = 1.0;
    using of = capacitor::output_funcs;
    // Outputs cover the m devices together: 2 * 1e-9 = 2e-9 F, and with 1 V across the pins the
    // charge is 2e-9 C. The thermal voltage is kT/q at 300.15 K, about 25.86 mV.
    EXPECT_DOUBLE_EQ(of::get_capacitance(*d, dc), 2e-9);
    EXPECT_DOUBLE_EQ(of::get_charge(*d, dc), 2e-9);
    EXPECT_EQ(of::get_current(*d, dc), 0.0) << "no derivative in DC";
    EXPECT_NEAR(of::get_vt(*d, dc), 0.025864, 1e-6);

    auto* ac_cap = create<capacitor>(instance("ca", "capacitor", {{"c", 1e-6}}, {}, "a", "b"));
    ASSERT_TRUE(set_up(*ac_cap));
    voltaic::solver::results ac(1, 2);
    ac.size = 3;
    ac.allocate_solution_mem();
    ac.omega = 2.0 * std::numbers::pi;
    // A complex solution keeps two numbers for each node, the real part at twice the node's index,
    // so this sets V(a) to 1 + 0j.
    ac.solutions[0][2 * ac_cap->node(0)] = 1.0;
    auto const i = of::get_complex_current(*ac_cap, ac);
    EXPECT_EQ(i.real(), 0.0);
    // I = j * omega * C * V = j * 2 pi * 1e-6, about 6.2832e-6 and purely imaginary. The reverse
    // current has the opposite sign, and the power V conj(I) has a negative imaginary part because
    // of the conjugate.
    EXPECT_NEAR(i.imag(), 6.2832e-6, 1e-10);
    EXPECT_NEAR(of::get_complex_reverse_current(*ac_cap, ac).imag(), -6.2832e-6, 1e-10);
    EXPECT_NEAR(of::get_complex_charge(*ac_cap, ac).real(), 1e-6, 1e-18);
    EXPECT_NEAR(of::get_complex_power(*ac_cap, ac).imag(), -6.2832e-6, 1e-10) << "V conj(I)";
}

TEST_F(capacitors, model_cards_and_registration) {
    struct row {
        char const* why;
        params card;
        bool accepted;
        std::vector<std::string> messages;
    };
    // A capacitance parameter counts by being given, not by its value: cj 0 is enough, while a
    // card with tnom alone is refused. Without tnom the card is accepted with a message. The two
    // low temperatures lie on either side of -273.15 C, so -273.14 still passes.
    row const rows[] = {
        {"only tnom", {{"tnom", 27.0}}, false, {"CAPACITOR-1"}},
        {"cj 0 given counts", {{"tnom", 27.0}, {"cj", 0.0}}, true, {}},
        {"no tnom", {{"cox", 1e-15}}, true, {"DEVICE-23"}},
        {"tnom -274", {{"cj", 1e-15}, {"tnom", -274.0}}, false, {"DEVICE-26"}},
        {"tnom -273.14", {{"cj", 1e-15}, {"tnom", -273.14}}, true, {}},
    };
    int k = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        voltaic_test::message_capture messages;
        bool accepted = false;
        make_model("cap" + std::to_string(++k), "capacitor", r.card, &accepted);
        EXPECT_EQ(accepted, r.accepted);
        EXPECT_EQ(ids(messages), r.messages);
    }
    auto const& m = granite::circuit::device_info::manifest::lookup("capacitor");
    std::vector<std::string> init;
    // Collects the outputs flagged to be written with the initial point. The comparison that
    // follows fixes both the set and its order.
    for (auto const& [name, entry] : m.real_outputs.parameters) {
        if (entry.out_with_init) {
            init.push_back(name);
        }
    }
    EXPECT_EQ(init, (std::vector<std::string>{"c", "i", "v"}));
    EXPECT_EQ(m.complex_outputs.aliases.at("vstress"), "v");
    EXPECT_TRUE(m.real_outputs.aliases.empty());

    granite::scope inst;
    granite::scope card;
    // The check looks at the instance and the card and returns the kind to use. A nonzero vc2 on
    // the card alone is enough to select the nonlinear kind.
    card.set_param("vc2", 0.001, false);
    EXPECT_EQ(granite::circuit::devices::run_nonlinear_check("capacitor", inst, card),
              "nonlinear_capacitor");
    granite::scope plain;
    // Voltage coefficients given as zero leave the device linear, so here the value decides and
    // not the mere presence.
    plain.set_param("vc1", 0.0, false);
    plain.set_param("vc2", 0.0, false);
    EXPECT_EQ(granite::circuit::devices::run_nonlinear_check("capacitor", inst, plain),
              "capacitor");
    // The same scope was empty in the two checks above. A charge on the instance now selects the
    // nonlinear kind although the card's coefficients are zero.
    inst.set_param("charge", 1.0, false);
    EXPECT_EQ(granite::circuit::devices::run_nonlinear_check("capacitor", inst, plain),
              "nonlinear_capacitor");
}

// The linear kinds read plain instance values once, at init: their scope is dropped then (its
// parent kept) and the values stay in the device through set-up and parameter changes. A
// scope that holds an expression, or a device with a model card, keeps its entries: a
// parameter change re-resolves the one, the model's shared set is keyed by the other.
TEST_F(capacitors, plain_instance_values_leave_an_empty_scope_and_expressions_keep_theirs) {
    using voltaic::plugin::device::inductor;
    using voltaic::plugin::device::resistor;
    make_model("rm", "resistor", {{"tc1", 0.0}, {"tnom", 27.0}});
    auto* r = create<resistor>(instance("re1", "resistor", {{"r", 50.0}, {"m", 2.0}}));
    auto* c = create<capacitor>(instance("ce1", "capacitor", {{"c", 2e-12}}));
    auto* l = create<inductor>(instance("le1", "inductor", {{"l", 1e-3}}, {}, "a", "b"));
    auto* carded = create<resistor>(instance("re2", "resistor", {{"r", 10.0}}, "rm"));
    auto expression_record = instance("re3", "resistor", {});
    expression_record.parameters.set_param("r", granite::expression("25*2"), false);
    // Resolved before creation, so that the device finds the value 50 beside the expression text.
    ASSERT_TRUE(expression_record.parameters.resolve_expressions(0));
    auto* expressed = create<resistor>(expression_record);
    ASSERT_TRUE(r != nullptr && c != nullptr && l != nullptr && carded != nullptr &&
                expressed != nullptr);
    // Kept as an address: the checks below compare parents by identity, so an equal scope
    // elsewhere would not pass.
    granite::scope const* root = &circuit->get_subcircuit("").scope;
    // Copies made before stamping: the released one still names the parent, the kept one
    // holds its own copy of the expression.
    resistor r_copy(*r);
    resistor expressed_copy(*expressed);
    // The copy goes through the same steps as the originals, which shows that it can be set up and
    // changed without a scope of its own.
    for (voltaic::devices::device* d : std::vector<voltaic::devices::device*>{r, c, l, &r_copy}) {
        SCOPED_TRACE(d->get_name());
        EXPECT_FALSE(d->holds_instance_scope());
        EXPECT_EQ(d->instance_scope_parent(), root);
        ASSERT_TRUE(set_up(*d));
        ASSERT_TRUE(d->apply_param_change(*circuit, 320.0, true).all_true);
        EXPECT_FALSE(d->holds_instance_scope()) << "set-up and parameter changes make none again";
    }
    EXPECT_EQ(r_copy.effective_resistance(), 50.0);
    // The effective resistance is that of one resistor, 50, while the conductance slot holds both
    // in parallel, 2 / 50 = 0.04.
    EXPECT_EQ(r_copy.conductance_slot(), 2.0 / 50.0);
    // Asked for, a released scope comes back empty with its parent.
    EXPECT_TRUE(r_copy.instance_scope().get_params().empty());
    EXPECT_EQ(r_copy.instance_scope().get_parent(), root);
    EXPECT_TRUE(carded->holds_instance_scope());
    ASSERT_TRUE(expressed_copy.holds_instance_scope());
    EXPECT_NE(expressed_copy.instance_scope().find_entry("r"), nullptr);
    // Different addresses: the copy must not share the original's scope, whose expression is
    // replaced further down.
    EXPECT_NE(&expressed_copy.instance_scope(), &expressed->instance_scope());
    EXPECT_EQ(r->effective_resistance(), 50.0);
    EXPECT_EQ(r->get_multiplicity(), 2.0);
    EXPECT_EQ(r->conductance_slot(), 2.0 / 50.0);
    EXPECT_EQ(c->get_value(capacitor::evC), 2e-12);
    EXPECT_EQ(l->get_value(inductor::evL), 1e-3);

    EXPECT_NE(carded->instance_scope().find_entry("r"), nullptr) << "a model card keeps the scope";
    ASSERT_NE(expressed->instance_scope().find_entry("r"), nullptr);
    ASSERT_TRUE(set_up(*expressed));
    EXPECT_EQ(expressed->effective_resistance(), 50.0);
    // Given a new text, the kept expression is re-resolved by the parameter change.
    expressed->instance_scope().get_expression(std::string("r")) = granite::expression("40*2");
    // 40*2 gives 80. A device that had kept only the number read at creation would still answer
    // 50.
    ASSERT_TRUE(expressed->apply_param_change(*circuit, 300.15, true).all_true);
    EXPECT_EQ(expressed->effective_resistance(), 80.0);
}

// The expander hands one disposable record to device after device. A linear kind that drops
// its plain scope at init reads the record's scope in place, a device that keeps its scope (an
// expression, a model card) takes the entries into a scope of its own, which the record's next
// use does not touch; either way the record is left empty.
TEST_F(capacitors,
       a_reused_disposable_record_is_read_in_place_only_by_devices_that_drop_their_scope) {
    using voltaic::plugin::device::resistor;
    make_model("rm", "resistor", {{"tc1", 0.0}, {"tnom", 27.0}});
    granite::scope const* root = &circuit->get_subcircuit("").scope;
    auto record = instance("rx", "resistor", {});
    // Marks the record's parameters as free to be taken, which is why they are expected to be
    // empty after each creation.
    record.parameters_disposable = true;
    struct row {
        char const* name;
        char const* kind;
        char const* model;
        double value;
        bool expression;
        bool keeps_scope;
    };
    // Devices that keep their scope stand between devices that drop it, and a capacitor comes
    // before the last resistor, so the record is reused across both behaviours and across kinds.
    row const rows[] = {
        {"r1", "resistor", "", 50.0, false, false},  {"r2", "resistor", "", 25.0, true, true},
        {"r3", "resistor", "rm", 10.0, false, true}, {"c1", "capacitor", "", 2e-12, false, false},
        {"r4", "resistor", "", 75.0, false, false},
    };
    std::vector<voltaic::devices::device*> made;
    for (row const& r : rows) {
        SCOPED_TRACE(r.name);
        record.name = r.name;
        record.master = r.kind;
        record.model = r.model;
        std::string const key = std::string(r.kind) == "capacitor" ? "c" : "r";
        record.parameters = granite::scope();
        if (r.expression) {
            // std::to_string writes six decimals, so 12.5 becomes "12.500000" and the product is
            // exactly 25. A value such as 2e-12 would be written as zero, so an expression row
            // needs a value that survives this.
            record.parameters.set_param(
                key, granite::expression(std::to_string(r.value / 2) + "*2"), false);
            ASSERT_TRUE(record.parameters.resolve_expressions(0));
        } else {
            record.parameters.set_param(key, r.value, false);
        }
        granite::status status;
        auto* d = dynamic_cast<voltaic::devices::device*>(circuit->create_device(record, status));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(status.state, granite::status::evOk);
        EXPECT_EQ(d->holds_instance_scope(), r.keeps_scope);
        EXPECT_EQ(d->instance_scope_parent(), root);
        EXPECT_TRUE(record.parameters.get_params().empty()) << "handed over";
        if (r.keeps_scope) {
            EXPECT_NE(&d->instance_scope(), &record.parameters);
        }
        made.push_back(d);
    }
    // The record overwritten after the last device: the kept scopes hold their own entries.
    record.parameters = granite::scope();
    // A kept scope that still referred to the record would now read 1.0 instead of its row's
    // value.
    record.parameters.set_param("r", 1.0, false);
    // The devices were stored in row order, so one index serves both lists.
    for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        if (rows[i].keeps_scope) {
            ASSERT_NE(made[i]->instance_scope().find_entry("r"), nullptr);
            EXPECT_EQ(made[i]->instance_scope().get_double("r"), rows[i].value);
            EXPECT_EQ(made[i]->instance_scope().get_parent(), root);
        }
        if (std::string(rows[i].kind) == "resistor") {
            ASSERT_TRUE(set_up(*made[i]));
            EXPECT_EQ(static_cast<resistor*>(made[i])->effective_resistance(), rows[i].value);
        } else {
            // The capacitor's value is read straight from its parameter, without set-up, and must
            // have outlived the scope it was read from.
            EXPECT_EQ(made[i]->get_value(capacitor::evC), rows[i].value);
        }
    }
}

} // namespace
