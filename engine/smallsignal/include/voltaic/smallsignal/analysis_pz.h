// voltaic::analysis::analysis_pz: the pole-zero analysis ("pz"). It linearises the circuit at
// its operating point and finds the poles and zeros of one transfer function, from the input
// port (inp, inn) to the output port (outp, outn): a voltage gain when a voltage source sits
// between the input nodes (type "vol..."), else a transimpedance from a unit current.
//
//   prepare_run   operating-point preparation (unless one was handed in)
//   run           header; start_run (operating point, the AC source, the ports, G + jC at
//                 1 rad/s); output opened, init outputs, run_qz_anal (solve, sort, cancel,
//                 report, result event), output closed, footer
//
// The pencil G + sC sits in the circuit's complex matrix: real parts G, imaginary parts C.
// Circuits of at most pzromsize nodes (ground included) are solved on the whole pencil:
// singleton rows and columns are peeled off as 1x1 blocks and the dense core goes to QZ (or
// to QR of G^-1 C, "qr", or QZ of (C, G), "q2"). Larger ones are first projected onto a
// Krylov basis of G^-1 C started at G^-1 b (reduced order). The scale factor K of
// H(s) = K prod(s - z) / prod(s - p) comes from one AC solve at a test frequency.
//
// Roots are in rad/s. Dense work is sized before it is allocated: a core whose two matrices
// would take more than half the physical memory is refused with the memory message.
#pragma once

#include "voltaic/analyses/analysis.h"
#include "voltaic/analyses/dcflow.h"
#include "voltaic/base/export.h"
#include "voltaic/circuit/results.h"
#include "voltaic/matrix/dmp_matrix.h"
#include "voltaic/matrix/pzutil.h"
#include "voltaic/output/header.h"
#include "voltaic/smallsignal/pz_results.h"

#include "granite/circuit/flattened/parameter_table.h"

#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct MatrixFrame;

namespace voltaic::solver {
class circuit;
}

namespace voltaic::analysis {

class acflow;

class VOLTAIC_SOLVER_API analysis_pz : public analysis {
public:
    using cplx = std::complex<double>;

    enum et_number : std::uint64_t { evVabstol = 0, evIabstol = 1, evReltol = 2 };
    enum et_integer : std::uint64_t { evPzromsize = 0, evPzsort = 1 };
    enum et_text : std::uint64_t {
        evInp = 0,
        evInn = 1,
        evOutp = 2,
        evOutn = 3,
        evType = 4,
        evPzout = 5,
        evMethod = 6,
        evRdinit = 7,
        evInitError = 8,
        evWrinit = 9
    };

    static analysis* create_analysis(statement_view const& statement, task_link& owner);

    analysis_pz(statement_view const& statement, task_link& owner);
    ~analysis_pz() override;

    [[nodiscard]] std::string get_initerror() const override {
        return parameters.get_str(evInitError);
    }
    [[nodiscard]] std::string get_wrinit() const override { return parameters.get_str(evWrinit); }
    void set_dc_op_result(solver::results const& r) override;
    [[nodiscard]] bool is_small_signal() const override { return true; }
    bool check() override { return true; }
    bool prepare_run() override;
    std::pair<bool, bool> run() override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    void get_analysis_size(osprey::mem_info& report) const override;
    void cleanup_parameters() override;
    granite::circuit::parameter_table& get_parameter_table() override { return csParamTable; }

    static void init_param_table();
    static granite::circuit::parameter_table csParamTable;

    // ---- run steps ----
    bool start_run();
    bool run_op();
    bool check_ac_source();
    bool find_source();
    bool find_voltage_source();
    bool run_qz_anal();
    bool solve_ac_system();
    bool get_ac_response(double f, double& re, double& im);

    // ---- whole-pencil solver ----
    // Appends the finite roots of the pencil held by m (a copy the caller owns and releases):
    // the dense core's eigenvalues mapped to roots by the method, then the 1x1 blocks' roots
    // -G/C below pole_limit. False when the dense core is refused or cannot be allocated.
    bool qz_eigen_solver(MatrixFrame* m, std::vector<cplx>& values);
    // The internal rows of in_pos / in_neg and the internal columns of out_pos / out_neg.
    bool find_input_vec(int& pos, int& neg);
    void find_output_vec(int& pos, int& neg);
    bool qz_const_factor();
    // The pole-zero product at s = j 2 pi f as mantissa (re, im) times 10^exponent.
    void qz_tran_func(double f, double& re, double& im, int& exponent) const;
    // An eigenvalue of the dense core turned into its root by the method (true), or none.
    [[nodiscard]] bool map_root(cplx z, cplx& root) const;
    void map_roots(std::vector<cplx>& values, std::size_t from) const;

    // ---- reduced-order solver ----
    bool mor_solver();
    std::uint64_t generate_projection_matrix(std::uint64_t m);
    void mor_pole_solver(std::vector<cplx>& values, std::uint64_t q);
    void mor_zero_solver(std::vector<cplx>& values, std::uint64_t q);

    // ---- ordering and equality of roots ----
    [[nodiscard]] static bool compare(cplx a, cplx b);
    [[nodiscard]] static bool equal_real(double a, double b);
    [[nodiscard]] static bool equal_complex(cplx a, cplx b);
    [[nodiscard]] static bool approximate_equal(double a, double b, double tol);

    // ---- results and report ----
    void output_header();
    void output_open();
    void write_init_outputs();
    void cancel_same_pz();
    void print_result() const;
    static void print_in_columns(std::string const& prefix, std::vector<std::string const*> columns,
                                 std::size_t width, std::size_t count);
    void write_outputs();
    void output_close();
    void output_footer() const;

    // The first three characters of a text parameter (the selectors "vol", "pol", ...).
    [[nodiscard]] std::string selector(et_text index) const;
    // Bytes of the two dense matrices of an order-n pencil, and whether they may be allocated.
    [[nodiscard]] static std::uint64_t dense_bytes(std::uint64_t n);
    [[nodiscard]] static bool dense_allowed(std::uint64_t n);

    solver::results dc_results{1, 1};
    std::unique_ptr<dcflow> dc_flow;
    solver::results ac_results{1, 2};
    std::unique_ptr<acflow> ac_flow;
    output::header header;
    double frequency = 0.0; // Hz, of the next AC solve
    bool dc_result_given = false;
    std::uint64_t in_pos = 0;
    std::uint64_t in_neg = 0;
    std::uint64_t out_pos = 0;
    std::uint64_t out_neg = 0;
    std::unique_ptr<matrix::pzutil> pz_util;
    double pole_limit = 1e12;
    std::uint64_t num_poles = 0;
    std::uint64_t num_zeros = 0;
    std::vector<cplx> poles;
    std::vector<cplx> zeros;
    std::vector<cplx> cancelled_poles;
    std::vector<cplx> cancelled_zeros;
    output::pz_results results;
    std::int32_t in_row_pos = 0;
    std::int32_t in_row_neg = 0;
    std::int32_t out_col_pos = 0;
    std::int32_t out_col_neg = 0;
    double scale_mantissa = 1.0;
    std::int32_t scale_exponent = 0;
    matrix::dmp_matrix projection;

private:
    // The task's solver circuit as the engine's concrete circuit (null in tests without one).
    [[nodiscard]] solver::circuit* engine_circuit() const;
    void make_flows();
};

} // namespace voltaic::analysis
