// Helpers of the matrix tests: frames from dense pictures, dense reference solves and random
// circuit-like matrices.
#pragma once

#include "voltaic/matrix/sparse.h"

#include <complex>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace voltaic::matrix::test {

struct frame_deleter {
    void operator()(MatrixFrame* f) const {
        if (f != nullptr)
            spDestroy(f);
    }
};
using frame_ptr = std::unique_ptr<MatrixFrame, frame_deleter>;

inline frame_ptr make_frame(int size, bool complex = false, bool translate = true) {
    int error = -1;
    MatrixFrame* f = spCreate(size, complex ? 1 : 0, &error, translate ? 1 : 0);
    return frame_ptr(f);
}

// A real frame holding the non-zero entries of a row-major dense n x n picture; zeros in the
// picture are not stored.
inline frame_ptr frame_from_dense(int n, const std::vector<double>& a, bool translate = true) {
    frame_ptr f = make_frame(0, false, translate);
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c) {
            double v = a[static_cast<size_t>((r - 1) * n + (c - 1))];
            if (v != 0.0)
                spGetElement(f.get(), r, c)->Real += v;
        }
    return f;
}

inline frame_ptr complex_frame_from_dense(int n, const std::vector<std::complex<double>>& a) {
    frame_ptr f = make_frame(0, true, true);
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c) {
            std::complex<double> v = a[static_cast<size_t>((r - 1) * n + (c - 1))];
            if (v != 0.0) {
                MatrixElement* e = spGetElement(f.get(), r, c);
                e->Real += v.real();
                e->Imag += v.imag();
            }
        }
    return f;
}

// Dense solves with LAPACK (row-major, zero-based); false when singular.
bool dense_solve(int n, std::vector<double> a, std::vector<double>& b);
bool dense_solve(int n, std::vector<std::complex<double>> a, std::vector<std::complex<double>>& b);
// Determinant of a dense matrix by LU (LAPACK).
double dense_determinant(int n, std::vector<double> a);
// 1-norm condition number 1/rcond of a dense matrix (LAPACK dgecon); infinity norm variant.
double dense_condition_inf(int n, const std::vector<double>& a);

// A random circuit-like matrix of n nodes and s voltage sources (MNA rows with +-1 and no
// diagonal): conductances between random node pairs, a small conductance to ground at
// every node, and transistor-like asymmetric stamps. Row-major dense picture.
std::vector<double> random_circuit(int nodes, int sources, int stamps, std::mt19937& rng);
std::vector<std::complex<double>> random_complex_circuit(int nodes, int sources, int stamps,
                                                         std::mt19937& rng);

// The first inconsistency of the lists of an unfactored or factored frame (sorted lists,
// Row/Col fields matching the lists, Diagonal pointing at (i, i)), or "" when consistent.
std::string check_lists(const MatrixFrame* f);
// The values of a frame in external numbering, as a row-major dense picture of n x n
// (n the largest external number).
std::vector<double> dense_of(const MatrixFrame* f, int n);

// Reads a whole file.
std::string read_file(const std::string& path);
// A fresh path inside the test's temporary directory.
std::string temp_path(const std::string& name);

} // namespace voltaic::matrix::test
