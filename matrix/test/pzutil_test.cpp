// The pole-zero helpers: copying the pencil, the zero-analysis stamps, the singleton
// permutation, eigenvalues from the diagonal and the dense core block.
#include "voltaic/matrix/pzutil.h"

#include "asmp_fixtures.h"
#include "sparse_fixtures.h"

#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/dmp_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace voltaic::matrix::test {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using cplx = std::complex<double>;

// The pencil G + sC of a dense picture of (g, c) pairs, numbered as in the picture.
frame_ptr pencil(int n, const std::vector<cplx>& a) {
    // The real part of an element holds g and the imaginary part c, so one complex frame carries
    // both matrices of the pencil.
    frame_ptr f = make_frame(n, true, false);
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c) {
            // The picture is stored by rows: with n = 4, row 2 and column 3 are found at index 6.
            // A pair is skipped when both of its numbers are zero, so a pure capacitance still
            // gets an element.
            const cplx v = a[static_cast<std::size_t>((r - 1) * n + (c - 1))];
            if (v == 0.0)
                continue;
            MatrixElement* e = spGetElement(f.get(), r, c);
            e->Real = v.real();
            e->Imag = v.imag();
        }
    return f;
}

using Pzutil = ordering_options;

// Counts along the row links, while count_col follows the column links. Using both shows that an
// element hangs in its two lists.
int count_row(MatrixFrame* m, int r) {
    int k = 0;
    for (MatrixElement* e = m->RowHead[r]; e != nullptr; e = e->NextInRow)
        ++k;
    return k;
}

int count_col(MatrixFrame* m, int c) {
    int k = 0;
    for (MatrixElement* e = m->ColumnHead[c]; e != nullptr; e = e->NextInCol)
        ++k;
    return k;
}

// Copies six elements into a frame with one extra row and column. The extra ones must be empty,
// and the maps of the first four positions must be those of the source.
TEST_F(Pzutil, CopyAddsEmptyRowsAndKeepsElementsAndMaps) {
    const int n = 4;
    std::vector<cplx> a(16, 0.0);
    a[0] = cplx(1, 2);
    a[1] = cplx(-1, 0);
    a[5] = cplx(3, 0.5);
    a[10] = cplx(0, 1);
    a[14] = cplx(2, 0);
    a[15] = cplx(4, 4);
    frame_ptr m = complex_frame_from_dense(n, a); // translating: the maps are not the identity
    pzutil pz;
    frame_ptr copy(pz.copy_qz(m.get(), 1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Size, 5);
    EXPECT_EQ(copy->IsComplex, 1);
    EXPECT_EQ(copy->Translating, 1);
    EXPECT_EQ(count_row(copy.get(), 5), 0);
    EXPECT_EQ(count_col(copy.get(), 5), 0);
    EXPECT_EQ(copy->Elements, m->Elements);
    for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(copy->IntToExtRow[i], m->IntToExtRow[i]);
        EXPECT_EQ(copy->ExtToIntCol[i], m->ExtToIntCol[i]);
    }
    for (int r = 1; r <= n; ++r)
        for (MatrixElement* e = m->RowHead[r]; e != nullptr; e = e->NextInRow) {
            // The look-up uses internal positions, which the copy keeps, so no translation through
            // the maps is needed.
            MatrixElement* c = spFindElement(copy.get(), e->Row, e->Col);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->Real, e->Real);
            EXPECT_EQ(c->Imag, e->Imag);
        }
    EXPECT_EQ(check_lists(copy.get()), "");
}

// The values depend on the node numbers, for example -1/20 between nodes 3 and 17 and -1/57
// between 17 and 40, so an element that ends up at the wrong pair of nodes is noticed.
TEST_F(Pzutil, CopyOfAReorderedMatrixWithScatteredNodeNumbers) {
    // External numbers far above the size, and a reordered source: the copy is the same matrix.
    const std::vector<int> nodes = {3, 17, 40};
    dense a(9);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[static_cast<std::size_t>(3 * r + c)] =
                r == c ? 4.0
                       : -1.0 / (nodes[static_cast<std::size_t>(r)] +
                                 nodes[static_cast<std::size_t>(c)]);
    auto ordered = ordered_bsmp(3, a, nodes);
    ASSERT_NE(ordered, nullptr);
    bsmp& b = *ordered;
    // New values loaded into the reordered matrix (its records moved: look them up again).
    b.strip_fills();
    load_values(b, 3, a, nodes);
    pzutil pz;
    frame_ptr copy(pz.copy_qz(b.get_frame(), 0));
    ASSERT_NE(copy, nullptr);
    for (int r : nodes)
        for (int c : nodes) {
            // The ordering may have moved rows and columns, so the elements are reached by node
            // number through the copy's own maps and not by position.
            MatrixElement* e =
                spFindElement(copy.get(), copy->ExtToIntRow[r], copy->ExtToIntCol[c]);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->Real, r == c ? 4.0 : -1.0 / (r + c));
        }
    // Exchanges in the copy keep its external maps consistent.
    spcRowExchange(copy.get(), 1, 3);
    // After the exchange, translating position 1 to its node and back must give 1 again.
    EXPECT_EQ(copy->ExtToIntRow[copy->IntToExtRow[1]], 1);
}

TEST_F(Pzutil, ZeroAnalysisStampsExactlyTheGivenPositions) {
    std::vector<cplx> a(16, 0.0);
    for (int i = 0; i < 4; ++i)
        a[static_cast<std::size_t>(5 * i)] = cplx(1.0 + i, 1.0);
    frame_ptr m = pencil(4, a);
    pzutil pz;
    frame_ptr copy(pz.copy_qz(m.get(), 1));
    const int before = copy->Elements;
    // The input between position 3 and ground, the output at position 5 (the extra row).
    pz.add_element_for_zero_analysis(copy.get(), 3, 0, 5, 0);
    EXPECT_EQ(copy->Elements, before + 2);
    MatrixElement* in = spFindElement(copy.get(), 3, 5);
    MatrixElement* out = spFindElement(copy.get(), 5, 5);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(in->Real, 1.0);
    EXPECT_EQ(out->Real, -1.0);
    // Row 5 holds just the output stamp (5, 5), while column 5 holds that one and the input stamp
    // (3, 5).
    EXPECT_EQ(count_row(copy.get(), 5), 1);
    EXPECT_EQ(count_col(copy.get(), 5), 2);
    // All four positions, one of them an existing element (reused, its value set).
    frame_ptr other(pz.copy_qz(m.get(), 1));
    // With all four positions given, the input rows get +1 and -1 in the last column, and the
    // output columns get -1 and +1 in the last row.
    pz.add_element_for_zero_analysis(other.get(), 1, 2, 3, 4);
    EXPECT_EQ(spFindElement(other.get(), 1, 5)->Real, 1.0);
    EXPECT_EQ(spFindElement(other.get(), 2, 5)->Real, -1.0);
    EXPECT_EQ(spFindElement(other.get(), 5, 3)->Real, -1.0);
    EXPECT_EQ(spFindElement(other.get(), 5, 4)->Real, 1.0);
    EXPECT_EQ(check_lists(other.get()), "");
}

TEST_F(Pzutil, SingleEntryInARange) {
    // Row 1: columns 1 and 3; row 2: column 4 only.
    std::vector<cplx> a(16, 0.0);
    a[0] = 1;
    a[2] = 1;
    a[7] = 1;
    a[13] = 1;
    frame_ptr m = pencil(4, a);
    pzutil pz;
    // Each case asks for the index of the single element within a range of a row or column. The
    // answer is -1 both when there is none and when there are several. The two ends of the range
    // may come in either order.
    struct row {
        bool by_row;
        int index, a, b, expected;
        const char* why;
    } rows[] = {
        {true, 1, 1, 4, -1, "two elements in range"},
        {true, 1, 2, 4, 3, "one in range"},
        {true, 1, 4, 2, 3, "range given backwards"},
        {true, 2, 1, 3, -1, "only outside the range"},
        {false, 4, 1, 4, 2, "column 4 has row 2 only"},
        {false, 1, 2, 4, -1, "column 1 has nothing below row 1"},
        {false, 2, 3, 4, 4, "column 2 from row 3"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        const int got = c.by_row ? pz.nonzero_entry_in_row(m.get(), c.index, c.a, c.b)
                                 : pz.nonzero_entry_in_col(m.get(), c.index, c.a, c.b);
        EXPECT_EQ(got, c.expected);
    }
}

// Each diagonal entry g + sc vanishes at s = -g/c, which gives -1 for the first, -6 for the third
// and -4e6 for the fourth.
TEST_F(Pzutil, DiagonalPencilReducesCompletely) {
    const int n = 4;
    const double g[] = {1, 2, 3, 4};
    const double c[] = {1, 0, 0.5, 1e-6};
    std::vector<cplx> a(static_cast<std::size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i)
        a[static_cast<std::size_t>(i * n + i)] = cplx(g[i], c[i]);
    frame_ptr m = pencil(n, a);
    pzutil pz;
    int first = 0, last = 0;
    pz.qz_permute(m.get(), &first, &last);
    // first > last means an empty core: the permutation took all positions out as singletons and
    // nothing is left for the dense solver.
    EXPECT_GT(first, last);
    EXPECT_EQ(check_lists(m.get()), "");
    std::vector<double> values(static_cast<std::size_t>(n));
    const int count = pz.eigen_solve_in_diagonal(m.get(), first, last, values.data(), 1e5);
    ASSERT_EQ(count, 2); // c = 0 has no pole, -4e6 is beyond the limit
    // The permutation decides the order in which the values come out, so they are sorted before
    // the comparison.
    std::sort(values.begin(), values.begin() + count);
    EXPECT_DOUBLE_EQ(values[0], -6.0);
    EXPECT_DOUBLE_EQ(values[1], -1.0);
}

TEST_F(Pzutil, OffDiagonalSingletonMovesToTheTrailingDiagonal) {
    // Row 1 holds only (1, 3); rows 2 and 3 form a full block in columns 1 and 2.
    std::vector<cplx> a = {0, 0, cplx(5, 7), 1, cplx(1, 1), 2, 3, 2, cplx(4, 1)};
    frame_ptr m = pencil(3, a);
    pzutil pz;
    int first = 0, last = 0;
    pz.qz_permute(m.get(), &first, &last);
    // The lone element of row 1 has to travel with both of its parts. Exchanging rows 1 and 3
    // brings it from (1, 3) to (3, 3), and the core then ends at position 2.
    ASSERT_NE(m->Diagonal[3], nullptr);
    EXPECT_EQ(m->Diagonal[3]->Real, 5.0);
    EXPECT_EQ(m->Diagonal[3]->Imag, 7.0);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(check_lists(m.get()), "");
}

TEST_F(Pzutil, PolesOfAnRcLadderFromDiagonalAndDenseCore) {
    // Three nodes: R between 1-2 and 2-3, C to ground at each node, a resistor to ground at
    // node 1, and a fourth node tied to ground by R and C only (a diagonal pole -g/c = -2).
    const int n = 4;
    std::vector<cplx> a(static_cast<std::size_t>(n * n), 0.0);
    auto at = [&](int r, int c) -> cplx& {
        return a[static_cast<std::size_t>((r - 1) * n + (c - 1))];
    };
    // Stamps a conductance g between two nodes: it is added to both diagonals and subtracted from
    // the two entries that couple them. With the resistor to ground added, the diagonal of G for
    // nodes 1 to 3 becomes 1.5, 3 and 2.
    auto resistor = [&](int p, int q, double g) {
        at(p, p) += g;
        at(q, q) += g;
        at(p, q) -= g;
        at(q, p) -= g;
    };
    resistor(1, 2, 1.0);
    resistor(2, 3, 2.0);
    at(1, 1) += 0.5;
    const double cap[] = {1.0, 2.0, 0.5};
    for (int i = 1; i <= 3; ++i)
        at(i, i) += cplx(0, cap[i - 1]);
    at(4, 4) = cplx(3.0, 1.5);
    frame_ptr m = pencil(n, a);
    pzutil pz;
    // The permutation rearranges the frame it is given, so it works on a copy without extra rows.
    frame_ptr work(pz.copy_qz(m.get(), 0));
    int first = 0, last = 0;
    pz.qz_permute(work.get(), &first, &last);
    std::vector<double> diag(static_cast<std::size_t>(n));
    const int count = pz.eigen_solve_in_diagonal(work.get(), first, last, diag.data(), 1e30);
    // Node 4 is coupled to no other node, so its pole -3 / 1.5 = -2 is read off the diagonal. The
    // limit of 1e30 is too large to discard it. The other three nodes are coupled and stay in the
    // core.
    ASSERT_EQ(count, 1);
    EXPECT_DOUBLE_EQ(diag[0], -2.0);
    ASSERT_EQ(last - first + 1, 3);
    // det(G + sC) = 0: the pencil (G, -C) of the core block.
    dmp_matrix gd(3, 3), cd(3, 3);
    // The last argument picks the part that is copied: 1 takes the real parts, G, and 2 the
    // imaginary parts, C.
    pz.copy_to_dense(work.get(), &gd, first, last, first, last, 1);
    pz.copy_to_dense(work.get(), &cd, first, last, first, last, 2);
    // G x = -s C x has the form of a generalised eigenvalue problem with -C as its second matrix.
    // Without the change of sign the eigenvalues would come out as -s.
    cd.scale(-1.0);
    std::vector<cplx> poles;
    EXPECT_EQ(gd.calculate_qz_eig_value(cd, poles), 0);
    ASSERT_EQ(poles.size(), 3u);
    // Each pole makes G + sC singular.
    for (cplx s : poles) {
        std::vector<cplx> dense(9);
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c)
                dense[static_cast<std::size_t>((r - 1) * 3 + c - 1)] =
                    at(r, c).real() + s * at(r, c).imag();
        // The determinant is expanded along the first row.
        const cplx det = dense[0] * (dense[4] * dense[8] - dense[5] * dense[7]) -
                         dense[1] * (dense[3] * dense[8] - dense[5] * dense[6]) +
                         dense[2] * (dense[3] * dense[7] - dense[4] * dense[6]);
        EXPECT_LT(std::abs(det), 1e-10) << s;
        EXPECT_LT(s.real(), 0.0); // a passive RC network is stable
    }
}

TEST_F(Pzutil, ListingsAreExact) {
    // With (1, 2) empty, going by rows and going by columns visit the elements in the same order:
    // (1, 1), (2, 1), (2, 2). Both listings therefore expect the same text.
    std::vector<cplx> a = {cplx(1, 2), 0, cplx(-0.5, 0), cplx(3, -1)};
    frame_ptr m = pencil(2, a);
    pzutil pz;
    CaptureStdout();
    pz.print_sparse_by_row(m.get());
    EXPECT_EQ(GetCapturedStdout(), "Row:  1  Col:  1  Real:  1  Imag:  2\n"
                                   "Row:  2  Col:  1  Real:  -0.5  Imag:  0\n"
                                   "Row:  2  Col:  2  Real:  3  Imag:  -1\n");
    CaptureStdout();
    pz.print_sparse(m.get());
    EXPECT_EQ(GetCapturedStdout(), "Row:  1  Col:  1  Real:  1  Imag:  2\n"
                                   "Row:  2  Col:  1  Real:  -0.5  Imag:  0\n"
                                   "Row:  2  Col:  2  Real:  3  Imag:  -1\n");
    const std::string path = temp_path("pz_print.txt");
    FILE* f = std::fopen(path.c_str(), "w");
    // Given a file, the listing has another form: bare numbers with 14 decimals, and a line break
    // before each line and not after it.
    pz.print_sparse(m.get(), f);
    // Closing the file writes out what is still buffered, so it has to come before the file is
    // read back.
    std::fclose(f);
    EXPECT_EQ(read_file(path), "\n     1       1     1.00000000000000e+00    2.00000000000000e+00"
                               "\n     2       1    -5.00000000000000e-01    0.00000000000000e+00"
                               "\n     2       2     3.00000000000000e+00   -1.00000000000000e+00");
}

} // namespace
} // namespace voltaic::matrix::test
