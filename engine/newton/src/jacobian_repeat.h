// Private: whether the Jacobian a transient iteration is about to load is the one whose
// factors the solver matrix still holds. A linear circuit at a constant step loads the same
// stores with the same factors at every iteration; when every loaded store's values, its
// factor and its element addresses equal those of the last factorised load bit for bit, and
// the matrix has not changed since that factorisation, the clear, the loads and the
// factorisation would give the very factors the matrix holds: they are skipped.
#pragma once

#include "voltaic/base/export.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace voltaic::matrix {
class asmp;
class ija;
} // namespace voltaic::matrix

namespace voltaic::newton::detail {

class VOLTAIC_SOLVER_API jacobian_repeat {
public:
    // One load of the sequence: store times factor added into the matrix.
    struct load {
        matrix::ija const* store = nullptr;
        double factor = 1.0;
    };

    // True when the matrix holds the factors made from exactly these loads (in this order).
    bool holds(matrix::asmp const* m, std::span<load const> loads);
    // The matrix was just cleared and loaded with these loads: keeps them, for factored() to
    // complete. After many misses in a row only every few loads are kept.
    void keep(matrix::asmp const* m, std::span<load const> loads);
    // A factorisation of the matrix has just run: the kept loads, if any wait, are now its
    // factors' loads.
    void factored(matrix::asmp const* m);
    void reset();
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    struct kept_load {
        matrix::ija const* store = nullptr;
        double factor = 0.0;
        double real_factor = 0.0;
        double* const* targets = nullptr;
        int nonzeros = 0;
        std::vector<double> values;
    };
    [[nodiscard]] bool equal(std::span<load const> loads) const;

    std::vector<kept_load> kept;
    matrix::asmp const* matrix = nullptr;
    std::uint64_t version = 0; // the matrix's value version right after the factorisation
    bool valid = false;        // kept describes the factors the matrix held at version
    bool pending = false;      // kept was loaded, its factorisation has not run yet
    unsigned misses = 0;       // misses in a row
    unsigned skipped = 0;      // loads not kept since the last kept one
};

} // namespace voltaic::newton::detail
