// A small dense solver matrix for the tests of the linear system: it counts its
// factorisations and records the partial-mode calls, and solves by Gaussian elimination.
#pragma once

#include "voltaic/matrix/matrix.h"

#include <cmath>
#include <set>
#include <vector>

namespace newton_test {

// Rows and columns count from 1; index 0 is stored but out of find_element's reach. lu() only
// copies a_ into factors_, and each solve() eliminates afresh from that copy, so values changed
// after lu() do not reach the solutions until the next factorisation.
class recording_matrix : public voltaic::matrix::matrix {
public:
    explicit recording_matrix(int n)
        : n_(n), a_(static_cast<std::size_t>((n + 1) * (n + 1)), 0.0) {}

    using voltaic::matrix::matrix::lu;
    using voltaic::matrix::matrix::solve;

    [[nodiscard]] int rows() const override { return n_; }
    [[nodiscard]] int nonzeros() const override { return n_ * n_; }
    [[nodiscard]] bool is_diagonal(int i) const override { return i > 0 && !off_diagonal.count(i); }
    double* find_element(int r, int c, bool) override {
        if (r <= 0 || c <= 0 || r > n_ || c > n_)
            return nullptr;
        return &at(r, c);
    }
    double* get_element(int r, int c) override { return find_element(r, c, false); }
    void clear() override { std::fill(a_.begin(), a_.end(), 0.0); }
    void clear_row(int r) override {
        for (int c = 1; c <= n_; ++c)
            at(r, c) = 0.0;
    }
    void multiply_vector(double* x, double* y) override {
        for (int r = 1; r <= n_; ++r) {
            y[r] = 0.0;
            for (int c = 1; c <= n_; ++c)
                y[r] += at(r, c) * x[c];
        }
    }
    void lu() override {
        // A skipped call is not counted. clear() and writes through at() leave state alone, so it
        // must be reset before new values are taken.
        if (state == Factorized)
            return;
        ++factorisations;
        factors_ = a_;
        state = Factorized;
    }
    void solve(double* b) override {
        ++solves;
        // Gaussian elimination with partial pivoting on a copy of the factored values.
        std::vector<double> m = factors_;
        auto el = [&](int r, int c) -> double& {
            return m[static_cast<std::size_t>(r * (n_ + 1) + c)];
        };
        for (int k = 1; k <= n_; ++k) {
            int p = k;
            for (int r = k + 1; r <= n_; ++r)
                if (std::fabs(el(r, k)) > std::fabs(el(p, k)))
                    p = r;
            // b is swapped with the rows, so each equation keeps its right-hand side and the
            // unknowns keep their order. With rows (0, 2) and (4, 1) and b = (2, 5), the swap puts
            // 4 on the diagonal and the solution is (1, 1).
            if (p != k) {
                for (int c = 1; c <= n_; ++c)
                    std::swap(el(k, c), el(p, c));
                std::swap(b[k], b[p]);
            }
            for (int r = k + 1; r <= n_; ++r) {
                double const f = el(r, k) / el(k, k);
                for (int c = k; c <= n_; ++c)
                    el(r, c) -= f * el(k, c);
                b[r] -= f * b[k];
            }
        }
        // Runs from the last row up, as b[c] for c > k must already hold a solved unknown.
        for (int k = n_; k >= 1; --k) {
            for (int c = k + 1; c <= n_; ++c)
                b[k] -= el(k, c) * b[c];
            b[k] /= el(k, k);
        }
    }
    void solve_adjoint(double* b) override {
        // solve() counts as well, so one adjoint solve raises both counters.
        ++adjoint_solves;
        solve(b);
    }
    // Entry 0 is copied too: flags must hold n_ + 1 values, and partial_flags keeps the caller's
    // indexing.
    void set_partial(int* flags) override { partial_flags.assign(flags, flags + n_ + 1); }
    // Leaves factors_ as the last lu() set them.
    void lu_partial() override {
        ++partial_factorisations;
        state = Factorized;
    }
    void solve_partial(double*) override { ++partial_solves; }

    double& at(int r, int c) { return a_[static_cast<std::size_t>(r * (n_ + 1) + c)]; }

    int factorisations = 0;
    int solves = 0;
    int adjoint_solves = 0;
    int partial_factorisations = 0;
    int partial_solves = 0;
    std::vector<int> partial_flags;
    std::set<int> off_diagonal; // rows whose diagonal test fails

private:
    int n_;
    std::vector<double> a_;
    std::vector<double> factors_;
};

} // namespace newton_test
