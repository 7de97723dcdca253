// Integral assertions, reports and ageing measures as users run them, on the RC low-pass of
// examples/rc_pulse.vlt (R 1 kOhm, C 1 uF, tau 1 ms) under a 1 V step that rises in 1 ns:
// v(out) = 1 - exp(-(t - 0.5 ns)/tau), so every integral has a closed form. The transient's
// steps are at most 1 us.
#include <gtest/gtest.h>

#include <agedbapi/file.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "program_run.h"

using namespace program_run;

namespace {

constexpr double csTau = 1e-3;        // s
constexpr double csHalfRise = 0.5e-9; // the step's midpoint

char const* const csRc = "V1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n"
                         ".TRAN 10u 5m 0 1u\n";

// The area of v(out) - level from its crossing of level to the end of the run.
double area_above(double level, double end, double tau = csTau) {
    double const entry = csHalfRise - tau * std::log(1 - level);
    return (1 - level) * (end - entry) -
           tau * (std::exp(-(entry - csHalfRise) / tau) - std::exp(-(end - csHalfRise) / tau));
}

std::string read(std::filesystem::path const& p) {
    std::ifstream in(p);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

class integral_statements : public program {
protected:
    result run_netlist(std::string const& body) {
        std::ofstream(dir / "t.vlt") << "rc integrals\n" << csRc << body << ".END\n";
        return run("t.vlt -o csdf");
    }
};

char const* const csOver = ".ASSERT over param=out trigger_max=0.9 trigger_message=\"over\" "
                           "integrate[ex]='v(out)-0.9' integrate_final='ex' ";

} // namespace

// The integral from the interpolated entry to the end goes to an accumulating report; the
// check is false, so no integral message; the report file holds the total.
TEST_F(integral_statements, an_integral_feeds_an_accumulating_report) {
    auto r = run_netlist(std::string(".REPORT r1 accumulate=yes units=\"Vs\"\n") + csOver +
                         "integrate_check='ex>1' report=r1\n");
    EXPECT_EQ(r.code, 0) << r.all();
    EXPECT_EQ(r.out.find("PARSER-1005"), std::string::npos);
    EXPECT_EQ(r.out.find("(ASSERT-4)"), std::string::npos) << "no ordinary trigger message";
    EXPECT_EQ(r.out.find("integral check"), std::string::npos) << "the check is false";
    std::string const file = read(dir / "t.vlt.r1.report");
    ASSERT_NE(file, "") << r.all();
    auto const at = file.find("r1 = ");
    ASSERT_NE(at, std::string::npos) << file;
    double const expected = area_above(0.9, 5e-3); // 1.764794e-4 V s
    double const total = std::strtod(file.c_str() + at + 5, nullptr);
    EXPECT_NEAR(total, expected, 2e-3 * expected) << file;
    // The native dialect lower-cases the statement's values.
    EXPECT_NE(file.find("r1 = 0.000176479 vs"), std::string::npos) << file;
    EXPECT_NE(file.find("global"), std::string::npos) << file;
}

// A check that holds at the end reports the integral once, at its level: "error" fails the run.
TEST_F(integral_statements, a_failing_check_reports_at_its_level) {
    auto r = run_netlist(std::string(csOver) +
                         "integrate_check='final>1e-4' integrate_message=\"too much charge\" "
                         "integrate_level=error\n");
    EXPECT_EQ(r.code, 36) << r.all();
    EXPECT_NE(r.out.find("integral check violated: too much charge"), std::string::npos) << r.all();
    EXPECT_NE(r.out.find("Simulation: FAIL"), std::string::npos);
}

// The ageing measure integrates the resistor's dissipation over the whole transient into the
// ageing data store: 1e-3 tau (5 - 2 (1 - e^-5) + (1 - e^-10)/2) = 3.513453e-6 J.
TEST_F(integral_statements, an_ageing_measure_stores_its_stress) {
    auto r = run_netlist(".age mode=measure file=\"age.db\"\n"
                         ".AGE_MEASURE pstress integrate[p]='v(out)*v(out)/1k' "
                         "integrate_final='p' integrate_typo=1 misspelt=2\n");
    EXPECT_EQ(r.code, 0) << r.all();
    EXPECT_NE(r.out.find("misspelt"), std::string::npos) << "ASSERT-15 names it";
    EXPECT_NE(r.out.find("ASSERT-15"), std::string::npos);
    EXPECT_EQ(r.out.find("PARSER-1005"), std::string::npos);
    agedbapi::file back((dir / "age.db").string(), agedbapi::file::em_read);
    ASSERT_TRUE(back.has_value("global", "pstress")) << r.all();
    double const expected =
        1e-3 * csTau * (5 - 2 * (1 - std::exp(-5.0)) + (1 - std::exp(-10.0)) / 2);
    EXPECT_NEAR(back.get_value("global", "pstress"), expected, 1e-3 * expected);
}

// Statements that cannot be made end the run with the output failure, each named; a report
// whose data file cannot be opened is the netlist's error, found while the job is built.
TEST_F(integral_statements, bad_statements_are_named_and_fail) {
    struct row {
        std::string body;
        std::vector<char const*> said;
        int code = 37;
    };
    std::string const ageing = ".age mode=measure file=\"age.db\"\n";
    for (row const& r : std::vector<row>{
             {std::string(csOver) + "report=r1 integrate_message=\"m\" integrate_level=exit\n"
                                    ".REPORT r1\n",
              {"ASSERT-12", "integrate_level", "ASSERT-11"}},
             {std::string(csOver) + "report=nosuch\n", {"ASSERT-10", "nosuch"}},
             {ageing + ".AGE_MEASURE p expr=1 integrate[a]='v(out)'\n", {"ASSERT-31", "expr"}},
             {ageing + ".AGE_MEASURE p integrate[ab]='v(out)' integrate[ab]='v(in)'\n",
              {"ASSERT-31", "Duplicate integral found: ab"}},
             {std::string(csOver) + "integrate[ex]='v(in)' integrate_check='ex>1'\n",
              {"ASSERT-29", "Duplicate integral found: ex"}},
             {".age mode=measure file=\"nodir/age.db\"\n.AGE_MEASURE p integrate[a]='v(out)'\n",
              {"AGE-100"}},
             {".REPORT r1 age_file=\"nodir/r.db\"\n", {"ASSERT-30", "nodir/r.db"}, 21},
         }) {
        auto res = run_netlist(r.body);
        SCOPED_TRACE(r.body);
        EXPECT_EQ(res.code, r.code) << res.all();
        for (char const* word : r.said)
            EXPECT_NE(res.out.find(word), std::string::npos) << word << "\n" << res.all();
    }
}

// Ageing measures per place: per subcircuit instance (stored under each target name) and per
// device. The resistor of each RC dissipates (1 - v)^2 / 1k: 1e-3 (tau/2)(1 - e^-10) in 5 ms.
TEST_F(integral_statements, ageing_measures_apply_to_each_selected_place) {
    std::ofstream(dir / "t.vlt")
        << "rc ageing places\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\n.subckt rc a b\nR1 a b 1k\n"
           "C1 b 0 1u\n.ends\nX1 in out rc\nX2 in out2 rc\n.TRAN 10u 5m 0 1u\n"
           ".age mode=measure file=\"age.db\"\n"
           ".AGE_MEASURE hci sub=rc integrate[p]='v(b)*v(b)/1k' integrate_final='p' "
           "target=[m1 m2]\n"
           ".AGE_MEASURE pr primitive=resistor integrate[p]='p' integrate_final='p'\n.END\n";
    auto r = run("t.vlt -o csdf");
    ASSERT_EQ(r.code, 0) << r.all();
    agedbapi::file back((dir / "age.db").string(), agedbapi::file::em_read);
    double const stress = 1e-3 * csTau * (5 - 2 * (1 - std::exp(-5.0)) + (1 - std::exp(-10.0)) / 2);
    double const heat = 1e-3 * csTau / 2 * (1 - std::exp(-10.0));
    for (char const* x : {"x1", "x2"}) {
        for (char const* target : {".m1", ".m2"}) {
            std::string const instance = std::string(x) + target;
            ASSERT_TRUE(back.has_value(instance, "hci")) << instance << "\n" << r.all();
            EXPECT_NEAR(back.get_value(instance, "hci"), stress, 1e-3 * stress) << instance;
        }
        EXPECT_FALSE(back.has_value(x, "hci")) << "with targets the instance alone is not stored";
        std::string const resistor = std::string(x) + ".r1";
        ASSERT_TRUE(back.has_value(resistor, "pr")) << resistor;
        EXPECT_NEAR(back.get_value(resistor, "pr"), heat, 1e-3 * heat) << resistor;
    }
}

// A constant integrand measures how long each violation lasts: R1's power exceeds 0.5 mW until
// 0.5 ns + (tau/2) ln 2, v(out) exceeds 0.5 from 0.5 ns + tau ln 2 to the end. The device's
// value is filed under the device, the top-level one under "global".
TEST_F(integral_statements, device_and_top_level_integrals_share_a_report) {
    auto r =
        run_netlist(".REPORT r1\n"
                    ".ASSERT pw primitive=resistor param=p trigger_max=0.5m integrate[e]='1' "
                    "integrate_final='e' report=r1\n"
                    ".ASSERT pv param=out trigger_max=0.5 integrate[e]='1' integrate_final='e' "
                    "report=r1\n");
    ASSERT_EQ(r.code, 0) << r.all();
    std::string const file = read(dir / "t.vlt.r1.report");
    auto value_of = [&](std::string const& instance) {
        std::istringstream lines(file);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            double v = 0;
            std::string name;
            if (words >> v >> name && name == instance)
                return v;
        }
        return std::nan("");
    };
    double const hot = csHalfRise + csTau / 2 * std::log(2.0);
    double const above = 5e-3 - (csHalfRise + csTau * std::log(2.0));
    EXPECT_NEAR(value_of("r1"), hot, 2e-3 * hot) << file;
    EXPECT_NEAR(value_of("global"), above, 2e-3 * above) << file;
}

// A run continued from a restart file carries on the running integral: the area of
// v(out) - 0.5 from its crossing at 0.5 ns + tau ln 2 to 5 ms, whether the run goes through or
// stops at 2 ms and continues.
TEST_F(integral_statements, a_restarted_run_continues_the_integral) {
    std::string const rc_only = "V1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n";
    std::string const statements =
        ".REPORT r1 accumulate=yes\n.ASSERT half param=out trigger_max=0.5 "
        "integrate[ex]='v(out)-0.5' integrate_final='ex' report=r1\n";
    auto total = [&](std::string const& tran, std::string const& args) {
        std::ofstream(dir / "t.vlt") << "rc restart\n" << rc_only << statements << tran << ".END\n";
        auto r = run("t.vlt -o csdf " + args);
        EXPECT_EQ(r.code, 0) << r.all();
        std::string const file = read(dir / "t.vlt.r1.report");
        auto const at = file.find("r1 = ");
        return at == std::string::npos ? std::nan("") : std::strtod(file.c_str() + at + 5, nullptr);
    };
    double const expected = area_above(0.5, 5e-3);
    double const whole = total(".TRAN 10u 5m stepctrl=const\n", "");
    EXPECT_NEAR(whole, expected, 2e-3 * expected);
    static_cast<void>(total(".TRAN 10u 2m stepctrl=const\n", ""));
    std::filesystem::copy_file(dir / "t.vlt.init" / "t.vlt.restart", dir / "saved.restart");
    double const continued = total(".TRAN 10u 5m stepctrl=const\n", "--restart saved.restart");
    EXPECT_NEAR(continued, whole, 1e-3 * whole) << "the integral up to 2 ms came from the file";
}

// A text that does not compile is refused where it is written, with its place and text, and
// the job is not built; a name that nothing defines is refused when the assertion binds it.
// The statement is the netlist's sixth line.
TEST_F(integral_statements, expression_errors_name_the_text_and_its_place) {
    struct row {
        std::string statement;
        std::vector<std::string> errors; // "<dir>" stands for the run's directory
        int code;
    };
    std::string const syntax = "(EXPRESSION-98)";
    for (row const& r : std::vector<row>{
             {".ASSERT a1 param=out trigger_max=0.9 integrate[ex]='v(out)-*0.9' "
              "integrate_final='ex' integrate_check='ex>1'",
              {"Syntax error in expression \"v(out)-*0.9\" at columns 8 to 8: syntax error, "
               "unexpected * " +
                   syntax,
               "Syntax error. (expression \"v(out)-*0.9\", dialect voltaic3) (EXPRESSION-99)",
               "\"v(out)-*0.9\" at <dir>/t.vlt[6:52-6:65] is no valid expression "
               "(EXPRESSION-10.2)",
               "Errors were found while building the simulation job from the netlist. "
               "(PARSER-1010)"},
              21},
             {".ASSERT a1 expr='v(out)>0.9' integrate[ex]='v(out)-0.9' integrate_final='ex+' "
              "integrate_check='ex>1'",
              {"Syntax error in expression \"ex+\" at columns 4 to 3: syntax error, unexpected "
               "end " +
                   syntax,
               "Syntax error. (expression \"ex+\", dialect voltaic3) (EXPRESSION-99)",
               "\"ex+\" at <dir>/t.vlt[6:73-6:78] is no valid expression (EXPRESSION-10.2)",
               "Errors were found while building the simulation job from the netlist. "
               "(PARSER-1010)"},
              21},
             {".ASSERT a1 expr='v(out)>(0.9' integrate[ex]='v(out)-0.9' integrate_final='ex'",
              {"Syntax error in expression \"v(out)>(0.9\" at columns 12 to 11: syntax error, "
               "unexpected end, expecting ) " +
                   syntax,
               "Syntax error. (expression \"v(out)>(0.9\", dialect voltaic3) (EXPRESSION-99)",
               "\"v(out)>(0.9\" at <dir>/t.vlt[6:17-6:30] is no valid expression "
               "(EXPRESSION-10.2)",
               "Errors were found while building the simulation job from the netlist. "
               "(PARSER-1010)"},
              21},
             {".ASSERT a1 param=out trigger_max=0.9 integrate[ex]='v(out)-0.9' "
              "integrate_final='ex' integrate_check='final>>1'",
              {"Syntax error in expression \"final>>1\" at columns 7 to 7: syntax error, "
               "unexpected > " +
                   syntax,
               "Syntax error. (expression \"final>>1\", dialect voltaic3) (EXPRESSION-99)",
               "\"final>>1\" at <dir>/t.vlt[6:102-6:112] is no valid expression "
               "(EXPRESSION-10.2)",
               "Errors were found while building the simulation job from the netlist. "
               "(PARSER-1010)"},
              21},
             {".ASSERT a1 param=out trigger_max=0.9 integrate[ex]='v(out)-lvl' "
              "integrate_final='ex' integrate_check='final>1'",
              {"\"lvl\" is not a signal a measure can read. (MEASUREMENT-2)",
               "The output of the analysis could not be written. (ANAL-13)"},
              37},
             {".ASSERT a1 param=out trigger_max=0.9 integrate[ex]='v(out)-0.9' "
              "integrate_final='ey' integrate_check='final>1'",
              {"\"ey\" is not a signal a measure can read. (MEASUREMENT-2)",
               "The output of the analysis could not be written. (ANAL-13)"},
              37},
             {".ASSERT a1 param=out trigger_max=0.9 integrate[ex]='v(out)-0.9' "
              "integrate_final='ex' integrate_check='foo>1'",
              {"\"foo\" is not a signal a measure can read. (MEASUREMENT-2)",
               "The output of the analysis could not be written. (ANAL-13)"},
              37},
             {".ASSERT a1 expr='v(out)>lvl' integrate[ex]='v(out)-0.9' integrate_final='ex' "
              "integrate_check='final>1'",
              {"\"lvl\" is not a signal a measure can read. (MEASUREMENT-2)",
               "The output of the analysis could not be written. (ANAL-13)"},
              37},
         }) {
        auto const res = run_netlist(r.statement + "\n");
        SCOPED_TRACE(r.statement);
        EXPECT_EQ(res.code, r.code) << res.all();
        std::vector<std::string> said;
        std::istringstream lines(res.out);
        std::string const mark = "* ERROR * ";
        std::string const place = dir.string();
        for (std::string line; std::getline(lines, line);) {
            if (line.compare(0, mark.size(), mark) != 0)
                continue;
            line.erase(0, mark.size());
            if (auto const at = line.find(place); at != std::string::npos)
                line.replace(at, place.size(), "<dir>");
            said.push_back(line);
        }
        EXPECT_EQ(said, r.errors) << res.all();
    }
}

// Every analysis of a deck, and every analysis again in a rerun, makes its own assertions from
// the statements: two transients to 5 and 3 ms, then both again with R1 = 500 (tau 0.5 ms) and
// lvl = 0.8. a3 reads lvl from the netlist's parameters, so it is resolved under each run's.
// Each check holds, so each assertion reports its integral at the end of each analysis.
TEST_F(integral_statements, each_analysis_and_rerun_integrates_on_its_own) {
    std::ofstream(dir / "runs.vlt")
        << "rc runs\n.PARAM rv=1k\n.PARAM lvl=0.9\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\n"
           "R1 in out {rv}\nC1 out 0 1u\n"
           ".ASSERT a1 param=out trigger_max=0.9 integrate[ex]='v(out)-0.9' integrate_final='ex' "
           "integrate_check='final>0' integrate_message=\"a1\" integrate_level=warn\n"
           ".ASSERT a2 expr='v(out)>0.5' integrate[ey]='v(out)-0.5' integrate_final='ey' "
           "integrate_check='final>0' integrate_message=\"a2\" integrate_level=warn\n"
           ".ASSERT a3 expr='v(out)>lvl' integrate[ez]='v(out)-lvl' integrate_final='ez' "
           "integrate_check='final>0' integrate_message=\"a3\" integrate_level=warn\n"
           ".TRAN 10u 5m 0 1u\n.TRAN 10u 3m 0 1u\n.END\n"
           ".RERUN\n.PARAM rv=500\n.PARAM lvl=0.8\n.END\n";
    auto const r = run("runs.vlt -o none");
    EXPECT_EQ(r.code, 0) << r.all();
    std::vector<std::pair<std::string, double>> reported;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        auto const name = line.find("Assertion \"");
        auto const value = line.find("integrate_final=", line.find("results: "));
        if (line.find("(ASSERT-6)") == std::string::npos || name == std::string::npos ||
            value == std::string::npos)
            continue;
        reported.emplace_back(line.substr(name + 11, 2), std::atof(line.c_str() + value + 16));
    }
    std::vector<std::pair<std::string, double>> expected;
    for (auto const& [tau, level] : {std::pair{csTau, 0.9}, std::pair{csTau / 2, 0.8}})
        for (double const end : {5e-3, 3e-3}) {
            expected.emplace_back("a1", area_above(0.9, end, tau));
            expected.emplace_back("a2", area_above(0.5, end, tau));
            expected.emplace_back("a3", area_above(level, end, tau));
        }
    ASSERT_EQ(reported.size(), expected.size()) << r.all();
    for (std::size_t i = 0; i < reported.size(); ++i) {
        EXPECT_EQ(reported[i].first, expected[i].first) << i;
        EXPECT_NEAR(reported[i].second, expected[i].second, 2e-3 * expected[i].second) << i;
    }
}
