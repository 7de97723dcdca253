/*
 * Computes the output of a source defined by a transfer function H(s): in DC as input times H(0),
 * in AC as H at the given frequency, and in transient by convolution through an FFT. For the
 * transient case the control input is kept as a history of time points, resampled on a uniform
 * grid, transformed, multiplied by samples of H and transformed back. The newest history entry is
 * tentative until accept_timepoint confirms it, and a new evaluation replaces it. The grid step is
 * stretched and the transform enlarged as the history lengthens, and H is then sampled again.
 */
#include "voltaic/sources/function_fft_convolution.h"

#include "voltaic/base/device_input.h"
#include "voltaic/sources/device_cross.h"
#include "voltaic/sources/function_laplace.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/params/expression.h>
#include <granite/util/math.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace voltaic::devices {

namespace {
constexpr double two_pi = 6.283185307179586;
} // namespace

// ---- transfer functions ---------------------------------------------------------------------

transfer_function::~transfer_function() = default;
double transfer_function::eval_expression(std::string const&) {
    return 0.0;
}
std::complex<double> transfer_function::eval_freq(double) {
    return {0.0, 0.0};
}
double transfer_function::get_fmax() const {
    return -1.0;
}
double transfer_function::get_fmin() const {
    return -1.0;
}
std::string transfer_function::get_id() const {
    return "0";
}

// A missing parameter, or an expression whose value is not real, reads as 0.0; a plain parameter
// is returned without evaluation.
double laplace_transfer_function::eval_expression(std::string const& name) {
    auto const* entry = parameters.find_entry(name);
    if (entry == nullptr) {
        return 0.0;
    }
    if (!entry->is_expression()) {
        return parameters.get_double(name);
    }
    auto const* v = parameters.get_expression(*entry).eval(0);
    return v->is_real() ? v->get_double() : 0.0;
}

std::complex<double> laplace_transfer_function::eval_freq(double hertz) {
    auto* entry = parameters.find_entry("rhs");
    if (entry == nullptr || !entry->is_expression()) {
        return {0.0, 0.0};
    }
    auto& rhs = parameters.get_expression(*entry);
    // The steady-state response is H at s = j 2 pi f, so 0 Hz gives the DC gain and a negative
    // frequency is valid input.
    rhs.set_variable("s", std::complex<double>(0.0, two_pi * hertz));
    auto const* v = rhs.eval_all();
    if (v->is_complex())
        return v->get_complex();
    if (v->is_real())
        return {v->get_double(), 0.0};
    return {0.0, 0.0};
}

// ---- the function ---------------------------------------------------------------------------

function_fft_convolution::function_fft_convolution(
    granite::circuit::expansion::function const& record)
    : function(evFftConv),
      transfer(std::make_unique<laplace_transfer_function>(record.parameters)) {
    prepare_fft_numbers();
    status |= evOwnAc | evNeedCross;
}

// Candidates double from smallest_size and stop below largest_size; get_nfft_from_length falls
// back on the largest when none fits.
void function_fft_convolution::prepare_fft_numbers() {
    transform_sizes.clear();
    for (std::uint64_t n = smallest_size; n < largest_size; n *= 2)
        transform_sizes.push_back(n);
}

std::uint64_t function_fft_convolution::get_nfft_from_length(std::uint64_t count) const {
    std::uint64_t n = largest_size;
    for (std::uint64_t candidate : transform_sizes) {
        // The size must exceed the sample count by at least two: 1022 samples fit a candidate of
        // 1024, 1023 do not.
        if (candidate > count + 1) {
            n = candidate;
            break;
        }
    }
    // Not going below the current size keeps the sampled H usable when rejected steps shorten the
    // history.
    return std::max(n, transform_size);
}

void function_fft_convolution::setup_control_inputs(granite::status& status_out,
                                                    value_array& values, deriv_array& derivs,
                                                    std::vector<std::string>& voltage_names,
                                                    std::vector<std::string>& current_names,
                                                    device_cross& /*cross*/) {
    // The scope the control expression is evaluated in is the transfer function's own.
    auto& scope = static_cast<laplace_transfer_function&>(*transfer).parameters;
    function_laplace::bind_control(*this, scope, voltage_controls, current_controls, status_out,
                                   values, derivs, voltage_names, current_names);
}

double function_fft_convolution::control_input() {
    return transfer->eval_expression("ctrl");
}

double function_fft_convolution::eval_dc(double x) {
    slope = transfer->eval_freq(0.0).real();
    return x * slope;
}

double function_fft_convolution::evaluate(device_input const& input, deriv_array* derivs) {
    double const x = control_input();
    if (input.analysis_kind == device_input::evTran && input.time > 0.0) {
        result = eval(input.time, x);
    } else {
        result = eval_dc(x);
    }
    // derivs is null when the call comes from eval_function_rhs, which wants the value alone. Two
    // voltage controls are the two nodes of a difference, so with a slope of 3 the cells get 3 and
    // -3.
    if (derivs != nullptr && *derivs) {
        auto put = [derivs](std::size_t i, double v) {
            (*derivs)[i].clear();
            (*derivs)[i].set_double(v);
        };
        if (!voltage_controls.empty() || !current_controls.empty())
            put(0, slope);
        if (voltage_controls.size() == 2)
            put(1, -slope);
    }
    return result;
}

double function_fft_convolution::eval_function(device_input const& input,
                                               value_array const& /*values*/, deriv_array& derivs) {
    return evaluate(input, &derivs);
}

double function_fft_convolution::eval_function_rhs(device_input const& input,
                                                   value_array const& /*values*/) {
    return evaluate(input, nullptr);
}

void function_fft_convolution::evaluate_ac(device_input const& input, deriv_array& re,
                                           deriv_array& im) {
    std::complex<double> const h = transfer->eval_freq(input.frequency);
    auto put = [&](std::size_t i, std::complex<double> v) {
        re[i].clear();
        re[i].set_double(v.real());
        im[i].clear();
        im[i].set_double(v.imag());
    };
    std::size_t const count = voltage_controls.size() + current_controls.size();
    for (std::size_t i = 0; i < count; ++i) {
        bool const second_node = voltage_controls.size() == 2 && i == 1;
        put(i, second_node ? -h : h);
    }
}

void function_fft_convolution::drop_tentative() {
    // At most one entry lies past the accepted time, because eval calls this before it stores a
    // new point; removing the last one is therefore enough.
    if (!history.empty() && std::prev(history.end())->first > last_accepted_time) {
        history.erase(std::prev(history.end()));
    }
}

void function_fft_convolution::accept_timepoint(double time, value_array const& /*values*/,
                                                double /*count*/, device_cross& cross) {
    cross.accept_history(time, cross.accepted_times);
    accept_timepoint(time, control_input());
}

void function_fft_convolution::accept_timepoint(double t, double x) {
    // The tentative point may sit at another time than the accepted one, so it is dropped first
    // and the accepted point written anew. result must still be the value evaluated for this
    // point, as it becomes the base of the next slope.
    drop_tentative();
    history[t] = x;
    last_accepted_time = t;
    last_accepted_input = x;
    last_accepted_result = result;
    size_grew = false;
}

void function_fft_convolution::eval_cross(cross_xdata& x, double* /*values*/,
                                          granite::expression_value const&) {
    x.same_branch = !is_branch_changed();
}

// Samples hold deviations from the value at time zero, the operating input, so the first is 0 by
// definition. try_emplace keeps a recorded point at zero and puts in a zero input when there is
// none.
void function_fft_convolution::restart_samples() {
    input_samples.clear();
    auto const [at_zero, added] = history.try_emplace(0.0, 0.0);
    op_input_ = at_zero->second;
    input_samples.push_back(0.0);
}

void function_fft_convolution::sampling_input_waveform() {
    double const last = history.empty() ? 0.0 : std::prev(history.end())->first;
    // The history is held within half the largest transform: the other half keeps the circular
    // transform from wrapping the start of the history onto the present.
    double const limit = static_cast<double>(largest_size / 2);
    bool grown = false;
    // Each pass stretches the step by half: with a limit of 1024 and a step of 1, a history of
    // 2000 needs 1.5 (reach 1536) and then 2.25 (reach 2304). The step has to be above zero for
    // this to end.
    while (last > limit * sampling_step) {
        sampling_step *= 1.5;
        grown = true;
    }
    if (grown) {
        sampling_frequency = 1.0 / sampling_step;
    }
    if (input_samples.empty() || grown) {
        restart_samples();
        sampling_input_waveform_from(0.0);
        return;
    }
    auto last_sample_time = [this] {
        return static_cast<double>(input_samples.size() - 1) * sampling_step;
    };
    // A rejected step cut the history back: samples beyond it go, earlier ones stay.
    while (input_samples.size() > 1 && last_sample_time() > last) {
        input_samples.pop_back();
    }
    sampling_input_waveform_from(last_sample_time());
}

void function_fft_convolution::sampling_input_waveform_from(double /*time*/) {
    if (history.empty()) {
        return;
    }
    double const last = std::prev(history.end())->first;
    // Sample times are index times step, so no rounding accumulates along the grid.
    for (auto i = input_samples.size(); static_cast<double>(i - 1) * sampling_step < last; ++i) {
        double const x = static_cast<double>(i) * sampling_step;
        // hi is the first recorded point at or after x. Past the end, the line through the last
        // two points is extended; a history of one point gives its constant value.
        auto hi = history.lower_bound(x);
        if (hi == history.end())
            --hi;
        if (hi == history.begin()) {
            if (std::next(hi) == history.end()) {
                input_samples.push_back(hi->second - op_input_);
                continue;
            }
            ++hi;
        }
        auto const lo = std::prev(hi);
        input_samples.push_back(
            granite::util::math::interp1(lo->first, lo->second, hi->first, hi->second, x) -
            op_input_);
    }
}

void function_fft_convolution::sampling_transfer_function() {
    std::uint64_t const n = transform_size;
    // H is sampled again whenever the size or the grid's frequency changed.
    if (!transfer || (transfer_samples.size() == n && transfer_frequency_ == sampling_frequency)) {
        return;
    }
    double const df = sampling_frequency / static_cast<double>(n);
    transfer_samples.clear();
    transfer_samples.reserve(n);
    // Bins follow the FFT order: 0 and the positive frequencies, then the negative ones. For n = 8
    // the multiples of df are 0, 1, 2, 3, -4, -3, -2, -1.
    for (std::uint64_t k = 0; k < n / 2; ++k)
        transfer_samples.push_back(transfer->eval_freq(static_cast<double>(k) * df));
    for (std::uint64_t k = n / 2; k > 0; --k)
        transfer_samples.push_back(transfer->eval_freq(-static_cast<double>(k) * df));
    transfer_frequency_ = sampling_frequency;
}

void function_fft_convolution::convolution(std::vector<double> const& input,
                                           std::vector<double>& output) {
    std::uint64_t const n = transform_size;
    spectrum_.clear();
    fft.do_fft(input, spectrum_, n);
    for (std::uint64_t k = 0; k < n; ++k)
        spectrum_[k] *= transfer_samples[k];
    fft.do_ifft(spectrum_, output, n);
}

double function_fft_convolution::eval(double t, double x) {
    if (!history.empty()) {
        auto const last = std::prev(history.end());
        // A repeated request for the newest time and input gets the stored result, which spares a
        // full transform.
        if (last->first == t && last->second == x) {
            return result;
        }
    }
    drop_tentative();
    history[t] = x;
    sampling_input_waveform();

    std::uint64_t const before = transform_size;
    transform_size = get_nfft_from_length(input_samples.size());
    if (transform_size > before) {
        size_grew = true;
    }
    sampling_transfer_function();
    convolution(input_samples, output_samples);

    // Output sample k stands for time k step; the present time lies between the last two
    // samples (the last one at or after it), so the value is read on the line through them.
    std::size_t const count = input_samples.size();
    double change = output_samples[0];
    if (count >= 2) {
        std::size_t const i = count - 2;
        double const t0 = static_cast<double>(i) * sampling_step;
        change = granite::util::math::interp1(t0, output_samples[i], t0 + sampling_step,
                                              output_samples[i + 1], t);
    }
    if (!dc_gain_known_) {
        dc_gain_ = transfer->eval_freq(0.0).real();
        dc_gain_known_ = true;
    }
    // The operating input was subtracted from the samples, so its share is added back through the
    // DC gain.
    result = op_input_ * dc_gain_ + change;
    // The slope is the secant from the last accepted point; an unchanged input gives 0 instead of
    // a division by zero.
    slope = x != last_accepted_input ? (result - last_accepted_result) / (x - last_accepted_input)
                                     : 0.0;
    return result;
}

} // namespace voltaic::devices
