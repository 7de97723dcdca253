// The nonlinear controlled sources: solved circuits against their closed forms, the signs of
// the derivative entries, the refusals of their controls, the multiplicity, the control part's
// derivative post-processing, sharing and bypass, and source stepping by dialect.
#include "controlled_fixture.h"

#include <voltaic/base/device_input.h>
#include <voltaic/sources/function_equation.h>

#include <granite/circuit/flattened/topology/check.h>

#include <boost/any.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

using namespace controlled_test;
using voltaic::plugin::device::nonlinear_cccs;
using voltaic::plugin::device::nonlinear_ccvs;
using voltaic::plugin::device::nonlinear_control_source;
using voltaic::plugin::device::nonlinear_vccs;
using voltaic::plugin::device::nonlinear_vcvs;

// Absolute, not relative: near 20, the largest value compared with it, neighbouring doubles lie
// about 3.6e-15 apart, so some hundred rounding steps still pass.
constexpr double csTol = 1e-12;

// V(a) = 2 V and V(b) = 3 V from sources; a 1 kOhm load on out.
void controls(test_circuit& t) {
    // Ideal sources pin both control nets, so nothing an output does can move V(a) or V(b), and
    // the expected values follow from 2 and 3 by hand.
    t.two_pin("va", "vsource", "a", "0", {num("dc", 2.0)});
    t.two_pin("vb", "vsource", "b", "0", {num("dc", 3.0)});
    // The load turns an output current into a voltage of 1 V per mA; under a voltage output of 6 V
    // it draws 6 mA.
    t.two_pin("rl", "resistor", "out", "0", {num("r", 1000.0)});
}

// Puts a source with its p pin on out and its n pin on ground. A positive output current runs from
// p through the source to n, so it pulls out below ground. The equation alone names the controls,
// and the dialect given here decides how source stepping treats it.
void source(test_circuit& t, std::string const& name, std::string const& kind,
            std::string const& equation, double m = 1.0,
            granite::language::et_id dialect = granite::language::evIdVoltaic3) {
    t.add(name, kind, {{"out", "p"}, {"0", "n"}}, {num("m", m)}, equation, dialect);
}

TEST(nonlinear_controlled,
     a_product_of_two_voltages_sets_the_output_with_negated_branch_derivatives) {
    test_circuit t;
    controls(t);
    source(t, "e1", "nonlinear_vcvs", "v(a)*v(b)");
    ASSERT_TRUE(t.solve());
    EXPECT_NEAR(t.v("out"), 6.0, csTol);
    auto& e = t.device<nonlinear_vcvs>("e1");
    // The other control is picked as 1 - a below, which is a valid index only with exactly two
    // controls. Which net comes first is looked up, not assumed.
    ASSERT_EQ(e.control_count, 2U);
    // d/dV(a) = V(b) = 3 and d/dV(b) = V(a) = 2 enter the branch row negated.
    std::uint64_t const a = e.control_nodes[0] == "a" ? 0 : 1;
    EXPECT_NEAR(*e.derivative_slot(a), -3.0, csTol);
    EXPECT_NEAR(*e.derivative_slot(1 - a), -2.0, csTol);
    // The name e1.p reads the branch unknown out of the solution like a node voltage. 6 V over 1
    // kOhm takes 6 mA out of the p pin, and the current counted from p to n is therefore negative.
    EXPECT_NEAR(t.v("e1.p"), -6e-3, csTol) << "one instance's branch current";
}

TEST(nonlinear_controlled, a_square_law_current_into_a_load_converges_within_four_iterations) {
    // 1e-3·V(a)² at V(a) = 2 V: 4 mA leaves out through the source, V(out) = -4 V.
    test_circuit t;
    controls(t);
    source(t, "g1", "nonlinear_vccs", "1e-3*v(a)*v(a)");
    ASSERT_TRUE(t.solve());
    EXPECT_NEAR(t.v("out"), -4.0, 1e-9);
    // The output does not feed back into V(a), which a source pins. Once V(a) has settled at 2 V
    // the current is exact, so a handful of iterations must do.
    EXPECT_LE(t.iterations, 4U);
    // The slope is 2·1e-3·V(a) = 4e-3. A current output keeps the sign of the derivative, unlike
    // the branch row of a voltage output.
    EXPECT_NEAR(*t.device<nonlinear_vccs>("g1").derivative_slot(0), 4e-3, 1e-12);
}

TEST(nonlinear_controlled, each_kind_of_output_follows_its_function) {
    // Kind and equation are chosen independently: the nonlinear_cccs and nonlinear_ccvs rows are
    // controlled by voltages too. For the cccs row one instance gives 1e-3·2 = 2 mA, three give 6
    // mA, and the load shows -6 V.
    struct row {
        char const* kind;
        char const* equation;
        double m;
        double v_out;
    };
    // The current outputs leave out (negative voltage over the load) and add m instances;
    // the voltage outputs keep their voltage for any m.
    for (row const& r : std::vector<row>{{"nonlinear_vccs", "1e-3*v(b)", 1.0, -3.0},
                                         {"nonlinear_vccs", "1e-3*v(b)", 2.0, -6.0},
                                         {"nonlinear_cccs", "1e-3*v(a)", 3.0, -6.0},
                                         {"nonlinear_vcvs", "v(a)+v(b)", 3.0, 5.0},
                                         {"nonlinear_ccvs", "2*v(b)", 2.0, 6.0}}) {
        SCOPED_TRACE(std::string(r.kind) + " m " + std::to_string(r.m));
        test_circuit one;
        controls(one);
        source(one, "x1", r.kind, r.equation, r.m);
        ASSERT_TRUE(one.solve());
        EXPECT_NEAR(one.v("out"), r.v_out, 1e-9);
        // m identical current outputs equal m copies of one; a voltage output keeps its
        // voltage and shares its current among the instances.
        bool const voltage = r.kind[12] == 'v';
        test_circuit copies;
        controls(copies);
        // A voltage output gets a single copy, since several in parallel would form a loop of
        // sources. The kinds are told apart by the character after "nonlinear_" and two more
        // letters: v in vcvs and ccvs, c in vccs and cccs. The cast needs a whole m.
        for (int k = 0; k < (voltage ? 1 : static_cast<int>(r.m)); ++k) {
            source(copies, "x" + std::to_string(k + 1), r.kind, r.equation, 1.0);
        }
        ASSERT_TRUE(copies.solve());
        EXPECT_NEAR(copies.v("out"), one.v("out"), 1e-9);
        if (voltage) {
            // With m = 3 and 5 V on the load, each instance carries a third of the 5 mA. The
            // branch unknown holds that third, so it takes the factor m to match the single copy.
            EXPECT_NEAR(one.v("x1.p") * r.m, copies.v("x1.p"), 1e-12);
        }
    }
}

TEST(nonlinear_controlled, a_current_control_needs_an_element_with_a_current_unknown) {
    {
        // A cccs gives no current unknown: DEVICE-33 fails the set-up.
        test_circuit t;
        controls(t);
        t.two_pin("f1", "cccs", "c", "0", {num("coeff", 1.0), str("vctrl", "va")});
        t.two_pin("rc", "resistor", "c", "0", {num("r", 1.0)});
        source(t, "e1", "nonlinear_vcvs", "1000*i(f1)");
        // Opened after the circuit is built and before set_up, so that the count covers the
        // messages of the set-up.
        voltaic_test::message_capture errors({"vlt/error"});
        EXPECT_FALSE(t.set_up());
        EXPECT_EQ(errors.count("DEVICE-33"), 1U);
    }
    {
        // A ccvs does: its branch current controls (one instance's current).
        test_circuit t;
        controls(t);
        t.two_pin("h1", "ccvs", "c", "0", {num("coeff", 1000.0), str("vctrl", "vb")});
        t.two_pin("rc", "resistor", "c", "0", {num("r", 1000.0)});
        t.two_pin("vx", "vsource", "b", "bx", {num("dc", 0.0)});
        source(t, "e1", "nonlinear_vcvs", "1000*i(h1)");
        ASSERT_TRUE(t.solve());
        // The factor 1000 of the equation meets the branch unknown as it stands in the solution,
        // without any scaling by a multiplicity.
        EXPECT_NEAR(t.v("out"), 1000.0 * t.v("h1.p"), 1e-9);
    }
    for (char const* kind : {"nonlinear_ccvs", "nonlinear_cccs"}) {
        // A name that names nothing fails the preprocessing (DEVICE-34), also for the ccvs.
        test_circuit t;
        controls(t);
        source(t, "x1", kind, "1000*i(nothing)");
        voltaic_test::message_capture errors({"vlt/error"});
        EXPECT_FALSE(t.set_up()) << kind;
        EXPECT_EQ(errors.count("DEVICE-34"), 1U) << kind;
    }
}

TEST(nonlinear_controlled, a_source_without_a_function_is_a_set_up_error) {
    test_circuit t;
    // Described by hand because source() always passes an equation, while this description carries
    // none. The refusal comes from create_device already, before any set_up.
    gc::expansion::full_device d("g9", "");
    d.master = "nonlinear_vccs";
    d.pins.emplace_back("out", "p");
    d.pins.emplace_back("0", "n");
    voltaic_test::message_capture errors({"vlt/error"});
    granite::status status;
    static_cast<void>(t.fc.create_device(d, status));
    EXPECT_TRUE(status.failed());
    // Stops the test unless there is exactly one message, as the next line reads element 0.
    ASSERT_EQ(errors.count("DEVICE-42"), 1U);
    EXPECT_EQ(errors.with_id("DEVICE-42")[0].args, (std::vector<std::string>{"g9"}));
}

TEST(nonlinear_controlled,
     repeated_evaluations_scale_the_current_outputs_once_and_never_the_branch_row) {
    test_circuit t;
    controls(t);
    // g1 and g2 differ in one thing only: g2's current is read by another device. Comparing them
    // separates the path that stamps m times the current from the path that goes through a branch
    // row.
    source(t, "g1", "nonlinear_vccs", "1e-3*v(b)", 2.0);
    source(t, "g2", "nonlinear_vccs", "1e-3*v(b)", 2.0);
    // h1 reads g2's current, so g2 gets its branch node.
    t.two_pin("h1", "ccvs", "h", "0", {num("coeff", 1.0), str("vctrl", "g2")});
    t.two_pin("rh", "resistor", "h", "0", {num("r", 1.0)});
    ASSERT_TRUE(t.solve());
    auto& g1 = t.device<nonlinear_vccs>("g1");
    auto& g2 = t.device<nonlinear_vccs>("g2");
    ASSERT_TRUE(g2.has_branch());
    // Slots 0 to 2 of g2 are p, n and its branch node, so its controls start at 3. A current
    // output without a branch node has its first control at slot 2.
    EXPECT_EQ(g2.control_node_offset, 3U);
    // A copy of the first solution keeps the input the same for the repeated evaluations, whatever
    // they store in the devices.
    std::vector<double> x(t.results->solutions[0], t.results->solutions[0] + t.c.equation_count);
    vd::device_input input;
    // An m multiplied into a stored value at each call would grow the result by 2 to the power of
    // 50, so even a single repeated scaling cannot hide.
    for (int k = 0; k < 50; ++k) {
        g1.evaluate_dc(x.data(), input);
        g2.evaluate_dc(x.data(), input);
    }
    EXPECT_EQ(g2.branch_coefficient, -1.0);
    EXPECT_NEAR(g1.current, 2 * 3e-3, csTol) << "m times one instance's current";
    EXPECT_NEAR(*g1.derivative_slot(0), 2e-3, csTol);
    // The branch row balances one instance's function value against the branch unknown. At the
    // solution the two agree and the rest is about 0; with m in it the row would be off by 3e-3.
    EXPECT_NEAR(g2.branch_rhs, 3e-3 - x[g2.node(2)], csTol);
    EXPECT_NEAR(t.v("g2.p"), 3e-3, 1e-12) << "one instance's current";
    EXPECT_NEAR(t.v("h"), 3e-3, 1e-12);
}

// A nonlinear vcvs set up in a circuit, for the control part's own operations.
class control_part : public ::testing::Test {
protected:
    // To be called once per test, as it adds the controls and e1 to the fixture's own circuit; a
    // second source goes into a circuit of its own. The reference is valid as long as that
    // circuit. The circuit is set up but not solved, so tests write the control values they need.
    nonlinear_vcvs& made(std::string const& equation, granite::language::et_id dialect) {
        controls(t);
        t.add("e1", "nonlinear_vcvs", {{"out", "p"}, {"0", "n"}}, {}, equation, dialect);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a reference cannot do.
        EXPECT_TRUE(t.set_up());
        return t.device<nonlinear_vcvs>("e1");
    }
    test_circuit t;
};

TEST_F(control_part, set_derivaties_negates_a_voltage_output_and_zeroes_a_held_one) {
    nonlinear_vcvs& e = made("v(a)*v(b)", granite::language::evIdVoltaic3);
    ASSERT_EQ(e.control_count, 2U);
    e.derivatives[0].set_double(2.5);
    // A cell can hold something other than a number. Such a cell must count as a zero derivative
    // and not keep its text.
    e.derivatives[1].set_string("text");
    e.set_derivaties(false);
    EXPECT_EQ(e.derivative(0), -2.5);
    EXPECT_TRUE(e.derivatives[1].is_real()) << "what the cell held is released";
    // The replaced zero is negated like any other derivative and becomes -0.0. That compares equal
    // to 0.0, so only the sign bit shows that the negation took place.
    EXPECT_TRUE(std::signbit(e.derivative(1)));
    e.derivatives[1].set_double(-1.0);
    // Works on what the cells hold now: the -2.5 left by the first call turns back into 2.5. An
    // evaluation must therefore write fresh derivatives before each call, or the signs alternate.
    e.set_derivaties(false);
    EXPECT_EQ(e.derivative(0), 2.5);
    EXPECT_EQ(e.derivative(1), 1.0);
    EXPECT_EQ(*e.derivative_slot(1), 1.0) << "the matrix slot follows";
    // The qualified name picks the flags of the control part. With output_held set, the 2.5 and
    // 1.0 still in the cells must not survive, because a held output does not react to its
    // controls.
    e.nonlinear_control_source::flags |= nonlinear_control_source::output_held;
    e.set_derivaties(true);
    EXPECT_EQ(e.derivative(0), 0.0);
    EXPECT_EQ(e.derivative(1), 0.0);
}

TEST_F(control_part, copies_share_the_function_and_the_arrays_and_outlive_the_source) {
    nonlinear_vcvs& e = made("v(a)*v(b)", granite::language::evIdVoltaic3);
    // Only the control part is copied, not the whole device. The copy is built as a voltage
    // output, like e, before it takes over e's state.
    auto copy =
        std::make_unique<nonlinear_control_source>(nonlinear_control_source::evVoltageOutput);
    {
        // An intermediate that dies at the closing brace. The function and the arrays reached
        // through it must stay alive for the copy and for e, which is why they are shared and not
        // owned by one object.
        nonlinear_control_source source(nonlinear_control_source::evVoltageOutput);
        source = e;
        *copy = source;
    }
    EXPECT_EQ(copy->control_function.get(), e.control_function.get());
    EXPECT_EQ(copy->control_values.get(), e.control_values.get());
    // The list of control nodes is equal in content but a separate object, in contrast to the
    // function and the values, which are the same pointers.
    EXPECT_EQ(copy->control_nodes, e.control_nodes);
    EXPECT_NE(&copy->control_nodes, &e.control_nodes);
    // Evaluating the copy writes into the arrays the original reads.
    copy->control_values[0] = 4.0;
    copy->control_values[1] = 5.0;
    vd::device_input input;
    // 4·5 = 20. The derivative by control 0 is the value of control 1, whichever net that is, so e
    // sees -5 and -4 after the negation, though only the copy was evaluated.
    EXPECT_NEAR(copy->evaluate_dc(0.0, false, input), 20.0, csTol);
    EXPECT_NEAR(e.derivative(0), -5.0, csTol);
    EXPECT_NEAR(*e.derivative_slot(1), -4.0, csTol);
    // Setting a null function keeps the one held.
    e.set_function_ptr(nullptr);
    EXPECT_EQ(e.control_function.get(), copy->control_function.get());
}

TEST_F(control_part, bypass_only_in_late_transient_iterations_and_only_within_the_tolerances) {
    nonlinear_vcvs& e = made("v(a)*v(b)", granite::language::evIdVoltaic3);
    vd::device_input input;
    input.mode_flags |= vd::device_input::evTranBypass;
    // Iteration 3 is still too early although the mode flag is set; 4 is the first one that may
    // bypass.
    input.iteration = 3;
    EXPECT_FALSE(e.check_bypass({1.0, 2.0}, input));
    EXPECT_EQ(e.control_values[1], 2.0) << "the values are copied when not bypassed";
    input.iteration = 4;
    EXPECT_TRUE(e.check_bypass({1.0 + input.bypass_tol_1 / 2, 2.0}, input));
    EXPECT_EQ(e.control_values[0], 1.0) << "a bypass keeps the values";
    // The distance is taken from the values kept at the last real evaluation, not from the last
    // ones offered. Small moves that were bypassed one by one can therefore not add up unnoticed.
    EXPECT_FALSE(e.check_bypass({1.0 + 2 * input.bypass_tol_1, 2.0}, input));
    // The list must have an entry for both controls; a shorter one throws and is not read past its
    // end.
    EXPECT_THROW(static_cast<void>(e.check_bypass({1.0}, input)), std::out_of_range);
}

TEST_F(control_part, the_bypass_test_in_place_answers_as_the_test_of_a_copy) {
    // The controls read from the solution where they are (v(a) and v(b) in slots 3 and 4)
    // against the same values handed over as a list, from the same state: the answer and the
    // values kept. A slot beyond the node list throws before anything changes.
    nonlinear_vcvs& e = made("v(a)*v(b)", granite::language::evIdVoltaic3);
    vd::device_input base;
    double const tol = base.bypass_tol_1;
    struct row {
        char const* why;
        bool bypass;
        std::uint32_t iteration;
        double a, b;
    };
    row const rows[] = {
        {"no bypass mode", false, 5, 1.0, 2.0},
        {"an early iteration", true, 3, 1.0, 2.0},
        {"within the tolerance", true, 4, 1.0 + tol / 2, 2.0},
        {"the first control moved", true, 4, 1.0 + 2 * tol, 2.0},
        {"the second control moved", true, 4, 1.0, 2.0 + 2 * tol},
        {"both the same", true, 9, 1.0, 2.0},
    };
    // Just long enough for the higher of the two control indices. node() maps a slot of the device
    // to its index in the solution.
    std::uint64_t const size = std::max(e.node(3), e.node(4)) + 1;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        vd::device_input input;
        if (r.bypass)
            input.mode_flags |= vd::device_input::evTranBypass;
        input.iteration = r.iteration;
        // The filler -7 is far from the kept 1 and 2, so a read from a wrong index would look like
        // a moved control and change the answer or the kept values.
        std::vector<double> x(size, -7.0);
        x[e.node(3)] = r.a;
        x[e.node(4)] = r.b;
        e.control_values[0] = 1.0;
        e.control_values[1] = 2.0;
        bool const listed = e.check_bypass({r.a, r.b}, input);
        double const kept[] = {e.control_values[0], e.control_values[1]};
        // The first call has overwritten the kept values unless it bypassed. Without this reset
        // the second call would compare against r.a and r.b and find no move.
        e.control_values[0] = 1.0;
        e.control_values[1] = 2.0;
        EXPECT_EQ(e.check_bypass_at(e, x.data(), 3, input), listed);
        EXPECT_EQ(e.control_values[0], kept[0]);
        EXPECT_EQ(e.control_values[1], kept[1]);
    }
    // Starting at slot 4, the first control would be found with the value 5, and only the second,
    // slot 5, lies beyond the list. The kept 1 and 2 from the last row prove that the first was
    // not copied before the throw.
    std::vector<double> x(size, 5.0);
    vd::device_input input;
    EXPECT_THROW(static_cast<void>(e.check_bypass_at(e, x.data(), 4, input)), std::out_of_range);
    EXPECT_EQ(e.control_values[0], 1.0);
    EXPECT_EQ(e.control_values[1], 2.0);
}

TEST_F(control_part, source_stepping_scales_a_dialect_equation_and_not_a_native_one) {
    vd::device_input input;
    input.mode_flags |= vd::device_input::evDcSourceStep;
    input.source_scale_ratio = 0.5;
    nonlinear_vcvs& native = made("v(a)*v(b)", granite::language::evIdVoltaic3);
    native.control_values[0] = 2.0;
    native.control_values[1] = 3.0;
    // The qualified call evaluates the control part alone, without the device's own evaluation
    // from a solution vector. 2·3 = 6 comes out unscaled despite the ratio 0.5.
    EXPECT_NEAR(native.nonlinear_control_source::evaluate_dc(0.0, false, input), 6.0, csTol);
    // A separate circuit, because made() has already filled the fixture's one.
    test_circuit other;
    controls(other);
    other.add("e2", "nonlinear_vcvs", {{"out", "p"}, {"0", "n"}}, {}, "v(a)*v(b)",
              granite::language::evIdPspice);
    ASSERT_TRUE(other.set_up());
    auto& pspice = other.device<nonlinear_vcvs>("e2");
    EXPECT_TRUE(pspice.has(nonlinear_control_source::pspice_dialect));
    pspice.control_values[0] = 2.0;
    pspice.control_values[1] = 3.0;
    // The ratio acts once on the function's value: 0.5·6 = 3. Scaling the two controls instead
    // would give 1·1.5 = 1.5.
    EXPECT_NEAR(pspice.nonlinear_control_source::evaluate_dc(0.0, false, input), 3.0, csTol);
}

TEST_F(control_part, the_listing_numbers_the_controlling_nets_in_text_order) {
    nonlinear_vcvs& e = made("v(b)*v(a)+v(b)", granite::language::evIdVoltaic3);
    // Text order means sorted by name, not by place in the equation: a would be nc1 and b is nc2.
    // An entry already in the map wins, so nc1 keeps its content, and the second v(b) adds no nc3.
    vd::device::parameter_map listing{{"nc1", boost::any(std::string("kept"))}};
    e.get_additional_device_parameters(listing);
    EXPECT_EQ(boost::any_cast<std::string>(listing.at("nc1")), "kept");
    EXPECT_EQ(boost::any_cast<std::string>(listing.at("nc2")), "b");
    EXPECT_EQ(listing.count("nc3"), 0U);
}

TEST_F(control_part, the_parameter_tables_of_the_nonlinear_kinds) {
    static_cast<void>(made("v(a)", granite::language::evIdVoltaic3));
    auto const& ccvs_table = gc::devices::get_instance_parameter_table("nonlinear_ccvs");
    auto const& cccs_table = gc::devices::get_instance_parameter_table("nonlinear_cccs");
    EXPECT_FALSE(ccvs_table.has_parameter("vctrl"));
    EXPECT_TRUE(cccs_table.has_parameter("vctrl"));
    for (char const* name : {"coeff", "m", "mi", "max", "min", "delta", "abs", "error"}) {
        EXPECT_TRUE(ccvs_table.has_parameter(name)) << name;
    }
    EXPECT_FALSE(ccvs_table.has_parameter("gain"));
    // Compares addresses: the device hands out the shared table of its kind, not a copy.
    EXPECT_EQ(t.device<nonlinear_vcvs>("e1").get_parameter_table(),
              &gc::devices::get_instance_parameter_table("nonlinear_vcvs"));
    EXPECT_EQ(t.device<nonlinear_vcvs>("e1").get_sweep_units(), "gain");
}

} // namespace

namespace {

TEST(nonlinear_controlled, a_vccs_read_by_a_nonlinear_source_gets_its_branch_node) {
    // e1 = 1000·i(g1): g1 carries 1 mS · 3 V of one instance.
    test_circuit t;
    controls(t);
    t.add("g1", "vccs", {{"c", "p"}, {"0", "n"}, {"b", "cp"}, {"0", "cn"}},
          {num("coeff", 1e-3), num("m", 2.0)});
    t.two_pin("rc", "resistor", "c", "0", {num("r", 1.0)});
    source(t, "e1", "nonlinear_vcvs", "1000*i(g1)");
    ASSERT_TRUE(t.solve());
    EXPECT_NE(t.index_of("g1.p"), 0U);
    // One instance carries 1 mS·3 V = 3 mA, while m = 2 sends 6 mA into rc. The reader gets the 3
    // mA, so out is 3 V and not 6 V.
    EXPECT_NEAR(t.v("g1.p"), 3e-3, 1e-12);
    EXPECT_NEAR(t.v("out"), 3.0, 1e-9);
}

TEST(nonlinear_controlled, sizes_current_requests_and_unstamped_outputs) {
    test_circuit t;
    controls(t);
    // Two current outputs may share the net out; their currents simply add in the load.
    source(t, "g1", "nonlinear_vccs", "1e-3*v(a)");
    source(t, "f1", "nonlinear_cccs", "1e-3*v(a)");
    // Voltage outputs on nets of their own: in parallel they would be a loop of sources.
    t.add("e1", "nonlinear_vcvs", {{"o2", "p"}, {"0", "n"}}, {}, "v(a)");
    t.add("h1", "nonlinear_ccvs", {{"o3", "p"}, {"0", "n"}}, {}, "v(a)");
    ASSERT_TRUE(t.set_up());
    auto& g = t.device<nonlinear_vccs>("g1");
    auto& f = t.device<nonlinear_cccs>("f1");
    auto& e = t.device<nonlinear_vcvs>("e1");
    auto& h = t.device<nonlinear_ccvs>("h1");
    EXPECT_EQ(g.get_self_size(), sizeof(nonlinear_vccs) + sizeof(nonlinear_control_source));
    EXPECT_EQ(f.get_self_size(), sizeof(nonlinear_cccs) + sizeof(nonlinear_control_source));
    EXPECT_EQ(e.get_self_size(), sizeof(nonlinear_vcvs) + sizeof(nonlinear_control_source));
    EXPECT_EQ(h.get_self_size(), sizeof(nonlinear_ccvs) + sizeof(nonlinear_control_source));
    // Nothing reads f1's current, so this current output has no unknown for it. The voltage
    // outputs have their branch row in any case.
    EXPECT_FALSE(f.is_current_available());
    EXPECT_TRUE(e.is_current_available());
    EXPECT_TRUE(h.is_current_available());
    // Warnings for the output positions only: p, n, and the branch node of a voltage output.
    voltaic_test::message_capture warnings({"vlt/warning"});
    // Slot 2 has a different role in the two devices: the first control of g1, which has no branch
    // node, but the branch node of e1, whose controls start at 3. Each map pairs one output
    // position with one control, and the control must stay silent.
    g.print_node_without_stamp({{g.node(0), "out"}, {g.node(2), "a"}});
    e.print_node_without_stamp({{e.node(2), "e1.p"}, {e.node(3), "a"}});
    EXPECT_EQ(warnings.lines(), (std::vector<std::string>{"vlt/warning DEVICE-36 out|g1",
                                                          "vlt/warning DEVICE-36 e1.p|e1"}));
}

TEST(nonlinear_controlled, the_discrete_phase_flags_a_voltage_that_jumps_with_its_branch) {
    test_circuit t;
    controls(t);
    source(t, "e1", "nonlinear_vcvs", "if(v(a)>1,5,0)");
    ASSERT_TRUE(t.solve());
    auto& e = t.device<nonlinear_vcvs>("e1");
    EXPECT_NEAR(t.v("out"), 5.0, 1e-9);
    std::vector<double> x(t.results->solutions[0], t.results->solutions[0] + t.c.equation_count);
    // The caller must enter the device's id beforehand; a map without it throws, as the empty one
    // below shows.
    vd::device::id_flag_map flags{{e.get_id(), false}};
    vd::device_input input;
    // A marker in coeff, unlike both branch values 5 and 0, so that a discrete evaluation writing
    // into it would be noticed.
    e.set_value(0, 7.0, true);
    e.evaluate_discrete(x.data(), input, flags);
    EXPECT_FALSE(flags.at(e.get_id())) << "no branch change";
    vd::device::id_flag_map missing;
    EXPECT_THROW(e.evaluate_discrete(x.data(), input, missing), std::out_of_range);
    EXPECT_EQ(e.get_value(0), 7.0) << "the discrete value leaves coeff alone";
}

TEST(nonlinear_controlled, the_first_order_update_follows_the_derivatives) {
    test_circuit t;
    controls(t);
    source(t, "g1", "nonlinear_vccs", "1e-3*v(a)*v(a)", 2.0);
    source(t, "e1", "nonlinear_vcvs", "v(a)*v(b)");
    ASSERT_TRUE(t.solve());
    auto& g = t.device<nonlinear_vccs>("g1");
    auto& e = t.device<nonlinear_vcvs>("e1");
    std::vector<double> dx(t.c.equation_count + 1, 0.0);
    // Only V(a) moves, so the control V(b) contributes nothing to either update.
    dx[t.index_of("a")] = 0.01;
    double const before = g.current;
    // Adds derivative times step to the stored output, so it needs the evaluation done by the
    // solve. Evaluating the square anew would give 8.02e-5 of change; the linear step is 8e-5, and
    // the bound 1e-15 tells them apart.
    g.update_dmu(dx.data());
    e.update_dmu(dx.data());
    // d(1e-3·V(a)²)/dV(a) = 4e-3 per instance, m = 2; d(V(a)·V(b))/dV(a) = V(b) = 3.
    EXPECT_NEAR(g.current - before, 2 * 4e-3 * 0.01, 1e-15);
    // The matrix entry for V(a) is -3, yet the output rises by 3·0.01 to 6.03: the update has to
    // undo the sign of the branch row.
    EXPECT_NEAR(e.output_voltage, 6.0 + 3.0 * 0.01, 1e-12);
}

} // namespace

namespace {

TEST(nonlinear_controlled, a_held_output_keeps_one_instances_value_and_is_scaled_once) {
    test_circuit t;
    controls(t);
    source(t, "g1", "nonlinear_vccs", "if(v(a)>1,1e-3*v(b),0)", 2.0);
    ASSERT_TRUE(t.solve());
    auto& g = t.device<nonlinear_vccs>("g1");
    EXPECT_NEAR(g.current, 6e-3, csTol);
    std::vector<double> x(t.results->solutions[0], t.results->solutions[0] + t.c.equation_count);
    x[t.index_of("b")] = 5.0; // the controls move, the held output does not follow
    vd::device_input input;
    input.mode_flags |= vd::device_input::evDiscreteUpdate;
    // The hold needs both the discrete update mode and a true flag under this device's id.
    input.id_flags[g.get_id()] = true;
    // What is held is one instance's 3 mA, and m = 2 is applied on the way out. Were the scaled 6
    // mA held, the next evaluations would give 12 mA, then 24 mA.
    for (int k = 0; k < 5; ++k) {
        g.evaluate_dc(x.data(), input);
        EXPECT_NEAR(g.current, 6e-3, csTol) << "evaluation " << k;
        EXPECT_EQ(*g.derivative_slot(0), 0.0);
    }
    EXPECT_TRUE(g.has(nonlinear_control_source::output_held));
    input.id_flags[g.get_id()] = false;
    g.evaluate_dc(x.data(), input);
    // The mode is still on; clearing the device's flag alone is enough. 1e-3·5 V for each of the
    // two instances makes 10 mA.
    EXPECT_NEAR(g.current, 2 * 5e-3, csTol) << "released, it follows again";
}

} // namespace

namespace {

// A table of V(a): 0 at 0 V, 1 mA at 1 V, 2 mA at 2 V.
gc::expansion::function table_of_va() {
    // A table goes in as a function name with numbered parameters, not as equation text, hence
    // add_with in the test below. Point k pairs val1_k with data_k.
    gc::expansion::function r;
    r.name = "table";
    for (int k = 0; k < 3; ++k) {
        r.parameters.set_param("val1_" + std::to_string(k), static_cast<double>(k), false);
        r.parameters.set_param("data_" + std::to_string(k), 1e-3 * k, false);
    }
    // The control comes from this expression, so V(a) becomes control 0 of the source.
    r.parameters.set_param("input", granite::expression("v(a)"), false);
    return r;
}

TEST(nonlinear_controlled,
     a_pspice_table_source_ramps_with_source_stepping_and_gets_the_minimum_capacitance) {
    struct row {
        granite::language::et_id dialect;
        bool with_capacitor;
        double scaled; // the output at V(a) = 1 V (1 mA) with the ratio 0.5
        double cmin;
    };
    for (row const& r : std::vector<row>{{granite::language::evIdPspice, false, 0.5e-3, 1e-6},
                                         {granite::language::evIdPspice, true, 0.5e-3, 0.0},
                                         {granite::language::evIdVoltaic3, false, 1e-3, 0.0}}) {
        SCOPED_TRACE(std::to_string(r.dialect) + (r.with_capacitor ? " with a capacitor" : ""));
        test_circuit t;
        // The option lives in a global instance, not in the circuit, and must be in place before
        // set_up, after which the test finds the device's cmin decided.
        osprey::options::instance().set_option_as<double>("vccs_cmin", 1e-6);
        controls(t);
        t.add_with("g1", "nonlinear_vccs", {{"out", "p"}, {"0", "n"}}, {}, table_of_va(),
                   r.dialect);
        if (r.with_capacitor) {
            t.two_pin("c1", "capacitor", "out", "0", {num("c", 1e-9)});
        }
        ASSERT_TRUE(t.set_up());
        auto& g = t.device<nonlinear_vccs>("g1");
        EXPECT_TRUE(g.has(nonlinear_control_source::table_control));
        // The option's value is taken over only for the evIdPspice source without c1 on its
        // output; with that capacitor, or in the native dialect, cmin stays 0.
        EXPECT_EQ(g.cmin, r.cmin);
        // Written directly, as the circuit is not solved. 1 V is a table point, so the 1 mA does
        // not depend on how the table is interpolated.
        g.control_values[0] = 1.0;
        vd::device_input input;
        input.mode_flags |= vd::device_input::evDcSourceStep;
        input.source_scale_ratio = 0.5;
        EXPECT_NEAR(g.nonlinear_control_source::evaluate_dc(0.0, false, input), r.scaled, 1e-9);
    }
}

TEST(nonlinear_controlled, a_constant_conditional_equation_becomes_a_conditional_function) {
    test_circuit t;
    controls(t);
    source(t, "e1", "nonlinear_vcvs", "if(2>1,5,7)");
    ASSERT_TRUE(t.solve());
    auto& e = t.device<nonlinear_vcvs>("e1");
    // The equation reads no net at all, yet it is held as evIf and still marked as an equation.
    // The flag tells how the source was described and the type what the function is now, so
    // neither can stand for the other.
    EXPECT_EQ(e.control_function->type, vd::function::evIf);
    EXPECT_TRUE(e.has(nonlinear_control_source::equation_control)) << "the equation's bits stay";
    EXPECT_NEAR(t.v("out"), 5.0, 1e-9);
}

} // namespace
