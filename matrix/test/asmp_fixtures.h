// Helpers of the static-pattern LU tests: Sparse-based matrices ordered from dense pictures
// under a chosen external numbering, and the small MNA matrices the tests share.
#pragma once

#include "voltaic/matrix/bsmp.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace voltaic::matrix::test {

// A test fixture with the options the Sparse ordering consults (no test dumps).
class ordering_options : public ::testing::Test {
protected:
    void SetUp() override;
};

// Row-major dense picture of n x n, zero-based.
using dense = std::vector<double>;

inline double at(const dense& a, int n, int r, int c) {
    return a[static_cast<std::size_t>((r - 1) * n + (c - 1))];
}

// Unknown i of the picture becomes external number perm[i - 1] (identity when perm is
// empty). Inserts the pattern, loads the values, preorders and orders (relative threshold
// 1e-3, diagonal pivots); the result is factored.
std::unique_ptr<bsmp> ordered_bsmp(int n, const dense& a, const std::vector<int>& perm = {});
// Loads the picture's values into existing elements through find_element.
template <class M>
void load_values(M& m, int n, const dense& a, const std::vector<int>& perm = {}) {
    m.clear();
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c)
            if (at(a, n, r, c) != 0.0) {
                const int er = perm.empty() ? r : perm[static_cast<std::size_t>(r - 1)];
                const int ec = perm.empty() ? c : perm[static_cast<std::size_t>(c - 1)];
                *m.find_element(er, ec, false) = at(a, n, r, c);
            }
}
// b permuted into external numbering (entry 0 unused): out[perm[i-1]] = b[i-1].
std::vector<double> to_external(const std::vector<double>& b, const std::vector<int>& perm);
// The reverse: out[i-1] = x[perm[i-1]].
std::vector<double> from_external(const std::vector<double>& x, const std::vector<int>& perm);

// A 6 x 6 modified nodal matrix: five nodes joined by resistors with capacitive diagonals, a
// voltage source from node 1 to ground (branch unknown 6) and a transconductance.
dense mna6(double scale = 1.0);

} // namespace voltaic::matrix::test
