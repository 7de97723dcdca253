#include "voltaic/smallsignal/lf_mor.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/smallsignal/small_signal.h"

#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/dmp_cmplx.h"
#include "voltaic/matrix/ija.h"

#include "osprey/mem_info.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <utility>

namespace voltaic::analysis {

namespace {

constexpr double csTwoPi = 6.283185307179586;
constexpr std::uint64_t csMaxDepth = 10;
// The corner boxes stop at the band's low end, and in any case 15 decades below its top (the
// smallest scale a double resolves beside the band), or after this many corners.
constexpr double csLowestCorner = 1e-15;
constexpr int csMaxCorners = 64;
// The largest residual on the circuit's pencil, relative, of a Ritz value taken for a pole.
constexpr double csRitzResidualTol = 1e-3;
// The share of a second inverse-iteration vector outside the first above which a pole counts
// as several modes: a simple pole leaves about the square of the pole's relative error.
constexpr double csSimplePoleTol = 1e-4;

int as_int(std::uint64_t v) {
    return static_cast<int>(v);
}

std::uint64_t dense_bytes(matrix::dmp_matrix const& m) {
    std::uint64_t bytes = sizeof(m);
    if (m.data != nullptr && m.owns_data)
        bytes += 8ULL * static_cast<std::uint64_t>(m.rows) * static_cast<std::uint64_t>(m.cols);
    return bytes;
}

// Classical Gram-Schmidt of x (n entries) against the first `count` columns of w in one
// sweep; h receives the coefficients and the residual norm (h[count]). A residual that is
// only rounding of a vector already in the span (a breakdown of the Krylov space) is stored as
// a zero column rather than blown up into a spurious direction.
void orthogonalise(matrix::dmp_matrix& w, int count, double* x, int n, std::vector<double>& h) {
    h.assign(static_cast<std::size_t>(count) + 1, 0.0);
    double before = 0.0;
    for (int i = 0; i < n; ++i)
        before += x[i] * x[i];
    before = std::sqrt(before);
    for (int c = 0; c < count; ++c) {
        double const* col = w.get_colptr(c);
        double s = 0.0;
        for (int i = 0; i < n; ++i)
            s += col[i] * x[i];
        h[static_cast<std::size_t>(c)] = s;
    }
    for (int c = 0; c < count; ++c) {
        double const* col = w.get_colptr(c);
        double const s = h[static_cast<std::size_t>(c)];
        if (s != 0.0)
            for (int i = 0; i < n; ++i)
                x[i] -= s * col[i];
    }
    double norm = 0.0;
    for (int i = 0; i < n; ++i)
        norm += x[i] * x[i];
    norm = std::sqrt(norm);
    if (!(norm > 1e-10 * before))
        norm = 0.0;
    h[static_cast<std::size_t>(count)] = norm;
    double* out = w.get_colptr(count);
    for (int i = 0; i < n; ++i)
        out[i] = norm > 0.0 ? x[i] / norm : 0.0;
}

// ||(G + s C) u|| relative to ||G u|| + ||s C u|| (all three stores of each kind), u = ur + j ui
// node-indexed (entry 0 is ground and ignored); 1 for a zero u. Small only for an eigenvector.
double pencil_residual(lf_pencil const& p, std::vector<double> const& ur,
                       std::vector<double> const& ui, std::complex<double> s) {
    std::uint64_t length = std::max<std::uint64_t>(p.n, ur.size());
    for (auto* st : {p.g_linear, p.g_nonlinear, p.g_freq, p.c_linear, p.c_nonlinear, p.c_freq})
        if (st != nullptr)
            length = std::max<std::uint64_t>(length, st->size);
    std::vector<double> xr(length, 0.0), xi(length, 0.0), y(length);
    for (std::uint64_t i = 1; i < p.n && i < ur.size(); ++i) {
        xr[i] = ur[i];
        xi[i] = ui[i];
    }
    auto apply = [&](std::initializer_list<matrix::ija*> stores, std::vector<double>& x,
                     std::vector<double>& sum) {
        sum.assign(length, 0.0);
        for (auto* st : stores) {
            if (st == nullptr)
                continue;
            std::fill(y.begin(), y.end(), 0.0);
            st->vector_product(x.data(), y.data());
            for (std::uint64_t i = 1; i < p.n; ++i)
                sum[i] += y[i];
        }
    };
    std::vector<double> gr, gi, cr, ci;
    apply({p.g_linear, p.g_nonlinear, p.g_freq}, xr, gr);
    apply({p.g_linear, p.g_nonlinear, p.g_freq}, xi, gi);
    apply({p.c_linear, p.c_nonlinear, p.c_freq}, xr, cr);
    apply({p.c_linear, p.c_nonlinear, p.c_freq}, xi, ci);
    double residual = 0.0, g_size = 0.0, c_size = 0.0;
    for (std::uint64_t i = 1; i < p.n; ++i) {
        std::complex<double> const g(gr[i], gi[i]), c(cr[i], ci[i]);
        residual += std::norm(g + s * c);
        g_size += std::norm(g);
        c_size += std::norm(s * c);
    }
    double const scale = std::sqrt(g_size) + std::sqrt(c_size);
    return scale > 0.0 ? std::sqrt(residual) / scale : 1.0;
}

// Once the Krylov space stops growing, its basis spans an invariant subspace of the pencil:
// the Galerkin projection onto it (ground row dropped, columns made orthonormal, dependent
// ones left out) has exactly the poles it holds, where the rational Krylov pencil built on a
// zero residual would be singular.
std::vector<std::complex<double>> exhausted_ritz_values(lf_pencil const& p,
                                                        matrix::dmp_matrix const& w, int count) {
    int const n = w.rows;
    int const rows = n - 1;
    std::vector<std::vector<double>> basis;
    for (int c = 0; c < count && rows > 0; ++c) {
        std::vector<double> v(w.get_colptr(c) + 1, w.get_colptr(c) + n);
        double before = 0.0;
        for (double x : v)
            before += x * x;
        before = std::sqrt(before);
        if (before == 0.0)
            continue;
        for (int pass = 0; pass < 2; ++pass)
            for (auto const& q : basis) {
                double s = 0.0;
                for (int i = 0; i < rows; ++i)
                    s += q[static_cast<std::size_t>(i)] * v[static_cast<std::size_t>(i)];
                for (int i = 0; i < rows; ++i)
                    v[static_cast<std::size_t>(i)] -= s * q[static_cast<std::size_t>(i)];
            }
        double norm = 0.0;
        for (double x : v)
            norm += x * x;
        norm = std::sqrt(norm);
        if (!(norm > 1e-10 * before))
            continue;
        for (double& x : v)
            x /= norm;
        basis.push_back(std::move(v));
    }
    int const r = static_cast<int>(basis.size());
    std::vector<std::complex<double>> out;
    if (r == 0)
        return out;
    auto project = [&](std::initializer_list<matrix::ija*> stores, double sign,
                       matrix::dmp_matrix& m) {
        std::uint64_t length = p.n;
        for (auto* s : stores)
            if (s != nullptr)
                length = std::max<std::uint64_t>(length, s->size);
        std::vector<double> x(length, 0.0), y(length, 0.0),
            sum(static_cast<std::size_t>(rows), 0.0);
        for (int c = 0; c < r; ++c) {
            std::fill(x.begin(), x.end(), 0.0);
            std::copy(basis[static_cast<std::size_t>(c)].begin(),
                      basis[static_cast<std::size_t>(c)].end(), x.begin() + 1);
            std::fill(sum.begin(), sum.end(), 0.0);
            for (auto* s : stores) {
                if (s == nullptr)
                    continue;
                std::fill(y.begin(), y.end(), 0.0);
                s->vector_product(x.data(), y.data());
                for (int i = 0; i < rows; ++i)
                    sum[static_cast<std::size_t>(i)] += y[static_cast<std::size_t>(i) + 1];
            }
            for (int i = 0; i < r; ++i) {
                double v = 0.0;
                for (int q = 0; q < rows; ++q)
                    v += basis[static_cast<std::size_t>(i)][static_cast<std::size_t>(q)] *
                         sum[static_cast<std::size_t>(q)];
                m.set(i, c, sign * v);
            }
        }
    };
    matrix::dmp_matrix a(r, r), b(r, r);
    project({p.g_linear, p.g_nonlinear, p.g_freq}, 1.0, a);
    project({p.c_linear, p.c_nonlinear, p.c_freq}, -1.0, b);
    matrix::dmp_vector re, im;
    matrix::dmp_matrix vectors(r, r);
    if (a.calculate_qz_eig_value_vector(b, re, im, vectors) != 0)
        return out;

    // A projected C that is nearly singular turns the pencil's infinite eigenvalues into huge
    // finite ones: each value is kept only when its vector u satisfies (G + s C) u = 0 to
    // rounding, relative to the sizes of G u and s C u.
    std::vector<double> ur(p.n), ui(p.n);
    bool second = false;
    for (int e = 0; e < re.size; ++e) {
        std::complex<double> const theta(re.data[e * re.stride], im.data[e * im.stride]);
        double sign = 0.0;
        int real_col = e, imag_col = -1;
        if (second) {
            real_col = e - 1;
            imag_col = e;
            sign = -1.0;
            second = false;
        } else if (theta.imag() != 0.0 && e + 1 < re.size) {
            imag_col = e + 1;
            sign = 1.0;
            second = true;
        }
        std::fill(ur.begin(), ur.end(), 0.0);
        std::fill(ui.begin(), ui.end(), 0.0);
        for (int c = 0; c < r; ++c) {
            double const yr = vectors.get(c, real_col);
            double const yi = imag_col >= 0 ? sign * vectors.get(c, imag_col) : 0.0;
            auto const& q = basis[static_cast<std::size_t>(c)];
            for (int i = 0; i < rows; ++i) {
                ur[static_cast<std::size_t>(i) + 1] += yr * q[static_cast<std::size_t>(i)];
                ui[static_cast<std::size_t>(i) + 1] += yi * q[static_cast<std::size_t>(i)];
            }
        }
        if (pencil_residual(p, ur, ui, theta) <= 1e-8)
            out.push_back(theta);
    }
    return out;
}

} // namespace

bool sort_compare_func(std::complex<double> const& a, std::complex<double> const& b) {
    return std::sqrt(a.real() * a.real() + a.imag() * a.imag()) <
           std::sqrt(b.real() * b.real() + b.imag() * b.imag());
}

lf_mor::lf_mor(crt_random& generator) : random_(generator) {}

lf_mor::~lf_mor() {
    shifted_matrices.clear();
    reference_matrix.reset();
}

std::int32_t lf_mor::mor_find_pole_index(std::vector<cplx> const& list, cplx const& p) const {
    double const inverse = 1.0 / std::abs(p);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (std::abs(list[i] - p) * inverse < freqtol)
            return static_cast<std::int32_t>(i);
    return -1;
}

void lf_mor::mor_trim_pole_list_to_region() {
    double const low = csTwoPi * freqmin;
    double const high = csTwoPi * freqmax;
    std::erase_if(poles, [&](cplx const& s) {
        double const mag = std::abs(s);
        return low > mag || mag > high || -s.real() / mag > dampmax;
    });
}

void lf_mor::mor_setup_starting_vector() {
    int const n = as_int(node_count);
    start_vector.resize(n);
    double const scale = 2.0 / crt_random::csMax;
    bool have_spare = false;
    double spare = 0.0;
    for (int i = 0; i < n; ++i) {
        if (have_spare) {
            start_vector.data[i] = spare;
            have_spare = false;
            continue;
        }
        double u = 0.0, v = 0.0, q = 0.0;
        do {
            u = random_.next() * scale - 1.0;
            v = random_.next() * scale - 1.0;
            q = u * u + v * v;
        } while (q == 0.0 || q >= 1.0);
        double const f = std::sqrt(-2.0 * std::log(q) / q);
        start_vector.data[i] = v * f;
        spare = u * f;
        have_spare = true;
    }
    if (n > 0)
        start_vector.normalize();
}

void lf_mor::load_shifted(lf_pencil const& p, matrix::bsmp& m, cplx s) {
    m.clear();
    for (auto* g : {p.g_linear, p.g_nonlinear, p.g_freq})
        if (g != nullptr)
            g->load();
    // The set-up mapped the dynamic stores onto the imaginary parts: the real factor goes into
    // the real part beside each.
    for (auto* c : {p.c_linear, p.c_nonlinear, p.c_freq})
        if (c != nullptr)
            c->load(s.real(), s.imag());
    if (m.factorize() == 2) {
        // The order of another shift met a zero pivot here: order this system anew.
        if (p.setup_complex)
            (void)p.setup_complex(m);
        m.clear();
        for (auto* g : {p.g_linear, p.g_nonlinear, p.g_freq})
            if (g != nullptr)
                g->load();
        for (auto* c : {p.c_linear, p.c_nonlinear, p.c_freq})
            if (c != nullptr)
                c->load(s.real(), s.imag());
        (void)m.factorize();
    }
}

void lf_mor::dynamic_product(lf_pencil const& p, double* v, double* y,
                             std::vector<double>& scratch) {
    std::uint64_t const length =
        std::max<std::uint64_t>({p.n, p.c_linear != nullptr ? p.c_linear->size : 0,
                                 p.c_nonlinear != nullptr ? p.c_nonlinear->size : 0});
    scratch.assign(length, 0.0);
    std::vector<double> in(length, 0.0);
    std::copy(v, v + p.n, in.begin());
    std::vector<double> out(length, 0.0);
    for (std::uint64_t i = 0; i < p.n; ++i)
        y[i] = 0.0;
    for (auto* c : {p.c_linear, p.c_nonlinear}) {
        if (c == nullptr)
            continue;
        std::fill(scratch.begin(), scratch.end(), 0.0);
        c->vector_product(in.data(), scratch.data());
        for (std::uint64_t i = 1; i < p.n; ++i)
            y[i] -= scratch[i];
    }
}

bool lf_mor::mor_pole_finder(lf_pencil const& p) {
    node_count = p.n;
    poles.clear();
    boxes_searched = 0;
    if (reference_matrix == nullptr || node_count < 2)
        return false;
    if (p.setup_complex)
        (void)p.setup_complex(*reference_matrix);
    mor_setup_starting_vector();
    interrupted = false;
    boxes_skipped = 0;
    pending_.clear();
    // The first box spans the band itself: 2 pi freqmax rad/s on both axes, as the trim keeps.
    // A shift at a box's centre sees only the poles of about the box's size: poles far below
    // it crowd together in the shifted spectrum and none converges, so a box holding many of
    // them ends as if it held none. Corner boxes (-t, 0) to (0, t), t shrinking by
    // corner_ratio down to the band's low end, give each scale of the band a search of its
    // own; each corner is searched by the same rules and with the same budget as the band.
    double const top = csTwoPi * freqmax;
    double const bottom = std::max(csTwoPi * freqmin, top * csLowestCorner);
    corners_searched = 0;
    for (double t = top;
         !interrupted && corners_searched < csMaxCorners && (t == top || t >= bottom);
         t /= corner_ratio) {
        ++corners_searched;
        corner_first_box_ = boxes_searched;
        pending_.push_back({cplx(-t, 0.0), cplx(0.0, t), max_passes, 8, {}, 0});
        // Level by level: a box's sub-boxes wait until its whole level is searched, so that
        // when the budget runs out it is the finest refinement that is left out, never a
        // coarse box of the corner that a depth-first walk would not have reached yet.
        while (!pending_.empty()) {
            if (stop_requested()) {
                interrupted = true;
                break;
            }
            pending_box const box = std::move(pending_.front());
            pending_.pop_front();
            mor_find_poles_in_bbox(p, box.lo, box.hi, box.a, box.b, box.known, box.depth);
        }
        pending_.clear();
        if (!(corner_ratio > 1.0))
            break;
    }
    if (boxes_skipped > 0 && !interrupted)
        glWarning.do_named_packet("LF-3", static_cast<std::int64_t>(max_boxes),
                                  static_cast<std::int64_t>(boxes_skipped));
    mor_trim_pole_list_to_region();
    return !poles.empty();
}

bool lf_mor::stop_requested() const {
    return small_signal::stop_signal_seen();
}

int lf_mor::mor_find_poles_in_bbox(lf_pencil const& p, cplx const& lo, cplx const& hi,
                                   std::uint64_t a, std::uint64_t b, std::vector<cplx> const& known,
                                   std::uint64_t depth) {
    if (depth > csMaxDepth) {
        std::cout << "Warning: Recursion to limit. Two-level loop bound is " << b << '\n';
        return 1;
    }
    if (boxes_searched - corner_first_box_ >= max_boxes) {
        ++boxes_skipped;
        return 1;
    }
    ++boxes_searched;
    std::uint64_t const m = std::min(max_passes, std::min(a + 20, 2 * a));
    int const n = as_int(node_count);
    std::vector<cplx> found;
    std::uint64_t first_pass = 0;
    bool success = false;

    if (m > 0) {
        int const cols = as_int(2 * m + 1);
        int const k_cols = as_int(2 * m);
        matrix::dmp_matrix w(n, cols);
        std::copy(start_vector.data, start_vector.data + n, w.get_colptr(0));
        std::vector<double> h_(static_cast<std::size_t>(cols) * k_cols, 0.0);
        std::vector<double> s_(static_cast<std::size_t>(k_cols) * k_cols, 0.0);
        std::vector<double> t_(static_cast<std::size_t>(cols) * k_cols, 0.0);
        auto H = [&](int i, int j) -> double& {
            return h_[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * cols];
        };
        auto S = [&](int i, int j) -> double& {
            return s_[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * k_cols];
        };
        auto T = [&](int i, int j) -> double& {
            return t_[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * cols];
        };

        cplx sigma((lo.real() + hi.real()) / 2.0, (lo.imag() + hi.imag()) / 2.0);
        std::uint64_t since_shift = 1;
        bool restart = true;
        bool exhausted = false; // the Krylov space stopped growing: nothing new to learn
        std::vector<double> y(static_cast<std::size_t>(n), 0.0), scratch, coefficients;
        std::vector<double> rhs(2 * static_cast<std::size_t>(n), 0.0);
        std::vector<double> xr(static_cast<std::size_t>(n)), xi(static_cast<std::size_t>(n));

        for (std::uint64_t pass = 1;; ++pass) {
            if (pass_hook)
                pass_hook(boxes_searched, pass);
            // An interrupt ends the box as it stands; the search loop then stops.
            if (stop_requested()) {
                interrupted = true;
                return 1;
            }
            int const j = as_int(2 * (pass - 1));
            if (exhausted) {
                // Every Ritz value is exact and was judged already: only the stop rules remain.
                if (pass >= m)
                    break;
                ++since_shift;
                if (pass >= a) {
                    success = true;
                    break;
                }
                continue;
            }
            double* v = nullptr;
            if (restart) {
                T(0, j) = 1.0;
                v = w.get_colptr(0);
                load_shifted(p, *reference_matrix, sigma);
            } else {
                T(j, j) = 1.0;
                v = w.get_colptr(j);
            }
            dynamic_product(p, v, y.data(), scratch);
            for (int i = 0; i < n; ++i) {
                rhs[2 * static_cast<std::size_t>(i)] = y[static_cast<std::size_t>(i)];
                rhs[2 * static_cast<std::size_t>(i) + 1] = 0.0;
            }
            rhs[0] = rhs[1] = 0.0;
            reference_matrix->solve(rhs.data());
            for (int i = 0; i < n; ++i) {
                xr[static_cast<std::size_t>(i)] =
                    i == 0 ? 0.0 : rhs[2 * static_cast<std::size_t>(i)];
                xi[static_cast<std::size_t>(i)] =
                    i == 0 ? 0.0 : rhs[2 * static_cast<std::size_t>(i) + 1];
            }

            S(j, j) = sigma.real();
            S(j, j + 1) = sigma.imag();
            S(j + 1, j) = -sigma.imag();
            S(j + 1, j + 1) = sigma.real();

            orthogonalise(w, j + 1, xr.data(), n, coefficients);
            for (int i = 0; i <= j + 1; ++i)
                H(i, j) = coefficients[static_cast<std::size_t>(i)];
            orthogonalise(w, j + 2, xi.data(), n, coefficients);
            for (int i = 0; i <= j + 2; ++i)
                H(i, j + 1) = coefficients[static_cast<std::size_t>(i)];
            // A basis of more columns than the vectors have entries holds nothing new either.
            exhausted = H(j + 1, j) == 0.0 || H(j + 2, j + 1) == 0.0 || j + 3 > n;

            // Ritz values of the leading k x k blocks of K = H S + T and H.
            int const k = j + 2;
            matrix::dmp_matrix kk(k, k), hk(k, k);
            for (int c = 0; c < k; ++c)
                for (int r = 0; r < k; ++r) {
                    double sum = T(r, c);
                    for (int q = 0; q < k; ++q)
                        sum += H(r, q) * S(q, c);
                    kk.set(r, c, sum);
                    hk.set(r, c, H(r, c));
                }
            matrix::dmp_vector re, im;
            matrix::dmp_matrix vectors(k, k);
            if (exhausted) {
                std::vector<cplx> const exact = exhausted_ritz_values(p, w, j + 3);
                re.resize(static_cast<int>(exact.size()));
                im.resize(static_cast<int>(exact.size()));
                for (std::size_t e = 0; e < exact.size(); ++e) {
                    re.data[e] = exact[e].real();
                    im.data[e] = exact[e].imag();
                }
                vectors.set_all(0.0); // residuals 0: H(k, k - 1) is 0 or the values are exact
            } else if (kk.calculate_qz_eig_value_vector(hk, re, im, vectors) != 0) {
                break; // the box fails
            }

            restart = false;
            bool nearly = false;
            double best = std::numeric_limits<double>::max();
            int best_index = 0;
            bool fail_now = false;
            double const last_h = exhausted ? 0.0 : std::fabs(H(k, k - 1));
            bool second_of_pair = false;
            // Real or imaginary part of the Ritz vector W H y of value e; `first_of_pair` is true
            // for the member of a complex pair whose eigenvector columns are e (real part) and
            // e + 1 (imaginary part), false for the second member (conjugate of e - 1, e).
            auto ritz_vector = [&](bool first_of_pair, int e, bool imaginary) {
                bool const pair = im.data[e * im.stride] != 0.0;
                int const real_col = pair && !first_of_pair ? e - 1 : e;
                int const imag_col = pair ? (first_of_pair ? e + 1 : e) : -1;
                double const sign = pair && !first_of_pair ? -1.0 : 1.0;
                std::vector<double> hy(static_cast<std::size_t>(k) + 1, 0.0);
                for (int row = 0; row <= k; ++row)
                    for (int q = 0; q < k; ++q) {
                        double const yq =
                            imaginary ? (imag_col >= 0 ? sign * vectors.get(q, imag_col) : 0.0)
                                      : vectors.get(q, real_col);
                        hy[static_cast<std::size_t>(row)] += H(row, q) * yq;
                    }
                std::vector<double> u(static_cast<std::size_t>(n), 0.0);
                for (int row = 0; row <= k; ++row) {
                    double const* col = w.get_colptr(row);
                    double const f = hy[static_cast<std::size_t>(row)];
                    if (f != 0.0)
                        for (int i = 1; i < n; ++i)
                            u[static_cast<std::size_t>(i)] += f * col[i];
                }
                return u;
            };
            for (int e = 0; e < re.size; ++e) {
                cplx const theta(re.data[e * re.stride], im.data[e * im.stride]);
                // The last component of its eigenvector: a complex pair shares two columns
                // (real and imaginary part), the second member being the conjugate.
                cplx last(exhausted ? 0.0 : vectors.get(k - 1, e), 0.0);
                if (second_of_pair) {
                    if (!exhausted)
                        last = cplx(vectors.get(k - 1, e - 1), -vectors.get(k - 1, e));
                    second_of_pair = false;
                } else if (theta.imag() != 0.0 && e + 1 < re.size) {
                    if (!exhausted)
                        last = cplx(vectors.get(k - 1, e), vectors.get(k - 1, e + 1));
                    second_of_pair = true;
                }
                if (!(lo.real() < theta.real() && theta.real() < hi.real() &&
                      lo.imag() < theta.imag() && theta.imag() < hi.imag()))
                    continue;
                if (mor_find_pole_index(found, theta) != -1)
                    continue;
                double const r = last_h * std::abs((sigma - theta) * last);
                // The small residual of the Krylov pencil is not enough: far from every pole
                // Ritz values converge whose vector W H y cancels to rounding, so that they
                // are no eigenvalue of the circuit at all (their residual on the circuit's
                // pencil is of the order of 1, a true pole's about 1e-8). They are passed by.
                if (r <= candidate_tol && !exhausted &&
                    pencil_residual(p, ritz_vector(second_of_pair, e, false),
                                    ritz_vector(second_of_pair, e, true),
                                    theta) > csRitzResidualTol)
                    continue;
                if (r < converged_tol) {
                    found.push_back(theta);
                    if (first_pass == 0)
                        first_pass = pass;
                    restart = true;
                } else if (r > candidate_tol) {
                    if (r < best) {
                        best = r;
                        best_index = e;
                    }
                } else {
                    bool const recorded = first_pass == 0;
                    if (recorded)
                        first_pass = pass;
                    if (recorded && m == a) {
                        fail_now = true;
                        break;
                    }
                    nearly = true;
                }
            }
            if (fail_now || (nearly && m == a))
                break;

            if (since_shift >= shift_interval || restart) {
                if (best < std::numeric_limits<double>::max()) {
                    sigma = cplx(re.data[best_index * re.stride], im.data[best_index * im.stride]);
                    restart = true;
                    since_shift = 0;
                } else {
                    restart = false;
                }
            }
            if (pass >= m)
                break;
            ++since_shift;
            if (nearly)
                continue;
            if (pass >= a) {
                success = true;
                break;
            }
        }
    }

    std::vector<cplx> next_known;
    if (success) {
        if (found.empty())
            return 1;
        bool all_known = !known.empty();
        for (auto const& f : found)
            if (mor_find_pole_index(known, f) == -1)
                all_known = false;
        if (all_known) {
            for (auto const& f : found)
                if (mor_find_pole_index(poles, f) == -1)
                    poles.push_back(f);
            return 1;
        }
        next_known = found;
    }

    std::uint64_t const grid = b > 3 ? b / 2 : 2;
    double const d = (hi.real() - lo.real()) / static_cast<double>(b);
    std::uint64_t const budget =
        first_pass + 2 * static_cast<std::uint64_t>(std::max(sensitivity, 0));
    for (std::uint64_t u = 0; u < b; ++u)
        for (std::uint64_t v = 0; v < b; ++v) {
            cplx const lo2(lo.real() + static_cast<double>(u) * d,
                           lo.imag() + static_cast<double>(v) * d);
            cplx const hi2(lo.real() + static_cast<double>(u + 1) * d,
                           lo.imag() + static_cast<double>(v + 1) * d);
            double const x1 = hi2.real(), y1 = hi2.imag();
            if (dampmax > -x1 / std::sqrt(x1 * x1 + y1 * y1))
                pending_.push_back({lo2, hi2, budget, grid, next_known, depth + 1});
        }
    return 1;
}

void lf_mor::mor_generate_shifted_matrices(lf_pencil const& p) {
    shifted_matrices.clear();
    shifted_matrices.reserve(poles.size());
    for (auto const& s : poles) {
        auto m = std::make_unique<matrix::bsmp>(*p.pattern);
        if (p.setup_complex)
            (void)p.setup_complex(*m);
        load_shifted(p, *m, s);
        shifted_matrices.push_back(std::move(m));
    }
}

void lf_mor::mor_delete_shifted_matrices() {
    shifted_matrices.clear();
    shifted_matrices.shrink_to_fit();
    reference_matrix.reset();
}

bool lf_mor::mor_residue_computation(lf_pencil const& p, std::vector<std::int32_t> const& nodes) {
    residues.resize(as_int(2 * poles.size()), static_cast<int>(nodes.size()));
    residues.set_all(0.0);
    mor_generate_shifted_matrices(p);
    for (std::size_t q = 0; q < poles.size() && !interrupted; ++q) {
        if (stop_requested()) {
            interrupted = true;
            break;
        }
        mor_compute_residues_for_pole(p, nodes, q);
    }
    mor_delete_shifted_matrices();
    return !poles.empty();
}

void lf_mor::dynamic_product_complex(lf_pencil const& p, cvec const& x, cvec& y, bool transposed) {
    // Straight over the compressed rows (row r and column c are node indices), so that the
    // transposed product comes as cheaply; ground and anything beyond the nodes are left out.
    y.assign(p.n, cplx(0.0, 0.0));
    auto const n = static_cast<int>(p.n);
    for (auto* c : {p.c_linear, p.c_nonlinear, p.c_freq}) {
        if (c == nullptr || c->row_starts == nullptr)
            continue;
        for (int r = 1; r <= c->rows && r < n; ++r)
            for (int k = c->row_starts[r - 1]; k < c->row_starts[r]; ++k) {
                int const col = c->col_index[k];
                if (col < 1 || col >= n)
                    continue;
                if (transposed)
                    y[static_cast<std::size_t>(col)] +=
                        c->values[k] * x[static_cast<std::size_t>(r)];
                else
                    y[static_cast<std::size_t>(r)] +=
                        c->values[k] * x[static_cast<std::size_t>(col)];
            }
    }
}

void lf_mor::shifted_solve(lf_pencil const& p, std::size_t q, cvec& x, bool transposed) {
    std::vector<double> rhs(2 * p.n, 0.0);
    for (std::uint64_t i = 1; i < p.n; ++i) {
        rhs[2 * i] = x[i].real();
        rhs[2 * i + 1] = x[i].imag();
    }
    if (transposed)
        shifted_matrices[q]->solve_adjoint(rhs.data());
    else
        shifted_matrices[q]->solve(rhs.data());
    x[0] = 0.0;
    for (std::uint64_t i = 1; i < p.n; ++i)
        x[i] = cplx(rhs[2 * i], rhs[2 * i + 1]);
}

namespace {

double norm2(std::vector<std::complex<double>> const& x) {
    double s = 0.0;
    for (auto const& v : x)
        s += std::norm(v);
    return std::sqrt(s);
}

// Scales x to unit length; false when it is zero or not finite.
bool normalise(std::vector<std::complex<double>>& x) {
    double const n = norm2(x);
    if (!(n > 0.0) || !std::isfinite(n))
        return false;
    for (auto& v : x)
        v /= n;
    return true;
}

// y' x, no conjugation.
std::complex<double> dot(std::vector<std::complex<double>> const& y,
                         std::vector<std::complex<double>> const& x) {
    std::complex<double> s(0.0, 0.0);
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
        s += y[i] * x[i];
    return s;
}

} // namespace

bool lf_mor::mor_pole_vectors(lf_pencil const& p, std::size_t q, cvec& right, cvec& left) {
    // Inverse iteration on G + s C factored at the pole itself: the found pole is within
    // rounding of an eigenvalue, so each solve shrinks every other eigenvector's share by
    // about |s - s_true| / |s - s_other|; two solves leave the null vectors to rounding.
    int const n = as_int(node_count);
    auto start = [&](bool reversed) {
        cvec v(p.n, cplx(0.0, 0.0));
        for (std::uint64_t i = 1; i < p.n; ++i) {
            int const at = reversed ? n - static_cast<int>(i) : static_cast<int>(i);
            v[i] = start_vector.size > at && at >= 0 ? start_vector.data[at] : 1.0;
        }
        return v;
    };
    cvec cv;
    auto iterate = [&](cvec& v, bool transposed) {
        for (int step = 0; step < 2; ++step) {
            // The pencil's inverse iteration, v = (G + s C)^-1 C v: C removes the share of the
            // other eigenvectors that the plain solve would leave (C-orthogonal to the pole's).
            if (step > 0) {
                dynamic_product_complex(p, v, cv, transposed);
                v.swap(cv);
            }
            shifted_solve(p, q, v, transposed);
            if (!normalise(v))
                return false;
        }
        return true;
    };
    right = start(false);
    left = start(true);
    if (!iterate(right, false) || !iterate(left, true))
        return false;
    // A pole of several independent modes (equal eigenvalues) has a null space of more than
    // one vector: a second start vector then ends on another direction. Its share beyond the
    // first direction measures that; for a simple pole it is of the order of the iteration's
    // leftover, far below the bound.
    cvec other = start(true);
    if (!iterate(other, false))
        return false;
    cplx h(0.0, 0.0);
    for (std::size_t i = 0; i < other.size(); ++i)
        h += std::conj(right[i]) * other[i];
    for (std::size_t i = 0; i < other.size(); ++i)
        other[i] -= h * right[i];
    return norm2(other) < csSimplePoleTol;
}

void lf_mor::mor_compute_residues_for_pole(lf_pencil const& p,
                                           std::vector<std::int32_t> const& nodes, std::size_t q) {
    // Near a simple pole s, (G + s' C)^-1 = x y' / ((s' - s) y' C x) + a regular part, x and y
    // the right and left null vectors of G + s C: the driving-point impedance at node v has
    // the residue x(v) y(v) / (y' C x) there, for every node at once.
    cplx const s = poles[q];
    auto store = [&](std::size_t k, cplx rho) {
        // The table holds R with R s the residue at s.
        cplx const r = rho / s;
        if (!std::isfinite(r.real()) || !std::isfinite(r.imag()))
            return;
        residues.set(as_int(2 * q), static_cast<int>(k), r.real());
        residues.set(as_int(2 * q + 1), static_cast<int>(k), r.imag());
    };
    cvec right, left, cx;
    if (mor_pole_vectors(p, q, right, left)) {
        dynamic_product_complex(p, right, cx, false);
        cplx const k = dot(left, cx);
        if (std::abs(k) > 0.0) {
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                auto const v = static_cast<std::size_t>(nodes[i]);
                store(i, right[v] * left[v] / k);
            }
            return;
        }
    }
    // Equal eigenvalues (or null vectors that do not pair): node by node. Inverse iteration
    // from the unit vector of node v, x = (M^-1 C) M^-1 e_v and y the same with transposes,
    // M = G + s C, is dominated by the pole's residue matrix R: x = R e_v / d^2 and
    // y = R' e_v / d^2, d the distance of s to the true eigenvalue, the rest shrinking like
    // (d / gap)^2; since R C R = R, x(v) y(v) / (y' C x) = e_v' R e_v whatever the number of
    // modes at s.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (stop_requested()) {
            interrupted = true;
            return;
        }
        auto const v = static_cast<std::size_t>(nodes[i]);
        cvec x(p.n, cplx(0.0, 0.0));
        x[v] = 1.0;
        cvec y = x;
        bool finite = true;
        for (int step = 0; step < 2 && finite; ++step) {
            if (step > 0) {
                dynamic_product_complex(p, x, cx, false);
                x.swap(cx);
                dynamic_product_complex(p, y, cx, true);
                y.swap(cx);
            }
            // Scaled at each step: the solves are of the order of 1 / d.
            shifted_solve(p, q, x, false);
            shifted_solve(p, q, y, true);
            finite = normalise(x) && normalise(y);
        }
        if (!finite)
            continue;
        dynamic_product_complex(p, x, cx, false);
        cplx const k = dot(y, cx);
        if (std::abs(k) > 0.0)
            store(i, x[v] * y[v] / k);
    }
}

void lf_mor::add_mem_usage(osprey::mem_info& report) const {
    std::uint64_t bytes = poles.capacity() * sizeof(cplx);
    bytes += sizeof(start_vector) +
             (start_vector.owns_data ? 8ULL * static_cast<std::uint64_t>(start_vector.size) : 0);
    bytes += dense_bytes(residues);
    for (auto const& m : shifted_matrices)
        bytes += m->get_mem_usage();
    if (reference_matrix != nullptr)
        bytes += reference_matrix->get_mem_usage();
    report.add_size(bytes);
}

} // namespace voltaic::analysis
