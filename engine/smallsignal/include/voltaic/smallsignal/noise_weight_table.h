// Standard frequency weightings of noise spectra, chosen by a weighting code, for the
// measures that integrate noise over frequency (signal-to-noise, integrated noise).
//
//   code 0 none, 1 A-weighting, 2 C-message, 3 psophometric, 4 old Dravik (B below 1 kHz,
//   A above), 5 Dravik multi-media, 6 Dravik high performance
//
//   if (!is_valid_weight_code(code)) { ...; print_valid_weight_codes(); }
//   noise_weight_table t; t.init(code, highest);     // rows above `highest` (> 0) dropped
//   double const w = t.get_weight_at_freq(f);         // a linear amplitude factor
//
// The built-in tables hold a frequency (Hz) and a weight (dB) per row; between rows the dB
// value follows a straight line over ln f (mode 1; mode 0 is linear in f and holds the end
// values), and beyond the first or last row that line goes on.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <memory>

namespace voltaic::output {

// The built-in tables: the first pair holds the row count and the mode, then the rows
// (frequency in Hz, weight in dB) in ascending frequency.
VOLTAIC_SOLVER_API extern double const a_weight_table[42][2];
VOLTAIC_SOLVER_API extern double const c_weight_table[25][2];
VOLTAIC_SOLVER_API extern double const p_weight_table[26][2];
VOLTAIC_SOLVER_API extern double const dold_weight_table[42][2];
VOLTAIC_SOLVER_API extern double const dmm_weight_table[46][2];
VOLTAIC_SOLVER_API extern double const dhp_weight_table[33][2];

// "Valid weight values are:" and one line per code on standard output.
VOLTAIC_SOLVER_API void print_valid_weight_codes();
[[nodiscard]] VOLTAIC_SOLVER_API bool is_valid_weight_code(std::int32_t code);

class VOLTAIC_SOLVER_API noise_weight_table {
public:
    noise_weight_table() = default;
    noise_weight_table(noise_weight_table const&) = delete;
    noise_weight_table& operator=(noise_weight_table const&) = delete;
    virtual ~noise_weight_table();

    // Loads the code's table (codes 1 to 6; any other leaves the table as it is), keeping the
    // rows at or below `highest` when it is above 0.
    void init(std::int32_t code, double highest);
    // The weight at f as a linear amplitude factor, from the two rows around f (the first
    // two or the last two outside the table). A table of fewer than two rows weights by 1.
    [[nodiscard]] double get_weight_at_freq(double f) const;
    [[nodiscard]] double interp_weight_table(std::int32_t lo, std::int32_t hi, double f) const;
    // The row's frequency; a row past the end prints an error line and gives 0.
    [[nodiscard]] double get_table_freq(std::uint64_t i) const;

    std::uint64_t count = 0;
    std::int32_t mode = 0;
    std::unique_ptr<double[]> frequency;
    std::unique_ptr<double[]> weight;
};

} // namespace voltaic::output
