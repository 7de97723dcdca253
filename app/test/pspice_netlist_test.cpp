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
