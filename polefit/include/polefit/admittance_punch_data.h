// polefit::admittance_punch_data: one punch file per fitted admittance element, with the
// measured and the fitted admittance as magnitude, phase (degrees), real and imaginary part
// over frequency (hertz). Made for one write: construct, punch_admittances, destroy.
#pragma once

#include "polefit/export.h"

#include <pch/punchAPI.h>
#include <voltaic/matrix/dmp_vector.h>

#include <cstdint>
#include <string>
#include <vector>

namespace polefit {

class POLEFIT_API admittance_punch_data {
public:
    admittance_punch_data(std::int32_t elements, std::int32_t points);
    admittance_punch_data(admittance_punch_data const&) = delete;
    admittance_punch_data& operator=(admittance_punch_data const&) = delete;
    ~admittance_punch_data();

    // Files <path less ".pch">_Poles<N>_Y<e>.pch; nothing for more than 99 elements. A file
    // that cannot be written: polefit::fatal_error with code 25.
    void punch_admittances(voltaic::matrix::dmp_vector const& w,
                           voltaic::matrix::dmp_vector const& meas_re,
                           voltaic::matrix::dmp_vector const& meas_im,
                           voltaic::matrix::dmp_vector const& fit_re,
                           voltaic::matrix::dmp_vector const& fit_im, std::string const& path,
                           std::int32_t poles);
    static void initialize_punch_waveform(sWaveform& wave, char const* name, char const* units,
                                          std::int32_t points);
    static int punch_one_waveform(int id, sWaveform& wave, double* x, double* y);

    std::int64_t num_points;
    std::int64_t num_entries;
    sPunchInfo header{};
    std::vector<double> x_values; // hertz
    std::vector<std::vector<double>> fit_imag, fit_mag, fit_phase, fit_real;
    std::vector<std::vector<double>> meas_imag, meas_mag, meas_phase, meas_real;

private:
    std::string title2_, x_units_, x_function_, date_, time_, title_;
    std::vector<char*> no_signals_;
};

} // namespace polefit
