// The line at a frequency: single-line closed forms, the modal phases of the coupled pair, and
// the zero-frequency answers.
#include "fixtures.h"
#include "frequency_response.h"
#include "linear_algebra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace trlx_test;
using trlx::ComplexMatrix;

// Multiplying by this turns a frequency f in Hz into the angular frequency w that the line
// functions take.
double const cs2Pi = 6.283185307179586;

// std::arg gives the principal angle, so a phase reads correctly only while the line turns the
// wave by less than half a turn. The delays checked here stay near -18 to -22 degrees at 10 MHz.
double degrees(Complex z) {
    return std::arg(z) * 180.0 / std::numbers::pi;
}

TEST(FrequencyResponse, SingleLineMatchesTheScalarTwoPortAtEveryFrequency) {
    // Lossy with skin and dielectric terms: Z = Ro + Rs sqrt(f) + j w L, Y = Go + Gd f + j w C.
    DataHandle const data = fromPacked(1, 0.5, {3.1e-7}, {1.2e-10}, {5}, {1e-5}, {1e-3}, {1e-13});
    trlx::LineModel& m = *data->model;
    // The sweep runs from a resistive line to one ruled by L and C: at 1 Hz w L is about 2e-6 ohm
    // beside Ro = 5, at 1 GHz it is about 1948 ohm beside 5 + 31.6 of Ro and skin loss.
    for (double f : {1.0, 1e3, 1e6, 1e9}) {
        SCOPED_TRACE(f);
        double const w = cs2Pi * f;
        Complex const z(m.Ro(0, 0) + m.Rs(0, 0) * std::sqrt(f), w * m.L(0, 0));
        Complex const y(m.Go(0, 0) + m.Gd(0, 0) * f, w * m.C(0, 0));
        // The principal square root has a non-negative real part, so h below decays along the
        // line; the other root would describe a growing wave.
        Complex const gamma = std::sqrt(y * z);
        Complex const yc = y / gamma;
        Complex const h = std::exp(-gamma * 0.5);
        ComplexMatrix y11(1, 1), y12(1, 1);
        trlx::acTwoPortAdmittance(m, y11, y12, w);
        // This is Yc coth(gamma l) written with h = exp(-gamma l). The bound is relative and
        // looser than the one for Yc because 1 - h h cancels on a short lossy line: at 1 Hz gamma
        // l is about 0.0035, which leaves only about 0.007.
        EXPECT_LT(std::abs(y11[0] - yc * (1.0 + h * h) / (1.0 - h * h)), 1e-9 * std::abs(y11[0]));
        // The plus sign is a comparison with -2 h Yc / (1 - h h): the transfer admittance is
        // negative for current counted into both ends.
        EXPECT_LT(std::abs(y12[0] + 2.0 * h * yc / (1.0 - h * h)), 1e-9 * std::abs(y12[0]));
        EXPECT_FALSE(m.acActive);
        EXPECT_LT(std::abs(trlx::characteristicAdmittance(m, w)[0] - yc), 1e-12 * std::abs(yc));
        // Delay-free propagation: exp(-gamma length + j w tau).
        Complex const p = std::exp(-gamma * 0.5 + Complex(0.0, w * m.modalDelay[0]));
        // The bound can be absolute here, since the magnitude of p does not exceed one.
        EXPECT_LT(std::abs(trlx::delayFreePropagation(m, w)[0] - p), 1e-12);
    }
}

// With skinReactance set, the skin term Rs sqrt(f) enters the imaginary part of Z as well as the
// real part.
TEST(FrequencyResponse, SkinReactanceAddsToBothParts) {
    DataHandle const data = fromPacked(1, 1.0, {3.1e-7}, {1.2e-10}, {5}, {}, {2e-3});
    trlx::LineModel& m = *data->model;
    double const w = cs2Pi * 1e6;
    ComplexMatrix v(1, 1), g(1, 1), vi(1, 1), y(1, 1), z(1, 1);
    trlx::decomposeAtFrequency(m, v, g, vi, y, z, w);
    EXPECT_NEAR(z[0].real(), 5.0 + 2.0, 1e-12); // Rs sqrt(1e6) = 2
    EXPECT_NEAR(z[0].imag(), w * 3.1e-7, 1e-12);
    // The flag is changed on the model between two calls, so Z has to be formed anew by the second
    // one. Its imaginary part grows from about 1.948 to 3.948 ohm.
    m.skinReactance = 1;
    trlx::decomposeAtFrequency(m, v, g, vi, y, z, w);
    EXPECT_NEAR(z[0].imag(), w * 3.1e-7 + 2.0, 1e-12);
    // For one conductor the modal value g is the propagation constant itself, so its square must
    // give back Y Z, now with the added reactance in Z.
    EXPECT_NEAR(std::abs(g[0] * g[0] - y[0] * z[0]), 0.0, 1e-12 * std::abs(y[0] * z[0]));
}

TEST(FrequencyResponse, MatchedLosslessLineDelaysByEighteenDegreesAtTenMegahertz) {
    // Ro = k L and Go = k C keep the line distortionless: Yc = 1/50 exactly and
    // V(b)/V(a) = exp(-k tau) exp(-j w tau) = exp(-1e-7) at -18 degrees.
    DataHandle const data = fromPacked(1, 1.0, {2.5e-7}, {1e-10});
    trlx::LineModel& m = *data->model;
    double const w = cs2Pi * 1e7;
    ComplexMatrix y11(1, 1), y12(1, 1);
    trlx::acTwoPortAdmittance(m, y11, y12, w);
    // Far end matched: Y12 Va + (Y11 + 1/50) Vb = 0.
    Complex const ratio = -y12[0] / (y11[0] + 0.02);
    // tau = sqrt(2.5e-7 * 1e-10) = 5e-9 s, so w tau = 0.1 pi, or 18 degrees. The bound of 1e-9 in
    // the next check is finer than the 1e-7 loss, so the test would notice if that small
    // attenuation were missing.
    Complex const expected = std::exp(-1e-7) * std::exp(Complex(0.0, -0.1 * std::numbers::pi));
    EXPECT_LT(std::abs(ratio - expected), 1e-9);
    EXPECT_NEAR(degrees(ratio), -18.0, 1e-9);
}

TEST(FrequencyResponse, CoupledPairEvenAndOddModePhases) {
    std::string message;
    DataHandle const data = fromFile(fixture("coupled_lossless.rlgc"), 2, 1.0, message);
    // The message is checked before the model is used, so a fixture that cannot be read ends the
    // test here with its reason shown.
    ASSERT_EQ(message, "");
    trlx::LineModel& m = *data->model;
    double const w = cs2Pi * 1e7;
    ComplexMatrix y11(2, 2), y12(2, 2);
    trlx::acTwoPortAdmittance(m, y11, y12, w);
    ComplexMatrix const yc = trlx::characteristicAdmittance(m, w);
    // The far end terminated in Yc: (Y11 + Yc) V2 = -Y12 V1, so V2 = H V1.
    auto farEnd = [&](Complex a, Complex b) {
        // Terminating in the full matrix Yc, including its off-diagonal elements, absorbs both
        // modes at once. Separate resistors on the two conductors would reflect part of a coupled
        // wave and disturb the phases.
        std::vector<std::vector<Complex>> s = {{y11(0, 0) + yc(0, 0), y11(0, 1) + yc(0, 1)},
                                               {y11(1, 0) + yc(1, 0), y11(1, 1) + yc(1, 1)}};
        return solveDense(s, {-(y12(0, 0) * a + y12(0, 1) * b), -(y12(1, 0) * a + y12(1, 1) * b)});
    };
    // Equal voltages drive the even mode and opposite voltages the odd one. In a pair with equal
    // conductors each drive excites a single mode, so both far ends show the phase of that mode
    // alone.
    std::vector<Complex> const even = farEnd(1.0, 1.0);
    std::vector<Complex> const odd = farEnd(1.0, -1.0);
    EXPECT_NEAR(degrees(even[0]), -21.8979, 1e-4);
    EXPECT_NEAR(degrees(even[1]), -21.8979, 1e-4);
    EXPECT_NEAR(degrees(odd[0]), -21.2979, 1e-4);
    // The second conductor is driven with -1, which adds half a turn. Negating it first gives
    // -21.2979 degrees; without that the angle would read 158.7021.
    EXPECT_NEAR(degrees(-odd[1]), -21.2979, 1e-4);
    // Exact forms: w tau of each mode.
    EXPECT_NEAR(degrees(even[0]), -w * 6.0827625302982193e-9 * 180 / std::numbers::pi, 1e-9);
    EXPECT_NEAR(degrees(odd[0]), -w * 5.9160797830996161e-9 * 180 / std::numbers::pi, 1e-9);
}

TEST(FrequencyResponse, ZeroFrequencyAnswersFromTheStoredDcMatrices) {
    std::string message;
    DataHandle const data = fromFile(fixture("coupled.rlgc"), 2, 1.0, message);
    ASSERT_EQ(message, "");
    trlx::LineModel& m = *data->model;
    ComplexMatrix y11(2, 2), y12(2, 2);
    trlx::acTwoPortAdmittance(m, y11, y12, 0.0);
    EXPECT_FALSE(m.acActive);
    for (int k = 0; k < 4; ++k) {
        // The comparison is exact, imaginary zero included: at w = 0 the stored DC values must
        // come through without any arithmetic that could round them.
        EXPECT_EQ(y11[k], Complex(m.dcSelfAdmittance[k], 0.0));
        EXPECT_EQ(y12[k], Complex(m.dcTransferAdmittance[k], 0.0));
        EXPECT_EQ(trlx::characteristicAdmittance(m, 0.0)[k], Complex(m.dcCharAdmittance[k], 0));
        EXPECT_EQ(trlx::delayFreePropagation(m, 0.0)[k], Complex(m.dcPropagation[k], 0));
    }
    // Just above zero the AC two-port approaches the DC one.
    trlx::acTwoPortAdmittance(m, y11, y12, 1e-6);
    // This guards against a jump between the two branches, the stored DC answer at exactly zero
    // and the decomposition just above it.
    EXPECT_NEAR(y11(0, 0).real(), m.dcSelfAdmittance(0, 0), 1e-6);
}

TEST(FrequencyResponse, TwoPortEqualsTheStepsWithASecondDecompositionBitForBit) {
    // The two-port takes Yc from its own decomposition; built step by step with
    // characteristicAdmittance, which decomposes again, the result is the same to the bit.
    DataHandle const data =
        fromPacked(2, 0.3, {3.1e-7, 6e-8, 3.1e-7}, {1.2e-10, -2e-11, 1.2e-10}, {5, 0, 5},
                   {1e-6, -1e-7, 1e-6}, {1e-3, 0, 1e-3}, {1e-14, 0, 1e-14});
    trlx::LineModel& m = *data->model;
    double const w = cs2Pi * 3e7;
    ComplexMatrix y11(2, 2), y12(2, 2);
    trlx::acTwoPortAdmittance(m, y11, y12, w);
    ComplexMatrix v(2, 2), g(2, 1), vi(2, 2), y(2, 2), z(2, 2);
    trlx::decomposeAtFrequency(m, v, g, vi, y, z, w);
    ComplexMatrix h(2, 1), d(2, 1), hm(2, 2), mm(2, 2);
    for (int i = 0; i < 2; ++i) {
        // The kit's own scalar helpers are used in place of the operators of std::complex, because
        // another order of multiplications could round differently and break the exact comparison.
        // 0.3 is the length given to fromPacked.
        Complex const gl = trlx::multiplyScalar(g[i], Complex(0.3, 0.0));
        h[i] = trlx::complexExp(-gl);
        // d = 1 / (1 - exp(-2 g l)) sums the repeated round trips of one mode between the two
        // ends.
        d[i] = trlx::divideScalar(
            Complex(1.0, 0.0),
            Complex(1.0, 0.0) - trlx::complexExp(trlx::multiplyScalar(gl, Complex(-2.0, 0.0))));
    }
    // The modal factors are brought back to conductor coordinates between v and its inverse: hm
    // carries the propagation, mm the round trips.
    trlx::modalProduct(hm, v, h, vi);
    trlx::modalProduct(mm, v, d, vi);
    ComplexMatrix const yc = trlx::characteristicAdmittance(m, w);
    // The parentheses fix the order of the products. Matrix products are associative on paper but
    // not in floating point, so regrouping them can change the last bits.
    ComplexMatrix const transfer = ((mm * Complex(-2.0, 0.0)) * hm) * yc;
    // Y11 = Yc - H Y12. For one conductor this is Yc + 2 h h Yc / (1 - h h) = Yc (1 + h h) / (1 -
    // h h), the closed form of the single-line test.
    ComplexMatrix const self = yc - hm * transfer;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(y12[k], transfer[k]);
        EXPECT_EQ(y11[k], self[k]);
    }
}

TEST(FrequencyResponse, AveragedScalarLine) {
    DataHandle const data = fromPacked(1, 1.0, {2.5e-7}, {1e-10}, {5}, {}, {1e-3}, {1e-13});
    trlx::LineModel const& m = *data->model;
    // x is an angular frequency, and the averaged skin and dielectric terms multiply sqrt(x) and x
    // directly. The matrix terms in the tests above multiply sqrt(f) and f instead.
    double const x = 1e8;
    Complex const z(m.Ravg + m.Rsavg * std::sqrt(x), x * m.Lavg);
    Complex const y(m.Gavg + m.Gdavg * x, x * m.Cavg);
    EXPECT_NEAR(trlx::averagedAdmittanceRe(m, x), std::sqrt(y / z).real(), 1e-15);
    // The delay is taken out as in delayFreePropagation; here x tau = 1e8 * 5e-9 = 0.5 rad.
    double const tau = std::sqrt(m.Lavg * m.Cavg);
    EXPECT_NEAR(trlx::averagedPropagationRe(m, x),
                std::exp(-std::sqrt(z * y) + Complex(0, x * tau)).real(), 1e-12);
    // The DC variant drops the skin and dielectric terms and keeps Ravg and Gavg, while L, C and
    // the removed delay still use x.
    Complex const z0(m.Ravg, x * m.Lavg);
    Complex const y0(m.Gavg, x * m.Cavg);
    EXPECT_NEAR(trlx::averagedPropagationDcRe(m, x),
                std::exp(-std::sqrt(z0 * y0) + Complex(0, x * tau)).real(), 1e-12);
}

} // namespace
