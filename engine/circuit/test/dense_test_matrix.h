// A small dense matrix behind the abstract matrix interface, for checking what entries write:
// positions with a ground (0) row or column resolve to one junk slot, as in the compressed
// stores, and insert_element records the values it is given.
#pragma once

#include "voltaic/matrix/matrix.h"

#include <array>
#include <map>
#include <utility>

namespace voltaic_test {

class dense_test_matrix : public voltaic::matrix::matrix {
public:
    static constexpr int size = 8;

    [[nodiscard]] int rows() const override { return size - 1; }
    [[nodiscard]] int nonzeros() const override { return static_cast<int>(inserted.size()); }
    double* get_element(int row, int col) override {
        if (row <= 0 || col <= 0)
            return &junk;
        return &a[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    }
    // Only positions that were inserted exist.
    double* find_element(int row, int col, bool) override {
        if (row <= 0 || col <= 0 || !inserted.count({row, col}))
            return nullptr;
        return get_element(row, col);
    }
    void insert_element(int row, int col, double value) override {
        if (row > 0 && col > 0)
            inserted[{row, col}] += value;
    }

    [[nodiscard]] double at(int r, int c) const {
        return a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    }
    // Row r of A x, for a vector x of `size` entries.
    [[nodiscard]] double product_row(int r, double const* x) const {
        double s = 0;
        for (int c = 1; c < size; ++c)
            s += at(r, c) * x[c];
        return s;
    }

    std::array<std::array<double, size>, size> a{};
    double junk = 0.0;
    std::map<std::pair<int, int>, double> inserted;
};

} // namespace voltaic_test
