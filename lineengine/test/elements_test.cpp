// The DC and AC elements: stamp pattern and sums, terminated lines against closed forms and a
// black-box ngspice run, and the table model against the constant model.
#include "ac_element.h"
#include "dc_element.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace trlx_test;

struct DcStamp {
    double** rows = nullptr;
    int size = 0;
};

DcStamp dcStamp(TrlxData* data) {
    trlx::createDcTlElement(data);
    DcStamp s;
    trlx::getDcTrlxStamp(&s.rows, data);
    s.size = 2 * data->conductors + 2;
    return s;
}

TEST(DcElement, SingleLinePatternAndSums) {
    std::string message;
    DataHandle const data = fromFile(fixture("single_lossy.rlgc"), 1, 1.0, message);
    ASSERT_EQ(message, "");
    DcStamp const s = dcStamp(data.get());
    double const a = data->model->dcSelfAdmittance(0, 0);
    double const b = data->model->dcTransferAdmittance(0, 0);
    double const expected[4][4] = {{a, -a, b, -b}, {-a, a, -b, b}, {b, -b, a, -a}, {-b, b, -a, a}};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(s.rows[i][j], expected[i][j]) << i << ", " << j;
        }
    }
}

TEST(DcElement, CoupledLineStampSumsToZeroAndReferencesCarryTheReturnCurrent) {
    std::string message;
    DataHandle const data = fromFile(fixture("coupled.rlgc"), 2, 1.0, message);
    ASSERT_EQ(message, "");
    DcStamp const s = dcStamp(data.get());
    for (int i = 0; i < s.size; ++i) {
        double row = 0.0;
        double col = 0.0;
        for (int j = 0; j < s.size; ++j) {
            row += s.rows[i][j];
            col += s.rows[j][i];
        }
        EXPECT_NEAR(row, 0.0, 1e-14);
        EXPECT_NEAR(col, 0.0, 1e-14);
    }
    // A rebuilt element has the same stamp in new storage.
    std::vector<double> const firstRow(s.rows[0], s.rows[0] + s.size);
    DcStamp const rebuilt = dcStamp(data.get());
    for (int j = 0; j < s.size; ++j) {
        EXPECT_EQ(rebuilt.rows[0][j], firstRow[static_cast<std::size_t>(j)]);
    }
    double* currents = nullptr;
    double const equal[] = {0.7, 0.7, 0.7, 0.7, 0.7, 0.7};
    trlx::getDcTrlxCurrent(data.get(), equal, &currents);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(currents[i], 0.0, 1e-14);
    }
    double const v[] = {1.0, -0.5, 0.2, 0.3, 0.1, -0.4};
    double* again = nullptr;
    trlx::getDcTrlxCurrent(data.get(), v, &again);
    EXPECT_EQ(again, currents); // the same array, overwritten
    EXPECT_NEAR(currents[2], -(currents[0] + currents[1]), 1e-14);
    EXPECT_NEAR(currents[5], -(currents[3] + currents[4]), 1e-14);
    // Only voltages relative to each end's reference count.
    double const shifted[] = {2.0, 0.5, 1.2, 1.3, 1.1, 0.6};
    std::vector<double> const first(currents, currents + 6);
    trlx::getDcTrlxCurrent(data.get(), shifted, &again);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(currents[i], first[static_cast<std::size_t>(i)], 1e-14);
    }
}

// A DC stamp as complex rows, for the termination helper.
std::pair<Complex, Complex> terminatedDc(TrlxData* data, double rs, double rl) {
    DcStamp const s = dcStamp(data);
    std::vector<Complex> values(16);
    std::vector<Complex const*> rows(4);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            values[static_cast<std::size_t>(4 * i + j)] = s.rows[i][j];
        }
        rows[static_cast<std::size_t>(i)] = values.data() + 4 * i;
    }
    return terminatedSingle(rows.data(), rs, rl);
}

TEST(DcElement, TerminatedLinesAgainstClosedForms) {
    std::string message;
    DataHandle const lossy = fromFile(fixture("single_lossy.rlgc"), 1, 1.0, message);
    auto const [va, vb] = terminatedDc(lossy.get(), 50.0, 50.0);
    EXPECT_NEAR(va.real(), 0.523802260, 1e-8);
    EXPECT_NEAR(vb.real(), 0.476183224, 1e-8);
    // The lossless line, matched: 0.5 exp(-k tau) with k tau = 1e-7. Y11 and Y12 are
    // Yc (1 + h^2) / (1 - h^2) and -2 h Yc / (1 - h^2) with 1 - h^2 = 2e-7: the cancellation costs
    // about seven of the sixteen digits, hence 2e-9.
    DataHandle const lossless = fromFile(fixture("single_lossless.rlgc"), 1, 1.0, message);
    auto const [ma, mb] = terminatedDc(lossless.get(), 50.0, 50.0);
    EXPECT_NEAR(mb.real(), 0.5 * std::exp(-1e-7), 2e-9);
    EXPECT_NEAR(ma.real(), 0.5, 2e-9);
}

struct AcStamp {
    Complex** rows = nullptr;
    int size = 0;
};

AcStamp acStamp(TrlxData* data, double f) {
    AcStamp s;
    trlx::getAcTrlxStamp(&s.rows, data, f);
    s.size = 2 * data->conductors + 2;
    return s;
}

TEST(AcElement, StampSumsAndAgreementWithDcAtZeroFrequency) {
    std::string message;
    DataHandle const data = fromFile(fixture("coupled.rlgc"), 2, 1.0, message);
    ASSERT_EQ(message, "");
    trlx::createAcTlElement(data.get());
    Complex* currents = nullptr;
    Complex const v[6] = {1.0, Complex(0, 1), 0.5, 2.0, 0.0, -1.0};
    trlx::getAcTrlxCurrent(data.get(), v, &currents);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(currents[i], Complex(0.0, 0.0)); // before any stamp query
    }
    Complex** first = nullptr;
    for (double f : {1.0, 1e6, 1e9}) {
        SCOPED_TRACE(f);
        AcStamp const s = acStamp(data.get(), f);
        if (first == nullptr) {
            first = s.rows;
        }
        EXPECT_EQ(s.rows, first); // same rows at every frequency
        double scale = 0.0;
        for (int i = 0; i < s.size; ++i) {
            scale = std::max(scale, std::abs(s.rows[i][i]));
        }
        for (int i = 0; i < s.size; ++i) {
            Complex row = 0.0;
            Complex col = 0.0;
            for (int j = 0; j < s.size; ++j) {
                row += s.rows[i][j];
                col += s.rows[j][i];
            }
            EXPECT_LT(std::abs(row), 1e-13 * scale);
            EXPECT_LT(std::abs(col), 1e-13 * scale);
        }
        Complex const equal[6] = {Complex(1, 2), Complex(1, 2), Complex(1, 2),
                                  Complex(1, 2), Complex(1, 2), Complex(1, 2)};
        trlx::getAcTrlxCurrent(data.get(), equal, &currents);
        for (int i = 0; i < 6; ++i) {
            EXPECT_LT(std::abs(currents[i]), 1e-13 * scale);
        }
    }
    // The current query uses the last stamp (1 GHz here).
    trlx::getAcTrlxCurrent(data.get(), v, &currents);
    Complex expected = 0.0;
    for (int j = 0; j < 6; ++j) {
        expected += first[0][j] * v[j];
    }
    EXPECT_LT(std::abs(currents[0] - expected), 1e-15 * std::abs(expected));

    AcStamp const zero = acStamp(data.get(), 0.0);
    DcStamp const dc = dcStamp(data.get());
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            EXPECT_EQ(zero.rows[i][j], Complex(dc.rows[i][j], 0.0));
        }
    }
    trlx::createAcTlElement(data.get()); // a rebuilt element starts from zeros again
    trlx::getAcTrlxCurrent(data.get(), v, &currents);
    EXPECT_EQ(currents[0], Complex(0.0, 0.0));
    trlx::deleteAcTlElement(data.get());
    EXPECT_FALSE(data->acElement);
}

TEST(AcElement, LossySingleLineAgainstNgspice) {
    // ngspice (LTRA, black box); the engine raises G to its 5.8e-7 S/m minimum, which LTRA
    // cannot model (G must be 0 with R): the difference, about G Z0 length / 2 = 1.5e-5, sets
    // the 1e-4 tolerance.
    //   V1 in 0 DC 1 AC 1
    //   R1 in a 50
    //   O1 a 0 b 0 lmod
    //   R2 b 0 50
    //   .model lmod ltra R=5 L=3.1e-7 C=1.2e-10 LEN=1
    //   .ac lin 1 <f> <f>   (print vr(a) vi(a) vr(b) vi(b))
    struct Point {
        double f;
        Complex va;
        Complex vb;
    };
    Point const points[] = {
        {1e6, {5.237980592356e-01, -5.98250736599e-04}, {4.758407572096e-01, -1.82466895471e-02}},
        {1e8, {5.062905533239e-01, 1.023067066495e-03}, {-3.66803830170e-01, 3.032839151472e-01}},
        {1e9, {5.031907954956e-01, 3.292919496443e-03}, {3.864848189759e-01, -2.77815370182e-01}},
    };
    std::string message;
    DataHandle const data = fromFile(fixture("single_lossy.rlgc"), 1, 1.0, message);
    ASSERT_EQ(message, "");
    trlx::createAcTlElement(data.get());
    for (Point const& p : points) {
        SCOPED_TRACE(p.f);
        AcStamp const s = acStamp(data.get(), p.f);
        auto const [va, vb] = terminatedSingle(s.rows, 50.0, 50.0);
        EXPECT_LT(std::abs(va - p.va), 1e-4);
        EXPECT_LT(std::abs(vb - p.vb), 1e-4);
    }
}

double maxDifference(AcStamp const& a, AcStamp const& b, double& scale) {
    double diff = 0.0;
    scale = 0.0;
    for (int i = 0; i < a.size; ++i) {
        for (int j = 0; j < a.size; ++j) {
            diff = std::max(diff, std::abs(a.rows[i][j] - b.rows[i][j]));
            scale = std::max(scale, std::abs(b.rows[i][j]));
        }
    }
    return diff;
}

TEST(AcElement, TableModelOfExactTablesEqualsTheConstantModel) {
    // The tables of coupled.tbl follow R = 5 + 1e-3 sqrt(f) and G = Go + 1e-14 f exactly, with
    // constant L and C: at the tabulated frequencies the strict table model looks up exactly what
    // the constant model computes.
    char* message = nullptr;
    TrlxData* raw = nullptr;
    trlx::createTrlxDataTableFile(&message, &raw, 2, 1.0, fixture("coupled.tbl").c_str(), 0, 0.0);
    DataHandle const table(raw);
    ASSERT_EQ(message, nullptr) << message;
    DataHandle const constant =
        fromPacked(2, 1.0, {3.1e-7, 6e-8, 3.1e-7}, {1.2e-10, -2e-11, 1.2e-10}, {5, 0, 5},
                   {1e-6, -1e-7, 1e-6}, {1e-3, 0, 1e-3}, {1e-14, 0, 1e-14});
    trlx::createAcTlElement(table.get());
    trlx::createAcTlElement(constant.get());
    for (double f : {0.0, 1e6, 1e8}) {
        SCOPED_TRACE(f);
        AcStamp const a = acStamp(table.get(), f);
        AcStamp const b = acStamp(constant.get(), f);
        double scale = 0.0;
        double const difference = maxDifference(a, b, scale);
        EXPECT_GT(scale, 0.0);
        EXPECT_LT(difference, 1e-12 * scale);
    }
    // Between the points the strict model interpolates its R table linearly while the constant
    // model follows sqrt(f): the table branch is taken.
    {
        AcStamp const a = acStamp(table.get(), 1e7);
        AcStamp const b = acStamp(constant.get(), 1e7);
        double scale = 0.0;
        EXPECT_GT(maxDifference(a, b, scale), 1e-6 * scale);
    }
    // Relaxed constant tables: the model of the same constants at every frequency.
    double const f2[] = {0.0, 1e9};
    double const l0[] = {3.1e-7, 6e-8, 3.1e-7}, c0[] = {1.2e-10, -2e-11, 1.2e-10};
    double const r0[] = {5, 0, 5}, g0[] = {1e-6, -1e-7, 1e-6};
    double const* L[] = {l0, l0};
    double const* C[] = {c0, c0};
    double const* R[] = {r0, r0};
    double const* G[] = {g0, g0};
    trlx::createTrlxDataTable(&message, &raw, 2, 1.0, 2, f2, L, 2, f2, C, 2, f2, R, 2, f2, G, 1,
                              0.0);
    DataHandle const relaxed(raw);
    ASSERT_EQ(message, nullptr) << message;
    DataHandle const plain = fromPacked(2, 1.0, {3.1e-7, 6e-8, 3.1e-7}, {1.2e-10, -2e-11, 1.2e-10},
                                        {5, 0, 5}, {1e-6, -1e-7, 1e-6});
    trlx::createAcTlElement(relaxed.get());
    trlx::createAcTlElement(plain.get());
    for (double f : {0.0, 3e5, 2e7, 5e9}) {
        SCOPED_TRACE(f);
        AcStamp const a = acStamp(relaxed.get(), f);
        AcStamp const b = acStamp(plain.get(), f);
        double scale = 0.0;
        double const difference = maxDifference(a, b, scale);
        EXPECT_GT(scale, 0.0);
        EXPECT_LT(difference, 1e-12 * scale);
    }
}

} // namespace
