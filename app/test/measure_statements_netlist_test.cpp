// Measure statements and expression outputs of a netlist as users run them: the RC low-pass of
// examples/rc_pulse.vlt (R 1 kOhm, C 1 uF, tau 1 ms) under a 2.5 ms pulse, its expression
// columns checked against the charge curve and its set-up errors against their exit codes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;
using result_files::point;
using result_files::value;

namespace {

constexpr double csTau = 1e-3; // s

// The pulse rises in 1 ns at 0 and falls in 1 ns at 2.5 ms; the steps are at most 1 us.
char const* const csRc = "V1 in 0 PULSE(0 1 0 1n 1n 2.5m 10m)\nR1 in out 1k\nC1 out 0 1u\n"
                         ".TRAN 10u 6m 0 1u\n";

class measure_statements : public program {
protected:
    result run_netlist(std::string const& body, std::string const& format = "csdf") {
        std::ofstream(dir / "t.vlt") << "rc measures\n" << csRc << body << ".END\n";
        return run("t.vlt -o " + format);
    }
};

} // namespace

// An expression of a punch statement is a column of its own, evaluated at every point: twice
// v(out) equals 2(1 - e^-1) = 1.264241 at 1 ms and twice the node's own column everywhere.
TEST_F(measure_statements, an_expression_output_is_a_column_at_every_point) {
    // The CSDF writer marks an expression's column "MATH".
    std::string const column = "mathv(out)*2";
    auto r = run_netlist(".PUNCH TRAN V(out) 'v(out)*2'\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const points = result_files::read_csdf(dir / "t.vlt.csd");
    ASSERT_GT(points.size(), 1000U) << "steps of at most 1 us over 6 ms";
    std::size_t checked = 0;
    point const* near_1ms = &points.front();
    for (point const& p : points) {
        double const out = value(p, "out");
        ASSERT_TRUE(p.values.count(column)) << "at " << p.x;
        EXPECT_NEAR(p.values.at(column), 2 * out, 1e-12 * (1 + std::abs(out))) << p.x;
        ++checked;
        if (std::abs(p.x - 1e-3) < std::abs(near_1ms->x - 1e-3))
            near_1ms = &p;
    }
    EXPECT_EQ(checked, points.size());
    ASSERT_LT(std::abs(near_1ms->x - 1e-3), 1e-6);
    double const expected = 2 * (1 - std::exp(-near_1ms->x / csTau));
    EXPECT_NEAR(near_1ms->values.at(column), expected, 1e-3 * expected);
}

// A measure statement reaches the factory (no "not supported" warning any more); statements
// that make no measure end the run with exit 37, each with its message.
TEST_F(measure_statements, statements_that_make_no_measure_fail_the_run) {
    struct row {
        char const* statement;
        char const* message;
    };
    for (row const& w : {
             row{".MEASURE vmax function=maxx args={sig=v(out)}\n", "MEASUREMENT-10"},
             row{".MEASURE vmax args={sig=v(out)}\n", "MEASUREMENT-19"},
         }) {
        SCOPED_TRACE(w.statement);
        auto r = run_netlist(std::string(".PUNCH TRAN V(out)\n") + w.statement);
        EXPECT_EQ(r.code, 37) << r.all();
        EXPECT_NE(r.all().find(w.message), std::string::npos) << r.all();
        EXPECT_EQ(r.all().find("PARSER-1005"), std::string::npos) << r.all();
    }
}

// An analysis name the job does not have is warned about and the run goes on.
TEST_F(measure_statements, an_unknown_analysis_name_is_a_warning) {
    auto r = run_netlist(".PUNCH TRAN V(out)\n.MEASURE vmax function=maxx analysis=[tran]\n");
    EXPECT_EQ(r.code, 0) << r.all();
    EXPECT_NE(r.all().find("MEASUREMENT-21"), std::string::npos) << r.all();
    EXPECT_NE(r.all().find("tran"), std::string::npos);
}

// The RC's closed forms: with the pulse of height 1 from 0 to 2.5 ms, v(out) = 1 - e^(-t/tau)
// rising and v(2.5 ms) e^(-(t - 2.5 ms)/tau) falling; the expected numbers also agree with
// ngspice-39 .meas lines on the same netlist.
TEST_F(measure_statements, the_rc_measures_match_their_closed_forms) {
    struct row {
        char const* statement;
        double expected;
        double tolerance; // relative
    };
    std::vector<row> const rows{
        {"vmax function=max args={sig=v(out)}", 0.917915, 1e-3},
        {"vmin function=min args={sig=v(out)} trigger_on={at=3m}", 0.0277187, 1e-3},
        {"vavg function=avg args={sig=v(out)}", 0.412047, 1e-3},
        {"vrms function=rms args={sig=v(out)}", 0.513436, 1e-3},
        {"varea function=area args={sig=v(out)}", 2.47228e-3, 1e-3},
        {"rise function=duration trigger_on={sig=v(out) val=0.1 event=rise} "
         "trigger_off={sig=v(out) val=0.9 event=rise}",
         2.197225e-3, 5e-3},
        {"fall function=duration trigger_on={sig=v(out) val=0.9 event=fall} "
         "trigger_off={sig=v(out) val=0.1 event=fall}",
         2.197225e-3, 5e-3},
        {"delay function=duration trigger_on={sig=v(in) val=0.5 event=rise} "
         "trigger_off={sig=v(out) val=0.5 event=rise}",
         6.931472e-4, 5e-3},
        {"when function=sweep_val trigger_on={sig=v(out) val=0.5 event=fall}", 3.107498e-3, 5e-3},
        {"at1m function=eval args={sig=v(out)} trigger_on={at=1m}", 0.632120, 1e-3},
        {"atfall function=eval args={sig=v(out)} trigger_on={sig=v(in) val=0.5 event=fall}",
         0.917915, 1e-3},
        // v(6 ms) = (1 - e^-2.5) e^-3.5, taken at the last point.
        {"last function=eval args={sig=v(out)} trigger_on={at=final}", 0.0277186, 1e-3},
        // The mean of 1 - e^(-t/tau) over [1 ms, 2 ms]: 1 - (e^-1 - e^-2).
        {"mid function=avg args={sig=v(out)} trigger_on={at=1m} trigger_off={at=2m}", 0.767456,
         1e-3},
    };
    std::string body = ".PUNCH TRAN V(out)\n";
    for (row const& r : rows)
        body += std::string(".MEASURE ") + r.statement + "\n";
    auto r = run_netlist(body);
    ASSERT_EQ(r.code, 0) << r.all();
    auto const results = printed_measure_results(r.out);
    EXPECT_EQ(results.size(), rows.size()) << r.out;
    for (row const& w : rows) {
        std::string const name =
            std::string(w.statement).substr(0, std::string(w.statement).find(' '));
        SCOPED_TRACE(name);
        auto const it = results.find(name);
        ASSERT_NE(it, results.end()) << r.out;
        EXPECT_NEAR(it->second, w.expected, w.tolerance * w.expected);
    }
}

// A DC sweep: the divider's 0.75 V1 from 1 V to 5 V integrates to 9 (the window begins at the
// sweep's first value), and from -5 V to 5 V it rises through -1 V at V1 = -4/3.
TEST_F(measure_statements, dc_sweeps_measure_over_the_source_value) {
    std::ofstream(dir / "d.vlt") << "divider\nV1 in 0 1\nR1 in out 1k\nR2 out 0 3k\n"
                                    ".DC V1 1 5 1\n.PUNCH DC V(out)\n"
                                    ".MEASURE vint function=integ args={sig=v(out)}\n"
                                    ".MEASURE vtotal function=area args={sig=v(out)}\n.END\n";
    auto r = run("d.vlt -o csdf");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const results = printed_measure_results(r.out);
    ASSERT_EQ(results.count("vtotal"), 1U) << r.out;
    EXPECT_NEAR(results.at("vtotal"), 9.0, 1e-9);
    auto const points = result_files::read_csdf(dir / "d.vlt.csd");
    ASSERT_EQ(points.size(), 5U);
    EXPECT_NEAR(points.back().values.at("vint"), 9.0, 1e-9) << "the running integral's column";

    std::ofstream(dir / "s.vlt") << "divider\nV1 in 0 1\nR1 in out 1k\nR2 out 0 3k\n"
                                    ".DC V1 -5 5 0.1\n.PUNCH DC V(out)\n"
                                    ".MEASURE cross function=sweep_val "
                                    "trigger_on={sig=v(out) val=-1 event=rise sig_h=-1 sig_l=-1}\n"
                                    ".END\n";
    auto s = run("s.vlt -o csdf");
    ASSERT_EQ(s.code, 0) << s.all();
    auto const crossing = printed_measure_results(s.out);
    ASSERT_EQ(crossing.count("cross"), 1U) << s.out;
    EXPECT_NEAR(crossing.at("cross"), -4.0 / 3.0, 1e-5);
}

// The measures of one level are evaluated in parallel: one thread and eight print the same
// result lines, in the same order.
TEST_F(measure_statements, one_thread_and_eight_give_the_same_results) {
    std::string body = ".PUNCH TRAN V(out)\n";
    char const* const kinds[] = {"max", "min", "avg", "rms", "area", "pp", "absmax", "eval"};
    for (int i = 0; i < 40; ++i) {
        std::string const kind = kinds[i % 8];
        body += ".MEASURE m" + std::to_string(i) + " function=" + kind +
                " args={sig=v(out)} trigger_on={at=" + std::to_string(0.1 * (i + 1)) + "m}\n";
    }
    std::ofstream(dir / "t.vlt") << "rc measures\n" << csRc << body << ".END\n";
    auto lines = [](std::string const& out) {
        std::string kept;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("*MEASURE", 0) == 0)
                kept += line + "\n";
        return kept;
    };
    auto one = run("t.vlt -o none --numcpus 1");
    auto eight = run("t.vlt -o none --numcpus 8");
    ASSERT_EQ(one.code, 0) << one.all();
    ASSERT_EQ(eight.code, 0) << eight.all();
    EXPECT_EQ(count(lines(one.out), "*MEASURE RESULT*"), 40U) << one.out;
    EXPECT_EQ(lines(one.out), lines(eight.out));
}

// An AC sweep: eval at the first frequency, 1 Hz, reports the complex gain
// 1/(1 + j 2 pi f RC) = 0.999961 - 0.00628294 j.
TEST_F(measure_statements, eval_of_an_ac_gain_is_complex) {
    std::ofstream(dir / "a.vlt") << "rc ac\nV1 in 0 dc 0 ac 1\nR1 in out 1k\nC1 out 0 1u\n"
                                    ".AC DEC 20 1 100MEG\n.PUNCH AC V(out)\n"
                                    ".MEASURE g function=eval args={sig=v(out)} "
                                    "trigger_on={at=1}\n.END\n";
    auto r = run("a.vlt -o none");
    ASSERT_EQ(r.code, 0) << r.all();
    std::string const tag = "*MEASURE RESULT*: (eval) g = (";
    auto const at = r.out.find(tag);
    ASSERT_NE(at, std::string::npos) << r.out;
    std::istringstream value(r.out.substr(at + tag.size()));
    double re = 0;
    double im = 0;
    char comma = 0;
    value >> re >> comma >> im;
    double const w = 2 * std::numbers::pi * csTau;
    EXPECT_NEAR(re, 1 / (1 + w * w), 1e-5);
    EXPECT_NEAR(im, -w / (1 + w * w), 1e-7);
}

// A pulse train of 1 V, high for 0.5 ms of every 1 ms (edges of 1 ns): windows from each rise
// through 0.5 V to the next fall, repeated twice more. The kinds that add up windows see three
// high halves, those that take one value the first window only.
TEST_F(measure_statements, recurring_windows_over_a_pulse_train) {
    std::string const window = "trigger_recurrence_count=2 trigger_on={sig=v(in) val=0.5 "
                               "event=rise} trigger_off={sig=v(in) val=0.5 event=fall}";
    std::ofstream(dir / "p.vlt")
        << "pulse train\nV1 in 0 PULSE(0 1 0 1n 1n 0.5m 1m)\nR1 in 0 1k\n.TRAN 10u 6m 0 1u\n"
        << ".MEASURE area3 function=area args={sig=v(in)} " << window << "\n"
        << ".MEASURE avg3 function=avg args={sig=v(in)} " << window << "\n"
        << ".MEASURE first function=duration " << window << "\n"
        << ".MEASURE integ3 function=integ args={sig=v(in)} " << window << "\n"
        << ".MEASURE third function=sweep_val trigger_on={sig=v(in) val=0.5 event=rise count=3}\n"
        << ".MEASURE edge function=slope args={sig=v(in)} "
           "trigger_on={sig=v(in) val=0.5 event=rise count=2}\n"
        << ".PUNCH TRAN V(in)\n.END\n";
    auto r = run("p.vlt -o csdf");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const results = printed_measure_results(r.out);
    struct row {
        char const* name;
        double expected;
        double tolerance; // relative
    };
    for (row const& w : {
             row{"area3", 1.5e-3, 1e-5}, // three windows of 0.5 ms at 1 V
             row{"avg3", 1.0, 1e-5},     // each window alone
             row{"first", 0.5e-3, 1e-5}, // the first window: 0.5 ms plus the 1 ns fall
             row{"third", 2e-3, 1e-5},   // the third rise
             row{"edge", 1e9, 1e-3},     // 1 V in 1 ns, the points around the crossing
         }) {
        SCOPED_TRACE(w.name);
        ASSERT_EQ(results.count(w.name), 1U) << r.out;
        EXPECT_NEAR(results.at(w.name), w.expected, w.tolerance * w.expected);
    }
    auto const points = result_files::read_csdf(dir / "p.vlt.csd");
    ASSERT_FALSE(points.empty());
    EXPECT_NEAR(points.back().values.at("integ3"), 1.5e-3, 1e-8) << "the running integral";
}

// A measure's running value in an output file: 'meas(vmax)' follows the maximum so far, so
// its last point equals the printed result, and it never falls.
TEST_F(measure_statements, a_measure_read_by_an_output_expression) {
    auto r = run_netlist(".PUNCH TRAN V(out) 'v(out)*2' 'meas(vmax)'\n"
                         ".MEASURE vmax function=max args={sig=v(out)}\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const results = printed_measure_results(r.out);
    ASSERT_EQ(results.count("vmax"), 1U) << r.out;
    auto const points = result_files::read_csdf(dir / "t.vlt.csd");
    ASSERT_FALSE(points.empty());
    std::string const column = "mathmeas(vmax)";
    double before = -1;
    for (point const& p : points) {
        ASSERT_TRUE(p.values.count(column)) << "at " << p.x;
        double const now = p.values.at(column);
        EXPECT_GE(now, before) << p.x;
        EXPECT_GE(now + 1e-12, value(p, "out")) << p.x;
        before = now;
    }
    EXPECT_NEAR(before, results.at("vmax"), 1e-6);
}

// With print_measures off no result line is printed, but every result is still sent once
// (the observer plug-in prints each "output::measure_result" it receives); with it on, both.
TEST_F(measure_statements, results_are_sent_once_whether_or_not_they_are_printed) {
    std::ofstream(dir / "t.vlt") << "rc measures\n"
                                 << csRc
                                 << ".MEASURE vmax function=max args={sig=v(out)}\n"
                                    ".MEASURE varea function=area args={sig=v(out)}\n.END\n";
    auto sent = [](std::string const& out) {
        std::map<std::string, std::vector<double>> values;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("MEASURE_RESULT ", 0) != 0)
                continue;
            auto const name = line.find("name=") + 5;
            auto const value = line.find("value=") + 6;
            values[line.substr(name, line.find(' ', name) - name)].push_back(
                std::stod(line.substr(value)));
        }
        return values;
    };
    std::string const observed =
        "--plugin_path " OSPREY_BUILD_ROOT "/tests/plugins --plugin voltaic_test_observer ";
    for (bool printing : {false, true}) {
        SCOPED_TRACE(printing ? "printed" : "not printed");
        auto r = run(observed + "t.vlt -o none" + (printing ? "" : " --print_measures 0"));
        ASSERT_EQ(r.code, 0) << r.all();
        EXPECT_EQ(count(r.out, "*MEASURE RESULT*"), printing ? 2U : 0U) << r.out;
        auto const values = sent(r.out);
        ASSERT_EQ(values.count("vmax"), 1U) << r.out;
        ASSERT_EQ(values.count("varea"), 1U) << r.out;
        ASSERT_EQ(values.at("vmax").size(), 1U);
        ASSERT_EQ(values.at("varea").size(), 1U);
        EXPECT_NEAR(values.at("vmax").front(), 0.917915, 1e-3 * 0.917915);
        EXPECT_NEAR(values.at("varea").front(), 2.47228e-3, 1e-3 * 2.47228e-3);
    }
}

// Set-up failures of the statements themselves: a dependency cycle is reported once with its
// chain, a second measure of a name once; no analysis output is written and the run ends with
// 37, never 0.
TEST_F(measure_statements, a_cycle_and_a_duplicate_name_end_the_run_with_37) {
    struct row {
        char const* statements;
        char const* message;
    };
    for (row const& w : {
             row{".MEASURE a function=max args={sig='meas(b)+v(out)'}\n"
                 ".MEASURE b function=max args={sig='meas(a)'}\n"
                 ".MEASURE c function=max args={sig=v(out)}\n",
                 "cycle: (a) -> (b) -> (a). No measure is evaluated. (MEASUREMENTS-7)"},
             row{".MEASURE vmax function=max args={sig=v(out)}\n"
                 ".MEASURE vmax function=min args={sig=v(out)}\n",
                 "\"vmax\" is defined twice; the first definition is kept. (MEASUREMENT-6)"},
         }) {
        SCOPED_TRACE(w.message);
        auto r = run_netlist(w.statements, "none");
        EXPECT_EQ(r.code, 37) << r.all();
        EXPECT_EQ(count(r.all(), w.message), 1U) << r.all();
        EXPECT_NE(r.out.find("Simulation: FAIL"), std::string::npos) << r.out;
    }
}

// A measure whose finalisation fails (here: the handler of its published result throws, from
// the test plug-in) prints its error line instead of a result, is reported by name and fails
// the run with 37, in a transient and a DC sweep alike, while the other measures finish.
TEST_F(measure_statements, a_measure_that_fails_at_its_end_fails_the_run) {
    std::ofstream(dir / "t.vlt") << "rc measures\n"
                                 << csRc << ".MEASURE vmax function=max args={sig=v(out)}\n.END\n";
    std::ofstream(dir / "d.vlt") << "divider\nV1 in 0 1\nR1 in out 1k\nR2 out 0 3k\n.DC V1 1 5 1\n"
                                    ".MEASURE vmax function=max args={sig=v(out)}\n"
                                    ".MEASURE vmin function=min args={sig=v(out)}\n.END\n";
    for (char const* netlist : {"t.vlt", "d.vlt"}) {
        SCOPED_TRACE(netlist);
        auto r = run_fault("measure_result", std::string(netlist) + " -o none");
        EXPECT_EQ(r.code, 37) << r.all();
        EXPECT_NE(r.all().find("The measure \"vmax\" failed while its result was completed: the "
                               "result could not be kept."),
                  std::string::npos)
            << r.all();
        EXPECT_NE(r.out.find("Simulation: FAIL"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("*MEASURE ERROR*: (max) vmax : Evaluation Error (Errors occurred "
                             "during calculations.)"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("*MEASURE RESULT*"), std::string::npos) << r.out;
    }
    auto d = run_fault("measure_result", "d.vlt -o none");
    EXPECT_EQ(count(d.all(), "(MEASUREMENT-17)"), 2U) << "each measure finishes on its own";
}

// Device values a measure reads, on the divider V1 - 1k - out - 3k (I = V1/4k), at V1 = 5 V:
// R1's power I^2 R1, its pin current (also by its default pin), its own voltage output, its
// resistance as an output and as an instance parameter, its model's tc1, and I(R2).
TEST_F(measure_statements, device_values_follow_the_divider) {
    std::ofstream(dir / "d.vlt") << "divider\nV1 in 0 1\nR1 in out rm r=1k\n"
                                    ".MODEL rm resistor tc1=0.002\nR2 out 0 3k\n.DC V1 1 5 1\n"
                                    ".MEASURE pw function=max args={sig='r1:w:'}\n"
                                    ".MEASURE ip function=max args={sig='r1:p:p'}\n"
                                    ".MEASURE idefault function=max args={sig='r1:p:'}\n"
                                    ".MEASURE vr1 function=max args={sig='r1:o:v'}\n"
                                    ".MEASURE rout function=max args={sig='r1:o:r'}\n"
                                    ".MEASURE rinst function=max args={sig='r1:i:r'}\n"
                                    ".MEASURE tc function=max args={sig='r1:m:tc1'}\n"
                                    ".MEASURE ir2 function=max args={sig='i(r2)'}\n.END\n";
    auto r = run("d.vlt -o none");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const results = printed_measure_results(r.out);
    struct row {
        char const* name;
        double expected;
    };
    double const i = 5.0 / 4e3;
    for (row const& w :
         {row{"pw", i * i * 1e3}, row{"ip", i}, row{"idefault", i}, row{"vr1", i * 1e3},
          row{"rout", 1e3}, row{"rinst", 1e3}, row{"tc", 0.002}, row{"ir2", i}}) {
        SCOPED_TRACE(w.name);
        ASSERT_EQ(results.count(w.name), 1U) << r.out;
        EXPECT_NEAR(results.at(w.name), w.expected, 1e-6 * w.expected);
    }
}
