// Level 2 netlists run by the simulator program: the saturation reference point against
// ngspice's level 2, and a card the model stage refuses.
#include "program_run.h"
#include "result_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace {

using result_files::point;

class mos2_program : public program_run::program {
protected:
    program_run::result simulate(std::string const& name, std::string const& netlist) {
        std::ofstream(dir / (name + ".vlt")) << netlist;
        return run(name + ".vlt -o ascii");
    }
};

// ngspice-39, level 2 (.options temp=26.99152 tnom=26.99152; vd 3 V, vg 2 V, the same card,
// w=10u l=2u): id 3.38332e-05, gm 8.33911e-05, gds 1.13713e-06 (our gsd in normal mode),
// gmbs 2.21064e-05, vdsat 0.642633. Four digits; the drain pin adds its junction's reverse
// line is/vt · 3 V (1e-13 A scale), far below them.
TEST_F(mos2_program, saturation_point_against_ngspice) {
    auto const run = simulate(
        "sat2", "Level 2 saturation\nVD d 0 3\nVG g 0 2\nM1 d g 0 0 n2 w=10 l=2\n"
                ".MODEL n2 NMOS (level=2 vto=1.18729833 kp=2e-5 gamma=0.5 phi=0.6 nsub=1e16 "
                "tox=1e-7 tnom=27)\n.OP\n.END\n");
    ASSERT_EQ(run.code, 0) << run.all();
    point op;
    static_cast<void>(result_files::read_ascii_and_op(dir / "sat2.vlt.ascii.op", op));
    EXPECT_NEAR(result_files::value(op, "m1,id"), 3.38332e-05, 5e-4 * 3.38332e-05);
    EXPECT_NEAR(result_files::value(op, "m1,gm"), 8.33911e-05, 5e-4 * 8.33911e-05);
    EXPECT_NEAR(result_files::value(op, "m1,gds"), 1.13713e-06, 5e-4 * 1.13713e-06);
    EXPECT_NEAR(result_files::value(op, "m1,gmbs"), 2.21064e-05, 5e-4 * 2.21064e-05);
    EXPECT_NEAR(result_files::value(op, "m1,vdsat"), 0.642633, 5e-4 * 0.642633);
    EXPECT_EQ(result_files::value(op, "m1,region"), 2.0);
}

// An oxide of thickness 0 has no capacitance per area: the card is refused (exit 22).
TEST_F(mos2_program, zero_oxide_is_refused) {
    auto const run = simulate("tox0", "Level 2 tox 0\nVD d 0 3\nVG g 0 2\nM1 d g 0 0 n2 w=10 l=2\n"
                                      ".MODEL n2 NMOS (level=2 tox=0 tnom=27)\n.OP\n.END\n");
    EXPECT_EQ(run.code, 22) << run.all();
    EXPECT_NE(run.all().find("DEVICE-26"), std::string::npos) << run.all();
    EXPECT_NE(run.all().find("TOX"), std::string::npos) << run.all();
}

} // namespace
