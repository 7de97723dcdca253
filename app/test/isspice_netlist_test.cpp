// IsSpice netlists as users run them: ".isspice" files through the program, their CSDF results
// (the IsSpice flavour) and operating points checked against the circuits' closed forms, and
// the messages and exit codes of the netlists that must fail.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;
using result_files::point;

namespace {

class isspice_netlist : public program {
protected:
    // Runs "t.isspice" holding the text (read as IsSpice by its extension).
    result run_isspice(std::string const& text, std::string const& options = "-o csdfisspice") {
        std::ofstream(dir / "t.isspice", std::ios::binary) << text;
        return run("t.isspice " + options);
    }
    std::vector<point> points() const { return result_files::read_csdf(dir / "t.isspice.csd"); }
    point operating_point() const {
        point op;
        (void)result_files::read_ascii_and_op(dir / "t.isspice.ascii.op", op);
        return op;
    }
    // The signal at time t, linear between the two points around it (NaN outside the run).
    static double at(std::vector<point> const& pts, double t, std::string const& name) {
        for (std::size_t i = 1; i < pts.size(); ++i) {
            if (pts[i].x < t)
                continue;
            double const v0 = result_files::value(pts[i - 1], name);
            double const v1 = result_files::value(pts[i], name);
            double const w = (t - pts[i - 1].x) / (pts[i].x - pts[i - 1].x);
            return v0 + w * (v1 - v0);
        }
        return std::nan("");
    }
    // The text with every line end written as CR LF.
    static std::string crlf(std::string const& text) {
        std::string out;
        for (char const c : text) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        return out;
    }
};

// A 1 V pulse (rising in 1 ns) through 1 kOhm into 1 uF: V(out) = 1 - exp(-(t - 0.5 ns) / 1 ms);
// a B element doubles it into 1 kOhm. ngspice-39 gives 0.6321194 at 1 ms, 0.9932623 at 5 ms and
// 1.264239 for the doubled signal at 1 ms. The signals are asked for by .PRINT or by a *#SAVE
// comment directive, with LF and with CR LF line ends.
TEST_F(isspice_netlist, rc_step_printed_or_saved) {
    std::string const circuit = "is rc\nV1 in 0 PULSE 0 1 0 1N 1N 1 2\nR1 in out 1K\nC1 out 0 1U\n"
                                "B1 o 0 V=v(out)*2\nR2 o 0 1K\n.TRAN 10U 5M\n";
    struct row {
        std::string outputs;
        bool doubled;
        bool cr_lf;
    } const rows[] = {
        {".PRINT TRAN V(out) V(o)\n", true, false},
        {".PRINT TRAN V(out) V(o)\n", true, true},
        {"*#SAVE V(out)\n", false, false},
        {"*#SAVE V(out)\n", false, true},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.outputs + (r.cr_lf ? " CR LF" : " LF"));
        std::string const text = circuit + r.outputs + ".END\n";
        auto const run = run_isspice(r.cr_lf ? crlf(text) : text);
        ASSERT_EQ(run.code, 0) << run.all();
        auto const pts = points();
        ASSERT_GE(pts.size(), 20U) << run.all();
        EXPECT_NEAR(at(pts, 1e-3, "out"), 0.632120, 5e-3 * 0.632120);
        EXPECT_NEAR(at(pts, 5e-3, "out"), 0.993262, 5e-3 * 0.993262);
        if (r.doubled)
            EXPECT_NEAR(at(pts, 1e-3, "o"), 1.264241, 5e-3 * 1.264241);
        else
            EXPECT_EQ(pts.back().values.size(), 1U) << "only the saved signal";
    }
}

// The dialect's features at DC: the option RELTOL by its own name, a parameter, "^" as the power
// ({2*a^2} = 18 Ohm) and log as base 10 ({9*log(100)} = 18 Ohm) halve 1 V; a B element
// quadruples it and the two-value E source gives 0.5 + 2 V(a). Were "^" an exclusive or the
// divider would give 0.9 V, were log natural 0.697 V.
TEST_F(isspice_netlist, options_parameters_expressions_and_sources) {
    auto const r = run_isspice("is feat\n.OPTIONS RELTOL=1E-3\n.PARAM a=3\nV1 in 0 1\n"
                               "R1 in a {2*a^2}\nR2 a 0 {9*log(100)}\nB1 b 0 V=v(a)*4\nRB b 0 1k\n"
                               "E1 c 0 a 0 0.5 2\nRC c 0 1k\n.OP\n.END\n",
                               "-o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_EQ(r.all().find("PARSER-1007"), std::string::npos) << r.all();
    EXPECT_NE(r.all().find("reltol         = 0.001"), std::string::npos) << r.all();
    auto const op = operating_point();
    EXPECT_NEAR(result_files::value(op, "a"), 0.5, 1e-9);
    EXPECT_NEAR(result_files::value(op, "b"), 2.0, 1e-9);
    EXPECT_NEAR(result_files::value(op, "c"), 1.5, 1e-9);
}

// A current pulse written with the current keywords I1 and I2 into 1 kOhm: 1 V while it is on.
TEST_F(isspice_netlist, current_pulse_by_keywords) {
    auto const r = run_isspice("is pulse\nI1 0 out PULSE I1=0 I2=1m TD=0 TR=1n TF=1n PW=1u PER=2u\n"
                               "R1 out 0 1k\n.TRAN 10n 2u\n.PRINT TRAN V(out)\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const pts = points();
    EXPECT_NEAR(at(pts, 0.5e-6, "out"), 1.0, 1e-6);
    EXPECT_NEAR(at(pts, 1.5e-6, "out"), 0.0, 1e-6);
}

// An alias saves its signal; a view saves an expression of the run's signals under its name.
TEST_F(isspice_netlist, alias_and_view_directives) {
    auto const r = run_isspice("view\nV1 1 0 2\nR1 1 3 1k\nR2 3 0 1k\n.TRAN 1u 10u\n"
                               "*#ALIAS VO V(3)\n*#VIEW TRAN DBL=V(3)*2 ; twice\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const pts = points();
    ASSERT_FALSE(pts.empty()) << r.all();
    EXPECT_NEAR(at(pts, 5e-6, "3"), 1.0, 1e-9);
    EXPECT_NEAR(at(pts, 5e-6, "dbl"), 2.0, 1e-9);
}

// A *#SAVE line inside a subcircuit definition asks for no signal of the run: the program says
// so instead of passing with the signal missing, and the instance's node saved from the top
// level by its hierarchical name is there (half of 2 V across the divider).
TEST_F(isspice_netlist, save_inside_a_subcircuit_is_reported) {
    auto const r = run_isspice("sub save\n.SUBCKT DIV A\n*#SAVE V(MID)\nR1 A MID 1k\n"
                               "R2 MID 0 1k\n.ENDS\nV1 in 0 2\nX1 in DIV\n.TRAN 1u 10u\n"
                               "*#SAVE V(X1.MID)\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_NE(r.all().find("*#SAVE inside a subcircuit saves no signal"), std::string::npos)
        << r.all();
    auto const pts = points();
    ASSERT_FALSE(pts.empty()) << r.all();
    EXPECT_NEAR(at(pts, 5e-6, "x1.mid"), 1.0, 1e-9);
}

// A subcircuit divider and a polynomial source at DC. X1 passes r2 = 3k to the divider's second
// resistor: V(mid) = 10 V * 3k / (1k + 3k) = 7.5 V. E2 = 0.2 + 0.5 V(a) + 0.3 V(b) + 0.05 V(a)^2
// with V(a) = 1 V and V(b) = 2 V: 1.35 V. ngspice-39 on the same circuit in its own syntax gives
// 7.500000 and 1.350000.
TEST_F(isspice_netlist, subcircuit_parameters_and_polynomial_sources) {
    auto const r = run_isspice("sub poly\nV1 in 0 10\nX1 in 0 mid div PARAMS: r2=3k\n"
                               ".SUBCKT div a b m PARAMS: r1=1k r2=1k\nR1 a m {r1}\nR2 m b {r2}\n"
                               ".ENDS div\nVA a 0 1\nVB b 0 2\n"
                               "E2 p 0 POLY(2) a 0 b 0 0.2 0.5 0.3 0.05\nRL p 0 1k\n.OP\n.END\n",
                               "-o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const op = operating_point();
    EXPECT_NEAR(result_files::value(op, "mid"), 7.5, 7.5e-9);
    EXPECT_NEAR(result_files::value(op, "p"), 1.35, 1.35e-9);
}

// A code model's instance reads, but no device implements the code model: the expansion stops
// with the error naming the parameter set's master.
TEST_F(isspice_netlist, a_code_model_instance_names_its_missing_device) {
    auto const r = run_isspice("cm\nV1 in 0 0.5\n.MODEL h1 hyst (in_low=0 in_high=1 hyst=0.1)\n"
                               "A1 in out h1\nRL out 0 1k\n.OP\n.END\n",
                               "-o ascii");
    EXPECT_NE(r.code, 0) << r.all();
    EXPECT_NE(r.all().find("\"cm_hyst\" is no device kind"), std::string::npos) << r.all();
}

// What the reader leaves out with a warning does not stop the run: an ERROR parameter, the
// limits of a PWL2 table of one value, the maximum frequency of a SQUARE without its table.
TEST_F(isspice_netlist, dropped_parameters_are_warned_about) {
    auto const r = run_isspice("warn\nV1 in 0 1\nR1 in 0 1k\nG1 in 0 in 0 1m ERROR {x}\n"
                               ".MODEL p pwl2 xy_array=[1]\n.MODEL q square duty_cycle=0.5\n"
                               ".OP\n.END\n",
                               "-o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    for (char const* warning :
         {"[4:17-4:25]:  ERROR Function is not supported. (PARSER-4)",
          "[5:1-5:25]: pwl2 needs xy_array once, with an even number of at least two values",
          "[6:1-6:30]: square without cntl_freq_array: no max_freq. (PARSER-4)"})
        EXPECT_NE(r.all().find(warning), std::string::npos) << warning << "\n" << r.all();
    // 1 V across 1k in parallel with the G source's 1 mS.
    EXPECT_NEAR(result_files::value(operating_point(), "in"), 1.0, 1e-9);
}

// A last line without line end, and without .END, still ends the netlist.
TEST_F(isspice_netlist, last_line_without_line_end) {
    auto const r = run_isspice("divider\nV1 a 0 2\nR1 a b 1k\nR2 b 0 1k\n.OP", "-o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_NEAR(result_files::value(operating_point(), "b"), 1.0, 1e-9);
}

// Netlists that must fail: the message, and the parser's exit code.
TEST_F(isspice_netlist, bad_input_fails_with_a_message) {
    std::string const head = "bad\nV1 a 0 1\nR1 a 0 1k\n";
    struct row {
        std::string text;
        std::string message;
    } const rows[] = {
        {head + ".TEMP 27\n.OP\n.END\n",
         "syntax error, unexpected unsupported control statement \".TEMP\". (PARSER-2)"},
        {head + ".INCLUDE missing.inc\n.OP\n.END\n", ".include path is invalid: "},
        {head + ".OP\n.END\nR2 a 0 1\n", "expected one of: end-of-file, end-of-line, .END."},
        {head + "R2 a 0 R=\n.OP\n.END\n", "missing value (PARSER-4)"},
        {head + "x1 a[0:4000000000] sub\n.OP\n.END\n", "has more than 1000000 members"},
        {head + "E1 a 0 POLY(18446744073709551615) c d 1\n.OP\n.END\n", "(PARSER-4)"},
        {head + std::string("R3 a 0 1\0\n", 10) + ".OP\n.END\n", "syntax error"},
        {head + "O1 a 0 1k\n.OP\n.END\n", "unexpected lossy line"},
        {head + ".PROBE V(a), I(R1)\n.OP\n.END\n", "syntax error, unexpected \",\""},
        {head + "Q1 C B E QMOD OFF\n.OP\n.END\n", "[4:15-4:17]: syntax error, unexpected \"OFF\""},
        {head + ".SUBCKT S A\n.TRAN 1u 10u\nR1 A 0 1k\n.ENDS\n.OP\n.END\n",
         "[5:1-5:5]: syntax error, unexpected \".TRAN\". (PARSER-2)"},
        // An alias name that begins with "#" once kept nothing of its match and scanned the same
        // text again for ever.
        {head + "*#ALIAS #x V(a)\n*#ALIAS # \n.OP\n.END\n", "syntax error"},
        {head + "A1 in\n.OP\n.END\n", "[4:6-5:1]: syntax error, unexpected end-of-line"},
        {head + ".MODEL M1 NMOS CHARGE\n.OP\n.END\n",
         "[4:16-4:21]: syntax error, unexpected \"CHARGE\""},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.text);
        auto const run = run_isspice(r.text, "-o ascii");
        EXPECT_EQ(run.code, 21) << run.all();
        EXPECT_NE(run.all().find(r.message), std::string::npos) << run.all();
    }
}

} // namespace
