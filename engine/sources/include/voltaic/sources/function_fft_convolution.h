// The FFT convolution form of a Laplace source: the control input's history is sampled on a
// uniform grid, its transform is multiplied by H(j 2 pi f) on the matching frequency grid and
// transformed back; the output at the present time is read from that result. In DC (and at
// time 0) the value is the input times Re H(0).
//
// The input is taken to have held its value at time 0 since long before (the operating point),
// so the samples carry its change from that value and the held part enters through H(0).
//
// Every transient evaluation redoes the whole convolution, so the cost grows with the sampled
// history until the sampling step grows (by 1.5 at a time) to hold the history within half the
// largest transform. So the present sample always lies inside the transform, and once the
// largest transform is in use its padding is at least as long as the history, which keeps the
// transform's periodic images of the history away from the present.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/sources/fft_engine.h"
#include "voltaic/sources/function.h"

#include <granite/params/scope.h>

#include <complex>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace voltaic::devices {

// How a convolution reaches its transfer function and its control expression.
class VOLTAIC_SOLVER_API transfer_function {
public:
    transfer_function() = default;
    transfer_function(transfer_function const&) = default;
    transfer_function& operator=(transfer_function const&) = default;
    virtual ~transfer_function();

    // The real value of the named expression; 0 here.
    [[nodiscard]] virtual double eval_expression(std::string const& name);
    // H at a frequency in hertz; 0 here.
    [[nodiscard]] virtual std::complex<double> eval_freq(double hertz);
    [[nodiscard]] virtual double get_fmax() const; // -1: no bound
    [[nodiscard]] virtual double get_fmin() const; // -1: no bound
    [[nodiscard]] virtual std::string get_id() const;
};

// H as the expression "rhs" in s of a copy of the Laplace source's parameters.
class VOLTAIC_SOLVER_API laplace_transfer_function : public transfer_function {
public:
    explicit laplace_transfer_function(granite::scope const& scope) : parameters(scope) {}

    [[nodiscard]] double eval_expression(std::string const& name) override;
    // "rhs" at s = j 2 pi f: a real r reads as r + 0j, anything else as 0.
    [[nodiscard]] std::complex<double> eval_freq(double hertz) override;

    granite::scope parameters;
};

class VOLTAIC_SOLVER_API function_fft_convolution : public function {
public:
    explicit function_fft_convolution(granite::circuit::expansion::function const& record);

    [[nodiscard]] double get_result() const override { return result; }
    [[nodiscard]] double get_last_accepted_result() const override { return last_accepted_result; }
    // True while the transform size in use grew since the last accepted point.
    [[nodiscard]] bool is_branch_changed() const override { return size_grew; }
    // Binds "lhs" (v(a), v(a,b) or i(vx)) to the control values and keeps it as "ctrl".
    void setup_control_inputs(granite::status& status, value_array& values, deriv_array& derivs,
                              std::vector<std::string>& voltage_names,
                              std::vector<std::string>& current_names,
                              device_cross& cross) override;
    [[nodiscard]] double eval_function(device_input const& input, value_array const& values,
                                       deriv_array& derivs) override;
    [[nodiscard]] double eval_function_rhs(device_input const& input,
                                           value_array const& values) override;
    // H(j 2 pi f) into the cells: +H, and -H for the second node of v(a,b).
    void evaluate_ac(device_input const& input, deriv_array& re, deriv_array& im) override;
    void accept_timepoint(double time, value_array const& values, double count,
                          device_cross& cross) override;
    void eval_cross(cross_xdata& x, double* values, granite::expression_value const& last) override;
    [[nodiscard]] std::size_t get_self_size() const override { return sizeof(*this); }

    using function::eval;
    // The transient output at time t for the control input x.
    double eval(double t, double x);
    // The DC output; the slope becomes Re H(0).
    double eval_dc(double x);
    // Makes (t, x) the last accepted history point.
    void accept_timepoint(double t, double x);

    // The transform size for a count of input samples: the first candidate above count + 1,
    // else the largest size, never below the size in use.
    [[nodiscard]] std::uint64_t get_nfft_from_length(std::uint64_t count) const;
    void prepare_fft_numbers();
    void sampling_input_waveform();
    void sampling_input_waveform_from(double time);
    void sampling_transfer_function();
    void convolution(std::vector<double> const& input, std::vector<double>& output);

    double sampling_frequency = 1e12; // Hz
    double sampling_step = 1e-12;     // s; only grows
    double last_accepted_time = 0.0;
    double result = 0.0;
    double last_accepted_result = 0.0;
    double last_accepted_input = 0.0;
    double slope = 0.0; // d output / d control input
    std::uint64_t smallest_size = 8192;
    std::uint64_t largest_size = 65536;
    std::uint64_t transform_size = 8192; // never decreases
    bool size_grew = false;
    std::map<double, double> history;  // accepted points and at most one tentative one after them
    std::vector<double> input_samples; // at 0, step, 2 step, ...
    std::vector<double> output_samples;
    std::vector<std::complex<double>> transfer_samples;
    fft_engine fft;
    std::unique_ptr<transfer_function> transfer;
    std::vector<std::string> voltage_controls;  // "nv:" names
    std::vector<std::string> current_controls;  // "bi:" names
    std::vector<std::uint64_t> transform_sizes; // candidates, smallest first

private:
    // The sampling frequency the transfer samples were taken at (0: none yet).
    double transfer_frequency_ = 0.0;
    std::vector<std::complex<double>> spectrum_;
    // The samples hold the input's change from its value at time 0, which enters through
    // Re H(0): the circuit has sat at its operating point since long before 0, so the
    // convolution must not see the input switch on at 0.
    double op_input_ = 0.0;
    double dc_gain_ = 0.0;
    bool dc_gain_known_ = false;
    // The control input at the present control values.
    [[nodiscard]] double control_input();
    // Output, slope and derivative cells at the present control values.
    double evaluate(device_input const& input, deriv_array* derivs);
    // Drops the history point after the last accepted time, if any.
    void drop_tentative();
    // Restarts the samples from the history point at time 0 (made 0 when there is none).
    void restart_samples();
};

} // namespace voltaic::devices
