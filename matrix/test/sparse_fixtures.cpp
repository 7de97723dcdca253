/*
 * Builds random circuit-like matrices, computes reference answers for them with dense LAPACK
 * routines, and checks or flattens the linked lists of a MatrixFrame. Dense matrices travel as
 * flat row-major vectors of n * n values, while nodes, rows and columns count from 1, hence the (r
 * - 1) * n + (c - 1) arithmetic. dense_of produces that same layout from a frame, so its result
 * can go straight to the dense routines. The generators draw only from the caller's rng, so its
 * state on entry determines the matrix.
 */
#include "sparse_fixtures.h"

#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <unistd.h>

namespace voltaic::matrix::test {

// The matrix comes in by value because LAPACK overwrites it with its LU factors. b holds the
// right-hand side on entry and the solution on a true return; after false it must not be read as a
// solution.
bool dense_solve(int n, std::vector<double> a, std::vector<double>& b) {
    std::vector<lapack_int> pivots(static_cast<size_t>(n));
    lapack_int info =
        LAPACKE_dgesv(LAPACK_ROW_MAJOR, n, 1, a.data(), n, pivots.data(), b.data(), 1);
    return info == 0;
}

bool dense_solve(int n, std::vector<std::complex<double>> a, std::vector<std::complex<double>>& b) {
    std::vector<lapack_int> pivots(static_cast<size_t>(n));
    // The casts rely on std::complex<double> being laid out as two adjacent doubles, real part
    // first.
    lapack_int info =
        LAPACKE_zgesv(LAPACK_ROW_MAJOR, n, 1, reinterpret_cast<lapack_complex_double*>(a.data()), n,
                      pivots.data(), reinterpret_cast<lapack_complex_double*>(b.data()), 1);
    return info == 0;
}

double dense_determinant(int n, std::vector<double> a) {
    std::vector<lapack_int> pivots(static_cast<size_t>(n));
    lapack_int info = LAPACKE_dgetrf(LAPACK_ROW_MAJOR, n, n, a.data(), n, pivots.data());
    // A positive info means an exactly zero pivot in U, so the determinant is zero.
    if (info > 0)
        return 0.0;
    double det = 1.0;
    for (int i = 0; i < n; ++i) {
        det *= a[static_cast<size_t>(i * n + i)];
        // Pivots are 1-based, and an entry other than i + 1 records a row swap, which flips the
        // sign. For {0, 1, 1, 0} the pivots are 2, 2 and U has a unit diagonal: one swap,
        // determinant -1.
        if (pivots[static_cast<size_t>(i)] != i + 1)
            det = -det;
    }
    return det;
}

double dense_condition_inf(int n, const std::vector<double>& a) {
    std::vector<double> lu = a;
    // The norm must be taken before dgetrf replaces the matrix with its factors, since dgecon
    // needs the norm of the original. What comes back is an estimate of the condition number.
    double norm = LAPACKE_dlange(LAPACK_ROW_MAJOR, 'I', n, n, lu.data(), n);
    std::vector<lapack_int> pivots(static_cast<size_t>(n));
    if (LAPACKE_dgetrf(LAPACK_ROW_MAJOR, n, n, lu.data(), n, pivots.data()) > 0)
        return std::numeric_limits<double>::infinity();
    double rcond = 0.0;
    LAPACKE_dgecon(LAPACK_ROW_MAJOR, 'I', n, lu.data(), n, norm, &rcond);
    return 1.0 / rcond;
}

namespace {

// value(scale) supplies each random entry, which lets real and complex matrices share one stamping
// scheme. nodes must be at least 1 for the node distribution to be valid.
template <class T, class Value>
std::vector<T> circuit(int nodes, int sources, int stamps, std::mt19937& rng, Value value) {
    const int n = nodes + sources;
    std::vector<T> a(static_cast<size_t>(n * n), T(0.0));
    auto at = [&](int r, int c) -> T& { return a[static_cast<size_t>((r - 1) * n + (c - 1))]; };
    std::uniform_int_distribution<int> node(1, nodes);
    // A small term on every node diagonal ties down nodes that no stamp reaches; their rows would
    // otherwise be empty unless a source is attached.
    for (int i = 1; i <= nodes; ++i)
        at(i, i) += value(1e-3);
    for (int k = 0; k < stamps; ++k) {
        int p = node(rng), q = node(rng);
        // With p equal to q the four updates below would cancel, so the draw is dropped and fewer
        // than stamps elements may result.
        if (p == q)
            continue;
        T g = value(1.0);
        at(p, p) += g;
        at(q, q) += g;
        at(p, q) -= g;
        at(q, p) -= g;
        // A transconductance-like asymmetric part.
        if (k % 3 == 0) {
            int r = node(rng);
            T gm = value(0.5);
            at(p, r) += gm;
            at(q, r) -= gm;
        }
    }
    // Each source on a node of its own, so that no two branch rows coincide.
    std::vector<int> order(static_cast<size_t>(nodes));
    for (int i = 0; i < nodes; ++i)
        order[static_cast<size_t>(i)] = i + 1;
    std::shuffle(order.begin(), order.end(), rng);
    for (int s = 1; s <= sources; ++s) {
        int b = nodes + s;
        // Nodes stay distinct while sources <= nodes; beyond that the index wraps, so with 3 nodes
        // source 4 shares the node of source 1.
        int p = order[static_cast<size_t>((s - 1) % nodes)];
        at(p, b) += T(1.0);
        at(b, p) += T(1.0);
    }
    return a;
}

} // namespace

std::vector<double> random_circuit(int nodes, int sources, int stamps, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0.1, 10.0);
    return circuit<double>(nodes, sources, stamps, rng,
                           [&](double scale) { return scale * u(rng); });
}

std::vector<std::complex<double>> random_complex_circuit(int nodes, int sources, int stamps,
                                                         std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0.1, 10.0);
    return circuit<std::complex<double>>(nodes, sources, stamps, rng, [&](double scale) {
        return std::complex<double>(scale * u(rng), scale * u(rng));
    });
}

// Returns a description of the first violation met.
std::string check_lists(const MatrixFrame* f) {
    for (int c = 1; c <= f->Size; ++c) {
        int last = 0;
        const MatrixElement* diag = nullptr;
        for (const MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol) {
            // Starting from 0 with a strict increase rejects duplicates and indices below 1, and
            // also ends the walk if the list loops back on itself.
            if (e->Row <= last)
                return "column " + std::to_string(c) + " not sorted";
            if (e->Col != c)
                return "element of column " + std::to_string(c) + " has Col " +
                       std::to_string(e->Col);
            if (e->Row == c)
                diag = e;
            last = e->Row;
        }
        // A column without a diagonal element must have a null Diagonal entry.
        if (f->Diagonal[c] != diag)
            return "Diagonal of " + std::to_string(c) + " wrong";
    }
    if (f->RowsLinked) {
        for (int r = 1; r <= f->Size; ++r) {
            int last = 0;
            for (const MatrixElement* e = f->RowHead[r]; e != nullptr; e = e->NextInRow) {
                if (e->Col <= last)
                    return "row " + std::to_string(r) + " not sorted";
                if (e->Row != r)
                    return "element of row " + std::to_string(r) + " has Row " +
                           std::to_string(e->Row);
                last = e->Col;
            }
        }
    }
    return "";
}

std::vector<double> dense_of(const MatrixFrame* f, int n) {
    std::vector<double> a(static_cast<size_t>(n * n), 0.0);
    for (int c = 1; c <= f->Size; ++c)
        for (const MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol) {
            // Elements are stored under internal indices, so both are mapped back to external
            // order. With n = 3, external row 3 and column 1 land at index 6. n must cover every
            // external index.
            int r = f->IntToExtRow[e->Row], k = f->IntToExtCol[c];
            a[static_cast<size_t>((r - 1) * n + (k - 1))] += e->Real;
        }
    return a;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string temp_path(const std::string& name) {
    // One directory per test process: the tests of this executable run as separate processes.
    // The directory goes when the process ends, so test runs leave nothing behind.
    struct scratch {
        std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("voltaic_matrix_test_" + std::to_string(::getpid()));
        ~scratch() {
            // The error_code overload keeps a failed removal from throwing out of the destructor.
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    };
    static scratch const cleanup;
    std::filesystem::path const& dir = cleanup.dir;
    std::filesystem::create_directories(dir);
    // Only the path is returned, with nothing created there. Asking for the same name again
    // deletes what was written under it.
    std::filesystem::path p = dir / name;
    // A reused process id finds what an earlier run left, directories included.
    std::filesystem::remove_all(p);
    return p.string();
}

} // namespace voltaic::matrix::test
