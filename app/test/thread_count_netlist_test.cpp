// The thread count changes how the work of a Newton iteration is shared (device evaluation,
// the loading of matrix entries and right-hand sides), never its sums: every entry is summed
// from its value slots in one fixed order. So a run on one thread and the same run on eight
// write the same listing, every node at every point, to the last printed digit (the ASCII
// listing prints 16 significant digits: a change of summation order shows there within a few
// steps, since Newton and the step control carry it on). Both circuits are large enough that
// every parallel loop of the iteration runs in pieces (more than 1500 rows, more than 16384
// right-hand-side rows for the diode bank).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"

using namespace program_run;

namespace {

class thread_count_netlist : public program {
protected:
    // The listing's points: from the first "Xvalue" line on (the header holds the run's date).
    std::string points_on(std::string const& name, std::string const& netlist, int threads) {
        std::string const file = name + std::to_string(threads) + ".vlt";
        std::ofstream(dir / file) << netlist;
        result const r = run(file + " -o ascii --numcpus " + std::to_string(threads));
        EXPECT_EQ(r.code, 0) << r.all();
        std::string const listing = read_file(dir / (file + ".ascii.transient"));
        auto const first = listing.find("Xvalue");
        EXPECT_NE(first, std::string::npos) << r.all();
        return first == std::string::npos ? std::string() : listing.substr(first);
    }

    void expect_same_on_one_and_eight(std::string const& name, std::string const& netlist,
                                      std::size_t nodes) {
        std::string const one = points_on(name, netlist, 1);
        std::string const eight = points_on(name, netlist, 8);
        std::size_t const points = count(one, "Xvalue");
        EXPECT_GT(points, 20U);
        // Every node is listed at every point.
        EXPECT_EQ(count(one, "(node voltage)"), points * nodes);
        if (one == eight)
            return;
        // The first line that differs, for the failure message.
        std::istringstream a(one);
        std::istringstream b(eight);
        std::string la;
        std::string lb;
        std::string at;
        while (std::getline(a, la) && std::getline(b, lb)) {
            if (la.rfind("Xvalue", 0) == 0)
                at = la;
            if (la != lb) {
                ADD_FAILURE() << name << " differs at " << at << ":\n  1 thread:  " << la
                              << "\n  8 threads: " << lb;
                return;
            }
        }
        ADD_FAILURE() << name << ": the listings differ in length";
    }
};

// 2000 CMOS inverters (level 1, with junction and overlap charges; nodes vdd and n0 to n2000),
// their operating point and 1 ns of switching.
TEST_F(thread_count_netlist, a_mos_chain_is_the_same_on_one_thread_and_eight) {
    constexpr int csStages = 2000;
    std::ostringstream net;
    net << "Inverter chain\nVDD vdd 0 5\nVIN n0 0 PULSE(0 5 0.1n 50p 50p 0.4n 1n)\n";
    for (int i = 0; i < csStages; ++i)
        net << "MN" << i << " n" << i + 1 << " n" << i << " 0 0 nch w=2 l=1 ad=4 as=4\nMP" << i
            << " n" << i + 1 << " n" << i << " vdd vdd pch w=4 l=1 ad=8 as=8\nC" << i << " n"
            << i + 1 << " 0 10f\n";
    net << ".MODEL nch NMOS (level=1 vto=0.7 kp=20u lambda=0.02 gamma=0.4 tox=2e-8 cj=2e-4 "
           "cgso=2e-10 cgdo=2e-10 tnom=27)\n"
           ".MODEL pch PMOS (level=1 vto=-0.7 kp=10u lambda=0.02 gamma=0.4 tox=2e-8 cj=2e-4 "
           "cgso=2e-10 cgdo=2e-10 tnom=27)\n"
           ".TRAN 1p 1n tmax=20p\n.PUNCH TRAN ALL(V)\n.END\n";
    expect_same_on_one_and_eight("chain", net.str(), csStages + 2);
}

// 8000 rectifier cells from one sine: a diode with series resistance and junction capacitance
// from the supply to the cell's node a, a diode from a to ground and one from a to the node b of
// an RC, so that each a's diagonal sums three junctions (24001 equations).
TEST_F(thread_count_netlist, a_diode_bank_is_the_same_on_one_thread_and_eight) {
    constexpr int csCells = 8000;
    std::ostringstream net;
    net << "Rectifier bank\nV1 s 0 SIN(0 10 1k)\n";
    for (int i = 0; i < csCells; ++i) {
        std::string const a = " a" + std::to_string(i);
        std::string const b = " b" + std::to_string(i);
        net << "DS" << i << " s" << a << " dmod\nDG" << i << a << " 0 dpar\nDB" << i << a << b
            << " dpar\nR" << i << b << " 0 " << 1000 + i % 7 << "\nC" << i << b << " 0 1u\n";
    }
    net << ".MODEL dmod D (is=1e-14 rs=1 cjo=1p tnom=27)\n.MODEL dpar D (is=1e-16 tnom=27)\n"
           ".TRAN 20u 0.4m tmax=20u\n.PUNCH TRAN ALL(V) I(V1)\n.END\n";
    expect_same_on_one_and_eight("bank", net.str(), 2 * csCells + 1);
}

// Devices whose instance parameters fail, among 3000 good cells and inside two subcircuit
// instances: a name the kind does not know, a value out of range, a multiplicity out of range
// from a parameter expression. The walk goes on after each and sends its messages in its own
// order (the devices' names), and the expansion fails at the end, the same on one thread and
// eight.
TEST_F(thread_count_netlist, parameter_faults_are_reported_alike_on_one_thread_and_eight) {
    constexpr int csCells = 3000;
    std::ostringstream net;
    net << "Faults in a bank\n.PARAM mm=0\n.SUBCKT cell in out\nD1 in out dmod\nR1 out 0 1k\n"
           "C1 out 0 1u qq=3\n.ENDS\nV1 s 0 SIN(0 10 1k)\nX1 s x1 cell\nX2 s x2 cell\n";
    for (int i = 0; i < csCells; ++i) {
        std::string const a = " a" + std::to_string(i);
        net << "D" << i << " s" << a << " dmod" << (i == 1500 ? " area=-1" : "") << "\nR" << i << a
            << " 0 1k"
            << (i == 17     ? " foo=1"
                : i == 2000 ? " m={mm}"
                            : "")
            << "\nC" << i << a << " 0 1u" << (i == 2999 ? " bar=2" : "") << "\n";
    }
    net << ".MODEL dmod D (is=1e-14 rs=1 cjo=1p tnom=27)\n.TRAN 10u 20u\n.END\n";
    std::vector<std::string> const expected = {
        "Device c2999: there is no parameter bar for a device of this kind. (DEVICE-17)",
        "Device \"c2999\" could not be added to the circuit (EXPANDER-30)",
        "Device d1500: parameter area = -1 is outside its allowed range (0, inf]. (DEVICE-20.2)",
        "Device \"d1500\" could not be added to the circuit (EXPANDER-30)",
        "Device r17: there is no parameter foo for a device of this kind. (DEVICE-17)",
        "Device \"r17\" could not be added to the circuit (EXPANDER-30)",
        "Device r2000: parameter m = 0 is outside its allowed range [1, inf]. (DEVICE-20.2)",
        "Device \"r2000\" could not be added to the circuit (EXPANDER-30)",
        "Device x1.c1: there is no parameter qq for a device of this kind. (DEVICE-17)",
        "Device \"x1.c1\" could not be added to the circuit (EXPANDER-30)",
        "Device x2.c1: there is no parameter qq for a device of this kind. (DEVICE-17)",
        "Device \"x2.c1\" could not be added to the circuit (EXPANDER-30)",
        "Circuit expansion failed. (EXPANSION-2)",
    };
    std::ofstream(dir / "faults.vlt") << net.str();
    for (int const threads : {1, 8}) {
        result const r = run("faults.vlt -o none --numcpus " + std::to_string(threads));
        EXPECT_EQ(r.code, 22) << threads << r.all();
        // The error lines of the listing, in order.
        std::vector<std::string> errors;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            std::string const tag = "* ERROR * ";
            if (line.rfind(tag, 0) == 0)
                errors.push_back(line.substr(tag.size()));
        }
        EXPECT_EQ(errors, expected) << threads << " threads";
        EXPECT_EQ(count(r.out, "* WARNING * Device"), 0U) << threads << r.out;
    }
}

// A conductance whose value and slope stop being numbers at 5 us, among 17000 cells (more rows
// than a Jacobian loaded in pieces of rows needs): the steps cut down at 5 us, the recoveries
// at the minimum step and the failure are reported in the same order on one thread and eight.
TEST_F(thread_count_netlist, a_jacobian_value_no_number_is_reported_alike_on_one_thread_and_eight) {
    constexpr int csCells = 17000;
    std::ostringstream net;
    net << "A bank with a conductance that fails\nV1 s 0 SIN(0 10 1k)\n";
    for (int i = 0; i < csCells; ++i) {
        std::string const a = " a" + std::to_string(i);
        net << "D" << i << " s" << a << " dmod\nR" << i << a << " 0 1k\nC" << i << a << " 0 1u\n";
    }
    net << "G1 a5 0 value={1e-3*v(a5)*sqrt(5e-6-time)}\n"
           ".MODEL dmod D (is=1e-14 rs=1 cjo=1p tnom=27)\n.TRAN 1u 20u\n.END\n";
    std::string const diverged = "* WARNING * The Newton iteration diverged at time 5000 ns with "
                                 "a step near the minimum; the point is judged again with looser "
                                 "tolerances. (SOLVER-7)";
    std::string const recovering =
        "* WARNING * Recovering at the minimum step 1e-15 s at time 5000 ns. (TRAN-20)";
    std::vector<std::string> const expected = {
        "* WARNING * TSTEP 1e-06 s is above half the maximum step 1e-06 s; 5e-07 s is used "
        "instead. (TRAN-2)",
        diverged,
        diverged,
        diverged,
        diverged,
        diverged,
        recovering,
        diverged,
        recovering,
        diverged,
        "* ERROR * The transient analysis failed to converge: the time step cannot be reduced "
        "further. (SOLVER-12)",
    };
    std::ofstream(dir / "nan.vlt") << net.str();
    for (int const threads : {1, 8}) {
        result const r = run("nan.vlt -o none --numcpus " + std::to_string(threads));
        EXPECT_EQ(r.code, 33) << threads << r.all();
        // The listing's warnings and errors, in order, but for plug-ins this build lacks.
        std::vector<std::string> messages;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            if ((line.rfind("* WARNING * ", 0) == 0 || line.rfind("* ERROR * ", 0) == 0) &&
                line.find("Could not find plug-in") == std::string::npos)
                messages.push_back(line);
        EXPECT_EQ(messages, expected) << threads << " threads";
    }
}

} // namespace
