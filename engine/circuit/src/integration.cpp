/*
 * Integrates a function over an interval by adaptive subdivision, using a rule chosen by method:
 * Simpson with an evaluation budget for 0, a second Simpson scheme for 1 and Gauss-Lobatto with a
 * Kronrod check otherwise. quad takes the first samples, sets the error scale where the rule needs
 * one and hands over to the recursive step of that rule. The steps return the integral and leave
 * status and end_weight in the object, so both describe the latest quad call.
 */
#include "voltaic/circuit/integration.h"

#include <cmath>
#include <initializer_list>

namespace voltaic::solver {

double const integration::csIntEps = 2.22e-16;

namespace {

// Gauss-Lobatto-Kronrod nodes and weights.
double const alpha = 0.816496580927726; // sqrt(2/3)
double const beta = 0.4472135954999579; // 1/sqrt(5)
double const x1 = 0.94288241569548;
double const x2 = 0.641853342345781;
double const x3 = 0.23638319966215;
// 77/1470 as the double arithmetic of the weights gives it.
double const lobatto_end_weight = 0.052380952380952375;

} // namespace

// Rises linearly from 0 at x0 to 1 at the upper limit, since span is b - x0. The test also keeps
// an empty or negative span out of the division for points up to b.
double integration::ramp(double x) const {
    return x > x0 ? (x - x0) / span : 0.0;
}

double integration::quad(intfunc_base& f, double a, double b) {
    end_weight = 0.0;
    upper_limit = b;
    status = ok;
    span = b - x0;
    // Three unequal pieces share seven samples: over [0, 1] h is 0.13579 and the cuts fall at
    // 0.27158 and 0.72842. The count starts at 7 so that the budget includes them.
    if (method == 0) {
        double h = 0.13579 * (b - a);
        double fa = f.eval(a);
        double f1 = f.eval(a + h);
        double f2 = f.eval(a + 2 * h);
        double fm = f.eval((a + b) / 2);
        double f4 = f.eval(b - 2 * h);
        double f5 = f.eval(b - h);
        double fb = f.eval(b);
        evaluations = 7;
        double r = recursive_quadstep(f, a, a + 2 * h, fa, f1, f2, min_length);
        r += recursive_quadstep(f, a + 2 * h, b - 2 * h, f2, fm, f4, min_length);
        r += recursive_quadstep(f, b - 2 * h, b, f4, f5, fb, min_length);
        return r;
    }
    if (tolerance < csIntEps)
        tolerance = csIntEps;
    if (method == 1) {
        double fa = f.eval(a);
        double fm = f.eval((a + b) / 2);
        double fb = f.eval(b);
        double sum = fa + fm + fb;
        for (double t : {0.9501, 0.2311, 0.6068, 0.486, 0.8913})
            sum += f.eval(a + t * (b - a));
        double is = (b - a) / 8 * sum;
        if (is == 0.0)
            is = b - a;
        is = is * tolerance / csIntEps;
        // Scaling lets rounding do the error test: an estimate of 2 with tolerance 1e-6 gives is
        // near 9e9, where neighbouring doubles lie about 1.9e-6 apart, so i1 and i2 that differ by
        // much less leave is unchanged.
        return adaptsimstp(f, a, b, fa, fm, fb, is);
    }
    double h = (b - a) / 2, m = (a + b) / 2;
    double y1 = f.eval(a);
    double y2 = f.eval(m - x1 * h);
    double y3 = f.eval(m - alpha * h);
    double y4 = f.eval(m - x2 * h);
    double y5 = f.eval(m - beta * h);
    double y6 = f.eval(m - x3 * h);
    double y7 = f.eval(m);
    double y8 = f.eval(m + x3 * h);
    double y9 = f.eval(m + beta * h);
    double y10 = f.eval(m + x2 * h);
    double y11 = f.eval(m + alpha * h);
    double y12 = f.eval(m + x1 * h);
    double y13 = f.eval(b);
    double i2 = (h / 6) * (y1 + y13 + 5 * (y5 + y9));
    double i1 = (h / 1470) * (77 * (y1 + y13) + 432 * (y3 + y11) + 625 * (y5 + y9) + 672 * y7);
    double is =
        h * (0.0158271919734802 * (y1 + y13) + 0.09427384021885 * (y2 + y12) +
             0.155071987336585 * (y3 + y11) + 0.188821573960182 * (y4 + y10) +
             0.199773405226859 * (y5 + y9) + 0.22492646533334 * (y6 + y8) + 0.242611071901408 * y7);
    double s = is < 0 ? -1.0 : 1.0;
    // r compares the error of the smaller Kronrod rule with that of the plain Lobatto rule. A
    // ratio of 0.01 loosens the tolerance a hundredfold; a NaN from 0/0 fails both tests and
    // changes nothing.
    double r = std::fabs(i1 - is) / std::fabs(i2 - is);
    if (r > 0 && r < 1)
        tolerance /= r;
    is = s * std::fabs(is) * tolerance / csIntEps;
    if (is == 0.0)
        is = b - a;
    return adaptlobstp(f, a, b, y1, y13, is);
}

double integration::recursive_quadstep(intfunc_base& f, double a, double b, double fa, double fc,
                                       double fb, double hmin) {
    // Left halves recurse, right halves continue in this loop.
    double total = 0.0;
    for (;;) {
        double h = b - a;
        double c = (a + b) / 2;
        // Stops when the piece is below hmin or no double lies between a and b, and falls back to
        // the midpoint rule; the ramp gets the same single point.
        if (std::fabs(h) < hmin || c == a || c == b) {
            status = interval_too_short;
            end_weight += h * ramp(c);
            return total + h * fc;
        }
        double fd = f.eval((a + c) / 2);
        double fe = f.eval((c + b) / 2);
        evaluations += 2;
        // The count stays above the limit afterwards, so the remaining pieces end here too after
        // two more evaluations, unless they are too short already.
        if (evaluations > max_evaluations) {
            status = budget_exhausted;
            end_weight += h * ramp(c);
            return total + h * fc;
        }
        double q1 = (h / 6) * (fa + 4 * fc + fb);
        double q2 = (h / 12) * (fa + 4 * fd + 2 * fc + 4 * fe + fb);
        // One Richardson step on the two Simpson sums, equal to weights 7, 32, 12, 32, 7 over 90
        // times h. The test below thus compares |q2 - q1| / 15 with tolerance.
        double q = q2 + (q2 - q1) / 15;
        if (std::fabs(q2 - q) < tolerance) {
            status = ok;
            // The weights of Q on the five points, applied to the ramp.
            double const w_end = h / 12 - (h / 12) / 15;
            double const w_mid = h / 6 - (h / 2) / 15;
            double const w_quarter = (16.0 / 15) * (h / 3);
            struct point {
                double x, w;
            };
            point const pts[] = {{b, w_end},
                                 {a, w_end},
                                 {c, w_mid},
                                 {(a + c) / 2, w_quarter},
                                 {(c + b) / 2, w_quarter}};
            for (auto const& p : pts)
                if (p.x > x0)
                    end_weight += p.w * (p.x - x0) / span;
            return total + q;
        }
        total += recursive_quadstep(f, a, c, fa, fd, fc, hmin);
        a = c;
        fa = fc;
        fc = fe;
    }
}

double integration::adaptsimstp(intfunc_base& f, double a, double b, double fa, double fm,
                                double fb, double is) {
    double total = 0.0;
    for (;;) {
        double h = (b - a) / 4, m = (a + b) / 2;
        double fml = f.eval(a + h);
        double fmr = f.eval(b - h);
        double i2 = (h / 3) * (fa + 4 * (fml + fmr) + 2 * fm + fb);
        // i1 extrapolates from i2 and the coarser Simpson sum, which gives fa the weight (16/3 -
        // 2/3) / 15 = 14/45 times h; that factor returns in end_weight for the piece starting at
        // 0.
        double i1 = (16 * i2 - (2 * h / 3) * (fa + 4 * fm + fb)) / 15;
        if ((is - i2) + i1 == is || m <= a || b <= m) {
            if ((m <= a || b <= m) && status == ok)
                status = interval_too_short;
            if (a == 0.0)
                end_weight = h * fa * 14 / 45;
            return total + i1;
        }
        total += adaptsimstp(f, a, m, fa, fml, fm, is);
        a = m;
        fa = fm;
        fm = fmr;
    }
}

double integration::adaptlobstp(intfunc_base& f, double a, double b, double fa, double fb,
                                double is) {
    double total = 0.0;
    for (;;) {
        double h = (b - a) / 2, m = (a + b) / 2;
        double mll = m - alpha * h, ml = m - beta * h, mr = m + beta * h, mrr = m + alpha * h;
        double fmll = f.eval(mll);
        double fml = f.eval(ml);
        double fm = f.eval(m);
        double fmr = f.eval(mr);
        double fmrr = f.eval(mrr);
        double i2 = (h / 6) * (fa + fb + 5 * (fml + fmr));
        double i1 =
            (h / 1470) * (77 * (fa + fb) + 432 * (fmll + fmrr) + 625 * (fml + fmr) + 672 * fm);
        if ((i1 - i2) + is == is || mll <= a || b <= mrr) {
            if ((m <= a || b <= m) && status == ok)
                status = interval_too_short;
            if (a == 0.0)
                end_weight = h * fa * lobatto_end_weight;
            return total + i1;
        }
        // The five samples cut the piece into six parts; five recurse and the last, from mrr to b,
        // continues in the loop. The end values are handed on, so they are not evaluated again.
        total += adaptlobstp(f, a, mll, fa, fmll, is);
        total += adaptlobstp(f, mll, ml, fmll, fml, is);
        total += adaptlobstp(f, ml, m, fml, fm, is);
        total += adaptlobstp(f, m, mr, fm, fmr, is);
        total += adaptlobstp(f, mr, mrr, fmr, fmrr, is);
        a = mrr;
        fa = fmrr;
    }
}

} // namespace voltaic::solver
