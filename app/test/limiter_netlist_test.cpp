// Limited controlled sources as users write them ("max=", "min=", "delta="): a DC sweep of
// the control through the program, the output against the limiter's closed form. With one
// limit given the other side is unlimited, and the rounded corner covers delta times the
// distance from the limit to the control where the line is 0; far from it the output is the
// gain exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;
using result_files::point;

namespace {

class limiter_netlist : public program {
protected:
    // V(c) swept from -20 V to 20 V in 1 V steps; the listing of V(a) by V(c).
    std::vector<point> sweep(std::string const& source, int* code) {
        fs::remove(dir / "t.vlt.ascii.dc");
        std::ofstream(dir / "t.vlt") << "limited source\nV1 c 0 0\n"
                                     << source << "RL a 0 1k\n"
                                     << ".DC V1 -20 20 1\n.PUNCH DC V(a)\n.END\n";
        result const r = run("t.vlt -o ascii");
        *code = r.code;
        EXPECT_EQ(r.code, 0) << r.all();
        return result_files::read_ascii(dir / "t.vlt.ascii.dc");
    }
};

// Each row: the source line, the sign from the control's line to V(a) (a vccs drives its
// current out of a, so V(a) = -1 kOhm · I), the linear part, the limits, and the half-width h
// of the rounded corner at each given limit. Outside the corners the output is the clamped
// line within 1e-12; at a corner's middle a cubic blend of the line and the limit gives
// limit ∓ |gain|·h/4, and nowhere does the output pass the clamped line.
TEST_F(limiter_netlist, one_sided_and_two_sided_limits_against_the_clamped_line) {
    constexpr double none = HUGE_VAL;
    struct row {
        char const* source;
        double sign, gain, lower, upper, h;
        char const* why;
    } const rows[] = {
        {"E1 a 0 c 0 2 max=10\n", 1, 2, -none, 10, 1.25,
         "max alone: corner over 0.25 · 5 V, no lower corner"},
        {"E1 a 0 c 0 2 min=-10\n", 1, 2, -10, none, 1.25, "min alone"},
        {"G1 a 0 c 0 1m max=10m\n", -1000, 1e-3, -none, 10e-3, 2.5, "a vccs with max alone"},
        {"E1 a 0 c 0 2 max=10 min=-10\n", 1, 2, -10, 10, 2.5, "both: over 0.25 · the 10 V segment"},
        {"E1 a 0 c 0 2 max=10 min=-10 delta=-1\n", 1, 2, -10, 10, 0,
         "a negative delta: hard limits"},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.why);
        int code = -1;
        auto const pts = sweep(w.source, &code);
        if (code != 0)
            continue;
        ASSERT_EQ(pts.size(), 41u);
        for (point const& p : pts) {
            double const x = p.x;
            double v = std::nan("");
            ASSERT_TRUE(result_files::find_value(p, "a", v));
            double const clamped = std::clamp(w.gain * x, w.lower, w.upper);
            double const want = w.sign * clamped;
            double const scale = std::max(1.0, std::abs(want));
            bool const near_upper = std::isfinite(w.upper) && std::abs(x - w.upper / w.gain) < w.h;
            bool const near_lower = std::isfinite(w.lower) && std::abs(x - w.lower / w.gain) < w.h;
            if (!near_upper && !near_lower) {
                EXPECT_NEAR(v, want, 1e-12 * scale) << "V(c) = " << x;
                continue;
            }
            // Inside a corner: below the clamped line towards the maximum, above it towards
            // the minimum, by at most |gain|·h/2; the middle at exactly |gain|·h/4.
            double const got = v / w.sign; // back to the control's line
            double const off = near_upper ? clamped - got : got - clamped;
            EXPECT_GE(off, -1e-12) << "V(c) = " << x;
            EXPECT_LE(off, w.gain * w.h / 2 + 1e-12) << "V(c) = " << x;
            bool const middle = std::abs(x - (near_upper ? w.upper : w.lower) / w.gain) < 1e-9;
            if (middle) {
                EXPECT_NEAR(off, w.gain * w.h / 4, 1e-9 * scale) << "V(c) = " << x;
            }
        }
    }
}

} // namespace
