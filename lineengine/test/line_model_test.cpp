// The line model: loss adjustment, the zero-frequency two-port against the closed forms of a
// uniform line, the lossless modes of a coupled pair, and the model built from frequency tables.
#include "fixtures.h"
#include "line_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace trlx_test;
using trlx::RealMatrix;

double relative(double a, double b) {
    return std::fabs(a - b) / std::fabs(b);
}

TEST(LineModel, LossyLineGetsTheMinimumConductanceAndTheDcTwoPort) {
    std::string message;
    DataHandle const data = fromFile(fixture("single_lossy.rlgc"), 1, 1.0, message);
    ASSERT_EQ(message, "");
    trlx::LineModel const& m = *data->model;
    // min(0.0003 Ro C / L, 0.0003 / (Ro length^2)) = 0.0003 * 5 * 1.2e-10 / 3.1e-7.
    EXPECT_DOUBLE_EQ(m.Go(0, 0), 5.806451612903225e-7);
    EXPECT_DOUBLE_EQ(data->Go(0, 0), 5.806451612903225e-7); // shared with the line data
    EXPECT_FALSE(m.lossless);
    EXPECT_FALSE(m.noDcLoss);
    EXPECT_FALSE(m.hasFrequencyLoss);
    EXPECT_LT(relative(m.dcSelfAdmittance(0, 0), 0.20000019355), 1e-9);
    EXPECT_LT(relative(m.dcTransferAdmittance(0, 0), -0.19999990323), 1e-9);
    // The scalar forms Yc (1 + h^2) / (1 - h^2) and -2 h Yc / (1 - h^2).
    double const g = m.Go(0, 0);
    double const yc = std::sqrt(g / 5.0);
    double const h = std::exp(-std::sqrt(g * 5.0));
    EXPECT_LT(relative(m.dcSelfAdmittance(0, 0), yc * (1 + h * h) / (1 - h * h)), 1e-9);
    EXPECT_LT(relative(m.dcTransferAdmittance(0, 0), -2 * h * yc / (1 - h * h)), 1e-9);
    EXPECT_DOUBLE_EQ(m.modeVectors(0, 0) * m.modeVectorsInv(0, 0), 1.0);
}

TEST(LineModel, LosslessLineGetsLossesProportionalToItsMatrices) {
    DataHandle const data = fromPacked(1, 1.0, {2.5e-7}, {1e-10});
    trlx::LineModel const& m = *data->model;
    EXPECT_TRUE(m.lossless);
    EXPECT_TRUE(m.noDcLoss);
    EXPECT_FALSE(m.hasFrequencyLoss);
    // k = 1e-7 / 5 ns = 20.
    EXPECT_DOUBLE_EQ(m.Ro(0, 0), 5e-6);
    EXPECT_DOUBLE_EQ(m.Go(0, 0), 2e-9);
    EXPECT_EQ(m.modalDelay[0], 5e-9);
    EXPECT_DOUBLE_EQ(m.meanLosslessAdmittance, 0.02);
}

TEST(LineModel, ZeroDcLossesWithSkinLossAreRaisedPerConductor) {
    // Rs alone on conductor 0: not lossless, so its zero Ro and Go become k L and k C and the
    // minimum-conductance rule is skipped for it; conductor 1 (Ro = 4) gets k C first and then
    // the minimum min(0.0003 Ro C / L, 0.0003 / (Ro length^2)).
    DataHandle const data = fromPacked(2, 2.0, {3.1e-7, 6e-8, 3.1e-7}, {1.2e-10, -2e-11, 1.2e-10},
                                       {0, 0, 4}, {}, {1e-4, 0, 0});
    ASSERT_TRUE(data->model);
    trlx::LineModel const& m = *data->model;
    double const k = 1e-7 / (std::sqrt(3.1e-7 * 1.2e-10) * 2.0);
    EXPECT_FALSE(m.lossless);
    EXPECT_FALSE(m.noDcLoss);
    EXPECT_TRUE(m.hasFrequencyLoss);
    EXPECT_DOUBLE_EQ(m.Ro(0, 0), k * 3.1e-7);
    EXPECT_DOUBLE_EQ(m.Go(0, 0), k * 1.2e-10);
    EXPECT_EQ(m.Ro(1, 1), 4.0);
    EXPECT_DOUBLE_EQ(m.Go(1, 1), std::min(0.0003 * 4 * 1.2e-10 / 3.1e-7, 0.0003 / (4 * 4.0)));
    EXPECT_EQ(m.Ro(1, 0), 0.0); // off-diagonal elements are never changed
    EXPECT_EQ(m.Go(1, 0), 0.0);
}

TEST(LineModel, CoupledPairHasEvenAndOddModes) {
    std::string message;
    DataHandle const data = fromFile(fixture("coupled_lossless.rlgc"), 2, 1.0, message);
    ASSERT_EQ(message, "");
    ASSERT_TRUE(data->model);
    trlx::LineModel& m = *data->model;
    double const even = std::sqrt((3.1e-7 + 6e-8) * (1.2e-10 - 2e-11));
    double const odd = std::sqrt((3.1e-7 - 6e-8) * (1.2e-10 + 2e-11));
    EXPECT_NEAR(even, 6.082763e-9, 1e-15);
    EXPECT_NEAR(odd, 5.916080e-9, 1e-15);
    int const e = m.modalDelay[0] > m.modalDelay[1] ? 0 : 1;
    int const o = 1 - e;
    EXPECT_LT(relative(m.modalDelay[e], even), 1e-12);
    EXPECT_LT(relative(m.modalDelay[o], odd), 1e-12);
    // Modal vectors: even (1, 1), odd (1, -1), up to scale.
    EXPECT_NEAR(m.modeVectors(0, e) / m.modeVectors(1, e), 1.0, 1e-12);
    EXPECT_NEAR(m.modeVectors(0, o) / m.modeVectors(1, o), -1.0, 1e-12);
    EXPECT_EQ(trlx::minModalDelay(m), m.modalDelay[o]);
    m.modalDelay[o] = 1.0; // the cached value is returned without reading the delays
    EXPECT_LT(relative(trlx::minModalDelay(m), odd), 1e-12);
}

// One table: count, frequencies and packed rows, kept alive by the test.
struct Table {
    std::vector<double> f;
    std::vector<std::vector<double>> rows;
    std::vector<double const*> pointers;
    Table(std::vector<double> f_, std::vector<std::vector<double>> rows_)
        : f(std::move(f_)), rows(std::move(rows_)) {
        for (auto const& r : rows) {
            pointers.push_back(r.data());
        }
    }
    int count() const { return static_cast<int>(f.size()); }
};

struct TableModel {
    std::unique_ptr<trlx::LineModel> model;
    std::string message;
};

TableModel build(Table const& l, Table const& c, Table const& r, Table const& g, int n,
                 bool relaxed) {
    char message[500] = {};
    auto model = trlx::buildTableLineModel(
        message, sizeof message, l.count(), l.f.data(), l.pointers.data(), c.count(), c.f.data(),
        c.pointers.data(), r.count(), r.f.data(), r.pointers.data(), g.count(), g.f.data(),
        g.pointers.data(), n, 1.0, relaxed);
    return {std::move(model), message};
}

TEST(TableLineModel, FitsSkinAndDielectricCoefficients) {
    Table const l({0, 1e9}, {{3e-7}, {2.5e-7}});
    Table const c({0, 1e9}, {{1e-10}, {1e-10}});
    Table const r({0, 1e6, 4e6}, {{1}, {2}, {3}});
    Table const g({0, 1e9}, {{1e-6}, {1e-3}});
    for (bool relaxed : {false, true}) {
        SCOPED_TRACE(relaxed ? "relaxed" : "strict");
        TableModel const t = build(l, c, r, g, 1, relaxed);
        ASSERT_EQ(t.message, "");
        trlx::LineModel const& m = *t.model;
        // Strict takes L and C from the last row, relaxed from the first.
        EXPECT_EQ(m.L(0, 0), relaxed ? 3e-7 : 2.5e-7);
        EXPECT_EQ(m.C(0, 0), 1e-10);
        EXPECT_EQ(m.Ro(0, 0), 1.0);
        EXPECT_EQ(m.Go(0, 0), 1e-6); // above the minimum conductance: kept
        // (1000 * 1 + 2000 * 2) / (1000^2 + 2000^2) and (1e-3 - 1e-6) / 1e9.
        EXPECT_NEAR(m.Rs(0, 0), 0.001, 1e-18);
        EXPECT_NEAR(m.Gd(0, 0), 9.99e-13, 1e-27);
        EXPECT_TRUE(m.fromTables);
    }
    // The worked fit: resistances 1, 3, 5 at 0, 1 MHz, 4 MHz give Rs = 0.002.
    Table const r2({0, 1e6, 4e6}, {{1}, {3}, {5}});
    EXPECT_NEAR(build(l, c, r2, g, 1, false).model->Rs(0, 0), 0.002, 1e-18);
    // Relaxed: a G table from 0 S at 0 Hz to 0.5 S at 1 GHz fits Gd = 5e-10.
    Table const g2({0, 1e9}, {{0}, {0.5}});
    EXPECT_NEAR(build(l, c, r, g2, 1, true).model->Gd(0, 0), 5e-10, 1e-24);
}

TEST(TableLineModel, CausalityAndPassivityChecks) {
    Table const l({0, 1e9}, {{3e-7}, {2.5e-7}});
    Table const c({0, 1e9}, {{1e-10}, {1e-10}});
    Table const r({0, 1e6}, {{1}, {2}});
    Table const g({0, 1e9}, {{1e-6}, {1e-3}});
    Table const flatR({0, 1e6}, {{1}, {1}});
    Table const badL({0, 1e9}, {{-3e-7}, {-2.5e-7}});
    Table const badC({0, 1e9}, {{-1e-10}, {-1e-10}});
    Table const zeroR({0, 1e6}, {{0}, {2}});
    Table const zeroG({0, 1e9}, {{0}, {1e-3}});
    Table const fallingG({0, 1e9}, {{1e-3}, {1e-6}});
    struct Case {
        Table const* l;
        Table const* c;
        Table const* r;
        Table const* g;
        bool relaxed;
        char const* message;
    };
    Case const cases[] = {
        {&l, &c, &flatR, &g, false, "Error: Non-passive resistance table R(f)."},
        {&l, &c, &flatR, &g, true, ""}, // relaxed accepts Rs = 0
        {&badL, &badC, &r, &g, false, "Error: Non-causal capacitance table C(f)."},
        {&badL, &c, &r, &g, false, "Error: Non-causal inductance table L(f)."},
        {&l, &c, &zeroR, &g, false, "Error: Non-passive data in resistance table R(f)."},
        {&l, &c, &r, &zeroG, false, "Error: Non-passive data in conductance table G(f)."},
        {&l, &c, &zeroR, &zeroG, true, ""},
        {&l, &c, &r, &fallingG, false, "Error: Non-passive conductance table G(f)."},
        {&l, &c, &r, &fallingG, true, ""}, // relaxed clears the negative Gd
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.message);
        TableModel const t = build(*k.l, *k.c, *k.r, *k.g, 1, k.relaxed);
        EXPECT_EQ(t.message, k.message);
        ASSERT_TRUE(t.model); // the model exists whatever the outcome
    }
}

TEST(TableLineModel, RelaxedFormClearsAConductanceWithANegativeDiagonal) {
    Table const l({0}, {{3.1e-7, 6e-8, 3.1e-7}});
    Table const c({0}, {{1.2e-10, -2e-11, 1.2e-10}});
    Table const r({0, 1e6}, {{5, 0, 5}, {6, 0, 6}});
    // Go's second diagonal is negative: the whole of Go is cleared, and the dielectric fit then
    // uses the table values themselves.
    Table const g({0, 1e8}, {{1e-6, -1e-7, -1e-6}, {2e-6, -1e-7, 2e-6}});
    TableModel const t = build(l, c, r, g, 2, true);
    ASSERT_EQ(t.message, "");
    trlx::LineModel const& m = *t.model;
    EXPECT_NEAR(m.Gd(0, 0), 2e-14, 1e-28);
    EXPECT_NEAR(m.Gd(1, 0), -1e-15, 1e-29);
    EXPECT_DOUBLE_EQ(m.Rs(0, 0), 1e-3);
    // Go comes back only through the minimum losses (diagonal), not from the table.
    EXPECT_EQ(m.Go(1, 0), 0.0);
    EXPECT_GT(m.Go(0, 0), 0.0);
}

} // namespace
