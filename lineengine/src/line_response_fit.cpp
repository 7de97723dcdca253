/*
 * Approximates the line's admittance and its delay-free propagation by constants plus real poles
 * with residue matrices. The constructor finds a band edge for each response, spreads a sample
 * grid up to it, samples the real parts and subtracts a constant taken far above the band. One
 * averaged reference curve then yields the poles shared by all matrix entries, after which each
 * entry gets its own residues. The sample matrix is both input and output: its first K rows come
 * back as residues. Numerical failures end up as NaN poles, so fitIsUsable has to be asked before
 * the fit is applied.
 */
#include "line_response_fit.h"

#include "frequency_response.h"
#include "linear_algebra.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace trlx {

namespace {

// 1.5 x 0.025 in double precision, one unit in the last place above the double nearest 0.0375.
double const csGridConstant = 1.5 * 0.025;
double const csGridExponent = 1.5;

// Column of entry (k, l), l >= k, in the triangle layout.
int triangleColumn(int n, int k, int l) {
    // For n = 3 the pairs (0,0), (0,1), (0,2), (1,1), (1,2), (2,2) map to columns 0 to 5; (2,2)
    // gives 2*3 - 1 + 0 = 5.
    return k * n - k * (k - 1) / 2 + (l - k);
}

// Rounds a positive value to the nearest integer, a fraction of exactly 0.5 toward zero.
int roundHalfDown(double value) {
    double const whole = std::floor(value);
    return static_cast<int>(whole) + (value - whole > 0.5 ? 1 : 0);
}

// b = (1, b_1 ... b_K) of the denominator of the linearised rational fit y ~ N(x) / P(x), the
// sample equations summed over 2K blocks of consecutive samples.
RealMatrix fitDenominator(int order, RealMatrix const& y, RealMatrix const& x) {
    int const m = x.rows();
    // There are 2K unknowns, the K numerator coefficients and b_1 ... b_K, so 2K summed equations
    // make the system square. N has degree K - 1, one below P, so the fit tends to zero at high
    // frequency, as the reference does once its constant is removed.
    int const rows = 2 * order;
    RealMatrix s(rows, rows);
    RealMatrix v(rows, 1);
    double const step = static_cast<double>(m) / static_cast<double>(rows);
    int start = 0;
    std::vector<double> powers(static_cast<std::size_t>(order) + 1);
    for (int r = 0; r < rows; ++r) {
        // Block ends are rounded from the exact position, so errors do not build up and the last
        // block ends at sample m. With 56 samples and K = 7 each block has 4; with 10 samples and
        // K = 2 the ends are 2, 5, 7 and 10. Fewer than 2K samples would leave an empty block, a
        // zero row and a singular system.
        int const end = roundHalfDown((r + 1) * step);
        for (int i = start; i < end; ++i) {
            powers[0] = 1.0;
            for (int c = 1; c <= order; ++c) {
                powers[static_cast<std::size_t>(c)] =
                    powers[static_cast<std::size_t>(c) - 1] * x[i];
            }
            for (int c = 0; c < order; ++c) {
                s(r, c) += powers[static_cast<std::size_t>(c)];
            }
            for (int k = 1; k <= order; ++k) {
                // Multiplying out y P(x) = N(x) with b_0 = 1 gives N(x) - y (b_1 x + ... + b_K
                // x^K) = y, hence the minus sign here and plain y on the right side.
                s(r, order - 1 + k) -= y[i] * powers[static_cast<std::size_t>(k)];
            }
            v[r] += y[i];
        }
        start = end;
    }
    solveLinear(s, v);
    RealMatrix b(order + 1, 1);
    b[0] = 1.0;
    for (int k = 1; k <= order; ++k) {
        // The numerator part of the solution is dropped, because fitResidues computes the
        // coefficients afresh for the final poles.
        b[k] = v[order - 1 + k];
    }
    return b;
}

// Coefficients of every column for the poles P2 (normalised, squared), the last one fixed by
// the zero-frequency value, the others by least squares over samples 1 ... M-1.
void fitResidues(RealMatrix& data, RealMatrix const& p2, RealMatrix const& x) {
    int const m = data.rows();
    int const q = data.cols();
    int const order = p2.rows();
    RealMatrix phi(m - 1, order);
    for (int i = 0; i < m - 1; ++i) {
        for (int j = 0; j < order; ++j) {
            // This is the real part of p / (p + jw), which equals 1 / (1 + w^2 / p^2), written in
            // squared normalised frequency. It is 1 at zero frequency, so the coefficients of a
            // column must add up to its row 0 sample.
            phi(i, j) = 1.0 / (x[i + 1] / p2[j] + 1.0);
        }
    }
    // T builds that sum rule in: each of the K - 1 free coefficients enters the last one with -1.
    // Column j of phi T is thus basis function j minus the last basis function.
    RealMatrix t(order, order - 1);
    for (int j = 0; j < order - 1; ++j) {
        t(j, j) = 1.0;
        t(order - 1, j) = -1.0;
    }
    RealMatrix r(m - 1, q);
    for (int i = 0; i < m - 1; ++i) {
        for (int c = 0; c < q; ++c) {
            // The fixed share of the last pole, the row 0 sample times its basis function, moves
            // to the right side.
            r(i, c) = data(i + 1, c) - data(0, c) * phi(i, order - 1);
        }
    }
    RealMatrix a = phi * t;
    solveLeastSquares(a, r);
    for (int c = 0; c < q; ++c) {
        double sum = 0.0;
        for (int j = 0; j < order - 1; ++j) {
            sum += r(j, c);
        }
        // The last coefficient must be formed before the loop below, which overwrites the row 0
        // sample it depends on.
        data(order - 1, c) = data(0, c) - sum;
        for (int j = 0; j < order - 1; ++j) {
            data(j, c) = r(j, c);
        }
    }
}

// Shared steps of both layouts; y is the reference response after dInf is subtracted.
void fitCommonPoles(RealMatrix& poles, int order, RealMatrix const& s, RealMatrix& data,
                    RealMatrix const& y, RealMatrix const& x) {
    double const sMax = s[s.rows() - 1];
    RealMatrix const b = fitDenominator(order, y, x);
    ComplexMatrix roots(order, 1);
    polynomialRoots(roots, b);
    ComplexMatrix q(order, 1);
    for (int j = 0; j < order; ++j) {
        Complex r = roots[j];
        // In squared frequency a real pole p shows up as the root -p^2. A positive real root would
        // give an imaginary pole, so its sign is turned: both 4 and -4 lead to p = 2.
        if (r.imag() == 0.0 && r.real() > 0.0) {
            r = -r;
        }
        q[j] = principalSqrt(-r);
    }
    // A conjugate pair gives the real part of the first square root and the magnitude of the
    // imaginary part of the second.
    RealMatrix normalised(order, 1);
    for (int j = 0; j < order;) {
        // The pair test relies on conjugate roots standing next to each other. Roots -3 - 4i and
        // -3 + 4i have the square roots 2 + i and 2 - i and become the two real poles 2 and 1. The
        // bound on j keeps an unpaired last root from reading past the end.
        if (q[j].imag() == 0.0 || j + 1 == order) {
            normalised[j] = q[j].real();
            j += 1;
        } else {
            normalised[j] = q[j].real();
            normalised[j + 1] = std::fabs(q[j + 1].imag());
            j += 2;
        }
    }
    RealMatrix p2(order, 1);
    for (int j = 0; j < order; ++j) {
        p2[j] = normalised[j] * normalised[j];
    }
    // The data still holds samples here and holds residues afterwards. The poles go in squared and
    // normalised, like x, and are scaled back to rad/s only below.
    fitResidues(data, p2, x);
    for (int j = 0; j < order; ++j) {
        poles[j] = normalised[j] * sMax;
    }
}

RealMatrix squaredNormalisedGrid(RealMatrix const& s) {
    // Dividing by the last grid point keeps x between 0 and 1, so its powers up to K stay bounded
    // in the fit equations. The last point must be positive.
    RealMatrix x = s / s[s.rows() - 1];
    for (int i = 0; i < x.size(); ++i) {
        x[i] = x[i] * x[i];
    }
    return x;
}

void subtractConstant(RealMatrix& data, RealMatrix const& dInf) {
    for (int i = 0; i < data.rows(); ++i) {
        for (int c = 0; c < data.cols(); ++c) {
            data(i, c) -= dInf[c];
        }
    }
}

void fitAdmittanceResponse(LineResponseFit& fit, int order, int m, RealMatrix const& s) {
    int const n = fit.conductorCount;
    int const q = n * (n + 1) / 2;
    RealMatrix a(m, q);
    for (int i = 0; i < m; ++i) {
        ComplexMatrix const w = characteristicAdmittance(*fit.lineModel, s[i]);
        for (int k = 0; k < n; ++k) {
            for (int l = k; l < n; ++l) {
                a(i, triangleColumn(n, k, l)) = w(k, l).real();
            }
        }
    }
    // The constant term is sampled at 100 times the band edge, where the response is taken as
    // settled; the propagation uses 10 times.
    realPart(fit.admittanceInf, characteristicAdmittance(*fit.lineModel, 100.0 * s[m - 1]));
    RealMatrix v(q, 1);
    for (int k = 0; k < n; ++k) {
        for (int l = k; l < n; ++l) {
            v[triangleColumn(n, k, l)] = fit.admittanceInf(k, l);
        }
    }
    fitCommonPolesTriangle(n, fit.admittancePoles, order, s, a, v);
    for (int j = 0; j < order; ++j) {
        RealMatrix& r = fit.admittanceResidues[static_cast<std::size_t>(j)];
        for (int k = 0; k < n; ++k) {
            for (int l = k; l < n; ++l) {
                // After the fit, row j of the matrix is the residue of pole j, no longer a sample.
                // Only the upper triangle was fitted, so it is mirrored.
                r(k, l) = a(j, triangleColumn(n, k, l));
                r(l, k) = r(k, l);
            }
        }
    }
}

void fitPropagationResponse(LineResponseFit& fit, int order, int m, RealMatrix const& s) {
    int const n = fit.conductorCount;
    int const q = n * n;
    RealMatrix b(m, q);
    for (int i = 0; i < m; ++i) {
        ComplexMatrix const h = delayFreePropagation(*fit.lineModel, s[i]);
        for (int p = 0; p < q; ++p) {
            b(i, p) = h[p].real();
        }
    }
    realPart(fit.propagationInf, delayFreePropagation(*fit.lineModel, 10.0 * s[m - 1]));
    fitCommonPolesFull(fit.propagationPoles, order, s, b, fit.propagationInf);
    for (int j = 0; j < order; ++j) {
        RealMatrix& d = fit.propagationResidues[static_cast<std::size_t>(j)];
        for (int p = 0; p < q; ++p) {
            d[p] = b(j, p);
        }
    }
}

} // namespace

void fillFitGrid(RealMatrix& s, double w) {
    int const m = s.rows();
    for (int i = 0; i < m; ++i) {
        // The ratio is 0 for the first point and 1, up to rounding, for the last, so the grid runs
        // from 0 to w. With m = 56 the point i = 28 has t = 1.05 and a ratio of 1.05 / 28.05 =
        // 0.0374, which the exponent turns into about 0.0072 w: half the samples lie below one
        // percent of the band. At least two points are needed, as one alone gives 0 / 0.
        double const t = csGridConstant * i;
        s[i] = w * std::pow(t / (((t + m) - 1) - i), csGridExponent);
    }
}

void fitCommonPolesTriangle(int conductors, RealMatrix& poles, int order, RealMatrix const& s,
                            RealMatrix& data, RealMatrix const& dInf) {
    int const n = conductors;
    RealMatrix const x = squaredNormalisedGrid(s);
    subtractConstant(data, dInf);
    RealMatrix y(data.rows(), 1);
    for (int i = 0; i < data.rows(); ++i) {
        double sum = 0.0;
        for (int k = 0; k < n; ++k) {
            // This is the column of diagonal entry (k, k), the same as triangleColumn(n, k, k).
            sum += data(i, k * n - k * (k - 1) / 2);
        }
        y[i] = sum / static_cast<double>(n);
    }
    fitCommonPoles(poles, order, s, data, y, x);
}

void fitCommonPolesFull(RealMatrix& poles, int order, RealMatrix const& s, RealMatrix& data,
                        RealMatrix const& dInf) {
    RealMatrix const x = squaredNormalisedGrid(s);
    subtractConstant(data, dInf);
    RealMatrix y(data.rows(), 1);
    for (int i = 0; i < data.rows(); ++i) {
        double sum = 0.0;
        for (int c = 0; c < data.cols(); ++c) {
            sum += data(i, c);
        }
        y[i] = sum / static_cast<double>(data.cols());
    }
    fitCommonPoles(poles, order, s, data, y, x);
}

double findSettlingFrequency(LineModel const& model, double x0, double lower, double upper,
                             double (*response)(LineModel const&, double)) {
    double x = x0;
    bool mayRise = true;
    bool mayFall = true;
    double maxChange = 0.0;
    for (int step = 0; step < 100; ++step) {
        double const a = response(model, x);
        double const z = response(model, 0.0);
        if (std::fabs(a - z) > maxChange) {
            maxChange = std::fabs(a - z);
        }
        double const b = response(model, 2.0 * x);
        double const a2 = response(model, x);
        double const e = b - a2;
        if (std::fabs(e) > maxChange) {
            maxChange = std::fabs(e);
        }
        // A response that does not change at all gives 0 / 0; both comparisons with NaN fail and
        // the current x is returned.
        double const r = std::fabs(e / maxChange);
        if (r > upper && mayRise) {
            x = 2.0 * x;
            // Once the search has moved one way it may not turn back, so it cannot swing between
            // two frequencies when no doubling step lands inside the limits.
            mayFall = false;
        } else if (r < lower && mayFall) {
            x = x * 0.5;
            mayRise = false;
        } else {
            return x;
        }
    }
    return x;
}

double admittanceBandEdge(LineModel const& model, double lower, double upper) {
    double const ratio = std::fabs((model.meanDcAdmittance - model.meanLosslessAdmittance) /
                                   model.meanLosslessAdmittance);
    // When the DC admittance is far from the lossless one, the limits shrink by the same ratio,
    // since the change is measured against that larger swing: a ratio of 10 turns 0.025 and 0.05
    // into 0.0025 and 0.005. A NaN ratio makes both limits NaN, and the search then returns its
    // starting value.
    if (ratio > 1.0 || std::isnan(ratio)) {
        lower /= ratio;
        upper /= ratio;
    }
    return findSettlingFrequency(model, model.meanVelocity, lower, upper, averagedAdmittanceRe);
}

double propagationBandEdge(LineModel const& model, double lower, double upper, double riseTime) {
    double const w =
        findSettlingFrequency(model, model.meanVelocity, lower, upper, averagedPropagationRe);
    if (!model.hasFrequencyLoss) {
        return w;
    }
    // With frequency-dependent loss the edge is limited to the larger of 6.28 / riseTime and the
    // DC-loss edge. For a rise time of 1e-9 s, a DC-loss edge of 1e10 and w = 2e10, the cap rises
    // from 6.28e9 to 1e10, and 1e10 is returned.
    double cap = 6.28 / riseTime;
    if (!model.noDcLoss) {
        double const wDc =
            findSettlingFrequency(model, model.meanVelocity, lower, upper, averagedPropagationDcRe);
        if (wDc > cap) {
            cap = wDc;
        }
    }
    return cap > w ? w : cap;
}

// The order is declared ahead of the pole matrices and so is initialised first; moving it after
// them would size them from an unset value.
LineResponseFit::LineResponseFit(LineModel& model, double riseTime)
    : conductorCount(model.conductors), order(model.lossless ? 0 : csFitOrder), lineModel(&model),
      propagationInf(model.conductors, model.conductors), propagationPoles(order, 1),
      admittanceInf(model.conductors, model.conductors), admittancePoles(order, 1) {
    int const n = conductorCount;
    propagationResidues.reserve(static_cast<std::size_t>(order));
    admittanceResidues.reserve(static_cast<std::size_t>(order));
    for (int j = 0; j < order; ++j) {
        propagationResidues.emplace_back(n, n);
        admittanceResidues.emplace_back(n, n);
    }
    if (order == 0) {
        realPart(admittanceInf, characteristicAdmittance(model, 0.0));
        realPart(propagationInf, delayFreePropagation(model, 0.0));
        return;
    }
    int const m = 8 * order;
    try {
        RealMatrix s(m, 1);
        fillFitGrid(s, admittanceBandEdge(model, csBandLower, csBandUpper));
        fitAdmittanceResponse(*this, order, m, s);
        // The grid is reused, so the admittance fit has to be finished before it is refilled for
        // the propagation.
        fillFitGrid(s, propagationBandEdge(model, csBandLower, csBandUpper, riseTime));
        fitPropagationResponse(*this, order, m, s);
    } catch (lapack_failure const&) {
        // A singular block system or a failed root search: the poles say so, and the fit
        // check refuses the element.
        propagationPoles.fill(std::numeric_limits<double>::quiet_NaN());
        admittancePoles.fill(std::numeric_limits<double>::quiet_NaN());
    }
}

bool fitIsUsable(LineResponseFit const& fit) {
    for (RealMatrix const* poles : {&fit.admittancePoles, &fit.propagationPoles}) {
        for (int j = 0; j < poles->size(); ++j) {
            double const p = (*poles)[j];
            // The negated comparison also rejects NaN, which p <= 0 would let through; infinity
            // needs the second test.
            if (!(p > 0.0) || !std::isfinite(p)) {
                return false;
            }
        }
    }
    auto finite = [](RealMatrix const& m) {
        for (int e = 0; e < m.size(); ++e) {
            if (!std::isfinite(m[e])) {
                return false;
            }
        }
        return true;
    };
    if (!finite(fit.admittanceInf) || !finite(fit.propagationInf)) {
        return false;
    }
    for (std::size_t j = 0; j < fit.admittanceResidues.size(); ++j) {
        if (!finite(fit.admittanceResidues[j]) || !finite(fit.propagationResidues[j])) {
            return false;
        }
    }
    return true;
}

} // namespace trlx
