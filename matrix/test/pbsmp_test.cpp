// The partitioned Sparse matrix against the plain one and against dense solves.
#include "voltaic/matrix/pbsmp.h"

#include "partition_fixtures.h"
#include "sparse_fixtures.h"
#include "voltaic/matrix/hypergraph.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/matrix/part_map.h"
#include "voltaic/matrix/partitioner_zoltan.h"

#include <osprey/event/transmitter.h>
#include <osprey/output/packet.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

namespace voltaic::matrix::test {
namespace {

// Widens an int for indexing a vector. Call sites with one-based numbers write at(v) - 1, so v has
// to be at least 1: at(0) - 1 would wrap round to the largest size_t.
std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

// Every test listens on the library's error channel while it runs, so it can check which messages
// were raised, or that none were. The handler writes into the fixture itself, which is why
// TearDown has to disconnect it before the object is destroyed.
class Pbsmp : public ::testing::Test {
protected:
    void SetUp() override {
        set_ordering_options();
        connection = osprey::event::connect("vlt/error", [this](boost::any& value) {
            // The pointer form of any_cast gives null for a value of another type instead of
            // throwing, so other payloads on the channel are passed over.
            if (auto* p = boost::any_cast<const osprey::output::packet*>(&value))
                messages.push_back((*p)->get_format_name());
        });
    }
    void TearDown() override { connection.disconnect(); }
    boost::signals2::connection connection;
    std::vector<std::string> messages;
};

// The parameter is the number of parts, here 1, 2 and 4.
class PbsmpGrid : public Pbsmp, public ::testing::WithParamInterface<int> {};

// Solves the grid twice, after the first ordering and after a refactorisation with new values, and
// measures both against the plain matrix. The refactored solution is also compared with that of a
// second partitioned matrix ordered from scratch on the new values.
TEST_P(PbsmpGrid, SolvesAsThePlainMatrixAndRefactorsAsAFreshOrdering) {
    const int P = GetParam();
    partitioned x(grid_mna(30, 30, {0, 29, 435, 899}, 7), P);
    ASSERT_NE(x.map, nullptr);
    const int n = x.values.n;
    pbsmp m(x.map.get());
    EXPECT_EQ(m.rows(), n);
    // Blocks 0 to P - 1 are the parts and block P is the border. It exists exactly when the map
    // has border columns, so callers must expect null here.
    EXPECT_EQ(m.get_block(P) == nullptr, x.map->get_border_size() == 0);
    m.setup_submatrices();
    EXPECT_EQ(m.nonzeros(), x.source->nonzeros()) << "every source entry lands in one part";
    // A grid fills more than 15 n even unpartitioned (about 16.5 n here): a larger limit.
    ASSERT_TRUE(m.reorder(0.5, 0.0, 4, true, 40.0)) << m.get_error();
    EXPECT_EQ(m.state, matrix::Factorized);
    EXPECT_FALSE(m.small_pivot);

    const std::vector<double> b = random_rhs(n, 3);
    // solve() works in place: the right-hand side goes in and the solution comes out. Hence the
    // copy, since b is needed again for the reference and for the second round.
    std::vector<double> y = b;
    m.solve(y.data());
    EXPECT_LT(relative_difference(y, plain_solution(x.values, b), n), 1e-12);

    // New values in the same pattern: a refactorisation equals a fresh partitioned ordering.
    const mna_matrix second = revalued(x.values, 5);
    // Loading puts unfactored values over the factors and drops the state to Initial, so lu() has
    // to run before the next solve. The order load, lu, solve holds for each new set of values.
    ASSERT_TRUE(load(m, *x.source, second));
    EXPECT_EQ(m.state, matrix::Initial);
    m.lu();
    ASSERT_EQ(m.get_error(), 0);
    ASSERT_EQ(m.state, matrix::Factorized);
    y = b;
    m.solve(y.data());
    EXPECT_LT(relative_difference(y, plain_solution(second, b), n), 1e-12);
    // The fresh matrix gets the same assignment of rows to parts, so the comparison is about
    // refactoring against ordering and not about two different partitions.
    partitioned fresh(second, P, x.map->get_part());
    ASSERT_NE(fresh.map, nullptr);
    pbsmp reference(fresh.map.get());
    reference.setup_submatrices();
    ASSERT_TRUE(reference.reorder(0.5, 0.0, 4, true, 40.0));
    std::vector<double> z = b;
    reference.solve(z.data());
    EXPECT_FALSE(reference.small_pivot);
    EXPECT_LT(relative_difference(y, z, n), 1e-12);
    EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Parts, PbsmpGrid, ::testing::Values(1, 2, 4));

TEST_F(Pbsmp, PivotsComeFromThePartsOwnRowsWhateverTheBorderRowsHold) {
    // Two steps may be eliminated; row 3 belongs to the border. Its entries dominate both
    // columns, which must not make the steps look singular: the pivots are 0.1 and 0.2.
    frame_ptr f = frame_from_dense(3,
                                   {0.1, 0.0, 1.0, //
                                    0.0, 0.2, 1.0, //
                                    1.0, 1.0, 5.0},
                                   false);
    // Columns from the limit on are not eliminated: a limit of 3 allows steps 1 and 2, and column
    // 3 stays behind as the reduced border.
    f->EliminationLimit = 3;
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.5, 0.0, 1, 4), spOKAY);
    // With the threshold of 0.5 a pivot of 0.1 would be refused next to the 1.0 in row 3. No
    // fallback was counted, so the border row did not take part in that comparison.
    EXPECT_EQ(f->FallbackPivots, 0);
    // The trailing entry is the Schur complement 5 - 1/0.1 - 1/0.2 = -10.
    double reduced = 0.0;
    for (const MatrixElement* e = f->ColumnHead[3]; e != nullptr; e = e->NextInCol)
        if (e->Row == 3)
            reduced = e->Real;
    EXPECT_DOUBLE_EQ(reduced, -10.0);
    // The factored diagonal holds reciprocals of the pivots, 10 and 5, so inverting them gives
    // back 0.1 + 0.2. Taking the sum keeps the check independent of which of the two was
    // eliminated first.
    EXPECT_DOUBLE_EQ(1.0 / f->Diagonal[1]->Real + 1.0 / f->Diagonal[2]->Real, 0.3);
}

// Ordering and refactoring are separate code paths to the same factors. This test records all the
// elements of each part after the first and compares them with the result of the second.
TEST_F(Pbsmp, RefactoredPartsMatchTheOrderingsFactorsEntryForEntry) {
    partitioned x(grid_mna(20, 20, {0, 399}, 9), 3);
    ASSERT_NE(x.map, nullptr);
    pbsmp m(x.map.get());
    m.setup_submatrices();
    ASSERT_TRUE(m.reorder(0.5, 0.0, true));
    // The factors and reduced rows of the ordering, then the same values refactored.
    std::vector<std::vector<double>> ordered(3);
    // Values are stored in the order in which the column lists are walked, without their
    // positions. The later comparison by a running index therefore relies on lu() leaving the
    // lists as the ordering left them. The border block, number 3, is not compared.
    for (int p = 0; p < 3; ++p) {
        const MatrixFrame* f = m.get_block(p)->get_frame();
        for (int c = 1; c <= f->Size; ++c)
            for (const MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol)
                ordered[at(p)].push_back(e->Real);
    }
    ASSERT_TRUE(load(m, *x.source, x.values));
    m.lu();
    ASSERT_EQ(m.state, matrix::Factorized);
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const MatrixFrame* f = m.get_block(p)->get_frame();
        std::size_t k = 0;
        // The tolerance is absolute for values up to 1 and relative above: 1e-12 for 0.3, but
        // 2e-10 for 200.
        for (int c = 1; c <= f->Size; ++c)
            for (const MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol, ++k)
                EXPECT_NEAR(e->Real, ordered[at(p)][k],
                            1e-12 * std::max(1.0, std::abs(ordered[at(p)][k])));
        // An equal count rules out that elements went missing, which the loop above would not
        // notice.
        EXPECT_EQ(k, ordered[at(p)].size());
    }
}

TEST_F(Pbsmp, APartWithoutInternalColumnsPassesItsRowsToTheBorder) {
    // Part 2 holds a single grid node whose column touches its neighbours in part 0.
    mna_matrix g = grid_mna(6, 6, {0}, 4);
    auto probe = preordered_bsmp(g);
    const int n = g.n;
    std::vector<int> assignment(at(n));
    // The first half of the positions goes to part 0 and the rest to part 1. Position n / 4 lies
    // in the first half, so giving it to part 2 takes a single node out of part 0.
    for (int v = 1; v <= n; ++v)
        assignment[at(v) - 1] = v <= n / 2 ? 0 : 1;
    assignment[at(n / 4) - 1] = 2;
    partitioned x(g, 3, assignment);
    ASSERT_NE(x.map, nullptr);
    // These two guards make sure the partition has the intended shape, one row and no internal
    // column; otherwise the test would pass without reaching the case it is for.
    ASSERT_EQ(x.map->get_part_cols(2), 0);
    ASSERT_EQ(x.map->get_part_rows(2), 1);
    pbsmp m(x.map.get());
    // With no internal columns of its own, the block spans just the border columns, so its size is
    // the border size.
    EXPECT_EQ(m.get_block(2)->rows(), x.map->get_border_size());
    m.setup_submatrices();
    ASSERT_TRUE(m.reorder(0.5, 0.0, true));
    const std::vector<double> b = random_rhs(n, 8);
    std::vector<double> y = b;
    m.solve(y.data());
    EXPECT_LT(relative_difference(y, dense_solution(g, b), n), 1e-11);
}

TEST_F(Pbsmp, TooManyFillInsInThePartsLeaveTheBorderUntouched) {
    // Two random blocks of 50 (a fifth of their entries present) coupled by one entry each
    // way: eliminating a block fills most of it, well over 15 n = 1500 fill-ins together.
    mna_matrix m;
    m.n = 100;
    // The fixed seed gives the same pattern in every run. A row has about 10 off-diagonal entries
    // averaging 0.55, some 5.5 in sum against a diagonal of 40, so weak pivots are not what stops
    // this ordering.
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> v(0.1, 1.0);
    std::bernoulli_distribution present(0.2);
    for (int block = 0; block < 2; ++block)
        for (int r = 1; r <= 50; ++r)
            for (int c = 1; c <= 50; ++c)
                if (r == c)
                    m.entries.push_back({50 * block + r, 50 * block + c, 40.0});
                else if (present(rng))
                    m.entries.push_back({50 * block + r, 50 * block + c, v(rng)});
    m.entries.push_back({1, 51, 0.5});
    m.entries.push_back({51, 1, 0.5});
    // The preordering may renumber the rows. The assignment is indexed by position, so each
    // position is translated back to its original row number before choosing the block it came
    // from.
    auto probe = preordered_bsmp(m);
    std::vector<int> assignment(100);
    for (int i = 1; i <= 100; ++i)
        assignment[at(i) - 1] = probe->get_frame()->IntToExtRow[i] <= 50 ? 0 : 1;
    partitioned x(m, 2, assignment);
    ASSERT_NE(x.map, nullptr);
    ASSERT_GT(x.map->get_border_size(), 0);
    pbsmp a(x.map.get());
    a.setup_submatrices();
    // The fill-in factor of 100 is far out of reach: a block has about 540 entries and 50 columns
    // of 50 rows. What stops the ordering is the limit of 15 n on the fill-ins of the parts
    // together.
    EXPECT_FALSE(a.reorder(0.5, 0.0, 100, true));
    EXPECT_GT(a.fills(), 15 * 100);
    EXPECT_EQ(a.get_error(), spFILL_LIMIT);
    EXPECT_EQ(a.get_block(2)->nonzeros(), 0) << "the border was neither filled nor ordered";
    EXPECT_NE(a.state, matrix::Factorized);
}

TEST_F(Pbsmp, AFailingBorderFailsTheOrderingEvenWhenEveryPartSucceeds) {
    // Internal columns holding only their diagonal make no fill-in in the parts; the border
    // system is a ring of four, whose elimination must fill in, so a fill-in factor of 0 fails
    // the border alone.
    mna_matrix m;
    m.n = 8;
    for (int i = 1; i <= 8; ++i)
        m.entries.push_back({i, i, 4.0});
    // Each of rows 1 to 4 reaches one border column, 5 to 8, and nothing reaches back into columns
    // 1 to 4. Eliminating those thus updates no other row. In the ring 5-6-7-8, eliminating 5
    // joins its neighbours 6 and 8, which creates (6, 8) and (8, 6).
    for (auto [r, c] : std::vector<std::pair<int, int>>{{1, 5},
                                                        {2, 6},
                                                        {3, 7},
                                                        {4, 8},
                                                        {5, 6},
                                                        {6, 5},
                                                        {6, 7},
                                                        {7, 6},
                                                        {7, 8},
                                                        {8, 7},
                                                        {8, 5},
                                                        {5, 8}})
        m.entries.push_back({r, c, -1.0});
    auto probe = preordered_bsmp(m);
    std::vector<int> assignment(8);
    const int* ext = probe->get_frame()->IntToExtRow;
    for (int i = 1; i <= 8; ++i) {
        const int e = ext[i];
        // In original numbers, part 0 takes 1, 2, 5 and 6, and part 1 takes 3, 4, 7 and 8.
        assignment[at(i) - 1] = (e <= 2 || e == 5 || e == 6) ? 0 : 1;
    }
    partitioned x(m, 2, assignment);
    ASSERT_NE(x.map, nullptr);
    // Columns 5 to 8 all have entries from both parts: column 5 has rows 1, 5 and 6 from part 0
    // and row 8 from part 1. Columns 1 to 4 hold just their diagonal and stay internal.
    ASSERT_EQ(x.map->get_border_size(), 4);
    pbsmp a(x.map.get());
    a.setup_submatrices();
    EXPECT_FALSE(a.reorder(0.5, 0.0, 0, true));
    EXPECT_EQ(a.get_error(), spFILL_LIMIT);
    // The error of the whole matrix must come from the border block, so the parts are checked to
    // be free of errors themselves.
    EXPECT_EQ(a.get_block(0)->get_error(), 0);
    EXPECT_EQ(a.get_block(1)->get_error(), 0);
    EXPECT_EQ(a.get_block(2)->get_error(), spFILL_LIMIT);
    // With room for fill-ins the same matrix orders and solves.
    a.setup_submatrices();
    ASSERT_TRUE(a.reorder(0.5, 0.0, 4, true));
    const std::vector<double> b = random_rhs(8, 1);
    std::vector<double> y = b;
    a.solve(y.data());
    EXPECT_LT(relative_difference(y, dense_solution(m, b), 8), 1e-13);
}

// Walks all n x n positions. Entries of the source must be found with their values, and positions
// that join a row to another part's internal columns must have no element.
TEST_F(Pbsmp, ElementAccessStaysInsideTheBlockForm) {
    partitioned x(grid_mna(8, 8, {0, 63}, 2), 2);
    ASSERT_NE(x.map, nullptr);
    pbsmp m(x.map.get());
    m.setup_submatrices();
    const int n = x.values.n;
    const MatrixFrame* f = x.source->get_frame();
    int cross = 0;
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c) {
            const MatrixElement* e = spFindElement(const_cast<MatrixFrame*>(f), r, c);
            double* v = m.find_element(r, c);
            if (e != nullptr) {
                ASSERT_NE(v, nullptr) << r << "," << c;
                EXPECT_EQ(*v, e->Real);
            }
            const int pr = x.map->get_part()[at(r) - 1];
            const int nc = x.map->get_col_old2new()[at(c)];
            // Columns from the third start on belong to the border and are open to both parts.
            // Below that, a column is foreign when it lies outside the range of the row's own
            // part. If the starts were 1, 30 and 55, new column 40 would be foreign to a row of
            // part 0, while column 60 would not.
            const bool other_part =
                nc < x.map->get_col_start()[at(2)] &&
                (nc < x.map->get_col_start()[at(pr)] || nc >= x.map->get_col_start()[at(pr) + 1]);
            if (other_part) {
                ++cross;
                EXPECT_EQ(m.get_element(r, c), nullptr);
            }
        }
    // Without this check the test would also pass on a partition that has no foreign positions at
    // all.
    EXPECT_GT(cross, 0);
    // Rows and columns count from 1 to n, so 0, n + 1 and negative numbers must give null and not
    // reach into the maps.
    for (auto [r, c] :
         std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {n + 1, 1}, {1, n + 1}, {-3, 2}}) {
        EXPECT_EQ(m.get_element(r, c), nullptr);
        EXPECT_EQ(m.find_element(r, c), nullptr);
    }
    EXPECT_EQ(m.find_element(1, 2, false), nullptr)
        << "the abstract lookup maps nothing onto this matrix";
}

TEST_F(Pbsmp, CopiesAndDumpsThePartsInSourceAndBlockNumbering) {
    partitioned x(grid_mna(5, 5, {0, 24}, 6), 2);
    ASSERT_NE(x.map, nullptr);
    pbsmp m(x.map.get());
    m.setup_submatrices();
    const int n = x.values.n;
    // The target is sized to the exact number of entries, so the copy has to fill it completely.
    ija c(n, m.nonzeros());
    m.copyto(c);
    EXPECT_EQ(c.row_starts[n], m.nonzeros());
    const MatrixFrame* f = x.source->get_frame();
    std::vector<int> per_row(at(n) + 1, 0);
    for (int col = 1; col <= n; ++col)
        for (const MatrixElement* e = f->ColumnHead[col]; e != nullptr; e = e->NextInCol)
            ++per_row[at(e->Row)];
    // Row r occupies the entries from row_starts[r - 1] up to, but not including, row_starts[r].
    // The column indices are one-based source numbers and can be looked up in the source directly.
    for (int r = 1; r <= n; ++r) {
        EXPECT_EQ(c.row_starts[r] - c.row_starts[r - 1], per_row[at(r)]) << "row " << r;
        for (int k = c.row_starts[r - 1]; k < c.row_starts[r]; ++k)
            EXPECT_EQ(c.values[k],
                      spFindElement(const_cast<MatrixFrame*>(f), r, c.col_index[k])->Real);
    }
    // Room for 3 entries is too little, and the copy must throw instead of writing past the end.
    ija small(n, 3);
    EXPECT_THROW(m.copyto(small), std::length_error);

    ASSERT_TRUE(m.reorder(0.5, 0.0, true));
    const std::string path = temp_path("pbsmp.txt");
    m.dump_for_testing(path.c_str(), false);
    std::istringstream in(read_file(path));
    std::string head;
    int rows = 0, nonzeros = 0;
    in >> head >> rows >> nonzeros;
    EXPECT_EQ(head, "evGENERAL");
    EXPECT_EQ(rows, n);
    EXPECT_EQ(nonzeros, m.nonzeros());
    int lines = 0, r = 0, col = 0;
    double v = 0;
    while (in >> r >> col >> v) {
        ++lines;
        EXPECT_GE(r, 1);
        EXPECT_LE(r, n);
        EXPECT_GE(col, 1);
        EXPECT_LE(col, n);
    }
    // The header counts the border's elements too, so the number of lines falls short of it by
    // exactly the border's nonzeros.
    EXPECT_EQ(lines, m.nonzeros() - m.get_block(2)->nonzeros())
        << "the border matrix is not written";
    m.print_matlab(path, false);
    EXPECT_NE(read_file(path).find("e+00"), std::string::npos);
    EXPECT_GT(m.get_mem_usage(), sizeof(pbsmp));
}

TEST_F(Pbsmp, AfterStrippingTheFillInsTheRefactorisationOrdersAgain) {
    partitioned x(grid_mna(10, 10, {0, 99}, 12), 3);
    ASSERT_NE(x.map, nullptr);
    pbsmp m(x.map.get());
    m.setup_submatrices();
    ASSERT_TRUE(m.reorder(0.5, 0.0, true));
    const int fills = m.fills();
    // Stripping removes the positions the factors need, so the matrix can no longer be refactored
    // in place and lu() has to order it anew.
    m.strip_fills();
    EXPECT_NE(m.state, matrix::Factorized);
    const mna_matrix second = revalued(x.values, 13);
    ASSERT_TRUE(load(m, *x.source, second));
    m.lu();
    ASSERT_EQ(m.state, matrix::Factorized) << m.get_error();
    // The new values may lead to other pivots, so the number of fill-ins need not be the same.
    // More than half of the old number shows that an ordering took place.
    EXPECT_GT(m.fills(), fills / 2);
    const std::vector<double> b = random_rhs(second.n, 4);
    std::vector<double> y = b;
    m.solve(y.data());
    EXPECT_LT(relative_difference(y, plain_solution(second, b), second.n), 1e-12);
}

TEST_F(Pbsmp, AZeroPivotInARefactorisationIsReportedAndNothingIsSolved) {
    partitioned x(grid_mna(6, 6, {0, 35}, 3), 2);
    ASSERT_NE(x.map, nullptr);
    pbsmp m(x.map.get());
    m.setup_submatrices();
    ASSERT_TRUE(m.reorder(0.5, 0.0, true));
    // Part 0's first pivot column emptied: its pivot is an exact zero.
    ASSERT_TRUE(load(m, *x.source, x.values));
    const MatrixFrame* f = m.get_block(0)->get_frame();
    // The first column eliminated is found through the map, as the ordering may have moved it. No
    // earlier step updates that column, so clearing all its entries gives an exact zero pivot
    // whichever row is used.
    const int first = f->IntToExtCol[1];
    for (int r = 1; r <= f->Size; ++r)
        if (double* v = m.get_block(0)->find_element(r, first, false))
            *v = 0.0;
    m.lu();
    EXPECT_EQ(m.get_error(), spZERO_DIAG);
    EXPECT_NE(m.state, matrix::Factorized);
    std::vector<double> b = random_rhs(x.values.n, 2);
    m.solve(b.data());
    // A refused solve marks the vector with NaN, so a caller who ignores the message cannot take
    // the right-hand side for a solution.
    EXPECT_TRUE(std::isnan(b[1]));
    // lu() and solve() together raise exactly one message for the failure.
    EXPECT_EQ(messages, (std::vector<std::string>{"MATRIX-1"}));
    // Loaded again, it refactors.
    ASSERT_TRUE(load(m, *x.source, x.values));
    m.lu();
    EXPECT_EQ(m.state, matrix::Factorized);
}

// Here the matrix is filled but was never ordered. It is refused like a failed one, with NaN in
// the vector, but under a message of its own, MATRIX-2 in place of MATRIX-1.
TEST_F(Pbsmp, SolvingAnUnfactoredMatrixIsRefused) {
    partitioned x(grid_mna(4, 4, {0}, 1), 2);
    ASSERT_NE(x.map, nullptr);
    pbsmp m(x.map.get());
    m.setup_submatrices();
    std::vector<double> b = random_rhs(x.values.n, 2);
    m.solve(b.data());
    EXPECT_TRUE(std::isnan(b[1]));
    EXPECT_EQ(messages, (std::vector<std::string>{"MATRIX-2"}));
}

} // namespace
} // namespace voltaic::matrix::test
