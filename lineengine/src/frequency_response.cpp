/*
 * Evaluates a line model at one angular frequency by splitting the product Y Z into modes and
 * rebuilding matrix functions from them. decomposeAtFrequency is the common first step, and the
 * admittance, propagation and two-port functions combine its modes through modalProduct. Those
 * three answer omega = 0 from stored DC matrices, so the static solution must have been computed
 * before. The averaged functions at the end work on scalar means of the matrix diagonals and need
 * no decomposition.
 */
#include "frequency_response.h"

#include "linear_algebra.h"

#include <cmath>
#include <numbers>

namespace trlx {

namespace {

// Clears acActive on every way out of the two-port evaluation, exceptions included.
struct AcActiveScope {
    explicit AcActiveScope(LineModel& m) : model(m) { model.acActive = true; }
    // Sets false rather than an earlier value, so two scopes on one model must not nest: the inner
    // one would switch the tables off for the outer.
    ~AcActiveScope() { model.acActive = false; }
    AcActiveScope(AcActiveScope const&) = delete;
    AcActiveScope& operator=(AcActiveScope const&) = delete;
    LineModel& model;
};

// The scaled complex quotient: divides by the larger part of the divisor first.
Complex scaledDivide(Complex a, Complex b) {
    return divideScalar(a, b);
}

} // namespace

void decomposeAtFrequency(LineModel& model, ComplexMatrix& v, ComplexMatrix& gamma,
                          ComplexMatrix& vinv, ComplexMatrix& y, ComplexMatrix& z, double omega) {
    int const n = model.conductors;
    // The loss terms take hertz while the reactive terms take omega: omega = 6.283e6 gives f = 1e6
    // and s = 1000.
    double const f = omega * 0.5 / std::numbers::pi;
    double const s = std::sqrt(f);
    ComplexMatrix zf(n, n), yf(n, n);
    // The tables are read only while acActive is set, which acTwoPortAdmittance does. Otherwise a
    // table-built model also goes through the Ro, Rs, Go and Gd formulas below.
    if (model.fromTables && !model.relaxed && model.acActive) {
        RealMatrix const r = freqTableLookup(*model.tableR, f);
        RealMatrix const l = freqTableLookup(*model.tableL, f);
        zf = toComplex(r, l * omega);
        RealMatrix const g = freqTableLookup(*model.tableG, f);
        RealMatrix const c = freqTableLookup(*model.tableC, f);
        yf = toComplex(g, c * omega);
    } else {
        RealMatrix const rf = model.Ro + model.Rs * s;
        if (model.skinReactance == 1) {
            zf = toComplex(rf, model.L * omega + model.Rs * s);
        } else {
            zf = toComplex(rf, model.L * omega);
        }
        yf = toComplex(model.Go + model.Gd * f, model.C * omega);
    }
    ComplexMatrix vv(n, n), lambda(n, 1), vi(n, n);
    // The order Y Z matters: these are the modes of the currents, and the formula for Yc, which
    // ends in a factor Y, holds only for them.
    eigenDecompose(yf * zf, vv, lambda, vi);
    for (int i = 0; i < n; ++i) {
        gamma[i] = principalSqrt(lambda[i]);
    }
    v = vv;
    vinv = vi;
    y = yf;
    z = zf;
}

namespace {

// Yc = V diag(1 / gamma) Vinv Y from one decomposition.
ComplexMatrix admittanceFromModes(ComplexMatrix const& v, ComplexMatrix const& gamma,
                                  ComplexMatrix const& vinv, ComplexMatrix const& y) {
    int const n = v.rows();
    ComplexMatrix inverse(n, 1);
    for (int i = 0; i < n; ++i) {
        inverse[i] = scaledDivide(Complex(1.0, 0.0), gamma[i]);
    }
    ComplexMatrix p(n, n);
    // The product is the inverse square root of Y Z. For one conductor with Z = 4 and Y = 1, gamma
    // is 2 and the result 0.5, which is sqrt(Y / Z).
    modalProduct(p, v, inverse, vinv);
    return p * y;
}

} // namespace

ComplexMatrix characteristicAdmittance(LineModel& model, double omega) {
    int const n = model.conductors;
    if (omega == 0.0) {
        return toComplex(model.dcCharAdmittance);
    }
    ComplexMatrix v(n, n), gamma(n, 1), vinv(n, n), y(n, n), z(n, n);
    decomposeAtFrequency(model, v, gamma, vinv, y, z, omega);
    return admittanceFromModes(v, gamma, vinv, y);
}

ComplexMatrix delayFreePropagation(LineModel& model, double omega) {
    int const n = model.conductors;
    if (omega == 0.0) {
        return toComplex(model.dcPropagation);
    }
    ComplexMatrix v(n, n), gamma(n, 1), vinv(n, n), y(n, n), z(n, n);
    decomposeAtFrequency(model, v, gamma, vinv, y, z, omega);
    ComplexMatrix h(n, 1), d(n, 1);
    for (int i = 0; i < n; ++i) {
        // h carries the full propagation of each mode and d advances it by the lossless delay.
        // Without losses gamma times length is j omega delay, so the two cancel to 1.
        h[i] = complexExp(multiplyScalar(gamma[i], Complex(-model.lineLength, 0.0)));
        d[i] = complexExp(Complex(0.0, omega * model.modalDelay[i]));
    }
    ComplexMatrix hm(n, n);
    modalProduct(hm, v, h, vinv);
    ComplexMatrix t = toComplex(model.modeVectorsInv);
    ComplexMatrix td(n, n);
    // The delays belong to the lossless modes of C L, not to the modes at this frequency, so d has
    // to be transformed with modeVectors instead of v.
    modalProduct(td, toComplex(model.modeVectors), d, t);
    return hm * td;
}

void acTwoPortAdmittance(LineModel& model, ComplexMatrix& y11, ComplexMatrix& y12, double omega) {
    AcActiveScope const active(model);
    if (omega == 0.0) {
        assignReal(y11, model.dcSelfAdmittance);
        assignReal(y12, model.dcTransferAdmittance);
        return;
    }
    int const n = model.conductors;
    ComplexMatrix v(n, n), gamma(n, 1), vinv(n, n), y(n, n), z(n, n);
    decomposeAtFrequency(model, v, gamma, vinv, y, z, omega);
    ComplexMatrix h(n, 1), d(n, 1);
    for (int i = 0; i < n; ++i) {
        Complex const gl = multiplyScalar(gamma[i], Complex(model.lineLength, 0.0));
        h[i] = complexExp(-gl);
        // This is 1 / (1 - h^2) for each mode. The divisor shrinks with gl, so a short line with
        // small losses gives large values at low frequency.
        d[i] = scaledDivide(Complex(1.0, 0.0),
                            Complex(1.0, 0.0) - complexExp(multiplyScalar(gl, Complex(-2.0, 0.0))));
    }
    ComplexMatrix hm(n, n), mm(n, n);
    modalProduct(hm, v, h, vinv);
    modalProduct(mm, v, d, vinv);
    // Yc from the same decomposition: characteristicAdmittance would repeat it (the costliest
    // step) with the same inputs and so the same, bit for bit, result.
    ComplexMatrix const yc = admittanceFromModes(v, gamma, vinv, y);
    // With one conductor and h = 0.5, d is 4/3, so y12 is -4/3 Yc and y11 is Yc + 0.5 * 4/3 Yc =
    // 5/3 Yc.
    ComplexMatrix const transfer = ((mm * Complex(-2.0, 0.0)) * hm) * yc;
    y12 = transfer;
    y11 = yc - hm * transfer;
}

namespace {

Complex averagedImpedance(LineModel const& m, double x, bool frequencyLoss) {
    double const skin = frequencyLoss ? m.Rsavg * std::sqrt(x) : 0.0;
    return {m.Ravg + skin, x * m.Lavg};
}

Complex averagedAdmittance(LineModel const& m, double x, bool frequencyLoss) {
    double const dielectric = frequencyLoss ? m.Gdavg * x : 0.0;
    return {m.Gavg + dielectric, x * m.Cavg};
}

double propagationRe(LineModel const& m, double x, bool frequencyLoss) {
    Complex const gamma = principalSqrt(multiplyScalar(averagedImpedance(m, x, frequencyLoss),
                                                       averagedAdmittance(m, x, frequencyLoss)));
    // Adding x times this delay to the phase takes out the ideal travel time of the averaged line.
    // With no losses the exponent is zero and the result 1, so what remains shows the losses
    // alone.
    double const delay = std::sqrt(m.Lavg * m.Cavg) * m.lineLength;
    Complex const exponent =
        Complex(-gamma.real() * m.lineLength, -gamma.imag() * m.lineLength + x * delay);
    return complexExp(exponent).real();
}

} // namespace

double averagedAdmittanceRe(LineModel const& model, double x) {
    return principalSqrt(
               scaledDivide(averagedAdmittance(model, x, true), averagedImpedance(model, x, true)))
        .real();
}

double averagedPropagationRe(LineModel const& model, double x) {
    return propagationRe(model, x, true);
}

// Leaves out the Rsavg and Gdavg terms, so comparing it with averagedPropagationRe at the same x
// shows what the frequency-dependent losses add.
double averagedPropagationDcRe(LineModel const& model, double x) {
    return propagationRe(model, x, false);
}

} // namespace trlx
