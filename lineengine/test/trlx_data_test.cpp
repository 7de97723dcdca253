// The line-data creators: messages and their order, shared Ro and Go, readRLGC, the table
// creators and the capacitance table.
#include "fixtures.h"
#include "trlx_data.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace trlx_test;

// The file does not exist, so getting the length message instead of an open error proves the order
// of the checks. NaN has to be refused too, although it is neither zero nor negative.
TEST(TrlxData, LengthIsTestedBeforeTheFileIsRead) {
    for (double length : {0.0, -1.0, static_cast<double>(NAN)}) {
        SCOPED_TRACE(length);
        std::string message;
        DataHandle const data = fromFile("/nonexistent/file.rlgc", 1, length, message);
        char expected[100];
        // Formatted with the same conversion as the expected message, so the platform's own
        // spelling of NaN matches.
        std::snprintf(expected, sizeof expected, "Error: Non-positive length = %lg specified.",
                      length);
        EXPECT_EQ(message, expected);
        // A refused line still returns line data, with matrices of the requested size but no
        // model, so callers have to test the model before using it.
        ASSERT_NE(data, nullptr);
        EXPECT_FALSE(data->model);
        EXPECT_EQ(data->L.rows(), 1);
    }
    std::string message;
    DataHandle const empty = fromFile("", 1, 1.0, message);
    EXPECT_EQ(message, "Error opening file .");
    // The fixture is a readable file, so only the conductor count can be at fault here.
    DataHandle const none = fromFile(fixture("single_lossy.rlgc"), 0, 1.0, message);
    EXPECT_EQ(message, "Error: Number of coupled conductors = 0 is out of range (1 to 1000).");
}

TEST(TrlxData, RiseTimeDefault) {
    char* message = nullptr;
    TrlxData* raw = nullptr;
    double const l[] = {2.5e-7};
    double const c[] = {1e-10};
    // Only an exact 0 selects the default of 3e-10; a negative rise time is kept as given.
    for (auto [given, kept] :
         {std::pair{0.0, 3e-10}, std::pair{-1.0, -1.0}, std::pair{1e-9, 1e-9}}) {
        trlx::createTrlxDataVec(&message, &raw, 1, 1.0, l, c, nullptr, nullptr, nullptr, nullptr,
                                given);
        DataHandle const data(raw);
        EXPECT_EQ(message, nullptr);
        EXPECT_EQ(data->riseTime, kept);
    }
}

TEST(TrlxData, PackedAndFullMatricesBuildTheSameLine) {
    double const l0[] = {3.1e-7, 6e-8}, l1[] = {6e-8, 3.1e-7};
    double const c0[] = {1.2e-10, -2e-11}, c1[] = {-2e-11, 1.2e-10};
    double const r0[] = {5, 0}, r1[] = {0, 5};
    double const z0[] = {0, 0}, z1[] = {0, 0};
    // The creator takes an array of row pointers. Z serves as a zero matrix for each of Go, Rs and
    // Gd.
    double const* L[] = {l0, l1};
    double const* C[] = {c0, c1};
    double const* R[] = {r0, r1};
    double const* Z[] = {z0, z1};
    char* message = nullptr;
    TrlxData* raw = nullptr;
    trlx::createTrlxDataMat(&message, &raw, 2, 1.0, L, C, R, Z, Z, Z, 0.0);
    DataHandle const full(raw);
    // message is null on success, but the streamed operand is evaluated only when the assertion
    // fails, and then it points to text.
    ASSERT_EQ(message, nullptr) << message;
    std::string fileMessage;
    DataHandle const file = fromFile(fixture("coupled.rlgc"), 2, 1.0, fileMessage);
    ASSERT_EQ(fileMessage, "");
    for (int k = 0; k < 4; ++k) {
        // Compared for equality without tolerance: both input routes have to reach the model with
        // identical numbers. The index k runs over the four elements of the 2 x 2 matrices.
        EXPECT_EQ(full->model->dcSelfAdmittance[k], file->model->dcSelfAdmittance[k]);
        EXPECT_EQ(full->Go[k], file->Go[k]);
    }
    // A null L: the zero-diagonal message.
    double const lc[] = {1e-10};
    // raw can be used again because the earlier line data already belongs to its own handle.
    trlx::createTrlxDataVec(&message, &raw, 1, 1.0, nullptr, lc, nullptr, nullptr, nullptr, nullptr,
                            0.0);
    DataHandle const noL(raw);
    EXPECT_STREQ(message, "Error:  Zero diagonal element in inductance matrix, L[0, 0] = 0.");
}

TEST(TrlxData, SingularOrNonFiniteModelsAreRefusedWithAMessage) {
    // Ro's off-diagonal elements are not checked: equal to its diagonal they make G R singular,
    // a mode of zero propagation with infinite admittances.
    double const l[] = {3.1e-7, 6e-8, 3.1e-7}, c[] = {1.2e-10, -2e-11, 1.2e-10};
    // All elements equal 5, so the determinant is 5 * 5 - 5 * 5 = 0.
    double const ro[] = {5, 5, 5};
    char* message = nullptr;
    TrlxData* raw = nullptr;
    trlx::createTrlxDataVec(&message, &raw, 2, 1.0, l, c, ro, nullptr, nullptr, nullptr, 0.0);
    DataHandle const singular(raw);
    EXPECT_STREQ(message, "Error: Singular or non-convergent line matrices.");
    EXPECT_FALSE(singular->model);
    // A NaN in a table reaches no LAPACK routine.
    double const f[] = {0.0, 1e9};
    double const r0[] = {1}, r1[] = {2};
    // The same row serves both frequency points, so the capacitance is NaN throughout the table.
    double const l0[] = {3e-7}, c0[] = {NAN};
    double const g0[] = {1e-6}, g1[] = {1e-3};
    double const* R[] = {r0, r1};
    double const* L[] = {l0, l0};
    double const* C[] = {c0, c0};
    double const* G[] = {g0, g1};
    trlx::createTrlxDataTable(&message, &raw, 1, 1.0, 2, f, L, 2, f, C, 2, f, R, 2, f, G, 0, 0.0);
    DataHandle const table(raw);
    EXPECT_STREQ(message, "Error: Singular or non-convergent line matrices.");
}

TEST(TrlxData, FullMatricesKeepBothTriangles) {
    // The two off-diagonal elements differ on purpose, in sign as well as size, so copying one
    // triangle over the other would be noticed.
    double const l0[] = {3.1e-7, -1e-9}, l1[] = {6e-8, 3.1e-7};
    double const c0[] = {1.2e-10, -2e-11}, c1[] = {-2e-11, 1.2e-10};
    double const z0[] = {0, 0}, z1[] = {0, 0};
    double const* L[] = {l0, l1};
    double const* C[] = {c0, c1};
    double const* Z[] = {z0, z1};
    char* message = nullptr;
    TrlxData* raw = nullptr;
    trlx::createTrlxDataMat(&message, &raw, 2, 1.0, L, C, Z, Z, Z, Z, 0.0);
    DataHandle const data(raw);
    EXPECT_EQ(message, nullptr); // negative only above the diagonal
    // l0 is the first row, so its second entry has to come back as L(0, 1).
    EXPECT_EQ(data->L(0, 1), -1e-9);
    EXPECT_EQ(data->L(1, 0), 6e-8);
}

TEST(TrlxData, ReadRlgcReturnsTheAdjustedLosses) {
    // The caller supplies the storage; for one conductor each matrix is a single row of one
    // element.
    double l[1], c[1], ro[1], go[1], rs[1], gd[1];
    double* L[] = {l};
    double* C[] = {c};
    double* Ro[] = {ro};
    double* Go[] = {go};
    double* Rs[] = {rs};
    double* Gd[] = {gd};
    char* message = nullptr;
    trlx::readRLGC(&message, L, C, Ro, Go, Rs, Gd, 1, fixture("single_lossless.rlgc").c_str());
    ASSERT_EQ(message, nullptr) << message;
    EXPECT_EQ(l[0], 2.5e-7);
    EXPECT_DOUBLE_EQ(ro[0], 5e-6); // k L with k = 20, not zero
    // The same factor applies to the conductance: 20 * 1e-10 = 2e-9.
    EXPECT_DOUBLE_EQ(go[0], 2e-9);
    // Only the DC losses are filled in; a zero skin effect term stays zero.
    EXPECT_EQ(rs[0], 0.0);
    // A failure keeps its text readable with nothing left to release.
    trlx::readRLGC(&message, L, C, Ro, Go, Rs, Gd, 2, fixture("single_lossless.rlgc").c_str());
    ASSERT_NE(message, nullptr);
    // rfind with start position 0 can match only at the beginning, so this checks a prefix and
    // ignores the file name that follows.
    EXPECT_EQ(std::string(message).rfind("Number of coupled conductors, Nlines = 1, in file", 0),
              0U);
}

TEST(TrlxData, CapacitanceTable) {
    // The packed capacitances are 3, -1, 2 with negative coupling terms. The table turns them into
    // capacitors: 3 - 1 = 2 and 2 - 1 = 1 to the reference on the diagonal, and +1 between the
    // conductors.
    DataHandle const data = fromPacked(2, 1.0, {1, 0, 1}, {3, -1, 2});
    double** table = nullptr;
    trlx::getTrlxCapacitance(data.get(), &table);
    EXPECT_EQ(table[0][0], 2.0);
    EXPECT_EQ(table[0][1], 1.0);
    EXPECT_EQ(table[1][0], 1.0);
    EXPECT_EQ(table[1][1], 1.0);
    double** again = nullptr;
    trlx::getTrlxCapacitance(data.get(), &again);
    // A second call returns the same table, so the pointer stays valid between calls and is not
    // the caller's to free.
    EXPECT_EQ(again, table);
}

TEST(TrlxData, TableFileCreator) {
    char* message = nullptr;
    TrlxData* raw = nullptr;
    trlx::createTrlxDataTableFile(&message, &raw, 1, 1.0, fixture("single_strict.tbl").c_str(), 0,
                                  0.0);
    DataHandle const data(raw);
    ASSERT_EQ(message, nullptr) << message;
    EXPECT_EQ(data->model->L(0, 0), 2.5e-7);
    EXPECT_NEAR(data->model->Rs(0, 0), 0.001, 1e-18);
    // One table each for L, C, R and G.
    EXPECT_EQ(data->ownedTables.size(), 4U); // released with the line data
    double** table = nullptr;
    trlx::getTrlxCapacitance(data.get(), &table);
    EXPECT_EQ(table[0][0], 0.0); // table data: the line data's matrices stay zero

    // A read failure: an allocated copy of the text and no line data, even with length 0.
    TrlxData* untouched = reinterpret_cast<TrlxData*>(&message);
    TrlxData* out = untouched;
    // The second frequency, 1e5, is below the first, 1e6.
    std::string const bad = writeScratch("bad.tbl", "1 2 1e6 1 1e5 2");
    trlx::createTrlxDataTableFile(&message, &out, 1, 0.0, bad.c_str(), 0, 0.0);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(message),
              "Error: Frequencies in table file \"" + bad + "\" are not increasing.");
    EXPECT_EQ(out, untouched);
    // With no line data to own the text, the caller has to release it with free.
    std::free(message);

    // A readable file with length 0: line data with the length message.
    trlx::createTrlxDataTableFile(&message, &raw, 1, 0.0, fixture("single_strict.tbl").c_str(), 0,
                                  0.0);
    DataHandle const zero(raw);
    EXPECT_STREQ(message, "Error: Non-positive length = 0 specified.");
    // Here the text belongs to the line data and goes with it, so it must not be freed separately.
    // Which rule applies depends on whether line data was returned.
    EXPECT_EQ(message, zero->message);
}

TEST(TrlxData, TableCreatorBorrowsAndChecks) {
    // These arrays are declared before the handles and so outlive them, which the borrowed table
    // pointers require.
    double const f[] = {0.0, 1e9};
    double const r0[] = {1}, r1[] = {1};
    double const l0[] = {3e-7}, l1[] = {2.5e-7};
    double const c0[] = {1e-10}, c1[] = {1e-10};
    double const g0[] = {1e-6}, g1[] = {1e-3};
    double const* R[] = {r0, r1};
    double const* L[] = {l0, l1};
    double const* C[] = {c0, c1};
    double const* G[] = {g0, g1};
    char* message = nullptr;
    TrlxData* raw = nullptr;
    trlx::createTrlxDataTable(&message, &raw, 1, 1.0, 2, f, L, 2, f, C, 2, f, R, 2, f, G, 0, 0.0);
    DataHandle const strict(raw);
    // The resistance is 1 at both frequencies. In strict mode, flag 0, this gives a message, yet
    // the model is still built, so a message alone does not mean there is no model.
    EXPECT_STREQ(message, "Error: Non-passive resistance table R(f).");
    ASSERT_TRUE(strict->model);
    EXPECT_EQ(strict->model->tableR->abscissa, f); // borrowed, not copied
    // The same tables with a nonzero flag pass without a message; 7 shows that values other than 1
    // count as relaxed too.
    trlx::createTrlxDataTable(&message, &raw, 1, 1.0, 2, f, L, 2, f, C, 2, f, R, 2, f, G, 7, 0.0);
    DataHandle const relaxed(raw);
    EXPECT_EQ(message, nullptr);
    EXPECT_TRUE(relaxed->model->relaxed);
    // Equal neighbours are refused as well, so frequencies have to rise strictly, and relaxed mode
    // does not lift that rule.
    double const same[] = {1e6, 1e6};
    trlx::createTrlxDataTable(&message, &raw, 1, 1.0, 2, same, L, 2, f, C, 2, f, R, 2, f, G, 1,
                              0.0);
    DataHandle const repeated(raw);
    EXPECT_STREQ(message, "Error: Frequencies in a frequency table are not increasing.");
    // The pointers are valid and only the point count is 0, so the count itself has to be checked.
    trlx::createTrlxDataTable(&message, &raw, 1, 1.0, 0, f, L, 2, f, C, 2, f, R, 2, f, G, 1, 0.0);
    DataHandle const empty(raw);
    EXPECT_STREQ(message, "Error: Frequency table without points.");
}

} // namespace
