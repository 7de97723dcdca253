// Assert statements as users run them, on the RC low-pass of examples/rc_pulse.vlt (R 1 kOhm,
// C 1 uF, tau 1 ms) under a 1 V step that rises in 1 ns: v(out) = 1 - exp(-(t - 0.5 ns)/tau),
// so every violation's entry and exit times are known in closed form. The transient's steps
// are at most 1 us.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"

using namespace program_run;

namespace {

constexpr double csTau = 1e-3;        // s
constexpr double csHalfRise = 0.5e-9; // the step's midpoint

char const* const csRc = "V1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n"
                         ".TRAN 10u 5m 0 1u\n";

// One "Assertion ... violated" report of an interval: its channel tag, its subject and its
// named results.
struct report {
    std::string channel; // "ERROR", "WARNING", "MESSAGE" or "FATAL"
    std::string line;
    double result(std::string const& name) const {
        auto const at = line.find(" " + name + "=");
        if (at == std::string::npos)
            return std::nan("");
        return std::strtod(line.c_str() + at + name.size() + 2, nullptr);
    }
};

std::vector<report> interval_reports(std::string const& out) {
    std::vector<report> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(ASSERT-4)") == std::string::npos)
            continue;
        report r;
        for (char const* tag : {"ERROR", "WARNING", "MESSAGE", "FATAL"})
            if (line.find(std::string(tag) + " *") != std::string::npos)
                r.channel = tag;
        r.line = line;
        found.push_back(r);
    }
    return found;
}

// The assertion lines of a listing, less those of the integral assertion "pi" that
// write_rows_and_own adds to own.vlt.
std::vector<std::string> assertion_lines(std::string const& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find("(ASSERT-") != std::string::npos && line.find("\"pi\"") == std::string::npos)
            lines.push_back(line);
    return lines;
}

// The time a message "... at the time <t>. (<id>)" names.
double message_time(std::string const& out, std::string const& id) {
    auto const end = out.find("(" + id + ")");
    if (end == std::string::npos)
        return std::nan("");
    auto const at = out.rfind("at the time ", end);
    return std::strtod(out.c_str() + at + 12, nullptr);
}

// When v(out) crosses the level.
double crossing(double level) {
    return csHalfRise - csTau * std::log(1 - level);
}

class assert_statements : public program {
protected:
    result run_netlist(std::string const& body, std::string const& args = "") {
        std::ofstream(dir / "t.vlt") << "rc asserts\n" << csRc << body << ".END\n";
        return run("t.vlt -o csdf " + args);
    }
    // The netlist as "rows.vlt", and as "own.vlt" with an integral assertion on every resistor
    // besides, which keeps all of their assertions in the devices' extractors instead of the
    // device table.
    void write_rows_and_own(std::string const& netlist) {
        std::ofstream(dir / "rows.vlt") << netlist << ".END\n";
        std::ofstream(dir / "own.vlt") << netlist
                                       << ".REPORT r1\n.ASSERT pi primitive=resistor param=p "
                                          "trigger_max=1 integrate[e]='1' integrate_final='e' "
                                          "report=r1\n.END\n";
    }
};

} // namespace

// Level "error": the interval from the crossing of 0.9 to the end of the run is reported on
// the error channel once, and the run fails with the assertion's exit code.
TEST_F(assert_statements, an_error_level_violation_fails_the_run) {
    auto r = run_netlist(".ASSERT vhigh param=out trigger_max=0.9 trigger_level=error "
                         "trigger_message=\"out above 0.9\"\n");
    EXPECT_EQ(r.code, 36) << r.all();
    EXPECT_NE(r.out.find("Simulation: FAIL"), std::string::npos);
    EXPECT_EQ(r.out.find("ANAL-13"), std::string::npos) << "the assertion reported itself";
    auto const reports = interval_reports(r.out);
    ASSERT_EQ(reports.size(), 1U) << r.all();
    report const& v = reports[0];
    EXPECT_EQ(v.channel, "ERROR");
    EXPECT_NE(v.line.find("out above 0.9"), std::string::npos);
    double const entry = crossing(0.9); // 2.302586e-3 s
    EXPECT_NEAR(v.result("entry_time"), entry, 1e-3 * entry) << v.line;
    EXPECT_NEAR(v.result("duration"), 5e-3 - entry, 1e-3 * (5e-3 - entry));
    EXPECT_NEAR(v.result("exit_time"), 5e-3, 1e-9);
    double const worst = 1 - std::exp(-(5e-3 - csHalfRise) / csTau); // 0.993262 at the end
    EXPECT_NEAR(v.result("value_at_max_severity"), worst, 1e-5);
}

// "exit" ends the transient at the first confirmed point with success; "fatal" stops it
// there with the assertion's failure; "info" and "warn" only report.
TEST_F(assert_statements, levels_decide_what_the_run_does) {
    double const half = crossing(0.5); // 6.931477e-4 s
    {
        auto r = run_netlist(".ASSERT vhalf param=out trigger_max=0.5 trigger_level=exit "
                             "trigger_message=\"out above half\"\n");
        EXPECT_EQ(r.code, 0) << r.all();
        double const stopped = message_time(r.out, "ASSERT-17");
        EXPECT_EQ(r.out.find("ANAL-15"), std::string::npos) << "a requested end is no warning";
        EXPECT_GE(stopped, half);
        EXPECT_LT(stopped, half + 2e-6) << "a step of at most 1 us after the crossing";
        auto const reports = interval_reports(r.out);
        ASSERT_EQ(reports.size(), 1U) << r.all();
        EXPECT_EQ(reports[0].channel, "MESSAGE");
        EXPECT_NEAR(reports[0].result("entry_time"), half, 1e-3 * half);
        EXPECT_NEAR(reports[0].result("exit_time"), stopped, 1e-12) << "the run ended there";
    }
    {
        auto r = run_netlist(".ASSERT vhalf param=out trigger_max=0.5 trigger_level=fatal "
                             "trigger_message=\"out above half\"\n");
        EXPECT_EQ(r.code, 36) << r.all();
        double const stopped = message_time(r.out, "ASSERT-8");
        EXPECT_GE(stopped, half);
        EXPECT_LT(stopped, half + 2e-6) << r.all();
        auto const reports = interval_reports(r.out);
        ASSERT_EQ(reports.size(), 1U) << r.all();
        EXPECT_EQ(reports[0].channel, "FATAL");
    }
    {
        // Below 2 from the first point on: the entry is the first point, time 0.
        auto r = run_netlist(".ASSERT vlow param=out trigger_min=2 trigger_level=info "
                             "trigger_message=\"out below 2\"\n");
        EXPECT_EQ(r.code, 0) << r.all();
        auto const reports = interval_reports(r.out);
        ASSERT_EQ(reports.size(), 1U) << r.all();
        EXPECT_EQ(reports[0].channel, "MESSAGE");
        EXPECT_EQ(reports[0].result("entry_time"), 0.0);
        EXPECT_NEAR(reports[0].result("duration"), 5e-3, 1e-9);
    }
    {
        // A violation of 4.3 ms never lasts the 10 ms asked for.
        auto r = run_netlist(".ASSERT vhalf param=out trigger_max=0.5 trigger_duration=1e-2 "
                             "trigger_level=error trigger_message=\"out above half\"\n");
        EXPECT_EQ(r.code, 0) << r.all();
        EXPECT_TRUE(interval_reports(r.out).empty()) << r.all();
    }
}

// A condition on an expression, and limits on an expression's value: both enter where v(out)
// crosses 0.5 (the condition at the first point past it, the limits interpolated).
TEST_F(assert_statements, expression_assertions) {
    double const half = crossing(0.5);
    auto r = run_netlist(".ASSERT cond expr='v(out)>0.5' trigger_level=warn "
                         "trigger_message=\"over half\"\n"
                         ".ASSERT lim expr='2*v(out)' trigger_max=1 trigger_level=warn "
                         "trigger_message=\"twice over one\"\n");
    EXPECT_EQ(r.code, 0) << r.all();
    auto const reports = interval_reports(r.out);
    ASSERT_EQ(reports.size(), 2U) << r.all();
    for (report const& v : reports) {
        EXPECT_EQ(v.channel, "WARNING");
        bool const condition = v.line.find("\"cond\"") != std::string::npos;
        SCOPED_TRACE(v.line);
        if (condition) {
            EXPECT_GE(v.result("entry_time"), half);
            EXPECT_LT(v.result("entry_time"), half + 1.01e-6);
            EXPECT_EQ(v.result("expr_value"), 1.0);
            EXPECT_NE(v.line.find("expr=#v(out)>0.5#"), std::string::npos);
        } else {
            EXPECT_NEAR(v.result("entry_time"), half, 1e-3 * half);
            EXPECT_NEAR(v.result("value_at_max_severity"), 2 * 0.993262, 1e-5);
        }
        EXPECT_NEAR(v.result("exit_time"), 5e-3, 1e-9);
    }
}

// A subcircuit assertion: one assertion per instance of the master it names, on the instance's
// own node. Each RC copy's output crosses 0.5 at tau ln 2; the instance of another master and
// the top level are not watched.
TEST_F(assert_statements, a_subcircuit_assertion_watches_each_instance_of_its_master) {
    auto r = run_netlist(".SUBCKT rc a b\nR1 a b 1k\nC1 b 0 1u\n.ENDS\n"
                         ".SUBCKT other a b\nR1 a b 1k\nC1 b 0 1u\n.ENDS\n"
                         "X1 in o1 rc\nX2 in o2 rc\nX3 in o3 other\n"
                         ".ASSERT half sub=rc param=b trigger_max=0.5 trigger_level=warn "
                         "trigger_message=\"copy above half\"\n");
    EXPECT_EQ(r.code, 0) << r.all();
    auto const reports = interval_reports(r.out);
    ASSERT_EQ(reports.size(), 2U) << r.all();
    double const half = crossing(0.5); // 6.931477e-4 s
    std::vector<std::string> watched;
    for (report const& v : reports) {
        EXPECT_EQ(v.channel, "WARNING");
        EXPECT_NEAR(v.result("entry_time"), half, 1e-3 * half) << v.line;
        for (char const* instance : {"instance x1", "instance x2", "instance x3"}) {
            if (v.line.find(instance) != std::string::npos)
                watched.emplace_back(instance);
        }
    }
    std::sort(watched.begin(), watched.end());
    EXPECT_EQ(watched, (std::vector<std::string>{"instance x1", "instance x2"}));
}

// Statements read one after another keep nothing of the one before: a subcircuit pattern, an
// analysis list and a set-up phase given earlier leave the last statement a top-level check of
// v(out) in the transient (v(out) passes 0.9 at 0.5 ns + tau ln 10).
TEST_F(assert_statements, each_statement_starts_from_the_defaults) {
    auto r = run_netlist(".SUBCKT rc a b\nR1 a b 1k\nC1 b 0 1u\n.ENDS\n"
                         "X1 in o1 rc\nX2 in o2 rc\n"
                         ".ASSERT half sub=rc param=b trigger_max=0.5 trigger_level=warn "
                         "trigger_message=\"copy above half\"\n"
                         ".ASSERT quiet param=out trigger_max=0.5 analysis=[dc] phase=setup "
                         "trigger_level=warn trigger_message=\"dc only\"\n"
                         ".ASSERT top param=out trigger_max=0.9 trigger_level=warn "
                         "trigger_message=\"top above\"\n");
    EXPECT_EQ(r.code, 0) << r.all();
    auto const reports = interval_reports(r.out);
    ASSERT_EQ(reports.size(), 3U) << r.all();
    int copies = 0;
    int tops = 0;
    for (report const& v : reports) {
        EXPECT_EQ(v.channel, "WARNING");
        if (v.line.find("\"half\"") != std::string::npos) {
            ++copies;
            EXPECT_NEAR(v.result("entry_time"), crossing(0.5), 1e-3 * crossing(0.5)) << v.line;
        } else if (v.line.find("\"top\"") != std::string::npos) {
            ++tops;
            EXPECT_NE(v.line.find("subject global"), std::string::npos) << v.line;
            EXPECT_NEAR(v.result("entry_time"), crossing(0.9), 1e-3 * crossing(0.9)) << v.line;
        }
    }
    EXPECT_EQ(copies, 2) << r.all();
    EXPECT_EQ(tops, 1) << r.all();
}

// A device-centric assertion: R1's power e^(-2(t - 0.5 ns)/tau)/1 kOhm stays above 0.5 mW
// until 0.5 ns + (tau/2) ln 2; the report names the resistor.
TEST_F(assert_statements, a_device_assertion_watches_each_selected_device) {
    auto r = run_netlist(".ASSERT pw primitive=resistor param=p trigger_max=0.5m "
                         "trigger_level=warn trigger_message=\"resistor power\"\n");
    EXPECT_EQ(r.code, 0) << r.all();
    auto const reports = interval_reports(r.out);
    ASSERT_EQ(reports.size(), 1U) << r.all();
    EXPECT_EQ(reports[0].channel, "WARNING");
    EXPECT_NE(reports[0].line.find("instance r1"), std::string::npos) << reports[0].line;
    double const exit = csHalfRise + csTau / 2 * std::log(2.0); // 3.465741e-4 s
    EXPECT_NEAR(reports[0].result("exit_time"), exit, 1e-3 * exit) << reports[0].line;
    EXPECT_LT(reports[0].result("entry_time"), 2e-9) << "from the step on";
}

// The plain min/max checks of device values run from a table of their own; a device with any
// other kind of assertion keeps all of its assertions in its extractor. The same two
// assertions on R1 report the same intervals either way: "pw" above 0.5 mW from the step
// until 0.5 ns + (tau/2) ln 2, "pl" below 0.2 mW before the step and from
// 0.5 ns + (tau/2) ln 5 on. (The integral assertion "pi" moves R1 to the extractor.)
TEST_F(assert_statements, device_assertions_report_alike_from_the_table_and_the_extractor) {
    std::string const plain =
        ".ASSERT pw primitive=resistor param=p trigger_max=0.5m trigger_level=warn "
        "trigger_message=\"hot\"\n"
        ".ASSERT pl primitive=resistor param=p trigger_min=0.2m trigger_level=info "
        "trigger_message=\"cold\"\n";
    auto of = [](std::string const& out) {
        std::vector<std::string> lines;
        for (auto const& r : interval_reports(out))
            if (r.line.find("\"pw\"") != std::string::npos ||
                r.line.find("\"pl\"") != std::string::npos)
                lines.push_back(r.line);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    auto const table = run_netlist(plain);
    auto const extractor =
        run_netlist(plain + ".REPORT r1\n.ASSERT pi primitive=resistor param=p trigger_max=1 "
                            "integrate[e]='1' integrate_final='e' report=r1\n");
    EXPECT_EQ(table.code, 0) << table.all();
    EXPECT_EQ(extractor.code, 0) << extractor.all();
    auto const from_table = of(table.out);
    ASSERT_EQ(from_table.size(), 3U) << table.all();
    EXPECT_EQ(from_table, of(extractor.out)) << extractor.all();
    double const low = csHalfRise + csTau / 2 * std::log(5.0);
    bool found = false;
    for (auto const& r : interval_reports(table.out))
        if (r.line.find("\"pl\"") != std::string::npos && r.result("entry_time") > 1e-6) {
            EXPECT_NEAR(r.result("entry_time"), low, 1e-3 * low) << r.line;
            found = true;
        }
    EXPECT_TRUE(found) << table.all();
}

// From 1024 rows on the table checks a point in tasks; on one thread (--numcpus 1) it checks
// the same rows in one loop. 1100 resistors, each charging its own capacitor: 1091 of 100 kOhm
// never reach 0.5 mW, nine of 1 kOhm (R100 to R900, tau = 1k * (10 + k/100) nF) start at 1 mW and
// stay above 0.5 mW (warn) until tau/2 ln 2 and above 0.8 mW (error) until tau/2 ln(1/0.8). Both
// ways report the same 18 intervals (their order between devices is the tasks' own) and fail with
// the error's code.
TEST_F(assert_statements, a_large_device_table_reports_alike_in_tasks_and_in_one_loop) {
    std::ostringstream netlist;
    netlist << "many rc branches\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\n";
    constexpr int csBranches = 1100;
    constexpr int csHot = 9;
    for (int k = 1; k <= csBranches; ++k) {
        bool const hot = k % 100 == 0 && k / 100 <= csHot;
        netlist << "R" << k << " in n" << k << (hot ? " 1k" : " 100k") << "\nC" << k << " n" << k
                << " 0 " << (hot ? 10 + k / 100 : 1) << "n\n";
    }
    netlist << ".ASSERT pw primitive=resistor param=p trigger_max=0.5m trigger_level=warn "
               "trigger_message=\"hot\"\n"
               ".ASSERT pe primitive=resistor param=p trigger_max=0.8m trigger_level=error "
               "trigger_message=\"too hot\"\n"
               ".TRAN 0.1u 40u 0 0.1u\n.END\n";
    std::ofstream(dir / "many.vlt") << netlist.str();
    auto lines_on = [&](int threads) {
        auto const r = run("many.vlt -o none --numcpus " + std::to_string(threads));
        EXPECT_EQ(r.code, 36) << r.all();
        std::vector<std::string> lines;
        for (auto const& v : interval_reports(r.out))
            lines.push_back(v.line);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    auto const one = lines_on(1);
    auto const eight = lines_on(8);
    ASSERT_EQ(one.size(), 2U * csHot);
    EXPECT_EQ(one, eight);
    // R500: tau = 15 us.
    bool found = false;
    for (auto const& r : interval_reports(run("many.vlt -o none --numcpus 8").out))
        if (r.line.find("\"pw\"") != std::string::npos &&
            r.line.find("instance r500,") != std::string::npos) {
            double const end = csHalfRise + 15e-6 / 2 * std::log(2.0);
            EXPECT_NEAR(r.result("exit_time"), end, 1e-2 * end) << r.line;
            found = true;
        }
    EXPECT_TRUE(found);
}

// The table computes each resistor's power from a copy of its conductance; a DC sweep of the
// resistance sets the resistors up again at every value, and each point is checked with the
// values of that point. 1 V across R1 = rv and R2 = 2 rv: P = 1 V^2/R is above 0.4 mW for R1
// at rv = 1k (1 mW) and 2k (0.5 mW), for R2 at 1k only (0.5 mW); a copy kept from the first
// point would also report R1 at 3k and 4k and R2 at 2k to 4k.
TEST_F(assert_statements, a_swept_resistance_is_checked_with_its_value_at_each_point) {
    std::ofstream(dir / "swept.vlt")
        << "swept resistors\n.PARAM rv=1k\nV1 in 0 1\nR1 in 0 {rv}\nR2 in 0 {2*rv}\n"
           ".ASSERT pw primitive=resistor param=p trigger_max=0.4m trigger_level=warn "
           "trigger_message=\"hot\"\n"
           ".DC rv 1k 4k 1k\n.END\n";
    auto const r = run("swept.vlt -o none");
    EXPECT_EQ(r.code, 0) << r.all();
    struct seen {
        std::string line;
        std::string place;
        double power;
    };
    std::vector<seen> reports;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        auto const at = line.find("(instance ");
        auto const value = line.find("results: value=");
        if (line.find("(ASSERT-3)") == std::string::npos || at == std::string::npos ||
            value == std::string::npos)
            continue;
        std::string const place = line.substr(at + 10, line.find(';', at) - at - 10);
        reports.push_back({line, place, std::atof(line.c_str() + value + 15)});
    }
    ASSERT_EQ(reports.size(), 3U) << r.all();
    struct want {
        char const* place;
        double power;
    };
    want const expected[] = {
        {"r1, value 1000", 1e-3}, {"r2, value 1000", 0.5e-3}, {"r1, value 2000", 0.5e-3}};
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].place, expected[i].place) << reports[i].line;
        EXPECT_NEAR(reports[i].power, expected[i].power, 1e-9) << reports[i].line;
    }
}

// Several device statements over overlapping sets of resistors, and one that matches none,
// through a DC sweep of the resistance: each statement keeps each device's state of its own.
// 1 V across R1 = rv, R2 = 2 rv and R3 = 4 rv, rv = 1k, 2k, 3k: P = 1 V^2/R.
//   "pa" (all, above 0.4 mW, warn): r1 at 1k (1 mW), r2 at 1k (0.5 mW), r1 at 2k (0.5 mW);
//   "pb" (r1 and r2, below 0.2 mW, warn): r2 at 3k (1/6 mW);
//   "pc" (r3, above 0.2 mW, warn): r3 at 1k (0.25 mW);
//   "pn" (no such device): nothing, and no failure of its own.
// A state or value kept from the wrong device or the wrong point adds or loses reports.
TEST_F(assert_statements, overlapping_device_statements_keep_each_devices_state) {
    std::ofstream(dir / "overlap.vlt")
        << "overlapping statements\n.PARAM rv=1k\nV1 in 0 1\nR1 in 0 {rv}\nR2 in 0 {2*rv}\n"
           "R3 in 0 {4*rv}\n"
           ".ASSERT pa primitive=resistor param=p trigger_max=0.4m trigger_level=warn "
           "trigger_message=\"hot\"\n"
           ".ASSERT pb primitive=resistor inst=\"r[12]\" param=p trigger_min=0.2m "
           "trigger_level=warn "
           "trigger_message=\"cold\"\n"
           ".ASSERT pc primitive=resistor inst=r3 param=p trigger_max=0.2m trigger_level=warn "
           "trigger_message=\"r3 hot\"\n"
           ".ASSERT pn primitive=resistor inst=nosuch param=p trigger_max=0 trigger_level=error "
           "trigger_message=\"never\"\n"
           ".DC rv 1k 3k 1k\n.END\n";
    auto const r = run("overlap.vlt -o none");
    EXPECT_EQ(r.code, 0) << r.all();
    struct seen {
        std::string line;
        std::string statement;
        std::string place;
        double power;
    };
    std::vector<seen> reports;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        auto const at = line.find("(instance ");
        auto const value = line.find("results: value=");
        auto const quote = line.find('"');
        if (line.find("(ASSERT-3)") == std::string::npos || at == std::string::npos ||
            value == std::string::npos || quote == std::string::npos)
            continue;
        reports.push_back({line, line.substr(quote + 1, line.find('"', quote + 1) - quote - 1),
                           line.substr(at + 10, line.find(';', at) - at - 10),
                           std::atof(line.c_str() + value + 15)});
    }
    struct want {
        char const* statement;
        char const* place;
        double power;
    };
    want const expected[] = {{"pa", "r1, value 1000", 1e-3},
                             {"pa", "r2, value 1000", 0.5e-3},
                             {"pc", "r3, value 1000", 0.25e-3},
                             {"pa", "r1, value 2000", 0.5e-3},
                             {"pb", "r2, value 3000", 1.0 / 6 * 1e-3}};
    ASSERT_EQ(reports.size(), std::size(expected)) << r.all();
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].statement, expected[i].statement) << reports[i].line;
        EXPECT_EQ(reports[i].place, expected[i].place) << reports[i].line;
        EXPECT_NEAR(reports[i].power, expected[i].power, 1e-9) << reports[i].line;
    }
    EXPECT_EQ(r.out.find("\"pn\""), std::string::npos) << r.all();
}

// A device's assertion answers for the run as any other: "error" fails it with 36, "fatal"
// stops the transient at the first confirmed point, "exit" ends it there with success.
// R1's power e^(-2(t - 0.5 ns)/tau)/1 kOhm falls below 0.5 mW only at 3.465741e-4 s; above
// 0.9 mW it is until 0.5 ns + (tau/2) ln(1/0.9) = 5.268e-5 s.
TEST_F(assert_statements, a_device_assertion_answers_for_the_run) {
    auto statement = [](char const* level, char const* max) {
        return std::string(".ASSERT pw primitive=resistor param=p trigger_max=") + max +
               " trigger_duration=1u trigger_message=\"hot\" trigger_level=" + level + "\n";
    };
    {
        auto r = run_netlist(statement("error", "0.5m"));
        EXPECT_EQ(r.code, 36) << r.all();
        EXPECT_NE(r.out.find("Simulation: FAIL"), std::string::npos);
        EXPECT_EQ(r.out.find("ANAL-13"), std::string::npos) << "the assertion reported itself";
    }
    {
        auto r = run_netlist(statement("fatal", "0.9m"));
        EXPECT_EQ(r.code, 36) << r.all();
        double const stopped = message_time(r.out, "ASSERT-8");
        EXPECT_LT(stopped, 5e-6) << "confirmed after its duration, at the start" << r.all();
    }
    {
        auto r = run_netlist(statement("exit", "0.9m"));
        EXPECT_EQ(r.code, 0) << r.all();
        double const stopped = message_time(r.out, "ASSERT-17");
        EXPECT_LT(stopped, 5e-6) << r.all();
        EXPECT_EQ(r.out.find("ANAL-15"), std::string::npos);
    }
}

// Groups and assertions statements: with everything disabled and one group enabled only the
// group's assertions run, and the usage record lists what the statement did.
TEST_F(assert_statements, an_assertions_statement_picks_what_runs) {
    fs::path const record = dir / "record.txt";
    std::ofstream(dir / "t.vlt")
        << "rc asserts\n"
        << csRc
        << ".ASSERT a1 param=out trigger_max=0.5 trigger_level=warn trigger_message=\"one\"\n"
           ".ASSERT a2 param=out trigger_max=0.6 trigger_level=warn trigger_message=\"two\"\n"
           ".ASSERT a3 param=out trigger_max=0.7 trigger_level=error trigger_message=\"three\"\n"
           ".ASSERTGROUP g1 a1 a2\n"
           ".ASSERTIONS disable=[all] enable=[g1]\n"
           ".END\n";
    auto r = run("t.vlt -o csdf", "VOLTAIC4_ALF_WRITE_RECORD='" + record.string() + "'");
    EXPECT_EQ(r.code, 0) << r.all();
    auto const reports = interval_reports(r.out);
    ASSERT_EQ(reports.size(), 2U) << r.all();
    std::string const both = reports[0].line + reports[1].line;
    EXPECT_NE(both.find("\"a1\" violated: one"), std::string::npos) << both;
    EXPECT_NE(both.find("\"a2\" violated: two"), std::string::npos) << both;
    EXPECT_EQ(r.out.find("three"), std::string::npos) << r.all();
    std::string const text = read_file(record);
    EXPECT_NE(text.find("entry.assertions: [all=disabled;g1=enabled]"), std::string::npos) << text;
}

// A level override of an assertions statement replaces the statement's own level.
TEST_F(assert_statements, an_assertions_statement_overrides_levels) {
    auto r = run_netlist(
        ".ASSERT a1 param=out trigger_max=0.5 trigger_level=warn trigger_message=\"one\"\n"
        ".ASSERTIONS enable=[a1] trigger_level=error start=1n\n");
    EXPECT_EQ(r.code, 36) << r.all();
    auto const reports = interval_reports(r.out);
    ASSERT_EQ(reports.size(), 1U) << r.all();
    EXPECT_EQ(reports[0].channel, "ERROR");
}

// Statements that make no assertion: each has its message and its exit code.
TEST_F(assert_statements, bad_statements_have_messages_and_exit_codes) {
    struct row {
        char const* statements;
        int code;
        std::vector<char const*> messages;
    };
    for (row const& w : {
             row{".ASSERT a1\n", 37, {"ASSERT-1", "expr, param"}},
             row{".ASSERT a1 expr='v(out)' param=out trigger_message=\"m\"\n", 37, {"ASSERT-2"}},
             row{".ASSERT a1 param=out\n", 37, {"ASSERT-1", "trigger_min, trigger_max"}},
             row{".ASSERT a1 param=out trigger_max=1\n", 37, {"ASSERT-1", "trigger_message"}},
             row{".ASSERT a1 param=out trigger_max=1 trigger_level=severe "
                 "trigger_message=\"m\"\n",
                 37,
                 {"ASSERT-12", "severe", "ASSERT-11"}},
             row{".ASSERT a1 param=out trigger_max=1 trigger_level=2 trigger_message=\"m\"\n",
                 37,
                 {"ASSERT-12", "ASSERT-11"}},
             row{".ASSERT a1 param=out trigger_max='vmax' trigger_message=\"m\"\n",
                 37,
                 {"ASSERT-14", "vmax", "ASSERT-13", "ASSERT-11"}},
             row{".ASSERT a1 param=out trigger_max=1 report=nosuch trigger_message=\"m\"\n",
                 37,
                 {"ASSERT-10", "nosuch"}},
             row{".ASSERT a1 param=out trigger_maxx=1 trigger_message=\"m\"\n",
                 21,
                 {"ASSERT-15", "trigger_maxx"}},
             row{".ASSERT a1 param=out trigger_max=1 trigger_message=\"m\"\n"
                 ".ASSERT a1 param=out trigger_max=2 trigger_message=\"m\"\n",
                 21,
                 {"PARSER-1008"}},
             row{".ASSERT a1 param=out trigger_max=1 mod=\"nch[\" trigger_message=\"m\"\n",
                 21,
                 {"ASSERT-22"}},
             row{".ASSERT a1 param=out trigger_max=1 trigger_message=\"m\"\n"
                 ".ASSERTIONS enable=[a1] stop=soon\n",
                 21,
                 {"ASSERT-21", "soon"}},
             row{".ASSERT pw primitive=resistor param=p trigger_message=\"m\"\n",
                 37,
                 {"ASSERT-1", "trigger_min, trigger_max"}},
             row{".ASSERT a1 param=out trigger_max=1 integrate[x]='v(out)' report=r "
                 "trigger_message=\"m\"\n",
                 37,
                 {"ASSERT-10"}},
         }) {
        SCOPED_TRACE(w.statements);
        auto r = run_netlist(w.statements);
        EXPECT_EQ(r.code, w.code) << r.all();
        for (char const* m : w.messages)
            EXPECT_NE(r.all().find(m), std::string::npos) << m << "\n" << r.all();
        EXPECT_EQ(r.all().find("PARSER-1005"), std::string::npos) << r.all();
    }
    // The older parameter name works as "analysis", with a warning.
    auto r = run_netlist(".ASSERT a1 param=out trigger_max=0.5 analysis_type=transient "
                         "trigger_message=\"m\"\n");
    EXPECT_EQ(r.code, 0) << r.all();
    EXPECT_NE(r.out.find("ASSERT-16"), std::string::npos) << r.all();
    EXPECT_EQ(interval_reports(r.out).size(), 1U) << r.all();
}

// Net rules guard the nets whatever the output requests: a run without any ("-o none", no
// output statement) checks them too. "rule: ^out 0 0.5" at level error: out passes 0.5 at
// 0.5 ns + tau ln 2.
TEST_F(assert_statements, net_rules_apply_without_output_requests) {
    std::ofstream(dir / "rules.txt") << "rule: ^out 0 0.5\nlevel: error\nduration: 1n\n";
    std::ofstream(dir / "t.vlt") << "rc net rules\n" << csRc << ".END\n";
    // The violation's message comes with "-o none" too: the exit code alone does not say which
    // rule was broken.
    for (char const* format : {"none", "csdf"}) {
        auto r = run(std::string("t.vlt -o ") + format + " --net_assertions rules.txt");
        EXPECT_EQ(r.code, 36) << format << "\n" << r.all();
        auto const reports = interval_reports(r.out);
        ASSERT_EQ(reports.size(), 1U) << format << "\n" << r.all();
        EXPECT_NE(reports[0].line.find("NET_ASSERTION_REGEX(^out)"), std::string::npos);
        EXPECT_NEAR(reports[0].result("entry_time"), crossing(0.5), 1e-3 * crossing(0.5));
    }
}

// A statement over many devices keeps one assertion per device kind and a row per device; a
// device's own assertion is made at its first violation. Its whole listing and exit code are
// those of the path with an assertion per device from the start (an integral statement "pi"
// on the same resistors moves every resistor there). 24 resistors, each charging its own
// capacitor: the six of 1 kOhm (R4, R8, ..., tau = 1k * (10 + k) nF) start at 1 mW, above
// 0.8 mW (error) until tau/2 ln 1.25 and above 0.5 mW (warn) until tau/2 ln 2, below 0.2 mW
// (info, for more than 10 ns) from tau/2 ln 5 to the end; the others (4 kOhm, 1 uF: 0.25 mW,
// tau = 4 ms) stay within every limit once the 1 ns step has risen. (The listing prints 20
// reports of one kind at most.)
TEST_F(assert_statements, a_many_device_statement_reports_as_one_assertion_per_device) {
    constexpr int csBranches = 24;
    std::ostringstream netlist;
    netlist << "many rc branches\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\n";
    for (int k = 1; k <= csBranches; ++k) {
        bool const hot = k % 4 == 0;
        netlist << "R" << k << " in n" << k << (hot ? " 1k" : " 4k") << "\nC" << k << " n" << k
                << " 0 " << (hot ? 10 + k : 1000) << "n\n";
    }
    netlist << ".ASSERT pe primitive=resistor param=p trigger_max=0.8m trigger_level=error "
               "trigger_message=\"too hot\"\n"
               ".ASSERT pw primitive=resistor param=p trigger_max=0.5m trigger_level=warn "
               "trigger_message=\"hot\"\n"
               ".ASSERT pl primitive=resistor param=p trigger_min=0.2m trigger_level=info "
               "trigger_duration=10n trigger_message=\"cold\"\n"
               ".TRAN 0.1u 60u 0 0.1u\n";
    write_rows_and_own(netlist.str());
    auto const rows = run("rows.vlt -o none --numcpus 1");
    auto const own = run("own.vlt -o none --numcpus 1");
    EXPECT_EQ(rows.code, 36) << rows.all();
    EXPECT_EQ(own.code, 36) << own.all();
    auto const from_rows = assertion_lines(rows.out);
    ASSERT_EQ(interval_reports(rows.out).size(), 3U * 6U) << rows.all();
    EXPECT_EQ(from_rows, assertion_lines(own.out)) << own.all();
    int hot = 0;
    for (auto const& r : interval_reports(rows.out)) {
        auto const at = r.line.find("instance r");
        ASSERT_NE(at, std::string::npos) << r.line;
        int const k = std::atoi(r.line.c_str() + at + 10);
        ASSERT_EQ(k % 4, 0) << r.line;
        double const tau = 1e3 * (10 + k) * 1e-9;
        if (r.line.find("\"pe\"") != std::string::npos) {
            EXPECT_NEAR(r.result("exit_time"), tau / 2 * std::log(1.25), 1e-2 * tau) << r.line;
        } else if (r.line.find("\"pw\"") != std::string::npos) {
            EXPECT_NEAR(r.result("exit_time"), tau / 2 * std::log(2.0), 1e-2 * tau) << r.line;
        } else {
            EXPECT_NEAR(r.result("entry_time"), tau / 2 * std::log(5.0), 1e-2 * tau) << r.line;
            EXPECT_NEAR(r.result("exit_time"), 60e-6, 1e-9) << r.line;
        }
        ++hot;
    }
    EXPECT_EQ(hot, 18);
}

// The reports made at the end of a run come by statement, then by device name, for any number
// of threads and from both the table and the devices' own assertions. 150 resistors across a
// 1 V source: every 25th is 1 kOhm (1 mW), the others 100 kOhm (10 uW). The six hot ones stay
// above every limit from the first point to the end, so each of the three statements reports
// them all when the run ends (18 reports; the listing prints 20 of a kind at most): the
// statements in their order in the netlist (not their names' order), each over the devices in
// the order of their names' text (r100, r125, r150, r25, r50, r75).
// On eight threads the 150 devices are checked in tasks; the listing and the published records
// must still keep that order in every run.
TEST_F(assert_statements, end_of_run_reports_come_by_statement_then_device_name) {
    constexpr int csResistors = 150;
    std::ostringstream netlist;
    netlist << "many resistors\nV1 in 0 DC 1\n";
    std::vector<std::string> hot;
    for (int k = 1; k <= csResistors; ++k) {
        netlist << "R" << k << " in 0 " << (k % 25 == 0 ? "1k" : "100k") << "\n";
        if (k % 25 == 0)
            hot.push_back("r" + std::to_string(k));
    }
    std::sort(hot.begin(), hot.end());
    netlist << ".ASSERT zh primitive=resistor param=p trigger_max=0.5m trigger_level=warn "
               "trigger_message=\"hot\"\n"
               ".ASSERT ah primitive=resistor param=p trigger_max=0.8m trigger_level=info "
               "trigger_message=\"warm\"\n"
               ".ASSERT mh primitive=resistor param=p trigger_max=0.9m trigger_level=error "
               "trigger_message=\"too hot\"\n"
               ".TRAN 0.5u 20u 0 1u\n";
    write_rows_and_own(netlist.str());
    std::vector<std::string> stated;
    for (char const* statement : {"zh", "ah", "mh"})
        for (std::string const& device : hot)
            stated.push_back(std::string(statement) + " " + device);
    // "<statement> <device>" of each end-of-run interval of the listing, in its order.
    auto listed = [](std::string const& out) {
        std::vector<std::string> order;
        for (auto const& r : interval_reports(out)) {
            if (r.line.find("\"pi\"") != std::string::npos)
                continue;
            auto const name = r.line.find('"');
            auto const at = r.line.find("instance ");
            if (name == std::string::npos || at == std::string::npos)
                return std::vector<std::string>{"unparsed: " + r.line};
            auto const end = r.line.find_first_of(", )", at + 9);
            order.push_back(r.line.substr(name + 1, r.line.find('"', name + 1) - name - 1) + " " +
                            r.line.substr(at + 9, end - at - 9));
        }
        return order;
    };
    // The published records in their order, as the observer prints them.
    auto published = [](std::string const& out) {
        std::vector<std::string> records;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("ASSERT_DATA ", 0) == 0 && line.find("name=pi") == std::string::npos)
                records.push_back(line);
        return records;
    };
    std::string const observed =
        "--plugin_path " OSPREY_BUILD_ROOT "/tests/plugins --plugin voltaic_test_observer ";
    for (char const* file : {"rows.vlt", "own.vlt"}) {
        std::vector<std::string> first_records;
        for (int threads : {1, 8}) {
            for (int repeat = 0; repeat < 5; ++repeat) {
                SCOPED_TRACE(std::string(file) + " on " + std::to_string(threads) +
                             " threads, run " + std::to_string(repeat));
                auto const r =
                    run(observed + file + " -o none --numcpus " + std::to_string(threads));
                ASSERT_EQ(r.code, 36) << r.all();
                ASSERT_EQ(listed(r.out), stated) << r.all();
                auto const records = published(r.out);
                ASSERT_EQ(records.size(), stated.size()) << r.all();
                for (std::size_t i = 0; i < records.size(); ++i) {
                    auto const space = stated[i].find(' ');
                    EXPECT_NE(records[i].find(" name=" + stated[i].substr(0, space) + " "),
                              std::string::npos)
                        << records[i];
                    EXPECT_NE(records[i].find(" subject=" + stated[i].substr(space + 1) + " "),
                              std::string::npos)
                        << records[i];
                }
                if (first_records.empty())
                    first_records = records;
                EXPECT_EQ(records, first_records);
            }
        }
    }
}

// Powers too small for a double: 1e-200 V across R1 and R2 (1 kOhm each) gives each
// 2.5e-405 W, which the arithmetic rounds to 0, below the limit of 1e-300 W, so both report
// "faint" over the whole run; R3 across 1 V (1 mW) does not. The table takes those zeros
// without the arithmetic; the devices' own assertions (with the integral statement) compute
// them, and the listings are the same.
TEST_F(assert_statements, powers_below_the_doubles_range_report_alike_from_the_table) {
    write_rows_and_own("tiny powers\nV1 in 0 DC 1e-200\nR1 in mid 1k\nR2 mid 0 1k\n"
                       "V2 big 0 DC 1\nR3 big 0 1k\n"
                       ".ASSERT pf primitive=resistor param=p trigger_min=1e-300 "
                       "trigger_level=info trigger_message=\"faint\"\n"
                       ".TRAN 1u 10u 0 1u\n");
    auto const rows = run("rows.vlt -o none --numcpus 1");
    auto const own = run("own.vlt -o none --numcpus 1");
    EXPECT_EQ(rows.code, 0) << rows.all();
    EXPECT_EQ(own.code, 0) << own.all();
    std::vector<std::string> faint;
    for (auto const& r : interval_reports(rows.out))
        if (r.line.find("\"pf\"") != std::string::npos) {
            auto const at = r.line.find("instance ");
            ASSERT_NE(at, std::string::npos) << r.line;
            faint.push_back(r.line.substr(at + 9, 2));
            EXPECT_LT(r.result("entry_time"), 1e-9) << r.line;
            EXPECT_NEAR(r.result("exit_time"), 10e-6, 1e-12) << r.line;
        }
    std::sort(faint.begin(), faint.end());
    EXPECT_EQ(faint, (std::vector<std::string>{"r1", "r2"})) << rows.all();
    EXPECT_EQ(assertion_lines(rows.out), assertion_lines(own.out)) << own.all();
}
