// polefit::vector_fitting_analysis: one vector fit of an n-port's admittance samples for one
// pole count. The model shared by every element e of the upper triangle is
//   Y_e(s) = D_e + sum_k r_ek / (s - p_k),
// with real or conjugate-pair poles. One iteration identifies the weighting function sigma
// with the current poles (block QR), moves the poles to its zeros (mirrored into the left half
// plane), solves the residues, and applies the chosen passivity treatment.
//
//   polefit::vector_fitting_analysis fit(*block, poles, parameters);
//   double err = fit.run_vector_fitting(outputs, ydata, full, skip);
//
// A partial run (full false) writes nothing; a full run fills a fitting-results record and
// writes the requested outputs (a file that cannot be written: polefit::fatal_error, code 25).
// Errors are absolute RMS admittance errors; numerical trouble gives large or NaN errors, never
// an exception.
#pragma once

#include "polefit/export.h"
#include "polefit/fraction.h"
#include "polefit/vector_fitting_parameters.h"

#include <voltaic/matrix/dmp_matrix.h>
#include <voltaic/matrix/dmp_vector.h>

#include <cstdint>
#include <map>
#include <string>

namespace osprey::output {
class block;
}
namespace prfapi {
class fitting_results;
}

namespace polefit {

class y_parameter_data;

// Output kinds of a compile request (the key of its output map).
enum et_output_type : std::int32_t {
    evPunch = 0,
    evVisualisation = 1,
    evSpice3 = 2,
    evFittingResults = 3,
    evTouchstone = 4,
};
using output_map = std::map<et_output_type, std::string>;

class POLEFIT_API vector_fitting_analysis {
public:
    using dmp_matrix = voltaic::matrix::dmp_matrix;
    using dmp_vector = voltaic::matrix::dmp_vector;

    vector_fitting_analysis(osprey::output::block& out, std::int32_t poles,
                            vector_fitting_parameters const& settings);
    vector_fitting_analysis(vector_fitting_analysis const&) = delete;
    vector_fitting_analysis& operator=(vector_fitting_analysis const&) = delete;
    ~vector_fitting_analysis();

    // The run: the best RMS error (1e10 when nothing was fitted).
    double run_vector_fitting(output_map const& outputs, y_parameter_data& data, bool full,
                              bool skip);
    // One iteration: the smaller of best and this iteration's error.
    double fit_vectors(double best, output_map const& outputs, bool full, double r0,
                       prfapi::fitting_results& record, std::string const& name);

    // Element numbering of the upper triangle, row by row.
    void set_element_index();
    void convert_matrix_to_vector(dmp_matrix const& m, dmp_vector& v) const;
    void convert_vector_to_matrix(dmp_vector const& v, dmp_matrix& m) const;
    void reshape_matrix(dmp_matrix const& samples, dmp_matrix& out) const;
    [[nodiscard]] int check_diagonal(int e) const;
    [[nodiscard]] int is_on_diagonal(int e) const;

    // Grid refinement and the sample vectors.
    [[nodiscard]] std::int32_t calculate_number_of_new_freq_points() const;
    void insert_new_freq_points(dmp_vector& new_freqs, dmp_matrix const& re, dmp_matrix const& im,
                                dmp_matrix& re_out, dmp_matrix& im_out) const;
    static void generate_log_spaced_vectors(dmp_vector& v, double a, double b);
    static void do_linear_interpolation(double x1, dmp_vector const& a, double x2,
                                        dmp_vector const& b, double x, dmp_vector& out);
    void interpolate_and_convert_matrix_to_F_vectors(dmp_matrix const& yre, dmp_matrix const& yim);
    [[nodiscard]] std::int32_t find_first_pole() const;
    void generate_initial_poles();

    // The model.
    void EvalFs(double w, double const* rr, double const* ri, double d, double& re,
                double& im) const;
    static void get_real_imag_of_s(double w, double pr, double pi, double& re, double& im);
    static void get_real_imag_of_ks(double w, double pr, double pi, double rr, double ri,
                                    double& re, double& im);
    void evaluate_transfer_functions(dmp_vector& re, dmp_vector& im) const;
    void evaluate_transfer_function_at_frequency(dmp_matrix& re, dmp_matrix& im, double w) const;
    [[nodiscard]] double compute_rms_error(dmp_vector const& re, dmp_vector const& im) const;

    static void flag_vector_fitting_error(std::string const& message);
    static void flag_vector_fitting_warning(std::string const& message);

    // Least squares and relocation.
    void calculate_complex_pole_index(dmp_vector& kinds) const;
    void form_M_matrix(dmp_vector const& kinds, dmp_vector const& w, dmp_matrix& mre,
                       dmp_matrix& mim, dmp_matrix& a) const;
    void form_B_matrix(dmp_matrix const& mre, dmp_matrix const& mim, dmp_matrix& b, int n) const;
    static void compute_dot_product(dmp_matrix& m, dmp_vector const& v);
    void form_matrix_for_first_least_square(dmp_vector const& w, dmp_matrix& a, dmp_matrix& b,
                                            dmp_vector& rhs, dmp_vector& kinds) const;
    void form_matrix_for_second_least_square(dmp_vector const& w, dmp_matrix& a, dmp_vector& rhs,
                                             dmp_vector& kinds) const;
    static void scale_matrix(dmp_matrix& m, dmp_vector& factors);
    static void fast_qr_dcomp(dmp_matrix const& a, dmp_matrix& q, dmp_matrix& r);
    static void get_nonzero_index_of_Q(int rows, int cols, int blocks, int column, int& first,
                                       int& end);
    static void perform_back_substitution(dmp_matrix const& r, dmp_vector const& y, dmp_vector& x);
    [[nodiscard]] std::int32_t least_square_solver_QR(dmp_matrix& a, dmp_matrix& b,
                                                      dmp_vector const& rhs, dmp_vector& x) const;
    static void update_rhs(dmp_matrix const& q, dmp_vector const& rhs, dmp_vector& y);
    void least_square_solver_2(dmp_matrix const& a, dmp_vector const& rhs, dmp_vector& x) const;
    void compute_zeros(dmp_vector const& c, dmp_vector const& kinds, dmp_vector& zr,
                       dmp_vector& zi) const;
    void enforce_stability();
    void get_residues(dmp_vector const& x, dmp_vector const& kinds);

    // Passivity.
    void enforce_passivity(dmp_vector const& kinds);
    void enforce_passivity_dconst();
    void enforce_passivity_offdiag_residue();
    static void enforce_positive_definity(dmp_matrix& m);
    void StateEquations(dmp_vector const& kinds);
    void check_strict_passivity(dmp_vector& crossings, std::int32_t* count);
    std::int32_t do_passivity_compensation(dmp_vector const& crossings, std::int32_t count);
    void check_passivity_and_compensate();
    void check_passivity();
    std::int32_t compute_slope_of_eigen_values(double w);
    void compute_maximum_violation(double lo, double hi, double& w, double& lambda);
    std::int32_t compute_maximum_contribution_from_pole(double lo, double hi) const;
    void perturb_residues(double w, std::int32_t g);
    void MatrixOperation_1(dmp_matrix& q, double w) const;
    void MatrixOperation_2(dmp_matrix& caq, double w) const;
    void RealPartAdmittance(double w);
    void ImagPartAdmittance(dmp_matrix& im, double w) const;
    void HsFromStateEquation(dmp_matrix& re, dmp_matrix& im, double w);
    void print_state_matrix() const;
    static double trapz(dmp_vector const& x, dmp_vector const& y, int count);

    // Writers.
    void save_fitted_results(prfapi::fitting_results& record) const;
    void write_touchstone_file(dmp_vector const& re, dmp_vector const& im, double r,
                               std::string const& path, std::string const& source) const;
    void write_touchstone_header(std::ostream& out, std::string const& source, double r) const;
    void write_touchstone_frequency_line(std::ostream& out, double f_hz, dmp_matrix const& sr,
                                         dmp_matrix const& si) const;
    void build_y_matrix(dmp_vector const& v, dmp_matrix& m, int j) const;
    static void convert_yparams_to_sparams(dmp_matrix const& yr, dmp_matrix const& yi,
                                           dmp_matrix& sr, dmp_matrix& si, double r);
    static void multiply_complex_matrices(dmp_matrix const& ar, dmp_matrix const& ai,
                                          dmp_matrix const& br, dmp_matrix const& bi,
                                          dmp_matrix& cr, dmp_matrix& ci);
    static void invert_complex_matrix(dmp_matrix const& ar, dmp_matrix const& ai, dmp_matrix& xr,
                                      dmp_matrix& xi);
    [[nodiscard]] fraction convert_pole_residue_to_polynomial_ratio() const;

    dmp_vector freqs; // rad/s
    dmp_vector pole_real, pole_imag;
    dmp_vector residue_real, residue_imag; // element-major: e N + k
    dmp_vector dconsts;
    dmp_matrix element_index;
    dmp_matrix state_a, state_b, state_c, state_d;
    dmp_vector data_real, data_imag; // element-major: e Ns + j
    dmp_matrix conductance;
    dmp_vector conductance_eigenvalues;
    bool passive = true;
    bool complex_start_poles = true;
    bool check_passivity_after_fit = false;
    std::int32_t num_poles;
    std::int32_t num_elements = 0;
    std::int32_t num_freqs = 100;
    std::int32_t ident_band = 1;
    std::int32_t num_ident_elements = 0;
    std::int32_t rms_first = 0, rms_end = 0;
    double min_decade_gap = 0.1;
    vector_fitting_parameters const& parameters;
    osprey::output::block& block;

private:
    int ports() const { return parameters.num_ports; }
    // The state block of pole k (kinds as calculate_complex_pole_index gives them).
    int state_block_of(dmp_vector const& kinds, int k) const;
    // T = A Q(w) B (d x n), with Q(w) = (A^2 + w^2 I)^-1 applied block by block; power 2 gives
    // A Q^2 B, power 0 gives Q B.
    void apply_state_q(double w, int power, dmp_matrix& t) const;
    // G(w) from T = A Q(w) B.
    void conductance_from(dmp_matrix const& t, dmp_matrix& g) const;
    // The pole kinds of the last realisation, for the compensation.
    dmp_vector state_kinds_;
};

} // namespace polefit
