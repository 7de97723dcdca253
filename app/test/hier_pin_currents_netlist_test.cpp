// Currents into the pins of subcircuit instances and the powers of instances, as users ask
// for them: output columns (XI, XP) and measure references (xi(x1:a), x1:p:a, x1:w:), summed
// from the devices inside, through nested instances, against Ohm's law and the RC's charge.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <sstream>
#include <string>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;
using result_files::point;

namespace {

// x1 holds R3 (2 kOhm) across its pins and x1.x2, two 1 kOhm resistors in series: 1 kOhm in
// all, the current into x1's pin a V/1k, into x1.x2's pin b -V/2k, and x1's power V^2/1k.
char const* const csNested = ".SUBCKT s a b\nR1 a m 1k\nR2 m b 1k\n.ENDS\n"
                             ".SUBCKT t a b\nX2 a b s\nR3 a b 2k\n.ENDS\n"
                             "V1 in 0 dc 1\nX1 in 0 t\n";

class hier_pin_currents : public program {
protected:
    result run_netlist(std::string const& body, std::string const& format = "csdf") {
        std::ofstream(dir / "h.vlt") << "hierarchical currents\n" << body << ".END\n";
        return run("h.vlt -o " + format);
    }
};

} // namespace

TEST_F(hier_pin_currents, columns_and_measures_of_nested_instances_follow_ohms_law) {
    auto r = run_netlist(std::string(csNested) +
                         ".DC V1 1 3 1\n.PUNCH DC V(in) XI(x1) XP(x1) 'xi(x1:a)*1k'\n"
                         ".MEASURE ia function=max args={sig='xi(x1:a)'}\n"
                         ".MEASURE ib function=min args={sig='x1:p:b'}\n"
                         ".MEASURE inner function=max args={sig='x1.x2:p:b'}\n"
                         ".MEASURE pw function=max args={sig='x1:w:'}\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const points = result_files::read_csdf(dir / "h.vlt.csd");
    ASSERT_EQ(points.size(), 3U);
    for (point const& p : points) {
        SCOPED_TRACE(p.x);
        double const v = p.x;
        ASSERT_EQ(p.values.count("i(x1,a)"), 1U) << "a column per pin of x1";
        EXPECT_NEAR(p.values.at("i(x1,a)"), v / 1e3, 1e-12);
        EXPECT_NEAR(p.values.at("i(x1,b)"), -v / 1e3, 1e-12);
        EXPECT_NEAR(p.values.at("p(x1)"), v * v / 1e3, 1e-12);
        EXPECT_NEAR(p.values.at("mathxi(x1:a)*1k"), v, 1e-9) << "an expression of the sum";
    }
    auto const results = printed_measure_results(r.out);
    struct row {
        char const* name;
        double expected;
    };
    for (row const& w :
         {row{"ia", 3e-3}, row{"ib", -3e-3}, row{"inner", -0.5e-3}, row{"pw", 9e-3}}) {
        SCOPED_TRACE(w.name);
        ASSERT_EQ(results.count(w.name), 1U) << r.out;
        EXPECT_NEAR(results.at(w.name), w.expected, 1e-9 * std::abs(w.expected));
    }
}

// The RC of examples/rc_pulse.vlt inside a subcircuit: the current into its input pin charges
// the capacitor (never discharging it before), so its integral up to the pulse's end is C v(2.5 ms)
// = 1 uF (1 - e^-2.5); in AC the pin current is the admittance 1/(R + 1/(j w C)), a complex
// column, and the power the sum of the resistor's and the capacitor's complex powers V I*.
TEST_F(hier_pin_currents, the_pin_current_of_an_rc_charges_its_capacitor) {
    char const* const rc = ".SUBCKT rc a b\nR1 a m 1k\nC1 m b 1u\n.ENDS\nX1 in 0 rc\n";
    auto t = run_netlist(std::string("V1 in 0 PULSE(0 1 0 1n 1n 2.5m 10m)\n") + rc +
                         ".TRAN 10u 6m 0 1u\n.PUNCH TRAN V(in)\n"
                         ".MEASURE q function=area args={sig='xi(x1:a)'} trigger_off={at=2.5m}\n");
    ASSERT_EQ(t.code, 0) << t.all();
    auto const charge = printed_measure_results(t.out);
    ASSERT_EQ(charge.count("q"), 1U) << t.out;
    double const expected = 1e-6 * (1 - std::exp(-2.5));
    EXPECT_NEAR(charge.at("q"), expected, 1e-3 * expected);

    auto a = run_netlist(std::string("V1 in 0 dc 0 ac 1\n") + rc +
                         ".AC DEC 1 100 1k\n.PUNCH AC XI(x1,a) XP(x1)\n");
    ASSERT_EQ(a.code, 0) << a.all();
    auto const points = result_files::read_csdf(dir / "h.vlt.csd");
    ASSERT_EQ(points.size(), 2U);
    for (point const& p : points) {
        SCOPED_TRACE(p.x);
        std::complex<double> const y =
            1.0 / (1e3 + 1.0 / std::complex<double>(0, 2 * std::numbers::pi * p.x * 1e-6));
        ASSERT_EQ(p.values.count("im(i(x1,a))"), 1U) << "complex";
        EXPECT_NEAR(p.values.at("i(x1,a)"), y.real(), 1e-9 * std::abs(y));
        EXPECT_NEAR(p.values.at("im(i(x1,a))"), y.imag(), 1e-9 * std::abs(y));
        // The devices' complex powers V I* add up to the source's V I* = conj(y) at 1 V.
        ASSERT_EQ(p.values.count("im(p(x1))"), 1U) << "complex";
        EXPECT_NEAR(p.values.at("p(x1)"), y.real(), 1e-9 * std::abs(y));
        EXPECT_NEAR(p.values.at("im(p(x1))"), -y.imag(), 1e-9 * std::abs(y));
    }
}

// A pin or instance the circuit does not have: its message, and the run fails with 37.
TEST_F(hier_pin_currents, a_pin_that_does_not_exist_fails_the_run) {
    struct row {
        char const* statement;
        char const* message;
    };
    for (row const& w : {
             row{".MEASURE bad function=max args={sig='xi(x1:nopin)'}\n", "MEASUREMENT-8"},
             row{".MEASURE bad function=max args={sig='x9:w:'}\n", "MEASUREMENT-4"},
         }) {
        SCOPED_TRACE(w.statement);
        auto r =
            run_netlist(std::string(csNested) + ".DC V1 1 3 1\n.PUNCH DC V(in)\n" + w.statement);
        EXPECT_EQ(r.code, 37) << r.all();
        EXPECT_NE(r.all().find(w.message), std::string::npos) << r.all();
    }
}

// Multiplicities: a device's pin current already counts all its parallel copies (r m=2 takes
// 2 mA at 1 V), and so does an instance's, down nested instances; no further weighting is
// applied, so the currents into the three instances add up to the source's (KCL at node in).
TEST_F(hier_pin_currents, pin_currents_count_every_parallel_copy) {
    auto r = run_netlist(".SUBCKT s a b\nR1 a b 1k m=2\n.ENDS\n.SUBCKT t a b\nX2 a b s m=3\n.ENDS\n"
                         "V1 in 0 DC 1\nX1 in 0 s\nX3 in 0 t\nX4 in 0 s m=2\n.DC V1 1 1 1\n"
                         ".PUNCH DC I(v1) XI(x1) XI(x3) XI(x3.x2) XI(x4) XP(x4)\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const points = result_files::read_csdf(dir / "h.vlt.csd");
    ASSERT_EQ(points.size(), 1U);
    auto const& p = points.front();
    struct row {
        char const* column;
        double expected;
    };
    for (row const& w : {row{"i(x1,a)", 2e-3}, row{"i(x3.x2,a)", 6e-3}, row{"i(x3,a)", 6e-3},
                         row{"i(x4,a)", 4e-3}, row{"i(x4,b)", -4e-3}, row{"p(x4)", 4e-3}}) {
        SCOPED_TRACE(w.column);
        ASSERT_EQ(p.values.count(w.column), 1U);
        EXPECT_NEAR(p.values.at(w.column), w.expected, 1e-12);
    }
    ASSERT_EQ(p.values.count("i(v1,p)"), 1U);
    EXPECT_NEAR(p.values.at("i(x1,a)") + p.values.at("i(x3,a)") + p.values.at("i(x4,a)"),
                -p.values.at("i(v1,p)"), 1e-12);
}
