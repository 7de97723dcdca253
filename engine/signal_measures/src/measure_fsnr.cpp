/*
 * Derives signal-to-noise and distortion ratios in dB from a sampled spectrum, with frequency in
 * x_data and magnitude in y_data. The evaluate functions collect the points; finalize then works
 * on both lists in place. It makes the magnitudes linear, drops the points near zero frequency,
 * locates the fundamental and marks its band by negating x and the harmonic bands by negating y.
 * The integration sorts points into groups by those signs, so marking must come before it, and
 * later steps must take absolute values.
 */
#include "voltaic/signal_measures/measure_fsnr.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/signal_measures/signal_frame.h"
#include "voltaic/smallsignal/noise_weight_table.h"

#include <granite/params/scope.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace voltaic::output {

namespace {

void print(std::string const& text) {
    voltaic::glStdoutStr.output(text);
}

std::int32_t truncated(double x) {
    // Written as a negation so that not-a-number also lands here, where it gives the negative
    // limit. Both limits fit into 32 bits, which keeps the cast below defined.
    if (!(std::abs(x) < 2e9))
        return x > 0 ? 2000000000 : -2000000000;
    return static_cast<std::int32_t>(std::trunc(x));
}

// The window's samples in this kind's lists.
frame::window_samples window_of(measure_fsnr& m) {
    return {m, m.x_data, m.y_data, m.prev_x, m.prev_y};
}

} // namespace

measure_fsnr::measure_fsnr(std::string measure_name)
    : measure_func(std::move(measure_name), 0, "fsnr") {
    // An unnamed measure gets no sub-results, as their names are built from its own.
    if (get_name().empty()) {
        result_type = 1;
        return;
    }
    snr_result = measure_result(get_name() + ".signal_to_noise", "measure_fsnr");
    sdr_result = measure_result(get_name() + ".signal_to_distortion", "measure_fsnr");
    sndr_result = measure_result(get_name() + ".signal_to_noise+distortion", "measure_fsnr");
}

measure_fsnr::~measure_fsnr() = default;

measure* measure_fsnr::create_measure(std::string const& name, measure_scope const& where,
                                      granite::scope const& parameters) {
    // Leaves the target untouched if the entry is absent or not a plain number. The fundamental
    // can therefore be passed in directly and keeps its default.
    auto own = [&](char const* key, double& value) {
        if (parameters.find_entry(key) == nullptr || !parameters.is_double(key))
            return false;
        value = parameters.get_double(key);
        return true;
    };
    auto* m = new measure_fsnr(name);
    m->populate_measure_func(where, parameters);
    double value = 0.0;
    (void)own("args_f", m->fundamental_freq);
    if (own("args_weight", value))
        m->weight_code = truncated(value);
    if (own("args_data", value))
        m->data_type = truncated(value);
    if (own("args_distortion", value))
        m->separate_distortion = value != 0;
    if (own("args_ignore", value))
        m->ignore_low_end = value != 0;
    // Checked before the measure is handed out; a refused code deletes the object and returns null
    // to the caller.
    if (!is_valid_weight_code(m->weight_code)) {
        std::ostringstream os;
        os << "Error: " << name << " *** Invalid weight code (" << m->weight_code << ").\n";
        print(os.str());
        print_valid_weight_codes();
        delete m;
        return nullptr;
    }
    return m;
}

granite::status measure_fsnr::evaluate_standby_func(sweep_point const& point) {
    window_of(*this).standby(frame::sweep_x(point), get_signal_value());
    return {};
}

granite::status measure_fsnr::evaluate_begin_func(sweep_point const& point) {
    window_of(*this).begin(frame::sweep_x(point), get_signal_value(),
                           frame::et_first_sample::at_point);
    return {};
}

granite::status measure_fsnr::evaluate_func(sweep_point const& point) {
    window_of(*this).inside(frame::sweep_x(point), get_signal_value());
    return {};
}

granite::status measure_fsnr::evaluate_end_func(sweep_point const& point) {
    window_of(*this).end(frame::sweep_x(point), get_signal_value());
    finished = true;
    return {};
}

void measure_fsnr::linearize_data(std::size_t n) {
    auto const begin = y_data.begin();
    auto const end = y_data.begin() + static_cast<std::ptrdiff_t>(n);
    // With type 0 a single negative value decides for dB, and the decision is stored in data_type.
    // A dB spectrum without negative values is taken as linear unless the type is given as 2.
    if (data_type == 0) {
        if (std::any_of(begin, end, [](double y) { return y < 0; }))
            data_type = 2;
        print(std::string("Y-axis data seems to be ") +
              (data_type == 2 ? "logarithmic (dB)\n" : " linear\n"));
    }
    // Amplitude ratio from dB: -40 becomes 0.01. The converted values are not negative, which
    // leaves the sign free for mark_harmonics.
    if (data_type == 2)
        std::transform(begin, end, begin, [](double y) { return std::pow(10.0, 0.05 * y); });
}

// Returns the x of the vertex of the parabola through points i, i + 1 and i + 2, so i + 2 must be
// a valid index. For x = 1, 2, 3 and y = 1, 4, 3 the slope s is 3 and the curvature a is -2,
// giving (-6 - 3) / -4 = 2.25.
double measure_fsnr::qquad(std::size_t i) const {
    auto const& x = x_data;
    auto const& y = y_data;
    double const s = (y[i] - y[i + 1]) / (x[i] - x[i + 1]);
    double const a = ((y[i] - y[i + 2]) / (x[i + 2] - x[i]) + s) / (x[i + 1] - x[i + 2]);
    return ((x[i] + x[i + 1]) * a - s) / (2 * a);
}

// Walks the curve from trough to peak and keeps the peak that stands out most from the points
// before its rise. Returns -1 if there is none, which mark_fundamental then rejects for a spectrum
// of non-negative frequencies.
double measure_fsnr::find_fundamental(std::size_t n) {
    auto const& y = y_data;
    if (n <= 1)
        return -1;
    bool taken = false;
    std::size_t best = 0;
    double best_ratio = 0.0;
    std::size_t i = 1;
    while (true) {
        while (i < n && y[i] <= y[i - 1])
            ++i;
        std::size_t const trough = i - 1;
        if (i + 1 >= n)
            break;
        std::size_t j = i + 1;
        while (j < n && y[j] > y[j - 1])
            ++j;
        std::size_t const peak = j - 1;
        double noise = 0.0;
        // Sums the squares of up to four points ending at the trough, fewer near the start. Four
        // values of 1 before a peak of 20 give a ratio of 400 / 4 = 100.
        for (std::size_t d = 0; d < 4 && d <= trough; ++d)
            noise += y[trough - d] * y[trough - d];
        double const ratio = y[peak] * y[peak] / noise;
        // The flag lets the first peak in whatever its ratio is.
        if (ratio > best_ratio || !taken) {
            best = peak;
            best_ratio = ratio;
            taken = true;
        }
        if (j >= n)
            break;
        i = j;
    }
    // A peak on the last point has no right neighbour for the parabola.
    if (!taken || best >= n - 1)
        return -1;
    std::ostringstream os;
    os << "MaxPeak=" << best << "  MaxSnr=" << best_ratio << "\n";
    double const f = qquad(best - 1);
    os << "Fundamental frequency = " << f << "\n";
    print(os.str());
    return f;
}

// Flips the sign of x from the trough below the fundamental to the trough above it, and returns
// half the band's width in index steps, or -1 on error.
double measure_fsnr::mark_fundamental(std::size_t n) {
    auto& x = x_data;
    auto const& y = y_data;
    double const f0 = fundamental_freq;
    char const* const high = "Error: high end of fundamental not within range of data\n";
    if (!(f0 > x[0]) || !(f0 < x[n - 1])) {
        print(high);
        return -1;
    }
    std::size_t k = 0;
    // Finds the first point above f0. Its index is at least 1, because x[0] was just found to be
    // smaller, so k - 1 below is valid.
    while (k < n && !(x[k] > f0))
        ++k;
    if (k >= n - 1) {
        print("Error: fundamental not within range of data\n");
        return -1;
    }
    std::size_t lo = k - 1;
    while (lo > 0 && y[lo - 1] < y[lo])
        --lo;
    // Reaching index 0 means the curve was still falling towards the low end, so the band may be
    // cut off there.
    if (lo == 0 && !ignore_low_end) {
        print("Error: low end of fundamental not within range of data. You may set ignore=1 to "
              "ignore this error, but accuracy may suffer\n");
        return -1;
    }
    std::size_t hi = k;
    // Reading hi + 1 stays in range: k is below n - 1 at the start, and the loop returns as soon
    // as hi gets there.
    while (y[hi + 1] < y[hi]) {
        ++hi;
        if (hi >= n - 1) {
            print(high);
            return -1;
        }
    }
    for (std::size_t i = lo; i <= hi; ++i)
        x[i] = -x[i];
    // A band from index 10 to 16 gives 3.
    return static_cast<double>(hi - lo) / 2;
}

void measure_fsnr::mark_harmonics(std::size_t n, double half_width) {
    auto const& x = x_data;
    // Mean spacing of the points, which treats the spectrum as evenly spaced. Absolute values are
    // needed because the fundamental's band already carries negative x.
    double const d = (std::abs(x[n - 1]) - std::abs(x[0])) / static_cast<double>(n - 1);
    if (!(d > 0) || !(fundamental_freq > 0))
        return;
    double const count = static_cast<double>(n);
    for (double h = 2;; h += 1) {
        // Fractional index of harmonic h. With points from 10 in steps of 10 and a fundamental of
        // 100, the second harmonic lies at (200 - 10) / 10 = 19, and a half width of 3 marks 16 to
        // 22.
        double const c = (h * fundamental_freq - std::abs(x[0])) / d;
        double const top = std::ceil(c + half_width);
        // Ends at the first harmonic whose band no longer fits into the data.
        if (!(top < count))
            return;
        double const bottom = std::max(0.0, std::floor(c - half_width));
        // Marked, not flipped: two bands that overlap leave their shared points marked.
        for (auto i = static_cast<std::size_t>(bottom); i <= static_cast<std::size_t>(top); ++i)
            y_data[i] = -std::abs(y_data[i]);
    }
}

double measure_fsnr::integrate(et_kind kind, std::size_t n, noise_weight_table const& table) const {
    if (n <= 1)
        return 0.0;
    double sum = 0.0;
    bool have = false;
    double f_before = 0.0;
    double p_before = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double const xi = x_data[i];
        double const yi = y_data[i];
        // Noise is whatever carries neither mark. A point with both marks counts in the
        // fundamental and in the distortion.
        bool const part = kind == evFundamental  ? xi < 0
                          : kind == evDistortion ? yi < 0
                                                 : xi >= 0 && yi >= 0;
        if (!part)
            continue;
        double const f = std::abs(xi);
        double a = std::abs(yi);
        if (weight_code > 0)
            a *= table.get_weight_at_freq(f);
        double const p = a * a;
        // Trapezoids of the squared magnitude, with the factor one half applied once at the end.
        // The previous point is the last one of the same group, so noise is joined straight across
        // a marked band: powers 2 and 4 at 90 and 130 add 6 * 40, halved to 120.
        if (have)
            sum += (p_before + p) * (f - f_before);
        have = true;
        f_before = f;
        p_before = p;
    }
    return std::sqrt(sum / 2);
}

granite::status measure_fsnr::finalize(sweep_point const& /*point*/) {
    std::size_t n = x_data.size();
    // Comes before the output test, so too few points fail the measure even when its output is
    // off.
    if (n < 5)
        return frame::failure("\n *** ERROR *** Too few frequency points found in waveform!\n");
    if (!output_flag)
        return {};
    noise_weight_table table;
    if (weight_code > 0)
        table.init(weight_code, -1);
    linearize_data(n);
    auto& x = x_data;
    auto& y = y_data;
    // True if the first point is at zero or one step above it: for 10 and 20 the expression is 0.
    if (x[0] == 0 || std::abs((x[1] - 2 * x[0]) / x[1]) <= 1e-4) {
        std::size_t skip = n - 1;
        for (std::size_t i = 1; i <= n - 1; ++i) {
            // Keeps points from where the curve stops falling away from zero frequency. If it
            // falls to the end, skip stays at n - 1 and the count check below fails.
            if (x[i - 1] > 0 && y[i - 1] <= y[i]) {
                skip = i - 1;
                break;
            }
        }
        if (skip > 0) {
            std::ostringstream os;
            os << "num_skipped=" << skip << "\n";
            print(os.str());
            // The lists keep their length and the tail holds stale points, so everything after
            // this must go by n, not by the size.
            std::copy(x.begin() + static_cast<std::ptrdiff_t>(skip),
                      x.begin() + static_cast<std::ptrdiff_t>(n), x.begin());
            std::copy(y.begin() + static_cast<std::ptrdiff_t>(skip),
                      y.begin() + static_cast<std::ptrdiff_t>(n), y.begin());
            n -= skip;
            if (n <= 4)
                return frame::failure("Error -- too few (<5) data points found after DC removal\n");
        }
    }
    // A negative frequency asks for a search; mark_fundamental then checks the result like a given
    // one.
    if (fundamental_freq < 0)
        fundamental_freq = find_fundamental(n);
    double const w = mark_fundamental(n);
    if (w < 0)
        return {granite::status::evError, frame::csMeasureExitCode};
    if (separate_distortion)
        mark_harmonics(n, w);
    double const f = integrate(evFundamental, n, table);
    double const noise = integrate(evNoise, n, table);
    std::ostringstream os;
    os << "fundamental=" << f << "\n"
       << "noise=" << noise << "\n";
    double distortion = 0.0;
    if (separate_distortion) {
        distortion = integrate(evDistortion, n, table);
        os << "distortion=" << distortion << "\n";
    }
    print(os.str());
    set_units("dB");
    // Noise and distortion combine as root of the sum of squares: 0.003 and 0.004 give 0.005,
    // which for a fundamental of 1 is about 46 dB.
    if (separate_distortion) {
        frame::send_value(*this, snr_result, 20 * std::log10(f / noise), false);
        frame::send_value(*this, sdr_result, 20 * std::log10(f / distortion), false);
        frame::send_value(*this, sndr_result,
                          20 * std::log10(f / std::sqrt(distortion * distortion + noise * noise)),
                          false);
    } else {
        // Without separate marking the harmonics were integrated as noise, so the one ratio
        // available is that to noise plus distortion.
        frame::send_value(*this, sndr_result, 20 * std::log10(f / noise), false);
    }
    return {};
}

std::uint64_t measure_fsnr::get_child_mem_size() const {
    return measure_func::get_child_mem_size() +
           (x_data.capacity() + y_data.capacity()) * sizeof(double) + snr_result.get_mem_usage() +
           sdr_result.get_mem_usage() + sndr_result.get_mem_usage();
}

} // namespace voltaic::output
