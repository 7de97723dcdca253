// Laplace sources: a controlled source whose output is a transfer function H(s) applied to its
// control quantity (a node voltage, a voltage difference or a branch current). The table row
// "laplace" leads to function_laplace::create_function, which picks the form:
//   - coefficient lists ("dim_num", ...): the state-space form, exact in every analysis;
//   - option "laplace" = "fitting" (the default): the state-space form fitted from "rhs" by the
//     external fitting program, or the convolution form when no exact fit can be had;
//   - "fft": the FFT convolution form; anything else: the convolution form.
//
// Calling order (a nonlinear controlled source): setup_control_inputs once; eval_function /
// eval_function_rhs per Newton iteration; evaluate_ac per small-signal point (status evOwnAc);
// accept_timepoint per accepted time point.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/circuit/integration.h"
#include "voltaic/sources/fft_engine.h"
#include "voltaic/sources/function.h"

#include <granite/params/scope.h>

#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace voltaic::devices {

class VOLTAIC_SOLVER_API function_laplace : public function {
public:
    static function* create_function(granite::circuit::expansion::function const& record,
                                     granite::circuit::flattened& circuit);

    function_laplace() : function(evLaplace) {}
    explicit function_laplace(granite::circuit::expansion::function const&) : function(evLaplace) {}

    // The function's own copy of the parameters.
    void init_function(granite::scope const& scope);

    [[nodiscard]] double get_result() const override;
    // Binds "lhs" (v(a), v(a,b) or i(vx)) to the control values and keeps it as "ctrl".
    void setup_control_inputs(granite::status& status, value_array& values, deriv_array& derivs,
                              std::vector<std::string>& voltage_names,
                              std::vector<std::string>& current_names,
                              device_cross& cross) override;
    [[nodiscard]] double eval_function(device_input const& input, value_array const& values,
                                       deriv_array& derivs) override;
    [[nodiscard]] double eval_function_rhs(device_input const& input,
                                           value_array const& values) override;
    // H(j 2 pi f) into the cells: +H for v(a) and i(vx), +H and -H for v(a,b).
    void evaluate_ac(device_input const& input, deriv_array& re, deriv_array& im) override;
    // Hands the accepted control value to the form.
    void accept_timepoint(double time, value_array const& values, double count,
                          device_cross& cross) override;
    [[nodiscard]] std::size_t get_func_mem_size() const override;

    // H(s) of the form.
    [[nodiscard]] virtual std::complex<double> eval_laplace_ac(std::complex<double> s);
    // The control set-up of every Laplace form: splits the scope's "lhs" into control names,
    // binds it to the owner's control values and stores it as "ctrl"; a missing "lhs" or
    // unresolved names raise the status.
    static void bind_control(function& owner, granite::scope& scope,
                             std::vector<std::string>& voltage_controls,
                             std::vector<std::string>& current_controls, granite::status& status,
                             value_array& values, deriv_array& derivs,
                             std::vector<std::string>& voltage_names,
                             std::vector<std::string>& current_names);
    // Accepts a time point with its control value.
    virtual void accept_timepoint(double time, double control);

    granite::scope parameters;
    double result = 0.0;
    std::vector<std::string> voltage_controls; // "nv:" names
    std::vector<std::string> current_controls; // "bi:" names

protected:
    // The present control value: the scope's "ctrl" evaluated.
    [[nodiscard]] double control_value();
    // Writes a slope into the derivative cells with the sign pattern of evaluate_ac.
    void write_slope(deriv_array& derivs, double slope) const;
    // H(s) from "rhs" with s bound: a real r reads as r + 0j, anything else as 0.
    [[nodiscard]] std::complex<double> eval_rhs(std::complex<double> s);
};

// The convolution form: on the first transient evaluation H is sampled along the imaginary axis
// and turned into an impulse response h by an inverse FFT; afterwards the output is the
// operating-point output plus the convolution of h with the change of the control input since
// time 0, over a stored, linearly interpolated history of the input. The span of h follows the
// slowest time constant of H and its point count the band of H (sampling stops well above the
// highest frequency where H still carries a thousandth of its peak).
class VOLTAIC_SOLVER_API function_laplace_convolution : public function_laplace {
public:
    // The integrand h(t - x) * (u(x) - u(0)).
    class integration_kernel : public solver::intfunc_base {
    public:
        double eval(double x) override;
        void set_t_now(double t) { t_now = t; }
        void set_time_vec_ptr(std::vector<double> const* v) { times = v; }
        void set_input_vec_ptr(std::vector<double> const* v) { inputs = v; }
        void set_vec_len(std::uint64_t n) { present = n; }
        void set_inv_lap_len(std::uint64_t n) { points = n; }
        void set_t_span(double t) { span = t; }
        void set_inv_lap_vec(std::vector<double> const* v) { response = v; }

        double t_now = 0.0;
        std::vector<double> const* times = nullptr;
        std::vector<double> const* inputs = nullptr;
        std::uint64_t present = 0;
        std::uint64_t points = 0;
        double span = 0.0;
        std::vector<double> const* response = nullptr;

        [[nodiscard]] double response_at(double lag) const;
        [[nodiscard]] double input_at(double x) const;
    };

    explicit function_laplace_convolution(granite::circuit::expansion::function const& record);

    [[nodiscard]] double eval_function(device_input const& input, value_array const& values,
                                       deriv_array& derivs) override;
    [[nodiscard]] double eval_function_rhs(device_input const& input,
                                           value_array const& values) override;
    [[nodiscard]] std::size_t get_self_size() const override;
    [[nodiscard]] std::size_t get_func_mem_size() const override;
    // H(s) - D, D the value H settles to at very high frequency (0 until the first transient).
    [[nodiscard]] std::complex<double> eval_laplace_ac(std::complex<double> s) override;
    void accept_timepoint(double time, double control) override;
    using function_laplace::accept_timepoint;

    // H(j 2 pi f), D not subtracted.
    [[nodiscard]] std::complex<double> eval_freq(double f);
    // The output at t > 0 for the present control value u.
    void eval(double t, double u);
    using function::eval;
    void eval_dc(double u);
    // Computes D, the span and the impulse response (once).
    void prepare_transform();

    std::uint64_t point_count = 1024;
    std::vector<double> response;
    std::uint64_t history_count = 0;
    std::uint64_t history_capacity = 10000;
    std::vector<double> history_times;
    std::vector<double> history_inputs;
    bool transform_pending = true;
    double high_frequency = 0.0; // D
    double span = 0.0;           // s
    std::unique_ptr<integration_kernel> kernel;
    std::unique_ptr<solver::integration> integrator;
    double slope = 0.0;
    double op_output = 0.0;
    fft_engine fft;
    double frequency_step = 1e7; // Hz

private:
    // The lowest frequency (Hz) at which H has moved by 1% of its peak from H(0), and the
    // highest at which |H - D| still reaches a thousandth of the peak.
    void measure_band(double& low, double& high, double& peak);
};

// The state-space form: H = N(s)/D(s) realised as an input chain (u and its derivatives) and an
// internal chain (w = u / D and its derivatives) tied by one constraint, integrated with the
// step's integration coefficients, exact at DC and in small-signal analyses.
class VOLTAIC_SOLVER_API function_laplace_statespace : public function_laplace {
public:
    // The coefficient form: "dim_num", "dim_den", "n<k>", "d<k>", "ctrlp" [, "ctrln"]; a missing
    // one sets evCreateFailed.
    explicit function_laplace_statespace(granite::circuit::expansion::function const& record);
    // The fitted form: evCreateFailed when no exact fit can be had.
    function_laplace_statespace(granite::circuit::expansion::function const& record,
                                granite::circuit::flattened& circuit);

    [[nodiscard]] double eval_function(device_input const& input, value_array const& values,
                                       deriv_array& derivs) override;
    [[nodiscard]] double eval_function_rhs(device_input const& input,
                                           value_array const& values) override;
    [[nodiscard]] std::size_t get_self_size() const override;
    [[nodiscard]] std::size_t get_func_mem_size() const override;
    [[nodiscard]] std::complex<double> eval_laplace_ac(std::complex<double> s) override;
    void accept_timepoint(double time, double control) override;
    using function_laplace::accept_timepoint;

    // Asks the fitting program for N and D (false: none, or not exact).
    bool compile_sparameter_file(granite::circuit::expansion::function const& record,
                                 granite::circuit::flattened& circuit);
    void laplace_init_flow();
    void laplace_pre();
    void eval_tran_op(double u);
    void laplace_load_mat_tranop(double u);
    void eval_tran_normal(double u, double const* c);
    void laplace_load_mat_tran(double u);
    void laplace_update_q_tran(double u);
    void laplace_update_q_inittran(double u);
    // (re + j im) / (c + j d) in place by Smith's method; a zero numerator gives 0.
    static double dc_div_eqn(double& re, double& im, double c, double d);

    double c0 = 0.0;
    double c1 = 0.0;
    double c2 = 0.0;
    std::vector<double> coefficients;   // Z numerator, then n denominator, ascending powers
    std::int32_t numerator_count = 0;   // Z
    std::int32_t denominator_count = 0; // n
    std::int32_t split = 1;             // f
    std::int32_t states = 0;            // S
    std::vector<double> x, x1, x2, x3;
    double last_control = 0.0;
    double gB = 0.0;
    double gA = 0.0;
    std::vector<double> A, B;
    std::int32_t largest_states = 0;
    bool first_acceptance = true;
    std::vector<double> a, b;
    std::vector<std::complex<double>> p, r;
    bool fitted = false;

private:
    // What the fitting program returned (fitted form): the polynomials and the pole count.
    std::vector<double> numerators_;
    std::vector<double> denominators_;
    std::uint64_t poles_ = 0;
};

} // namespace voltaic::devices
