// A port's thermal noise as users see it: a .noise run through the program, the output noise
// against the closed form of the port's resistance behind its divider.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;
using result_files::point;

namespace {

class port_noise_netlist : public program {};

// A port of r behind a noiseless load RL: its thermal noise 4kTr in series reaches the node
// through the divider H = RL/(r + RL), so onoise² = 4kT·r·H² (T = 300.15 K; 4k as the
// engine's constant, 5.5224904e-23 J/K). A noisy load adds its own 4kT·RL·(r/(r + RL))².
TEST_F(port_noise_netlist, thermal_noise_of_the_port_resistance) {
    constexpr double four_kt = 5.5224904e-23 * 300.15;
    struct row {
        double r, rl;
        bool load_noise;
        char const* why;
    } const rows[] = {
        {50, 50, false, "matched: H = 1/2"},
        {50, 150, false, "H = 3/4"},
        {200, 50, false, "H = 1/5"},
        {50, 50, true, "with the load's own noise: twice"},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.why);
        fs::remove(dir / "t.vlt.ascii.noise");
        std::ofstream(dir / "t.vlt")
            << "port noise\nVP p 0 dc 1 ac 1 num=1 r=" << w.r << "\nRL p 0 " << w.rl
            << (w.load_noise ? "" : " noise=0") << "\n"
            << ".noise points np 1 1k outp=p insrc=vp\n.punch noise onoise\n.END\n";
        result const r = run("t.vlt -o ascii");
        ASSERT_EQ(r.code, 0) << r.all();
        auto const pts = result_files::read_ascii(dir / "t.vlt.ascii.noise");
        ASSERT_EQ(pts.size(), 1u) << r.all();
        double onoise = std::nan("");
        ASSERT_TRUE(result_files::find_value(pts[0], "onoise", onoise)) << r.all();
        double const h = w.rl / (w.r + w.rl);
        double want = four_kt * w.r * h * h;
        if (w.load_noise)
            want += four_kt * w.rl * (1 - h) * (1 - h);
        EXPECT_NEAR(onoise * onoise, want, 1e-6 * want) << onoise;
    }
}

} // namespace
