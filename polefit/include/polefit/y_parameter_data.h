// polefit::y_parameter_data: the admittance samples the vector fitting approximates, made
// from an S-parameter file (Touchstone or Spectre) or from an expression in "s".
//
//   polefit::y_parameter_data y;
//   y.file_name = "net.s2p";          // or the expression text
//   int ports = y.generate_yparams(); // file; 0 when its header cannot be read
//   // or: y.generate_yparams(expr, 1.0, 1e12) for an expression sampled at s = j w
//
// Sample matrices hold one P x P block per frequency: entry (i, j) of frequency k is at
// column j + k P. Frequencies are angular (rad/s); delay_freq is in hertz.
#pragma once

#include "polefit/export.h"

#include <voltaic/matrix/dmp_matrix.h>
#include <voltaic/matrix/dmp_vector.h>

#include <complex>
#include <cstdint>
#include <string>

namespace granite {
class expression;
}

namespace polefit {

class POLEFIT_API y_parameter_data {
public:
    y_parameter_data();
    y_parameter_data(y_parameter_data const&) = delete;
    y_parameter_data& operator=(y_parameter_data const&) = delete;
    ~y_parameter_data();

    // From the S-parameter file named by file_name: the port count, or 0 (after a message)
    // when its header cannot be read.
    std::int32_t generate_yparams();
    // From an expression whose parameters other than "s" are set, sampled at s = j w on a grid
    // of 10 points per decade from low to high (rad/s, 0 < low <= high); returns 1.
    std::int32_t generate_yparams(granite::expression& e, double low, double high);

    static std::complex<double> compute_complex_expression(granite::expression& e,
                                                           std::string const& name, double re,
                                                           double im);
    // The constant term: |H(j 1e30)| when |H| keeps its size from 1e12 to 1e14 rad/s, else 0.
    static double compute_dconst_for_expr(granite::expression& e);
    // Y = (1/r) (I - S) (I + S)^-1.
    static void convert_sparams_to_yparams(voltaic::matrix::dmp_matrix const& sr,
                                           voltaic::matrix::dmp_matrix const& si,
                                           voltaic::matrix::dmp_matrix& yr,
                                           voltaic::matrix::dmp_matrix& yi, double r);
    // The DC admittance as signed magnitudes, into m.
    static void convert_sparams_to_yparams_dc(int p, voltaic::matrix::dmp_matrix& m,
                                              voltaic::matrix::dmp_matrix const& mi, double r);
    static void convert_sparams_to_yparams_complex(voltaic::matrix::dmp_matrix const& sr,
                                                   voltaic::matrix::dmp_matrix const& si, double r,
                                                   voltaic::matrix::dmp_matrix& yr,
                                                   voltaic::matrix::dmp_matrix& yi);
    // S = (I - r Y) (I + r Y)^-1.
    static void convert_yparams_to_sparams(voltaic::matrix::dmp_matrix const& yr,
                                           voltaic::matrix::dmp_matrix const& yi,
                                           voltaic::matrix::dmp_matrix& sr,
                                           voltaic::matrix::dmp_matrix& si, double r);
    // Every sample times exp(-j w |tau|) with the delay of its entry (not idempotent).
    void apply_delay();

    std::string file_name;
    std::int32_t num_freqs = 0;
    voltaic::matrix::dmp_vector freqs; // rad/s
    voltaic::matrix::dmp_matrix y_dc;
    voltaic::matrix::dmp_matrix s_dc_smith;
    voltaic::matrix::dmp_matrix y_real;
    voltaic::matrix::dmp_matrix y_imag;
    voltaic::matrix::dmp_matrix s_real;
    voltaic::matrix::dmp_matrix s_imag;
    voltaic::matrix::dmp_matrix group_delays;
    double dconst = 0.0;
    double ref_resistance = 50.0; // ohms
    double delay_freq = -1.0;     // hertz; negative: no delay applied
    double precond_factor = 0.0;
    bool delays_computed = false;
};

} // namespace polefit
