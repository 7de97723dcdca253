// A solution set with its history: per history level (0 the newest accepted point) the
// solution and charge vectors, the step sizes between the levels, the coefficients of the
// integration formula in use and a predicted solution; plus the current small-signal
// frequency.
//
// A transient step uses it so: after a point is accepted, advance_history(h) with the next
// step; compute_time_coefs(order) for the new step; extrapolate(order) for the prediction;
// the Newton solver then iterates on solutions[0] while devices read dvdt() and the loaders
// dqdt(). The operating point and DC sweeps use one level, the transient analysis four.
//
// Sizes: n (`size`) entries per vector, index 0 the ground slot; a solution vector holds n·m
// (`width`) doubles. Second-order operations need three levels, the second-order prediction
// and the trapezoidal charge update four; the set does not check this.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <iosfwd>

namespace voltaic {
class save_restore;
}

namespace voltaic::solver {

class VOLTAIC_SOLVER_API results {
public:
    // An empty set without arrays.
    results() = default;
    // A set of the given shape with zeroed history arrays and no vectors yet (n = 0).
    results(std::uint64_t levels, std::uint64_t width);
    results(results const& other);
    // Takes the other set's shape and contents.
    results& operator=(results const& other);
    ~results();

    // The five history arrays (`levels` entries each), zeroed.
    void allocate_history_mem();
    // The block of all vectors for the current n, zeroed (an old block is released first).
    void allocate_solution_mem();
    void free_history_mem();
    void free_solution_mem();
    // Releases everything and zeroes levels, width, size and omega.
    void clear();
    // Doubles in the vector block: n + n·levels·(m + 1).
    [[nodiscard]] std::uint64_t get_buffer_size() const;
    // Copies the other set's shape, history arrays and vectors (order and trapezoidal stay).
    void clone(results const& other);
    // Copies the steps, solution and charge vectors of the other set's first `count` levels
    // into this set's first levels; both sets have the same n and m and at least that many
    // levels with their vectors.
    void copy_levels(results const& other, std::uint64_t count);

    // Time derivative of x[a] - x[b] at the newest level: 0 with fewer than two levels; a
    // backward difference for order 0 or 1 (0 when the step is 0); the integration
    // coefficients otherwise.
    [[nodiscard]] double dvdt(std::uint64_t a, std::uint64_t b) const;
    // The same over the charges; second order uses the trapezoidal charge coefficients when
    // `trapezoidal` is set.
    [[nodiscard]] double dqdt(std::uint64_t a, std::uint64_t b) const;

    // Order 2: variable-step second-order backward differentiation (and trapezoidal charge
    // coefficients); any other order: backward Euler. Stores the order.
    void compute_time_coefs(std::uint32_t order);
    // Shifts the history by one level (vectors move by pointer) and sets steps[0] = h; with
    // `trapezoidal`, level 2 of the charges then holds the charge derivative just accepted.
    void advance_history(double h);
    // Undoes the shift of advance_history: each level takes the vectors and step of the level
    // above it, the last level the vectors of level 0. The charges of level 2 it recomputed
    // under `trapezoidal` stay as they are.
    void retreat_history();
    // Predicts entries 1..n-1 of `prediction` from levels 1 to 3: a copy (order 0), a linear
    // (order 1) or a quadratic (order 2 and above) extrapolation a step h0 ahead.
    void extrapolate(std::uint32_t order);
    // extrapolate(order) for entries begin + 1..end only (end <= n - 1), each as the whole
    // prediction gives it: for a pass that goes on with the entries it predicted.
    void extrapolate_range(std::uint32_t order, std::uint64_t begin, std::uint64_t end);
    // Derivative of the prediction of entry i with respect to h0.
    [[nodiscard]] double compute_xtrap_dfdh(std::uint64_t i, std::uint32_t order) const;
    // Derivative with respect to h0 of the charge derivative formed from levels level to
    // level + 2, per entry, into out (n entries), by the current order.
    void compute_dfqdh(double* out, std::uint64_t level) const;

    // The levels the restart record holds.
    static constexpr std::uint64_t csRecordLevels = 3;

    // Adds the record "_results_" (n, three steps, three solution and three charge vectors)
    // to the store; when it holds one already, that one stays, "RESTART-2" ("results") is
    // sent and the result is false.
    bool save(save_restore& store) const;
    // Reads "_results_" back. A missing, short or mismatching record, or a set of fewer than
    // three levels, sends "RESTART-1" ("results") and gives false; a vector whose count does
    // not fit is not stored (those before it keep their new values).
    bool restore(save_restore& store);

    double* memory = nullptr;       // all vectors of the set
    double** solutions = nullptr;   // per level, n·m doubles in `memory`
    double** charges = nullptr;     // per level, n doubles in `memory`
    double* prediction = nullptr;   // n doubles in `memory`
    double* time_coefs = nullptr;   // c0, c1, c2
    double* charge_coefs = nullptr; // s0, s1, s2 (trapezoidal charges)
    double* steps = nullptr;        // steps[k]: the step that led to level k
    double frequency = 0.0;         // small-signal frequency, Hz
    double omega = 0.0;             // 2π frequency, rad/s
    std::uint64_t size = 0;         // n
    std::uint64_t levels = 0;
    std::uint64_t width = 0; // m
    std::uint32_t order = 0;
    bool trapezoidal = false;

private:
    void release_all();
    // The derivative of v[.][a] - v[.][b] by the current order and the given coefficients.
    [[nodiscard]] double derivative(double* const* v, double const* coefs, std::uint64_t a,
                                    std::uint64_t b) const;
};

// "solver::results(", the step line (oldest first), one line per index with the solutions
// of every level (oldest first), and ")".
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, results const& r);

} // namespace voltaic::solver
