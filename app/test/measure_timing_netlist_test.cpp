// The measures that keep their samples (settle, slew, delay), the derivative and the counts as
// users run them on the RC low-pass of examples/rc_pulse.vlt (R 1 kOhm, C 1 uF, tau 1 ms, a
// 1 V step): against the charge curve's closed forms, and their failures against exit 37.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;

namespace {

constexpr double csTau = 1e-3; // s
// 1 - e^-5, the value at the end of 5 ms.
double const csFinal = 1 - std::exp(-5.0);

char const* const csRc = "V1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n";
char const* const csRcAc = "V1 in 0 DC 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n";

class measure_timing : public program {
protected:
    result run_netlist(std::string const& body, std::string const& format = "csdf") {
        // An AC sweep needs a source with an AC magnitude.
        bool const ac = body.find(".AC") != std::string::npos;
        std::ofstream(dir / "t.vlt") << "rc timing measures\n"
                                     << (ac ? csRcAc : csRc) << body << ".END\n";
        return run("t.vlt -o " + format);
    }
};

} // namespace

// The swing from 0 to the final value: 10 % and 90 % of it are reached at -tau ln(1 - level),
// so the rate is 0.8 F / (tau ln((1 - 0.1 F)/(1 - 0.9 F))) per microsecond; the 1 % band around
// F is last entered from below at -tau ln(1 - 0.99 F).
TEST_F(measure_timing, settle_and_slew_of_the_rc_step) {
    auto r = run_netlist(".TRAN 10u 5m 0 1u\n.PUNCH TRAN V(out)\n"
                         ".MEASURE tr function=slew args={sig=v(out)}\n"
                         ".MEASURE st function=settle args={sig=v(out)}\n"
                         ".MEASURE edges function=count_transitions args={sig=v(out) "
                         "threshold=0.5}\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const results = printed_measure_results(r.out);
    double const slew =
        0.8 * csFinal / (csTau * std::log((1 - 0.1 * csFinal) / (1 - 0.9 * csFinal))) * 1e-6;
    EXPECT_NEAR(slew, 3.71469e-4, 1e-9);
    double const settle = -csTau * std::log(1 - 0.99 * csFinal);
    EXPECT_NEAR(settle, 4.09411e-3, 1e-8);
    struct row {
        char const* name;
        double expected;
    };
    for (row const& w : {row{"tr.slew_rate", slew}, row{"st.settling_time", settle},
                         row{"st.settling_value", csFinal}, row{"edges", 1.0}}) {
        SCOPED_TRACE(w.name);
        ASSERT_EQ(results.count(w.name), 1U) << r.out;
        EXPECT_NEAR(results.at(w.name), w.expected, 2e-3 * w.expected);
    }
}

// A pulse train of period 1 ms over 5 ms: five rises and five falls through 0.5.
TEST_F(measure_timing, transitions_of_a_pulse_train) {
    auto r = run_netlist("V2 p 0 PULSE(0 1 0 1n 1n 0.5m 1m)\nR2 p 0 1k\n.TRAN 10u 5m 0 1u\n"
                         ".PUNCH TRAN V(p)\n"
                         ".MEASURE edges function=count_transitions args={sig=v(p) "
                         "threshold=0.5}\n"
                         ".MEASURE pts function=count_timepoints args={min_timepoints=3}\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const results = printed_measure_results(r.out);
    ASSERT_EQ(results.count("edges"), 1U) << r.out;
    EXPECT_EQ(results.at("edges"), 10.0);
    ASSERT_EQ(results.count("pts"), 1U) << r.out;
    EXPECT_EQ(results.at("pts"), 0.0) << "many more than 3 steps";
}

// The derivative is a column of its own: the backward difference of the charge curve, close to
// e^(-t/tau)/tau at steps of at most 1 us.
TEST_F(measure_timing, the_derivative_column_follows_the_charge_current) {
    auto r = run_netlist(".TRAN 10u 5m 0 1u\n.PUNCH TRAN V(out)\n"
                         ".MEASURE dv function=deriv args={sig=v(out)}\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const points = result_files::read_csdf(dir / "t.vlt.csd");
    ASSERT_GT(points.size(), 1000U);
    std::size_t checked = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        auto const& p = points[i];
        double v = 0;
        ASSERT_TRUE(result_files::find_value(p, "dv", v)) << "at " << p.x;
        if (p.x < 1e-5)
            continue; // the first microseconds follow the source's 1 ns edge
        double const t_mid = 0.5 * (p.x + points[i - 1].x);
        double const expected = std::exp(-t_mid / csTau) / csTau;
        EXPECT_NEAR(v, expected, 2e-3 * expected) << p.x;
        ++checked;
    }
    EXPECT_GT(checked, 1000U);
}

// Bad statements and data errors end the run with the measures' exit code.
TEST_F(measure_timing, failures_exit_37) {
    struct row {
        char const* body;
        char const* text;
    };
    for (row const& w : {
             row{".AC LIN 100 10 1000\n.MEASURE gd function=delay args={sig=vp(out) type=4}\n",
                 "MEASUREMENT-14"},
             row{".AC LIN 2 10 1000\n.MEASURE gd function=delay args={sig=vp(out) type=1}\n",
                 "*** ERROR *** Too few frequency points found in waveform!"},
             row{".TRAN 10u 5m 0 1u\n.MEASURE c function=count_transitions args={sig=v(out)}\n",
                 "MEASUREMENT-9"},
             row{".TRAN 10u 5m 0 1u\n.MEASURE tr function=slew args={sig=v(out) "
                 "start_percent=150}\n",
                 "*MEASURE ERROR*: (slew) tr : Evaluation Error (Errors occurred during "
                 "calculations.)"},
         }) {
        SCOPED_TRACE(w.body);
        auto r = run_netlist(w.body);
        EXPECT_EQ(r.code, 37) << r.all();
        EXPECT_NE(r.all().find(w.text), std::string::npos) << r.all();
    }
    // The same delay over 100 frequencies runs clean.
    auto ok = run_netlist(".AC LIN 100 10 1000\n.MEASURE gd function=delay args={sig=vp(out) "
                          "type=1}\n");
    EXPECT_EQ(ok.code, 0) << ok.all();
}

// The RC discharging from 1 V: the settle flag (defaults: tmin 2.5 us, width 50 us, height
// 0.01 over the 5 ms run) rises once the falling envelope spreads by less than 0.01 over its
// last 50 to 125 us, which e^(-t/tau) allows between tau ln(100 (1 - e^-0.05)) and
// tau ln(100 (e^0.125 - 1)); it stays 1. In an AC analysis there is no stop time.
TEST_F(measure_timing, the_settle_flag_of_a_discharge) {
    std::ofstream(dir / "f.vlt") << "rc discharge\nV1 in 0 PULSE(1 0 0 1n 1n 1 2)\nR1 in out 1k\n"
                                    "C1 out 0 1u\n.TRAN 10u 5m 0 1u\n.PUNCH TRAN V(out)\n"
                                    ".MEASURE ok function=settleflag args={sig=v(out)}\n.END\n";
    auto r = run("f.vlt -o csdf");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const points = result_files::read_csdf(dir / "f.vlt.csd");
    ASSERT_GT(points.size(), 1000U);
    double raised_at = -1;
    for (auto const& p : points) {
        double flag = -1;
        ASSERT_TRUE(result_files::find_value(p, "ok", flag)) << p.x;
        if (raised_at < 0 && flag == 1.0)
            raised_at = p.x;
        if (raised_at >= 0)
            ASSERT_EQ(flag, 1.0) << "stays raised, at " << p.x;
        else
            ASSERT_EQ(flag, 0.0) << p.x;
    }
    EXPECT_GT(raised_at, csTau * std::log(100 * (1 - std::exp(-0.05))));
    EXPECT_LT(raised_at, csTau * std::log(100 * (std::exp(0.125) - 1)));
    auto ac = run_netlist(".AC LIN 20 10 1000\n.MEASURE ok function=settleflag "
                          "args={sig=vm(out)}\n");
    EXPECT_EQ(ac.code, 37) << ac.all();
    EXPECT_NE(ac.all().find("MEASUREMENT-2"), std::string::npos) << ac.all();
}

// A measure that fails at the end (a slew whose levels are never crossed) fails the run but
// takes nothing from the others: 50 expression columns are complete at every point, on one
// thread and on eight.
TEST_F(measure_timing, a_failing_measure_leaves_the_expression_columns_complete) {
    std::string body = ".TRAN 10u 5m 0 1u\n.PUNCH TRAN V(out)";
    for (int k = 1; k <= 50; ++k)
        body += " 'v(out)*" + std::to_string(k) + "'";
    body += "\n.MEASURE tr function=slew args={sig=v(out) start_percent=150}\n";
    std::ofstream(dir / "e.vlt") << "rc expressions\n" << csRc << body << ".END\n";
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        auto r = run("e.vlt -o csdf --numcpus " + std::to_string(threads));
        EXPECT_EQ(r.code, 37) << r.all();
        auto const points = result_files::read_csdf(dir / "e.vlt.csd");
        ASSERT_GT(points.size(), 1000U);
        for (auto const& p : points) {
            double const out = result_files::value(p, "out");
            for (int k = 1; k <= 50; ++k) {
                std::string const column = "mathv(out)*" + std::to_string(k);
                ASSERT_EQ(p.values.count(column), 1U) << column << " at " << p.x;
                ASSERT_NEAR(p.values.at(column), k * out, 1e-12 * k) << column << " at " << p.x;
            }
        }
    }
}
