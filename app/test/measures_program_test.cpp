// The summary measures of the "vavo" output request and the net assertions of
// --net_assertions through the program, with a test plug-in that prints the records the run
// publishes; each checked against the circuit's closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"

using namespace program_run;

namespace {

class measures_program : public program {
protected:
    result run_observed(std::string const& netlist, std::string const& args) {
        std::ofstream(dir / "t.vlt") << netlist;
        return run("--plugin_path " OSPREY_BUILD_ROOT
                   "/tests/plugins --plugin voltaic_test_observer t.vlt " +
                   args);
    }

    // "VAVO <serial> vavo_results(name=in,type=0,...)": the fields of each record by name.
    static std::map<std::string, std::map<std::string, std::string>>
    vavo_records(std::string const& out) {
        std::map<std::string, std::map<std::string, std::string>> records;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("VAVO ", 0) != 0)
                continue;
            auto const open = line.find('(');
            auto const close = line.rfind(')');
            std::map<std::string, std::string> fields;
            std::istringstream body(line.substr(open + 1, close - open - 1));
            for (std::string field; std::getline(body, field, ',');) {
                auto const eq = field.find('=');
                fields[field.substr(0, eq)] = field.substr(eq + 1);
            }
            records[fields["name"]] = fields;
        }
        return records;
    }

    // "ASSERT_DATA <serial> name=... subject=... entry=..." by subject.
    static std::map<std::string, std::map<std::string, std::string>>
    assert_records(std::string const& out) {
        std::map<std::string, std::map<std::string, std::string>> records;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("ASSERT_DATA ", 0) != 0)
                continue;
            std::istringstream words(line);
            std::string word;
            words >> word >> word; // the tag and the serial
            std::map<std::string, std::string> fields;
            while (words >> word) {
                auto const eq = word.find('=');
                fields[word.substr(0, eq)] = word.substr(eq + 1);
            }
            EXPECT_EQ(records.count(fields["subject"]), 0U) << "one record per net: " << line;
            records[fields["subject"]] = fields;
        }
        return records;
    }

    static double number(std::map<std::string, std::string> const& fields,
                         std::string const& name) {
        auto const it = fields.find(name);
        EXPECT_NE(it, fields.end()) << name;
        return it != fields.end() ? std::stod(it->second) : std::nan("");
    }
};

// A divider swept from 0 to 10 V in steps of 1 V, with a third resistor from ground to the
// input whose current is negative. With the sweep value x the samples are linear in x, so the
// means are exact: v(in) = x averages 5, v(out) = x/2 averages 2.5, and the resistor currents
// x/2000 (R1 in->out, R2 out->0) and -x/2000 (R3 0->in) average +-2.5 mA. The mean squares
// are the trapezoid rule's on the samples: for x, sum over the ten steps of (i^2 + (i+1)^2)/2
// = 335, over the width 10.
TEST_F(measures_program, vavo_summaries_of_a_swept_divider) {
    std::string const netlist = "vavo divider\nV1 in 0 10\nR1 in out 1k\nR2 out 0 1k\nR3 0 in 2k\n"
                                ".DC V1 0 10 1\n.END\n";
    auto r = run_observed(netlist, "-o vavo");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const records = vavo_records(r.out);
    ASSERT_EQ(records.size(), 5U) << "two nets (no ground) and three resistors\n" << r.out;
    double const tol = 1e-12;
    double const dbl_max = std::numeric_limits<double>::max();
    double const ms_x = 33.5; // mean square of x by the trapezoid rule

    struct row {
        char const* name;
        int type;
        double avg, rms, max, max_at, min, avgpos, avgneg;
        char const* pos;
        char const* neg;
    };
    for (row const& w : {
             row{"in", 0, 5.0, std::sqrt(ms_x), 10.0, 10.0, 0.0, 0.0, 0.0, "", ""},
             row{"out", 0, 2.5, std::sqrt(ms_x) / 2, 5.0, 10.0, 0.0, 0.0, 0.0, "", ""},
             row{"r1", 1, 2.5e-3, std::sqrt(ms_x) / 2000, 5e-3, 10.0, dbl_max, 2.5e-3, 0.0, "in",
                 "out"},
             row{"r2", 1, 2.5e-3, std::sqrt(ms_x) / 2000, 5e-3, 10.0, dbl_max, 2.5e-3, 0.0, "out",
                 "0"},
             row{"r3", 1, -2.5e-3, std::sqrt(ms_x) / 2000, 0.0, 0.0, dbl_max, 0.0, -2.5e-3, "0",
                 "in"},
         }) {
        SCOPED_TRACE(w.name);
        auto const it = records.find(w.name);
        ASSERT_NE(it, records.end()) << r.out;
        auto const& f = it->second;
        EXPECT_EQ(f.at("type"), std::to_string(w.type));
        EXPECT_EQ(f.at("state"), "3") << "finalised";
        EXPECT_NEAR(number(f, "avg"), w.avg, tol * 10);
        EXPECT_NEAR(number(f, "rms"), w.rms, tol * 10);
        EXPECT_NEAR(number(f, "max"), w.max, tol * 10);
        EXPECT_EQ(number(f, "max@"), w.max_at);
        if (w.type == 0) {
            EXPECT_NEAR(number(f, "min"), w.min, tol);
            EXPECT_EQ(number(f, "min@"), 0.0);
        } else {
            EXPECT_EQ(number(f, "min"), dbl_max) << "no minimum for resistors";
            EXPECT_NEAR(number(f, "avgpos"), w.avgpos, tol);
            EXPECT_NEAR(number(f, "avgneg"), w.avgneg, tol);
            EXPECT_EQ(f.at("pos"), w.pos);
            EXPECT_EQ(f.at("neg"), w.neg);
        }
    }

    auto quiet = run_observed(netlist, "-o ascii");
    ASSERT_EQ(quiet.code, 0) << quiet.all();
    EXPECT_EQ(quiet.out.find("VAVO "), std::string::npos) << "no summaries without the request";
}

// A temperature sweep sets the resistor up again at every point: R = 1 kOhm (1 + 0.01 (T - 27))
// at 27, 76.925 and 126.85 C (300.15 K to 400 K), so the current 1 V / R falls from 1 mA to
// 1/1998.5 A, and each point's current must be the one at its own temperature, not the first's.
TEST_F(measures_program, vavo_currents_follow_a_temperature_sweep) {
    auto r = run_observed("vavo temperatures\nV1 in 0 1\nR1 in 0 1k tc1=0.01\n"
                          ".DC TEMP 27 126.85 49.925\n.END\n",
                          "-o vavo");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const records = vavo_records(r.out);
    auto const it = records.find("r1");
    ASSERT_NE(it, records.end()) << r.out;
    auto const& f = it->second;
    auto current = [](double t) { return 1.0 / (1000.0 * (1.0 + 0.01 * (t - 27.0))); };
    double const i0 = current(27.0);
    double const i1 = current(76.925);
    double const i2 = current(126.85);
    double const tol = 1e-15;
    EXPECT_NEAR(number(f, "prevy"), i2, tol) << "the last point's current, at 126.85 C";
    EXPECT_NEAR(number(f, "max"), i0, tol);
    EXPECT_EQ(number(f, "max@"), 27.0);
    EXPECT_NEAR(number(f, "avg"), (i0 / 2 + i1 + i2 / 2) / 2, tol);
    EXPECT_NEAR(number(f, "rms"), std::sqrt((i0 * i0 / 2 + i1 * i1 + i2 * i2 / 2) / 2), tol);
}

// A ramp 0 -> 2 V over 1 ms, 2 V until 1.5 ms, down to 0 at 2.5 ms, on the net in; out = in/2
// and side = 3/4 in. The rule for in (max 1 V) is violated from 0.5 ms to 2 ms; out peaks at
// 1 V inside its rule's 1.2 V; side, which no rule names, exceeds the default's 1.2 V while
// in > 1.6 V: from 0.8 ms to 1.7 ms. The crossings lie on straight segments of the waveform,
// so the interpolated entry and exit times are exact up to the solution's accuracy (1e-9 s).
TEST_F(measures_program, net_assertions_of_a_ramp) {
    std::ofstream(dir / "rules.txt") << "# the rules of the ramp\n"
                                        "rule: ^IN$ -5 1\n"
                                        "  rule: ^out -1 1.2\n"
                                        "rule:  ^side 0 1\n"
                                        "bogus: 1 2\n"
                                        "default: -1 1.2\n"
                                        "duration: 100u\n";
    std::string const netlist =
        "net assertions\nV1 in 0 PULSE(0 2 0 1m 1m 0.5m 10m)\nR1 in out 1k\n"
        "R2 out 0 1k\nR3 in side 1k\nR4 side 0 3k\n.TRAN 10u 3m\n"
        ".PUNCH TRAN V(out)\n.END\n";
    auto r = run_observed(netlist, "-o ascii --net_assertions rules.txt");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_NE(r.err.find("ERROR: invalid rule: rule:  ^side 0 1\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("bogus"), std::string::npos) << "other keywords are skipped silently";

    auto const records = assert_records(r.out);
    ASSERT_EQ(records.size(), 2U) << r.out;
    double const tol = 1e-9;
    struct row {
        char const* net;
        char const* name;
        double entry, exit;
    };
    for (row const& w : {row{"in", "NET_ASSERTION_REGEX(^IN$)", 0.5e-3, 2.0e-3},
                         row{"side", "NET_ASSERTION_DEFAULT", 0.8e-3, 1.7e-3}}) {
        SCOPED_TRACE(w.net);
        auto const it = records.find(w.net);
        ASSERT_NE(it, records.end()) << r.out;
        auto const& f = it->second;
        EXPECT_EQ(f.at("name"), w.name);
        EXPECT_EQ(f.at("dynamic"), "1");
        EXPECT_EQ(f.at("level"), "1") << "warn unless a level line says otherwise";
        EXPECT_NEAR(number(f, "entry"), w.entry, tol);
        EXPECT_NEAR(number(f, "exit"), w.exit, tol);
        EXPECT_NEAR(number(f, "duration"), w.exit - w.entry, 2 * tol);
    }
    // The assertion output plug-in reports both as warnings.
    EXPECT_EQ(count(r.out, "(ASSERT-4)"), 2U) << r.out;

    // A duration longer than side's violation (0.9 ms) leaves only in's (1.5 ms).
    std::ofstream(dir / "rules.txt") << "rule: ^in$ -5 1\ndefault: -1 1.2\nduration: 1m\n";
    auto longer = run_observed(netlist, "-o ascii --net_assertions rules.txt");
    ASSERT_EQ(longer.code, 0) << longer.all();
    auto const left = assert_records(longer.out);
    EXPECT_EQ(left.size(), 1U) << longer.out;
    EXPECT_EQ(left.count("in"), 1U);

    // A file that is not there guards nothing the user asked for: the run does not start.
    auto none = run_observed(netlist, "-o ascii --net_assertions missing.txt");
    EXPECT_EQ(none.code, 29) << none.all();
    EXPECT_NE(none.out.find("missing.txt"), std::string::npos) << none.out;
    EXPECT_NE(none.out.find("(ASSERT-18)"), std::string::npos) << none.out;
    EXPECT_EQ(none.out.find("ASSERT_DATA"), std::string::npos) << none.out;
}

// A limit that is no number, or a pattern that does not compile, is named with its line and
// the run does not start.
TEST_F(measures_program, a_rule_file_with_a_bad_line_ends_the_run) {
    for (char const* rules : {"rule: ^in$ -1 1\ndefault: a 5\n", "rule: ([ 0 1\n"}) {
        SCOPED_TRACE(rules);
        std::ofstream(dir / "rules.txt") << rules;
        auto r = run("divider.vlt -o none --net_assertions rules.txt");
        EXPECT_EQ(r.code, 29) << r.all();
        EXPECT_NE(r.out.find("of the net-assertion file rules.txt"), std::string::npos) << r.all();
        EXPECT_EQ(r.out.find("Unhandled exception"), std::string::npos) << r.all();
    }
}

} // namespace
