// One measured S-parameter entry of an n-port as a transfer function of frequency: the
// measured samples interpolated in magnitude and phase, extrapolated outside the band (or held
// at the end samples), with a DC value from the fit's DC-extrapolated S matrix or from the
// first sample. The convolution method samples it on a uniform grid.
#pragma once

#include "voltaic/devpack_nport/export.h"

#include <voltaic/sources/function_fft_convolution.h>

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace prfapi {
class fitting_results;
}

namespace voltaic::devices {

class DEVPACK_NPORT_API nport_transfer_function : public transfer_function {
public:
    // Bits of `extrapolation_flags`.
    enum et_flag : std::uint32_t {
        evHoldLow = 1U << 0,  // below the band: the first sample
        evHoldHigh = 1U << 1, // above the band: the last sample
        evLinearDc = 1U << 6, // at 0 Hz: the first sample's magnitude, extrapolated sign
    };

    // The record must outlive the object.
    explicit nport_transfer_function(prfapi::fitting_results const& fit);

    [[nodiscard]] std::complex<double> eval_freq(double hertz) override;
    [[nodiscard]] double get_fmax() const override;
    [[nodiscard]] double get_fmin() const override;
    // Row then column in decimal ("102" for row 10, column 2).
    [[nodiscard]] std::string get_id() const override;

    [[nodiscard]] bool has_linear_dc() const { return (extrapolation_flags & evLinearDc) != 0; }

    prfapi::fitting_results const* results;
    std::uint64_t row_index = 0;
    std::uint64_t column_index = 0;
    std::uint32_t extrapolation_flags = 0;
    // The S matrix at DC (N x N, row-major) from a measured DC point; empty: the fit's
    // DC-extrapolated S matrix serves.
    std::vector<double> dc_s;
};

} // namespace voltaic::devices
