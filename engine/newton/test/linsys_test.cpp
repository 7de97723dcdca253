#include "voltaic/newton/linsys.h"

#include "ija_fixture.h"
#include "recording_matrix.h"
#include "voltaic/matrix/bsmp.h"
#include "voltaic/newton/internal_error.h"
#include "voltaic_test/capture.h"

#include "osprey/event/transmitter.h"
#include "osprey/options.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using newton_test::recording_matrix;
using voltaic::solver::linsys;

// A 2 x 2 Sparse-based solver matrix holding the diagonal, where the pole analysis loads G.
struct diagonal_pattern {
    diagonal_pattern() {
        m.insert_element(1, 1, 0.0);
        m.insert_element(2, 2, 0.0);
        m.assemble();
        m.preorder();
    }
    voltaic::matrix::bsmp m{true};
};

class Linsys : public ::testing::Test {
protected:
    void SetUp() override {
        auto& o = osprey::options::instance();
        o.set_option_as<bool>("cml::matrix_testing", false);
        o.set_option_as<std::string>("cml::matrix_dump_format", "");
    }
};

TEST_F(Linsys, WithoutAMatrixItHasNoSizeAndRefusesToSolve) {
    linsys ls;
    EXPECT_EQ(ls.size(), 0U);
    double x[2] = {0, 1};
    EXPECT_THROW(ls.solve(x), voltaic::solver::internal_error);
    ls.setup_plusone(); // allowed without a matrix: arrays of 1 and 2 entries
    ls.load_plusone_rowvec(3, 2.5);
    EXPECT_EQ(ls.plusone_row[1], 2.5);
    EXPECT_EQ(ls.plusone_row_index, 3);
}

TEST_F(Linsys, AnUnchangedMatrixIsFactoredOnceAndClearJacMakesTheNextSolveFactor) {
    recording_matrix m(2);
    m.at(1, 1) = 2.0;
    m.at(2, 2) = 4.0;
    linsys ls;
    ls.jacobian = &m;
    EXPECT_EQ(ls.size(), 2U);
    double x[3] = {0.0, 2.0, 8.0};
    ls.solve(x);
    double y[3] = {0.0, 4.0, 4.0};
    ls.solve(y);
    EXPECT_EQ(m.factorisations, 1);
    EXPECT_DOUBLE_EQ(x[1], 1.0);
    EXPECT_DOUBLE_EQ(x[2], 2.0);
    EXPECT_DOUBLE_EQ(y[2], 1.0);

    ls.clear_jac();
    EXPECT_EQ(m.state, 4);
    m.at(1, 1) = 1.0;
    m.at(2, 2) = 1.0;
    double z[3] = {0.0, 3.0, 5.0};
    ls.solve(z);
    EXPECT_EQ(m.factorisations, 2);
    EXPECT_DOUBLE_EQ(z[2], 5.0);
}

TEST_F(Linsys, ReuseModeSolvesWithTheHeldFactorsAndNeverFactors) {
    recording_matrix m(1);
    m.at(1, 1) = 2.0;
    linsys ls;
    ls.jacobian = &m;
    double x[2] = {0.0, 2.0};
    ls.solve(x); // factors 2
    ls.factor_mode = 2;
    m.state = 4;
    m.at(1, 1) = 100.0; // new values are not factored in mode 2
    double y[2] = {0.0, 2.0};
    ls.solve(y);
    EXPECT_DOUBLE_EQ(y[1], 1.0);
    EXPECT_EQ(ls.factorize(), 0); // mode 2: nothing happens, not even the check of the kind
    double z[2] = {0.0, 1.0};
    std::int32_t markers[2] = {0, 1};
    ls.solve(z, markers);
    ls.solve_adjoint(z);
    EXPECT_EQ(m.factorisations, 1);
    EXPECT_EQ(m.partial_factorisations, 0);
    EXPECT_TRUE(m.partial_flags.empty());
    EXPECT_EQ(m.partial_solves, 1);
}

TEST_F(Linsys, PartialSolvePassesTheMarkersAndFactorsThoseRows) {
    recording_matrix m(3);
    linsys ls;
    ls.jacobian = &m;
    std::int32_t markers[4] = {0, 1, 0, 1};
    double x[4] = {};
    ls.solve(x, markers);
    EXPECT_EQ(m.partial_flags, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(m.partial_factorisations, 1);
    EXPECT_EQ(m.partial_solves, 1);
}

TEST_F(Linsys, FactorizeNeedsASparseBasedMatrix) {
    recording_matrix m(1);
    linsys ls;
    ls.jacobian = &m;
    EXPECT_THROW((void)ls.factorize(), voltaic::solver::internal_error);
    EXPECT_THROW((void)ls.refactorize(), voltaic::solver::internal_error);

    voltaic::matrix::bsmp b(true);
    b.insert_element(1, 1, 2.0);
    b.insert_element(2, 2, 4.0);
    b.insert_element(1, 2, 1.0);
    b.assemble();
    b.preorder();
    ls.jacobian = &b;
    EXPECT_EQ(ls.refactorize(), 0);
    ls.clear_jac();
    *b.find_element(1, 1, false) = 1.0;
    *b.find_element(2, 2, false) = 2.0;
    *b.find_element(1, 2, false) = 1.0;
    EXPECT_EQ(ls.factorize(), 0);
    double x[3] = {0.0, 3.0, 4.0};
    ls.solve_only(x);
    EXPECT_DOUBLE_EQ(x[2], 2.0);
    EXPECT_DOUBLE_EQ(x[1], 1.0);
}

TEST_F(Linsys, SetupPartialTurnsRowsThatPassTheDiagonalTestIntoUnitRows) {
    recording_matrix m(3);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
            m.at(r, c) = 10.0 * r + c;
    m.off_diagonal.insert(2);
    linsys ls;
    ls.jacobian = &m;
    ls.setup_partial({1, 2});
    EXPECT_EQ(m.at(1, 1), 1.0);
    EXPECT_EQ(m.at(1, 2), 0.0);
    EXPECT_EQ(m.at(1, 3), 0.0);
    EXPECT_EQ(m.at(2, 1), 21.0); // the diagonal test failed: unchanged
    EXPECT_EQ(m.at(3, 3), 33.0); // not listed
}

TEST_F(Linsys, BorderedCorrectionSolvesForTheExtraUnknown) {
    recording_matrix m(2);
    m.at(1, 1) = 2.0;
    m.at(2, 2) = 4.0;
    linsys ls;
    ls.jacobian = &m;
    m.lu();
    // [A u; c' 0] [x; t] = [b; -d] with A = diag(2, 4), u = (2, 4), b = (2, 4), c = (1, 1),
    // d = 2: x = (-1, -1), t = 2 (A x + u t = b, c.x = -d). The caller passes A^-1 b = (1, 1).
    double x[3] = {0.0, 1.0, 1.0};
    double y[3] = {0.0, 2.0, 4.0};
    double const t = ls.solve_plus_one(x, y, {{1U, 1.0}, {2U, 1.0}}, 2.0);
    EXPECT_DOUBLE_EQ(t, 2.0);
    EXPECT_DOUBLE_EQ(x[1], -1.0);
    EXPECT_DOUBLE_EQ(x[2], -1.0);
    EXPECT_DOUBLE_EQ(y[1], 1.0); // the column comes back solved

    // c meets y only where y is 0: c.y = 0, t is not finite, and x is never changed where
    // y is exactly 0.
    double x2[3] = {0.0, 1.0, 1.0};
    double y2[3] = {0.0, 2.0, 0.0};
    double const t2 = ls.solve_plus_one(x2, y2, {{2U, 1.0}}, 1.0);
    EXPECT_FALSE(std::isfinite(t2));
    EXPECT_EQ(x2[2], 1.0);
}

TEST_F(Linsys, OneComplexPoleOfARotationWithItsResidues) {
    // G = I, C = [[0, 1], [-1, 0]]: G^-1 C has the eigenvalues +i and -i. The kept pole is
    // 1/(+i) = -i (re 0, im -1, modulus 1); the residue at each row is the diagonal of the
    // eigenprojector of +i, 1/2 [[1, -i], [i, 1]], whatever the eigenvectors' scaling.
    auto gl = newton_test::make_ija(2, {{1, 1, 1.0}, {2, 2, 1.0}});
    auto gnl = newton_test::make_ija(2, {});
    auto cl = newton_test::make_ija(2, {{1, 2, 1.0}, {2, 1, -1.0}});
    auto cnl = newton_test::make_ija(2, {});
    diagonal_pattern b;
    linsys ls;
    ls.jacobian = &b.m;
    ls.qr_val_mat(*gl, *gnl, *cl, *cnl);
    ASSERT_EQ(ls.eigen_real.size, 2);

    ls.extract_complex_poles(1.0, 1.0);
    ASSERT_EQ(ls.poles.size(), 1U);
    EXPECT_NEAR(ls.poles[0]->re, 0.0, 1e-12);
    EXPECT_NEAR(ls.poles[0]->im, -1.0, 1e-12);
    EXPECT_NEAR(ls.poles[0]->modulus, 1.0, 1e-12);
    EXPECT_EQ(ls.poles[0]->index, 0);

    ls.compute_residues(*gl, *gnl, {1, 2});
    ASSERT_EQ(ls.residues.rows, 2);
    ASSERT_EQ(ls.residues.cols, 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(ls.residues.get(0, k), 0.5, 1e-12) << k;
        EXPECT_NEAR(ls.residues.get(1, k), 0.0, 1e-12) << k;
    }

    // The same pair above the frequency limit (1/(2 pi) Hz is the pole's own frequency), or
    // with a ratio bound of 0, is dropped with its partner.
    ls.extract_complex_poles(1.0, 0.15);
    EXPECT_TRUE(ls.poles.empty());
    ls.extract_complex_poles(0.0, 1.0);
    EXPECT_TRUE(ls.poles.empty());
}

TEST_F(Linsys, RealEigenvaluesGiveNoPolesAndTheListingShowsEachEigenvalue) {
    auto gl = newton_test::make_ija(2, {{1, 1, 1.0}, {2, 2, 2.0}});
    auto gnl = newton_test::make_ija(2, {});
    auto cl = newton_test::make_ija(2, {{1, 1, 3.0}, {2, 2, 8.0}});
    auto cnl = newton_test::make_ija(2, {{1, 1, 1.0}});
    diagonal_pattern b;
    linsys ls;
    ls.jacobian = &b.m;
    ls.qr_val_mat(*gl, *gnl, *cl, *cnl);
    ls.extract_complex_poles(1e9, 1e9);
    EXPECT_TRUE(ls.poles.empty());
    // G^-1 C = diag(4, 4): the linear and nonlinear capacitances add.
    std::vector<std::string> texts;
    auto c = osprey::event::connect("vlt/stdout_string", [&](boost::any& a) {
        texts.push_back(boost::any_cast<std::string>(a));
    });
    ls.print_eig();
    c.disconnect();
    ASSERT_EQ(texts.size(), 6U);
    EXPECT_EQ(texts[0], "    0");
    EXPECT_EQ(texts[1], "              4");
    EXPECT_EQ(texts[2], "              0\n");
}

TEST_F(Linsys, DenseHelpersAccumulateAndMultiply) {
    auto a = newton_test::make_ija(2, {{1, 1, 1.0}, {1, 2, 2.0}, {2, 2, 3.0}});
    auto b = newton_test::make_ija(2, {{2, 1, 1.0}});
    voltaic::matrix::dmp_matrix m(2, 2);
    m.set(0, 0, 1.0);
    linsys::add_ija_to_dmp(*a, m);
    EXPECT_EQ(m.get(0, 0), 2.0);
    EXPECT_EQ(m.get(0, 1), 2.0);
    EXPECT_EQ(m.get(1, 1), 3.0);
    // (a + b) m with m = [[2, 2], [0, 3]]: a + b = [[1, 2], [1, 3]].
    linsys::multiply_ija_to_dmp(*a, *b, m);
    EXPECT_EQ(m.get(0, 0), 2.0);
    EXPECT_EQ(m.get(1, 0), 2.0);
    EXPECT_EQ(m.get(0, 1), 8.0);
    EXPECT_EQ(m.get(1, 1), 11.0);
}

} // namespace
