// Pole-residue kernels, term histories and modal delay lines.
#include "modal_delay.h"
#include "pole_residue_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace trlx_test {
namespace {

using trlx::RealMatrix;

// Values are listed column by column, so {0.5, 0.1, 0.2, 0.4} puts 0.1 at (1, 0) and 0.2 at (0,
// 1). The list must hold at least rows * cols values, since its length is not checked.
RealMatrix matrix(int rows, int cols, std::vector<double> const& columnMajor) {
    RealMatrix m(rows, cols);
    for (int k = 0; k < m.size(); ++k) {
        m[k] = columnMajor[static_cast<std::size_t>(k)];
    }
    return m;
}

// A two-conductor response with a direct term and one residue matrix per pole. The poles are
// positive decay rates, with time constants of 1 ns and about 33 ps, so the steps used below are
// short for one term and long for the other.
struct TwoTermResponse {
    RealMatrix direct = matrix(2, 2, {0.5, 0.1, 0.1, 0.4});
    RealMatrix poles = matrix(2, 1, {1e9, 3e10});
    std::vector<RealMatrix> residues = {matrix(2, 2, {0.2, -0.05, -0.05, 0.3}),
                                        matrix(2, 2, {-0.1, 0.02, 0.02, 0.05})};
};

TEST(PoleResidueKernel, OrderZeroGivesZeroTailAndTheDirectTerm) {
    // The direct matrix is not symmetric, so a transposed product would show: the first result is
    // 0.5 - 0.4 = 0.1, where the transpose would give 0.3.
    RealMatrix const direct = matrix(2, 2, {0.5, 0.1, 0.2, 0.4});
    RealMatrix const poles(0, 1);
    std::vector<RealMatrix> const residues;
    trlx::PoleResidueKernel kernel(direct, poles, residues);
    RealMatrix const x = matrix(2, 1, {1.0, -2.0});
    trlx::TermHistory matrixHistory(trlx::et_history::matrix, kernel, x);
    trlx::TermHistory vectorHistory(trlx::et_history::vector, kernel, x);
    trlx::setKernelStep(kernel, 1e-11);
    // The output starts at 7 so that the zeros below must have been written, even though there is
    // no term to sum.
    RealMatrix y = matrix(2, 1, {7.0, 7.0});
    trlx::stepMatrixTermHistory(matrixHistory, y, x);
    // The matrix history returns only the sum over the poles; the vector history below adds the
    // direct term as well.
    EXPECT_EQ(y[0], 0.0);
    EXPECT_EQ(y[1], 0.0);
    trlx::stepVectorTermHistory(vectorHistory, y, x);
    EXPECT_EQ(y[0], 0.5 * 1.0 + 0.2 * -2.0);
    EXPECT_EQ(y[1], 0.1 * 1.0 + 0.4 * -2.0);
}

TEST(PoleResidueKernel, ConstantInputStaysAtTheSteadyState) {
    TwoTermResponse r;
    trlx::PoleResidueKernel kernel(r.direct, r.poles, r.residues);
    RealMatrix const x = matrix(2, 1, {0.3, -0.7});
    trlx::TermHistory matrixHistory(trlx::et_history::matrix, kernel, x);
    trlx::TermHistory vectorHistory(trlx::et_history::vector, kernel, x);
    // A history starts in the steady state of its input, with each term at R_k x. Moving from R_k
    // x toward R_k x changes nothing, whatever the step, so these sums hold throughout.
    RealMatrix const sum = r.residues[0] * x + r.residues[1] * x;
    RealMatrix const direct = r.direct * x;
    RealMatrix y(2, 1);
    for (double h : {1e-12, 1e-11, 1e-11, 3e-10}) {
        trlx::setKernelStep(kernel, h);
        // The second pass repeats the step without advancing. It must start again from the
        // committed terms and give the same values, as when a solver iterates within one time
        // point.
        for (int repeat = 0; repeat < 2; ++repeat) {
            trlx::stepMatrixTermHistory(matrixHistory, y, x);
            EXPECT_NEAR(y[0], sum[0], 1e-15);
            EXPECT_NEAR(y[1], sum[1], 1e-15);
            trlx::stepVectorTermHistory(vectorHistory, y, x);
            EXPECT_NEAR(y[0], direct[0] + sum[0], 1e-15);
            EXPECT_NEAR(y[1], direct[1] + sum[1], 1e-15);
        }
        // Advancing commits the latest attempt; it is done once per time point, after the repeats.
        trlx::advance(matrixHistory);
        trlx::advance(vectorHistory);
    }
}

TEST(PoleResidueKernel, ExponentialsOnlyWhenTheStepChanges) {
    TwoTermResponse r;
    trlx::PoleResidueKernel kernel(r.direct, r.poles, r.residues);
    // A zero step costs no exponentials, and the count stays at zero.
    trlx::setKernelStep(kernel, 0.0);
    EXPECT_EQ(kernel.exponentialCount, 0);
    trlx::setKernelStep(kernel, 1e-11);
    EXPECT_EQ(kernel.exponentialCount, 2);
    EXPECT_EQ(kernel.decay[1], std::exp(-3e10 * 1e-11));
    // The gain is the residue times 1 - decay: -0.05 * (1 - exp(-0.01)), about -4.975e-4.
    EXPECT_EQ(kernel.gains[0](1, 0), -0.05 * (1.0 - std::exp(-1e9 * 1e-11)));
    trlx::setKernelStep(kernel, 1e-11);
    EXPECT_EQ(kernel.exponentialCount, 2);
    trlx::setKernelStep(kernel, 2e-11);
    // The count is cumulative, two poles for each new step size: 2 for the first, none for its
    // repetition, 2 more here.
    EXPECT_EQ(kernel.exponentialCount, 4);
}

TEST(PoleResidueKernel, VectorHistoryUsesTheCommittedInput) {
    TwoTermResponse r;
    trlx::PoleResidueKernel kernel(r.direct, r.poles, r.residues);
    RealMatrix const x = matrix(2, 1, {0.3, -0.7});
    RealMatrix const x2 = matrix(2, 1, {-1.0, 0.25});
    trlx::TermHistory history(trlx::et_history::vector, kernel, x);
    trlx::setKernelStep(kernel, 1e-10);
    RealMatrix y(2, 1);
    // A first attempt with another input is replaced by the next step.
    trlx::stepVectorTermHistory(history, y, x);
    trlx::stepVectorTermHistory(history, y, x2);
    // Only the direct term sees the new input x2. The pole terms still follow x, the input held
    // when the history was built, so they are known before the new input is solved for.
    RealMatrix const first = r.direct * x2 + r.residues[0] * x + r.residues[1] * x;
    EXPECT_NEAR(y[0], first[0], 1e-15);
    EXPECT_NEAR(y[1], first[1], 1e-15);
    // This commits x2, the input of the last attempt; the x of the first attempt leaves no trace.
    trlx::advance(history);
    // Then each term moves toward R_k x2 by its own decay.
    trlx::stepVectorTermHistory(history, y, x2);
    RealMatrix expected = r.direct * x2;
    for (int k = 0; k < 2; ++k) {
        // The two decays are exp(-0.1), about 0.905, and exp(-3), about 0.050, so a mix-up between
        // the terms would be plain.
        double const d = std::exp(-r.poles[k] * 1e-10);
        RealMatrix const from = r.residues[static_cast<std::size_t>(k)] * x;
        RealMatrix const to = r.residues[static_cast<std::size_t>(k)] * x2;
        for (int i = 0; i < 2; ++i) {
            expected[i] += from[i] * d + to[i] * (1.0 - d);
        }
    }
    EXPECT_NEAR(y[0], expected[0], 1e-15);
    EXPECT_NEAR(y[1], expected[1], 1e-15);
}

std::vector<double> sampleTimes(trlx::DelayLine const& line) {
    std::vector<double> times;
    for (int i = 0; i < line.sampleCount(); ++i) {
        times.push_back(line.sample(i).time);
    }
    return times;
}

TEST(DelayLine, TrimsToTwoSamplesBeforeTheDelayedTime) {
    trlx::DelayLine line(1.0);
    for (double t : {0.0, 1.0, 2.0, 3.0}) {
        line.pushSample(10.0 * t, t);
    }
    line.pushSample(35.0, 3.5);
    // The push at 3.5 asks for time 2.5. The samples at 1 and 2 are kept before it and 0 is
    // dropped; two earlier samples and one later are what the parabola of delayedValue needs.
    EXPECT_EQ(sampleTimes(line), (std::vector<double>{1.0, 2.0, 3.0, 3.5}));
    // Not later than the newest: the newest is replaced, nothing is trimmed.
    line.pushSample(99.0, 3.5);
    // A time before the newest sample is accepted too, as when a step is taken again with a
    // shorter length. Only the newest sample gives way; its neighbour keeps the value 30.
    line.pushSample(77.0, 3.25);
    EXPECT_EQ(sampleTimes(line), (std::vector<double>{1.0, 2.0, 3.0, 3.25}));
    EXPECT_EQ(line.sample(3).value, 77.0);
    EXPECT_EQ(line.sample(2).value, 30.0);
}

TEST(DelayLine, Reads) {
    trlx::DelayLine one(0.5);
    one.pushSample(4.0, 1.0);
    // With a single sample there is no slope, so its value is held on both sides.
    EXPECT_EQ(one.delayedValue(0.0), 4.0);
    EXPECT_EQ(one.delayedValue(10.0), 4.0);
    trlx::DelayLine two(0.0);
    two.pushSample(1.0, 0.0);
    two.pushSample(3.0, 1.0);
    EXPECT_EQ(two.delayedValue(-1.0), 1.0); // held before the oldest
    EXPECT_EQ(two.delayedValue(0.5), 2.0);
    EXPECT_EQ(two.delayedValue(2.0), 5.0); // extrapolated
    trlx::DelayLine three(0.0);
    three.pushSample(0.0, 0.0);
    three.pushSample(1.0, 1.0);
    three.pushSample(4.0, 2.0);
    // The parabola through the three samples gives 1.5 * 1.5 = 2.25; a straight line between the
    // last two would give 2.5.
    EXPECT_DOUBLE_EQ(three.delayedValue(1.5), 2.25);
    EXPECT_DOUBLE_EQ(three.delayedValue(0.5), 0.5); // linear below the second sample
    trlx::DelayLine delayed(1.0);
    for (int k = 0; k <= 5; ++k) {
        delayed.pushSample(k * k, k);
    }
    // The read at 4.5 looks back to 3.5, inside the stored history. The samples are squares, so
    // the parabola is exact at 12.25, where a straight line would give 12.5.
    EXPECT_DOUBLE_EQ(delayed.delayedValue(4.5), 3.5 * 3.5);
}

TEST(DelayLine, LongStreamKeepsAShortHistory) {
    trlx::DelayLine line(1e-9);
    for (int k = 0; k < 100000; ++k) {
        line.pushSample(std::sin(k * 1e-3), k * 1e-11);
    }
    // A delay of 1e-9 spans 100 steps of 1e-11, which is 101 samples; the two kept before the
    // delayed time make 103.
    EXPECT_LE(line.sampleCount(), 103);
    double const t = 99999 * 1e-11;
    // Dividing by the step turns the delayed time back into the sample index, 99999 - 100 = 99899,
    // whose sine was pushed.
    EXPECT_NEAR(line.delayedValue(t), std::sin((t - 1e-9) / 1e-11 * 1e-3), 1e-9);
}

TEST(ModalDelayBank, OnePushReadsBackTheWave) {
    // The columns (0.6, 0.8) and (-0.8, 0.6) form a rotation, so the inverse on the next line is
    // simply the transpose and adds almost no rounding.
    RealMatrix const t = matrix(2, 2, {0.6, 0.8, -0.8, 0.6});
    RealMatrix const tInv = matrix(2, 2, {0.6, -0.8, 0.8, 0.6});
    RealMatrix const delays = matrix(2, 1, {1e-9, 2e-9});
    trlx::ModalDelayBank bank(t, delays, tInv);
    EXPECT_EQ(bank.lines[1].delay(), 2e-9);
    RealMatrix const x = matrix(2, 1, {0.25, -1.5});
    trlx::pushModes(bank, x, 0.0);
    RealMatrix y(2, 1);
    // One push leaves one sample per mode, which is held at all times. The read therefore only
    // undoes the transformation and returns the wave, although the two modes have different
    // delays.
    trlx::delayedModes(bank, y, 5e-9);
    EXPECT_NEAR(y[0], 0.25, 1e-15);
    EXPECT_NEAR(y[1], -1.5, 1e-15);
    // The bank holds a handle to the same storage, not a copy: one reference is t, the other the
    // bank's.
    EXPECT_EQ(t.references(), 2);
}

} // namespace
} // namespace trlx_test
