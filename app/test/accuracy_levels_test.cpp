// The README's table of the transient accuracy levels: the largest error of V(out) against the
// closed form, for an RC step, an RC sine and an RLC ring at each level 1 to 7, computed here
// from the same netlists, so the table cannot drift from what the simulator does; and the RC
// step's error on a bounded step, which the integration formula's own error must explain whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;

namespace {

constexpr double csTau = 1e-3;   // RC = 1 kΩ · 1 µF
constexpr double csRise = 1e-12; // the step's rise time

// The RC low-pass driven by a 1 V ramp of csRise, then flat.
double rc_step(double t) {
    if (t <= 0.0)
        return 0.0;
    if (t <= csRise)
        return (t + csTau * std::expm1(-t / csTau)) / csRise;
    return 1.0 - csTau / csRise * std::expm1(csRise / csTau) * std::exp(-t / csTau);
}

// The RC low-pass driven by sin(2π·1 kHz·t) from rest.
double rc_sine(double t) {
    double const w = 2.0 * std::numbers::pi * 1e3;
    double const a = 1.0 / std::sqrt(1.0 + w * w * csTau * csTau);
    double const phase = std::atan(w * csTau);
    return a * std::sin(w * t - phase) + a * std::sin(phase) * std::exp(-t / csTau);
}

// The capacitor of a series RLC (10 Ω, 1 mH, 1 µF) after a 1 V step.
double rlc_ring(double t) {
    if (t <= 0.0)
        return 0.0;
    double const alpha = 10.0 / (2.0 * 1e-3);
    double const w0 = 1.0 / std::sqrt(1e-3 * 1e-6);
    double const wd = std::sqrt(w0 * w0 - alpha * alpha);
    return 1.0 - std::exp(-alpha * t) * (std::cos(wd * t) + alpha / wd * std::sin(wd * t));
}

struct circuit {
    char const* row;     // the README row's first cell
    char const* netlist; // with %d for the level
    std::function<double(double)> exact;
};

std::vector<circuit> const& circuits() {
    static std::vector<circuit> const list = {
        {"RC step",
         "RC step\nV1 in 0 PULSE(0 1 0 1p 1p 1 2)\nR1 in out 1k\nC1 out 0 1u\n"
         ".TRAN 10u 5m accuracy=%d\n.PUNCH TRAN V(out)\n.END\n",
         rc_step},
        {"RC sine",
         "RC sine\nV1 in 0 SIN(0 1 1k)\nR1 in out 1k\nC1 out 0 1u\n"
         ".TRAN 10u 5m accuracy=%d\n.PUNCH TRAN V(out)\n.END\n",
         rc_sine},
        {"RLC ring",
         "RLC ring\nV1 in 0 PULSE(0 1 0 1p 1p 1 2)\nR1 in a 10\nL1 a out 1m\nC1 out 0 1u\n"
         ".TRAN 1u 2m accuracy=%d\n.PUNCH TRAN V(out)\n.END\n",
         rlc_ring},
    };
    return list;
}

// The seven numbers of the README row that starts "| <name> ".
std::vector<double> readme_row(std::string const& name) {
    std::ifstream in(OSPREY_SOURCE_ROOT "/README.md");
    std::vector<double> values;
    for (std::string line; std::getline(in, line);) {
        // The table stands in a list item, indented.
        line.erase(0, line.find_first_not_of(' '));
        if (line.rfind("| " + name, 0) != 0)
            continue;
        std::istringstream cells(line.substr(line.find('|', 1) + 1));
        for (std::string cell; std::getline(cells, cell, '|');)
            if (cell.find_first_not_of(' ') != std::string::npos)
                values.push_back(std::stod(cell));
        break;
    }
    return values;
}

class accuracy_levels : public program {};

} // namespace

// Would catch: a level whose settings do not reach the transient (two levels giving the same
// error where the table says otherwise), a change of the step control that makes a level less
// accurate, and a README that says what the simulator does not.
TEST_F(accuracy_levels, the_readme_table_holds_the_measured_errors) {
    for (circuit const& c : circuits()) {
        SCOPED_TRACE(c.row);
        std::vector<double> const table = readme_row(c.row);
        ASSERT_EQ(table.size(), 7u) << "the README row of " << c.row;
        for (int level = 1; level <= 7; ++level) {
            SCOPED_TRACE(level);
            char text[512];
            std::snprintf(text, sizeof text, c.netlist, level);
            std::ofstream(dir / "c.vlt") << text;
            auto const r = run("c.vlt -o ascii://res");
            ASSERT_EQ(r.code, 0) << r.all();
            auto const pts = result_files::read_ascii(dir / "res.transient");
            ASSERT_GT(pts.size(), 20u);
            double worst = 0.0;
            for (auto const& p : pts)
                worst = std::max(worst, std::abs(result_files::value(p, "out") - c.exact(p.x)));
            // The table has two digits; a factor 1.3 leaves room for the last digit and for
            // rounding that differs between machines, not for another level's error.
            EXPECT_LT(worst, table[level - 1] * 1.3) << "measured " << worst;
            EXPECT_GT(worst, table[level - 1] / 1.3) << "measured " << worst;
        }
    }
}

// On steps bounded by tmax the RC step's error is the integration formula's global truncation
// error and nothing else. For v = 1 - e^(-t/RC) on steps h that error is C (h/RC)^2 (t/RC)
// e^(-t/RC), largest at t = RC: C (h/RC)^2 / e, with C = 1/12 for the trapezoidal rule and 1/3
// for the second-order Gear formula (its truncation constant 2/9 over the sum 2/3 of its
// coefficients). ngspice with its defaults (trapezoidal, steps bounded by tstep) gives 3.0e-6 on
// the first case.
// Would catch: anything that adds to the formula's own error, such as a time shift of the
// waveform, a first step after the source's corner taken at the wrong order or from the wrong
// history, output points interpolated instead of solved, or coefficients of a changed step that
// lose the second order (the error would then not fall by 25 from h = 10 us to 2 us).
TEST_F(accuracy_levels, a_bounded_step_leaves_only_the_formulas_own_error) {
    struct bounded {
        char const* method;
        double tmax;
        int level;
        double constant; // C above
    };
    bounded const cases[] = {
        {"trap", 10e-6, 1, 1.0 / 12.0}, {"trap", 2e-6, 1, 1.0 / 12.0},
        {"trap", 10e-6, 4, 1.0 / 12.0}, {"gear", 10e-6, 1, 1.0 / 3.0},
        {"gear", 2e-6, 2, 1.0 / 3.0},
    };
    for (bounded const& b : cases) {
        SCOPED_TRACE(std::string(b.method) + " tmax " + std::to_string(b.tmax) + " level " +
                     std::to_string(b.level));
        char text[512];
        std::snprintf(text, sizeof text,
                      "RC step\nV1 in 0 PULSE(0 1 0 1p 1p 1 2)\nR1 in out 1k\nC1 out 0 1u\n"
                      ".TRAN 10u 5m 0 %g accuracy=%d method=%s\n.PUNCH TRAN V(out)\n.END\n",
                      b.tmax, b.level, b.method);
        std::ofstream(dir / "c.vlt") << text;
        auto const r = run("c.vlt -o ascii://res");
        ASSERT_EQ(r.code, 0) << r.all();
        auto const pts = result_files::read_ascii(dir / "res.transient");
        ASSERT_GT(pts.size(), 5e-3 / b.tmax);
        double worst = 0.0;
        for (auto const& p : pts)
            worst = std::max(worst, std::abs(result_files::value(p, "out") - rc_step(p.x)));
        double const h = b.tmax / csTau;
        double const expected = b.constant * h * h / std::numbers::e;
        // 5 %: the points do not fall exactly on t = RC, and the last step before tstop is
        // shorter; a 3 us shift alone would add 1.1e-3.
        EXPECT_NEAR(worst, expected, 0.05 * expected) << "measured " << worst;
    }
}
