// The C interface's pointer checks and element ownership: null line data, line data of a
// failed creator and missing elements are no-ops with null or zero results, a refused fit
// leaves its message, and re-creating an element releases the first.
#include "fixtures.h"
#include "tran_element.h"
#include "trlx/trlx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace trlx_test {
namespace {

// Calls every export that takes line data and checks that each query hands out nothing.
void expectHarmless(TrlxData* data) {
    // Eight values are far fewer than the 5000 conductors of one case below would need, so a call
    // must return before it reads its voltages.
    std::vector<double> const v(8, 0.5);
    std::vector<TrlxComplex> const cv(8, TrlxComplex{0.5, 0.0});
    // Each pointer starts out pointing at itself, a value that is not null. A null afterwards
    // proves that the query wrote its result and did not merely leave the argument alone.
    double** rows = reinterpret_cast<double**>(&rows);
    double* array = reinterpret_cast<double*>(&array);
    getTrlxCapacitance(data, &rows);
    EXPECT_EQ(rows, nullptr);
    // Creation is tried before the query, so the null stamp also shows that no element was built
    // from this line data.
    createDcTlElement(data);
    getDcTrlxStamp(&rows, data);
    EXPECT_EQ(rows, nullptr);
    getDcTrlxCurrent(data, v.data(), &array);
    EXPECT_EQ(array, nullptr);
    deleteDcTlElement(data);
    createAcTlElement(data);
    TrlxComplex** crows = reinterpret_cast<TrlxComplex**>(&crows);
    TrlxComplex* carray = reinterpret_cast<TrlxComplex*>(&carray);
    getAcTrlxStamp(&crows, data, 1e6);
    EXPECT_EQ(crows, nullptr);
    getAcTrlxCurrent(data, cv.data(), &carray);
    EXPECT_EQ(carray, nullptr);
    deleteAcTlElement(data);
    // Both ways of creating the transient element are tried, then a step is taken as a simulator
    // would, although there is no element to advance.
    createTranTlElement(data, v.data(), v.data());
    createTranTlElementLargeStep(data, v.data(), v.data(), 1e-9);
    trlxTranStep(data, 1e-11, 1e-11, v.data(), v.data(), 0);
    double* far = array;
    getTranTrlxCurrent(data, &array, &far, v.data(), v.data());
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(far, nullptr);
    double** farRows = rows;
    double* farSource = array;
    getTranTrlxStamp(&rows, &farRows, &array, &farSource, data);
    EXPECT_EQ(rows, nullptr);
    EXPECT_EQ(farRows, nullptr);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(farSource, nullptr);
    deleteTranTlElement(data);
    // Starting at 1.0 makes the zero below evidence that the delay was written.
    double delay = 1.0;
    getMinDelay(&delay, data);
    EXPECT_EQ(delay, 0.0);
}

TEST(TrlxInterface, NullLineDataIsHarmless) {
    expectHarmless(nullptr);
    // The same self-pointing start as in expectHarmless: null has to be written even when there is
    // no line data to hold a message.
    char* message = reinterpret_cast<char*>(&message);
    getTrlxMessage(&message, nullptr);
    EXPECT_EQ(message, nullptr);
    deleteTrlxData(nullptr);
}

TEST(TrlxInterface, FailedCreatorsLineDataIsHarmless) {
    double const l[] = {2.5e-7};
    double const c[] = {1e-10};
    struct Case {
        char const* name;
        int n;
        double length;
    };
    // l and c hold one value each, so 5000 conductors must be refused by count before the packed
    // triangles are read.
    for (Case const& k : {Case{"negative length", 1, -1.0}, Case{"no conductors", 0, 1.0},
                          Case{"too many conductors", 5000, 1.0}}) {
        SCOPED_TRACE(k.name);
        char* message = nullptr;
        TrlxData* raw = nullptr;
        createTrlxDataVec(&message, &raw, k.n, k.length, l, c, nullptr, nullptr, nullptr, nullptr,
                          0.0);
        // The handle takes the line data before the first assertion. A failed creator still hands
        // out an object, and an ASSERT that returns early would otherwise leak it.
        DataHandle const data(raw);
        ASSERT_NE(message, nullptr);
        expectHarmless(raw);
        char* kept = nullptr;
        getTrlxMessage(&kept, raw);
        // The text is compared, not the pointer: the line data must still report the creator's
        // message after all the calls of expectHarmless.
        EXPECT_STREQ(kept, message);
    }
    // A table model whose checks failed stays attached to its line data; it is not used.
    std::vector<double> const f = {1e6, 1e7};
    std::vector<double> r0 = {1.0};
    std::vector<double> r1 = {1.0};
    std::vector<double> l0 = {2.5e-7};
    std::vector<double> c0 = {1e-10};
    std::vector<double> g0 = {0.0};
    double* rRows[] = {r0.data(), r1.data()};
    // One packed triangle is given per frequency. Both rows may point to the same array, which
    // makes the quantity constant over the table.
    double* lRows[] = {l0.data(), l0.data()};
    double* cRows[] = {c0.data(), c0.data()};
    double* gRows[] = {g0.data(), g0.data()};
    char* message = nullptr;
    TrlxData* raw = nullptr;
    createTrlxDataTable(&message, &raw, 1, 1.0, 2, f.data(), lRows, 2, f.data(), cRows, 2, f.data(),
                        rRows, 2, f.data(), gRows, 0, 0.0);
    DataHandle const data(raw);
    ASSERT_NE(message, nullptr);
    // The model exists although the creation failed, so a test for a null model alone would not
    // stop the calls below; they must also heed the failure.
    ASSERT_NE(raw->model, nullptr);
    expectHarmless(raw);
}

TEST(TrlxInterface, TransientQueriesBeforeTheElementExistGiveNothing) {
    DataHandle const data = fromPacked(1, 1.0, {2.5e-7}, {1e-10});
    std::vector<double> const v = {0.1, 0.0};
    // A step before creation must be ignored, and the stamp query after it must still find no
    // element.
    trlxTranStep(data.get(), 1e-11, 1e-11, v.data(), v.data(), 0);
    double** near = nullptr;
    double** far = nullptr;
    double* nearSource = nullptr;
    double* farSource = nullptr;
    getTranTrlxStamp(&near, &far, &nearSource, &farSource, data.get());
    EXPECT_EQ(near, nullptr);
    EXPECT_EQ(farSource, nullptr);
    // Deleting an element that was never created is allowed.
    deleteTranTlElement(data.get());
    // The DC element still works on the same line data.
    createDcTlElement(data.get());
    getDcTrlxStamp(&near, data.get());
    EXPECT_NE(near, nullptr);
}

// Installs a fit hook for one scope. The destructor also runs when an ASSERT leaves the test
// early, so a spoiled fit cannot reach later tests. It resets the global hook to null and does not
// restore an earlier one, so guards must not be nested; copying is deleted because a copy's
// destructor would clear the hook too soon.
struct HookGuard {
    explicit HookGuard(void (*hook)(trlx::LineResponseFit&)) { trlx::glFitHook = hook; }
    ~HookGuard() { trlx::glFitHook = nullptr; }
    HookGuard(HookGuard const&) = delete;
    HookGuard& operator=(HookGuard const&) = delete;
};

TEST(TrlxInterface, RefusedFitLeavesNoElementAndItsMessage) {
    struct Case {
        char const* name;
        void (*hook)(trlx::LineResponseFit&);
    };
    // Each hook spoils one number of an otherwise usable fit. The positions differ on purpose: a
    // check that looked only at the first pole or residue would miss most of them. The indices
    // need at least seven admittance poles and four propagation residues.
    Case const cases[] = {
        {"zero pole", [](trlx::LineResponseFit& fit) { fit.admittancePoles[2] = 0.0; }},
        {"negative pole", [](trlx::LineResponseFit& fit) { fit.propagationPoles[0] = -1e9; }},
        {"NaN residue",
         [](trlx::LineResponseFit& fit) {
             fit.propagationResidues[3](0, 0) = std::numeric_limits<double>::quiet_NaN();
         }},
        {"infinite pole",
         [](trlx::LineResponseFit& fit) {
             fit.admittancePoles[6] = std::numeric_limits<double>::infinity();
         }},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        DataHandle const data = fromPacked(1, 1.0, {3.1e-7}, {1.2e-10}, {5.0});
        std::vector<double> const v = {0.0, 0.0};
        // A good element is built first, so the null below shows that a refused fit also drops the
        // element that was there before.
        createTranTlElement(data.get(), v.data(), v.data());
        ASSERT_NE(data->tranElement, nullptr);
        {
            // The inner scope ends the hook before the later creation, which has to run with an
            // unspoiled fit.
            HookGuard const guard(k.hook);
            createTranTlElement(data.get(), v.data(), v.data());
        }
        EXPECT_EQ(data->tranElement, nullptr);
        char* message = nullptr;
        getTrlxMessage(&message, data.get());
        EXPECT_STREQ(message, "Error: Transient line model fit failed.");
        // After the refusal a step must find no element and do nothing.
        trlxTranStep(data.get(), 1e-11, 1e-11, v.data(), v.data(), 0);
        // A later fit that is usable builds the element and clears the message.
        createTranTlElement(data.get(), v.data(), v.data());
        EXPECT_NE(data->tranElement, nullptr);
        getTrlxMessage(&message, data.get());
        EXPECT_EQ(message, nullptr);
    }
}

TEST(TrlxInterface, RecreatingAnElementReleasesTheFirst) {
    DataHandle const data = fromPacked(1, 1.0, {3.1e-7}, {1.2e-10}, {5.0});
    std::vector<double> const v = {0.2, 0.0};
    createAcTlElement(data.get());
    createAcTlElement(data.get());
    EXPECT_NE(data->acElement, nullptr);
    createTranTlElement(data.get(), v.data(), v.data());
    trlxTranStep(data.get(), 1e-11, 1e-11, v.data(), v.data(), 0);
    createTranTlElement(data.get(), v.data(), v.data());
    ASSERT_NE(data->tranElement, nullptr);
    // The first element had already been stepped. Finding firstStep set shows that the second
    // creation starts afresh and carries no history over.
    EXPECT_TRUE(data->tranElement->firstStep);
    deleteTranTlElement(data.get());
    EXPECT_EQ(data->tranElement, nullptr);
    // The first deletion cleared the pointer, so a second one finds nothing to free.
    deleteTranTlElement(data.get());
    deleteAcTlElement(data.get());
    EXPECT_EQ(data->acElement, nullptr);
}

} // namespace
} // namespace trlx_test
