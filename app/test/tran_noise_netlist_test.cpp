// Transient noise through the program: the resistors' thermal currents, drawn at every print
// step and injected between their pins, give each RC node the mean square kT/C of the
// equipartition theorem, whatever the resistance; a resistor with its noise switched off, and
// every resistor of a run without TRNOISE, leave their nodes at rest.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "program_run.h"

using namespace program_run;

namespace {

class tran_noise_netlist : public program {
protected:
    result run_netlist(std::string const& body) {
        std::ofstream(dir / "t.vlt") << "transient noise\n" << body << ".END\n";
        return run("t.vlt -o none");
    }
};

// kT at 27 C with the engine's Boltzmann constant (its 4k is 5.5224904e-23 J/K).
constexpr double csKt = 5.5224904e-23 / 4.0 * 300.15;

struct rc_group {
    char const* name;
    double r;       // ohm
    double c;       // farad
    char const* rc; // the two values as the netlist writes them
    char const* extra;
};

// Sections of each group side by side, each node with the RMS of its voltage from 5 ns on
// (five time constants after the start at rest).
std::string sections(rc_group const& g, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        std::string const node = std::string(g.name) + std::to_string(i);
        std::istringstream rc(g.rc);
        std::string r;
        std::string c;
        rc >> r >> c;
        text += "R" + node + " " + node + " 0 " + r + " " + g.extra + "\nC" + node + " " + node +
                " 0 " + c + "\n.MEASURE " + node + " function=rms args={sig=v(" + node +
                ")} trigger_on={at=5n}\n";
    }
    return text;
}

} // namespace

// The node of a resistor R and a capacitor C driven by the resistor's current of density
// 4kT/R has the mean square kT/C: 64.4 uV RMS at 1 pF and 32.2 uV at 4 pF (R chosen for the
// same time constant, 1 ns, so both groups have the same statistics). Each section's mean square
// over 20000 steps of 10 ps (a correlation time of 100 steps) scatters by about 10 %; the mean
// of 60 independent sections by 1.3 %, 0.65 % on the RMS. The allowance is 3 % of the RMS
// (about 4.6 deviations). The integration itself at a step of a hundredth of the time
// constant lowers the mean square by less than 0.5 % (a run ten times as long measured
// -0.34 %).
TEST_F(tran_noise_netlist, rc_nodes_reach_kt_over_c) {
    constexpr int csSections = 60;
    rc_group const groups[] = {{"a", 1e3, 1e-12, "1k 1p", ""}, {"b", 250.0, 4e-12, "250 4p", ""}};
    std::string body;
    for (rc_group const& g : groups)
        body += sections(g, csSections);
    rc_group const quiet{"q", 1e3, 1e-12, "1k 1p", "noise=0"};
    body += sections(quiet, 1);
    body += ".TRAN 10p 205n TRNOISE=1\n";
    auto const r = run_netlist(body);
    ASSERT_EQ(r.code, 0) << r.all();
    auto const results = printed_measure_results(r.out);
    ASSERT_EQ(results.size(), 2U * csSections + 1U) << r.out;
    for (rc_group const& g : groups) {
        SCOPED_TRACE(g.name);
        double mean_square = 0.0;
        for (int i = 0; i < csSections; ++i) {
            double const rms = results.at(std::string(g.name) + std::to_string(i));
            mean_square += rms * rms / csSections;
        }
        double const expected = std::sqrt(csKt / g.c);
        EXPECT_NEAR(std::sqrt(mean_square), expected, 0.03 * expected);
    }
    EXPECT_EQ(results.at("q0"), 0.0) << "noise=0 makes no noise";
}

// Without TRNOISE the same sections stay at 0 V exactly.
TEST_F(tran_noise_netlist, no_noise_without_trnoise) {
    auto const r = run_netlist(sections({"a", 1e3, 1e-12, "1k 1p", ""}, 3) + ".TRAN 10p 20n\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const results = printed_measure_results(r.out);
    ASSERT_EQ(results.size(), 3U) << r.out;
    for (auto const& [name, rms] : results)
        EXPECT_EQ(rms, 0.0) << name;
}
