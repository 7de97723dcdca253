/*
 * Computes discrete Fourier transforms and their inverses on power-of-two lengths by recursive
 * halving. The public entry points check the length first, because the recursion does not: at
 * length 3 it would leave the last element out. The inverse reuses the forward transform, and the
 * vector versions copy through a complex array.
 */
#include "voltaic/sources/fft_engine.h"

#include <cmath>
#include <numbers>
#include <string>

namespace voltaic::devices {

namespace {

using cvalues = std::valarray<std::complex<double>>;

void check_length(std::uint64_t n) {
    if (!fft_engine::is_power_of_two(n)) {
        throw invalid_fft_length("length " + std::to_string(n) + " is not a power of two");
    }
}

void transform(cvalues& x) {
    std::size_t const n = x.size();
    if (n <= 1) {
        return;
    }
    std::size_t const half = n / 2;
    cvalues even = x[std::slice(0, half, 2)];
    cvalues odd = x[std::slice(1, half, 2)];
    transform(even);
    transform(odd);
    // The half-size results combine in pairs: t is the odd part turned by -2*pi*k/n, added for
    // output k and subtracted for k + half. With n = 2, inputs 1 and 3 give 4 and -2.
    for (std::size_t k = 0; k < half; ++k) {
        double const a = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        std::complex<double> const t = std::complex<double>(std::cos(a), std::sin(a)) * odd[k];
        x[k] = even[k] + t;
        x[k + half] = even[k] - t;
    }
}

} // namespace

invalid_fft_length::invalid_fft_length(std::string const& detail)
    : std::invalid_argument("voltaic::devices::invalid_fft_length: " + detail) {}

fft_engine::~fft_engine() = default;

void fft_engine::fft_compute(cvalues& x) const {
    check_length(x.size());
    transform(x);
}

void fft_engine::ifft_compute(cvalues& x) const {
    check_length(x.size());
    if (x.size() == 0) {
        return;
    }
    // Conjugating before and after the forward transform flips the sign of its exponent, which
    // gives the inverse apart from the factor 1/n.
    for (auto& v : x) {
        v = std::conj(v);
    }
    transform(x);
    double const scale = 1.0 / static_cast<double>(x.size());
    for (auto& v : x) {
        v = std::conj(v) * scale;
    }
}

// Missing samples count as zero and samples past n are ignored. The result is appended to out,
// whereas do_ifft replaces what out held.
void fft_engine::do_fft(std::vector<double> signal, std::vector<std::complex<double>>& out,
                        std::uint64_t n) const {
    check_length(n);
    cvalues x(std::complex<double>(0.0, 0.0), n);
    for (std::size_t i = 0; i < n && i < signal.size(); ++i) {
        x[i] = std::complex<double>(signal[i], 0.0);
    }
    transform(x);
    out.insert(out.end(), std::begin(x), std::end(x));
}

void fft_engine::do_ifft(std::vector<std::complex<double>> spectrum, std::vector<double>& out,
                         std::uint64_t n) const {
    check_length(n);
    if (spectrum.size() < n) {
        throw invalid_fft_length("the spectrum holds " + std::to_string(spectrum.size()) +
                                 " values, fewer than the length " + std::to_string(n));
    }
    cvalues x(spectrum.data(), n);
    ifft_compute(x);
    out.clear();
    out.reserve(n);
    for (auto const& v : x) {
        out.push_back(v.real());
    }
}

} // namespace voltaic::devices
