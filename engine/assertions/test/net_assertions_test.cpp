// The net-assertion rules: the lines of a rule file, which rule a net gets, and the min/max
// assertion made from it, whose violation intervals are checked against a waveform's known
// crossing times.
#include "voltaic/assertions/assert_factory.h"
#include "voltaic/assertions/assert_minmax.h"
#include "voltaic/assertions/net_assertions.h"
#include "voltaic/output/events.h"

#include "voltaic_test/capture.h"

#include <osprey/event/tracker.h>
#include <osprey/mem_info.h>

#include <granite/params/expression_value.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vo = voltaic::output;

namespace {

using voltaic_test::stderr_capture;

// What the rule set holds, compared as a whole.
struct rule_state {
    // The map orders its patterns by bytes, and that is the order in which a net's name is tried
    // against them. Each value is the lower and the upper limit as written.
    std::map<std::string, std::pair<double, double>> rules;
    double default_min, default_max;
    std::string level;
    double duration;
    // has_default is kept apart from the two default limits, because clear() drops the flag and
    // leaves the numbers, so the numbers alone do not tell whether a default is in force.
    bool has_default, active;
};

// Copies every member, so a snapshot taken before a failed read can still be compared afterwards.
// The braces fill rule_state by position, so the order here must follow the order of its members.
rule_state state_of(vo::net_assertions const& n) {
    return {n.rules, n.default_min, n.default_max, n.level, n.duration, n.has_default, n.active};
}

} // namespace

TEST(net_assertion_lines, each_line_kind) {
    struct row {
        char const* line;
        bool error; // "ERROR: invalid rule: " expected
        char const* why;
    };
    row const rows[] = {
        {"rule: ^vdd 0 3.6", false, "a rule"},
        {"   \trule: ^vss -1 1", false, "leading blanks and tabs are removed"},
        {"default: -0.5 5.5", false, "the default range"},
        {"level: error", false, "the level, as written"},
        {"duration: 1n", false, "a scale suffix"},
        {"# rule: ^x 0 1", false, "a comment"},
        {"  # indented comment", false, "a comment after white space"},
        {"", false, "an empty line"},
        {" \t ", false, "white space only"},
        {"rule:  ^a 0 1", true, "two blanks give an empty token: five tokens"},
        {"rule: ^a 0 1 ", true, "a trailing blank gives an empty last token"},
        {"rule: ^a 0", true, "a rule needs a pattern and two limits"},
        {"default: 1", true, "a default needs two limits"},
        {"level: error warn", true, "one level only"},
        {"duration:", true, "a duration needs its value"},
        {"rule:", true, "a single token"},
        {"lonely", true, "a single token that is no keyword"},
        {"comment: anything at all", false, "another keyword is skipped silently"},
        {"rule: #a 0 1", false, "a # inside a line is an ordinary field"},
        {"rule: a\tb 0 1", false, "a tab is part of the pattern token"},
    };
    // A new rule set for each row, so that active and rules answer for this one line and not for
    // those before it.
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        vo::net_assertions n;
        stderr_capture err;
        n.read_line(r.line);
        std::string const text = err.text();
        if (r.error) {
            std::string line = r.line;
            // The echo is the line without its leading blanks and tabs. A trailing blank stays in
            // it, as the row "rule: ^a 0 1 " shows.
            line.erase(0, line.find_first_not_of(" \t"));
            EXPECT_EQ(text, "ERROR: invalid rule: " + line + "\n");
            // A malformed line leaves nothing half done: neither a rule nor the active flag may
            // remain from it.
            EXPECT_FALSE(n.active);
            EXPECT_TRUE(n.rules.empty());
        } else {
            EXPECT_EQ(text, "");
        }
    }
}

// Reads several lines into one set and looks at the end state: the last line of a kind wins, and a
// rule is replaced only by one with the same pattern text.
TEST(net_assertion_lines, what_the_records_set_and_later_lines_override) {
    vo::net_assertions n;
    n.read_line("level: error");
    n.read_line("duration: 2u");
    EXPECT_FALSE(n.active) << "level and duration alone guard nothing";
    n.read_line("rule: ^a 0 1");
    n.read_line("rule: ^a -2 3k"); // the same pattern replaces the range
    // Fields are split at blanks only, so the tab ends up inside the key of the map.
    n.read_line("rule: a\tb 1 2");
    n.read_line("default: -1 1");
    n.read_line("default: -0.5 5.5");
    n.read_line("level: fatal");
    n.read_line("duration: 1n");
    auto const s = state_of(n);
    // The limits are stored exactly as written (3k gives 3000). They are widened only when an
    // assertion is made from them, so exact comparison is right here.
    EXPECT_EQ(s.rules, (std::map<std::string, std::pair<double, double>>{{"^a", {-2.0, 3000.0}},
                                                                         {"a\tb", {1.0, 2.0}}}));
    EXPECT_EQ(s.default_min, -0.5);
    EXPECT_EQ(s.default_max, 5.5);
    EXPECT_EQ(s.level, "fatal");
    // The value goes through a scale suffix, so it is compared to within a few units in the last
    // place and not bit by bit.
    EXPECT_DOUBLE_EQ(s.duration, 1e-9);
    EXPECT_TRUE(s.has_default);
    EXPECT_TRUE(s.active);

    // clear() brings back the level "warn" and the duration 0 along with the empty rules; it does
    // not leave the values of the last file.
    n.clear();
    EXPECT_TRUE(n.rules.empty());
    EXPECT_EQ(n.level, "warn");
    EXPECT_EQ(n.duration, 0.0);
    EXPECT_FALSE(n.has_default);
    EXPECT_FALSE(n.active);
    EXPECT_EQ(n.default_max, 5.5) << "the default range is kept until a default line sets it";
    // The kept range of -0.5 to 5.5 has no effect while has_default is false: the net gets no
    // assertion, and the caller gets a null pointer.
    EXPECT_EQ(n.create_assert("a"), nullptr);
}

// One rule set goes through all the files in turn, so the later steps rest on what the first file
// left, such as the level "error".
TEST(net_assertion_file, a_file_is_read_line_by_line_and_one_that_is_not_read_is_reported) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    auto const dir =
        std::filesystem::temp_directory_path() / ("net_assertions_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto const path = dir / "rules.txt";
    {
        // The block closes the stream, which writes its buffer out before read_file opens the same
        // path.
        std::ofstream out(path);
        out << "# guards\nrule: ^vdd 0 3.6\n\nrule:  ^bad 0 1\n  default: -0.5 5.5\nlevel: error\n"
               "duration: 1n\n";
    }
    vo::net_assertions n;
    {
        stderr_capture err;
        // A line with the wrong number of fields still lets read_file return true. The faults
        // further down, where the fields are there but cannot be used, make it return false.
        EXPECT_TRUE(n.read_file(path.string())) << "a malformed line is skipped, no fault";
        EXPECT_EQ(err.text(), "ERROR: invalid rule: rule:  ^bad 0 1\n");
    }
    EXPECT_EQ(n.rules.size(), 1U);
    EXPECT_TRUE(n.has_default);
    EXPECT_EQ(n.level, "error");

    // A rule file that cannot be read (missing, or a FIFO that would block the run) is an
    // error naming it; the set stays as it was.
    auto const before = state_of(n);
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (auto const* name : {"missing.txt", "fifo"}) {
        SCOPED_TRACE(name);
        // Both outputs are captured, since this error belongs on the message channel with an id
        // and must not show up on standard error as malformed lines do.
        voltaic_test::message_capture seen;
        stderr_capture err;
        EXPECT_FALSE(n.read_file((dir / name).string()));
        EXPECT_EQ(err.text(), "");
        ASSERT_EQ(seen.with_id("ASSERT-18").size(), 1U);
        EXPECT_EQ(seen.with_id("ASSERT-18")[0].args.at(0), (dir / name).string());
    }
    EXPECT_EQ(state_of(n).rules, before.rules);

    // A malformed line is echoed with its control bytes shown, not sent to the terminal.
    {
        std::ofstream out(path);
        // The escape byte and "[2J" are the terminal sequence that clears the screen. The line has
        // two fields where a rule needs four, so it is echoed as malformed.
        out << "rule: \x1b[2J\n";
    }
    {
        stderr_capture err;
        EXPECT_TRUE(n.read_file(path.string()));
        // The single escape byte comes out as the four visible characters \x1B; the printable rest
        // of the line is unchanged.
        EXPECT_EQ(err.text(), "ERROR: invalid rule: rule: \\x1B[2J\n");
    }

    // Faults name their lines; each such line is skipped, the others are read, and the file
    // counts as faulty.
    {
        std::ofstream out(path);
        out << "rule: ^x -1 1\nrule: ^y zero 1\nrule: ([ 0 1\nlevel: severe\nrule: ^z -1 1\n"
            << "rule: ^w 0 " << std::string(vo::net_assertions::csMaxLine, '1') << "\n";
    }
    voltaic_test::message_capture seen;
    EXPECT_FALSE(n.read_file(path.string()));
    EXPECT_EQ(n.rules.count("^x"), 1U);
    EXPECT_EQ(n.rules.count("^y"), 0U);
    EXPECT_EQ(n.rules.count("(["), 0U);
    EXPECT_EQ(n.rules.count("^z"), 1U) << "lines after a fault are read";
    EXPECT_EQ(n.rules.count("^w"), 0U);
    EXPECT_EQ(n.level, "error") << "an unknown level keeps the one in force";
    struct expected {
        char const* id;
        char const* line;
    };
    // Each kind of fault has its own id and carries the path and the line number as text. Numbers
    // start at 1 and count the good lines too, hence 2, 3, 4 and 6.
    for (expected const& e : {expected{"ASSERT-23", "2"}, expected{"ASSERT-24", "3"},
                              expected{"ASSERT-25", "4"}, expected{"ASSERT-26", "6"}}) {
        SCOPED_TRACE(e.id);
        // Stops the test if the message is absent, because the next two lines index the first
        // element.
        ASSERT_EQ(seen.with_id(e.id).size(), 1U);
        EXPECT_EQ(seen.with_id(e.id)[0].args.at(0), path.string());
        EXPECT_EQ(seen.with_id(e.id)[0].args.at(1), e.line);
    }
    std::filesystem::remove_all(dir);
}

// The patterns are tried in the order ^out$, ^v, ^vdd, dd, whatever the order of the lines: '^'
// sorts before 'd', and a prefix sorts before the longer text. A broad pattern can therefore hide
// a narrower one, as ^v does with ^vdd.
TEST(net_assertion_rules, the_first_pattern_in_byte_order_that_is_found_decides) {
    vo::net_assertions n;
    n.read_line("rule: ^vdd 0 3.6");
    n.read_line("rule: ^v 0 1");
    n.read_line("rule: dd 0 2");
    n.read_line("rule: ^out$ -1 1");
    struct row {
        char const* net;
        char const* assertion; // empty: none
        // The upper limit as the rule line gives it; the check below widens it before comparing.
        double max;
        char const* why;
    };
    row const rows[] = {
        {"vdd", "NET_ASSERTION_REGEX(^v)", 1.0, "^v sorts before ^vdd"},
        {"VDD_core", "NET_ASSERTION_REGEX(^v)", 1.0, "letter case is ignored"},
        {"add1", "NET_ASSERTION_REGEX(dd)", 2.0, "a pattern is searched anywhere in the name"},
        {"out", "NET_ASSERTION_REGEX(^out$)", 1.0, "anchors hold"},
        {"out2", "", 0.0, "no rule and no default"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // create_assert hands over a raw pointer that the caller owns, so it goes into a
        // unique_ptr at once. Null means that the net is not guarded.
        std::unique_ptr<vo::assert_minmax> a(n.create_assert(r.net));
        if (*r.assertion == '\0') {
            EXPECT_EQ(a, nullptr);
            continue;
        }
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->assert_name, r.assertion);
        // Exact equality holds because the expected value goes through the same widening as the
        // limit in the assertion.
        EXPECT_EQ(a->trigger_max, vo::assert_factory::widen_upper(r.max));
    }

    // The net out2 got no assertion in the table above. With a default line in the set it gets
    // one, while its name still matches no pattern.
    n.read_line("default: -0.5 5.5");
    std::unique_ptr<vo::assert_minmax> guarded(n.create_assert("out2"));
    ASSERT_NE(guarded, nullptr);
    EXPECT_EQ(guarded->assert_name, "NET_ASSERTION_DEFAULT");
    EXPECT_EQ(guarded->trigger_message, "Net assertion default");
    // The full name is the net's name, a dot and the assertion's name, so one rule gives a
    // different name on each net.
    EXPECT_EQ(guarded->get_name(), "out2.NET_ASSERTION_DEFAULT");

    voltaic_test::message_capture seen;
    EXPECT_FALSE(n.read_line("rule: ([ 0 1")) << "a pattern that does not compile";
    EXPECT_EQ(seen.with_id("ASSERT-24").size(), 1U);
    EXPECT_EQ(n.rules.count("(["), 0U);
    // Copies of the set share the compiled patterns.
    vo::net_assertions const copy = n;
    // Comparing the addresses shows that the copy did not compile the pattern again.
    EXPECT_EQ(copy.patterns.at("^v").get(), n.patterns.at("^v").get());
    // The copy is const and still makes assertions, so create_assert must not change the set.
    std::unique_ptr<vo::assert_minmax> from_copy(copy.create_assert("vdd"));
    ASSERT_NE(from_copy, nullptr);
    EXPECT_EQ(from_copy->assert_name, "NET_ASSERTION_REGEX(^v)");
}

// Follows one rule into the finished assertion: names, scope, signal, level, duration and the
// widened limits.
TEST(net_assertion_rules, the_assertion_made_for_a_net) {
    vo::net_assertions n;
    n.read_line("rule: ^out -2 3");
    n.read_line("level: error");
    n.read_line("duration: 1n");
    std::unique_ptr<vo::assert_minmax> a(n.create_assert("out"));
    ASSERT_NE(a, nullptr);
    // The name takes the pattern as written, with its anchor, so a reader can find the rule line
    // from the report.
    EXPECT_EQ(a->get_name(), "out.NET_ASSERTION_REGEX(^out)");
    EXPECT_EQ(a->trigger_message, "Net assertion regex(^out)");
    EXPECT_EQ(a->scope.type, vo::measure_scope::evNet);
    EXPECT_EQ(a->scope.name, "out");
    EXPECT_EQ(a->signal.name, "out");
    EXPECT_EQ(a->signal.kind, vo::evNodeVoltage);
    EXPECT_EQ(a->level, vo::evAssertError);
    EXPECT_DOUBLE_EQ(a->trigger_duration, 1e-9);
    EXPECT_EQ(a->get_units(), "volts");
    EXPECT_EQ(a->type_text, "assert");
    // The limits move outward by one part in 2^52: a lower limit of -2 grows in magnitude,
    // an upper one of 3 too.
    EXPECT_EQ(a->trigger_min, -2.0 * (1.0 + std::ldexp(1.0, -52)));
    // The factor 1 + 2^-52 is the next double after 1. For the lower limit, -2 times this factor
    // is the next double beyond -2, so the result can be given exactly.
    EXPECT_EQ(a->trigger_max, 3.0 * (1.0 + std::ldexp(1.0, -52)));
    // The two strict comparisons make sure that rounding did not swallow the step; a limit that
    // stayed at -2 or 3 would fail here.
    EXPECT_LT(a->trigger_min, -2.0);
    EXPECT_GT(a->trigger_max, 3.0);
    // A positive lower limit or a negative upper one moves outward by losing magnitude, which
    // takes a factor below 1; the opposite signs take the factor above 1.
    EXPECT_EQ(vo::assert_factory::csShrink, 1.0 - std::ldexp(1.0, -52));
    EXPECT_EQ(vo::assert_factory::csGrow, 1.0 + std::ldexp(1.0, -52));

    n.read_line("level: Fatal"); // not a keyword: the level in force stays
    std::unique_ptr<vo::assert_minmax> still(n.create_assert("out"));
    EXPECT_EQ(still->level, vo::evAssertError);

    osprey::mem_info m;
    n.extract_mem_usage(m);
    // Only a lower bound is checked, since what the containers use themselves depends on the
    // standard library.
    EXPECT_GE(m.size, sizeof(vo::net_assertions) + 4);
}

namespace {

// Collects the records of "output::assert_data".
class assert_listener : public osprey::event::tracker {
public:
    // The event is shared by all assertions, so a listener hears every record published while it
    // lives, whichever assertion it came from. It has to exist before the assertion runs.
    assert_listener() {
        track(vo::events::nsAssertData.connect(
            [this](osprey::id, vo::output_id const&, vo::assert_data* d) {
                // The record is copied, as the pointer is only relied on during the call, while
                // the tests read the records after the run.
                records.push_back(*d);
            }));
    }
    // The connected lambda holds this and writes to records, so the connection is cut here, before
    // the member is destroyed.
    ~assert_listener() override { disconnect_all(); }
    std::vector<vo::assert_data> records;
};

// A point of a transient (time t) or of another sweep (its value under the name).
vo::sweep_point point_at(double t, bool transient, char const* name = "time") {
    vo::sweep_point p(vo::output_id(), 1);
    p.values[0].name = name;
    p.values[0].value = t;
    // This flag chooses the path in the assertion: time points build intervals with crossings,
    // other points are judged one by one.
    p.is_time_point = transient;
    return p;
}

// Runs an assertion over samples of a waveform, as the store does: evaluate every point,
// finalize at the last; returns the statuses.
std::vector<granite::status> run(vo::assert_minmax& a, granite::expression_value& cell,
                                 std::vector<std::pair<double, double>> const& samples,
                                 bool transient = true) {
    std::vector<granite::status> out;
    // The assertion reads its input through this pointer at every call, so the cell must live as
    // long as the assertion is evaluated.
    a.value = &cell;
    for (auto const& [t, v] : samples) {
        // The cell must hold the new value before evaluate is called; the point itself carries
        // only the time or the sweep value.
        cell.set_double(v);
        out.push_back(a.evaluate(point_at(t, transient)));
    }
    // finalize gets the last point again and the cell still holds its value. The samples must not
    // be empty, and the result has one status more than there are samples.
    auto const last = point_at(samples.back().first, transient);
    out.push_back(a.finalize(last));
    return out;
}

// A triangle 0 -> 2 V over 0..2 ms and back to 0 at 4 ms, sampled every 0.35 ms so that no
// sample falls on a crossing of 1 V (at 1 ms and 3 ms).
std::vector<std::pair<double, double>> triangle() {
    std::vector<std::pair<double, double>> s;
    // The time is k times the step and not a running sum, so rounding does not build up. k runs
    // from 0 to 11, and the last sample is at 3.85 ms.
    for (int k = 0; k * 0.35e-3 <= 4e-3; ++k) {
        double const t = k * 0.35e-3;
        // The peak of 2 V at 2 ms is not sampled: the neighbours are 1.75 V at 1.75 ms and 1.9 V
        // at 2.1 ms.
        s.emplace_back(t, t <= 2e-3 ? t * 1e3 : (4e-3 - t) * 1e3);
    }
    return s;
}

} // namespace

TEST(minmax_assertion, an_interval_is_reported_with_its_interpolated_crossings) {
    vo::net_assertions n;
    n.read_line("rule: ^in$ -5 1");
    n.read_line("duration: 0.5m");
    std::unique_ptr<vo::assert_minmax> a(n.create_assert("in"));
    assert_listener heard;
    granite::expression_value cell;
    // The entry lies between 0.7 V at 0.7 ms and 1.05 V at 1.05 ms: 0.7 + 0.35 * (1 - 0.7) / 0.35
    // gives 1 ms.
    auto const statuses = run(*a, cell, triangle());
    // Six samples lie above the limit, from 1.05 ms to 2.8 ms, yet they make one interval and so
    // one record.
    ASSERT_EQ(heard.records.size(), 1U);
    vo::assert_data const& d = heard.records[0];
    // A linear waveform: the interpolation is exact up to rounding.
    EXPECT_NEAR(d.results.at("entry_time"), 1e-3, 1e-15);
    // The exit lies between 1.2 V at 2.8 ms and 0.85 V at 3.15 ms: 2.8 + 0.35 * 0.2 / 0.35 gives 3
    // ms.
    EXPECT_NEAR(d.results.at("exit_time"), 3e-3, 1e-15);
    EXPECT_NEAR(d.results.at("duration"), 2e-3, 1e-15);
    EXPECT_NEAR(d.results.at("value_at_max_severity"), 1.9, 1e-12) << "the largest sample (2.1 ms)";
    EXPECT_TRUE(d.dynamic);
    EXPECT_TRUE(d.has_sweep_value);
    EXPECT_EQ(d.assert_name, "NET_ASSERTION_REGEX(^in$)");
    EXPECT_EQ(d.trigger_message, "Net assertion regex(^in$)");
    EXPECT_EQ(d.subject_kind, vo::evSubjectNet);
    EXPECT_EQ(d.subject_name, "in");
    EXPECT_EQ(d.settings_text, "param=in");
    EXPECT_EQ(d.units, "volts");
    // The rule lines set no level, so the rule set's own "warn" reaches the record.
    EXPECT_EQ(d.level, vo::evAssertWarn);
    // The record gives the limits actually compared with, which are the widened ones and not those
    // of the rule line.
    EXPECT_EQ(d.settings.at("trigger_max"), vo::assert_factory::widen_upper(1.0));
    EXPECT_EQ(d.settings.at("trigger_min"), vo::assert_factory::widen_lower(-5.0));
    EXPECT_EQ(d.settings.at("trigger_duration"), 0.5e-3);
    for (auto const& s : statuses)
        EXPECT_EQ(s.state, granite::status::evOk) << "a warning";
}

TEST(minmax_assertion, shorter_than_the_duration_nothing_and_open_at_the_end_reported_by_finalize) {
    vo::net_assertions n;
    n.read_line("rule: ^in$ -5 1");
    n.read_line("duration: 2.5m");
    {
        std::unique_ptr<vo::assert_minmax> a(n.create_assert("in"));
        assert_listener heard;
        granite::expression_value cell;
        static_cast<void>(run(*a, cell, triangle()));
        EXPECT_TRUE(heard.records.empty()) << "2 ms over the limit is shorter than 2.5 ms";
        // An interval that was too short must leave no trace, or the next one would start from its
        // entry time.
        EXPECT_EQ(a->violation_state, vo::assert_base::evIdle);
    }
    // The line changes the rule set only. A new assertion is made after it to get the duration 0,
    // with which an interval of any length counts.
    n.read_line("duration: 0");
    std::unique_ptr<vo::assert_minmax> a(n.create_assert("in"));
    assert_listener heard;
    granite::expression_value cell;
    auto samples = triangle();
    samples.resize(9); // up to 2.8 ms: still above 1 V at the end
    static_cast<void>(run(*a, cell, samples));
    ASSERT_EQ(heard.records.size(), 1U);
    EXPECT_NEAR(heard.records[0].results.at("entry_time"), 1e-3, 1e-15);
    EXPECT_NEAR(heard.records[0].results.at("exit_time"), 2.8e-3, 1e-15)
        << "the last violating point";
}

// Calls the steps of the assertion by hand first, with limits set directly and so not widened,
// then runs whole waveforms and the level keywords.
TEST(minmax_assertion, limits_entry_direction_and_levels) {
    // A value exactly at a limit does not trigger; the direction is fixed at entry.
    vo::assert_minmax a;
    a.trigger_min = -1.0;
    a.trigger_max = 1.0;
    granite::expression_value cell;
    a.value = &cell;
    // The comparison with the limit is strict: 1.0 against a limit of 1.0 is still inside.
    cell.set_double(1.0);
    EXPECT_FALSE(a.evaluate_trigger(point_at(0, true)));
    cell.set_double(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(a.evaluate_trigger(point_at(0, true))) << "not a number triggers nothing";
    cell.set_complex({5.0, 0.0});
    EXPECT_FALSE(a.evaluate_trigger(point_at(0, true))) << "a cell without a real reads 0";

    // Entry between points: x0 = 0 V at 1 ns, x = 2 V at 2 ns, limit 1 V: 1.5 ns.
    a.previous_time = 1e-9;
    // The crossing is previous time + (limit - previous value) / (value - previous value) * step,
    // here 1 ns + 1/2 * 1 ns.
    a.previous_value = 0.0;
    cell.set_double(2.0);
    EXPECT_DOUBLE_EQ(a.calculate_entry_crossing(point_at(2e-9, true)), 1.5e-9);
    EXPECT_TRUE(a.above);
    a.previous_value = 1.0; // the previous value on the limit: the previous time
    EXPECT_EQ(a.calculate_entry_crossing(point_at(2e-9, true)), 1e-9);
    // Equal values would make the divisor of the interpolation 0, so this case is answered without
    // dividing.
    a.previous_value = 2.0; // no change: the current time
    EXPECT_EQ(a.calculate_entry_crossing(point_at(2e-9, true)), 2e-9);

    // Entering above and leaving below the lower limit: the exit interpolates against the
    // upper one and the severity is the high extreme.
    assert_listener heard;
    vo::assert_minmax b;
    b.trigger_min = -1.0;
    b.trigger_max = 1.0;
    static_cast<void>(run(b, cell, {{0, 0}, {1, 3}, {2, -3}, {3, 0}}));
    // At 2 the value jumps from above the upper limit to below the lower one without a point
    // inside, so the interval goes on and there is one record, not two.
    ASSERT_EQ(heard.records.size(), 1U);
    EXPECT_DOUBLE_EQ(heard.records[0].results.at("entry_time"), 1.0 / 3.0);
    // Against the upper limit, from -3 V at 2 to 0 V at 3: the line reaches 1 V beyond the
    // interval, at 2 + 4/3.
    EXPECT_DOUBLE_EQ(heard.records[0].results.at("exit_time"), 2.0 + 4.0 / 3.0);
    EXPECT_EQ(heard.records[0].results.at("value_at_max_severity"), 3.0);
    EXPECT_EQ(heard.records[0].settings.count("trigger_min"), 1U);

    struct row {
        char const* level;
        // The status expected from evaluate: "info" and "warn" leave it at 0, and of the others
        // only "error" and "fatal" also set the code.
        std::int32_t state;
        std::int32_t code;
        char const* message; // expected on the engine's channels, empty for none
    };
    for (row const& r : {row{"info", 0, 0, ""}, row{"warn", 0, 0, ""}, row{"error", 2, 36, ""},
                         row{"exit", 1, 0, "vlt/warning ASSERT-17 2"},
                         row{"fatal", 3, 36, "vlt/error ASSERT-8 2"}}) {
        SCOPED_TRACE(r.level);
        // Each level gets a new assertion, since a violation confirmed for one level would carry
        // over into the next.
        vo::assert_minmax c;
        c.trigger_max = 1.0;
        ASSERT_TRUE(c.set_level(r.level));
        voltaic_test::message_capture messages;
        assert_listener quiet;
        c.value = &cell;
        // A point inside the limits comes first, so that the violation at 2 has a previous point
        // to interpolate from.
        cell.set_double(0.0);
        EXPECT_EQ(c.evaluate(point_at(1, true)).state, 0);
        cell.set_double(2.0);
        // No duration is set, so the violation counts at its first point, and the status and
        // message come from evaluate without any call of finalize.
        auto const s = c.evaluate(point_at(2, true));
        EXPECT_EQ(s.state, r.state);
        EXPECT_EQ(s.code, r.code);
        auto const lines = messages.lines();
        if (*r.message == '\0') {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1U);
            // The number in the text is the point's time, 2, and not the interpolated crossing,
            // which would be 1.5.
            EXPECT_EQ(lines[0], r.message);
        }
    }
    vo::assert_minmax d;
    EXPECT_FALSE(d.set_level("Fatal")) << "the keywords compare exactly";
    // An assertion made directly starts at the info level, unlike one made by a rule set, which
    // starts from "warn". The refused word does not change it.
    EXPECT_EQ(d.level, vo::evAssertInfo);
}

// Without a time axis there is no interval to wait for: the first value beyond the limit is
// reported with its own sweep value, and no crossing is worked out.
TEST(minmax_assertion, a_static_violation_is_reported_at_its_point) {
    assert_listener heard;
    vo::assert_minmax a;
    a.trigger_max = 1.0;
    ASSERT_TRUE(a.set_level("fatal"));
    granite::expression_value cell;
    a.value = &cell;
    voltaic_test::message_capture messages;
    cell.set_double(0.5);
    EXPECT_EQ(a.evaluate(point_at(1.0, false, "v1")).state, 0);
    cell.set_double(1.5);
    EXPECT_EQ(a.evaluate(point_at(2.0, false, "v1")).state, granite::status::evFatal);
    cell.set_double(0.5);
    EXPECT_EQ(a.evaluate(point_at(3.0, false, "v1")).state, granite::status::evFatal)
        << "a sweep keeps the confirmed state";
    static_cast<void>(a.finalize(point_at(3.0, false, "v1")));
    ASSERT_FALSE(heard.records.empty());
    // Only the first record is looked at; it belongs to the point at 2.0, where the value was 1.5.
    vo::assert_data const& d = heard.records[0];
    EXPECT_FALSE(d.dynamic);
    EXPECT_TRUE(d.has_sweep_value);
    EXPECT_EQ(d.sweep_value, 2.0);
    EXPECT_EQ(d.results.at("value"), 1.5);
    EXPECT_EQ(d.results.count("entry_time"), 0U);
    auto const lines = messages.lines();
    ASSERT_FALSE(lines.empty());
    // A sweep has a message id of its own, ASSERT-7, where a fatal violation at a time point gives
    // ASSERT-8.
    EXPECT_EQ(lines[0], "vlt/error ASSERT-7 2");

    // At an operating point there is no swept quantity: no ASSERT-7, no sweep value.
    assert_listener op_heard;
    // The first listener is still connected and hears this assertion too. Its vector may move when
    // it grows, so the reference d must not be used from here on.
    vo::assert_minmax op;
    op.trigger_max = 1.0;
    ASSERT_TRUE(op.set_level("fatal"));
    op.value = &cell;
    voltaic_test::message_capture op_messages;
    cell.set_double(4.0);
    // The point's name "none" marks an operating point. The status is fatal all the same; only the
    // message and the sweep value are left out.
    EXPECT_EQ(op.evaluate(point_at(0.0, false, "none")).state, granite::status::evFatal);
    EXPECT_TRUE(op_messages.lines().empty());
    ASSERT_FALSE(op_heard.records.empty());
    EXPECT_FALSE(op_heard.records[0].has_sweep_value);
}
