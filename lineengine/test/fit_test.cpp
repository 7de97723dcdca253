// The line response fit, its sample grid and the band-edge search.
#include "fixtures.h"
#include "frequency_response.h"
#include "line_response_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace trlx_test {
namespace {

using trlx::LineResponseFit;
using trlx::RealMatrix;

// Without poles the fit consists of its constant terms alone, so these must equal the model's
// zero-frequency matrices exactly, in all four entries of the 2 x 2 case.
TEST(LineResponseFit, LosslessLineIsOrderZeroWithTheZeroFrequencyResponses) {
    DataHandle const data = fromPacked(2, 1.0, {3.1e-7, 6e-8, 3.1e-7}, {1.2e-10, -2e-11, 1.2e-10});
    LineResponseFit const fit(*data->model, 1e-9);
    EXPECT_EQ(fit.order, 0);
    EXPECT_TRUE(fit.admittanceResidues.empty());
    EXPECT_TRUE(fit.propagationResidues.empty());
    EXPECT_EQ(fit.admittancePoles.rows(), 0);
    EXPECT_EQ(fit.propagationPoles.rows(), 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(fit.admittanceInf[k], data->model->dcCharAdmittance[k]);
        EXPECT_EQ(fit.propagationInf[k], data->model->dcPropagation[k]);
    }
    EXPECT_TRUE(trlx::fitIsUsable(fit));
}

// The vectors are packed lower triangles: for n = 2 the order is (0,0), (1,0), (1,1), so {5.0,
// 0.5, 4.0} puts 5 and 4 on the diagonal and 0.5 off it. An empty vector stands for an all-zero
// matrix.
struct LossyCase {
    char const* name;
    int n;
    std::vector<double> l, c, ro, rs;
};

std::vector<LossyCase> const csLossyCases = {
    {"single", 1, {3.1e-7}, {1.2e-10}, {5.0}, {}},
    {"single with skin", 1, {3.1e-7}, {1.2e-10}, {5.0}, {1e-3}},
    {"skin only", 1, {3.1e-7}, {1.2e-10}, {}, {1e-3}},
    {"coupled", 2, {3.1e-7, 6e-8, 3.1e-7}, {1.2e-10, -2e-11, 1.2e-10}, {5.0, 0.5, 4.0}, {}},
    {"coupled with skin",
     2,
     {3.1e-7, 6e-8, 3.1e-7},
     {1.2e-10, -2e-11, 1.2e-10},
     {5.0, 0.5, 4.0},
     {1e-3, 0.0, 1e-3}},
};

// At zero frequency each pole contributes its whole residue, so the constant term plus the sum of
// the residues has to give the model's own response there. This is checked entry by entry for both
// the admittance and the propagation.
TEST(LineResponseFit, LossyFitsReproduceTheZeroFrequencyResponses) {
    for (LossyCase const& k : csLossyCases) {
        SCOPED_TRACE(k.name);
        DataHandle const data = fromPacked(k.n, 1.0, k.l, k.c, k.ro, {}, k.rs);
        trlx::LineModel& model = *data->model;
        LineResponseFit const fit(model, 3e-10);
        // A wrong order ends the whole test here, before the loops below use it to index the
        // residues.
        ASSERT_EQ(fit.order, 7);
        EXPECT_TRUE(trlx::fitIsUsable(fit));
        trlx::ComplexMatrix const yc0 = trlx::characteristicAdmittance(model, 0.0);
        trlx::ComplexMatrix const h0 = trlx::delayFreePropagation(model, 0.0);
        for (int e = 0; e < k.n * k.n; ++e) {
            double y = fit.admittanceInf[e];
            double h = fit.propagationInf[e];
            for (int j = 0; j < fit.order; ++j) {
                y += fit.admittanceResidues[static_cast<std::size_t>(j)][e];
                h += fit.propagationResidues[static_cast<std::size_t>(j)][e];
            }
            // An off-diagonal entry can be much smaller than the diagonal, so the tolerance is
            // relative to the larger of the entry and entry (0,0) rather than to the entry alone.
            double const scaleY = std::max(std::fabs(yc0[e].real()), std::fabs(yc0[0].real()));
            double const scaleH = std::max(std::fabs(h0[e].real()), std::fabs(h0[0].real()));
            EXPECT_NEAR(y, yc0[e].real(), 1e-12 * scaleY) << e;
            EXPECT_NEAR(h, h0[e].real(), 1e-12 * scaleH) << e;
        }
        // The admittance residues must be symmetric to the last bit, not just within a tolerance.
        // For n = 1 there is no pair to compare.
        for (int j = 0; j < fit.order; ++j) {
            RealMatrix const& r = fit.admittanceResidues[static_cast<std::size_t>(j)];
            for (int a = 0; a < k.n; ++a) {
                for (int b = 0; b < a; ++b) {
                    EXPECT_EQ(r(a, b), r(b, a));
                }
            }
        }
    }
}

// The two rise times are a factor of 1000 apart. The admittance poles must be identical in every
// case; the propagation poles may differ only where rs is given, because the rise time acts
// through the cap on the propagation band edge.
TEST(LineResponseFit, RiseTimeMattersOnlyWithFrequencyDependentLoss) {
    for (LossyCase const& k : csLossyCases) {
        SCOPED_TRACE(k.name);
        DataHandle const data = fromPacked(k.n, 1.0, k.l, k.c, k.ro, {}, k.rs);
        LineResponseFit const fast(*data->model, 1e-11);
        LineResponseFit const slow(*data->model, 1e-8);
        bool const frequencyLoss = !k.rs.empty();
        for (int j = 0; j < 7; ++j) {
            EXPECT_EQ(fast.admittancePoles[j], slow.admittancePoles[j]);
        }
        // One differing pole is enough to clear the flag, so the lossy-with-skin cases need not
        // move all seven.
        bool samePropagation = true;
        for (int j = 0; j < 7; ++j) {
            samePropagation =
                samePropagation && fast.propagationPoles[j] == slow.propagationPoles[j];
        }
        EXPECT_EQ(samePropagation, !frequencyLoss);
    }
}

TEST(LineResponseFit, GridRunsFromZeroToTheBandEdgeCrowdedTowardZero) {
    RealMatrix s(56, 1);
    trlx::fillFitGrid(s, 2e10);
    EXPECT_EQ(s[0], 0.0);
    // Neighbouring doubles near 2e10 are about 3.8e-6 apart, so this tolerance allows an error of
    // only two such steps.
    EXPECT_NEAR(s[55], 2e10, 1e-5);
    EXPECT_NEAR(s[1] / 2e10, 1.83e-5, 0.01e-5);
    EXPECT_NEAR(s[10] / 2e10, 7.51e-4, 0.01e-4);
    // The middle of the 56 points lies at only 0.7 percent of the band edge, and point 50 at 14
    // percent.
    EXPECT_NEAR(s[28] / 2e10, 7.24e-3, 0.01e-3);
    EXPECT_NEAR(s[50] / 2e10, 0.142, 0.001);
    EXPECT_NEAR(s[54] / 2e10, 0.548, 0.001);
    for (int i = 1; i < 56; ++i) {
        EXPECT_GT(s[i], s[i - 1]);
    }
}

// The lambdas ignore the model, so the outcome depends only on the start frequency and the curve.
// The search moves by factors of two, which are exact in binary, so the results can be compared
// with EXPECT_EQ: 3 * 2^100, 1 / 2 and an unmoved 7.
TEST(BandEdge, SearchMovesOneWayOnly) {
    DataHandle const data = fromPacked(1, 1.0, {3.1e-7}, {1.2e-10}, {5.0});
    trlx::LineModel const& model = *data->model;
    // Every octave changes as much as the largest change: doubled in all 100 steps.
    double const rising = trlx::findSettlingFrequency(
        model, 3.0, 0.025, 0.05, [](trlx::LineModel const&, double x) { return x; });
    EXPECT_EQ(rising, 3.0 * std::ldexp(1.0, 100));
    // Flat above 1: halved once, may not double back.
    double const settled = trlx::findSettlingFrequency(
        model, 1.0, 0.025, 0.05, [](trlx::LineModel const&, double x) { return std::min(x, 1.0); });
    EXPECT_EQ(settled, 0.5);
    // A constant response: 0 / 0 satisfies neither test.
    double const constant = trlx::findSettlingFrequency(
        model, 7.0, 0.025, 0.05, [](trlx::LineModel const&, double) { return 2.0; });
    EXPECT_EQ(constant, 7.0);
}

// Rebuilds the expected band edge from the separate searches and compares it exactly, for a slow
// and a very fast rise time.
TEST(BandEdge, PropagationCapOnlyWithFrequencyDependentLoss) {
    struct Case {
        char const* name;
        std::vector<double> ro, rs;
    };
    for (Case const& k : {Case{"DC loss only", {5.0}, {}}, Case{"skin only", {}, {1e-3}},
                          Case{"both", {5.0}, {1e-3}}}) {
        SCOPED_TRACE(k.name);
        DataHandle const data = fromPacked(1, 1.0, {3.1e-7}, {1.2e-10}, k.ro, {}, k.rs);
        trlx::LineModel const& m = *data->model;
        // This is the edge without any cap, with the search started at the model's mean velocity.
        double const w = trlx::findSettlingFrequency(m, m.meanVelocity, 0.025, 0.05,
                                                     trlx::averagedPropagationRe);
        for (double rise : {1e-9, 1e-12}) {
            double expected = w;
            // Without frequency-dependent loss the rise time plays no part, and w is expected for
            // both values.
            if (m.hasFrequencyLoss) {
                double cap = 6.28 / rise;
                // For a rise time of 1e-9 the cap is 6.28e9, for 1e-12 it is 6.28e12. With DC loss
                // present it is raised, where needed, to the frequency at which the DC-loss
                // response settles, so a slow rise time cannot cut that part off.
                if (!m.noDcLoss) {
                    cap = std::max(cap, trlx::findSettlingFrequency(m, m.meanVelocity, 0.025, 0.05,
                                                                    trlx::averagedPropagationDcRe));
                }
                expected = std::min(w, cap);
            }
            EXPECT_EQ(trlx::propagationBandEdge(m, 0.025, 0.05, rise), expected) << rise;
        }
        // Written out without the model's flags, so a wrong hasFrequencyLoss or noDcLoss cannot
        // mislead the expectation and the engine alike.
        if (k.ro.empty()) {
            EXPECT_EQ(trlx::propagationBandEdge(m, 0.025, 0.05, 1e-9), std::min(w, 6.28e9));
        }
    }
}

} // namespace
} // namespace trlx_test
