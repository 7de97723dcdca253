// Level 3 netlists run by the simulator program: the cards and instances it refuses or warns
// about, with their exit codes; m = 2 against two copies with all five resistances through a
// temperature sweep and in a noise analysis.
#include "program_run.h"
#include "result_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using result_files::point;

class mos3_program : public program_run::program {
protected:
    program_run::result simulate(std::string const& name, std::string const& netlist) {
        std::ofstream(dir / (name + ".vlt")) << netlist;
        return run(name + ".vlt -o ascii");
    }
};

std::string bench(std::string const& options, std::string const& instance,
                  std::string const& card) {
    return "Level 3 bench\n" + options + "VD d 0 3\nVG g 0 2\nM1 d g 0 0 n3 " + instance +
           "\n.MODEL n3 NMOS (level=3 tnom=27 " + card + ")\n.OP\n.END\n";
}

// Each bad input with its exit code and the message that names it.
TEST_F(mos3_program, bad_cards_and_instances) {
    struct row {
        char const* name;
        std::string netlist;
        int code;
        char const* id;
        char const* text;
    };
    std::vector<row> const rows = {
        {"tox0", bench("", "w=10 l=2", "tox=0"), 22, "DEVICE-26", "TOX"},
        {"tox0_l2",
         "Level 2\nVD d 0 3\nM1 d d 0 0 n2 w=10 l=2\n.MODEL n2 NMOS (level=2 tox=0 tnom=27)\n"
         ".OP\n.END\n",
         22, "DEVICE-26", "TOX"},
        {"nsub", bench("", "w=10 l=2", "nsub=1e10"), 22, "DEVICE-26", "NSUB"},
        {"pb0", bench("", "w=10 l=2", "pb=0"), 22, "DEVICE-26", "PB"},
        {"fc1", bench("", "w=10 l=2", "fc=1"), 22, "DEVICE-26", "FC"},
        // The diffusion leaves no channel width.
        {"weff", bench("", "w=20 l=2", "wd=10u"), 23, "DEVICE-19", "WEFF"},
        // The card's width stands in for the instance's and meets the dimension limits.
        {"card_w", bench(".OPTIONS maxmos_dim=1000\n", "", "w=0.005"), 23, "DEVICE-30", "W"},
        // At 300 C a surface potential of 0.05 V scales below 0.
        {"phi", bench("", "w=10 l=2 temp=300", "phi=0.05"), 23, "DEVICE-19", "PHI"},
        // A gate resistance below rmin is a short: a warning, and the run goes on.
        {"rg", bench("", "w=10 l=2", "rg=1e-9"), 0, "DEVICE-40", "RGeff/M"},
        // A grading coefficient of 1 has its logarithmic charge.
        {"mj1", bench("", "w=10 l=2 ad=100", "mj=1 cj=1e-4"), 0, "", ""},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.name);
        auto const run = simulate(r.name, r.netlist);
        EXPECT_EQ(run.code, r.code) << run.all();
        if (*r.id != '\0') {
            EXPECT_NE(run.all().find(r.id), std::string::npos) << run.all();
            EXPECT_NE(run.all().find(r.text), std::string::npos) << run.all();
        }
    }
}

// The stage: VDD 5 V through 10k into the drain, the gate at 1.5 V, every series resistance
// and the shunt present.
std::string stage(std::string const& devices, std::string const& analysis) {
    return "Level 3 stage\nVDD vdd 0 dc 5\nVG g 0 dc 1.5 ac 1\nRL vdd d 10k\n" + devices +
           ".MODEL n3 NMOS (level=3 vto=0.8 kp=2e-5 gamma=0.5 phi=0.6 nsub=1e16 tox=1e-7 "
           "eta=0.05 theta=0.1 kappa=0.2 tnom=27 rd=100 rs=50 rg=20 rb=200 rds=1e6 kf=1e-26)\n" +
           analysis + ".END\n";
}

// m = 2 is two copies: every series conductance, the shunt and the junctions scale with the
// temperature once, at each point of the sweep, and the noise of two copies adds.
TEST_F(mos3_program, multiplicity_through_a_temperature_sweep_and_in_noise) {
    std::string const two_in_one = "M1 d g 0 0 n3 w=10 l=2 m=2\n";
    std::string const two = "M1 d g 0 0 n3 w=10 l=2\nM2 d g 0 0 n3 w=10 l=2\n";
    std::string const sweep = ".DC TEMP POINTS 2 27 77\n.PUNCH DC V(d)\n";
    ASSERT_EQ(simulate("tm2", stage(two_in_one, sweep)).code, 0);
    ASSERT_EQ(simulate("ttwo", stage(two, sweep)).code, 0);
    auto const m2 = result_files::read_ascii(dir / "tm2.vlt.ascii.dc");
    auto const copies = result_files::read_ascii(dir / "ttwo.vlt.ascii.dc");
    ASSERT_EQ(m2.size(), 2U);
    ASSERT_EQ(copies.size(), 2U);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_NEAR(result_files::value(m2[k], "d"), result_files::value(copies[k], "d"), 1e-9);
    }
    // The temperature matters.
    EXPECT_GT(std::fabs(result_files::value(m2[1], "d") - result_files::value(m2[0], "d")), 0.01);

    std::string const noise =
        ".OP\n.NOISE DEC NP=1 START=10 STOP=1meg OUTP=d INSRC=vg\n.PUNCH NOISE onoise\n";
    ASSERT_EQ(simulate("nm2", stage(two_in_one, noise)).code, 0);
    ASSERT_EQ(simulate("ntwo", stage(two, noise)).code, 0);
    auto const a = result_files::read_ascii(dir / "nm2.vlt.ascii.noise");
    auto const b = result_files::read_ascii(dir / "ntwo.vlt.ascii.noise");
    ASSERT_EQ(a.size(), 6U);
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        double const want = result_files::value(b[k], "onoise");
        EXPECT_GT(want, 0.0);
        // The two circuits' operating points agree within the Newton tolerances (2e-9 of the
        // noise measured), not to the bit.
        EXPECT_NEAR(result_files::value(a[k], "onoise"), want, 1e-7 * want) << k;
    }
}

} // namespace
