/*
 * Drives gmres_solver over small systems whose answer or failure is known in advance, and checks
 * its status, counters, printed text and solution. A system comes in either as a weighted list of
 * compressed-row terms or as one dense matrix. The constructor corrects the parameters and may
 * print, then a flow method iterates from the stored solution and leaves its outcome in public
 * fields. Vectors count unknowns from 1 and keep entry 0 for ground, so n unknowns take n + 1
 * places.
 */
#include "voltaic/newton/gmres_solver.h"

#include "ija_fixture.h"
#include "recording_matrix.h"
#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using newton_test::entry;
using voltaic::solver::gmres_solver;

// The cyclic shift (P x)_{i+1} = x_i, (P x)_1 = x_n: with b = e_1 every Krylov space of
// dimension below n is orthogonal to the residual, so restarted GMRES never moves.
std::unique_ptr<voltaic::matrix::ija> shift(int n) {
    std::vector<entry> e;
    for (int i = 1; i < n; ++i)
        e.push_back({i + 1, i, 1.0});
    // The wrap-around entry belongs to row 1 but may be appended last, because make_ija sorts by
    // row and column.
    e.push_back({1, n, 1.0});
    return newton_test::make_ija(n, e);
}

// The second-difference matrix split in two terms: diag 2 (given as 1.0 * diag 1 and
// 0.5 * diag 2) and the off-diagonal -1.
struct laplacian {
    explicit laplacian(int size) : n(size) {
        std::vector<entry> d, o;
        for (int i = 1; i <= n; ++i) {
            d.push_back({i, i, 2.0});
            if (i > 1)
                o.push_back({i, i - 1, -1.0});
            if (i < n)
                o.push_back({i, i + 1, -1.0});
        }
        diag = newton_test::make_ija(n, d);
        off = newton_test::make_ija(n, o);
        // The stored diagonal is 2 and enters twice at weight 0.5, so the sum is 0.5 * 2 + 0.5 * 2
        // = 2. A solver that dropped the repeated matrix, or ignored the weights, would work on
        // another system.
        terms = {{0.5, diag.get()}, {1.0, off.get()}, {0.5, diag.get()}};
        // b = A x* for x*_i = sin(i).
        exact.assign(static_cast<std::size_t>(n) + 1, 0.0);
        for (int i = 1; i <= n; ++i)
            exact[static_cast<std::size_t>(i)] = std::sin(i);
        rhs.assign(static_cast<std::size_t>(n) + 1, 0.0);
        for (int i = 1; i <= n; ++i) {
            // The product is formed by hand, independently of the solver's own. Row 1 has no left
            // neighbour: 2 sin(1) - sin(2) = 0.7736.
            double v = 2.0 * exact[static_cast<std::size_t>(i)];
            if (i > 1)
                v -= exact[static_cast<std::size_t>(i) - 1];
            if (i < n)
                v -= exact[static_cast<std::size_t>(i) + 1];
            rhs[static_cast<std::size_t>(i)] = v;
        }
    }
    int n;
    // These own the matrices that terms points to, so the fixture must outlive any use of the
    // list.
    std::unique_ptr<voltaic::matrix::ija> diag, off;
    gmres_solver::term_list terms;
    std::vector<double> exact, rhs;
};

// The same second-difference matrix as one dense solver matrix.
void fill_laplacian(newton_test::recording_matrix& m, int n) {
    for (int i = 1; i <= n; ++i) {
        m.at(i, i) = 2.0;
        if (i > 1)
            m.at(i, i - 1) = -1.0;
        if (i < n)
            m.at(i, i + 1) = -1.0;
    }
}

TEST(Gmres, ParameterCorrectionsAndTheirMessages) {
    laplacian l(20);
    struct row {
        double tolerance;
        std::uint64_t restart, cap;
        double tolerance_after;
        std::uint64_t restart_after, cycles, limit, inner;
        char const* text;
        char const* why;
    };
    // With n = 20, restart 3 allows 20 / 3 + 1 = 7 cycles, which the cap of 4 cuts to 4.
    // Tolerances are pulled just inside the open interval from 0 to 1, by one machine epsilon at
    // either end.
    for (auto const& t : std::vector<row>{
             {0.0, 0, 10, 2.220446049250313e-16, 0, 1, 10, 10, "Too small tolerance for GMRES.\n",
              "tolerance 0"},
             {2.0, 0, 10, 0.9999999999999998, 0, 1, 10, 10, "Too big tolerance for GMRES.\n",
              "tolerance 2"},
             {1e-8, 30, 5, 1e-8, 20, 1, 1, 20, "Too many inner iterations of Restart\n",
              "restart above n, cap set"},
             {1e-8, 0, 50, 1e-8, 0, 1, 20, 20, "", "restart 0: one cycle of min(cap, n) steps"},
             {1e-8, 20, 10, 1e-8, 20, 1, 10, 10, "", "restart n counts as no restart: min(cap, n)"},
             {1e-8, 3, 4, 1e-8, 3, 4, 4, 3, "", "cycles min(cap, n / restart + 1)"},
             {1e-8, 3, 0, 1e-8, 3, 9, 9, 3, "",
              "without a cap the cycle count is the limit given"}}) {
        SCOPED_TRACE(t.why);
        // The capture has to start before the constructor, which is where the corrections are
        // printed.
        voltaic_test::stdout_capture out;
        // The limit of 9 shows only in the last row, where the cap is 0; a nonzero cap takes its
        // place.
        gmres_solver g(l.terms, l.rhs.data(), t.restart, 9, t.tolerance, t.cap, nullptr, nullptr);
        EXPECT_EQ(out.text(), t.text);
        EXPECT_EQ(g.tolerance, t.tolerance_after);
        EXPECT_EQ(g.restart, t.restart_after);
        EXPECT_EQ(g.outer_count, t.cycles);
        EXPECT_EQ(g.max_iterations, t.limit);
        EXPECT_EQ(g.inner_count, t.inner);
        // The flag follows the restart passed in: 30 is cut to 20 yet still counts as restarted,
        // while 20 itself does not.
        EXPECT_EQ(g.restarted, t.restart != 0 && t.restart != 20);
    }
}

TEST(Gmres, RestartFortyCapFourHundredOnAThousandUnknownsRunsTwentySixCycles) {
    auto p = shift(1000);
    std::vector<double> b(1001, 0.0);
    b[1] = 1.0;
    gmres_solver g({{1.0, p.get()}}, b.data(), 40, 300, 1e-8, 400, nullptr, nullptr);
    // 1000 / 40 + 1 = 26, which is below the cap of 400.
    EXPECT_EQ(g.outer_count, 26U);
    voltaic_test::stdout_capture out;
    g.gmres_flow();
    EXPECT_EQ(g.status, 1);
    EXPECT_EQ(g.outer_at_exit, 26U);
    // Without convergence the counters hold the full 26 cycles and 40 steps, just as printed. The
    // error stays 1 because the residual is still b, of norm 1.
    EXPECT_EQ(g.inner_at_exit, 40U);
    EXPECT_EQ(out.text(), "GMRES solver cannot be converged at 26(40) with error 1.\n");
}

TEST(Gmres, TermListSolveMatchesTheExactSolution) {
    for (bool row_tests : {false, true}) {
        SCOPED_TRACE(row_tests ? "element-wise tests" : "norm test");
        laplacian l(40);
        // A cap of 40 on 40 unknowns gives a single cycle that can span the whole space, enough
        // for convergence without a restart.
        gmres_solver g(l.terms, l.rhs.data(), 0, 0, 1e-10, 40, nullptr, nullptr);
        voltaic_test::stdout_capture out;
        row_tests ? g.gmres_flow_2() : g.gmres_flow();
        ASSERT_EQ(g.status, 0);
        // The element-wise test stops at 1e-3 of each entry plus 1e-9: check the residual.
        g.gmres_residue();
        // This uses the recomputed residual, not the estimate kept during the iteration. The two
        // drift apart by rounding, hence 1e-9 here against a tolerance of 1e-10.
        double const relative = g.r.norm2() / g.b.norm2();
        EXPECT_LE(relative, row_tests ? 1.1e-3 : 1e-9);
        // The element-wise test stops far too early for the solution to be good to 1e-7.
        if (!row_tests) {
            for (int i = 1; i <= 40; ++i)
                EXPECT_NEAR(g.solution[static_cast<std::size_t>(i)],
                            l.exact[static_cast<std::size_t>(i)], 1e-7)
                    << i;
        }
        EXPECT_EQ(g.solution[0], 0.0);
        // The printed error is the relative residual estimate of the exit step.
        std::ostringstream expect;
        // On convergence inner_at_exit is the zero-based index of the last step, so the printed
        // count is one higher. The error must be printed with a stream's default precision to
        // match.
        expect << "GMRES solver is converged at 1(" << g.inner_at_exit + 1 << ") with error "
               << g.error << ".\n";
        EXPECT_EQ(out.text(), expect.str());
        EXPECT_LE(g.error, row_tests ? 1.1e-3 : 1e-10);
        EXPECT_GT(g.error, 0.0);
    }
}

TEST(Gmres, AnExactPreconditionerConvergesInOneStep) {
    laplacian l(30);
    newton_test::recording_matrix m(30);
    fill_laplacian(m, 30);
    // The preconditioner equals the system matrix, so the preconditioned operator is the identity
    // and the first search direction already holds the solution. Restart 40 exceeds the 30
    // unknowns, so the constructor prints its correction before the capture begins.
    gmres_solver g(l.terms, l.rhs.data(), 40, 300, 1e-8, 400, &m, nullptr);
    voltaic_test::stdout_capture out;
    g.gmres_flow();
    EXPECT_EQ(m.factorisations, 1); // factored once, on first use
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.inner_at_exit, 0U);
    for (int i = 1; i <= 30; ++i)
        EXPECT_NEAR(g.solution[static_cast<std::size_t>(i)], l.exact[static_cast<std::size_t>(i)],
                    1e-9);
}

TEST(Gmres, RunsThatNeedNoIterationEndAtOnce) {
    laplacian l(10);
    std::vector<double> zero(11, 0.0);
    {
        // A zero right-hand side is measured against 1: the zero start meets any tolerance.
        gmres_solver g(l.terms, zero.data(), 0, 0, 1e-8, 10, nullptr, nullptr);
        voltaic_test::stdout_capture out;
        g.gmres_flow();
        EXPECT_EQ(out.text(), "");
        // Status 1 does not mean failure here: the flow returns before setting it.
        EXPECT_EQ(g.status, 1); // unchanged
    }
    {
        gmres_solver g(l.terms, zero.data(), 0, 0, 1e-8, 10, nullptr, nullptr);
        // A nonzero guess shows that this variant, unlike the plain flow above, sets the status
        // and writes the zero solution itself.
        g.solution[3] = 5.0;
        g.gmres_householder_flow();
        EXPECT_EQ(g.status, 0);
        EXPECT_EQ(g.solution[3], 0.0);
    }
    {
        // An initial guess that is the solution.
        newton_test::recording_matrix m(10);
        fill_laplacian(m, 10);
        gmres_solver g(&m, l.rhs.data(), 0, 0, 1e-8, l.exact.data());
        voltaic_test::stdout_capture out;
        g.gmres_flow();
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(g.status, 1);
        // Exact equality holds because no correction is added to a guess that already meets the
        // tolerance.
        EXPECT_EQ(g.solution[4], l.exact[4]);
    }
}

TEST(Gmres, HouseholderVariantConvergesAndReportsStagnationOrNonConvergence) {
    laplacian l(30);
    {
        gmres_solver g(l.terms, l.rhs.data(), 0, 0, 1e-10, 30, nullptr, nullptr);
        voltaic_test::stdout_capture out;
        g.gmres_householder_flow();
        EXPECT_EQ(g.status, 0);
        for (int i = 1; i <= 30; ++i)
            EXPECT_NEAR(g.solution[static_cast<std::size_t>(i)],
                        l.exact[static_cast<std::size_t>(i)], 1e-7);
        // rfind with position 0 tests for a prefix; the step count and error that follow are left
        // open.
        EXPECT_EQ(out.text().rfind("GMRES solver is converged at 1(", 0), 0U);
    }
    {
        auto p = shift(30);
        std::vector<double> b(31, 0.0);
        b[1] = 1.0;
        // One cycle of min(10, 30) = 10 steps stays below the dimension 30, so the shift leaves
        // the residual at 1.
        gmres_solver g({{1.0, p.get()}}, b.data(), 0, 0, 1e-8, 10, nullptr, nullptr);
        voltaic_test::stdout_capture out;
        g.gmres_householder_flow();
        EXPECT_EQ(g.status, 1);
        auto const text = out.text();
        EXPECT_EQ(text.rfind("GMRES solver cannot be converged with minimum error 1 at 1(", 0), 0U)
            << text;
        EXPECT_NE(text.find(").\nGmres solver is in State of NonConverged.\n"), std::string::npos)
            << text;
    }
}

TEST(Gmres, AMatrixAloneInitialisesOnceItHasARightHandSide) {
    laplacian l(5);
    newton_test::recording_matrix m(5);
    fill_laplacian(m, 5);
    gmres_solver g(&m);
    g.gmres_flow(); // nothing to solve yet
    EXPECT_EQ(g.status, 1);
    // A nonzero ground entry makes it visible that set_rhs writes into the caller's own array.
    l.rhs[0] = 42.0;
    g.set_rhs(l.rhs.data());
    EXPECT_EQ(l.rhs[0], 0.0); // the ground entry is cleared
    EXPECT_EQ(g.b.size, 5);
    voltaic_test::stdout_capture out;
    g.gmres_flow();
    EXPECT_EQ(g.status, 0);
    for (int i = 1; i <= 5; ++i)
        EXPECT_NEAR(g.solution[static_cast<std::size_t>(i)], l.exact[static_cast<std::size_t>(i)],
                    1e-6);
}

TEST(Gmres, FormatAndSizeChecksOnlyReport) {
    laplacian l(4);
    newton_test::recording_matrix small(3);
    voltaic_test::stdout_capture out;
    gmres_solver g(l.terms, l.rhs.data(), 0, 0, 1e-8, &small, &small);
    EXPECT_EQ(out.text(), "L Preconditioner size mismatch\nR Preconditioner size mismatch\n");
    g.set_matrix_format(gmres_solver::evGeneral);
    g.gmres_init();
    // The capture still holds the two size messages, so the new one is searched for instead of
    // compared whole.
    EXPECT_NE(out.text().find("Matrix format should be evIJAMat !\n"), std::string::npos);
    // An empty term list throws, whereas the mismatches above are printed and construction goes
    // on.
    EXPECT_THROW(gmres_solver(gmres_solver::term_list{}, l.rhs.data(), 0, 0), std::out_of_range);
}

TEST(Gmres, DirectSolveLoadsTheTermSumIntoTheGivenMatrix) {
    laplacian l(6);
    newton_test::recording_matrix m(6);
    // The 7s also fill places outside the three bands, which loading the terms alone would not
    // overwrite.
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 6; ++c)
            m.at(r, c) = 7.0; // overwritten: cleared first
    gmres_solver g(l.terms, l.rhs.data(), 0, 0);
    // The solve works in place, taking the right-hand side in v and leaving the solution there, so
    // it gets a copy.
    std::vector<double> v = l.rhs;
    g.gmres_direct_solve(v.data(), m);
    for (int i = 1; i <= 6; ++i)
        EXPECT_NEAR(v[static_cast<std::size_t>(i)], l.exact[static_cast<std::size_t>(i)], 1e-12);
}

TEST(Gmres, GivensRotationZeroesTheSecondComponent) {
    struct row {
        double a, b;
    };
    // The pairs cover a zero second component, either component being the larger, a tiny ratio and
    // equal magnitudes. For (3, 4), c = 0.6 and s = 0.8 give -0.8 * 3 + 0.6 * 4 = 0; negating both
    // would pass as well, so the sign is not fixed here.
    for (auto const& t :
         std::vector<row>{{3.0, 0.0}, {3.0, 4.0}, {4.0, -3.0}, {1e-3, 5.0}, {-2.0, 2.0}}) {
        double c = 0.0, s = 0.0;
        gmres_solver::gmres_rotmat(t.a, t.b, c, s);
        EXPECT_NEAR(c * c + s * s, 1.0, 1e-15);
        EXPECT_NEAR(-s * t.a + c * t.b, 0.0, 1e-15);
    }
}

} // namespace
