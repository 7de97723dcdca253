// The transient Newton's update limit as users meet it: a step source of large amplitude into
// an RC, where the first update after the edge is about the amplitude.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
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

namespace {

// The environment of a run that starts MPI for the partitioner: MPI is started once and never
// finalised, so a sanitizer build's leak check at exit reports what MPI holds (the partitioner
// tests of the matrix library suppress the same reports).
std::string partitioner_env() {
    char const* given = std::getenv("ASAN_OPTIONS");
    return "ASAN_OPTIONS='" + std::string(given != nullptr ? given : "") + ":detect_leaks=0'";
}

// Four RC ladders of that many sections, each driven by its own pulse: they split into four
// parts with hardly a border (the parts' orderings make no fill-ins).
std::string four_ladders(int sections = 150) {
    std::ostringstream net;
    net << "four RC ladders\n";
    for (int j = 0; j < 4; ++j) {
        net << "V" << j << " l" << j << "_0 0 PULSE(0 " << 1 + j << " 0 1n 1n 50n 100n)\n";
        for (int i = 0; i < sections; ++i)
            net << "R" << j << "_" << i << " l" << j << "_" << i << " l" << j << "_" << i + 1
                << " 1k\nC" << j << "_" << i << " l" << j << "_" << i + 1 << " 0 1p\n";
    }
    net << ".TRAN 1n 200n stepctrl=const\n.PUNCH TRAN V(l0_1) V(l1_75) V(l2_150) V(l3_20)\n.END\n";
    return net.str();
}

// A 30 x 30 RC mesh: each part of a split fills more than four times its entries.
std::string mesh() {
    std::ostringstream net;
    net << "RC mesh\nV1 in 0 PULSE(0 1 0 1n 1n 50n 100n)\nRS in m0_0 1k\n";
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j) {
            net << "C" << i << "_" << j << " m" << i << "_" << j << " 0 1p\n";
            if (i + 1 < 30)
                net << "RV" << i << "_" << j << " m" << i << "_" << j << " m" << i + 1 << "_" << j
                    << " 1k\n";
            if (j + 1 < 30)
                net << "RH" << i << "_" << j << " m" << i << "_" << j << " m" << i << "_" << j + 1
                    << " 1k\n";
        }
    net << ".TRAN 1n 20n tmax=1n\n.PUNCH TRAN V(m0_0) V(m29_29)\n.END\n";
    return net.str();
}

} // namespace

// "--pms on": a circuit that splits into parts is solved on the partitioned matrix (one part
// per processor of "--numcpus") for the whole run, with the flat run's values up to rounding.
TEST_F(tran_newton_netlist, pms_on_solves_a_circuit_that_splits_on_the_partitioned_matrix) {
    std::ofstream(dir / "l.vlt") << four_ladders();
    auto const flat = run("l.vlt --numcpus 4 -o ascii", partitioner_env());
    ASSERT_EQ(flat.code, 0) << flat.all();
    EXPECT_EQ(flat.out.find("hypergraph partition result:"), std::string::npos) << flat.out;
    auto const flat_points = result_files::read_ascii(dir / "l.vlt.ascii.transient");
    auto const parted = run("l.vlt --numcpus 4 --pms on --stats -o ascii", partitioner_env());
    ASSERT_EQ(parted.code, 0) << parted.all();
    EXPECT_NE(parted.out.find("hypergraph partition result:"), std::string::npos) << parted.out;
    EXPECT_EQ(count(parted.out, "Size of SubMat "), 4U) << parted.out;
    EXPECT_EQ(parted.out.find("Turning off PMS for better efficiency"), std::string::npos)
        << parted.out;
    EXPECT_EQ(parted.out.find("Switching from PMS to flat"), std::string::npos) << parted.out;
    auto const points = result_files::read_ascii(dir / "l.vlt.ascii.transient");
    ASSERT_EQ(points.size(), flat_points.size());
    ASSERT_GT(points.size(), 150U);
    for (std::size_t k = 0; k < points.size(); ++k) {
        ASSERT_EQ(points[k].x, flat_points[k].x) << k;
        for (char const* node : {"l0_1", "l1_75", "l2_150", "l3_20"})
            EXPECT_NEAR(result_files::value(points[k], node),
                        result_files::value(flat_points[k], node), 1e-9)
                << node << " at " << points[k].x;
    }
}

// A circuit whose split does not pay goes on with the flat matrix, and says so once.
TEST_F(tran_newton_netlist, pms_on_turns_itself_off_for_a_circuit_that_does_not_split) {
    std::ofstream(dir / "m.vlt") << mesh();
    auto const r = run("m.vlt --numcpus 4 --pms on --stats -o ascii", partitioner_env());
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_NE(r.out.find("hypergraph partition result:"), std::string::npos) << r.out;
    EXPECT_EQ(count(r.out, "Turning off PMS for better efficiency"), 1U) << r.out;
    auto const points = result_files::read_ascii(dir / "m.vlt.ascii.transient");
    ASSERT_GT(points.size(), 20U);
    EXPECT_GT(result_files::value(points.back(), "m0_0"), 0.1);
}

// "--pms auto" decides by itself: with more than one processor and more than 1000 unknowns it
// tries min(processors, 8) parts first (the ladders split into four); on one processor, or
// with 1000 unknowns or fewer, the run stays flat without trying, and says nothing.
TEST_F(tran_newton_netlist, pms_auto_splits_large_circuits_on_several_processors_only) {
    struct row {
        int sections; // 4 x 300 sections: 1204 unknowns; 4 x 150: 604
        char const* cpus;
        std::size_t parts;
    };
    for (row const w : {row{300, "4", 4}, row{300, "1", 0}, row{150, "4", 0}}) {
        SCOPED_TRACE(std::to_string(w.sections) + " sections, " + w.cpus + " processors");
        std::ofstream(dir / "l.vlt") << four_ladders(w.sections);
        auto const r = run("l.vlt --numcpus " + std::string(w.cpus) + " --pms auto --stats -o none",
                           partitioner_env());
        ASSERT_EQ(r.code, 0) << r.all();
        EXPECT_EQ(count(r.out, "Size of SubMat "), w.parts) << r.out;
        EXPECT_EQ(r.out.find("Turning off PMS for better efficiency"), std::string::npos) << r.out;
    }
}
