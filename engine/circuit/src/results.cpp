/*
 * Holds the recent history of a time-stepped solution: values, charges and step lengths per level,
 * with level 0 the newest point. The numbers live in one block, and the per-level pointers into it
 * are rotated instead of moving data. For a new step advance_history comes before
 * compute_time_coefs and extrapolate, which read the shifted steps and levels; dvdt and dqdt then
 * use the coefficients, and retreat_history takes a step back. Buffer sizes follow from levels,
 * width and size, so a change of shape releases the old buffers first.
 */
#include "voltaic/circuit/results.h"

#include "granite/util/vector.h"
#include "osprey/slot_parts.h"
#include "osprey/slot_region.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstring>
#include <ostream>

namespace voltaic::solver {

namespace {

// Histories from this length on are predicted in pieces of csHistoryGrain unknowns.
constexpr std::uint64_t csParallelHistory = 16384;
constexpr std::uint64_t csHistoryGrain = 4096;

// The history arrays hold at least four entries: the coefficient formulas always write c0 to
// c2, and reading a level the set lacks then finds zeros (or a null vector) rather than
// memory past the array.
std::uint64_t history_length(std::uint64_t levels) {
    return std::max<std::uint64_t>(levels, 4);
}

} // namespace

results::results(std::uint64_t lv, std::uint64_t w) : levels(lv), width(w) {
    allocate_history_mem();
}

results::results(results const& other) {
    clone(other);
}

results& results::operator=(results const& other) {
    if (this == &other)
        return *this;
    if (levels == other.levels && width == other.width && size == other.size) {
        clone(other);
        return *this;
    }
    release_all();
    levels = width = size = 0;
    omega = 0.0;
    clone(other);
    return *this;
}

results::~results() {
    release_all();
}

void results::release_all() {
    free_history_mem();
    delete[] memory;
    memory = nullptr;
    prediction = nullptr;
}

void results::allocate_history_mem() {
    free_history_mem();
    auto n = history_length(levels);
    solutions = new double*[n]();
    charges = new double*[n]();
    time_coefs = new double[n]();
    charge_coefs = new double[n]();
    steps = new double[n]();
}

void results::free_history_mem() {
    delete[] solutions;
    delete[] charges;
    delete[] time_coefs;
    delete[] charge_coefs;
    delete[] steps;
    solutions = charges = nullptr;
    time_coefs = charge_coefs = steps = nullptr;
}

// Size 3, width 2 and 4 levels need 24 solution values, 12 charges and 3 predictions, or 39
// doubles.
std::uint64_t results::get_buffer_size() const {
    return size + size * levels * (width + 1);
}

void results::allocate_solution_mem() {
    free_solution_mem();
    if (solutions == nullptr)
        allocate_history_mem();
    memory = new double[get_buffer_size()]();
    // Solutions come first, then charges, then the prediction. Array entries beyond the set's own
    // levels keep null pointers.
    double* p = memory;
    for (std::uint64_t k = 0; k < levels; ++k, p += size * width)
        solutions[k] = p;
    for (std::uint64_t k = 0; k < levels; ++k, p += size)
        charges[k] = p;
    prediction = p;
}

void results::free_solution_mem() {
    delete[] memory;
    memory = nullptr;
    prediction = nullptr;
    // The loop runs over the allocated length, so levels must still be the value used in
    // allocate_history_mem.
    if (solutions != nullptr)
        for (std::uint64_t k = 0; k < history_length(levels); ++k)
            solutions[k] = charges[k] = nullptr;
}

void results::clear() {
    release_all();
    levels = width = size = 0;
    omega = 0.0;
}

void results::clone(results const& other) {
    if (this == &other)
        return;
    // A set of another shape is rebuilt first, so that no copy runs past an array.
    bool same_shape = levels == other.levels && width == other.width && size == other.size;
    if (!same_shape)
        release_all();
    levels = other.levels;
    width = other.width;
    size = other.size;
    frequency = other.frequency;
    omega = other.omega;
    if (solutions == nullptr)
        allocate_history_mem();
    if (other.time_coefs != nullptr) {
        std::copy_n(other.time_coefs, levels, time_coefs);
        std::copy_n(other.charge_coefs, levels, charge_coefs);
        std::copy_n(other.steps, levels, steps);
    }
    if (other.memory == nullptr)
        return;
    if (memory == nullptr)
        allocate_solution_mem();
    // Copied level by level, because the pointers of the two sets may be rotated differently and a
    // copy of the whole block would mix up the levels.
    for (std::uint64_t k = 0; k < levels; ++k) {
        std::copy_n(other.solutions[k], size * width, solutions[k]);
        std::copy_n(other.charges[k], size, charges[k]);
    }
    std::copy_n(other.prediction, size, prediction);
}

// Both sets need the same size and width, allocated values and at least count levels; nothing is
// checked here.
void results::copy_levels(results const& other, std::uint64_t count) {
    for (std::uint64_t k = 0; k < count; ++k) {
        steps[k] = other.steps[k];
        std::copy_n(other.solutions[k], size * width, solutions[k]);
        std::copy_n(other.charges[k], size, charges[k]);
    }
}

double results::derivative(double* const* v, double const* coefs, std::uint64_t a,
                           std::uint64_t b) const {
    if (levels < 2)
        return 0.0;
    double const* v0 = v[0];
    double const* v1 = v[1];
    if (order <= 1) {
        // A zero step counts as a zero derivative instead of causing a division by zero.
        double h0 = steps[0];
        if (h0 == 0.0)
            return 0.0;
        return ((v0[a] - v0[b]) - (v1[a] - v1[b])) / h0;
    }
    double const* v2 = v[2];
    return coefs[1] * (v1[a] - v1[b]) + coefs[0] * (v0[a] - v0[b]) + coefs[2] * (v2[a] - v2[b]);
}

double results::dvdt(std::uint64_t a, std::uint64_t b) const {
    return derivative(solutions, time_coefs, a, b);
}

double results::dqdt(std::uint64_t a, std::uint64_t b) const {
    // With the trapezoidal rule, level 2 of charges holds a derivative put there by
    // advance_history, hence the other coefficient set.
    return derivative(charges, trapezoidal ? charge_coefs : time_coefs, a, b);
}

void results::compute_time_coefs(std::uint32_t o) {
    double h0 = steps[0];
    double* c = time_coefs;
    double* s = charge_coefs;
    if (o == 2) {
        double h1 = steps[1];
        // For equal steps of 1, g is 0.5 and the coefficients are 1.5, -2 and 0.5. c[1] is the
        // negative sum of the others, so a constant has derivative 0.
        double g = h0 / (h1 + h0);
        c[0] = (1.0 + g) / h0;
        c[2] = g / h1;
        c[1] = -(c[2] + c[0]);
        if (trapezoidal) {
            s[0] = 2.0 / h0;
            s[1] = -s[0];
            // Level 2 is the previous derivative here, so the rule reads 2 (q0 - q1) / h0 minus
            // that derivative.
            s[2] = -1.0;
        }
    } else {
        c[0] = 1.0 / h0;
        c[1] = -c[0];
        c[2] = 0.0;
        if (trapezoidal) {
            s[0] = 1.0 / h0;
            s[1] = -s[0];
            s[2] = 0.0;
        }
    }
    order = o;
}

void results::advance_history(double h) {
    if (levels == 0)
        return;
    // The oldest block is recycled as level 0 and keeps its old numbers until the new point is
    // written. The loop runs downwards so that a level is read before it is overwritten.
    double* oldest_x = solutions[levels - 1];
    double* oldest_q = charges[levels - 1];
    for (std::uint64_t k = levels - 1; k >= 1; --k) {
        solutions[k] = solutions[k - 1];
        charges[k] = charges[k - 1];
        steps[k] = steps[k - 1];
    }
    solutions[0] = oldest_x;
    charges[0] = oldest_q;
    steps[0] = h;
    // The trapezoidal charge derivative needs levels 1 to 3.
    if (trapezoidal && levels >= 4) {
        // After the shift q1 and q2 are the last two charges and q3 the derivative before, so q2
        // turns into the derivative at level 1. charge_coefs must still belong to the step just
        // finished, so compute_time_coefs for the new step comes later.
        double const* s = charge_coefs;
        double* q2 = charges[2];
        double const* q1 = charges[1];
        double const* q3 = charges[3];
        for (std::uint64_t i = 0; i < size; ++i)
            q2[i] = s[0] * q1[i] + s[1] * q2[i] + s[2] * q3[i];
    }
}

void results::retreat_history() {
    if (levels == 0)
        return;
    // Undoes the rotation but not the loss of data: with four levels, steps s0 to s3 come back as
    // s0, s1, s2, s2 after an advance and a retreat.
    double* newest_x = solutions[0];
    double* newest_q = charges[0];
    for (std::uint64_t k = 0; k + 1 < levels; ++k) {
        solutions[k] = solutions[k + 1];
        charges[k] = charges[k + 1];
        steps[k] = steps[k + 1];
    }
    solutions[levels - 1] = newest_x;
    charges[levels - 1] = newest_q;
}

void results::extrapolate(std::uint32_t o) {
    if (size < 2)
        return;
    // Unknown 0 is left out, so n counts from element 1 and prediction[0] is not written.
    std::uint64_t const n = size - 1;
    // Element by element from the same steps: a long history is predicted in pieces, each
    // element as in one pass (the prediction starts every point's Newton run).
    auto const piece = [this, o](std::uint64_t begin, std::uint64_t end) {
        extrapolate_range(o, begin, end);
    };
    if (n < csParallelHistory) {
        piece(0, n);
        return;
    }
    // Inside a region the other threads are held there (osprey/slot_region.h).
    if (osprey::slot_region::is_open_here()) {
        osprey::for_each_slot_range(n, piece);
        return;
    }
    tbb::parallel_for(
        tbb::blocked_range<std::uint64_t>(0, n, csHistoryGrain),
        [&piece](tbb::blocked_range<std::uint64_t> const& r) { piece(r.begin(), r.end()); });
}

void results::extrapolate_range(std::uint32_t o, std::uint64_t begin, std::uint64_t end) {
    double* out = prediction + 1 + begin;
    std::uint64_t const count = end - begin;
    // Level 1 is the newest known point, so advance_history must already have made room for the
    // new one. Orders 0, 1 and above use one, two and three past levels.
    double const* a = solutions[1] + 1 + begin;
    if (o == 0) {
        std::copy_n(a, count, out);
    } else if (o == 1) {
        granite::util::vector::extrapolate(out, steps[0], a, steps[1], solutions[2] + 1 + begin,
                                           count);
    } else {
        granite::util::vector::extrapolate(out, steps[0], a, steps[1], solutions[2] + 1 + begin,
                                           steps[2], solutions[3] + 1 + begin, count);
    }
}

double results::compute_xtrap_dfdh(std::uint64_t i, std::uint32_t o) const {
    double h0 = steps[0], h1 = steps[1];
    double x1 = solutions[1][i], x2 = solutions[2][i];
    if (o != 2)
        return (x2 - x1) / h1;
    double h2 = steps[2];
    double x3 = solutions[3][i];
    // Derivative, with respect to h0, of the quadratic through levels 1 to 3. With all steps 1 the
    // factors are 2.5, -4 and 1.5; for x = t * t, with values 0, 1 and 4, they give 2, the slope
    // at t = 1.
    return ((2 * h0 + 2 * h1 + h2) / (h1 * (h1 + h2))) * x1 -
           ((2 * h0 + h1 + h2) / (h1 * h2)) * x2 + ((2 * h0 + h1) / (h2 * (h1 + h2))) * x3;
}

void results::compute_dfqdh(double* out, std::uint64_t level) const {
    double h0 = steps[0];
    if (order == 1) {
        double const* q0 = charges[level];
        double const* q1 = charges[level + 1];
        for (std::uint64_t i = 0; i < size; ++i)
            out[i] = -(q0[i] - q1[i]) / (h0 * h0);
    } else if (order == 2) {
        // The derivatives of c0 = 1/h0 + 1/(h0+h1), c1 = -(c0 + c2), c2 = 1/h1 - 1/(h0+h1).
        double h01 = h0 + steps[1];
        // The three weights add up to zero: with both steps 1 they are -1.25, 1 and 0.25. Level +
        // 2 must exist for this order.
        double w1 = 1.0 / (h0 * h0), w2 = 1.0 / (h01 * h01), w0 = -w1 - w2;
        double const* q0 = charges[level];
        double const* q1 = charges[level + 1];
        double const* q2 = charges[level + 2];
        for (std::uint64_t i = 0; i < size; ++i)
            out[i] = w0 * q0[i] + w1 * q1[i] + w2 * q2[i];
    } else {
        std::fill_n(out, size, 0.0);
    }
}

std::ostream& operator<<(std::ostream& os, results const& r) {
    os << "solver::results(" << '\n';
    if (r.steps != nullptr && r.levels > 0) {
        os << "  time   ";
        // Prints the oldest level first and level 0 last; testing before the decrement lets the
        // unsigned index stop at zero.
        for (std::uint64_t k = r.levels; k-- > 0;)
            os << r.steps[k] << (k ? "    " : "");
        os << '\n';
    }
    if (r.memory != nullptr)
        for (std::uint64_t i = 0; i < r.size; ++i) {
            os << "  " << i << " = ";
            for (std::uint64_t k = r.levels; k-- > 0;)
                os << r.solutions[k][i] << (k ? "    " : "");
            os << '\n';
        }
    os << ")";
    return os;
}

} // namespace voltaic::solver
