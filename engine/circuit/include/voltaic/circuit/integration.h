// Adaptive quadrature of a function of one variable, for integrals without a closed form (a
// source's convolution kernel, a nonlinear capacitor's charge):
//
//   struct square : voltaic::solver::intfunc_base { double eval(double x) override { return x * x;
//   } }; voltaic::solver::integration q;       // method 0, tolerance 1e-6, budget 10000 square f;
//   double i = q.quad(f, 0.0, 1.0);       // 1/3; q.status tells whether it fell short
//
// Method 0 is a three-panel recursive Simpson rule with one Richardson step and an evaluation
// budget; method 1 adaptive Simpson and any other method adaptive Gauss-Lobatto-Kronrod, both
// after W. Gander and W. Gautschi, "Adaptive quadrature - revisited", BIT 40 (2000).
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>

namespace voltaic::solver {

// The integrand.
class VOLTAIC_SOLVER_API intfunc_base {
public:
    intfunc_base() = default;
    intfunc_base(intfunc_base const&) = default;
    intfunc_base& operator=(intfunc_base const&) = default;
    virtual double eval(double x) = 0;
    virtual ~intfunc_base() = default;
};

class VOLTAIC_SOLVER_API integration {
public:
    // The epsilon of the Gander-Gautschi methods and method 0's shortest interval (the
    // decimal 2.22e-16, not the machine epsilon).
    static double const csIntEps;

    // Values of status.
    enum et_status : std::uint64_t { ok = 0, interval_too_short = 1, budget_exhausted = 2 };

    integration() = default;
    virtual ~integration() = default;

    // The integral of f from a to b (negative for b < a). Leaves status, the evaluation count
    // (method 0) and the end-point weight sum behind; methods 1 and 2 raise a tolerance below
    // csIntEps to it, and method 2 may tighten the tolerance. Never fails: non-finite values
    // of f propagate into the result.
    double quad(intfunc_base& f, double a, double b);

    // The steps of the three methods; fa, fc, fm, fb are f at a, the middle and b, and is the
    // scaled size estimate that decides convergence.
    double recursive_quadstep(intfunc_base& f, double a, double b, double fa, double fc, double fb,
                              double hmin);
    double adaptsimstp(intfunc_base& f, double a, double b, double fa, double fm, double fb,
                       double is);
    double adaptlobstp(intfunc_base& f, double a, double b, double fa, double fb, double is);

    double tolerance = 1e-6;
    std::uint64_t status = ok;
    std::uint64_t max_evaluations = 10000; // method 0 only
    std::uint64_t evaluations = 0;         // method 0 only
    std::uint64_t method = 0;
    // Method 0: the same quadrature applied to the ramp rising from 0 at x0 to 1 at b;
    // methods 1 and 2: the weight of f(0) times f(0) in the last step starting at 0.
    double end_weight = 0.0;
    double upper_limit = 0.0; // b of the last quad
    double x0 = 0.0;          // reference point of the ramp
    double span = 0.0;        // b - x0
    double min_length = csIntEps;

private:
    // (x - x0)/span above x0, else 0.
    [[nodiscard]] double ramp(double x) const;
};

} // namespace voltaic::solver
