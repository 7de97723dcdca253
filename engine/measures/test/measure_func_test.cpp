// The function measure's population and phase dispatch, the vavo summary measure, and the
// store's parsing of signal references.
#include "voltaic/measures/measure_control.h"
#include "voltaic/measures/measure_vavo.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/events.h"
#include "voltaic/output/header.h"
#include "voltaic/output_control/collection.h"

#include "voltaic_test/capture.h"

#include <granite/params/expression.h>
#include <granite/params/scope.h>

#include <osprey/event/tracker.h>
#include <osprey/options.h>
#include <osprey/parameter_container.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vo = voltaic::output;

namespace {

vo::sweep_point point_at(double x) {
    vo::sweep_point p(vo::output_id(), 2);
    p.values[0].value = 99.0; // an outer sweep value the measures do not read
    p.values[1].value = x;
    return p;
}

// Records the phases the dispatch calls, by point.
class phases : public vo::measure_func {
public:
    phases() : measure_func("phases", 0, "phases") {}
    granite::status evaluate_standby_func(vo::sweep_point const&) override {
        return note("standby");
    }
    granite::status evaluate_begin_func(vo::sweep_point const&) override { return note("begin"); }
    granite::status evaluate_func(vo::sweep_point const&) override {
        if (finish_after_first)
            finished = true;
        return note("evaluate");
    }
    granite::status evaluate_end_func(vo::sweep_point const&) override { return note("end"); }
    granite::status note(char const* what) {
        calls.emplace_back(what);
        return {};
    }
    std::vector<std::string> calls;
    bool finish_after_first = false;
};

// Collects the records of "output::vavo_results" as they stand during the event.
class vavo_listener : public osprey::event::tracker {
public:
    vavo_listener() {
        track(vo::events::nsVavoResults.connect(
            [this](osprey::id run, vo::output_id const& oid, vo::vavo_results* r) {
                records.push_back(*r);
                runs.push_back(run.get_name());
                serials.push_back(oid.serial);
            }));
    }
    ~vavo_listener() override { disconnect_all(); }
    std::vector<vo::vavo_results> records;
    std::vector<std::string> runs;
    std::vector<std::uint64_t> serials;
};

// Feeds the samples as the signal's values: the signal cell as the store's binding leaves it.
void feed(vo::measure_vavo& m, std::vector<std::pair<double, double>> const& samples) {
    for (auto const& [x, y] : samples) {
        m.signal_cell.set_double(y);
        EXPECT_EQ(m.evaluate(point_at(x)).state, 0);
    }
}

} // namespace

TEST(measure_func, without_triggers_the_window_opens_at_the_first_point_and_never_ends) {
    phases m;
    m.populate_measure_func(vo::measure_scope(vo::measure_scope::evTop, ""), granite::scope());
    ASSERT_NE(m.control, nullptr) << "a control is made also without triggers";
    EXPECT_FALSE(m.has_signal);
    for (double x : {0.0, 1.0, 2.0})
        static_cast<void>(m.evaluate(point_at(x)));
    EXPECT_EQ(m.calls, (std::vector<std::string>{"begin", "evaluate", "evaluate"}));
    EXPECT_EQ(m.control->state, vo::measure_control::evOpen);

    phases f;
    f.finish_after_first = true;
    f.populate_measure_func(vo::measure_scope(vo::measure_scope::evTop, ""), granite::scope());
    for (double x : {0.0, 1.0, 2.0, 3.0})
        static_cast<void>(f.evaluate(point_at(x)));
    EXPECT_EQ(f.calls, (std::vector<std::string>{"begin", "evaluate"}))
        << "finished: nothing runs again";

    std::unique_ptr<vo::measure> c(m.copy());
    EXPECT_EQ(static_cast<vo::measure_func*>(c.get())->control, m.control)
        << "copies share the control";
}

TEST(measure_func, the_statement_parameters) {
    granite::scope parameters;
    parameters.set_param("args_sig", 0.1, false);
    parameters.set_param("args_units", "volts", false);
    vo::measure_func m("m");
    m.populate_measure_func(vo::measure_scope(vo::measure_scope::evNet, "n1"), parameters);
    EXPECT_TRUE(m.has_signal);
    EXPECT_EQ(m.signal_state, vo::measure_func::evSignalEveryPoint);
    EXPECT_EQ(m.signal_expression.get_text(), "0.10000000000000001") << "17 significant digits";
    EXPECT_EQ(m.get_units(), "volts");
    EXPECT_EQ(m.scope.type, vo::measure_scope::evNet);
    EXPECT_EQ(m.scope.name, "n1");
    EXPECT_EQ(m.function_name, "--unset--");
    EXPECT_EQ(m.result_type, vo::measure_func::evResultUnset);

    granite::scope text;
    text.set_param("args_sig", "v(a)*2", false);
    vo::measure_func t("t");
    t.populate_measure_func(vo::measure_scope(vo::measure_scope::evTop, ""), text);
    EXPECT_EQ(t.signal_expression.get_text(), "v(a)*2");
    EXPECT_TRUE(t.get_units().empty());

    // A signal without variables evaluates at every point into the cell.
    granite::scope constant;
    constant.set_param("args_sig", "1+2", false);
    vo::measure_func k("k");
    k.populate_measure_func(vo::measure_scope(vo::measure_scope::evTop, ""), constant);
    k.signal_expression.set_result_ptr(&k.signal_cell, 0);
    k.evaluate_sig_expr();
    EXPECT_EQ(k.get_signal_value(), 3.0);
}

TEST(measure_vavo, two_samples_on_a_net_and_the_published_record) {
    vo::measure_vavo m;
    m.set_name("vavo node out");
    m.results.name = "out";
    m.run_id = osprey::id("run");
    m.output = vo::output_id(7, "transient", "", voltaic::anal_id::evTran);
    feed(m, {{0.0, 0.0}, {2.0, 2.0}});
    vavo_listener heard;
    EXPECT_EQ(m.finalize(point_at(2.0)).state, 0);
    ASSERT_EQ(heard.records.size(), 1U);
    vo::vavo_results const& r = heard.records[0];
    EXPECT_DOUBLE_EQ(r.avg, 1.0);
    EXPECT_DOUBLE_EQ(r.rms, std::sqrt(2.0)) << "the square root of the trapezoid mean of y^2";
    EXPECT_EQ(r.max, 2.0);
    EXPECT_EQ(r.max_at, 2.0);
    EXPECT_EQ(r.min, 0.0);
    EXPECT_EQ(r.min_at, 0.0);
    EXPECT_EQ(r.state, vo::vavo_results::evDone);
    EXPECT_EQ(heard.runs[0], "run");
    EXPECT_EQ(heard.serials[0], 7U);

    // After finalisation further samples change nothing.
    feed(m, {{3.0, 10.0}});
    EXPECT_DOUBLE_EQ(m.results.avg, 1.0);
}

TEST(measure_vavo, a_resistor_current_and_a_copy_carrying_the_running_state) {
    vo::measure_vavo m;
    m.results.type = vo::vavo_results::evResistorCurrent;
    feed(m, {{0.0, -1.0}});
    std::unique_ptr<vo::measure> c(m.copy());
    auto& copied = *static_cast<vo::measure_vavo*>(c.get());
    feed(copied, {{2.0, 1.0}});
    copied.results.finalize_results();
    EXPECT_NEAR(copied.results.avg, 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(copied.results.avgneg, -0.25);
    EXPECT_DOUBLE_EQ(copied.results.avgpos, 0.25);
    EXPECT_EQ(copied.results.min, std::numeric_limits<double>::max()) << "no minimum for resistors";
    EXPECT_EQ(m.results.state, vo::vavo_results::evAccumulating) << "the original is untouched";

    // A type that is neither adds nothing; a complex cell reads as 0.
    vo::measure_vavo other;
    other.results.type = 5;
    feed(other, {{0.0, 3.0}});
    EXPECT_EQ(other.results.state, vo::vavo_results::evWaiting);
    vo::measure_vavo ac;
    ac.signal_cell.set_complex({1.0, 1.0});
    static_cast<void>(ac.evaluate(point_at(0.0)));
    EXPECT_EQ(ac.results.avg, 0.0);
}

TEST(measure_signals, references_at_top_level) {
    vo::collection owner; // no circuit: single names cannot be nodes
    vo::measurements& store = owner.measurements;
    struct row {
        char const* text;
        char const* name;
        char const* member;
        vo::et_signal_type kind;
        char const* why;
    };
    row const rows[] = {
        {"r1:o:i", "r1", "i", vo::evDeviceParameter, "a device output: the vavo resistor signal"},
        {"r1:p:1", "r1", "1", vo::evDevicePinCurrent, "a pin current"},
        {"r1:p:", "r1", "", vo::evDevicePinCurrent, "the default pin"},
        {"r1:w:", "r1", "", vo::evDevicePower, "the power"},
        {"m1:m:vto", "m1", "vto", vo::evDeviceModelParameter, "a model parameter"},
        {"r1:i:r", "r1", "r", vo::evDeviceInstanceParameter, "an instance parameter"},
        {"a:temp", "temp", "", vo::evAnalysisParameter, "an analysis parameter"},
        {"g:vcc", "vcc", "", vo::evGlobalParameter, "a global parameter"},
        {"q1:ic", "q1", "ic", vo::evDeviceParameter, "two pieces name a device output"},
        {"vcc", "vcc", "", vo::evGlobalParameter, "a name that is no node (no circuit here)"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        auto const s = store.parse_signal(r.text);
        EXPECT_EQ(s.name, r.name);
        EXPECT_EQ(s.member, r.member);
        EXPECT_EQ(s.kind, r.kind);
    }
    EXPECT_EQ(store.parse_signal("r1:o:i", vo::evDevicePinCurrent).kind, vo::evDevicePinCurrent)
        << "a requested kind replaces the parsed one";

    voltaic_test::message_capture messages;
    EXPECT_THROW((void)store.parse_signal("r1::x"), vo::invalid_measure_expression_var_scope);
    EXPECT_THROW((void)store.parse_signal("a:b:c:d"), vo::invalid_measure_expression_var_scope);
    EXPECT_THROW((void)store.parse_signal(""), vo::invalid_measure_expression_var_scope)
        << "one piece, but no name";
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/error MEASUREMENT-3 |r1::x",
                                                          "vlt/error MEASUREMENT-2 a:b:c:d",
                                                          "vlt/error MEASUREMENT-2 "}));

    vo::signal unparsed;
    unparsed.name = "r2:o:v";
    unparsed.kind = vo::evUnparsedSignal;
    store.clarify_signal(unparsed);
    EXPECT_EQ(unparsed.kind, vo::evDeviceParameter);
    EXPECT_EQ(unparsed.name, "r2");

    // The expression library keeps a device reference as one variable, which the store binds.
    granite::expression e("r1:o:i");
    auto const map = e.get_full_param_map(false);
    ASSERT_EQ(map.size(), 1U);
    EXPECT_EQ(map.begin()->second.count("r1:o:i"), 1U);
}

namespace {

// The text written on "vlt/stdout_string", the pieces joined.
std::string stdout_text(voltaic_test::message_capture const& cap) {
    std::string text;
    for (auto const& m : cap.seen)
        for (auto const& a : m.args)
            text += a;
    return text;
}

// Collects "output::measure_result" and "output::monte_carlo_run_output" as they stand.
class result_listener : public osprey::event::tracker {
public:
    result_listener() {
        track(vo::events::nsMeasureResult.connect(
            [this](osprey::id, vo::output_id const&, vo::measure_result* r) {
                results.push_back(*r);
            }));
        track(vo::events::nsMonteCarloRunOutput.connect(
            [this](osprey::id, vo::output_id const&, vo::measure_result*) { ++monte_carlo; }));
    }
    ~result_listener() override { disconnect_all(); }
    std::vector<vo::measure_result> results;
    int monte_carlo = 0;
};

// Sets "cml::print_measures" for the test's life and restores its absence or value after.
class print_measures_setting {
public:
    explicit print_measures_setting(bool on) {
        auto& o = osprey::options::instance();
        had_ = o.has(name_);
        if (had_)
            old_ = o.get_option_as<bool>(name_);
        o.set_option_as<bool>(name_, on);
    }
    ~print_measures_setting() {
        auto& o = osprey::options::instance();
        if (had_)
            o.set_option_as<bool>(name_, old_);
        else
            o.set_option_as<bool>(name_, false);
    }

private:
    std::string const name_ = "cml::print_measures";
    bool had_ = false;
    bool old_ = false;
};

vo::measure_result single(std::vector<double> const& values) {
    vo::measure_result r("vmax", "measure_max");
    r.value_form = vo::measure_result::evReal;
    r.result_form = vo::measure_result::evSingle;
    r.values = values;
    return r;
}

} // namespace

TEST(measure_func, results_are_published_and_printed) {
    struct row {
        bool print;
        std::string units;
        std::vector<double> values;
        char const* expected;
        char const* why;
    };
    row const rows[] = {
        {true,
         "volts",
         {0.917915},
         "*MEASURE RESULT*: (max) vmax = 0.917915 volts\n",
         "one value on the line, six significant digits"},
        {true, "", {2.0}, "*MEASURE RESULT*: (max) vmax = 2 \n", "no units: an empty text"},
        {true,
         "",
         {1.0, 2.0, 3.0},
         "*MEASURE RESULT*: (max) vmax = \n                  1 \n                  2 \n"
         "                  3 \n",
         "several values: one indented line each"},
        {false, "volts", {1.0}, "", "printing off: the event still fires"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        print_measures_setting setting(r.print);
        vo::measure_func m("vmax", 0, "max");
        m.populate_measure_func(vo::measure_scope(vo::measure_scope::evTop, ""), granite::scope());
        m.set_units(r.units);
        result_listener heard;
        voltaic_test::message_capture out({"vlt/stdout_string"});
        auto result = single(r.values);
        m.send_measure_result(result, true);
        EXPECT_EQ(stdout_text(out), r.expected);
        ASSERT_EQ(heard.results.size(), 1U);
        EXPECT_EQ(heard.monte_carlo, 1);
        auto const* p = heard.results[0].get_params();
        EXPECT_EQ(p != nullptr && p->has_param("yunits"), !r.units.empty());
    }

    // Complex values in their stream form; a result with "yunits" keeps them; no Monte Carlo.
    print_measures_setting setting(true);
    vo::measure_func c("z", 0, "eval");
    c.set_units("ohms");
    vo::measure_result r("z", "measure_eval");
    r.value_form = vo::measure_result::evComplex;
    r.result_form = vo::measure_result::evSingle;
    r.complex_values = {{1.0, -2.0}};
    r.set_param("yunits", "volts");
    result_listener heard;
    voltaic_test::message_capture out({"vlt/stdout_string"});
    c.send_measure_result(r, false);
    EXPECT_EQ(stdout_text(out), "*MEASURE RESULT*: (eval) z = (1,-2) ohms\n");
    EXPECT_EQ(heard.monte_carlo, 0);
    ASSERT_EQ(heard.results.size(), 1U);
    EXPECT_EQ(heard.results[0].get_params()->get_param_as<std::string>("yunits"), "volts");

    // A waveform names its sweep and is not printed.
    vo::measure_result w("wave", "measure_deriv");
    w.result_form = vo::measure_result::evWaveform;
    vo::sweep_point sp = point_at(1.0);
    sp.values.back().name = "time";
    sp.values.back().unit = "seconds";
    w.add_waveform_point(sp, 3.0);
    out.clear();
    c.send_measure_result(w, false);
    EXPECT_EQ(stdout_text(out), "");
    auto const* wp = heard.results.back().get_params();
    EXPECT_EQ(wp->get_param_as<std::string>("sweep_name"), "time");
    EXPECT_EQ(wp->get_param_as<std::string>("sweep_units"), "seconds");
}

TEST(measure_func, an_untriggered_measure_prints_its_error_instead) {
    print_measures_setting setting(true);
    granite::scope p;
    p.set_param("trigger_on_at", 5.0, false);
    vo::measure_func m("late", 0, "max");
    m.populate_measure_func(vo::measure_scope(vo::measure_scope::evTop, ""), p);
    m.control->start_trigger->determine_trigger_type();
    for (double x : {0.0, 1.0})
        static_cast<void>(m.evaluate(point_at(x)));
    result_listener heard;
    voltaic_test::message_capture out({"vlt/stdout_string"});
    auto r = single({1.0});
    m.send_measure_result(r, true);
    EXPECT_TRUE(heard.results.empty()) << "no event for a measure without a window";
    EXPECT_EQ(stdout_text(out),
              "*MEASURE ERROR*: (max) vmax : Untriggered (Trigger event never occurred.)\n");

    // Once the start trigger fired, the result goes out.
    static_cast<void>(m.evaluate(point_at(5.0)));
    out.clear();
    m.send_measure_result(r, true);
    EXPECT_EQ(heard.results.size(), 1U);

    // A start trigger at the end of the analysis is never untriggered.
    granite::scope f;
    f.set_param("trigger_on_at", "final", false);
    vo::measure_func e("end", 0, "eval");
    e.populate_measure_func(vo::measure_scope(vo::measure_scope::evTop, ""), f);
    EXPECT_FALSE(e.is_untriggered());

    EXPECT_STREQ(vo::measure_func::get_error_text(1),
                 "Evaluation Error (Errors occurred during calculations.)");
    EXPECT_STREQ(vo::measure_func::get_error_text(7), "Unknown Error");
}

TEST(measure_func, phases_follow_the_triggers) {
    // Start at 1, end at 3 (fixed sweep values in a DC sweep hit exactly), recurring not.
    granite::scope p;
    p.set_param("trigger_on_at", 1.0, false);
    p.set_param("trigger_off_at", 3.0, false);
    phases m;
    m.populate_measure_func(vo::measure_scope(vo::measure_scope::evTop, ""), p);
    m.control->start_trigger->determine_trigger_type();
    m.control->end_trigger->determine_trigger_type();
    for (double x : {0.0, 1.0, 2.0, 3.0, 4.0})
        static_cast<void>(m.evaluate(point_at(x)));
    EXPECT_EQ(m.calls, (std::vector<std::string>{"standby", "begin", "evaluate", "end"}))
        << "after the end a closed control runs nothing";
}
