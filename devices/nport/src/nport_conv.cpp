// The convolution method of the n-port: the measured S entries sampled on a uniform grid and
// turned into impulse responses by an inverse FFT; in a transient the port waves relative to
// the operating point at time 0 are convolved with them.
//
// With z0 the reference impedance, dv and di the port voltages and currents less their values
// at time 0, the incident wave a = (dv + z0 di)/2 and the reflected wave b = S * a. Writing
// b(t) = H0 a(t) + w(t) (H0 the first impulse samples, w the history) gives
//
//   i = I_dc + Y0 dv - G w,   Y0 = (1/z0)(I - H0)(I + H0)^-1,   G = (2/z0)(I + H0)^-1.
#include "voltaic/devpack_nport/nport.h"

#include <voltaic/base/global_objects.h>

#include <granite/util/math.h>
#include <prfapi/fitting_results.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <numbers>

namespace voltaic::plugin::device {

namespace {

constexpr double csToHertz = 1.0 / (2.0 * std::numbers::pi);

// The inverse of the n x n row-major matrix a by Gauss-Jordan elimination with partial
// pivoting; false when a is singular (a pivot below 1e-14 of the largest entry).
bool invert(std::vector<double> a, std::uint64_t n, std::vector<double>& inverse) {
    inverse.assign(n * n, 0.0);
    for (std::uint64_t i = 0; i < n; ++i) {
        inverse[i * n + i] = 1.0;
    }
    double scale = 0.0;
    for (double v : a) {
        scale = std::max(scale, std::abs(v));
    }
    for (std::uint64_t c = 0; c < n; ++c) {
        std::uint64_t pivot = c;
        for (std::uint64_t r = c + 1; r < n; ++r) {
            if (std::abs(a[r * n + c]) > std::abs(a[pivot * n + c])) {
                pivot = r;
            }
        }
        if (!(std::abs(a[pivot * n + c]) > 1e-14 * scale)) {
            return false;
        }
        if (pivot != c) {
            for (std::uint64_t k = 0; k < n; ++k) {
                std::swap(a[pivot * n + k], a[c * n + k]);
                std::swap(inverse[pivot * n + k], inverse[c * n + k]);
            }
        }
        double const d = 1.0 / a[c * n + c];
        for (std::uint64_t k = 0; k < n; ++k) {
            a[c * n + k] *= d;
            inverse[c * n + k] *= d;
        }
        for (std::uint64_t r = 0; r < n; ++r) {
            if (r == c || a[r * n + c] == 0.0) {
                continue;
            }
            double const f = a[r * n + c];
            for (std::uint64_t k = 0; k < n; ++k) {
                a[r * n + k] -= f * a[c * n + k];
                inverse[r * n + k] -= f * inverse[c * n + k];
            }
        }
    }
    return true;
}

std::vector<double> multiply(std::vector<double> const& a, std::vector<double> const& b,
                             std::uint64_t n) {
    std::vector<double> c(n * n, 0.0);
    for (std::uint64_t i = 0; i < n; ++i) {
        for (std::uint64_t k = 0; k < n; ++k) {
            for (std::uint64_t j = 0; j < n; ++j) {
                c[i * n + j] += a[i * n + k] * b[k * n + j];
            }
        }
    }
    return c;
}

// (1/z0)(I - m)(I + m)^-1: a scattering matrix as an admittance (and, with z0 = 1, an
// admittance times z0 back as a scattering matrix). False when I + m is singular.
bool s_to_y(std::vector<double>& m, std::uint64_t n, double z0) {
    std::vector<double> plus = m;
    std::vector<double> minus(n * n, 0.0);
    for (std::uint64_t k = 0; k < n * n; ++k) {
        minus[k] = -m[k];
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        plus[i * n + i] += 1.0;
        minus[i * n + i] += 1.0;
    }
    std::vector<double> inverse;
    if (!invert(plus, n, inverse)) {
        return false;
    }
    m = multiply(minus, inverse, n);
    for (double& v : m) {
        v /= z0;
    }
    return true;
}

} // namespace

bool nport::prepare_convolution() {
    std::uint64_t const n = port_count_;
    if (!transfer_function_ || transfer_function_->results != fitting_) {
        transfer_function_ = std::make_shared<voltaic::devices::nport_transfer_function>(*fitting_);
    }
    dc_admittance_.assign(n * n, 0.0);
    instant_admittance_.assign(n * n, 0.0);
    history_gain_.assign(n * n, 0.0);
    dc_port_voltages_.assign(n, 0.0);
    dc_port_currents_.assign(n, 0.0);
    current_offset_.assign(n, 0.0);
    history_current_.assign(n, 0.0);
    wave_scratch_.assign(n, 0.0);
    step_admittance_.assign(n * n, 0.0);
    step_gain_.assign(n * n, 0.0);
    step_accepted_weight_.assign(n * n, 0.0);
    conv_cached_step_ = -1.0;
    incident_waves_.assign(n, {});
    kept_indices_.assign(n * n, {});
    accepted_times_.clear();
    ystamp_ready_ = false;
    reference_impedance_ = fitting_->reference_impedance;
    check_conv_parameters();
    choose_ifft_parameters();
    calculate_impulse_response();
    conv_dc_stamps();
    // A DC matrix or instantaneous admittance that does not exist leaves nothing to simulate.
    for (std::uint64_t k = 0; k < n * n; ++k) {
        if (!std::isfinite(dc_admittance_[k]) || !std::isfinite(instant_admittance_[k]) ||
            !std::isfinite(history_gain_[k])) {
            voltaic::glError.do_named_packet(
                "NPORT-9", name_for_messages(),
                std::string("its S-parameters make I + S singular at DC or in the first "
                            "impulse sample"));
            return false;
        }
    }
    return true;
}

void nport::check_conv_parameters() {
    auto const& f = fitting_->frequencies;
    double const f0 = f.empty() ? 0.0 : f.front() * csToHertz;
    double const last = f.empty() ? 0.0 : f.back() * csToHertz;
    sampling_base_frequency_ = given_doubles_.test(evFbase) ? double_values_[evFbase] : f0;
    sampling_max_frequency_ = given_doubles_.test(evFmax) ? double_values_[evFmax] : last;
    auto& bits = transfer_function_->extrapolation_flags;
    using tf = voltaic::devices::nport_transfer_function;
    if (string_values_[evExtrapLow] == "cutoff") {
        bits |= tf::evHoldLow;
    }
    if (string_values_[evExtrapHigh] == "cutoff") {
        bits |= tf::evHoldHigh;
    }
    if (string_values_[evExtrapDc] == "linear") {
        bits |= tf::evLinearDc;
    }
    // The DC point: the data's own point at or below 1 Hz when the file held one (the
    // compiler keeps it as the DC admittance and not among the frequencies); only without one
    // does the estimate from the first samples serve. Without a DC point the compiler's DC
    // admittance is the first sample's real part, which tells the two cases apart.
    std::uint64_t const n = port_count_;
    std::vector<double> first(n * n, 0.0);
    bool have_first = !f.empty();
    for (std::uint64_t i = 0; i < n && have_first; ++i) {
        for (std::uint64_t j = 0; j < n; ++j) {
            auto const& s = fitting_->get_measured_s_data(static_cast<std::int64_t>(i),
                                                          static_cast<std::int64_t>(j));
            if (s.empty()) {
                have_first = false;
                break;
            }
            first[i * n + j] = s[0].real();
        }
    }
    transfer_function_->dc_s.clear();
    bool measured_dc = true;
    if (have_first && s_to_y(first, n, reference_impedance_)) {
        double norm = 0.0;
        double diff = 0.0;
        for (std::uint64_t k = 0; k < n * n; ++k) {
            norm = std::max(norm, std::abs(in(evDcMatrix)[k]));
            diff = std::max(diff, std::abs(in(evDcMatrix)[k] - first[k]));
        }
        measured_dc = diff > 1e-9 * norm;
    }
    if (measured_dc && !transfer_function_->has_linear_dc()) {
        // S = (I - z0 Y)(I + z0 Y)^-1 of the DC admittance.
        std::vector<double> s(n * n, 0.0);
        for (std::uint64_t k = 0; k < n * n; ++k) {
            s[k] = reference_impedance_ * in(evDcMatrix)[k];
        }
        if (s_to_y(s, n, 1.0)) {
            transfer_function_->dc_s = s;
        }
    }
}

void nport::choose_ifft_parameters() {
    if (given_doubles_.test(evFbase)) {
        auto const c = static_cast<std::uint64_t>(
                           std::floor(sampling_max_frequency_ / sampling_base_frequency_) + 1.0) /
                       2;
        if (c == 0) {
            fft_length_ = 4;
        } else {
            std::uint64_t power = 1;
            while (power * 2 <= c) {
                power *= 2;
            }
            fft_length_ = 8 * power;
        }
    } else {
        conv_optimize_fft_parameters();
    }
    sampling_max_frequency_ = sampling_base_frequency_ * static_cast<double>(fft_length_) * 0.5;
    voltaic::glMessage.do_named_packet("NPORT-8", name_for_messages(), fft_length_,
                                       sampling_max_frequency_, sampling_base_frequency_);
}

void nport::conv_optimize_fft_parameters() {
    auto const& f = fitting_->frequencies;
    auto hz = [&f](std::uint64_t k) { return k < f.size() ? f[k] * csToHertz : 0.0; };
    double const f0 = hz(0);
    double const df = hz(1) - f0;
    double const g = std::abs(hz(2) - hz(1) - df) / df;
    std::vector<std::uint64_t> probes;
    conv_find_ifft_entry(probes);
    if (g < 0.001) {
        sampling_base_frequency_ = std::min(f0, df);
        fft_length_ = conv_search_best_nfft(sampling_base_frequency_, probes).first;
        return;
    }
    double const last = f.empty() ? 0.0 : f.back() * csToHertz;
    double const decade = std::pow(10.0, std::floor((std::log10(f0) + std::log10(last)) / 2.0));
    double best = static_cast<double>(port_count_);
    // The validation keeps f0 above 0, so the candidates advance.
    for (double c = f0; c <= decade; c *= 10.0) {
        auto const [length, error] = conv_search_best_nfft(c, probes);
        if (error < best) {
            fft_length_ = length;
            sampling_base_frequency_ = c;
            best = error;
        }
    }
}

void nport::conv_find_ifft_entry(std::vector<std::uint64_t>& probes) {
    std::uint64_t const n = port_count_;
    probes.assign(4, 0);
    std::uint64_t found = 0;
    for (std::uint64_t i = 0; i < n && found < 2; i += 2) {
        for (std::uint64_t j = 0; j < n && found < 2; j += 2) {
            auto const& s = fitting_->get_measured_s_data(static_cast<std::int64_t>(i),
                                                          static_cast<std::int64_t>(j));
            bool const qualifies = std::any_of(
                s.begin(), s.end(), [](std::complex<double> v) { return std::abs(v) >= 0.01; });
            if (qualifies) {
                probes[2 * found] = i;
                probes[2 * found + 1] = j;
                ++found;
            }
        }
    }
    // The fixed probes (0, 0) and (0, 2); the second only where the element has that entry.
    probes.push_back(0);
    probes.push_back(0);
    if (n > 2) {
        probes.push_back(0);
        probes.push_back(2);
    }
}

std::pair<std::uint64_t, double>
nport::conv_search_best_nfft(double base, std::vector<std::uint64_t> const& probes) {
    std::pair<std::uint64_t, double> best{64, static_cast<double>(port_count_)};
    auto const limit = static_cast<std::uint64_t>(std::max(int_values_[evNfftmax], 0));
    // A grid whose highest frequency (base L / 2) stays below the measured band would drop
    // the data above it and sample the impulse responses far too coarsely for a transient:
    // the lengths start where the grid reaches the last measured frequency.
    auto const& f = fitting_->frequencies;
    double const top = f.empty() ? 0.0 : f.back() * csToHertz;
    std::uint64_t first = 64;
    while (first <= limit && base * static_cast<double>(first) * 0.5 < top) {
        first *= 2;
    }
    std::vector<std::complex<double>> spectrum;
    std::vector<double> h;
    for (std::uint64_t length = first; length <= limit; length *= 2) {
        double error = 0.0;
        for (std::uint64_t k = 0; k + 1 < probes.size(); k += 2) {
            conv_construct_fft_vector(spectrum, length, probes[k], probes[k + 1], base);
            fft_.do_ifft(spectrum, h, length);
            double tail = 0.0;
            double total = 0.0;
            for (std::uint64_t s = 0; s < length; ++s) {
                total += std::abs(h[s]);
                if (s >= length / 2) {
                    tail += std::abs(h[s]);
                }
            }
            error += tail / total;
        }
        if (error < best.second) {
            best = {length, error};
        }
    }
    return best;
}

void nport::conv_construct_fft_vector(std::vector<std::complex<double>>& spectrum,
                                      std::uint64_t length, std::uint64_t row, std::uint64_t column,
                                      double base) {
    transfer_function_->row_index = row;
    transfer_function_->column_index = column;
    spectrum.assign(length, {0.0, 0.0});
    std::uint64_t const m = length / 2;
    spectrum[0] = transfer_function_->eval_freq(0.0);
    double frequency = 0.0;
    for (std::uint64_t k = 1; k < m; ++k) {
        frequency += base;
        spectrum[k] = transfer_function_->eval_freq(frequency);
    }
    if (m > 0) {
        spectrum[m] = {std::abs(transfer_function_->eval_freq(frequency + base)), 0.0};
    }
    for (std::uint64_t k = m + 1; k < length; ++k) {
        spectrum[k] = std::conj(spectrum[length - k]);
    }
}

void nport::calculate_impulse_response() {
    std::uint64_t const n = port_count_;
    std::uint64_t const length = fft_length_;
    impulse_step_ = 0.5 / sampling_max_frequency_;
    impulse_responses_.assign(n * n, {});
    std::vector<std::complex<double>> spectrum;
    bool const keep_spectra = prints(evPrintSampled);
    if (keep_spectra) {
        analysis_storage_.emplace();
        analysis_storage_->spectra.assign(n * n, {});
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        for (std::uint64_t j = 0; j < n; ++j) {
            conv_construct_fft_vector(spectrum, length, i, j, sampling_base_frequency_);
            if (keep_spectra) {
                analysis_storage_->spectra[i * n + j] = spectrum;
                conv_print_sampled_sdata(i, j, spectrum);
            }
            fft_.do_ifft(spectrum, impulse_responses_[i * n + j], length);
        }
    }
    // Samples edited by hand replace the computed ones before the kept taps are chosen.
    if (prints(evPrintReadImpulse)) {
        conv_read_impulse();
    }
    post_processing_impulse();
    if (prints(evPrintImpulse)) {
        std::cout << "printing impulse response ..." << std::endl;
        for (std::uint64_t i = 0; i < n; ++i) {
            for (std::uint64_t j = 0; j < n; ++j) {
                std::ofstream out(name_for_files() + "_impulse_" + std::to_string(i) +
                                  std::to_string(j) + ".txt");
                auto const& h = impulse_responses_[i * n + j];
                auto const& kept = kept_indices_[i * n + j];
                for (std::uint64_t k = 0; k < h.size(); ++k) {
                    bool const used = k == 0 || std::binary_search(kept.begin(), kept.end(), k);
                    out << static_cast<double>(k) * impulse_step_ << " " << h[k] << " "
                        << (used ? h[k] : 0.0) << "\n";
                }
            }
        }
    }
}

void nport::conv_print_sampled_sdata(std::uint64_t row, std::uint64_t column,
                                     std::vector<std::complex<double>> const& spectrum) const {
    std::string const file =
        name_for_files() + "sampled_s" + std::to_string(row) + std::to_string(column) + ".txt";
    std::cout << "printing " << file << " ..." << std::endl;
    std::ofstream out(file);
    for (std::uint64_t k = 0; k <= spectrum.size() / 2 && k < spectrum.size(); ++k) {
        out << static_cast<double>(k) * sampling_base_frequency_ << " " << spectrum[k].real() << " "
            << spectrum[k].imag() << "\n";
    }
}

void nport::conv_read_impulse() {
    std::uint64_t const n = port_count_;
    for (std::uint64_t i = 0; i < n; ++i) {
        for (std::uint64_t j = 0; j < n; ++j) {
            std::string const file =
                "modified_impulse_" + std::to_string(i) + std::to_string(j) + ".dat";
            std::ifstream in(file);
            if (!in) {
                continue;
            }
            std::cout << "reading " << file << std::endl;
            std::vector<double>& h = impulse_responses_.at(i * n + j);
            std::uint64_t count = 0;
            double t = 0.0;
            double value = 0.0;
            // At most L samples: a longer file leaves the rest unread.
            while (count < h.size() && in >> t >> value) {
                h[count++] = value;
            }
            std::cout << "totally read " << count << " points" << std::endl;
        }
    }
}

void nport::post_processing_impulse() {
    double const tol = double_values_[evConvtol];
    for (std::uint64_t e = 0; e < impulse_responses_.size(); ++e) {
        std::vector<double>& h = impulse_responses_[e];
        double peak = 0.0;
        std::uint64_t centre = 0;
        for (std::uint64_t k = 0; k < h.size(); ++k) {
            if (std::abs(h[k]) > peak) {
                peak = std::abs(h[k]);
                centre = k;
            }
        }
        if (int_values_[evWindow] == 1) {
            apply_windowing(h, centre);
        }
        std::vector<std::uint64_t>& kept = kept_indices_[e];
        kept.clear();
        for (std::uint64_t k = 1; k < h.size(); ++k) {
            if (std::abs(h[k]) > peak * tol) {
                kept.push_back(k);
            }
        }
    }
}

void nport::apply_windowing(std::vector<double>& h, std::uint64_t centre) const {
    std::uint64_t const length = h.size();
    std::uint64_t width = length / 2;
    width += width % 2;
    std::vector<double> w(width, 1.0);
    granite::util::math::window_tukey(w.data(), width, 0.5);
    auto const start = static_cast<std::int64_t>(centre) - static_cast<std::int64_t>(width / 2);
    for (std::uint64_t k = 1; k < length; ++k) {
        auto const offset = static_cast<std::int64_t>(k) - start;
        if (offset >= 0 && offset < static_cast<std::int64_t>(width)) {
            h[k] *= w[static_cast<std::uint64_t>(offset)];
        } else {
            h[k] = 0.0;
        }
    }
}

void nport::conv_dc_stamps() {
    std::uint64_t const n = port_count_;
    double const z0 = reference_impedance_;
    std::vector<double> m(n * n, 0.0);
    for (std::uint64_t i = 0; i < n; ++i) {
        for (std::uint64_t j = 0; j < n; ++j) {
            transfer_function_->row_index = i;
            transfer_function_->column_index = j;
            m[i * n + j] = transfer_function_->eval_freq(0.0).real();
        }
    }
    double const nan = std::numeric_limits<double>::quiet_NaN();
    dc_admittance_ = m;
    if (!s_to_y(dc_admittance_, n, z0)) {
        dc_admittance_.assign(n * n, nan);
    }
    std::vector<double> h0(n * n, 0.0);
    for (std::uint64_t k = 0; k < n * n; ++k) {
        h0[k] = impulse_responses_[k].empty() ? 0.0 : impulse_responses_[k][0];
    }
    instant_admittance_ = h0;
    if (!s_to_y(instant_admittance_, n, z0)) {
        instant_admittance_.assign(n * n, nan);
    }
    std::vector<double> plus = h0;
    for (std::uint64_t i = 0; i < n; ++i) {
        plus[i * n + i] += 1.0;
    }
    if (invert(plus, n, history_gain_)) {
        for (double& v : history_gain_) {
            v *= 2.0 / z0;
        }
    } else {
        history_gain_.assign(n * n, nan);
    }
}

void nport::conv_reset_histories() {
    accepted_times_.clear();
    for (auto& wave : incident_waves_) {
        wave.clear();
    }
    std::fill(history_current_.begin(), history_current_.end(), 0.0);
    ystamp_ready_ = false;
}

void nport::update_conv_step(double h) {
    // The taps whose delay lies inside the step read the incident wave between the accepted
    // point and the present one, linearly: their share of the present wave joins the
    // instantaneous matrix, the rest (on the accepted wave) the history.
    std::uint64_t const n = port_count_;
    std::vector<double> instant(n * n, 0.0);
    for (std::uint64_t e = 0; e < n * n; ++e) {
        auto const& h_e = impulse_responses_[e];
        double present = h_e.empty() ? 0.0 : h_e[0];
        double accepted = 0.0;
        for (std::uint64_t k : kept_indices_[e]) {
            double const delay = static_cast<double>(k) * impulse_step_;
            if (!(delay < h)) {
                break;
            }
            double const fraction = delay / h;
            present += h_e[k] * (1.0 - fraction);
            accepted += h_e[k] * fraction;
        }
        instant[e] = present;
        step_accepted_weight_[e] = accepted;
    }
    std::vector<double> y = instant;
    std::vector<double> plus = instant;
    for (std::uint64_t i = 0; i < n; ++i) {
        plus[i * n + i] += 1.0;
    }
    std::vector<double> inverse;
    if (s_to_y(y, n, reference_impedance_) && invert(plus, n, inverse)) {
        step_admittance_ = y;
        for (std::uint64_t k = 0; k < n * n; ++k) {
            step_gain_[k] = inverse[k] * 2.0 / reference_impedance_;
        }
    } else {
        // I + H singular for this step: the first samples alone, as at any step size.
        step_admittance_ = instant_admittance_;
        step_gain_ = history_gain_;
        std::fill(step_accepted_weight_.begin(), step_accepted_weight_.end(), 0.0);
    }
    conv_cached_step_ = h;
}

double nport::conv_history(std::uint64_t entry, std::uint64_t column, double t, double h) const {
    std::vector<double> const& times = accepted_times_;
    std::vector<double> const& wave = incident_waves_[column];
    if (times.empty() || wave.size() != times.size()) {
        return 0.0;
    }
    std::vector<double> const& impulse = impulse_responses_[entry];
    // The delays ascend, so the times they read descend: the history interval is walked down
    // once instead of searched for every tap.
    std::size_t upper = times.size() - 1;
    double sum = step_accepted_weight_[entry] * wave.back();
    for (std::uint64_t k : kept_indices_[entry]) {
        double const delay = static_cast<double>(k) * impulse_step_;
        if (delay < h) {
            continue; // inside the step: in the step's matrices
        }
        double const tau = t - delay;
        if (tau < 0.0) {
            break; // before the start the wave is 0
        }
        while (upper > 0 && times[upper - 1] > tau) {
            --upper;
        }
        double value = wave[upper];
        if (upper > 0) {
            double const t0 = times[upper - 1];
            double const t1 = times[upper];
            value = t1 > t0
                        ? wave[upper - 1] + (wave[upper] - wave[upper - 1]) * (tau - t0) / (t1 - t0)
                        : wave[upper];
        }
        sum += impulse[k] * value;
    }
    return sum;
}

void nport::conv_update_istamp(double t) {
    std::uint64_t const n = port_count_;
    double const h = t - last_accepted_time_;
    for (std::uint64_t i = 0; i < n; ++i) {
        double w = 0.0;
        for (std::uint64_t j = 0; j < n; ++j) {
            w += conv_history(i * n + j, j, t, h);
        }
        wave_scratch_[i] = w;
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (std::uint64_t j = 0; j < n; ++j) {
            sum += step_gain_[i * n + j] * wave_scratch_[j];
        }
        history_current_[i] = sum;
    }
}

void nport::conv_evaluate(double t, double const* x) {
    std::uint64_t const n = port_count_;
    double const h = t - last_accepted_time_;
    if (!(h > 0.0)) {
        // The restored point of a restart: nothing is defined over no time.
        voltaic::glWarning.do_named_packet("NPORT-7", name_for_messages());
        return;
    }
    if (!(std::abs(h - conv_cached_step_) <= 1e-13 * h)) {
        update_conv_step(h);
    }
    // i = I_dc + Y (v - v_dc) - G w with the step's Y and G.
    for (std::uint64_t k = 0; k < n * n; ++k) {
        conductances()[k] = step_admittance_[k];
    }
    ystamp_ready_ = true;
    conv_update_istamp(t);
    std::array<double, csMaxPorts> voltages; // the first N are written before they are read
    for (std::uint64_t i = 0; i < n; ++i) {
        voltages[i] = port_voltage(x, i);
    }
    for (std::uint64_t j = 0; j < n; ++j) {
        double sum = dc_port_currents_[j] - history_current_[j];
        for (std::uint64_t k = 0; k < n; ++k) {
            sum += conductances()[j * n + k] * (voltages[k] - dc_port_voltages_[k]);
        }
        currents()[j] = sum;
    }
}

void nport::conv_accept_timepoint() {
    std::uint64_t const n = port_count_;
    double const time = last_accepted_time_;
    std::span<double const> const v = in(evPreviousVoltages);
    accepted_times_.push_back(time);
    if (!(time > 0.0)) {
        for (std::uint64_t i = 0; i < n; ++i) {
            dc_port_voltages_[i] = v[i];
        }
        for (std::uint64_t i = 0; i < n; ++i) {
            double idc = 0.0;
            double y0 = 0.0;
            for (std::uint64_t j = 0; j < n; ++j) {
                idc += dc_admittance_[i * n + j] * v[j];
                y0 += instant_admittance_[i * n + j] * v[j];
            }
            dc_port_currents_[i] = idc;
            current_offset_[i] = y0 - idc;
            incident_waves_[i].push_back(0.0);
        }
        conv_cached_step_ = -1.0;
        return;
    }
    // a = (dv + z0 di)/2 with the port current of the accepted point's last evaluation.
    double const z0 = reference_impedance_;
    for (std::uint64_t i = 0; i < n; ++i) {
        double const di = currents()[i] - dc_port_currents_[i];
        incident_waves_[i].push_back(0.5 * (v[i] - dc_port_voltages_[i] + z0 * di));
    }
}

} // namespace voltaic::plugin::device
