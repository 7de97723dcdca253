/*
 * Computes the output in time as a convolution of the input history with the impulse response h,
 * which is sampled once by an inverse FFT of H. The first transient evaluation builds h from a
 * scan of H over frequency; later ones put the trial point behind the accepted history, integrate,
 * and take the point out again. Only accept_timepoint lengthens the history. The integral covers
 * changes from the first stored input on top of the operating point, so the acceptance at time 0
 * has to come before the transient evaluations.
 */
#include "voltaic/sources/function_laplace.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/util/math.h>

#include <algorithm>
#include <cmath>

namespace voltaic::devices {

namespace {

constexpr double two_pi = 6.283185307179586;
// The span covers this many slowest time constants: what is left of h beyond it is below
// e^-12 of its start.
constexpr double spans_per_time_constant = 12.0;
// Sampling reaches this many times the highest frequency where |H - D| still carries a
// thousandth of its peak.
constexpr double band_margin = 8.0;
constexpr std::uint64_t fewest_points = 1024;
constexpr std::uint64_t most_points = std::uint64_t{1} << 20;

// Rounds up to a power of two within fewest_points and most_points: 3000 gives 4096 and 10 gives
// 1024. A request above 2^20 gets 2^20, less than it asked for.
std::uint64_t power_of_two_at_least(double n) {
    std::uint64_t p = fewest_points;
    while (p < most_points && static_cast<double>(p) < n)
        p <<= 1U;
    return p;
}

} // namespace

// ---- kernel ---------------------------------------------------------------------------------

double function_laplace_convolution::integration_kernel::response_at(double lag) const {
    // Reads h at a lag by linear interpolation between samples spaced span / points apart. A
    // negative lag gives 0, because the output cannot depend on later input. The upper limit stops
    // one step early so that sample k + 1 exists. With a span of 1 and 1024 points, a lag of 0.5
    // falls on k = 512.
    double const step = span / static_cast<double>(points);
    if (lag < 0.0 || lag >= span - step) {
        return 0.0;
    }
    auto const k = static_cast<std::uint64_t>(lag / step);
    auto const& h = *response;
    return granite::util::math::interp1(static_cast<double>(k) * step, h[k],
                                        static_cast<double>(k + 1) * step, h[k + 1], lag);
}

double function_laplace_convolution::integration_kernel::input_at(double x) const {
    // Gives the input as its change from the first stored value, interpolated linearly. The member
    // present is used as the index of the last valid entry, not as a count. The times must ascend,
    // since the search below is a binary one.
    auto const& t = *times;
    auto const& u = *inputs;
    if (x < t[0] || x > t[present]) {
        return 0.0;
    }
    // Handled apart because upper_bound would return one past the last valid entry here, and hi
    // would then point at an unused slot.
    if (x == t[present]) {
        return u[present] - u[0];
    }
    // The last stored time not after x.
    auto const it =
        std::upper_bound(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(present) + 1, x);
    std::size_t const hi = static_cast<std::size_t>(it - t.begin());
    std::size_t const lo = hi - 1;
    double const v =
        t[hi] == t[lo] ? u[lo] : granite::util::math::interp1(t[lo], u[lo], t[hi], u[hi], x);
    return v - u[0];
}

double function_laplace_convolution::integration_kernel::eval(double x) {
    return response_at(t_now - x) * input_at(x);
}

// ---- the form -------------------------------------------------------------------------------

function_laplace_convolution::function_laplace_convolution(
    granite::circuit::expansion::function const& record)
    : function_laplace(record), response(1025, 0.0), history_times(10000, 0.0),
      history_inputs(10000, 0.0), kernel(std::make_unique<integration_kernel>()),
      integrator(std::make_unique<solver::integration>()) {
    init_function(record.parameters);
    integrator->tolerance = 1e-7;
    integrator->max_evaluations = 100000;
    status |= evOwnAc;
}

std::complex<double> function_laplace_convolution::eval_freq(double f) {
    return eval_rhs({0.0, two_pi * f});
}

std::complex<double> function_laplace_convolution::eval_laplace_ac(std::complex<double> s) {
    return eval_rhs(s) - high_frequency;
}

// Scans H in steps of 1.25 from 1e-3 to 1e15 Hz. low is the first frequency where H has moved from
// H(0) by 1% of the peak, high the last one where |H - D| still reaches 0.1% of it. If no point
// qualifies, low stays at the top of the scan and high at the bottom. high_frequency must be set
// before the call.
void function_laplace_convolution::measure_band(double& low, double& high, double& peak) {
    std::complex<double> const h0 = eval_freq(0.0);
    peak = std::abs(h0);
    std::vector<std::pair<double, std::complex<double>>> scan;
    for (double f = 1e-3; f <= 1e15; f *= 1.25) {
        auto const v = eval_freq(f) - high_frequency;
        scan.emplace_back(f, v);
        peak = std::max(peak, std::abs(v));
    }
    low = scan.back().first;
    for (auto const& [f, v] : scan) {
        // The scan holds H - D, so D is added back before comparing with H(0).
        if (std::abs(v + high_frequency - h0) >= 0.01 * peak) {
            low = f;
            break;
        }
    }
    high = scan.front().first;
    for (auto it = scan.rbegin(); it != scan.rend(); ++it) {
        if (std::abs(it->second) >= 1e-3 * peak) {
            high = it->first;
            break;
        }
    }
}

void function_laplace_convolution::prepare_transform() {
    transform_pending = false;
    // The value H settles to at very high frequency, taken out so that h has no impulse at 0.
    double const r1 = eval_laplace_ac({0.0, 1e30}).real();
    double const r2 = eval_laplace_ac({0.0, 1e40}).real();
    double const r3 = eval_laplace_ac({0.0, 1e50}).real();
    high_frequency = 0.0;
    // The constant is accepted only if the last two samples lie within 1000 of each other, it is
    // at least 1e-5 in size, and its rise per unit of frequency is below 0.001; otherwise it stays
    // 0. For (2s + 1)/(s + 1) it is 2.
    if (std::fabs(r3 - r2) <= 1000.0 && std::fabs(r3) >= 1e-5 &&
        std::fabs((r3 - r1) * 9.999999999999999e-51) < 0.001) {
        high_frequency = r3;
    }
    double low = 0.0;
    double high = 0.0;
    double peak = 0.0;
    measure_band(low, high, peak);
    // A 1% change at f_low means a time constant of about 0.01 / (2 pi f_low): the response
    // needs several of those to die out.
    double const tau = 0.01 / (two_pi * low);
    span = spans_per_time_constant * tau;
    frequency_step = 1.0 / span;
    point_count = power_of_two_at_least(2.0 * band_margin * high / frequency_step);
    double const top = frequency_step * static_cast<double>(point_count / 2);
    // Sampling stops at half the point count, so a remainder of H above that frequency is lost
    // from h; the warning names the frequency reached.
    if (peak > 0.0 && std::abs(eval_freq(top) - high_frequency) > 1e-3 * peak) {
        glWarning.do_named_packet("FUNCTION-34", owner_name, top);
    }
    std::uint64_t const n = point_count;
    std::vector<std::complex<double>> spectrum(n);
    for (std::uint64_t k = 0; k <= n / 2; ++k)
        spectrum[k] = eval_freq(static_cast<double>(k) * frequency_step);
    // The upper half mirrors the lower half as conjugates, which is what makes h real. With n =
    // 1024, entry 1000 is the conjugate of entry 24.
    for (std::uint64_t k = n / 2 + 1; k < n; ++k)
        spectrum[k] = std::conj(spectrum[n - k]);
    fft.do_ifft(spectrum, response, n);
    // n * frequency_step is one over the sample spacing span / n, which scales the samples to a
    // density in time that the integral can use.
    for (double& v : response)
        v *= static_cast<double>(n) * frequency_step;
    response.push_back(0.0); // the interpolation may read one past the last sample
    kernel->set_time_vec_ptr(&history_times);
    kernel->set_input_vec_ptr(&history_inputs);
    kernel->set_inv_lap_vec(&response);
}

// Evaluates a trial point and may be called many times for one time step, as it leaves the history
// unchanged. A time that is not above 0 returns early and keeps the previous result and slope.
void function_laplace_convolution::eval(double t, double u) {
    if (transform_pending) {
        prepare_transform();
    }
    if (!(t > 0.0)) {
        return;
    }
    // The trial point goes into the first free slot without raising history_count.
    // accept_timepoint keeps that slot available by growing the vectors in advance.
    std::uint64_t const n = history_count;
    history_times[n] = t;
    history_inputs[n] = u;
    kernel->set_t_now(t);
    kernel->set_vec_len(n);
    kernel->set_inv_lap_len(point_count);
    kernel->set_t_span(span);
    // The integrand vanishes before t - span: integrate only where h is not zero.
    double const from = std::max(0.0, t - span);
    // D, taken out of h, passes the change of the input straight through.
    result =
        op_output + integrator->quad(*kernel, from, t) + high_frequency * (u - history_inputs[0]);
    // The derivative by u comes from the end point of the integral, where the integrand is h(0) *
    // (u - u0) with the quadrature weight end_weight.
    slope = integrator->end_weight * response[0] + high_frequency;
    history_times[n] = 0.0;
    history_inputs[n] = 0.0;
}

void function_laplace_convolution::eval_dc(double u) {
    double const g = eval_laplace_ac({0.0, 0.0}).real();
    slope = g;
    result = g * u;
}

// At time 0 the operating point is evaluated and kept as op_output, the level to which eval adds
// the convolution. The point is then stored in the history, either as a new entry or in place of
// the last one.
void function_laplace_convolution::accept_timepoint(double t, double u) {
    if (t == 0.0) {
        eval_dc(u);
        op_output = result;
    }
    std::uint64_t n = history_count;
    bool replace = false;
    // Drops the last stored point when the new one lies on the same straight line, since
    // interpolation restores it: after (1,1) and (2,2), the point (3,3) replaces (2,2). Needing
    // more than two entries keeps the first input, the reference for all changes, from being
    // replaced.
    if (n > 2) {
        double const a = (u - history_inputs[n - 1]) / (t - history_times[n - 1]);
        double const b = (u - history_inputs[n - 2]) / (t - history_times[n - 2]);
        // Nearly flat slopes are compared by their absolute difference, because a relative one
        // would divide by a value close to 0.
        replace = std::fabs(a) < 1e-6 && std::fabs(b) < 1e-6 ? std::fabs(a - b) < 1e-10
                                                             : std::fabs((a - b) / a) < 1e-10;
    }
    if (replace) {
        --n;
    }
    history_times[n] = t;
    history_inputs[n] = u;
    history_count = n + 1;
    // Grows as soon as the history is full, so that eval still finds a free slot for its trial
    // point.
    if (history_count >= history_capacity) {
        history_capacity *= 2;
        history_times.resize(history_capacity, 0.0);
        history_inputs.resize(history_capacity, 0.0);
        kernel->set_time_vec_ptr(&history_times);
        kernel->set_input_vec_ptr(&history_inputs);
    }
    integrator->x0 = t;
}

double function_laplace_convolution::eval_function(device_input const& input,
                                                   value_array const& values, deriv_array& derivs) {
    double const y = eval_function_rhs(input, values);
    // The slope belongs to the latest evaluation, so it is written only after eval_function_rhs
    // has run.
    write_slope(derivs, slope);
    return y;
}

double function_laplace_convolution::eval_function_rhs(device_input const& input,
                                                       value_array const& /*values*/) {
    double const u = control_value();
    // Time 0 and the analyses other than transient have no history to integrate and use the gain
    // at s = 0.
    if (input.analysis_kind == device_input::evTran && input.time > 0.0) {
        eval(input.time, u);
    } else {
        eval_dc(u);
    }
    return result;
}

std::size_t function_laplace_convolution::get_self_size() const {
    return sizeof(*this);
}

std::size_t function_laplace_convolution::get_func_mem_size() const {
    return function_laplace::get_func_mem_size() +
           (response.capacity() + history_times.capacity() + history_inputs.capacity()) *
               sizeof(double);
}

} // namespace voltaic::devices
