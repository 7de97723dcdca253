// The discrete Fourier transform by recursive radix-2 decimation in time, forward and inverse,
// for devices and source functions that hold one as a member. Lengths must be powers of two
// (0 and 1 included); any other length is refused with invalid_fft_length, since the
// recursion would silently compute something that is not the transform.
//
//   voltaic::devices::fft_engine fft;
//   std::vector<std::complex<double>> spectrum;
//   fft.do_fft(samples, spectrum, 1024);    // appends 1024 values, samples padded or cut
//   std::vector<double> back;
//   fft.do_ifft(spectrum, back, 1024);      // replaces back by 1024 real values
#pragma once

#include "voltaic/base/export.h"

#include <complex>
#include <cstdint>
#include <stdexcept>
#include <valarray>
#include <vector>

namespace voltaic::devices {

// A length that is not a power of two, or a spectrum shorter than the asked length.
class VOLTAIC_SOLVER_API invalid_fft_length : public std::invalid_argument {
public:
    explicit invalid_fft_length(std::string const& detail);
};

class VOLTAIC_SOLVER_API fft_engine {
public:
    fft_engine() = default;
    fft_engine(fft_engine const&) = default;
    fft_engine& operator=(fft_engine const&) = default;
    virtual ~fft_engine();

    // X[k] = sum x[n] e^{-2 pi i k n / N}, in place; no scaling.
    void fft_compute(std::valarray<std::complex<double>>& x) const;
    // The inverse, scaled by 1/N: conjugate, forward transform, conjugate, divide.
    void ifft_compute(std::valarray<std::complex<double>>& x) const;
    // The forward transform of the real signal padded with zeros (or cut) to n values; the n
    // results are appended to `out`.
    void do_fft(std::vector<double> signal, std::vector<std::complex<double>>& out,
                std::uint64_t n) const;
    // The inverse transform of the first n values of the spectrum (it must hold n); `out` is
    // replaced by the n real parts.
    void do_ifft(std::vector<std::complex<double>> spectrum, std::vector<double>& out,
                 std::uint64_t n) const;

    [[nodiscard]] static bool is_power_of_two(std::uint64_t n) { return (n & (n - 1)) == 0; }
};

} // namespace voltaic::devices
