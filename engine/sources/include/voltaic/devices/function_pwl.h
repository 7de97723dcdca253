// The piecewise-linear source function. One class serves the definitions "pwl_waveform"
// (value against time), "pwl" (a model's table against control inputs), "pwl_model" (the diode
// table), "table" (a table against an input expression) and "pwl_smooth" (a rounded limiter).
//
// The waveform form: points (t_i, v_i) with strictly increasing times, shifted by `delay`,
// optionally repeated with the period t_{n-1}. Before its first point it holds v_0, after its
// last v_{n-1}; between points it interpolates linearly. The search for the segment starts at
// the segment of the last evaluation, so a transient's increasing times cost a few comparisons.
#pragma once

#include "voltaic/analysis/breakpoints.h"
#include "voltaic/devices/function.h"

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

class function_pwl : public function {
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
    // Appends a point: a second point at the last time is dropped, and a third equal value in
    // a row replaces the middle one.
    void add_data(double t, double v);

    // A periodic waveform must end after time 0 (PWLFUN-31): its last time is the period.
    [[nodiscard]] bool check_error(std::string const& device_name, granite::language::et_id dialect) override;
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
    double model_slope = 0.0; // the model's slope at its last evaluation
    analysis::breakpoint_scheduler_periodic scheduler;

private:
    // x = t - delay folded into the first period; (x, past the last point).
    [[nodiscard]] double local_time(double time) const;
    [[nodiscard]] std::uint64_t find_segment(double x);
};

} // namespace voltaic::devices
