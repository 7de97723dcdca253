// Level 1 netlists run by the simulator program as a user runs them, with the plug-in the
// device table loads: an operating point that only the solver's start-up conductances make
// solvable (two stacked transistors that are off, without junction leakage), and a card of a
// level that is not registered yet.
#include "program_run.h"
#include "result_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using result_files::point;

class mos1_program : public program_run::program {
protected:
    program_run::result simulate(std::string const& name, std::string const& netlist,
                                 std::string const& options) {
        std::ofstream(dir / (name + ".vlt")) << netlist;
        return run(name + ".vlt " + options);
    }
    point op_of(std::string const& file) {
        point op;
        static_cast<void>(result_files::read_ascii_and_op(dir / file, op));
        return op;
    }
};

// Both devices off and no junction current (is = 0): nothing in the transistors conducts, and
// the middle node takes the value the operating point's start-up conductances (gmin across
// each channel, equal) give it, half the supply, with the default options.
TEST_F(mos1_program, stacked_off_transistors_solve) {
    auto const r = simulate("stack",
                            "Two stacked off NMOS\nVDD vdd 0 dc 5\nM1 vdd 0 mid 0 nch w=2 l=1\n"
                            "M2 mid 0 0 0 nch w=2 l=1\n"
                            ".MODEL nch NMOS (level=1 vto=0.7 is=0 tnom=27)\n.OP\n.END\n",
                            "-o ascii");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_EQ(r.all().find("Could not find plug-in: devpack_mos123.so"), std::string::npos)
        << r.all();
    EXPECT_NE(r.all().find("Simulation: PASS"), std::string::npos) << r.all();
    EXPECT_NEAR(result_files::value(op_of("stack.vlt.ascii.op"), "mid"), 2.5, 1e-6);
}

// The plug-in registers level 1 only: a level 2 card names the kind "mos2", which the
// expansion does not know (exit 22).
TEST_F(mos1_program, a_level_not_registered_is_an_unknown_kind) {
    auto const r = simulate("level2",
                            "Level 2 card\nVDD d 0 dc 5\nM1 d d 0 0 m2 w=2 l=1\n"
                            ".MODEL m2 NMOS (level=2 vto=0.7)\n.OP\n.END\n",
                            "-o ascii");
    EXPECT_EQ(r.code, 22) << r.all();
    EXPECT_NE(r.all().find("\"mos2\""), std::string::npos) << r.all();
    EXPECT_NE(r.all().find("EXPANDER-1"), std::string::npos) << r.all();
}

} // namespace
