// The store's result storage without a circuit: the expression functions MEAS, ANALYSIS and
// the parameter references, the scoped reference forms, and the messages and exceptions of
// references that name nothing.
#include "voltaic/measures/measurements.h"
#include "voltaic/output/header.h"
#include "voltaic/output/result_records.h"
#include "voltaic/output_control/collection.h"

#include "voltaic_test/capture.h"

#include <granite/params/expression.h>
#include <granite/params/expression_value.h>
#include <granite/params/scope.h>

#include <osprey/options.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vo = voltaic::output;

namespace {

// Sets "punch_select" for the test's life and puts the earlier value back.
class punch_select_setting {
public:
    explicit punch_select_setting(std::string const& value) {
        auto& o = osprey::options::instance();
        // The earlier value has to be read before the next statement overwrites it, and it is read
        // only when the option exists.
        if (o.has(name_))
            old_ = o.get_option_as<std::string>(name_);
        o.set_option_as<std::string>(name_, value);
    }
    // The options object is shared by the whole process, so the restore sits in the destructor: it
    // also runs when a failed ASSERT leaves the test early, and later tests do not inherit the
    // changed setting.
    ~punch_select_setting() { osprey::options::instance().set_option_as<std::string>(name_, old_); }

private:
    std::string const name_ = "punch_select";
    std::string old_;
};

} // namespace

TEST(measure_storage, meas_and_analysis_read_their_cells) {
    vo::collection owner;
    vo::measurements& store = owner.measurements;

    granite::expression e("MEAS(vmax)*2");
    EXPECT_FALSE(store.resolve_expression(e, "user")) << "a measure's result changes";
    // The expression was resolved before this cell had a value. The request must return the very
    // cell that e is bound to, because 1.5 written here has to show up in the later eval as 1.5 *
    // 2 = 3.
    granite::expression_value* vmax = store.get_measure_storage("vmax");
    vmax->set_double(1.5);
    EXPECT_EQ(e.eval()->get_double(), 3.0);
    // The reader depends on vmax, which no measure holds: one warning at the levels.
    voltaic_test::message_capture messages;
    // A measure that nobody holds is only a warning: the build still succeeds, and the reader
    // keeps its binding to the cell.
    ASSERT_FALSE(store.build_measure_dependencies().failed());
    EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/warning MEASUREMENT-18 vmax"});

    granite::expression a("ANALYSIS(onoise)+ANALYSIS(gain)");
    EXPECT_FALSE(store.resolve_expression(a, "user"));
    // Resolving the expression is what registers the need for "onoise"; nothing else in this test
    // has asked for it so far.
    EXPECT_TRUE(store.needs_analysis_output("onoise"));
    // This ties the name to the identifier (5, 1), by which the extraction below finds its values
    // in the records.
    store.add_analysis_result("onoise", {5, 1});
    store.get_analysis_storage("gain")->set_double(10.0); // announced without an identifier
    vo::analysis_results r;
    // Two entries carry the identifier of "onoise", 2 and then 3, and the entry (6, 1) belongs to
    // no announced name. The extraction must therefore leave 3 in the "onoise" cell and drop the
    // 9, which gives 3 + 10 = 13 for the sum.
    r.real_values = {{vo::result_id(5, 1), 2.0, true},
                     {vo::result_id(6, 1), 9.0, true},
                     {vo::result_id(5, 1), 3.0, true}};
    store.extract_analysis_results(r);
    EXPECT_EQ(store.get_analysis_storage("onoise")->get_double(), 3.0) << "the last entry wins";
    EXPECT_EQ(a.eval()->get_double(), 13.0) << "gain keeps its value";
}

TEST(measure_storage, parameters_come_from_the_scopes_that_define_them) {
    vo::collection owner;
    vo::measurements& store = owner.measurements;
    granite::scope task;
    task.set_param("vdd", 3.3, false);
    granite::scope analysis;
    // With the task scope as parent, a plain lookup from the analysis scope could also find vdd.
    // This lets the test tell a parameter the analysis defines itself from one it only inherits.
    analysis.set_parent(&task);
    analysis.set_param("temp", 27.0, false);
    store.analysis_scope = &analysis;
    store.task_scope = &task;

    granite::expression e("a:temp + g:vdd");
    EXPECT_TRUE(store.resolve_expression(e, "m")) << "parameters stay fixed";
    // "a:" takes temp from the analysis scope and "g:" takes vdd from the task scope: 27 + 3.3 =
    // 30.3.
    EXPECT_DOUBLE_EQ(e.eval()->get_double(), 30.3);
    // Two requests for one name give the same cell, so expressions bound at different times share
    // one value.
    EXPECT_EQ(store.get_global_param_storage("vdd"), store.get_global_param_storage("vdd"));

    // vdd is only inherited by the analysis scope: no analysis parameter of that name.
    EXPECT_EQ(store.get_analysis_param_storage("vdd"), nullptr);
    voltaic_test::message_capture messages;
    granite::expression inherited("a:vdd");
    // The direct request for the cell just answers null. Resolving an expression with the same
    // reference turns that into a message and an exception, since an expression cannot be left
    // with an unbound variable.
    EXPECT_THROW(store.resolve_expression(inherited, "m"), vo::invalid_measure_initialization);
    EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/error MEASUREMENT-2 vdd"});

    // The cell of temp was handed out for the first expression, yet without a scope the request
    // must answer null instead of returning that earlier cell.
    store.analysis_scope = nullptr;
    EXPECT_EQ(store.get_analysis_param_storage("temp"), nullptr) << "no scope, no cell";
}

TEST(measure_storage, references_that_name_nothing) {
    vo::collection owner; // no circuit: no node and no device
    vo::measurements& store = owner.measurements;
    voltaic_test::message_capture messages;

    // Two unbindable variables at top level: both reported, one exception.
    granite::expression two("v(a)+v(b)");
    EXPECT_THROW(store.resolve_expression(two, "m"), vo::invalid_measure_expression_var);
    EXPECT_EQ(messages.count("MEASUREMENT-1"), 2U);

    // A scoped form stops at the first.
    messages.clear();
    granite::expression scoped("v(a)+v(b)");
    EXPECT_THROW(store.resolve_expression(vo::measure_scope(vo::measure_scope::evSubcircuit, "x1"),
                                          scoped, "m"),
                 vo::invalid_measure_expression);
    EXPECT_EQ(messages.count("MEASUREMENT-1"), 1U);

    // A device that does not exist, fatal or, with punch_select "warning", a warning.
    messages.clear();
    // Parsing does not look the device up: "r9:p:p" parses although there is no r9, and the
    // failure comes only when the storage is fetched.
    vo::signal r9 = store.parse_signal("r9:p:p");
    EXPECT_THROW((void)store.fetch_storage(r9, "m"), vo::invalid_assert_instance);
    EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/error MEASUREMENT-4 r9"});
    {
        // The setting ends with this block. The power fetch further down relies on that, as it
        // expects the fatal exception and the error form of MEASUREMENT-4 again.
        punch_select_setting warn("warning");
        messages.clear();
        // The same parsed signal and the same store now give the other exception type, so the
        // option is read at the fetch and the first failure has left no cell behind.
        EXPECT_THROW((void)store.fetch_storage(r9, "m"), vo::invalid_assert_instance_notfatal);
        EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/warning MEASUREMENT-4.1 r9"});
    }

    // Kinds no reference gives: refused without a message.
    messages.clear();
    vo::signal fresh;
    EXPECT_THROW((void)store.fetch_storage(fresh, "m"), vo::invalid_measure_initialization);
    EXPECT_TRUE(messages.lines().empty());
    // A hierarchical power of a name that is neither an instance nor a device; the pin
    // current of a pin the circuit does not have, through XI and as a scoped reference.
    vo::signal power = store.parse_signal_scope_subcircuit("x1", "w:");
    EXPECT_EQ(power.kind, vo::evHierPower);
    EXPECT_THROW((void)store.fetch_storage(power, "m"), vo::invalid_assert_instance);
    granite::expression pin("xi(x1:a)*2");
    // The pin exception passes through the resolve unchanged, unlike v(a) above, which ends in an
    // expression exception.
    EXPECT_THROW(store.resolve_expression(pin, "m"), vo::invalid_pin_current);
    vo::signal scoped_pin = store.parse_signal_scope_subcircuit("x1", "p:b");
    EXPECT_THROW((void)store.fetch_storage(scoped_pin, "m"), vo::invalid_pin_current);
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/error MEASUREMENT-4 x1",
                                                          "vlt/error MEASUREMENT-8 x1:a",
                                                          "vlt/error MEASUREMENT-8 x1:b"}));
    // Nothing is left behind: the next request reports again.
    messages.clear();
    EXPECT_THROW((void)store.get_hier_pin_current_storage("x1:a"), vo::invalid_pin_current);
    // Asked for directly, a missing power reports MEASUREMENT-11 and throws invalid_power. The
    // fetch of a power signal above stops earlier, at the missing instance, with MEASUREMENT-4.
    EXPECT_THROW((void)store.get_hier_power_storage("x9"), vo::invalid_power);
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/error MEASUREMENT-8 x1:a",
                                                          "vlt/error MEASUREMENT-11 x9"}));
}

TEST(measure_storage, scoped_references) {
    vo::collection owner;
    vo::measurements& store = owner.measurements;
    struct row {
        bool device; // a device scope "m1", else the subcircuit instance "x1"
        char const* text;
        // The kind the caller expects; it decides how a bare name is read. In x1, "n1" becomes a
        // global parameter without a request, but pin n1 of x1 when a pin current is requested.
        vo::et_signal_type requested;
        char const* name;
        // The part after the letter, such as "1" in "r1:p:1". It stays empty for powers, and for
        // analysis and global parameters, whose own name goes into the name field.
        char const* member;
        vo::et_signal_type kind;
        char const* why;
    };
    auto const any = vo::evUnknownSignal;
    row const rows[] = {
        {false, "r1:p:1", any, "x1.r1", "1", vo::evDevicePinCurrent, "a device of the instance"},
        {false, "r1:w:", any, "x1.r1", "", vo::evHierPower, "its power"},
        {false, "r1:o:i", any, "x1.r1", "i", vo::evDeviceParameter, "an output"},
        {false, "p:2", any, "x1", "2", vo::evHierPinCurrent, "the instance's own pin"},
        {false, "i:w", any, "x1", "w", vo::evSubcircuitParameter, "the instance's parameter"},
        {false, "a:temp", any, "temp", "", vo::evAnalysisParameter, "an analysis parameter"},
        {false, "g:vdd", any, "vdd", "", vo::evGlobalParameter, "a global parameter"},
        {false, "n1", any, "n1", "", vo::evGlobalParameter, "no circuit: not a node"},
        {false, "n1", vo::evHierPinCurrent, "x1", "n1", vo::evHierPinCurrent, "a pin by request"},
        {true, "p:d", any, "m1", "d", vo::evDevicePinCurrent, "the device's pin"},
        {true, "w:", any, "m1", "", vo::evDevicePower, "its power"},
        {true, "o:gm", any, "m1", "gm", vo::evDeviceParameter, "an output"},
        {true, "i:w", any, "m1", "w", vo::evDeviceInstanceParameter, "an instance parameter"},
        {true, "m:vto", any, "m1", "vto", vo::evDeviceModelParameter, "a model parameter"},
        {true, "g:vdd", any, "vdd", "", vo::evGlobalParameter, "a global parameter"},
        {true, "d", vo::evDevicePinCurrent, "m1", "d", vo::evDevicePinCurrent, "a pin by request"},
    };
    // The rows are only parsed and never fetched, which is why devices and instances that do not
    // exist can be used here.
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        vo::signal const s = r.device
                                 ? store.parse_signal_scope_device("m1", r.text, r.requested)
                                 : store.parse_signal_scope_subcircuit("x1", r.text, r.requested);
        EXPECT_EQ(s.name, r.name);
        EXPECT_EQ(s.member, r.member);
        EXPECT_EQ(s.kind, r.kind);
    }

    voltaic_test::message_capture messages;
    // An unknown letter is reported as MEASUREMENT-3 with the letter and the whole text, too many
    // pieces as MEASUREMENT-2 with the text alone. A device scope already names the device, so
    // three pieces are too many there, while the subcircuit form accepts them, as in "r1:p:1".
    EXPECT_THROW((void)store.parse_signal_scope_subcircuit("x1", "q:x"),
                 vo::invalid_measure_expression_var_scope);
    EXPECT_THROW((void)store.parse_signal_scope_subcircuit("x1", "a:b:c:d"),
                 vo::invalid_measure_expression_var_scope);
    EXPECT_THROW((void)store.parse_signal_scope_device("m1", "z:x"),
                 vo::invalid_measure_expression_var_scope);
    EXPECT_THROW((void)store.parse_signal_scope_device("m1", "a:b:c"),
                 vo::invalid_measure_expression_var_scope);
    EXPECT_THROW((void)store.parse_signal_scope_device("m1", "gm"), vo::invalid_assert_instance)
        << "one piece asks the device's kind, and there is no device";
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/error MEASUREMENT-3 q|q:x",
                                                          "vlt/error MEASUREMENT-2 a:b:c:d",
                                                          "vlt/error MEASUREMENT-3 z|z:x",
                                                          "vlt/error MEASUREMENT-2 a:b:c",
                                                          "vlt/error MEASUREMENT-4 m1"}));

    // The measure-scope dispatch: a device scope parses in the device's form.
    EXPECT_EQ(store.parse_signal(vo::measure_scope(vo::measure_scope::evDevice, "m1"), "w:").kind,
              vo::evDevicePower);
    vo::signal unparsed;
    unparsed.name = "m1";
    unparsed.member = "m:vto";
    unparsed.kind = vo::evUnparsedDeviceSignal;
    // The signal is rewritten in place: its member "m:vto" is read as a reference in the scope of
    // device m1, leaving the model parameter kind and the bare member "vto".
    store.clarify_signal(unparsed);
    EXPECT_EQ(unparsed.kind, vo::evDeviceModelParameter);
    EXPECT_EQ(unparsed.member, "vto");
}

TEST(measure_storage, only_the_names_still_unbound_are_bound) {
    vo::collection owner;
    vo::measurements& store = owner.measurements;
    // The values 1, 2 and 4 give every combination its own sum, so a wrong result shows which cell
    // was missed or read by mistake.
    store.get_measure_storage("m1")->set_double(1.0);
    store.get_measure_storage("m2")->set_double(2.0);
    store.get_measure_storage("m3")->set_double(4.0);
    struct row {
        char const* text;
        char const* bound_before; // the measure whose name the caller bound to 100, or ""
        double value;
        // What the resolve returns: true when no measure cell is left to read. "MEAS(m1)*2" is
        // fixed once m1 is bound to 100, giving 200, but with m2 bound in the sum of three, m1 and
        // m3 are still read: 1 + 100 + 4 = 105.
        bool fixed;
    };
    row const rows[] = {
        {"3*2", "", 6.0, true},
        {"MEAS(m1)*2", "", 2.0, false},
        {"MEAS(m1)*2", "m1", 200.0, true},
        {"MEAS(m1)+MEAS(m2)", "", 3.0, false},
        {"MEAS(m1)+MEAS(m2)", "m1", 102.0, false},
        {"MEAS(m1)+MEAS(m2)", "m2", 101.0, false},
        {"MEAS(m1)+MEAS(m2)+MEAS(m3)", "m2", 105.0, false},
        {"MEAS(m1)+MEAS(m2)+MEAS(m3)", "", 7.0, false},
    };
    // Both overloads must agree on every row, since a measure's name does not depend on the scope.
    // Each round builds a new expression, because binding changes it.
    for (bool const scoped : {false, true}) {
        for (row const& r : rows) {
            SCOPED_TRACE(std::string(r.text) + " bound " + r.bound_before +
                         (scoped ? " (in x1)" : " (top)"));
            granite::expression e(r.text);
            std::string const suffix = r.bound_before;
            // Every name ends with an empty suffix, so rows that bind nothing beforehand have to
            // skip this search.
            if (!suffix.empty()) {
                std::vector<std::string> names;
                for (auto const& [name, p] : e.get_params()) {
                    // The expression's own name for the variable is found by its ending, which
                    // works as long as no measure name in a row is the ending of another.
                    if (name.ends_with(suffix)) {
                        names.push_back(name);
                    }
                }
                // This stops the test before front() is called on an empty list, and it also rules
                // out binding an ambiguous match.
                ASSERT_EQ(names.size(), 1U);
                // The names were collected first, so the parameters are not changed while the loop
                // above walks them. The resolve must then leave this 100 alone instead of binding
                // the variable to the measure's cell.
                e.set_variable(names.front(), 100.0);
            }
            bool const fixed =
                scoped ? store.resolve_expression(
                             vo::measure_scope(vo::measure_scope::evSubcircuit, "x1"), e, "m")
                       : store.resolve_expression(e, "m");
            EXPECT_EQ(fixed, r.fixed);
            EXPECT_EQ(e.eval()->get_double(), r.value);
            // Names bound by the caller and names bound by the store must both count as resolved
            // afterwards.
            for (auto const& [name, p] : e.get_params()) {
                EXPECT_TRUE(p.is_resolved()) << name;
            }
        }
    }
}
