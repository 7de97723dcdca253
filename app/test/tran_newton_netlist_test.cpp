// The transient Newton's update limit as users meet it: a step source of large amplitude into
// an RC, where the first update after the edge is about the amplitude.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;

namespace {

class tran_newton_netlist : public program {};

} // namespace

// An update may reach 10 times "voltmax" (50 V by default) while "check_dcmax" holds, and
// 1e9 V without the check: a 100 V edge is taken without a rejected point (a limit of 10 V
// rejected it); a 1000 V edge costs a rejected point at the default 500 V, none once voltmax
// raises the limit or the check is off.
// The waveform follows A (1 - exp(-t/RC)) within the accuracy of the default step control.
TEST_F(tran_newton_netlist, the_update_limit_follows_voltmax_and_check_dcmax) {
    struct row {
        double amplitude; // V
        char const* options;
        bool rejections;
    };
    row const rows[] = {
        {100.0, "", false},
        {1000.0, "", true},
        {1000.0, ".options voltmax=1e4\n", false},
        {1000.0, ".options check_dcmax=false\n", false},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(std::to_string(w.amplitude) + " " + w.options);
        std::ofstream(dir / "t.vlt") << "large step\nV1 in 0 PULSE(0 " << w.amplitude
                                     << " 0 1n 1n 10m 20m)\nR1 in out 1k\nC1 out 0 1u\n"
                                     << w.options << ".TRAN 10u 5m\n.PUNCH TRAN V(out)\n.END\n";
        auto const r = run("t.vlt -o ascii");
        ASSERT_EQ(r.code, 0) << r.all();
        bool const none = r.out.find("   # of rejected time points = 0 \n") != std::string::npos;
        EXPECT_EQ(!none, w.rejections) << r.out;
        auto const points = result_files::read_ascii(dir / "t.vlt.ascii.transient");
        ASSERT_GT(points.size(), 10u);
        for (auto const& p : points) {
            double v = std::nan("");
            ASSERT_TRUE(result_files::find_value(p, "out", v));
            EXPECT_NEAR(v, w.amplitude * (1.0 - std::exp(-p.x / 1e-3)), 1e-2 * w.amplitude) << p.x;
        }
    }
}

// At a constant step a linear circuit's Jacobian changes only with a0, and a0 only in its last
// bits (the step is the difference of two grid times): each of its few values is factored
// once or twice and then taken from a copy. A diode in the ladder makes every point factor.
TEST_F(tran_newton_netlist, a_linear_circuit_at_constant_steps_factors_once_per_step_value) {
    auto const lus = [](std::string const& out) {
        auto const at = out.find(", #lu = ");
        return at == std::string::npos ? -1L : std::stol(out.substr(at + 8));
    };
    std::string const ladder = "V1 in 0 PULSE(0 1 0 1n 1n 50n 100n)\nR1 in n1 1k\nC1 n1 0 1p\n"
                               "R2 n1 n2 1k\nC2 n2 0 1p\nC3 n3 0 1p\n";
    struct row {
        char const* name;
        char const* last; // what joins n2 to n3
        bool linear;
    };
    row const rows[] = {{"resistor", "R3 n2 n3 1k\n", true},
                        {"diode", "D1 n2 n3 dmod\n.MODEL dmod D IS=1e-14\n", false}};
    for (row const& w : rows) {
        SCOPED_TRACE(w.name);
        std::ofstream(dir / "c.vlt")
            << "RC ladder at constant steps\n"
            << ladder << w.last << ".TRAN 1n 2u stepctrl=const\n.PUNCH TRAN V(n3)\n.END\n";
        auto const r = run("c.vlt --stats -o none");
        ASSERT_EQ(r.code, 0) << r.all();
        ASSERT_NE(r.out.find("   # of accepted time points = 2000 \n"), std::string::npos) << r.out;
        long const n = lus(r.out);
        ASSERT_GE(n, 1) << r.out;
        if (w.linear)
            EXPECT_LE(n, 60) << "2000 points at one step size";
        else
            EXPECT_GE(n, 2000) << "every point of a nonlinear circuit factors";
    }
}
