// The frame, its pools and the element-building operations.
#include "sparse_fixtures.h"

#include "../src/spDefs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace voltaic::matrix::test {
namespace {

// Pins down how a frame is created and how it hands out records and builds, finds, clears and
// initializes elements, by calling the library and then reading the frame's fields and the
// returned pointers. The tests make their own frames, so their order does not matter; the one
// variable they share is the callback's counter, which is reset before use. spGetElement takes
// external numbers and spFindElement internal ones, and a translating frame may number the two
// differently. The last test ends processes on purpose to read the messages of misuse.
TEST(SparseFrame, CreationState) {
    int error = -1;
    MatrixFrame* f = spCreate(0, 0, &error, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(f->Size, 0);
    EXPECT_EQ(f->Capacity, 6);
    EXPECT_EQ(f->Translating, 1);
    EXPECT_DOUBLE_EQ(f->RelativeThreshold, 0.001);
    EXPECT_EQ(f->OrderingNeeded, 1);
    EXPECT_EQ(f->EliminationLimit, -1);
    EXPECT_EQ(f->ValidMark, 0xDEADBEEFu);
    spDestroy(f);

    f = spCreate(10, 1, &error, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->IsComplex, 1);
    EXPECT_EQ(f->WasComplex, 1);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(f->IntToExtRow[i], i);
        EXPECT_EQ(f->IntToExtCol[i], i);
        // Without translation the external map stays unassigned (-1), while the
        // internal-to-external maps hold the identity from the start.
        EXPECT_EQ(f->ExtToIntRow[i], -1);
    }
    EXPECT_EQ(spGetSize(f, 1), 10); // no translation: the internal size
    spDestroy(f);
}

TEST(SparseFrame, QueriesOnNullAndErrors) {
    EXPECT_EQ(spErrorState(nullptr), spNO_MEMORY);
    frame_ptr f = frame_from_dense(2, {1, 0, 0, 1});
    int row = -1, col = -1;
    // A small pivot is an error but not a singularity, so the position comes back as 0, 0 and not
    // as the -1 the variables started with.
    f->Error = spSMALL_PIVOT;
    spWhereSingular(f.get(), &row, &col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    f->Error = spSINGULAR;
    f->SingularRow = 2;
    f->SingularCol = 1;
    spWhereSingular(f.get(), &row, &col);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 1);
}

TEST(SparseFrame, PoolHandsOutBlocksOf31AfterTheInitialOne) {
    // Fault caught: a record handed out twice, or a block that spDestroy misses.
    frame_ptr f = make_frame(0); // initial pool 6 * 6 = 36 elements
    std::vector<MatrixElement*> seen;
    // 69 records: 36 from the initial block (indices 0 to 35), 31 from the second (36 to 66) and
    // two from the third (67 and 68), so both block changes are crossed.
    for (int i = 0; i < 36 + 31 + 2; ++i)
        seen.push_back(spcGetElement(f.get()));
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_NE(seen[i], seen[i - 1]);
    // The 37th record starts a new block: it is not adjacent to the 36th.
    EXPECT_NE(seen[36], seen[35] + 1);
    EXPECT_EQ(seen[37], seen[36] + 1);
    EXPECT_EQ(seen[66], seen[36] + 30);
    EXPECT_NE(seen[67], seen[66] + 1); // the 68th starts the third block
    MatrixElement* fill = spcGetFillin(f.get());
    EXPECT_EQ(fill->IsFillin, 1);
}

TEST(SparseFrame, RecordHoldsItsFillMarkInTheColumnWord) {
    // Fault caught: the record growing back to a word of its own for the mark (a factor of a
    // 10^5-node mesh holds about 6 M records), or the mark and the column spilling into each
    // other.
    if constexpr (sizeof(void*) == 8) {
        // Two doubles take 16 bytes, the row and the shared column word 8, three pointers 24. A
        // separate word for the mark would make 52, padded to 56.
        EXPECT_EQ(sizeof(MatrixElement), 48u);
    }
    MatrixElement e{};
    // The last two values are the ends of a signed 31-bit range, which is what remains of a 32-bit
    // word once the mark has its bit.
    for (const int col : {-1, 0, 1, 99859, (1 << 30) - 1, -(1 << 30)}) {
        for (const unsigned mark : {0u, 1u}) {
            e.Col = col;
            e.IsFillin = mark;
            EXPECT_EQ(e.Col, col);
            EXPECT_EQ(e.IsFillin, mark);
            e.IsFillin = 1u - mark;
            EXPECT_EQ(e.Col, col);
        }
    }
}

TEST(SparseBuild, GroundStampsLandInTheGroundElement) {
    frame_ptr f = make_frame(0);
    // Index 0 is ground: a stamp with either index 0 gets the frame's one ground element, which is
    // in no list and not counted in Elements, yet spClear must zero it.
    MatrixElement* g1 = spGetElement(f.get(), 0, 3);
    MatrixElement* g2 = spGetElement(f.get(), 2, 0);
    EXPECT_EQ(g1, &f->GroundElement);
    EXPECT_EQ(g2, &f->GroundElement);
    g1->Real = 5.0;
    spClear(f.get());
    EXPECT_EQ(f->GroundElement.Real, 0.0);
    EXPECT_EQ(f->Elements, 0);
}

TEST(SparseBuild, TranslationHandsOutNumbersInOrderOfFirstUse) {
    frame_ptr f = make_frame(0);
    // The row is numbered before the column: external 7 becomes 1 and 3 becomes 2. A number serves
    // row and column alike, so both maps get it at once.
    MatrixElement* e = spGetElement(f.get(), 7, 3);
    EXPECT_EQ(f->ExtToIntRow[7], 1);
    EXPECT_EQ(f->ExtToIntCol[7], 1);
    EXPECT_EQ(f->ExtToIntRow[3], 2);
    EXPECT_EQ(f->ExtToIntCol[3], 2);
    EXPECT_EQ(e->Row, 1);
    EXPECT_EQ(e->Col, 2);
    EXPECT_EQ(f->Size, 2);
    EXPECT_EQ(f->IntToExtRow[2], 3);
    EXPECT_EQ(f->LargestExternal, 7);
    // Far beyond the external capacity: the maps grow.
    spGetElement(f.get(), 100, 100);
    EXPECT_GE(f->ExtCapacity, 100);
    // External 100 takes the next free internal number, 3, so a gap in the external numbers costs
    // no matrix rows.
    EXPECT_EQ(f->ExtToIntRow[100], 3);
}

TEST(SparseBuild, WithoutTranslationTheMatrixGrowsToTheLargestIndex) {
    frame_ptr f = make_frame(4, false, false);
    spGetElement(f.get(), 10, 2);
    EXPECT_EQ(f->Size, 10);
    EXPECT_GE(f->Capacity, 10);
    for (int i = 7; i <= 10; ++i)
        EXPECT_EQ(f->IntToExtRow[i], i);
}

TEST(SparseBuild, SameElementTwiceIsCreatedOnce) {
    frame_ptr f = make_frame(0);
    MatrixElement* a = spGetElement(f.get(), 2, 5);
    MatrixElement* b = spGetElement(f.get(), 2, 5);
    EXPECT_EQ(a, b);
    EXPECT_EQ(f->Elements, 1);
    EXPECT_EQ(f->OrderingNeeded, 1);
    // The lookup needs the internal numbers held in the record, here 1 and 2, not the external 2
    // and 5.
    EXPECT_EQ(spFindElement(f.get(), a->Row, a->Col), a);
}

TEST(SparseBuild, FindElementTakesEveryWalk) {
    // A 6x6 picture with rows linked so that row walks are chosen for far columns.
    std::vector<double> a(36, 0.0);
    for (int i = 0; i < 6; ++i)
        a[static_cast<size_t>(i * 6 + i)] = 1.0 + i;
    a[0 * 6 + 5] = 7; // (1,6): row walk from the diagonal
    a[5 * 6 + 0] = 8; // (6,1): column walk from the diagonal
    a[2 * 6 + 4] = 9; // (3,5)
    frame_ptr f = frame_from_dense(6, a, false);
    auto value = [&](int r, int c) {
        MatrixElement* e = spFindElement(f.get(), r, c);
        return e ? e->Real : 0.0;
    };
    EXPECT_EQ(value(1, 6), 7);
    EXPECT_EQ(value(6, 1), 8);
    EXPECT_EQ(value(3, 5), 9);
    EXPECT_EQ(value(4, 2), 0);
    // The same questions are asked again with the rows linked, since the answer must not depend on
    // which lists are walked.
    spcLinkRows(f.get());
    EXPECT_EQ(value(1, 6), 7);
    EXPECT_EQ(value(6, 1), 8);
    EXPECT_EQ(value(3, 5), 9);
    EXPECT_EQ(value(5, 3), 0);
    EXPECT_EQ(value(4, 4), 4);
}

TEST(SparseBuild, StampTemplates) {
    frame_ptr f = make_frame(0);
    StampTemplate t{};
    ASSERT_EQ(spGetAdmittance(f.get(), 0, 2, &t), 0);
    // With node 1 at ground just (2,2) remains, and it is expected in Positive1 although it
    // belongs to the second node. Asking for (2,2) again is a valid check because an existing
    // element is returned, not a new one.
    EXPECT_EQ(t.Positive1, spGetElement(f.get(), 2, 2));
    EXPECT_EQ(t.Positive2, &f->GroundElement);
    EXPECT_EQ(t.Negative1, &f->GroundElement);
    EXPECT_EQ(t.Negative2, &f->GroundElement);

    ASSERT_EQ(spGetQuad(f.get(), 0, 3, 0, 4, &t), 0);
    EXPECT_EQ(t.Positive1, spGetElement(f.get(), 3, 4));

    frame_ptr g = make_frame(0);
    ASSERT_EQ(spGetOnes(g.get(), 1, 2, 3, &t), 0);
    // Unlike the two templates above, this call also writes its values: +1 where row or column 3
    // meets 1, -1 where it meets 2.
    EXPECT_EQ(spGetElement(g.get(), 3, 1)->Real, 1.0);
    EXPECT_EQ(spGetElement(g.get(), 1, 3)->Real, 1.0);
    EXPECT_EQ(spGetElement(g.get(), 3, 2)->Real, -1.0);
    EXPECT_EQ(spGetElement(g.get(), 2, 3)->Real, -1.0);
}

TEST(SparseBuild, MarkowitzProductSaturates) {
    // 40000 * 60000 is 2,400,000,000, past the largest int. Wrapped, it would turn negative and
    // look like the cheapest pivot to a search for small products. 32767 * 32767 is 1,073,676,289
    // and still fits.
    struct row {
        int rows, cols, product;
        const char* why;
    } cases[] = {
        {40000, 60000, 2147483647, "beyond the int range: saturated, not wrapped"},
        {40000, 2, 80000, "one large count: double product that fits"},
        {40000, 0, 0, "a zero count never saturates"},
        {32767, 32767, 32767 * 32767, "both at the limit: plain product"},
        {3, 4, 12, "small counts"},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(sparse_detail::markowitz_product(c.rows, c.cols), c.product);
    }
}

TEST(SparseBuild, ClearZeroesImaginaryPartsOfAFormerlyComplexFrame) {
    frame_ptr f = make_frame(0, true);
    MatrixElement* e = spGetElement(f.get(), 1, 1);
    e->Real = 1.0;
    e->Imag = 2.0;
    spClear(f.get()); // complex: both parts
    e->Imag = 3.0;
    // The frame is now real but its imaginary parts are stale. The next clear must still go by
    // WasComplex, and then reset it, so that later clears can skip the imaginary parts.
    f->IsComplex = 0;
    spClear(f.get()); // was complex: imaginary parts too
    EXPECT_EQ(e->Imag, 0.0);
    EXPECT_EQ(f->WasComplex, 0);
    e->Imag = 4.0;
    spClear(f.get()); // real, was real: imaginary parts untouched
    EXPECT_EQ(e->Imag, 4.0);
}

int gCalls = 0;
int init_from_info(MatrixElement* e, void* info, int row, int col) {
    ++gCalls;
    // Encodes the numbers received in the value, so that swapped or internal numbers give another
    // result.
    e->Real = *static_cast<double*>(info) + 10.0 * row + col;
    return 0;
}
int init_fails(MatrixElement*, void*, int, int) {
    return 42;
}

TEST(SparseBuild, InitializeCallsTheCallbackWithExternalNumbers) {
    frame_ptr f = make_frame(0);
    double base = 0.5;
    MatrixElement* a = spGetElement(f.get(), 5, 3);
    MatrixElement* b = spGetElement(f.get(), 3, 3);
    spInstallInitInfo(a, &base);
    // A value that must disappear: an element without a datum is zeroed and the callback is not
    // called for it.
    b->Real = 9.0;
    gCalls = 0;
    EXPECT_EQ(spInitialize(f.get(), init_from_info), 0);
    EXPECT_EQ(gCalls, 1);
    // External (5,3) gives 0.5 + 50 + 3. The internal numbers (1,2) would give 12.5.
    EXPECT_EQ(a->Real, 0.5 + 53);
    EXPECT_EQ(b->Real, 0.0); // no datum: zeroed
    EXPECT_EQ(spGetInitInfo(a), &base);

    spInstallInitInfo(b, &base);
    // The callback's own code is returned unchanged, while the frame records spMANGLED.
    EXPECT_EQ(spInitialize(f.get(), init_fails), 42);
    EXPECT_EQ(f->Error, spMANGLED);
}

using SparseBuildDeathTest = ::testing::Test;

TEST_F(SparseBuildDeathTest, MisuseEndsTheProcessWithItsReason) {
    // The statement runs in a child process whose error output must match the pattern. The pattern
    // accepts any line number but fixes the source file's name, so moving the check to another
    // file fails here.
    EXPECT_DEATH(
        {
            frame_ptr f = make_frame(0);
            spGetElement(f.get(), -1, 2);
        },
        "sparse: internal error detected in file `spBuild.cpp' at line [0-9]+\\.\n    Negative row "
        "or column number\\.");
    EXPECT_DEATH(spClear(nullptr), "Matrix passed to Sparse is not valid");
    EXPECT_DEATH(spInstallInitInfo(nullptr, nullptr), "Invalid element pointer");
    EXPECT_DEATH(
        {
            int e;
            spCreate(-1, 0, &e, 0);
        },
        "Invalid size");
    // Pivoting may exchange rows and columns, and without translation no map ties external numbers
    // to their new places. So even (1,1), which the frame already holds, is refused.
    EXPECT_DEATH(
        {
            // Classic ordering of a frame without translation, then a new element.
            frame_ptr f = frame_from_dense(2, {2, 1, 1, 2}, false);
            spOrderAndFactor(f.get(), nullptr, 0.1, 0.0, 1);
            spGetElement(f.get(), 1, 1);
        },
        "Set TRANSLATE to add elements to a reordered matrix");
}

} // namespace
} // namespace voltaic::matrix::test
