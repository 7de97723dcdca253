// Shape-preserving piecewise cubic Hermite interpolation of a table (x, f): the derivatives
// follow the monotone method of Fritsch, Carlson and Butland as SLATEC's PCHIM computes them
// (three-point end formulas with limiting, Brodlie's weighted harmonic mean inside), so the
// curve does not overshoot monotone data.
//
//   voltaic::solver::interpolation t;
//   t.n = 3; t.x = new double[3]{0, 1, 2}; t.f = new double[3]{0, 1, 1}; t.d = new double[3];
//   if (t.check_error()) { t.eval(0.5); use(t.value, t.slope); }
//
// The owner allocates the three arrays with new[]; the table deletes them. One table must not
// be evaluated from two threads at once (value and slope are members).
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>

namespace voltaic::solver {

class VOLTAIC_SOLVER_API interpolation {
public:
    interpolation() = default;
    interpolation(interpolation const&) = delete;
    interpolation& operator=(interpolation const&) = delete;
    virtual ~interpolation();

    // Validates the table and computes the derivatives. Fewer than two points prints
    // "size must be > 2", abscissas that do not increase strictly print the first offending
    // pair (both on standard output); either gives false.
    bool check_error();
    bool pchip_check_error();
    // The derivatives d from x and f (n >= 2).
    void pchip_init();
    // Sets value and slope at x; outside the table the end value with slope 0. The table
    // must have passed the check.
    void eval(double xv);
    void pchip_eval(double xv);
    // The cubic through (x1, f1) and (x2, f2) with end slopes d1, d2, at x.
    void pchip_cubic_eval(double xa, double xb, double fa, double fb, double da, double db,
                          double xv);
    // +1 for arguments of one sign, -1 for opposite signs, 0 when either is 0 or NaN.
    static double pchip_sign(double a, double b);

    std::uint64_t n = 0;
    double* x = nullptr;
    double* f = nullptr;
    double* d = nullptr;
    double value = 0.0;
    double slope = 0.0;
};

} // namespace voltaic::solver
