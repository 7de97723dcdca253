// The independent voltage source: its temperature law, its stamps and multiplicity, the DC
// maximum warning, the divider it drives through the solver circuit (also under source
// stepping), its outputs, the fixed-bias chain, its topology entries and the preview rewiring.
#include "source_fixture.h"

#include <voltaic/circuit/stamp.h>

#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/topology/check.h>

#include <cmath>
#include <complex>
#include <map>
#include <stdexcept>

using namespace source_test;
using voltaic::plugin::device::vsource;
namespace vd = voltaic::devices;

namespace {

class vsources : public solved_circuit {};

// The factor on dc is 1 + tc1·ΔT + tc2·ΔT². In the second row ΔT = 100, so it is 1 + 1 + 1 = 3; in
// the trise row it is 1 + 0.01·10 = 1.1, which turns 2 V into 2.2 V.
TEST_F(vsources, the_temperature_law_corrects_the_dc_value) {
    struct row {
        char const* why;
        params values;
        double expected;
    };
    row const rows[] = {
        {"tc1 0.01 over 100 degrees",
         {{"dc", 1.0}, {"tc1", 0.01}, {"temp", 127.0}, {"tnom", 27.0}},
         2.0},
        {"tc1 and tc2 over 100 degrees",
         {{"dc", 1.0}, {"tc1", 0.01}, {"tc2", 1e-4}, {"temp", 127.0}, {"tnom", 27.0}},
         3.0},
        {"at the nominal temperature",
         {{"dc", 1.0}, {"tc1", 0.5}, {"tc2", 0.5}, {"temp", 27.0}, {"tnom", 27.0}},
         1.0},
        // 27 °C circuit, trise 10, option tnom 27: ΔT 10.
        {"trise over the circuit temperature", {{"dc", 2.0}, {"tc1", 0.01}, {"trise", 10.0}}, 2.2},
        {"no dc at all", {{"tc1", 0.01}, {"temp", 127.0}}, 0.0},
    };
    // The rows share one circuit, so a running number gives each source its own name.
    int k = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        auto* d =
            static_cast<vsource*>(two("v" + std::to_string(++k), "vsource", "a", "0", r.values));
        ASSERT_NE(d, nullptr);
        // 300.15 K is 27 °C. An instance's own temp replaces this circuit temperature, while trise
        // is added to it.
        ASSERT_TRUE(d->preprocess(300.15, circuit.get()).all_true);
        EXPECT_NEAR(d->constant(), r.expected, 1e-12);
        // After preprocessing, and before any source update, the present value is already the
        // corrected DC value.
        EXPECT_EQ(d->present(), d->constant());
    }
    auto* exact = static_cast<vsource*>(
        two("vx", "vsource", "a", "0",
            {{"dc", 1.0}, {"tc1", 0.5}, {"tc2", 0.5}, {"temp", 27.0}, {"tnom", 27.0}}));
    // The loop accepts 1e-12 of error. Here the comparison is exact, so ΔT has to come out as zero
    // and the coefficients must leave no rounding behind.
    ASSERT_TRUE(exact->preprocess(300.15, circuit.get()).all_true);
    EXPECT_EQ(exact->constant(), 1.0) << "exactly 1 at the nominal temperature";
    EXPECT_EQ(exact->temperature_factor(), 1.0);
    // The output is in degrees Celsius and does not depend on a solution, so an empty result
    // object is enough.
    EXPECT_NEAR(vsource::output_funcs::get_temperature(*exact, voltaic::solver::results()), 27.0,
                1e-12);
}

TEST_F(vsources, dc_above_voltmax_warns_only_when_checked) {
    struct row {
        char const* why;
        double dc;
        bool check;
        std::vector<std::string> expected;
    };
    // The warning needs dc strictly above voltmax: 50 against 50 stays silent, and so does -60,
    // because the magnitude is not taken.
    row const rows[] = {
        {"60 V over 50 V", 60.0, true, {"vlt/warning VSOURCE-1 60|vbig|50"}},
        {"not checked", 60.0, false, {}},
        {"the comparison is signed", -60.0, true, {}},
        {"at the limit", 50.0, true, {}},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // Both options are set before the source is made and preprocessed, since the check runs
        // inside preprocess().
        passive_test::passive_circuit::set<double>("voltmax", 50.0);
        passive_test::passive_circuit::set<bool>("check_dcmax", r.check);
        begin();
        auto* d = two("vbig", "vsource", "a", "0", {{"dc", r.dc}});
        voltaic_test::message_capture messages;
        // Exceeding the limit is only a warning: preprocessing succeeds in every row.
        EXPECT_TRUE(d->preprocess(300.15, circuit.get()).all_true);
        EXPECT_EQ(messages.lines(), r.expected);
    }
}

TEST_F(vsources, the_branch_row_holds_the_voltage_and_m_weights_the_current_once) {
    auto* d = static_cast<vsource*>(two("v1", "vsource", "a", "b", {{"dc", 5.0}, {"m", 2.0}}));
    ASSERT_TRUE(set_up(*d));
    // Slot 2, after the two terminals, is the branch node that carries the source's current. It is
    // named after the device with ".p" added, the name under which other tests read that current.
    EXPECT_EQ(d->node_name(2), "v1.p");
    auto const* branch = d->pin_nodes[2];
    EXPECT_TRUE(branch->is_type(granite::circuit::node::evBranch));
    EXPECT_TRUE(branch->is_type(static_cast<granite::circuit::node::et_type>(11)));
    EXPECT_FALSE(d->pin_nodes[0]->is_type(granite::circuit::node::evGroundedControl))
        << "no terminal at ground";
    ASSERT_EQ(d->linear_stamps.size(), 2U);
    EXPECT_EQ(*d->linear_stamps[0]->value, 1.0) << "branch row";
    EXPECT_EQ(*d->linear_stamps[1]->value, 2.0) << "m on the current's column";
    // The parameters are applied again at another temperature and then at the first one. If m were
    // multiplied into the stored stamp each time, its value would go from 2 to 4 to 8.
    for (double kelvin : {330.0, 300.15}) {
        ASSERT_TRUE(d->apply_param_change(*circuit, kelvin, true).all_true);
    }
    EXPECT_EQ(*d->linear_stamps[0]->value, 1.0) << "never scaled";
    EXPECT_EQ(*d->linear_stamps[1]->value, 2.0) << "never scaled again";
    EXPECT_EQ(d->present(), 5.0);

    // With one terminal on ground, the other terminal's node is fixed by the source and gets the
    // flag that the floating v1 above must not have.
    auto* grounded = static_cast<vsource*>(two("v2", "vsource", "c", "0", {{"dc", 1.0}}));
    ASSERT_TRUE(set_up(*grounded));
    EXPECT_TRUE(grounded->pin_nodes[0]->is_type(granite::circuit::node::evGroundedControl));
}

TEST_F(vsources, parameter_ids_are_checked_whatever_the_given_flag) {
    auto* d = static_cast<vsource*>(two("v1", "vsource", "a", "0", {{"dc", 1.0}}));
    // The range check has to come before the given flag is looked at, otherwise an id outside 0 to
    // 12 would pass silently when the flag is false.
    EXPECT_THROW(d->set_value(13, 1.0, false), std::out_of_range);
    EXPECT_THROW(d->set_value(13, 1.0, true), std::out_of_range);
    EXPECT_THROW(static_cast<void>(d->is_given(13)), std::out_of_range);
    EXPECT_NO_THROW(d->set_value(12, 1.0, true)) << "the port element's ids exist";
    EXPECT_TRUE(d->is_given(12));
    EXPECT_FALSE(d->is_given(1));
}

TEST_F(vsources, the_divider_solves_to_its_closed_form_with_per_instance_outputs) {
    struct row {
        char const* why;
        double m;
        double ratio; // source stepping, 0 for none
        double out;
        double current;
    };
    // The loop current is 10 V over 4 kOhm, 2.5 mA, and the output 10·3/4 = 7.5 V. At m = 2 the
    // node voltages stay and each instance carries half the current; at ratio 0.5 both voltage and
    // current halve.
    row const rows[] = {
        {"plain", 1.0, 0.0, 7.5, -2.5e-3},
        {"two in parallel share the current", 2.0, 0.0, 7.5, -1.25e-3},
        {"source stepping at one half", 1.0, 0.5, 3.75, -1.25e-3},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        begin();
        two("v1", "vsource", "in", "0", {{"dc", 10.0}, {"m", r.m}});
        two("r1", "resistor", "in", "out", {{"r", 1000.0}});
        two("r2", "resistor", "out", "0", {{"r", 3000.0}});
        ASSERT_TRUE(set_up_all());
        // The scaling is switched on after the set-up and handed to the sources by
        // update_sources(). Without that call the solve would still see the full 10 V.
        if (r.ratio != 0.0) {
            input().mode_flags |= vd::device_input::evSourceScale;
            input().source_scale_ratio = r.ratio;
            run->solver.update_sources();
        }
        ASSERT_TRUE(solve());
        EXPECT_NEAR(v("out"), r.out, 1e-12);
        auto& v1 = device<vsource>("v1");
        EXPECT_NEAR(vsource::output_funcs::get_current(v1, solution()), r.current, 1e-15);
        EXPECT_NEAR(vsource::output_funcs::get_reverse_current(v1, solution()), -r.current, 1e-15);
        // The input voltage is recovered from the output as 4/3 of it, 10 V for 7.5 V. The power
        // is per instance and negative while the source delivers: 10 V times -2.5 mA is -25 mW.
        EXPECT_NEAR(vsource::output_funcs::get_power(v1, solution()), 4.0 * r.out / 3.0 * r.current,
                    1e-14);
        EXPECT_NEAR(vsource::output_funcs::get_voltage(v1, solution()), 4.0 * r.out / 3.0, 1e-12);
        EXPECT_TRUE(circuit->get_nodes()
                        .get_node(circuit->get_names().lookup_id(granite::circuit::id::evNet, "in"))
                        ->is_type(granite::circuit::node::evGroundedControl));
    }
}

TEST_F(vsources, fixed_bias_follows_a_chain_and_leaves_waveforms_out) {
    auto* a = static_cast<vsource*>(two("va", "vsource", "A", "0", {{"dc", 1.0}}));
    auto* b = static_cast<vsource*>(two("vb", "vsource", "B", "A", {{"dc", 2.0}}));
    auto* pulse = static_cast<vsource*>(two("vp", "vsource", "P", "0", {{"dc", 4.0}}));
    // The pulse also has a dc of 4 V, yet its net P must be missing from the bias map: with a
    // waveform the voltage is not fixed.
    pulse->set_function_ptr(new ramp_waveform(vd::function::evPulse, 0.0, 1.0, 5.0));
    for (vsource* d : {a, b, pulse}) {
        ASSERT_TRUE(d->preprocess(300.15, circuit.get()).all_true);
    }
    std::map<granite::circuit::id, double> bias;
    std::int32_t force = -1;
    // b is visited first: the second pass fixes B.
    for (int pass = 0; pass < 2; ++pass) {
        for (vsource* d : {b, a, pulse}) {
            d->get_fixed_bias(bias, force);
        }
    }
    std::map<std::string, double> by_name;
    for (auto const& [node, volts] : bias) {
        by_name[std::string(node.get_name())] = volts;
    }
    EXPECT_EQ(by_name, (std::map<std::string, double>{{"0", 0.0}, {"A", 1.0}, {"B", 3.0}}));
    // Only a has its other terminal on ground. The voltage of b's net depends on A as well, so b
    // alone does not make it constant.
    EXPECT_TRUE(a->is_constant_source_on_net(a->node_id(0)));
    EXPECT_FALSE(b->is_constant_source_on_net(b->node_id(0)));
}

TEST_F(vsources, topology_entries_and_the_constant_flag) {
    auto* dc = static_cast<vsource*>(two("v1", "vsource", "a", "0", {{"dc", 1.0}}));
    auto* ac = static_cast<vsource*>(two("v2", "vsource", "b", "0", {{"acmag", 1.0}}));
    // The table refuses a NaN from a netlist; one set afterwards still counts as excitation.
    auto* acnan = static_cast<vsource*>(two("v3", "vsource", "c", "0", {{"acmag", 1.0}}));
    acnan->set_value(voltaic::plugin::device::evSrcAcmag, std::nan(""), true);
    auto* zeroac = static_cast<vsource*>(two("v4", "vsource", "d", "0", {{"acmag", 0.0}}));
    // Both terminals are on the same net, so this source links nothing and must not appear among
    // the short-loop branches.
    auto* shorted = static_cast<vsource*>(two("v5", "vsource", "e", "e", {{"dc", 1.0}}));
    std::set<granite::circuit::id> excited;
    for (vsource* d : {dc, ac, acnan, zeroac, shorted}) {
        ASSERT_TRUE(d->preprocess(300.15, circuit.get()).all_true);
        d->count_ac(excited);
    }
    // A magnitude of exactly zero is not an excitation, so v4 is left out here and keeps its
    // constant flag below.
    EXPECT_EQ(excited, (std::set<granite::circuit::id>{ac->get_id(), acnan->get_id()}));
    EXPECT_NE(dc->source_flags() & vsource::evConstantDc, 0U);
    EXPECT_EQ(ac->source_flags() & vsource::evConstantDc, 0U);
    EXPECT_NE(zeroac->source_flags() & vsource::evConstantDc, 0U);

    granite::circuit::topology::check check;
    for (vsource* d : {dc, ac, shorted}) {
        d->check_topology(circuit->get_topology_graph(), check);
    }
    EXPECT_EQ(check.short_loop_branches.size(), 2U) << "the shorted source adds nothing";
    // Only the source flagged constant enters the constant links. The AC source's net appears
    // among the general source links instead.
    EXPECT_EQ(check.const_source_links.count(dc->node_id(0)), 1U);
    EXPECT_EQ(check.const_source_links.count(ac->node_id(0)), 0U);
    EXPECT_EQ(check.source_links.count(ac->node_id(0)), 1U);
    EXPECT_EQ(check.dc_links.at(dc->node_id(0)).count(dc->node_id(1)), 1U);
}

TEST_F(vsources, waveforms_drive_the_transient_value_and_the_ac_phasor_the_branch_row) {
    // No dc is given. ΔT is 100 against the default nominal temperature, so the factor is 1 +
    // 0.01·100 = 2, and it applies to the waveform, its maximum and the AC magnitude alike.
    auto* d = static_cast<vsource*>(
        two("v1", "vsource", "a", "0",
            {{"acmag", 2.0}, {"acphase", 90.0}, {"tc1", 0.01}, {"temp", 127.0}}));
    d->set_function_ptr(new ramp_waveform(vd::function::evSin, 1.0, 1000.0, 3.0));
    ASSERT_TRUE(set_up(*d));
    EXPECT_EQ(d->waveform()->owner_name, "v1");
    EXPECT_EQ(d->constant(), 0.0) << "the native dialect takes no value at 0 without dc";
    vd::device_input input;
    input.analysis_kind = vd::device_input::evTran;
    input.time = 1e-3;
    d->update_source_value(input);
    EXPECT_NEAR(d->present(), 2.0 * 2.0, 1e-12) << "waveform (1 + 1) times the factor 2";
    // Outside the transient the waveform is not followed, so the source returns to its DC value,
    // which is 0 here.
    input.analysis_kind = vd::device_input::evOp;
    d->update_source_value(input);
    EXPECT_EQ(d->present(), 0.0);
    // The caller's running maximum is raised, not summed: the waveform's peak of 3 times the
    // factor 2 replaces the 1.
    double largest = 1.0;
    d->get_max(largest);
    EXPECT_NEAR(largest, 6.0, 1e-12);

    // The right-hand side holds a real and an imaginary part for each node, so row n sits at 2n
    // and 2n + 1. The branch row is the last one written, hence the size.
    std::vector<double> rhs(2 * (d->node(2) + 1), 0.0);
    d->update_ac(rhs.data());
    EXPECT_NEAR(rhs[2 * d->node(2)], 0.0, 1e-12);
    EXPECT_NEAR(rhs[2 * d->node(2) + 1], 4.0, 1e-12) << "factor 2 x acmag 2 at 90 degrees";
    std::string text;
    EXPECT_TRUE(d->has_remove_warning(text));
    EXPECT_EQ(text, "vsource defined by sin function");

    d->set_function_ptr(nullptr);
    ASSERT_TRUE(d->preprocess(300.15, circuit.get()).all_true);
    input.analysis_kind = vd::device_input::evTran;
    d->update_source_value(input);
    EXPECT_EQ(d->present(), 0.0) << "a null waveform keeps the DC value";
    EXPECT_FALSE(d->has_remove_warning(text));
}

TEST_F(vsources, copies_share_the_waveform_and_outlive_the_original) {
    auto original = std::make_unique<vsource>();
    original->set_function_ptr(new ramp_waveform(vd::function::evPwl, 3.0));
    vsource copy;
    copy = *original;
    // The original is destroyed before the copy is used, so the copy must hold the waveform itself
    // and not lean on the source it was assigned from.
    original.reset();
    ASSERT_NE(copy.waveform(), nullptr);
    EXPECT_EQ(copy.update_time(0.0), 3.0);
}

TEST_F(vsources, a_controlled_waveform_fails_the_error_check) {
    vsource d;
    auto* f = new ramp_waveform(vd::function::evPwl);
    // The pointer is kept only to raise this flag: error_check() refuses a source whose waveform
    // is controlled, and needs no circuit to do so.
    f->controlled = true;
    d.set_function_ptr(f);
    voltaic_test::message_capture messages;
    EXPECT_FALSE(d.error_check());
    ASSERT_EQ(passive_test::ids(messages), std::vector<std::string>{"VSOURCE-2"});
}

TEST_F(vsources, the_preview_drives_a_private_node_through_one_siemens) {
    auto* d = static_cast<vsource*>(two("v1", "vsource", "a", "b", {{"dc", 5.0}}));
    ASSERT_TRUE(d->preprocess(300.15, circuit.get()).all_true);
    d->create_internal_nodes(circuit.get());
    // The rewiring comes after the internal nodes exist and before the stamps are fetched, because
    // the stamps take their positions from the nodes. Afterwards p is on the source's own node and
    // n on ground, whatever the netlist connected.
    std::uint64_t const own = d->source_preview(circuit.get());
    EXPECT_EQ(d->node(0), own);
    EXPECT_EQ(d->node_name(0), "v1");
    EXPECT_EQ(d->node(1), 0U);
    static_cast<void>(d->get_stamp(store, circuit.get()));
    // The two stamps of an ordinary source plus the 1 S load. With n on ground, only one matrix
    // entry is left of the load.
    ASSERT_EQ(d->linear_stamps.size(), 3U);
    EXPECT_EQ(d->linear_stamps[2]->get_stamp_type(), voltaic::solver::stamp::type_singleton)
        << "the load degrades to p's diagonal";
    EXPECT_EQ(*d->linear_stamps[2]->value, 1.0);
}

} // namespace

namespace {

class source_circuits : public solved_circuit {};

TEST_F(source_circuits, the_preview_run_reads_each_source_on_its_own_node) {
    two("v1", "vsource", "a", "0", {{"dc", 5.0}});
    two("i1", "isource", "0", "b", {{"dc", 2e-3}});
    two("r1", "resistor", "a", "b", {{"r", 1000.0}});
    two("r2", "resistor", "b", "0", {{"r", 1000.0}});
    // The option has to be on before set_up_all(), which does the rewiring. The resistors then
    // stay on a and b, and the sources no longer drive them.
    passive_test::passive_circuit::set<bool>("cml::previewsource", true);
    ASSERT_TRUE(set_up_all());
    ASSERT_TRUE(solve());
    EXPECT_NEAR(v("v1"), 5.0, 1e-12);
    // Into 1 S, 2 mA gives 2 mV, so the node voltage can be read directly as a current.
    EXPECT_NEAR(v("i1"), 2e-3, 1e-15) << "the node voltage equals the injected current";
}

// An inductor is a short at DC, so 1 V across it has no solution, and the topology check has to
// stop the set-up.
TEST_F(source_circuits, a_loop_of_a_source_and_an_inductor_is_refused) {
    two("v2", "vsource", "a", "0", {{"dc", 1.0}});
    two("l1", "inductor", "a", "0", {{"l", 1e-6}});
    voltaic_test::message_capture messages({"granite/topology/error", "granite/topology/warn"});
    EXPECT_FALSE(set_up_all());
    std::vector<std::string> found = passive_test::ids(messages);
    // The id is searched for in the list, so further topology findings in this circuit do not fail
    // the test.
    EXPECT_NE(std::find(found.begin(), found.end(), "TOPOLOGY-8"), found.end());
}

} // namespace

namespace {

class source_steps : public solved_circuit {};

TEST_F(source_steps, the_step_check_limits_a_fast_change_of_slope) {
    auto* d = static_cast<vsource*>(two("v1", "vsource", "a", "0", {{"dc", 1.0}}));
    auto* f = new ramp_waveform(vd::function::evSin, 0.0, 1.0, 1.0);
    f->curvature = 1e6; // the slope changes by 2e6·Δt per second
    d->set_function_ptr(f);
    ASSERT_TRUE(d->preprocess(300.15, circuit.get()).all_true);
    vd::device_input input;
    input.analysis_kind = vd::device_input::evTran;
    input.tvs_reltol = 1e-4;
    struct row {
        char const* why;
        double h;
        double hp;
        double expected;
    };
    // Δ = curvature·(h + hp); the limit 0.29·reltol over Δ when Δ·h exceeds it.
    row const rows[] = {
        {"slow enough", 1e-6, 1e-6, 1e-6},
        {"too fast", 1e-5, 1e-5, 2.9e-5 / 20.0},
        {"no previous step", 1e-5, 0.0, 1e-5},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        input.previous_step = r.hp;
        auto const limited = d->check_step(1e-3, r.h, input);
        EXPECT_NEAR(limited.step, r.expected, 1e-9 * r.expected);
        // The device is named in the result even when it leaves the step unchanged.
        EXPECT_EQ(limited.ids.count(d->get_id()), 1U);
    }
    // A piecewise-linear waveform is left to its breakpoints unless the transient asks.
    f->status |= vd::function::evSkipSlopeCheck;
    input.previous_step = 1e-5;
    EXPECT_EQ(d->check_step(1e-3, 1e-5, input).step, 1e-5);
    // The switch flag overrides the waveform's request to skip the check, so the same step is cut
    // to 1.45e-6 again.
    input.switch_flag = true;
    EXPECT_NEAR(d->check_step(1e-3, 1e-5, input).step, 2.9e-5 / 20.0, 1e-15);

    // The change of slope over one minimum step: 2·curvature·h (the forward differences of
    // values near 1 over 1e-9 s carry about 1e-7 of rounding).
    input.time = 1e-3;
    input.min_step = 1e-9;
    // With these numbers the change is 2·1e6·1e-9 = 2e-3 V/s, far above the rounding that the
    // tolerance allows for.
    EXPECT_NEAR(d->evaluate_dvdt(nullptr, input).value, 2.0 * 1e6 * 1e-9, 1e-6);
    input.time = 0.0;
    EXPECT_NEAR(d->evaluate_dvdt(nullptr, input).value, 1.0 + 1e6 * 1e-9, 1e-7)
        << "no earlier slope at the start: the present one, slope + curvature·h";
}

TEST_F(source_steps, a_flagged_start_is_reported_and_returned) {
    auto* d = static_cast<vsource*>(two("v1", "vsource", "a", "0", {{"dc", 1.0}}));
    auto* f = new ramp_waveform(vd::function::evPwl, 0.5);
    f->flag_start = true;
    d->set_function_ptr(f);
    voltaic_test::message_capture messages;
    // The flagged start is an error, but the waveform's value at the start still comes back with
    // it, so the caller has both.
    auto const start = d->check_src_tran_init(vd::device_input());
    EXPECT_TRUE(start.error);
    EXPECT_EQ(start.value, 0.5);
    EXPECT_EQ(passive_test::ids(messages), std::vector<std::string>{"PWLFUN-16"});
    // A source without a waveform has no start to report and places no bound on the time step.
    vsource plain;
    EXPECT_FALSE(plain.check_src_tran_init(vd::device_input()).error);
    EXPECT_FALSE(plain.get_boundstep(vd::device_input()).bounded);
}

} // namespace
