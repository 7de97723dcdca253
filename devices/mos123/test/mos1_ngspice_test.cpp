// Level 1 circuits against ngspice run as a black box (ngspice-39 in batch mode, "set
// numdgt=10", its level 1 MOSFET on the same cards, its Newton tolerances tightened so that
// its default reltol of 1e-3 does not leave its answers up to 5e-4 short). The netlists are kept
// beside the numbers they gave. ngspice puts its gmin (1e-12 S) across each bulk junction and uses
// the exponential junction current below zero, where this model has the line is/vt·v; the
// differences are of the order of 1e-12 A, far below the tolerances stated with each table.
#include "mos1_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace mos1_ngspice_test {
namespace {

namespace gc = granite::circuit;
using controlled_test::num;
using mos1_fixture::circuit;
using mos1_fixture::params;

params const csNch = {{"vto", 0.7},   {"kp", 2e-5}, {"lambda", 0.02},
                      {"gamma", 0.5}, {"phi", 0.6}, {"tnom", 27.0}};
params const csPch = {{"vto", -0.8},  {"kp", 1e-5},  {"lambda", 0.03},
                      {"gamma", 0.4}, {"phi", 0.65}, {"tnom", 27.0}};

struct sample {
    double swept;
    double ngspice;
};

// level 1 nmos dc sweeps
// vg g 0 2
// vd d 0 3
// vb b 0 -1
// m1 d g 0 b nch w=2u l=1u
// .model nch nmos level=1 vto=0.7 kp=20u lambda=0.02 gamma=0.5 phi=0.6
// .options reltol=1e-9 abstol=1e-15 vntol=1e-12
// .control
// set numdgt=10
// dc vd 0 3 0.5
// print v(d) i(vd)
// dc vg 0 3 0.5
// print v(g) i(vd)
// .endc
// .end
//
// The drain source's current (into its + pin) is minus the drain current; with the bulk at
// -1 V the body effect raises the threshold to 0.945 V.
TEST(mos1_ngspice, drain_current_against_drain_and_gate_sweeps) {
    std::vector<sample> const by_drain = {{0.0, -1.010000000e-12}, {0.5, -1.625782612e-05},
                                          {1.0, -2.263758836e-05}, {1.5, -2.292148528e-05},
                                          {2.0, -2.314402444e-05}, {2.5, -2.336656361e-05},
                                          {3.0, -2.358910278e-05}};
    std::vector<sample> const by_gate = {{0.0, -4.010000000e-12}, {0.5, -4.010000000e-12},
                                         {1.0, -6.376794951e-08}, {1.5, -6.526435364e-06},
                                         {2.0, -2.358910278e-05}, {2.5, -5.125177019e-05},
                                         {3.0, -8.951443761e-05}};
    auto drain_source_current = [](double vg, double vd) {
        circuit c;
        EXPECT_TRUE(c.model("nch", gc::model::evNType, csNch));
        c.two_pin("vg", "vsource", "g", "0", {num("dc", vg)});
        c.two_pin("vd", "vsource", "d", "0", {num("dc", vd)});
        c.two_pin("vb", "vsource", "b", "0", {num("dc", -1.0)});
        c.add_mos("m1", {"d", "g", "0", "b"}, "nch", {{"w", 2e-6}, {"l", 1e-6}});
        EXPECT_TRUE(c.solve());
        return c.results->solutions[0][c.index_of("vd.p")];
    };
    // Relative 1e-6 of the current, with 5e-12 A for the junction and gmin terms that differ.
    for (sample const& s : by_drain) {
        SCOPED_TRACE("vd " + std::to_string(s.swept));
        EXPECT_NEAR(drain_source_current(2.0, s.swept), s.ngspice,
                    1e-6 * std::fabs(s.ngspice) + 5e-12);
    }
    for (sample const& s : by_gate) {
        SCOPED_TRACE("vg " + std::to_string(s.swept));
        EXPECT_NEAR(drain_source_current(s.swept, 3.0), s.ngspice,
                    1e-6 * std::fabs(s.ngspice) + 5e-12);
    }
}

// level 1 source follower and pmos stage
// vdd vdd 0 5
// vg g 0 2
// m1 vdd g s 0 nch w=2u l=1u
// rs s 0 10k
// vgp gp 0 3
// mp dp gp vdd vdd pch w=4u l=1u
// rd dp 0 20k
// .model nch nmos level=1 vto=0.7 kp=20u lambda=0.02 gamma=0.5 phi=0.6
// .model pch pmos level=1 vto=-0.8 kp=10u lambda=0.03 gamma=0.4 phi=0.65
// .options reltol=1e-9 abstol=1e-15 vntol=1e-12
// .control
// set numdgt=10
// dc vg 1 4 0.5
// print v(s)
// dc vgp 0 4 0.5
// print v(dp)
// .endc
// .end
//
// The follower's source rises with the body effect against it (bulk at ground); the p-channel
// stage (bulk at its source) runs from the linear region through saturation to cut-off.
TEST(mos1_ngspice, source_follower_and_p_channel_stage) {
    std::vector<sample> const follower = {{1.0, 1.6950430934e-02}, {1.5, 9.8753588378e-02},
                                          {2.0, 2.2352440361e-01}, {2.5, 3.7783588390e-01},
                                          {3.0, 5.5446356415e-01}, {3.5, 7.4889139474e-01},
                                          {4.0, 9.5801274732e-01}};
    std::vector<sample> const p_stage = {
        {0.0, 3.7384741001e+00}, {0.5, 3.5671076933e+00}, {1.0, 3.3249280258e+00},
        {1.5, 2.9290508599e+00}, {2.0, 2.1041887741e+00}, {2.5, 1.2848417622e+00},
        {3.0, 6.5114824549e-01}, {3.5, 2.2408249067e-01}, {4.0, 1.8391272022e-02}};
    auto run = [](double vg, double vgp) {
        circuit c;
        EXPECT_TRUE(c.model("nch", gc::model::evNType, csNch));
        EXPECT_TRUE(c.model("pch", gc::model::evPType, csPch));
        c.two_pin("vdd", "vsource", "vdd", "0", {num("dc", 5.0)});
        c.two_pin("vg", "vsource", "g", "0", {num("dc", vg)});
        c.add_mos("m1", {"vdd", "g", "s", "0"}, "nch", {{"w", 2e-6}, {"l", 1e-6}});
        c.two_pin("rs", "resistor", "s", "0", {num("r", 10e3)});
        c.two_pin("vgp", "vsource", "gp", "0", {num("dc", vgp)});
        c.add_mos("mp", {"dp", "gp", "vdd", "vdd"}, "pch", {{"w", 4e-6}, {"l", 1e-6}});
        c.two_pin("rd", "resistor", "dp", "0", {num("r", 20e3)});
        EXPECT_TRUE(c.solve());
        return std::array<double, 2>{c.v("s"), c.v("dp")};
    };
    // Relative 1e-6, with 1e-7 V for the Newton loops' stopping points and the junction terms.
    for (sample const& s : follower) {
        SCOPED_TRACE("vg " + std::to_string(s.swept));
        EXPECT_NEAR(run(s.swept, 3.0)[0], s.ngspice, 1e-6 * std::fabs(s.ngspice) + 1e-7);
    }
    for (sample const& s : p_stage) {
        SCOPED_TRACE("vgp " + std::to_string(s.swept));
        EXPECT_NEAR(run(2.0, s.swept)[1], s.ngspice, 1e-6 * std::fabs(s.ngspice) + 1e-7);
    }
}

} // namespace
} // namespace mos1_ngspice_test
