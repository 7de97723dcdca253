// The ideal transformer in solved circuits: V2 = (n2/n1)·V1 and n1·I1 + n2·I2 = 0 at DC and
// in the small-signal solution (closed forms within 1e-12), one instance's currents at m > 1,
// and its refusals.
#include "xline_fixture.h"

namespace {

using namespace xline_test;
using voltaic::plugin::device::transformer;

// One absolute tolerance serves volts, amperes and watts. The currents compared are several
// milliamperes or more, so it still checks about nine significant digits.
constexpr double csTol = 1e-12;

// 1 V on winding 1 (net a), a 100 Ohm load on winding 2 (net s).
void step_up(test_circuit& t, double m, std::vector<value> extra = {}) {
    // The DC value and the AC magnitude are both 1, so the operating-point test and the frequency
    // test can share this circuit.
    t.two_pin("vs", "vsource", "a", "0", {num("dc", 1.0), num("acmag", 1.0)});
    std::vector<value> values{num("n1", 1.0), num("n2", 2.0), num("m", m)};
    values.insert(values.end(), extra.begin(), extra.end());
    t.add("x1", "transformer", {{"s", "t2"}, {"0", "b2"}, {"a", "t1"}, {"0", "b1"}}, values);
    t.two_pin("rl", "resistor", "s", "0", {num("r", 100.0)});
}

// With 2 V across 100 Ohm the load takes 20 mA, which leaves the transformer at t2 and so counts
// as negative. At m = 2 each parallel instance supplies half of it, -10 mA.
TEST(transformer, steps_up_a_dc_voltage_and_reports_one_instances_currents) {
    struct row {
        double m;
        double i2; // one instance's current into t2
    };
    for (row const& r : {row{1.0, -20e-3}, row{2.0, -10e-3}}) {
        SCOPED_TRACE(r.m);
        circuit t;
        step_up(t, r.m);
        ASSERT_TRUE(t.solve());
        EXPECT_NEAR(t.v("s"), 2.0, csTol);
        EXPECT_NEAR(out(t, "x1", "v2"), 2.0, csTol);
        EXPECT_NEAR(out(t, "x1", "v1"), 1.0, csTol);
        EXPECT_NEAR(out(t, "x1", "i2"), r.i2, csTol);
        // From n1·I1 + n2·I2 = 0 with turns 1 and 2: I1 = -2·I2, which is 40 mA at m = 1 and 20 mA
        // at m = 2.
        EXPECT_NEAR(out(t, "x1", "i1"), -2.0 * r.i2, csTol);
        // The source delivers the load's 40 mW whatever m.
        EXPECT_NEAR(t.v("vs.p"), -40e-3, csTol);
        // The output p equals winding 2's V2·I2 alone, here 2 V times i2. Summed over both
        // windings, the power of an ideal transformer would be zero.
        EXPECT_NEAR(out(t, "x1", "p"), 2.0 * r.i2, csTol);
        EXPECT_NEAR(out(t, "x1", "p"), -40e-3 / r.m, csTol);
    }
}

TEST(transformer, m_two_is_two_parallel_copies) {
    // Each copy behind its own 10 Ohm on winding 1 (so the split between them is determined),
    // against one m = 2 transformer behind 5 Ohm.
    auto load = [](test_circuit& t) {
        t.two_pin("vs", "vsource", "a", "0", {num("dc", 1.0)});
        t.two_pin("rl", "resistor", "s", "0", {num("r", 100.0)});
    };
    circuit one;
    load(one);
    one.two_pin("r1", "resistor", "a", "w1", {num("r", 5.0)});
    // Its 5 Ohm equals the two copies' 10 Ohm resistors in parallel, so both circuits load the
    // source alike.
    one.add("x1", "transformer", {{"s", "t2"}, {"0", "b2"}, {"w1", "t1"}, {"0", "b1"}},
            {num("n1", 1.0), num("n2", 2.0), num("m", 2.0)});
    circuit two;
    load(two);
    for (char const* k : {"1", "2"}) {
        std::string const w = std::string("w") + k;
        two.two_pin(std::string("r") + k, "resistor", "a", w, {num("r", 10.0)});
        two.add(std::string("x") + k, "transformer",
                {{"s", "t2"}, {"0", "b2"}, {w, "t1"}, {"0", "b1"}},
                {num("n1", 1.0), num("n2", 2.0)});
    }
    ASSERT_TRUE(one.solve());
    ASSERT_TRUE(two.solve());
    // 100 Ohm seen through 1:2 is 25 Ohm on winding 1: V(s) = 2·25/30.
    EXPECT_NEAR(one.v("s"), 50.0 / 30.0, csTol);
    EXPECT_NEAR(two.v("s"), one.v("s"), csTol);
    // The source's branch current is a total, not a per-instance value: 1 V over 5 + 25 Ohm gives
    // -33.3 mA in both circuits.
    EXPECT_NEAR(one.v("vs.p"), two.v("vs.p"), csTol);
    // The outputs of the m = 2 device are already per instance, so they are compared with each
    // copy without dividing by two.
    for (char const* x : {"x1", "x2"}) {
        EXPECT_NEAR(out(two, x, "i2"), out(one, "x1", "i2"), csTol) << x;
        EXPECT_NEAR(out(two, x, "i1"), out(one, "x1", "i1"), csTol) << x;
    }
}

TEST(transformer, holds_its_ratio_at_every_frequency) {
    for (double f : {1e3, 1e9}) {
        SCOPED_TRACE(f);
        circuit t;
        step_up(t, 1.0);
        // Set-up alone is enough here: the circuit is linear, so the small-signal solution needs
        // no DC solve first.
        ASSERT_TRUE(t.set_up());
        ac_solution ac(t, f);
        ac.excite(engine_device(t, "vs"));
        std::vector<cplx> const x = ac.solve();
        cplx const vs = x[t.index_of("s")];
        EXPECT_NEAR(vs.real(), 2.0, csTol);
        EXPECT_NEAR(vs.imag(), 0.0, csTol);
        EXPECT_NEAR(x[t.index_of("vs.p")].real(), -40e-3, csTol);
        // At m = 1 the transformer's branch unknown x1.p has the same value as its i2 at DC, -20
        // mA.
        EXPECT_NEAR(x[t.index_of("x1.p")].real(), -20e-3, csTol);
    }
}

TEST(transformer, refuses_windings_on_one_node_pair_and_turns_not_above_zero) {
    struct row {
        pins on;
        std::vector<value> values;
        std::vector<std::string> expected;
    };
    pins const separate{{"s", "t2"}, {"0", "b2"}, {"a", "t1"}, {"0", "b1"}};
    // The first two rows put both windings across a and ground, the second with winding 1
    // reversed: polarity does not matter. The last row breaks both rules and expects all three
    // messages in this order, so a first finding must not end the checks.
    for (row const& r : std::vector<row>{
             {{{"a", "t2"}, {"0", "b2"}, {"a", "t1"}, {"0", "b1"}}, {}, {"vlt/error XFMR-1 x1"}},
             {{{"a", "t2"}, {"0", "b2"}, {"0", "t1"}, {"a", "b1"}}, {}, {"vlt/error XFMR-1 x1"}},
             {separate, {num("n1", 0.0)}, {"vlt/error XFMR-2 x1|n1|0"}},
             {separate, {num("n2", 0.0)}, {"vlt/error XFMR-2 x1|n2|0"}},
             {{{"a", "t2"}, {"0", "b2"}, {"a", "t1"}, {"0", "b1"}},
              {num("n1", 0.0), num("n2", 0.0)},
              {"vlt/error XFMR-1 x1", "vlt/error XFMR-2 x1|n1|0", "vlt/error XFMR-2 x1|n2|0"}}}) {
        circuit t;
        t.two_pin("vs", "vsource", "a", "0", {num("dc", 1.0)});
        t.two_pin("rl", "resistor", "s", "0", {num("r", 100.0)});
        t.add("x1", "transformer", r.on, r.values);
        // Capturing starts after the device is added, so the expected messages must come from the
        // set-up; zero turns get through creation.
        voltaic_test::message_capture messages({"vlt/error"});
        EXPECT_FALSE(t.set_up());
        EXPECT_EQ(messages.lines(), r.expected);
    }
    // One terminal shared, the others apart: a valid transformer.
    circuit t;
    t.two_pin("vs", "vsource", "a", "0", {num("dc", 1.0)});
    t.two_pin("rl", "resistor", "s", "b", {num("r", 100.0)});
    t.two_pin("rb", "resistor", "b", "0", {num("r", 100.0)});
    // The windings share net a, but their other ends are on b and ground, so the node pairs
    // differ. No turns are given either, so the defaults must pass the check too.
    t.add("x1", "transformer", {{"a", "t2"}, {"b", "b2"}, {"a", "t1"}, {"0", "b1"}}, {});
    voltaic_test::message_capture messages({"vlt/error"});
    EXPECT_TRUE(t.set_up());
    EXPECT_TRUE(messages.lines().empty());
}

TEST(transformer, negative_turns_are_refused_by_the_range_of_the_table) {
    circuit t;
    // Unlike zero turns, which are refused at set-up, a negative value already fails the device's
    // creation.
    creation const made =
        create_checked(t, "x1", "transformer", {{"s", "t2"}, {"0", "b2"}, {"a", "t1"}, {"0", "b1"}},
                       {num("n2", -2.0)});
    EXPECT_NE(made.state, granite::status::evOk);
    EXPECT_EQ(made.errors, std::vector<std::string>{"DEVICE-20.2"});
}

TEST(transformer, parameter_ids_beyond_its_three_are_out_of_range) {
    transformer x;
    x.set_value(transformer::evN2, 3.0, true);
    EXPECT_TRUE(x.is_given(transformer::evN2));
    EXPECT_FALSE(x.is_given(transformer::evN1));
    // Valid ids run from 0 to 2, so 3 is the first one outside, for writing as well as for reading
    // the given flag.
    EXPECT_THROW(x.set_value(3, 1.0, true), std::out_of_range);
    EXPECT_THROW(static_cast<void>(x.is_given(3)), std::out_of_range);
    EXPECT_EQ(x.get_num_nodes(), 4);
}

} // namespace
