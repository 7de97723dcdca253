// Compressed-row matrices of a given pattern for the tests of the loaders and solvers.
#pragma once

#include "voltaic/matrix/ija.h"

#include <memory>
#include <utility>
#include <vector>

namespace newton_test {

// One entry (row, column, value), rows and columns from 1.
struct entry {
    int row;
    int col;
    double value;
};

// A compressed-row matrix for rows 1..n holding the entries (sorted by row, then column),
// built for the vector length n + 1.
inline std::unique_ptr<voltaic::matrix::ija> make_ija(int n, std::vector<entry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](entry const& a, entry const& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    auto m = std::make_unique<voltaic::matrix::ija>(n, static_cast<int>(entries.size()));
    m->size = static_cast<std::uint64_t>(n) + 1;
    std::vector<int> counts(static_cast<std::size_t>(n) + 1, 0);
    for (auto const& e : entries)
        ++counts[static_cast<std::size_t>(e.row)];
    m->row_starts[0] = 0;
    for (int r = 1; r <= n; ++r)
        m->row_starts[r] = m->row_starts[r - 1] + counts[static_cast<std::size_t>(r)];
    for (std::size_t k = 0; k < entries.size(); ++k) {
        m->col_index[k] = entries[k].col;
        m->values[k] = entries[k].value;
    }
    return m;
}

} // namespace newton_test
