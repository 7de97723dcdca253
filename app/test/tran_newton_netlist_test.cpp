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
