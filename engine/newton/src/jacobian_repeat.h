// Private: whether the Jacobian an iteration (transient or operating point) is about to load is
// one whose factors the solver matrix holds or that were kept. A linear circuit loads the same
// stores at every iteration; in a transient only the factor of the charge stores (a0) follows
// the step. When every loaded
// store's values, its factor and its element addresses equal those of a factorised load bit
// for bit, the clear, the loads and the factorisation would give those very factors: they are
// skipped, and the factors are taken from the matrix (it has not changed since) or from a
// kept copy.
// Copies are kept only while the steps repeat up to rounding: a "constant" step is the
// difference of two grid times, which varies in its last bits from point to point, so a run
// at one step size loads a handful of a0 values that each come back again and again. A step
// control that moves the step by more than rounding keeps no copy.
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

// One load of the sequence: store times factor added into the matrix.
struct jacobian_load {
    matrix::ija const* store = nullptr;
    double factor = 1.0;
};

class VOLTAIC_SOLVER_API jacobian_repeat {
public:
    using load = jacobian_load;

    // True when the matrix now holds the factors made from exactly these loads (in this
    // order): it held them already, or a kept copy was put back (factored state, its
    // small-pivot flag).
    bool holds(matrix::asmp* m, std::span<load const> loads);
    // The matrix was just cleared and loaded with these loads: keeps them, for factored() to
    // complete. After many misses in a row only every few loads are kept.
    void keep(matrix::asmp const* m, std::span<load const> loads);
    // A factorisation of the matrix has just run: the kept loads, if any wait, are now its
    // factors' loads (copied when the steps repeat up to rounding).
    void factored(matrix::asmp const* m);
    void reset();
    [[nodiscard]] std::uint64_t get_mem_usage() const;
    // Factorisations whose factors were copied, and copies put back instead of factoring.
    [[nodiscard]] std::uint64_t copies_made() const { return made; }
    [[nodiscard]] std::uint64_t copies_used() const { return used; }

    // Most copies kept at once, and the most bytes they may take together (a large matrix
    // keeps fewer, or none).
    static constexpr std::size_t csMaxCopies = 8;
    static constexpr std::uint64_t csCopyBudget = std::uint64_t{64} << 20;
    // Factors that differ by less than this relative amount come from one step size.
    static constexpr double csRoundingStep = 1e-8;

private:
    // What one load of the kept sequence was, but its factor.
    struct kept_load {
        matrix::ija const* store = nullptr;
        double real_factor = 0.0;
        double* const* targets = nullptr;
        int nonzeros = 0;
        std::vector<double> values;
    };
    // The factors of one factorised sequence of the kept loads.
    struct entry {
        std::vector<double> factors; // one per load
        std::vector<double> lu;      // the matrix's values after the factorisation, or empty
        bool small_pivot = false;
        std::uint64_t held = 0; // the matrix's value version while it holds them, 0: never
        std::uint64_t last_use = 0;
    };
    [[nodiscard]] bool same_stores(std::span<load const> loads) const;
    [[nodiscard]] entry* find(std::span<load const> loads);
    [[nodiscard]] bool near_another(entry const& e) const;
    [[nodiscard]] std::size_t copy_limit(std::size_t slots) const;
    void forget_copies();

    std::vector<kept_load> kept;
    std::vector<entry> entries;
    std::vector<double> pending_factors;
    matrix::asmp const* matrix = nullptr;
    std::uint64_t layout = 0; // the matrix's layout stamp the copies belong to
    std::uint64_t clock = 0;
    std::uint64_t made = 0;
    std::uint64_t used = 0;
    bool stores_valid = false; // kept describes stores that entries were factored from
    bool pending = false;      // kept was loaded, its factorisation has not run yet
    unsigned misses = 0;       // misses in a row
    unsigned skipped = 0;      // loads not kept since the last kept one
};

} // namespace voltaic::newton::detail
