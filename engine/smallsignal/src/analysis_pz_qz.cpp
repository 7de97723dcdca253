// The whole-pencil solver of the pole-zero analysis: singleton peeling, the dense core's
// eigenvalues, the mapping of eigenvalues to roots, the order and equality of roots, and the
// scale factor of the transfer function.
#include "voltaic/smallsignal/analysis_pz.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/matrix/sparse.h"
#include "voltaic/solver/circuit.h"

#include "osprey/mem_info.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace voltaic::analysis {

namespace {

constexpr double csTwoPi = 6.283185307179586;
constexpr double csEpsilon = 2.220446049250313e-16;
// The response magnitude window (squared) in which a test frequency is accepted, and the
// bound of the rescaling of the running product.
constexpr double csBig = 1e15;
constexpr double csSmall = 1e-15;
// The test frequency grows by decades from 1 Hz: beyond this many the largest finite
// frequency is passed, so the search stops whatever the roots (a NaN root never stops it).
constexpr int csMaxDecades = 330;
// Each move of the test frequency off a root adds 1 Hz; a list of n roots blocks at most n
// consecutive moves, so this bound is never met by a well-formed list.
constexpr int csMaxMoves = 100000;

// The squared magnitude at or below which an eigenvalue counts as zero (that of the dense
// eigenvalue routine).
constexpr double csZeroEigenvalue = 9.999999999999999e-33;

char const* const csDenseG = "----- Dense G matrix is too large. Memory allocation failure\n";
char const* const csDenseC = "----- Dense C matrix is too large. Memory allocation failure\n";

} // namespace

std::uint64_t analysis_pz::dense_bytes(std::uint64_t n) {
    // G and C of n x n doubles; the balanced QZ works on copies of both.
    long double const cells = static_cast<long double>(n) * static_cast<long double>(n);
    long double const bytes = 4.0L * cells * sizeof(double);
    if (bytes >= static_cast<long double>(std::numeric_limits<std::uint64_t>::max()))
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(bytes);
}

bool analysis_pz::dense_allowed(std::uint64_t n) {
    std::uint64_t const physical = osprey::mem_info::physical_memory();
    return physical == 0 || dense_bytes(n) <= physical / 2;
}

bool analysis_pz::map_root(cplx z, cplx& root) const {
    std::string const m = parameters.get_str(evMethod).substr(0, 2);
    if (m == "qz") {
        root = cplx(-z.real(), z.imag());
        return true;
    }
    if (m == "qr" || m == "q2") {
        // A zero eigenvalue is an infinite root: the QR path drops it with the eigenvalues it
        // leaves out, and the (C, G) pencil must too, or it reports a root of 0/0.
        double const d = z.real() * z.real() + z.imag() * z.imag();
        if (!(d > csZeroEigenvalue))
            return false;
        root = cplx(-z.real() / d, -z.imag() / d);
        return true;
    }
    return false;
}

void analysis_pz::map_roots(std::vector<cplx>& values, std::size_t from) const {
    std::size_t keep = from;
    for (std::size_t i = from; i < values.size(); ++i) {
        cplx root;
        if (map_root(values[i], root))
            values[keep++] = root;
    }
    values.resize(keep);
}

bool analysis_pz::qz_eigen_solver(MatrixFrame* m, std::vector<cplx>& values) {
    int lo = 0;
    int hi = 0;
    pz_util->qz_permute(m, &lo, &hi);

    std::vector<double> diagonal(static_cast<std::size_t>(m->Size) + 1, 0.0);
    int const count = pz_util->eigen_solve_in_diagonal(m, lo, hi, diagonal.data(), pole_limit);

    std::size_t const first_core = values.size();
    if (lo < hi) {
        int const n = hi - lo + 1;
        if (!dense_allowed(static_cast<std::uint64_t>(n))) {
            glStdoutStr.output(csDenseG);
            return false;
        }
        std::unique_ptr<matrix::dmp_matrix> g;
        std::unique_ptr<matrix::dmp_matrix> c;
        try {
            g = std::make_unique<matrix::dmp_matrix>(n, n);
        } catch (std::bad_alloc const&) {
            glStdoutStr.output(csDenseG);
            return false;
        }
        try {
            c = std::make_unique<matrix::dmp_matrix>(n, n);
        } catch (std::bad_alloc const&) {
            glStdoutStr.output(csDenseC);
            return false;
        }
        pz_util->copy_to_dense(m, g.get(), lo, hi, lo, hi, 1);
        pz_util->copy_to_dense(m, c.get(), lo, hi, lo, hi, 2);
        std::string const method = parameters.get_str(evMethod).substr(0, 2);
        if (method == "qz") {
            (void)g->calculate_qz_eig_value(*c, values);
        } else if (method == "qr") {
            (void)g->solve_mrhs(*c);
            (void)c->calculate_eig_value(values);
        } else if (method == "q2") {
            (void)c->calculate_qz_eig_value(*g, values);
        }
    }
    // The core's eigenvalues become roots here; the diagonal blocks give roots directly.
    map_roots(values, first_core);
    for (int k = 0; k < count; ++k)
        values.emplace_back(diagonal[static_cast<std::size_t>(k)], 0.0);
    return true;
}

bool analysis_pz::find_input_vec(int& pos, int& neg) {
    MatrixFrame const* f = engine_circuit()->system_matrix.get_frame();
    auto row_of = [f](std::uint64_t node) {
        if (node == 0 || static_cast<int>(node) > f->ExtCapacity)
            return 0;
        return f->ExtToIntRow[node];
    };
    pos = row_of(in_pos);
    neg = row_of(in_neg);
    return true;
}

void analysis_pz::find_output_vec(int& pos, int& neg) {
    MatrixFrame const* f = engine_circuit()->system_matrix.get_frame();
    pos = 0;
    neg = 0;
    for (int i = 1; i <= f->Size; ++i) {
        auto const ext = static_cast<std::uint64_t>(f->IntToExtCol[i]);
        if (out_pos != 0 && ext == out_pos)
            pos = i;
        if (out_neg != 0 && ext == out_neg)
            neg = i;
    }
}

bool analysis_pz::equal_real(double a, double b) {
    return std::fabs(a + b) * 5e-10 > std::fabs(a - b);
}

bool analysis_pz::equal_complex(cplx a, cplx b) {
    return equal_real(a.real(), b.real()) && equal_real(a.imag(), b.imag());
}

bool analysis_pz::approximate_equal(double a, double b, double tol) {
    return std::fabs(a) * tol >= std::fabs(a - b);
}

bool analysis_pz::compare(cplx a, cplx b) {
    if (equal_real(a.real(), b.real())) {
        if (equal_real(a.imag(), b.imag()))
            return false;
        return a.imag() < b.imag();
    }
    return a.real() < b.real();
}

void analysis_pz::qz_tran_func(double f, double& re, double& im, int& exponent) const {
    cplx const s(0.0, csTwoPi * f);
    cplx v(1.0, 0.0);
    std::size_t i = 0; // zeros
    std::size_t j = 0; // poles
    while (i < zeros.size() && j < poles.size()) {
        double const mag2 = std::norm(v);
        if (mag2 > csBig) {
            v /= s - poles[j++];
        } else if (mag2 < csSmall) {
            v *= s - zeros[i++];
        } else {
            v /= s - poles[j++];
            v *= s - zeros[i++];
        }
    }
    exponent = 0;
    auto rescale = [&v, &exponent] {
        // A zero or non-finite product cannot be brought into range: leave it as it is.
        if (!std::isfinite(std::norm(v)) || std::norm(v) == 0.0)
            return;
        while (std::norm(v) > 1.0) {
            v *= 0.1;
            ++exponent;
        }
        while (std::norm(v) < 0.1) {
            v *= 10.0;
            --exponent;
        }
    };
    for (; j < poles.size(); ++j) {
        v /= s - poles[j];
        rescale();
    }
    for (; i < zeros.size(); ++i) {
        v *= s - zeros[i];
        rescale();
    }
    re = v.real();
    im = v.imag();
}

bool analysis_pz::qz_const_factor() {
    double hi2 = 1.0;
    double lo2 = 1.0;
    for (auto const& p : poles) {
        hi2 = std::max(hi2, std::norm(p));
        lo2 = std::min(lo2, std::norm(p));
    }

    double h = 1.0;
    for (int decade = 0;; ++decade) {
        frequency = h;
        if (!solve_ac_system())
            return false;
        std::size_t const a = 2 * out_pos;
        std::size_t const b = 2 * out_neg;
        double const* x = ac_results.solutions[0];
        cplx const response(x[a] - x[b], x[a + 1] - x[b + 1]);
        double const mag2 = std::norm(response);
        if (mag2 > csSmall && mag2 < csBig)
            break;
        h *= 10.0;
        if (h > hi2 || decade >= csMaxDecades) {
            h = std::pow(10.0, (std::log10(hi2) + std::log10(lo2)) / 2.0);
            break;
        }
    }

    // A root on the imaginary axis at the test frequency makes the product infinite (a pole)
    // or zero (a zero): move the frequency off it. The distance is measured from j 2 pi h, so
    // a root on the axis is caught and a real root never divides by zero.
    auto near_root = [&h](std::vector<cplx> const& roots) {
        cplx const s(0.0, csTwoPi * h);
        for (auto const& r : roots)
            if (std::abs(s - r) < csEpsilon * std::max(1.0, std::abs(s)))
                return true;
        return false;
    };
    for (int move = 0; move < csMaxMoves && near_root(poles); ++move)
        h += 1.0;
    for (int move = 0; move < csMaxMoves && near_root(zeros); ++move)
        h += 1.0;

    double hre = 0.0;
    double him = 0.0;
    if (!get_ac_response(h, hre, him))
        return false;
    double tre = 0.0;
    double tim = 0.0;
    int e = 0;
    qz_tran_func(h, tre, tim, e);
    scale_exponent = -e;
    scale_mantissa = (hre * tre + him * tim) / (tre * tre + tim * tim);
    return true;
}

} // namespace voltaic::analysis
