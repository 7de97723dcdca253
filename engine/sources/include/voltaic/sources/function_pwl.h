// The piecewise-linear source function. One class serves the definitions "pwl_waveform"
// (value against time), "pwl" (a model's table against control inputs), "pwl_model" (the diode
// table), "table" (a table against an input expression) and "pwl_smooth" (a rounded limiter).
//
// The waveform form: points (t_i, v_i) with strictly increasing times, shifted by `delay`,
// optionally repeated with the period t_{n-1}. Before its first point it holds v_0, after its
// last v_{n-1}; between points it interpolates linearly. The search for the segment starts at
// the segment of the last evaluation, so a transient's increasing times cost a few comparisons.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/sources/breakpoints.h"
#include "voltaic/sources/function.h"

#include <granite/params/expression.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace granite {
class scope;
}

namespace voltaic::devices {

class pwl_model;

class VOLTAIC_SOLVER_API function_pwl : public function {
public:
    // Bits of `pwl_forms`.
    enum et_form : std::uint32_t {
        evWaveformForm = 1U << 0,
        evModelForm = 1U << 1,
        evDiodeTableForm = 1U << 2,
        evTableForm = 1U << 3,
    };

    static function* create_function(granite::circuit::expansion::function const& record,
                                     granite::circuit::flattened& circuit);
    // Reads the form its definition name selects; a failure sets evCreateFailed.
    explicit function_pwl(granite::circuit::expansion::function const& record);
    function_pwl(function_pwl const&) = delete;
    function_pwl& operator=(function_pwl const&) = delete;
    ~function_pwl() override;

    // The waveform form's parameters: "num_points" with "t<i>", "v<i>", or a text "file", or a
    // "punch" file with "signame" (both or neither, PWLFUN-13); "periodic", "delay". False when
    // the waveform cannot be made (PWLFUN-7 for a count below 1, PWLFUN-30 without points).
    bool init_function_waveform(granite::scope const& scope);
    // Reads time/value pairs from a text file (blanks, tabs, commas separate; "*" or ";" start a
    // comment; leading "+" marks are ignored); the number of pairs, 0 on failure: PWLFUN-17
    // (file) when it cannot be opened, PWLFUN-18 (token, file) for each token that is no number.
    std::int32_t init_function_waveform_from_file(std::string const& file_name);
    // Reads one waveform of a punch file, whole or in the window [begin, end] (a bound <= 0
    // is open), keeping the file's times; its number of points, 0 on failure: PWLFUN-14 (error,
    // file) when the file cannot be opened, PWLFUN-15 (error, signal, file) without the waveform.
    std::int32_t init_function_waveform_from_punch(std::string const& file_name,
                                                   std::string const& signal_name,
                                                   double window_begin, double window_end);
    // Appends a point: a second point at the last time is dropped, and a third equal value in
    // a row replaces the middle one.
    void add_data(double t, double v);

    // A periodic waveform must end after time 0 (PWLFUN-31): its last time is the period.
    [[nodiscard]] bool check_error(std::string const& device_name,
                                   granite::language::et_id dialect) override;
    // Every point before the stop time, in analysis time, through the scheduler: periodic
    // waveforms recur every period.
    void get_breakpoints(analysis::breakpoints& list, device_input const& input,
                         granite::circuit::id const& owner) override;
    void print_parameters() const override;
    [[nodiscard]] double eval(double time) override;
    using function::eval;
    // (slope at time 0 over the minimum step, some segment shorter than the minimum step).
    [[nodiscard]] std::pair<double, bool> check_tran_init(device_input const& input) override;
    [[nodiscard]] std::size_t get_self_size() const override;
    [[nodiscard]] std::size_t get_func_mem_size() const override;
    // Times strictly increasing: each pair that is not sends PWLFUN-2 (t_i, t_i+1, owner).
    [[nodiscard]] bool error_check() override;

    // ---- the table-based forms -----------------------------------------------------------
    // "table": an input expression of controls through a table of "val1_<i>"/"data_<i>" points
    // held at its ends, with rounded corners ("delta", else the option "pwl_smooth").
    bool init_function_table(granite::circuit::expansion::function const& record);
    // "pwl_smooth": the line of slope "coeff" limited to ["min", "max"], its corners rounded
    // over "delta" (at most 0.5); "abs" "on" gives the magnitude. PWLFUN-8 without
    // "dimension", PWLFUN-9 for 3 or more, FUNCTION-14 without "abs" or a negative node,
    // PWLFUN-32 for a slope of 0.
    bool init_function_pwlsmooth(granite::circuit::expansion::function const& record);
    // "pwl": a named model's table of one or two controls times "scale"; PWLFUN-10 without
    // "model".
    bool init_function_pwlmodel(granite::circuit::expansion::function const& record);
    // "pwl_model": the diode's table from the function's own parameters.
    bool init_function_pwlmodel_noname(granite::circuit::expansion::function const& record);

    // The model's value flags an input beyond the table.
    [[nodiscard]] bool is_limited() const override;
    // One, two or three inputs through the model times scale; any other count gives 0.
    [[nodiscard]] double eval(std::vector<double> const& x) override;
    [[nodiscard]] double eval(double x, double y);
    [[nodiscard]] double eval(double x, double y, double z);
    [[nodiscard]] double integral(double x) override;
    [[nodiscard]] double get_result() const override;
    [[nodiscard]] double get_last_accepted_result() const override;
    // The table segment of the last evaluation differs from that of the last accepted point.
    [[nodiscard]] bool is_branch_changed() const override;
    void setup_control_inputs(granite::status& status, value_array& values, deriv_array& derivs,
                              std::vector<std::string>& voltage_names,
                              std::vector<std::string>& current_names,
                              device_cross& cross) override;
    [[nodiscard]] double eval_function(device_input const& input, value_array const& values,
                                       deriv_array& derivs) override;
    [[nodiscard]] double eval_function_rhs(device_input const& input,
                                           value_array const& values) override;
    void accept_timepoint(double time, value_array const& values, double count,
                          device_cross& cross) override;
    void eval_cross(cross_xdata& x, double* values, granite::expression_value const& last) override;
    // The model's derivative by input k (1 or 2) times scale; without a model evCreateFailed.
    [[nodiscard]] double get_derivative(std::uint64_t k);
    // The table form's value at x, with the segment as its branch record.
    granite::expression_value const& eval_table(double x);

    [[nodiscard]] double eval_pwl_source(double time);
    [[nodiscard]] double dvdt_pwl_source(double time);
    // The model's slope at the input of its last evaluation times scale; 0 without a model.
    [[nodiscard]] double get_dydx1() const;

    double delay = 0.0; // s
    double scale = 1.0;
    bool periodic = false;
    std::uint64_t segment_hint = 0;
    std::uint32_t pwl_forms = 0;
    std::vector<std::pair<double, double>> points; // (s, value)
    std::unique_ptr<pwl_model> model;
    std::uint64_t dimension = 0;
    std::vector<std::string> node_controls;
    std::vector<std::string> branch_controls;
    granite::expression input;                // the table form's input expression
    granite::expression_value last_accepted;  // table form: result at the last accepted point
    granite::expression_value current_result; // table form: result of the last evaluation
    double input_value = 0.0;
    deriv_array input_derivatives; // of the input expression, one per control
    bool absolute = false;         // the smooth form returns the magnitude
    analysis::breakpoint_scheduler_periodic scheduler;

private:
    // x = t - delay folded into the first period; (x, past the last point).
    [[nodiscard]] double local_time(double time) const;
    [[nodiscard]] std::uint64_t find_segment(double x);
};

} // namespace voltaic::devices
