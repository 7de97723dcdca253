// polefit::s_parameter_data: the S-parameter samples of one Touchstone (version 1) or Spectre
// file, read line by line, and their preprocessing.
//
//   polefit::s_parameter_data d;
//   d.file_name = "net.s2p";
//   if (d.read_file()) {          // header, then the points; DC point apart
//       d.precond_factor = 0.0;   // optional bilinear preconditioning
//       d.preprocessing();
//       d.dc_extrap_smith();      // DC estimates along the Smith-chart spiral
//       d.calculate_group_delays(f_hz);
//   }
//
// Files are untrusted: a file that cannot be opened ends the run with code 21, one whose data
// cannot be converted (a point cut short, a number that is not finite, frequencies that do not
// ascend, more than 20 ports, a Touchstone version 2 keyword line) with code 22, each after a
// message naming the line (polefit::fatal_error). A header that cannot be read makes read_file
// false after its message. Frequencies are angular (rad/s) once read.
#pragma once

#include "polefit/export.h"

#include <voltaic/matrix/dmp_matrix.h>
#include <voltaic/matrix/dmp_vector.h>

#include <complex>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace polefit {

class POLEFIT_API s_parameter_data {
public:
    // The element's limit: files with more ports are refused before anything is allocated.
    static constexpr int csMaxPorts = 20;

    s_parameter_data();
    s_parameter_data(s_parameter_data const&) = delete;
    s_parameter_data& operator=(s_parameter_data const&) = delete;
    ~s_parameter_data();

    // Reads the file named by file_name (once, on a fresh object). False when the header
    // cannot be read (a message is printed); fatal errors as above.
    [[nodiscard]] bool read_file();
    void open_file();
    void close_file();
    // Settles the file type, then reads the header of that type.
    [[nodiscard]] bool read_specs_from_file();
    [[nodiscard]] bool read_specs_from_touchstone_file();
    [[nodiscard]] bool read_specs_from_spectre_file();
    // The next meaningful line into line, comments cut at c; its length, or 0 at the end.
    int read_sparams_line(std::string& line, char c);
    // The next frequency point of an n-port file: the frequency in hertz, then n^2 pairs in
    // row order, each in the file's data format. False at the end of the data.
    [[nodiscard]] bool read_sparams_from_file(int n, std::vector<double>& point_values);
    // The pairs of a point into the real and imaginary n x n matrices.
    void convert_sparams_data_to_matrix(std::vector<double> const& point_values,
                                        voltaic::matrix::dmp_matrix& re,
                                        voltaic::matrix::dmp_matrix& im) const;
    void convert_sparams_data_to_real_imag(double& a, double& b) const;
    static void remove_leading_spaces(std::string& text);

    // Preprocessing: bilinear preconditioning of every S matrix (nothing for factor 0).
    void preprocessing();
    static void preconditioning_smatrix(voltaic::matrix::dmp_matrix& re,
                                        voltaic::matrix::dmp_matrix& im, double x);
    // DC values of every entry by extrapolation of the first three samples; with fewer
    // samples the real parts of the DC point.
    void dc_extrap_smith();
    [[nodiscard]] double do_dc_extrap_smith(std::complex<double> const& z0,
                                            std::complex<double> const& z1,
                                            std::complex<double> const& z2, double c) const;
    // Phase slope of every entry (rad per rad/s) over the sample interval that holds f_hz;
    // zeros with fewer than two samples.
    void calculate_group_delays(double f_hz);
    static bool check_phase_shift(std::complex<double> a, std::complex<double>& b);

    std::string file_name;
    std::ifstream data_file;
    std::int32_t file_type = 0;   // 0 not known, 1 Touchstone, 2 Spectre
    std::int32_t data_format = 0; // 1 RI, 2 MA (deg), 3 DB (deg), 4 MA (rad), 5 DB (rad)
    double freq_scale = 1.0;      // file unit to hertz
    double ref_resistance = 0.0;  // ohms
    double precond_factor = 0.0;
    std::int32_t num_freqs = 0;
    std::int32_t num_ports = 0;
    voltaic::matrix::dmp_vector freqs; // rad/s
    voltaic::matrix::dmp_matrix s_dc_real;
    voltaic::matrix::dmp_matrix s_dc_imag;
    voltaic::matrix::dmp_matrix s_real; // n x (n N): entry (i, k n + j) is S(i, j) at point k
    voltaic::matrix::dmp_matrix s_imag;
    voltaic::matrix::dmp_matrix group_delays;
    voltaic::matrix::dmp_matrix s_dc_smith;
    // Number of the line read last (1 for the first line), for messages.
    std::int64_t line_number = 0;

private:
    bool next_line(std::string& line);
    void rewind();
    [[noreturn]] void parse_error(std::string const& why) const;
    bool next_nonempty_trimmed(std::string& line);
    double number_of(std::string const& token) const;
};

} // namespace polefit
