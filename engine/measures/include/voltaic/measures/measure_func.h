// The base of every measure that follows one signal over a window of the sweep. It holds the
// signal expression and the cell its value lands in, the window control, and dispatches every
// point to one of four phase operations that a kind implements:
//
//   standby  no window open          begin   the point at which a window opens
//   evaluate each further point      end     the point at which the window closes
//
//   auto* m = new my_kind(name);                  // a kind passes its function name
//   m->populate_measure_func(where, parameters);  // "args_sig", "args_units", the control
//   store.save_measure(m);                        // binds the signal (resolve_storage)
//   m->evaluate(point) ... m->finalize(point);    // by the store
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure.h"
#include "voltaic/measures/measure_trigger.h"

#include <granite/params/expression.h>
#include <granite/params/expression_value.h>

#include <memory>

namespace granite {
class scope;
}

namespace voltaic::output {

class measure_control;
class result_header;

class VOLTAIC_SOLVER_API measure_func : public measure {
public:
    // The result type a kind declares; it is kept and copied and decides nothing here.
    enum et_result_type : std::int32_t { evResultUnset = 4 };
    // Why a measure has no result.
    enum et_error_type : std::int32_t { evUntriggered = 0, evEvaluationError = 1 };
    // The states of the signal expression.
    enum et_signal_state : std::int32_t {
        evSignalEveryPoint = 0,
        evSignalConstant = 1, // evaluate once more and latch its truth
        evSignalEvaluated = 2,
        evSignalTrue = 3,
        evSignalNone = 4, // no signal, or latched false
    };

    measure_func() : measure_func(std::string()) {}
    explicit measure_func(std::string measure_name);
    measure_func(std::string measure_name, std::int32_t kind_result_type, std::string function);
    // The control is shared with the copy: window state is common to a measure and its copies.
    measure_func(measure_func const& other);
    measure_func& operator=(measure_func const&) = delete;
    ~measure_func() override;

    void resolve_storage(measurements& store) override;
    // The signal, then the control and one phase operation.
    [[nodiscard]] granite::status evaluate(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    [[nodiscard]] virtual granite::status evaluate_standby_func(sweep_point const& point);
    [[nodiscard]] virtual granite::status evaluate_begin_func(sweep_point const& point);
    [[nodiscard]] virtual granite::status evaluate_func(sweep_point const& point);
    [[nodiscard]] virtual granite::status evaluate_end_func(sweep_point const& point);
    // Binds the control, numbers an unnumbered measure and binds the signal's variables.
    virtual void resolve_func_storage(measurements& store);
    virtual void resolve_control_storage(measurements& store);
    // Evaluates the signal into signal_cell (latching a constant signal's truth once).
    virtual void evaluate_sig_expr() final;
    // Advances the control and runs the phase operation its state asks for; a finished
    // measure runs nothing.
    [[nodiscard]] virtual granite::status evaluate_measure_control(sweep_point const& point) final;

    // Fills the measure from its statement's parameters: the signal ("args_sig"), the scope,
    // the control (always made) and the units ("args_units", a text of the statement itself).
    void populate_measure_func(measure_scope const& where, granite::scope const& parameters);
    // Fills the expression from a parameter of the statement itself (a text, an expression or
    // a number written with 17 digits); false, leaving it untouched, when it is absent.
    bool populate_signal_expr(std::string const& parameter, granite::expression& e,
                              granite::scope const& parameters) const;
    // The control of the measure's window, named after the measure, with the triggers the
    // statement describes ("trigger_on...", "trigger_off...") and its recurrence
    // ("trigger_recurrence_count"); made also when the statement names no trigger.
    [[nodiscard]] std::shared_ptr<measure_control>
    create_measure_control(measure_scope const& where, granite::scope const& parameters) const;
    // The trigger of that prefix ("trigger_on" or "trigger_off") from the statement's own
    // parameters; null when it holds none of the prefix's nine parameters.
    [[nodiscard]] std::unique_ptr<measure_trigger>
    create_trigger(std::string const& prefix, measure_scope const& where,
                   granite::scope const& parameters) const;
    // Sets one of the trigger's settings ("_gp", "_sig_h", "_sig_l", "_td", "_at") from the
    // statement parameter of that full name: a number into its cell, an expression or a text
    // to evaluate at the first point; "final" for "_at" means the end of the analysis.
    // Nothing when the statement does not hold it or holds another type.
    static void set_trigger_parameter(measure_trigger& trigger, granite::scope const& parameters,
                                      std::string const& parameter,
                                      measure_trigger::et_param which);
    // Publishes a result at finalize: "output::measure_result" (and, for monte_carlo,
    // "output::monte_carlo_run_output") with the measure's run and output; a single result is
    // printed on "vlt/stdout_string" when "cml::print_measures" is on. A measure whose start
    // trigger never fired (and does not wait for the end) publishes nothing and prints its
    // untriggered line instead. A waveform result gets the sweep's name and units, any result
    // the measure's units as "yunits" unless it has them.
    void send_measure_result(measure_result& r, bool monte_carlo);
    // The waveform column of a kind that publishes its running result, when the measure is
    // output: a new sub-number of its result at each call, the statement's units or else
    // fallback_units, and the attribute "measure_type"; null when not output. The caller may
    // add attributes to the column until it appends another.
    result_header* add_waveform_column(header& h, std::string const& fallback_units);
    // The running result's value at this point under that column, when output.
    void add_waveform_value(measure_values& values, granite::expression_value const* cell) const;
    // Prints "*MEASURE ERROR*" with the reason's text for a result the measure does not have.
    void send_measure_without_result(std::string const& result_name, et_error_type reason) const;
    // "*MEASURE ERROR*" with the evaluation error's text.
    void report_missing_result() const override;
    [[nodiscard]] static char const* get_error_text(std::int32_t reason);
    // The control has a start trigger that never fired and does not wait for the end.
    [[nodiscard]] bool is_untriggered() const;

    // y at x on the line through (x1, y1) and (x2, y2): y2 at x2 or when x1 = x2.
    [[nodiscard]] static double interpolate_double_value(double x, double x1, double y1, double x2,
                                                         double y2) {
        if (x == x2 || x1 == x2)
            return y2;
        return y1 + (x - x1) * (y2 - y1) / (x2 - x1);
    }

    // Sets the signal from a text, marked present, as a statement's "args_sig" would.
    void set_signal_expression(std::string const& text);
    // The real value of the signal at this point; 0 when the cell holds no real number.
    [[nodiscard]] double get_signal_value() const;

    // What a point reads stands last, next to the kinds' own members.
    granite::expression signal_expression;
    std::int32_t result_type = evResultUnset;
    std::string function_name = "--unset--";
    std::shared_ptr<measure_control> control;
    granite::expression_value signal_cell;
    std::int32_t signal_state = evSignalNone;
    std::int32_t window_phase = 0; // 1: begin has run and end has not
    bool finished = false;         // set by the kind; nothing runs again
    bool has_signal = false;
    bool square_source = false;
    // Set when the storage is resolved: the control has no trigger, so its window stays open
    // from the first point to the last.
    bool open_to_last_point = false;
    // The store's cell when the signal is one plain variable (v(out)), or the square of one
    // (square_source): copied (squared) at each point instead of running the expression. Null
    // otherwise.
    granite::expression_value const* signal_source = nullptr;
};

} // namespace voltaic::output
