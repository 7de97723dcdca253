/*
 * Measures the harmonics and noise of a waveform by a least-squares fit of cosines and sines at a
 * given fundamental and its multiples. The evaluate methods gather the window's samples through
 * frame::window_samples; finalize turns their x values into angles, fits them in one pass or two,
 * and sends the figures. The residual that the fit leaves is the noise. finalize rewrites x_data,
 * and the two-pass route rewrites y_data too, so the samples serve for a single finalize.
 */
#include "voltaic/signal_measures/measure_tsnr.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/signal_measures/signal_frame.h"

#include <voltaic/matrix/dmp_matrix.h>
#include <voltaic/matrix/dmp_vector.h>

#include <granite/params/scope.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>

namespace voltaic::output {

namespace {

// A sine's peak is sqrt(2) times its RMS; the harmonics are kept as RMS and converted only for the
// peak figures.
constexpr double csSqrt2 = 1.41421356237;
constexpr double csHalfSqrt2 = 0.707106781188095;

// Suffix i names records[i], and finalize picks records by the ev constants, so the order here
// must follow theirs.
char const* const csSuffixes[] = {".dc",
                                  ".fundamental.peak",
                                  ".fundamental.rms",
                                  ".fundamental.phase",
                                  ".noise.rms",
                                  ".noise.rms.db",
                                  ".noise.peak",
                                  ".noise.peak.db",
                                  ".signal_to_distortion",
                                  ".signal_to_noise_distortion"};

// The window's samples in this kind's lists.
frame::window_samples window_of(measure_tsnr& m) {
    return {m, m.x_data, m.y_data, m.prev_x, m.prev_y};
}

} // namespace

measure_tsnr::measure_tsnr(std::string measure_name)
    : measure_func(std::move(measure_name), 1, "tsnr") {
    if (get_name().empty())
        return;
    for (std::size_t i = 0; i < evRecordCount; ++i)
        records[i] = measure_result(get_name() + csSuffixes[i], "measure_tsnr");
}

measure_tsnr::~measure_tsnr() = default;

measure* measure_tsnr::create_measure(std::string const& name, measure_scope const& where,
                                      granite::scope const& parameters) {
    auto own = [&](char const* key, double& value) {
        if (parameters.find_entry(key) == nullptr || !parameters.is_double(key))
            return false;
        value = parameters.get_double(key);
        return true;
    };
    auto refuse = [&](measure* m, std::string const& why) -> measure* {
        voltaic::glStdoutStr.output("ERROR: " + name + ": " + why + "\n");
        delete m;
        return nullptr;
    };
    auto* m = new measure_tsnr(name);
    m->populate_measure_func(where, parameters);
    // Without it the fit would run at an arbitrary frequency of -1 Hz.
    if (!own("args_fundamental_freq", m->fundamental_frequency))
        return refuse(m, "fundamental_freq is required.");
    double value = 0.0;
    if (own("args_num_harmonics", value)) {
        // Rounding comes before the range test, so 2.6 becomes 3 and 0.4 is refused as 0. Writing
        // the test as !(k >= 1) refuses NaN as well.
        double const k = std::round(value);
        // The fit reads harmonic 1; 2K + 1 coefficients must make a matrix.
        if (!(k >= 1) || k > 10000) {
            std::ostringstream os;
            os << "num_harmonics=" << value << " must be 1 to 10000.";
            return refuse(m, os.str());
        }
        m->num_harmonics = static_cast<std::int32_t>(k);
    }
    // The finite and size checks keep the cast within int32 range; a value that fails them leaves
    // num_passes as it was.
    if (own("args_num_passes", value) && std::isfinite(value) && std::abs(value) < 1e9)
        m->num_passes = static_cast<std::int32_t>(std::round(value));
    return m;
}

granite::status measure_tsnr::evaluate_standby_func(sweep_point const& point) {
    window_of(*this).standby(frame::sweep_x(point), get_signal_value());
    return {};
}

granite::status measure_tsnr::evaluate_begin_func(sweep_point const& point) {
    window_of(*this).begin(frame::sweep_x(point), get_signal_value(),
                           frame::et_first_sample::at_window_start);
    return {};
}

granite::status measure_tsnr::evaluate_func(sweep_point const& point) {
    window_of(*this).inside(frame::sweep_x(point), get_signal_value());
    return {};
}

granite::status measure_tsnr::evaluate_end_func(sweep_point const& point) {
    window_of(*this).end(frame::sweep_x(point), get_signal_value());
    finished = true;
    return {};
}

// Fills 1, cos, sin, cos 2, sin 2 and so on by the angle-addition formulas, with one cos and one
// sin call per sample. next_c is held back because sk still needs the old ck. For theta = pi/2 and
// five entries the result is 1, 0, 1, -1, 0.
void measure_tsnr::fit_function1(double theta, std::vector<double>& basis) {
    if (basis.empty())
        return;
    basis[0] = 1.0;
    double const c = std::cos(theta);
    double const s = std::sin(theta);
    double ck = 1.0;
    double sk = 0.0;
    for (std::size_t i = 1; i + 1 < basis.size(); i += 2) {
        double const next_c = ck * c - sk * s;
        sk = sk * c + ck * s;
        ck = next_c;
        basis[i] = ck;
        basis[i + 1] = sk;
    }
}

// Same recurrence, but started at harmonic 1 so that the first pair written is harmonic 2, with no
// constant term: harmonic i lands at 2i - 4 and 2i - 3, where calculate_harmonics2 reads it.
void measure_tsnr::fit_function2(double theta, std::vector<double>& basis) {
    double const c = std::cos(theta);
    double const s = std::sin(theta);
    double ck = c;
    double sk = s;
    for (std::size_t i = 0; i + 1 < basis.size(); i += 2) {
        double const next_c = ck * c - sk * s;
        sk = sk * c + ck * s;
        ck = next_c;
        basis[i] = ck;
        basis[i + 1] = sk;
    }
}

// Dividing by the larger magnitude keeps the squares from overflowing: 3 and 4 give 4 * sqrt(1 +
// 0.75^2) = 5.
double measure_tsnr::pythag(double a, double b) {
    double const x = std::abs(a);
    double const y = std::abs(b);
    if (x > y)
        return x * std::sqrt(1 + (y / x) * (y / x));
    if (y != 0)
        return y * std::sqrt(1 + (x / y) * (x / y));
    return 0.0;
}

// Solves the normal equations for m coefficients and leaves the residual's RMS and peak in
// noise_rms and noise_peak, replacing those of an earlier fit. Returns false for a failed solve or
// a non-finite coefficient. Needs at least one sample, which finalize checks, since the RMS
// divides by n.
bool measure_tsnr::fit(int m, bool first, std::vector<double>& c) {
    std::size_t const n = x_data.size();
    c.assign(static_cast<std::size_t>(m), 0.0);
    noise_rms = 0.0;
    noise_peak = 0.0;
    // Reached by the second pass when only the fundamental is asked for (2 * 1 - 2 = 0): nothing
    // is left to fit, so the data itself is the residual.
    if (m == 0) {
        double sum = 0.0;
        for (double y : y_data) {
            sum += y * y;
            noise_peak = std::max(noise_peak, std::abs(y));
        }
        noise_rms = std::sqrt(sum / static_cast<double>(n));
        return true;
    }
    voltaic::matrix::dmp_matrix a(m, m);
    voltaic::matrix::dmp_vector r(m, 1);
    std::vector<double> phi(static_cast<std::size_t>(m));
    for (std::size_t j = 0; j < n; ++j) {
        (first ? fit_function1 : fit_function2)(x_data[j], phi);
        for (int k = 0; k < m; ++k) {
            double const pk = phi[static_cast<std::size_t>(k)];
            // The matrix is symmetric, so just the lower triangle is summed; the loop below copies
            // it into the upper one.
            for (int l = 0; l <= k; ++l)
                a.set(k, l, a.get(k, l) + phi[static_cast<std::size_t>(l)] * pk);
            r.data[k] += y_data[j] * pk;
        }
    }
    for (int k = 0; k < m; ++k)
        for (int l = k + 1; l < m; ++l)
            a.set(k, l, a.get(l, k));
    if (a.solve_rhs(r) != 0)
        return false;
    for (int k = 0; k < m; ++k) {
        c[static_cast<std::size_t>(k)] = r.data[k];
        if (!std::isfinite(r.data[k]))
            return false;
    }
    double sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        (first ? fit_function1 : fit_function2)(x_data[j], phi);
        double model = 0.0;
        for (int k = 0; k < m; ++k)
            model += c[static_cast<std::size_t>(k)] * phi[static_cast<std::size_t>(k)];
        double const e = y_data[j] - model;
        sum += e * e;
        noise_peak = std::max(noise_peak, std::abs(e));
    }
    noise_rms = std::sqrt(sum / static_cast<double>(n));
    return true;
}

// Fits the constant and k harmonics together. h[i] is the RMS of harmonic i, from the cos and sin
// pair at 2i - 1 and 2i; c1 and c2 hand back the fundamental's pair for its phase and for
// calculate_harmonics2.
bool measure_tsnr::calculate_harmonics(std::vector<double>& h, int k, double& c1, double& c2) {
    std::vector<double> c;
    if (!fit(2 * k + 1, true, c))
        return false;
    h[0] = c[0];
    for (int i = 1; i <= k; ++i)
        h[static_cast<std::size_t>(i)] =
            pythag(c[static_cast<std::size_t>(2 * i - 1)], c[static_cast<std::size_t>(2 * i)]) *
            csHalfSqrt2;
    c1 = c[1];
    c2 = c[2];
    return true;
}

bool measure_tsnr::calculate_harmonics2(std::vector<double>& h, int k, double c1, double c2) {
    // Takes the constant and the fundamental out of the samples in place, so calculate_harmonics
    // must have supplied h[0], c1 and c2 first.
    for (std::size_t j = 0; j < y_data.size(); ++j)
        y_data[j] -= c2 * std::sin(x_data[j]) + c1 * std::cos(x_data[j]) + h[0];
    std::vector<double> d;
    if (!fit(2 * k - 2, false, d))
        return false;
    for (int i = 2; i <= k; ++i)
        h[static_cast<std::size_t>(i)] =
            pythag(d[static_cast<std::size_t>(2 * i - 4)], d[static_cast<std::size_t>(2 * i - 3)]) *
            csHalfSqrt2;
    return true;
}

granite::status measure_tsnr::finalize(sweep_point const& /*point*/) {
    if (!output_flag)
        return {};
    sample_count = x_data.size();
    if (sample_count == 0)
        return frame::failure("\n *** ERROR *** No waveform data found!\n");
    int const k = num_harmonics;
    // With 10 harmonics one pass needs 21 distinct samples; two passes need 3, then 2 * 10 - 2 =
    // 18.
    std::size_t const m = static_cast<std::size_t>(num_passes == 2 ? 3 : 2 * k + 1);
    // Fewer distinct samples than coefficients leave the normal equations singular: a fit
    // they cannot determine is no figure.
    std::set<double> distinct(x_data.begin(), x_data.end());
    double const omega = fundamental_frequency * 6.2831853071796;
    // From here x_data holds radians of the fundamental, as the fits expect: at 1 kHz, 0.25 ms
    // becomes 1.5708.
    for (double& t : x_data)
        t *= omega;
    std::vector<double> h(static_cast<std::size_t>(k) + 1, 0.0);
    double c1 = 0.0;
    double c2 = 0.0;
    bool ok = distinct.size() >= m;
    if (ok && num_passes == 2)
        ok = calculate_harmonics(h, 1, c1, c2) &&
             (k < 2 || distinct.size() >= static_cast<std::size_t>(2 * k - 2)) &&
             calculate_harmonics2(h, k, c1, c2);
    else if (ok)
        ok = calculate_harmonics(h, k, c1, c2);
    if (!ok) {
        send_measure_without_result(get_name(), evEvaluationError);
        return {granite::status::evError, frame::csMeasureExitCode};
    }
    // Root sum of squares of harmonics 2 to k: RMS values 0.03 and 0.04 give 0.05, which against a
    // fundamental of 1 is 26 dB.
    double distortion = 0.0;
    for (int i = 2; i <= k; ++i)
        distortion = pythag(distortion, h[static_cast<std::size_t>(i)]);
    double const h1 = h[1];
    auto send = [this](std::size_t record, double value, char const* label) {
        set_units(label);
        frame::send_value(*this, records[record], value, true);
    };
    send(evDc, h[0], "");
    send(evFundamentalPeak, h1 * csSqrt2, "");
    send(evFundamentalRms, h1, "");
    // c1 cos + c2 sin equals A cos(theta - phase), so a pure sine reports 90 degrees.
    send(evFundamentalPhase, std::atan2(c2, c1) * 57.295779513082195, "Deg");
    send(evNoiseRms, noise_rms, "");
    send(evNoiseRmsDb, 20 * std::log10(noise_rms / h1), "dB");
    send(evNoisePeak, noise_peak, "");
    send(evNoisePeakDb, 20 * std::log10(noise_peak / (h1 * csSqrt2)), "dB");
    // With a single harmonic the distortion is 0 and the first ratio would divide by it.
    if (k > 1) {
        send(evSignalToDistortion, 20 * std::log10(h1 / distortion), "dB");
        send(evSignalToNoiseDistortion, 20 * std::log10(h1 / pythag(distortion, noise_rms)), "dB");
    }
    std::ostringstream table;
    table << "\n";
    for (int i = 1; i <= k; ++i) {
        double const hi = h[static_cast<std::size_t>(i)];
        if (i == 1)
            table << " Fundamental = ";
        else
            table << " Harmonic[" << i << "] = ";
        table << hi * csSqrt2 << " Peak,  " << hi << " RMS,  " << 20 * std::log10(hi / h1)
              << " dB\n";
    }
    table << "\n";
    voltaic::glStdoutStr.output(table.str());
    return {};
}

std::uint64_t measure_tsnr::get_child_mem_size() const {
    std::uint64_t bytes = measure_func::get_child_mem_size() +
                          (x_data.capacity() + y_data.capacity()) * sizeof(double);
    for (measure_result const& r : records)
        bytes += r.get_mem_usage();
    return bytes;
}

} // namespace voltaic::output
