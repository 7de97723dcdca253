// The solution history: integration coefficients, derivatives and predictions against the
// exact values for polynomials sampled at unequal steps, the history shift, copies and the
// text form.
#include "voltaic/circuit/results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

using voltaic::solver::results;

namespace {

// A four-level set of n = 3 whose levels sample f at t0 (level 0) and the earlier points
// t0 - h0, t0 - h0 - h1, ... (entry 1 = f, entry 2 = 2f, entry 0 stays ground).
results sampled(std::function<double(double)> const& f, double t0, double h0, double h1,
                double h2) {
    results r(4, 1);
    r.size = 3;
    r.allocate_solution_mem();
    // The oldest level has no earlier point, so its step is 0. From t0 = 1.7 with steps 0.3, 0.5
    // and 0.2 the levels lie at 1.7, 1.4, 0.9 and 0.7.
    double const h[4] = {h0, h1, h2, 0.0};
    double t = t0;
    for (int k = 0; k < 4; ++k) {
        r.solutions[k][1] = f(t);
        // The factors 1, 2 and 3 make the two unknowns and the charge differ, so reading the wrong
        // entry or vector changes the result.
        r.solutions[k][2] = 2 * f(t);
        r.charges[k][1] = 3 * f(t);
        r.steps[k] = h[k];
        t -= h[k];
    }
    return r;
}

} // namespace

TEST(results_coefficients, stated_values) {
    struct row {
        std::uint32_t order;
        bool trapezoidal;
        double h0, h1;
        double c0, c1, c2, s0, s1, s2;
    };
    // Columns are order, trapezoidal flag, h0, h1, three solution coefficients and three charge
    // coefficients. In the last row h0 = 1 and h1 = 2 give 4 / 3, then -(1 + 2) / (1 * 2) = -1.5,
    // then 1 / (2 * 3) = 1/6. Without the flag the charge coefficients are 0.
    row const rows[] = {
        {2, true, 1, 1, 1.5, -2, 0.5, 2, -2, -1},          // equal steps: 3/(2h), -2/h, 1/(2h)
        {1, false, 0.25, 1, 4, -4, 0, 0, 0, 0},            // backward Euler
        {1, true, 0.25, 1, 4, -4, 0, 4, -4, 0},            // trapezoidal charges of first order
        {3, false, 0.5, 1, 2, -2, 0, 0, 0, 0},             // any order but 2 is backward Euler
        {2, false, 1, 2, 4.0 / 3, -1.5, 1.0 / 6, 0, 0, 0}, // (2h0+h1)/(h0(h0+h1)), ...
    };
    for (auto const& r : rows) {
        SCOPED_TRACE("order " + std::to_string(r.order) + " h0 " + std::to_string(r.h0));
        results s(4, 1);
        s.trapezoidal = r.trapezoidal;
        s.steps[0] = r.h0;
        s.steps[1] = r.h1;
        s.compute_time_coefs(r.order);
        EXPECT_EQ(s.order, r.order);
        EXPECT_DOUBLE_EQ(s.time_coefs[0], r.c0);
        EXPECT_DOUBLE_EQ(s.time_coefs[1], r.c1);
        EXPECT_DOUBLE_EQ(s.time_coefs[2], r.c2);
        EXPECT_DOUBLE_EQ(s.charge_coefs[0], r.s0);
        EXPECT_DOUBLE_EQ(s.charge_coefs[1], r.s1);
        EXPECT_DOUBLE_EQ(s.charge_coefs[2], r.s2);
        // The derivative of a constant must vanish, so the three coefficients add up to 0; in the
        // last row 4/3 - 3/2 + 1/6 = 0.
        EXPECT_NEAR(s.time_coefs[0] + s.time_coefs[1] + s.time_coefs[2], 0.0, 1e-12);
    }
}

TEST(results_coefficients, a_single_level_set_takes_coefficients_without_overrunning) {
    results one(1, 1); // the operating point's set
    // This set has one step and no second one, so order 1 may use steps[0] alone: 1 / 0.5 = 2.
    one.steps[0] = 0.5;
    one.compute_time_coefs(1);
    EXPECT_DOUBLE_EQ(one.time_coefs[0], 2.0);
}

TEST(results_derivatives, exact_for_the_polynomials_each_order_integrates) {
    auto line = [](double t) { return 3 * t - 1; };
    auto parabola = [](double t) { return t * t - 2 * t + 0.5; };
    double const t0 = 1.7, h0 = 0.3, h1 = 0.5, h2 = 0.2;
    {
        auto r = sampled(line, t0, h0, h1, h2);
        r.compute_time_coefs(1);
        EXPECT_NEAR(r.dvdt(1, 0), 3.0, 1e-12);
        // Entry 2 changes at rate 6 and entry 1 at rate 3, and the derivative is that of the first
        // entry minus the second.
        EXPECT_NEAR(r.dvdt(2, 1), 3.0, 1e-12); // a difference of entries
        EXPECT_NEAR(r.dqdt(1, 0), 9.0, 1e-12);
    }
    {
        auto r = sampled(parabola, t0, h0, h1, h2);
        // Order 2 works on three levels, so it is exact for a parabola even at unequal steps. The
        // slope at 1.7 is 2 * 1.7 - 2 = 1.4.
        r.compute_time_coefs(2);
        EXPECT_NEAR(r.dvdt(1, 0), 2 * t0 - 2, 1e-12);
        // With ground as the first entry the sign turns: 0 minus twice 1.4 gives -2.8.
        EXPECT_NEAR(r.dvdt(0, 2), -2 * (2 * t0 - 2), 1e-12);
        EXPECT_NEAR(r.dqdt(1, 0), 3 * (2 * t0 - 2), 1e-12);
    }
}

TEST(results_derivatives, stated_cases) {
    results one(1, 1);
    one.size = 3;
    one.allocate_solution_mem();
    one.solutions[0][1] = 5;
    // There is no earlier level to subtract, so the result must be 0 without touching a second
    // vector.
    EXPECT_EQ(one.dvdt(1, 0), 0.0); // one level has no derivative

    results two(2, 1);
    two.size = 3;
    two.allocate_solution_mem();
    double const x0[3] = {0, 3, 1}, x1[3] = {0, 1, 1};
    std::copy_n(x0, 3, two.solutions[0]);
    std::copy_n(x1, 3, two.solutions[1]);
    two.steps[0] = 0.5;
    // The order is set directly and compute_time_coefs is not called, so dvdt must work from the
    // order and the steps: (3 - 1) / 0.5 = 4.
    two.order = 1;
    EXPECT_DOUBLE_EQ(two.dvdt(1, 0), 4.0);
    // Entry 2 is 1 at both levels, so subtracting it leaves the derivative at 4.
    EXPECT_DOUBLE_EQ(two.dvdt(1, 2), 4.0);
    two.steps[0] = 0.0;
    EXPECT_EQ(two.dvdt(1, 0), 0.0); // a zero step gives no derivative
}

TEST(results_prediction, extrapolations_hit_polynomials_of_their_order) {
    auto parabola = [](double t) { return 0.5 * t * t + t - 4; };
    double const tn = 2.0, h0 = 0.25, h1 = 0.4, h2 = 0.7;
    auto r = sampled(parabola, tn, h0, h1, h2);
    r.prediction[0] = -99; // the ground entry is never written
    // The prediction for the newest point is built from levels 1 to 3 and lands where level 0 was
    // sampled. Three earlier points fix a parabola, so order 2 must hit it up to rounding.
    r.extrapolate(2);
    EXPECT_NEAR(r.prediction[1], parabola(tn), 1e-12);
    EXPECT_NEAR(r.prediction[2], 2 * parabola(tn), 1e-12);
    EXPECT_EQ(r.prediction[0], -99);
    // d(prediction)/d(h0) moves the predicted point with h0: the slope at tn.
    EXPECT_NEAR(r.compute_xtrap_dfdh(1, 2), tn + 1, 1e-12);

    auto line = [](double t) { return -2 * t + 1; };
    auto l = sampled(line, tn, h0, h1, h2);
    l.extrapolate(1);
    EXPECT_NEAR(l.prediction[1], line(tn), 1e-12);
    EXPECT_NEAR(l.compute_xtrap_dfdh(1, 1), (l.solutions[2][1] - l.solutions[1][1]) / h1, 1e-15);
    // Order 0 holds the last accepted value, so the match with level 1 is exact.
    l.extrapolate(0);
    EXPECT_EQ(l.prediction[1], l.solutions[1][1]);
}

TEST(results_prediction, a_long_history_predicts_every_unknown_of_its_own_polynomial) {
    // 40000 unknowns, predicted in pieces: unknown i samples a polynomial of the order with
    // coefficients of its own, so a piece that reads or writes another piece's entries misses.
    struct row {
        std::uint32_t order;
        double c2; // the quadratic coefficient the order still predicts exactly (0 below 2)
    };
    row const rows[] = {{0, 0.0}, {1, 0.0}, {2, 0.5}};
    std::uint64_t const n = 40000;
    double const tn = 2.0, h0 = 0.25, h1 = 0.4, h2 = 0.7;
    for (auto const& w : rows) {
        SCOPED_TRACE(w.order);
        // For order 0 each unknown is a constant, its own index. For the higher orders both slope
        // and offset depend on the index, so neighbouring entries cannot stand in for each other.
        auto f = [&w](std::uint64_t i, double t) {
            double const k = static_cast<double>(i);
            return w.order == 0 ? k : w.c2 * t * t + (1 + 1e-4 * k) * t - k;
        };
        results r(4, 1);
        // One more than the number of unknowns, because entry 0 is ground.
        r.size = n + 1;
        r.allocate_solution_mem();
        double const h[4] = {h0, h1, h2, 0.0};
        double t = tn;
        for (int level = 0; level < 4; ++level) {
            for (std::uint64_t i = 1; i <= n; ++i)
                r.solutions[level][i] = f(i, t);
            r.steps[level] = h[level];
            t -= h[level];
        }
        r.prediction[0] = -99;
        r.extrapolate(w.order);
        EXPECT_EQ(r.prediction[0], -99);
        std::uint64_t wrong = 0;
        // The bound grows with the index because the values do, up to tens of thousands. Misses
        // are counted, so a failure reports one number and not a line per unknown.
        for (std::uint64_t i = 1; i <= n; ++i)
            if (std::abs(r.prediction[i] - f(i, tn)) > 1e-9 * (1 + static_cast<double>(i)))
                ++wrong;
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(results_prediction, a_range_predicts_its_entries_as_the_whole_prediction_does) {
    // Ranges of uneven lengths, taken out of order, give every entry bit for bit and write
    // nothing outside their entries.
    std::uint64_t const n = 23;
    for (std::uint32_t order : {0u, 1u, 2u}) {
        SCOPED_TRACE(order);
        results r(4, 1);
        r.size = n + 1;
        r.allocate_solution_mem();
        double const h[4] = {0.3, 0.5, 0.9, 0.0};
        // Sine samples are not reproduced exactly by any of these orders, so the ranges must do
        // the same arithmetic as the whole prediction to match bit for bit.
        for (std::uint64_t k = 0; k < 4; ++k) {
            for (std::uint64_t i = 1; i <= n; ++i)
                r.solutions[k][i] = std::sin(0.37 * static_cast<double>(i * (k + 1)));
            r.steps[k] = h[k];
        }
        r.extrapolate(order);
        std::vector<double> const whole(r.prediction, r.prediction + r.size);
        // The full prediction is saved first, then overwritten with a marker, so that an entry a
        // range fails to write, or should not have written, can be seen.
        std::fill_n(r.prediction, r.size, -7.0);
        std::uint64_t const bounds[] = {0, 5, 6, 17, n};
        // Range p covers the entries after bounds[p] up to and including bounds[p + 1]: first 7 to
        // 17, then 1 to 5, then 18 to 23. Range 1, which is entry 6 alone, is left out, so that
        // entry and ground must keep the marker throughout.
        for (std::size_t p : {2u, 0u, 3u}) {
            r.extrapolate_range(order, bounds[p], bounds[p + 1]);
            for (std::uint64_t i = 0; i <= n; ++i) {
                bool const inside = i > bounds[p] && i <= bounds[p + 1];
                // Entries stay predicted once their range has run, so this adds up the ranges so
                // far: range 2 counts in the later two passes, and range 0 in the last.
                bool const done = inside || (p != 2 && i > bounds[2] && i <= bounds[3]) ||
                                  (p == 3 && i > bounds[0] && i <= bounds[1]);
                if (done)
                    EXPECT_EQ(r.prediction[i], whole[i]) << i;
                else
                    EXPECT_EQ(r.prediction[i], -7.0) << i;
            }
        }
    }
}

TEST(results_prediction, stated_cases) {
    struct row {
        std::uint32_t order;
        double h0, h1;
        double x1, x2, x3;
        double want;
    };
    // Columns are order, h0, h1, the values at levels 1 to 3, and the prediction. In the second
    // row the slope (2 - 1) / 1 is carried over h0 = 2, giving 2 + 2 = 4. In the third, 3 * 3 - 3
    // * 2 + 1 = 4.
    row const rows[] = {
        {1, 1, 1, 2, 1, 0, 3},
        {1, 2, 1, 2, 1, 0, 4},
        {2, 1, 1, 3, 2, 1, 4}, // coefficients 3, -3, 1
    };
    for (auto const& w : rows) {
        results r(4, 1);
        r.size = 2;
        r.allocate_solution_mem();
        r.steps[0] = w.h0;
        r.steps[1] = w.h1;
        r.steps[2] = w.h1;
        r.solutions[1][1] = w.x1;
        r.solutions[2][1] = w.x2;
        r.solutions[3][1] = w.x3;
        r.extrapolate(w.order);
        EXPECT_DOUBLE_EQ(r.prediction[1], w.want);
    }
}

TEST(results_prediction, charge_derivative_sensitivity_matches_a_finite_difference) {
    auto f = [](double t) { return std::sin(t); };
    for (std::uint32_t o : {1u, 2u}) {
        SCOPED_TRACE("order " + std::to_string(o));
        auto r = sampled(f, 1.0, 0.1, 0.15, 0.2);
        double out[3];
        // The sensitivity depends on the order this call stores, so it has to come before
        // compute_dfqdh.
        r.compute_time_coefs(o);
        r.compute_dfqdh(out, 0);
        // dq/dt as a function of h0 with the charges held fixed.
        auto rate = [&](double h0) {
            // Works on a copy so that r keeps its step. A copy does not carry the order or the
            // coefficients, so they are computed again after h0 is changed.
            results c(r);
            c.steps[0] = h0;
            c.compute_time_coefs(o);
            return c.dqdt(1, 0);
        };
        double const d = 1e-6;
        // A central difference over h0 of 0.1 plus and minus 1e-6, with a bound relative to the
        // result.
        EXPECT_NEAR(out[1], (rate(0.1 + d) - rate(0.1 - d)) / (2 * d), 1e-4 * std::fabs(out[1]));
    }
    auto r = sampled(f, 1.0, 0.1, 0.15, 0.2);
    r.order = 0;
    // Starts from ones, so the 0 found afterwards shows that order 0 writes its zero and does not
    // merely return early.
    double out[3] = {1, 1, 1};
    r.compute_dfqdh(out, 0);
    EXPECT_EQ(out[1], 0.0);
}

TEST(results_history, advancing_rotates_the_vectors_and_shifts_the_steps) {
    results r(4, 1);
    r.size = 2;
    r.allocate_solution_mem();
    double* before[4];
    for (int k = 0; k < 4; ++k) {
        // The addresses are kept because the shift has to move pointers and not values.
        before[k] = r.solutions[k];
        r.steps[k] = k + 1;
    }
    double* oldest_charge = r.charges[3];
    // The oldest vectors become level 0 for reuse and the others move one level back. The steps 1,
    // 2, 3, 4 become 0.5, 1, 2, 3, so the oldest one drops out.
    r.advance_history(0.5);
    EXPECT_EQ(r.solutions[0], before[3]);
    EXPECT_EQ(r.solutions[1], before[0]);
    EXPECT_EQ(r.solutions[2], before[1]);
    EXPECT_EQ(r.solutions[3], before[2]);
    EXPECT_EQ(r.charges[0], oldest_charge);
    EXPECT_EQ(std::vector<double>(r.steps, r.steps + 4), (std::vector<double>{0.5, 1, 2, 3}));
}

TEST(results_history, trapezoidal_advance_keeps_the_charge_derivative_at_level_two) {
    results r(4, 1);
    r.size = 2;
    r.allocate_solution_mem();
    r.trapezoidal = true;
    r.steps[0] = 0.5;
    // The advance uses these coefficients, so they have to be computed for the step just accepted
    // before the history is shifted.
    r.compute_time_coefs(2); // s = (4, -4, -1)
    // Levels after the shift: 1 <- q0, 2 <- q1, 3 <- q2.
    r.charges[0][1] = 3; // newest accepted charge
    r.charges[1][1] = 1;
    r.charges[2][1] = 0.25; // derivative held at the previous point
    r.advance_history(0.5);
    // The derivative is 12 - 4 - 0.25 = 7.75. It takes the place of the plain charge 1 that the
    // shift would put at level 2, and the next trapezoidal step reads it there.
    EXPECT_DOUBLE_EQ(r.charges[2][1], 4 * 3 + (-4) * 1 + (-1) * 0.25);
}

TEST(results_storage, sizes_copies_and_clearing) {
    results r(4, 1);
    r.size = 10;
    // Four solution vectors, four charge vectors and the prediction make nine vectors of 10
    // values. The size is known before anything is allocated.
    EXPECT_EQ(r.get_buffer_size(), 90u);
    r.allocate_solution_mem();
    r.solutions[2][7] = 4.5;
    r.charges[3][9] = -1;
    r.prediction[5] = 2;
    r.steps[1] = 0.125;
    r.frequency = 50;
    r.order = 2;
    r.trapezoidal = true;

    results copy(r);
    EXPECT_EQ(copy.solutions[2][7], 4.5);
    EXPECT_EQ(copy.charges[3][9], -1);
    EXPECT_EQ(copy.prediction[5], 2);
    EXPECT_EQ(copy.steps[1], 0.125);
    EXPECT_EQ(copy.frequency, 50);
    // A copy takes the values, steps and frequency but not the integration state, so
    // compute_time_coefs has to run on it before coefficients are used.
    EXPECT_EQ(copy.order, 0u); // not copied
    EXPECT_FALSE(copy.trapezoidal);
    // The copy owns its own block; sharing one would let either set free or change the other's
    // data.
    EXPECT_NE(copy.memory, r.memory);

    results small(1, 1);
    small.size = 2;
    small.allocate_solution_mem();
    small = r; // another shape: rebuilt to the source's shape
    EXPECT_EQ(small.levels, 4u);
    EXPECT_EQ(small.solutions[2][7], 4.5);
    // Self-assignment must not release the block before copying from it.
    small = small;
    EXPECT_EQ(small.charges[3][9], -1);

    results shaped(4, 1);
    shaped.size = 10;
    shaped.allocate_solution_mem();
    double* block = shaped.memory;
    shaped = r; // same shape: copied in place
    // Keeping the block means that pointers into it stay valid when the shapes match; the rebuild
    // for another shape above gives no such promise.
    EXPECT_EQ(shaped.memory, block);
    EXPECT_EQ(shaped.solutions[2][7], 4.5);

    // Clearing drops the storage and the shape, while settings such as frequency and order stay.
    // The set then needs its levels, size and memory again before use.
    r.clear();
    EXPECT_EQ(r.memory, nullptr);
    EXPECT_EQ(r.levels, 0u);
    EXPECT_EQ(r.size, 0u);
    EXPECT_EQ(r.frequency, 50); // kept
    EXPECT_EQ(r.order, 2u);
}

TEST(results_text, one_level_two_indices) {
    results r(1, 1);
    r.size = 2;
    r.allocate_solution_mem();
    r.steps[0] = 0.5;
    r.solutions[0][1] = 3;
    std::ostringstream os;
    os << r;
    // Entry 0 was not written after the allocation and prints as 0, so the allocation must leave
    // the vectors zeroed. The time line shows the level's step.
    EXPECT_EQ(os.str(), "solver::results(\n  time   0.5\n  0 = 0\n  1 = 3\n)");

    results two(2, 1);
    two.size = 1;
    two.allocate_solution_mem();
    two.steps[0] = 1;
    two.steps[1] = 2;
    // Only the older level gets a value, which shows the column order: the oldest level is printed
    // first and level 0 last, so the row reads 7 then 0 and the steps read 2 then 1.
    two.solutions[1][0] = 7;
    std::ostringstream os2;
    os2 << two;
    EXPECT_EQ(os2.str(), "solver::results(\n  time   2    1\n  0 = 7    0\n)");
}
