// The RLGC checks: order, first failure only, the exact texts, and non-finite elements.
#include "fixtures.h"
#include "rlgc_checks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using trlx::RealMatrix;

// The list is the packed lower triangle, row by row: for two conductors (0, 0), (1, 0), (1, 1).
// Each value is also written to its mirror position. The list must hold n(n + 1) / 2 values, or
// the iterator runs past its end.
void setSymmetric(RealMatrix& m, std::initializer_list<double> packed) {
    int k = 0;
    auto it = packed.begin();
    for (int i = 0; i < m.rows(); ++i) {
        for (int j = 0; j <= i; ++j, ++k, ++it) {
            m(i, j) = *it;
            m(j, i) = *it;
        }
    }
}

TEST(RlgcChecks, FirstFailureInCheckOrder) {
    // Captureless lambdas convert to the plain function pointer, so a row can carry its edit. Each
    // edit starts from a valid pair and breaks only what the row names.
    struct Case {
        void (*edit)(TrlxData&);
        char const* message; // empty: passes
        char const* why;
    };
    // The sign tests and the finite tests cover different elements: L(0, 1) = -0.5 passes because
    // only the lower triangle is tested for sign, while a NaN in the same place is reported.
    Case const cases[] = {
        {[](TrlxData&) {}, "", "valid coupled pair"},
        {[](TrlxData& d) { d.L(1, 0) = -0.5; },
         "Error:  Negative element in inductance matrix, L[1, 0] = -0.5.  ",
         "negative lower-triangle element (two trailing blanks)"},
        {[](TrlxData& d) { d.L(0, 1) = -0.5; }, "", "negative only above the diagonal: accepted"},
        {[](TrlxData& d) { d.L(1, 1) = 0.0; },
         "Error:  Zero diagonal element in inductance matrix, L[1, 1] = 0.", "zero inductance"},
        {[](TrlxData& d) {
             // Two faults at once: only the inductance one may be reported, as the first failure
             // ends the checks.
             d.L(1, 0) = -0.5;
             d.C(0, 0) = 0.0;
         },
         "Error:  Negative element in inductance matrix, L[1, 0] = -0.5.  ", "L before C"},
        {[](TrlxData& d) { d.C(1, 0) = 1e-12; },
         "Error:  Positive off-diagonal element in capacitance matrix, C[1, 0] = 1e-12.",
         "positive mutual capacitance"},
        {[](TrlxData& d) {
             // Both rows fail, 1e-10 against 2e-10, and the message names the first.
             setSymmetric(d.C, {1e-10, -2e-10, 1e-10});
         },
         "Error:  Capacitance matrix is not diagonally dominant.  Diagonal element C[0, 0] = "
         "1e-10 is smaller than the sum of off-diagonal elements in its row.",
         "not dominant"},
        {[](TrlxData& d) { d.Ro(0, 0) = -1.0; },
         "Error:  Negative diagonal element in resistance matrix, Ro[0, 0] = -1.", "negative R"},
        {[](TrlxData& d) { d.Ro(1, 0) = -1.0; }, "", "Ro off-diagonal is not tested"},
        {[](TrlxData& d) { d.Go(1, 1) = -0.001; },
         "Error:  Negative diagonal element in conductance matrix, Go[1, 1] = -0.001.",
         "negative G"},
        {[](TrlxData& d) {
             // The mutual term has the permitted sign, so only dominance fails: 0.001 is less than
             // 0.002.
             setSymmetric(d.Go, {1e-3, -2e-3, 1e-3});
         },
         "Error:  Conductance matrix is not diagonally dominant.  Diagonal element Go[0, 0] = "
         "0.001 is smaller than the sum of off-diagonal elements in its row.",
         "Go not dominant"},
        {[](TrlxData& d) { d.Rs(1, 1) = -2.0; },
         "Error:  Negative diagonal element in skin-resistance matrix, Rs[1, 1] = -2.",
         "negative Rs"},
        {[](TrlxData& d) {
             // The diagonal still dominates, 1e-12 against 1e-13, which leaves the sign of the
             // mutual term as the only fault.
             setSymmetric(d.Gd, {1e-12, 1e-13, 1e-12});
         },
         "Error:  Positive off-diagonal element in dielectric-loss matrix, Gd[1, 0] = 1e-13.",
         "positive Gd mutual"},
        {[](TrlxData& d) {
             setSymmetric(d.Gd, {1e-12, -2e-12, 1e-12});
         },
         "Error:  Dielectric-loss matrix is not diagonally dominant.  Diagonal element Gd[0, 0] "
         "= 1e-12 is smaller than the sum of off-diagonal elements in its row.",
         "Gd not dominant"},
        {[](TrlxData& d) { d.L(0, 1) = NAN; },
         "Error:  Non-finite element in inductance matrix, L[0, 1] = nan.",
         "NaN would pass every ordered test"},
        {[](TrlxData& d) { d.Go(1, 0) = INFINITY; },
         "Error:  Non-finite element in conductance matrix, Go[1, 0] = inf.", "infinite Go"},
        {[](TrlxData& d) {
             // With a NaN in each of two matrices, the report shows which one is scanned first.
             d.C(0, 0) = NAN;
             d.Gd(0, 0) = NAN;
         },
         "Error:  Non-finite element in capacitance matrix, C[0, 0] = nan.", "C before Gd"},
        {[](TrlxData& d) { d.Rs(0, 1) = NAN; },
         "Error:  Non-finite element in skin-resistance matrix, Rs[0, 1] = nan.", "NaN Rs"},
        {[](TrlxData& d) { d.Gd(1, 1) = -INFINITY; },
         "Error:  Non-finite element in dielectric-loss matrix, Gd[1, 1] = -inf.", "-inf Gd"},
        {[](TrlxData& d) { d.Ro(1, 1) = NAN; },
         "Error:  Non-finite element in resistance matrix, Ro[1, 1] = nan.", "NaN Ro"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh object for each row keeps one edit from leaking into the next.
        TrlxData data(2, 1.0, 3e-10);
        setSymmetric(data.L, {3.1e-7, 6e-8, 3.1e-7});
        // The mutual capacitance is negative and smaller in size than the diagonal, 2e-11 against
        // 1.2e-10, so the unedited pair passes.
        setSymmetric(data.C, {1.2e-10, -2e-11, 1.2e-10});
        // The edit must follow the base values, which would otherwise overwrite it.
        c.edit(data);
        bool const ok = trlx::checkRlgcMatrices(data);
        EXPECT_EQ(ok, c.message[0] == '\0');
        if (!ok) {
            // The whole text is compared, so blanks and number formatting count too. After a pass
            // the message is not looked at.
            EXPECT_STREQ(data.message, c.message);
        }
    }
}

TEST(RlgcChecks, SingleConductorWithoutCapacitance) {
    TrlxData data(1, 1.0, 3e-10);
    // The inductance is tested before the capacitance, so it needs a positive value here or its
    // own message would come first. C is left as constructed, and the expected text shows that
    // this is 0.
    data.L(0, 0) = 1e-7;
    EXPECT_FALSE(trlx::checkRlgcMatrices(data));
    EXPECT_STREQ(data.message,
                 "Error:  Non-positive diagonal element in capacitance matrix, C[0, 0] = 0.");
}

} // namespace
