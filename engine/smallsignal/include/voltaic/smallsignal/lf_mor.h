// voltaic::analysis::lf_mor: the loop finder's reduced-order machinery for circuits too large
// for a dense eigen-decomposition. The pole search is a rational Krylov method with complex
// shifts over a box of the complex plane, subdivided where it fails or finds poles that the
// enclosing box did not confirm; the residues come from the null vectors of G + s C, factored
// once per pole, which give every node's residue at that pole at once.
//
//   lf_pencil p{...};                 // the circuit's stores and its main sparse matrix
//   lf_mor m(random);  m.freqmax = ...;
//   m.reference_matrix = std::make_unique<matrix::bsmp>(p.pattern);
//   m.mor_pole_finder(p);             // poles: Re s < 0 < Im s, rad/s, trimmed to the band
//   m.mor_residue_computation(p, nodes);   // residues: 2 rows per pole, a column per node
//
// G and C: the static and dynamic stores. The Krylov products use the linear and nonlinear
// ones; the shifted systems, and the residues drawn from them, all three of each kind.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/matrix/dmp_matrix.h"
#include "voltaic/matrix/dmp_vector.h"
#include "voltaic/smallsignal/crt_random.h"

#include <complex>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace osprey {
class mem_info;
}
namespace voltaic::matrix {
class bsmp;
class ija;
} // namespace voltaic::matrix

namespace voltaic::analysis {

// What the reduced-order path reads of the circuit. The stores' vectors are indexed by node
// (entry 0 is ground); the set-up maps every store onto the given copy of `pattern` (static
// ones onto real parts, dynamic ones onto imaginary parts) and orders it in complex form.
struct VOLTAIC_SOLVER_API lf_pencil {
    std::uint64_t n = 0; // node count, ground included
    matrix::ija* g_linear = nullptr;
    matrix::ija* g_nonlinear = nullptr;
    matrix::ija* g_freq = nullptr;
    matrix::ija* c_linear = nullptr;
    matrix::ija* c_nonlinear = nullptr;
    matrix::ija* c_freq = nullptr;
    matrix::bsmp const* pattern = nullptr;
    std::function<bool(matrix::bsmp&)> setup_complex;
};

// The order of the pole list: ascending magnitude.
VOLTAIC_SOLVER_API bool sort_compare_func(std::complex<double> const& a,
                                          std::complex<double> const& b);

class VOLTAIC_SOLVER_API lf_mor {
public:
    using cplx = std::complex<double>;

    explicit lf_mor(crt_random& generator);
    lf_mor(lf_mor const&) = delete;
    lf_mor& operator=(lf_mor const&) = delete;
    ~lf_mor();

    // ---- Pole search ----
    // Over the whole band (the box (-2 pi freqmax, 0) to (0, 2 pi freqmax)), then trimmed to
    // the band and the damping limit; `reference_matrix` must hold a copy of the pattern.
    // True when poles were found (they are not yet sorted). An interrupt or termination
    // signal ends it early with `interrupted` set.
    bool mor_pole_finder(lf_pencil const& p);
    // n Gaussian deviates (polar method on the generator), normalised.
    void mor_setup_starting_vector();
    // One box: lo and hi its corners of least and greatest real and imaginary part, a the
    // pass budget, b the grid of its sub-boxes, known the poles the enclosing box found. Its
    // sub-boxes are queued for mor_pole_finder, which searches them level by level.
    int mor_find_poles_in_bbox(lf_pencil const& p, cplx const& lo, cplx const& hi, std::uint64_t a,
                               std::uint64_t b, std::vector<cplx> const& known,
                               std::uint64_t depth);
    // The first entry q with |q - p| / |p| < freqtol, or -1.
    [[nodiscard]] std::int32_t mor_find_pole_index(std::vector<cplx> const& list,
                                                   cplx const& p) const;
    // Drops the poles outside 2 pi [freqmin, freqmax] or damped beyond dampmax (bounds stay).
    void mor_trim_pole_list_to_region();

    // ---- Residues ----
    // `residues` for the poles at the listed nodes (indices 1 .. n - 1); the shifted and the
    // reference matrices are released at the end. True when there are poles. An interrupt or
    // termination signal stops it before the next pole (or node), with `interrupted` set.
    bool mor_residue_computation(lf_pencil const& p, std::vector<std::int32_t> const& nodes);
    void mor_generate_shifted_matrices(lf_pencil const& p);
    void mor_delete_shifted_matrices();
    // Rows 2q and 2q + 1 of `residues`: R with R s_q the residue of each listed node's
    // driving-point impedance at pole q. A simple pole takes them from its null vectors; a
    // pole of several equal modes node by node, from a pair of solves for each node.
    void mor_compute_residues_for_pole(lf_pencil const& p, std::vector<std::int32_t> const& nodes,
                                       std::size_t q);
    // The right and left null vectors of G + s_q C (unit length, node-indexed, ground 0) by
    // inverse iteration on the factored shifted matrix q; true when the pole is simple.
    bool mor_pole_vectors(lf_pencil const& p, std::size_t q, std::vector<cplx>& right,
                          std::vector<cplx>& left);

    void add_mem_usage(osprey::mem_info& report) const;

    // Settings (the analysis's parameters).
    double freqmin = 0.01;
    double freqmax = 1e10;
    double dampmax = 0.7;
    double freqtol = 1e-3;
    std::int32_t sensitivity = 5;
    std::int32_t order = 3; // read by the analysis; the null-vector residues need no moments

    std::uint64_t node_count = 0;
    std::vector<cplx> poles; // rad/s, Re s < 0 < Im s
    std::uint64_t shift_interval = 5;
    std::uint64_t max_passes = 50;
    double converged_tol = 5e-9;
    double candidate_tol = 5e-5;
    matrix::dmp_vector start_vector;
    matrix::dmp_matrix residues;
    std::vector<std::unique_ptr<matrix::bsmp>> shifted_matrices;
    std::unique_ptr<matrix::bsmp> reference_matrix;

    // Boxes searched (for the recursion's bound and the tests).
    std::uint64_t boxes_searched = 0;
    // The most boxes one search takes: the whole band, its 64 sub-boxes and 16 in each of
    // those. Boxes that keep failing, or finding poles their box did not, subdivide down to
    // the depth limit: up to some 10^7 boxes, a search of days. The boxes beyond the budget
    // are counted in boxes_skipped and reported by "LF-3".
    std::uint64_t max_boxes = 1 + 64 + 64 * 16;
    std::uint64_t boxes_skipped = 0;
    // The side of each corner box is the previous one's divided by this (see mor_pole_finder):
    // with 8, the grid of the first subdivision, each corner is its predecessor's sub-box at
    // the origin. 1 or less searches the band's box alone.
    double corner_ratio = 8.0;
    int corners_searched = 0;
    // Set when an interrupt or termination signal ended the search: the poles are incomplete.
    bool interrupted = false;
    // Called before each pass with the number of the box (1 for the whole band) and the pass.
    std::function<void(std::uint64_t box, std::uint64_t pass)> pass_hook;

private:
    struct pending_box {
        cplx lo, hi;
        std::uint64_t a = 0, b = 0;
        std::vector<cplx> known;
        std::uint64_t depth = 0;
    };
    // Whether an interrupt or termination signal was seen since the run began.
    [[nodiscard]] bool stop_requested() const;

    // Factors G + s C (all three stores of each kind) in m, which the set-up mapped.
    static void load_shifted(lf_pencil const& p, matrix::bsmp& m, cplx s);
    // y = -(C_lin + C_nl) v over node-indexed vectors of length n (entry 0 stays 0).
    static void dynamic_product(lf_pencil const& p, double* v, double* y,
                                std::vector<double>& scratch);
    using cvec = std::vector<cplx>;
    // y = C x (or C' x) with all three dynamic stores, node-indexed complex vectors of n
    // entries (entry 0 stays 0).
    static void dynamic_product_complex(lf_pencil const& p, cvec const& x, cvec& y,
                                        bool transposed);
    // x = (G + s_q C)^-1 x, or with the transposed matrix, by shifted matrix q.
    void shifted_solve(lf_pencil const& p, std::size_t q, cvec& x, bool transposed);

    crt_random& random_;
    std::deque<pending_box> pending_;    // the sub-boxes still to search, coarsest first
    std::uint64_t corner_first_box_ = 0; // boxes_searched when the current corner began
};

} // namespace voltaic::analysis
