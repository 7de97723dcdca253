// The transient element through the C interface and the terminated-line driver: matched
// lossless single and coupled lines against their closed forms, DC consistency, and the step
// protocol.
#include "fixtures.h"
#include "tran_driver.h"
#include "tran_element.h"
#include "trlx/trlx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace trlx_test {
namespace {

// 0.05 ns puts 20 steps on the ramp and 100 on a 5 ns delay; 400 steps reach 20 ns.
double const csStep = 0.05e-9;

TEST(TranElement, MatchedLosslessLineDelaysAndHalvesTheRamp) {
    // L 2.5e-7, C 1e-10: Z0 = 50 ohm, tau = 5 ns; its only loss is k tau = 1e-7.
    char* message = nullptr;
    TrlxData* raw = nullptr;
    double const l[] = {2.5e-7};
    double const c[] = {1e-10};
    ::createTrlxDataVec(&message, &raw, 1, 1.0, l, c, nullptr, nullptr, nullptr, nullptr, 3e-8);
    // Wrapped before the first ASSERT, which can return from the test early.
    DataHandle const data(raw);
    ASSERT_EQ(message, nullptr);
    LineDriver driver(
        raw, 1, {50.0}, {50.0}, [](int, double t) { return ramp(t); },
        [](int, double) { return 0.0; });
    driver.start();
    // Starts at an impossible value, so a getter that wrote nothing would fail the comparison
    // below.
    double delay = -1.0;
    getMinDelay(&delay, raw);
    EXPECT_EQ(delay, 5e-9);
    ASSERT_NE(raw->tranElement, nullptr);
    // The losses put in for a lossless line are R = 20 L and G = 20 C. That makes it
    // distortionless: its impedance does not vary with frequency, so the fit needs no poles.
    EXPECT_EQ(raw->tranElement->fit.order, 0);
    double const loss = std::exp(-1e-7);
    // The run goes on past 10 ns, the round trip time, so a reflection from a mismatched far end
    // would show up in the near voltage.
    for (int k = 1; k <= 400; ++k) {
        driver.step(csStep);
        double const t = driver.time;
        ASSERT_NEAR(driver.nearVoltages[0], 0.5 * ramp(t), 1e-9) << "t = " << t;
        // ramp() returns 0 until its argument passes 1 ns, so the far end has to stay at zero up
        // to 6 ns and reach its final value at 7 ns.
        ASSERT_NEAR(driver.farVoltages[0], 0.5 * loss * ramp(t - 5e-9), 1e-9) << "t = " << t;
    }
}

// Line data from packed triangles through the C interface.
DataHandle packedLine(int n, std::vector<double> const& l, std::vector<double> const& c,
                      std::vector<double> const& ro = {}, std::vector<double> const& rs = {},
                      double riseTime = 0.0) {
    char* message = nullptr;
    TrlxData* raw = nullptr;
    ::createTrlxDataVec(&message, &raw, n, 1.0, l.data(), c.data(),
                        ro.empty() ? nullptr : ro.data(), nullptr, rs.empty() ? nullptr : rs.data(),
                        nullptr, riseTime);
    DataHandle data(raw);
    // ADD_FAILURE is used because ASSERT macros need a function returning void. The test is marked
    // failed but carries on with the returned data.
    if (message != nullptr) {
        ADD_FAILURE() << message;
    }
    return data;
}

// Packed order is (0,0), (0,1), (1,1). The two conductors are alike, so the modes are the even one
// (equal voltages) and the odd one (opposite voltages).
std::vector<double> const csPairL = {3.1e-7, 6e-8, 3.1e-7};
std::vector<double> const csPairC = {1.2e-10, -2e-11, 1.2e-10};

TEST(TranElement, MatchedCoupledPairCarriesEachModeAtItsOwnDelay) {
    // The even mode sees L = 3.1e-7 + 6e-8 = 3.7e-7 and C = 1.2e-10 - 2e-11 = 1e-10, and sqrt(L C)
    // gives 6.0828 ns. The odd mode sees 2.5e-7 and 1.4e-10, which gives 5.9161 ns.
    double const tauEven = 6.082763e-9;
    double const tauOdd = 5.916080e-9;
    double const lossEven = 0.999999900269;
    double const lossOdd = 0.999999903002;
    struct Case {
        char const* name;
        double sign; // of the second source
        double termination;
        double tau;
        double loss;
    };
    // Each termination is sqrt(L / C) of the driven mode: sqrt(3.7e-7 / 1e-10) = 60.83 ohm for
    // even and sqrt(2.5e-7 / 1.4e-10) = 42.26 ohm for odd. Plain resistors to ground match only
    // that one mode, so the two modes need separate runs.
    for (Case const& c : {Case{"even", 1.0, 60.827625, tauEven, lossEven},
                          Case{"odd", -1.0, 42.257713, tauOdd, lossOdd}}) {
        SCOPED_TRACE(c.name);
        // Line data and driver are made anew for each case, so no wave history passes from one
        // mode to the other.
        DataHandle const data = packedLine(2, csPairL, csPairC);
        double const sign = c.sign;
        LineDriver driver(
            data.get(), 2, {c.termination, c.termination}, {c.termination, c.termination},
            [sign](int k, double t) { return (k == 0 ? 1.0 : sign) * ramp(t); },
            [](int, double) { return 0.0; });
        driver.start();
        for (int k = 1; k <= 400; ++k) {
            driver.step(csStep);
            double const t = driver.time;
            double const arrival = t - c.tau;
            // Away from the delayed ramp's corners, where the interpolation of the kink is
            // not exact.
            bool const nearCorner =
                std::fabs(arrival - 1e-9) < 0.1e-9 || std::fabs(arrival - 2e-9) < 0.1e-9;
            // The band left out is 0.1 ns, two steps, on either side of each corner.
            if (!nearCorner) {
                double const expected = 0.5 * c.loss * ramp(arrival);
                ASSERT_NEAR(driver.farVoltages[0], expected, 1e-6) << "t = " << t;
                ASSERT_NEAR(driver.farVoltages[1], sign * expected, 1e-6) << "t = " << t;
            }
            // This point lies inside the band skipped above, so it has its own check. The even
            // wave has arrival 7.0 - 6.0828 = 0.917 ns, before the ramp starts. The odd wave has
            // 7.0 - 5.9161 = 1.0839 ns, and half of 0.0839 is 0.04196 V.
            if (k == 140) { // 7.0 ns
                if (sign > 0) {
                    EXPECT_NEAR(driver.farVoltages[0], 0.0, 1e-12);
                } else {
                    EXPECT_NEAR(driver.farVoltages[0], 0.041960, 1e-6);
                    EXPECT_NEAR(driver.farVoltages[1], -0.041960, 1e-6);
                }
            }
        }
    }
}

TEST(TranElement, LossyLineAgainstNgspice) {
    // ngspice 39, LTRA R=5 L=3.1e-7 G=0 C=1.2e-10 LEN=1 between two 50.8265 ohm ends,
    // PULSE(0 1 0 0.1n 0.1n 1 2), .tran 0.01n 30n 0 0.01n: V(far) at 8, 12 and 30 ns and
    // V(near) at 3 ns. The 7-pole fit keeps the engine within about 2e-3 of it.
    DataHandle const data = packedLine(1, {3.1e-7}, {1.2e-10}, {5.0});
    // With 0.01 ns per step, k / 100 is the time in ns, so the cases below are 3, 8, 12 and 30 ns.
    double const h = 0.01e-9;
    LineDriver driver(
        data.get(), 1, {50.8265}, {50.8265},
        [](int, double t) { return std::min(t / 0.1e-9, 1.0); }, [](int, double) { return 0.0; });
    driver.start();
    for (int k = 1; k <= 3000; ++k) {
        driver.step(h);
        switch (k) {
        // The one-way delay is sqrt(3.1e-7 * 1.2e-10), about 6.1 ns, so at 3 ns nothing has come
        // back from the far end and the near voltage depends on the line's input impedance alone.
        case 300:
            EXPECT_NEAR(driver.nearVoltages[0], 0.50588, 2e-3);
            break;
        case 800:
            EXPECT_NEAR(driver.farVoltages[0], 0.47616, 2e-3);
            break;
        case 1200:
            EXPECT_NEAR(driver.farVoltages[0], 0.47641, 2e-3);
            break;
        // By now the line acts nearly as its series resistance: 50.8265 / (2 * 50.8265 + 5) is
        // about 0.4766.
        case 3000:
            EXPECT_NEAR(driver.farVoltages[0], 0.47656, 2e-3);
            // Settling toward the DC two-port value of the terminated line.
            EXPECT_NEAR(driver.farVoltages[0], 0.476552, 2e-3);
            break;
        default:
            break;
        }
    }
}

// Creating the element and then stepping with the same voltages describes a line at rest, so the
// terminal currents have to equal those of the DC admittances.
TEST(TranElement, FirstStepCurrentsAreTheDcTwoPortCurrents) {
    struct Case {
        char const* name;
        int n;
        std::vector<double> l, c, ro;
    };
    for (Case const& c :
         {Case{"lossless", 1, {2.5e-7}, {1e-10}, {}}, Case{"lossy", 1, {3.1e-7}, {1.2e-10}, {5.0}},
          Case{"coupled", 2, csPairL, csPairC, {}},
          Case{"coupled lossy", 2, csPairL, csPairC, {5.0, 0.5, 4.0}}}) {
        SCOPED_TRACE(c.name);
        DataHandle const data = packedLine(c.n, c.l, c.c, c.ro);
        // Three values serve both conductor counts; only the first n are copied, and the reference
        // voltage is appended after them.
        std::vector<double> const nearV = {0.3, -0.2, 0.05};
        std::vector<double> const farV = {0.7, 0.1, -0.1};
        std::vector<double> nearIn(nearV.begin(), nearV.begin() + c.n);
        std::vector<double> farIn(farV.begin(), farV.begin() + c.n);
        // The references are nonzero and differ between the ends, so using absolute voltages would
        // give wrong currents. For n = 1 the near difference is 0.3 - 0.02 = 0.28 and the far one
        // 0.7 + 0.03 = 0.73.
        nearIn.push_back(0.02);
        farIn.push_back(-0.03);
        createTranTlElement(data.get(), nearIn.data(), farIn.data());
        trlxTranStep(data.get(), 1e-10, 1e-10, nearIn.data(), farIn.data(), 0);
        double* nearI = nullptr;
        double* farI = nullptr;
        getTranTrlxCurrent(data.get(), &nearI, &farI, nearIn.data(), farIn.data());
        ASSERT_NE(nearI, nullptr);
        trlx::LineModel const& m = *data->model;
        double nearSum = 0.0;
        double farSum = 0.0;
        for (int i = 0; i < c.n; ++i) {
            double y1 = 0.0;
            double y2 = 0.0;
            for (int j = 0; j < c.n; ++j) {
                double const a = nearIn[static_cast<std::size_t>(j)] - nearIn.back();
                double const b = farIn[static_cast<std::size_t>(j)] - farIn.back();
                // Self admittance acts on the end's own voltages and transfer admittance on the
                // other end's; the next line swaps the two roles because the line is the same seen
                // from either end.
                y1 += m.dcSelfAdmittance(i, j) * a + m.dcTransferAdmittance(i, j) * b;
                y2 += m.dcTransferAdmittance(i, j) * a + m.dcSelfAdmittance(i, j) * b;
            }
            // The tolerance is relative, because the nearly lossless and the lossy cases give
            // currents of very different size.
            EXPECT_NEAR(nearI[i], y1, 1e-9 * std::fabs(y1)) << i;
            EXPECT_NEAR(farI[i], y2, 1e-9 * std::fabs(y2)) << i;
            nearSum += nearI[i];
            farSum += farI[i];
        }
        // The reference conductor carries the return current, so the currents of each end sum to
        // zero.
        EXPECT_DOUBLE_EQ(nearI[c.n], -nearSum);
        EXPECT_DOUBLE_EQ(farI[c.n], -farSum);
    }
}

TEST(TranElement, StepProtocol) {
    DataHandle const data = packedLine(1, {3.1e-7}, {1.2e-10}, {5.0});
    std::vector<double> v1 = {0.25, 0.0};
    std::vector<double> v2 = {0.125, 0.0};
    createTranTlElement(data.get(), v1.data(), v2.data());
    trlx::TranTlElement& e = *data->tranElement;
    // Built: zero sources, one seeded sample per delay line.
    double** ns = nullptr;
    double** fs = nullptr;
    double* nj = nullptr;
    double* fj = nullptr;
    // The pointers are fetched once and read again after later steps, so the element has to keep
    // updating the same arrays in place.
    getTranTrlxStamp(&ns, &fs, &nj, &fj, data.get());
    // Both ends share one stamp table, not two equal copies.
    EXPECT_EQ(ns, fs);
    EXPECT_EQ(nj[0], 0.0);
    EXPECT_EQ(fj[1], 0.0);
    // The stamp is y times [1 -1; -1 1]. Its rows sum to zero, so equal voltages on conductor and
    // reference draw no current.
    double const y = e.fit.admittanceInf(0, 0);
    EXPECT_EQ(ns[0][0], y);
    EXPECT_EQ(ns[0][1], -y);
    EXPECT_EQ(ns[1][1], y);
    // The first step evaluates only.
    trlxTranStep(data.get(), 1e-11, 1e-11, v1.data(), v2.data(), 0);
    EXPECT_FALSE(e.firstStep);
    // The start point at time 0 stays the last committed one, so there is nothing to push into the
    // delay lines yet.
    EXPECT_EQ(e.lastTime, 0.0);
    EXPECT_EQ(e.nearDelayBank->lines[0].sampleCount(), 1);
    EXPECT_EQ(nj[1], -nj[0]);
    // The second commits t - h and pushes the launched waves there.
    trlxTranStep(data.get(), 2e-11, 1e-11, v1.data(), v2.data(), 0);
    // Committing waits for the following ordinary step, which shows that the point at t - h was
    // accepted.
    EXPECT_EQ(e.lastTime, 2e-11 - 1e-11);
    EXPECT_EQ(e.nearDelayBank->lines[0].sampleCount(), 2);
    double const source = nj[0];
    double const committed = e.committedNearHistory[0];
    double const previousState = e.nearAdmittanceHistory.previousStates[0][0];
    // Repeats, even with other voltages, commit nothing; the same arguments give the same
    // sources.
    std::vector<double> other = {0.5, 0.0};
    for (int r = 0; r < 3; ++r) {
        // The last argument 1 marks a repeat. Here t - h is again 1e-11, so the step is retried
        // with half the size from the same committed point.
        trlxTranStep(data.get(), 1.5e-11, 0.5e-11, other.data(), other.data(), 1);
        EXPECT_EQ(e.lastTime, 1e-11);
        EXPECT_FALSE(e.firstStep);
        EXPECT_EQ(e.committedNearHistory[0], committed);
        EXPECT_EQ(e.nearAdmittanceHistory.previousStates[0][0], previousState);
        EXPECT_EQ(e.nearDelayBank->lines[0].sampleCount(), 2);
    }
    // Going back to the original arguments must give the same source to the bit, which shows that
    // the repeats in between left no trace in the history.
    trlxTranStep(data.get(), 2e-11, 1e-11, v1.data(), v2.data(), 1);
    EXPECT_EQ(nj[0], source);
}

// A repeat straight after creation has no accepted step behind it. If it cleared firstStep, the
// next ordinary step would commit a point instead of only evaluating.
TEST(TranElement, RepeatRightAfterCreationKeepsTheFirstStepPending) {
    DataHandle const data = packedLine(1, {2.5e-7}, {1e-10});
    std::vector<double> v = {0.0, 0.0};
    createTranTlElement(data.get(), v.data(), v.data());
    trlxTranStep(data.get(), 1e-11, 1e-11, v.data(), v.data(), 1);
    EXPECT_TRUE(data->tranElement->firstStep);
}

TEST(TranElement, OnlyTheVoltagesRelativeToEachReferenceCount) {
    std::vector<double> const base1 = {0.25, -0.125, 0.0};
    std::vector<double> const base2 = {0.5, 0.375, 0.0};
    std::vector<double> shifted1, shifted2;
    for (double v : base1) {
        shifted1.push_back(v + 0.5);
    }
    for (double v : base2) {
        shifted2.push_back(v - 0.25);
    }
    DataHandle const a = packedLine(2, csPairL, csPairC, {5.0, 0.5, 4.0});
    DataHandle const b = packedLine(2, csPairL, csPairC, {5.0, 0.5, 4.0});
    createTranTlElement(a.get(), base1.data(), base2.data());
    createTranTlElement(b.get(), shifted1.data(), shifted2.data());
    trlxTranStep(a.get(), 1e-11, 1e-11, base1.data(), base2.data(), 0);
    trlxTranStep(b.get(), 1e-11, 1e-11, shifted1.data(), shifted2.data(), 0);
    // A second step is needed because the first only evaluates; this one also sends the shifted
    // voltages through the commit and the launched waves.
    trlxTranStep(a.get(), 2e-11, 1e-11, base1.data(), base2.data(), 0);
    trlxTranStep(b.get(), 2e-11, 1e-11, shifted1.data(), shifted2.data(), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(a->tranElement->nearWaveDelayed[i], b->tranElement->nearWaveDelayed[i]);
        EXPECT_EQ(a->tranElement->nearSource[i], b->tranElement->nearSource[i]);
        EXPECT_EQ(a->tranElement->farSource[i], b->tranElement->farSource[i]);
    }
}

TEST(TranElement, LargeStepBoundsEveryModalDelay) {
    // Uncoupled conductors with delays 0.4 ns and 2 ns.
    DataHandle const data = packedLine(2, {1e-7, 0.0, 4e-7}, {1.6e-12, 0.0, 1e-11});
    std::vector<double> const v = {0.0, 0.0, 0.0};
    // The step of 1e-9 is a lower bound on the delays: the mode of 0.4 ns is raised to 1 ns, and
    // the one of 2 ns is left alone.
    createTranTlElementLargeStep(data.get(), v.data(), v.data(), 1e-9);
    trlx::RealMatrix const& d = data->tranElement->modalDelays;
    // Sorted with min and max because the order of the modes is not part of what is tested.
    double const lo = std::min(d[0], d[1]);
    double const hi = std::max(d[0], d[1]);
    EXPECT_EQ(lo, 1e-9);
    EXPECT_NEAR(hi, 2e-9, 1e-21);
    createTranTlElement(data.get(), v.data(), v.data());
    // A new reference is taken because the call above creates the element again; lo and hi were
    // copied out earlier.
    trlx::RealMatrix const& plain = data->tranElement->modalDelays;
    EXPECT_NEAR(std::min(plain[0], plain[1]), 0.4e-9, 1e-21);
}

TEST(TranElement, MinimumDelayAgainstTheRiseTime) {
    // A modal delay of 1 ns.
    for (auto [rise, expected] : {std::pair{0.0, 1e-10}, std::pair{6e-9, 1e-9}}) {
        char* message = nullptr;
        TrlxData* raw = nullptr;
        double const l[] = {1e-7};
        double const c[] = {1e-11};
        ::createTrlxDataVec(&message, &raw, 1, 1.0, l, c, nullptr, nullptr, nullptr, nullptr, rise);
        DataHandle const data(raw);
        double delay = 0.0;
        getMinDelay(&delay, raw);
        // A rise time of 0 is stored as the 0.3 ns default, which pulls the result below the modal
        // delay to 0.1 ns. With 6 ns the modal delay of 1 ns is the smaller limit.
        EXPECT_DOUBLE_EQ(delay, expected) << rise;
    }
}

} // namespace
} // namespace trlx_test
