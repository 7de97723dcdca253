// PSpice netlists as users run them: "pspice://" files through the program, their CSDF results
// (the PSpice flavour) checked against the circuits' closed forms, and the messages and exit
// codes of the netlists that must fail.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;
using result_files::point;

namespace {

class pspice_netlist : public program {
protected:
    // Runs "t.cir" (read as PSpice) holding the text, with the PSpice CSDF file.
    result run_pspice(std::string const& text, std::string const& options = "-o csdfpspice") {
        std::ofstream(dir / "t.cir", std::ios::binary) << text;
        return run("pspice://t.cir " + options);
    }
    std::vector<point> points() const { return result_files::read_csdf(dir / "t.cir.csd"); }
    // The operating point of the last run_pspice with "-o ascii".
    point operating_point() const {
        point op;
        (void)result_files::read_ascii_and_op(dir / "t.cir.ascii.op", op);
        return op;
    }
    // The test model library and its second file, beside the netlist.
    void copy_library() const {
        for (char const* name : {"vendor_models.lib", "vendor_extras.lib"})
            fs::copy_file(fs::path(OSPREY_SOURCE_ROOT) / "parsers/pspice/test/data" / name,
                          dir / name);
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
};

// A 1 V pulse (rising in 1 ns) through 1 kOhm into 1 uF: V(out) = 1 - exp(-(t - 0.5 ns) / 1 ms).
// .PROBE asks for it in every analysis; ngspice-39 gives 0.6321194 at 1 ms and 0.9932623 at
// 5 ms.
TEST_F(pspice_netlist, rc_step_saved_by_probe) {
    auto const r = run_pspice("RC low-pass\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\n"
                              "C1 out 0 1u\n.TRAN 10u 5m\n.PROBE V(out)\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const pts = points();
    ASSERT_GE(pts.size(), 20U) << r.all();
    auto const closed = [](double t) { return 1.0 - std::exp(-(t - 0.5e-9) / 1e-3); };
    EXPECT_NEAR(at(pts, 1e-3, "out"), 0.632120, 5e-3 * 0.632120);
    EXPECT_NEAR(at(pts, 5e-3, "out"), closed(5e-3), 5e-3 * closed(5e-3));
    EXPECT_NEAR(closed(5e-3), 0.993262, 1e-6);
}

// .PRINT is read and dropped with a warning: the run passes and saves no signal.
TEST_F(pspice_netlist, print_is_dropped_with_a_warning) {
    auto const r = run_pspice("RC low-pass\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\n"
                              "C1 out 0 1u\n.TRAN 10u 5m\n.PRINT TRAN V(out)\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_NE(r.all().find(".PRINT statement is not supported. (PARSER-4)"), std::string::npos)
        << r.all();
    auto const pts = points();
    ASSERT_FALSE(pts.empty());
    EXPECT_TRUE(pts.back().values.empty()) << "no signal saved";
}

// A triangle repeated three times, then its last value.
TEST_F(pspice_netlist, repeated_piecewise_linear_source) {
    auto const r = run_pspice("PWL repeated\nV1 in 0 PWL REPEAT FOR 3 (0,0) (1m,1) (2m,0) "
                              "ENDREPEAT\nR1 in 0 1k\n.TRAN 10u 7m\n.PROBE V(in)\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const pts = points();
    EXPECT_NEAR(at(pts, 0.5e-3, "in"), 0.5, 1e-9);
    EXPECT_NEAR(at(pts, 3e-3, "in"), 1.0, 1e-9);
    EXPECT_NEAR(at(pts, 6.5e-3, "in"), 0.0, 1e-9);
}

// A diode from 5 V through 1 kOhm at 300.15 K: V(a) = N Vt ln(1 + I / IS) with
// I = (5 - V(a)) / 1 kOhm gives V(a) = 0.692888 V, I = 4.30711 mA (CODATA constants; the diode's
// own constants differ in the fifth digit; ngspice-39 gives 0.692891 V). The model on the
// line or read from a library file.
TEST_F(pspice_netlist, diode_operating_point) {
    std::ofstream(dir / "diodes.lib") << "* diode models\n.MODEL DMOD D(IS=1e-14\n+ N=1)\n";
    for (char const* model : {".MODEL DMOD D(IS=1e-14 N=1)\n", ".LIB diodes.lib\n"}) {
        SCOPED_TRACE(model);
        auto const r = run_pspice(std::string("diode\nV1 in 0 5\nR1 in a 1k\nD1 a 0 DMOD\n") +
                                      model + ".OP\n.END\n",
                                  "-o ascii");
        ASSERT_EQ(r.code, 0) << r.all();
        auto const op = operating_point();
        EXPECT_NEAR(result_files::value(op, "a"), 0.692888, 1e-4 * 0.692888);
        EXPECT_NEAR(std::fabs(result_files::value(op, "v1,i")), 4.30711e-3, 1e-4 * 4.30711e-3);
    }
}

// A parameter as a resistance (2k and 2k halve 1 V), POLY(1) 0 2 doubles it, a VALUE current
// of 1 mS into 1 kOhm copies it, a subcircuit with GAIN=3 triples it; ngspice-39 gives the
// same four voltages.
TEST_F(pspice_netlist, parameters_polynomials_and_subcircuits) {
    auto const r = run_pspice("parameters\n.PARAM RVAL=2k\nV1 in 0 1\nR1 in a {RVAL}\nR2 a 0 2k\n"
                              "E1 b 0 POLY(1) a 0 0 2\nG1 0 c VALUE={V(b)*1m}\nRC c 0 1k\n"
                              "X1 c d AMP PARAMS: GAIN=3\nRD d 0 1k\n"
                              ".SUBCKT AMP IN OUT PARAMS: GAIN=10\nEAMP OUT 0 VALUE={GAIN*V(IN)}\n"
                              ".ENDS AMP\n.OP\n.END\n",
                              "-o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const op = operating_point();
    EXPECT_NEAR(result_files::value(op, "a"), 0.5, 0.5e-9);
    EXPECT_NEAR(result_files::value(op, "b"), 1.0, 1e-9);
    EXPECT_NEAR(result_files::value(op, "c"), 1.0, 1e-9);
    EXPECT_NEAR(result_files::value(op, "d"), 3.0, 3e-9);
}

// The library's op-amp macromodel at DC: GAIN 2 on 1 V is 2 V through the pole (R-C), the
// 1 mS table into 1 kOhm, the Laplace lag (1 at DC) and the unity polynomial, into 10 kOhm.
// The simulator rounds a table's corners over a share of its shortest segment (pwl_smooth,
// 0.5 by default), which for a table of two points reaches 2 V; a small share keeps the table
// linear there, as ngspice's is.
TEST_F(pspice_netlist, library_macromodel_at_dc) {
    copy_library();
    auto const r = run_pspice("op-amp\n.OPTIONS PWL_SMOOTH=1e-6\n.LIB vendor_models.lib\n"
                              "V1 inp 0 1\nX1 inp 0 out OPAMP_X PARAMS: GAIN=2\nRL out 0 10k\n"
                              ".OP\n.END\n",
                              "-o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_EQ(r.all().find("(PARSER-"), std::string::npos) << r.all();
    auto const op = operating_point();
    EXPECT_NEAR(result_files::value(op, "out"), 2.0, 2e-9);
    EXPECT_NEAR(result_files::value(op, "x1.n2"), 2.0, 2e-9);
}

// Lines that are read but not supported, and forms that are syntax errors, end the run with
// the parser's exit code; ERROR= on a controlled source is dropped with a warning only.
TEST_F(pspice_netlist, unsupported_device_lines) {
    struct row {
        char const* line;
        char const* message;
        int code;
    } const rows[] = {
        {"U1 NAND (2) a b", "Digital device(U) is not supported. (PARSER-4)", 21},
        {".LIB gates.lib", "Digital device(U) is not supported. (PARSER-4)", 21},
        {".MODEL X NMH", "(PARSER-2)", 21},
        {".MODEL X PWL(1 2)", "(PARSER-2)", 21},
        {".MODEL M1 NMOS ESDMOD", "(PARSER-2)", 21},
        {"Q1 C B E QMOD OFF", "(PARSER-3)", 21},
        {"M1 D G S B NMOD 2", "(PARSER-2)", 21},
        {"E1 b 0 POLY(123456789012345678901) a 0 1",
         "The dimension 123456789012345678901 of POLY does not fit a count. (PARSER-4)", 21},
        {"B1 A B C", "(PARSER-2)", 21},
        {".SUBCKT S A\n.TRAN 1n 1u\nR1 A 0 1\n.ENDS", "(PARSER-2)", 21},
        {"G1 0 b a 0 1m ERROR={X}\nRB b 0 1k", " ERROR Function is not supported. (PARSER-4)", 0},
    };
    std::ofstream(dir / "gates.lib") << "* gates only\nU1 INV in out\n";
    for (auto const& row : rows) {
        SCOPED_TRACE(row.line);
        auto const r = run_pspice(
            std::string("t\nV1 a 0 1\nR1 a 0 1k\n") + row.line + "\n.OP\n.END\n", "-o none");
        EXPECT_EQ(r.code, row.code) << r.all();
        EXPECT_NE(r.all().find(row.message), std::string::npos) << r.all();
    }
}

// Netlists that cannot be read end with the parser's exit code and their message; a token
// larger than the scanner's buffer is one of them, never an abort of the process.
TEST_F(pspice_netlist, bad_input_ends_with_its_message) {
    struct row {
        std::string text;
        char const* message;
        char const* why;
    } const rows[] = {
        {"t\n.optimize 1\nR1 a 0 1\n.OP\n.END\n", "unsupported control statement",
         "an unknown statement"},
        {"t\n.INCLUDE missing.lib\nR1 a 0 1\n.OP\n.END\n",
         ".include path is invalid: ", "an include that does not exist"},
        {std::string(2 << 20, 'x') + "\nR1 a 0 1\n.OP\n.END\n", "(PARSER-30)", "a title of 2 MiB"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        auto const r = run_pspice(row.text, "-o none");
        EXPECT_EQ(r.code, 21) << r.all();
        EXPECT_NE(r.all().find(row.message), std::string::npos) << r.all();
    }
}

} // namespace
