// The compressed-row matrix and the abstract matrix's defaults.
#include "voltaic/matrix/ija.h"
#include "voltaic/matrix/matrix.h"
#include "voltaic/matrix/node_marker.h"

#include "sparse_fixtures.h"

#include "osprey/slot_region.h"

#include <tbb/task_arena.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace voltaic::matrix::test {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// A 3-row matrix [[1, 0, 2], [0, 3, 0], [4, 0, 5]].
ija sample() {
    ija m(3, 5);
    int starts[] = {0, 2, 3, 5};
    int cols[] = {1, 3, 2, 1, 3};
    double vals[] = {1, 2, 3, 4, 5};
    std::copy(starts, starts + 4, m.row_starts);
    std::copy(cols, cols + 5, m.col_index);
    std::copy(vals, vals + 5, m.values);
    m.size = 4;
    return m;
}

// A minimal solver matrix: a dense 4x4 store of (real, imaginary) pairs.
class dense4 : public matrix {
public:
    [[nodiscard]] int rows() const override { return 4; }
    [[nodiscard]] int nonzeros() const override { return 16; }
    double* find_element(int row, int col, bool imag) override {
        if (row < 1 || col < 1 || row > 4 || col > 4)
            return nullptr;
        if (row == 2 && col == 2)
            return nullptr; // not held
        return &store[static_cast<size_t>(((row - 1) * 4 + (col - 1)) * 2 + (imag ? 1 : 0))];
    }
    double real(int r, int c) const {
        return store[static_cast<size_t>(((r - 1) * 4 + (c - 1)) * 2)];
    }
    double imag(int r, int c) const {
        return store[static_cast<size_t>(((r - 1) * 4 + (c - 1)) * 2 + 1)];
    }
    std::vector<double> store = std::vector<double>(32, 0.0);
};

class base_only : public matrix {
public:
    [[nodiscard]] int rows() const override { return 0; }
    [[nodiscard]] int nonzeros() const override { return 0; }
};

TEST(AbstractMatrix, DefaultsOfTheBase) {
    base_only m;
    EXPECT_FALSE(m.is_diagonal(0));
    EXPECT_FALSE(m.is_diagonal(-3));
    EXPECT_TRUE(m.is_diagonal(1));
    EXPECT_EQ(m.get_pivot(), 1.0);
    EXPECT_EQ(m.norm_inf(), 0.0);
    EXPECT_EQ(m.get_condition_number(5.0), 0.0);
    EXPECT_EQ(m.get_element(1, 1), nullptr);
    EXPECT_EQ(m.find_element(1, 1, true), nullptr);
    EXPECT_EQ(m.get_mem_usage(), sizeof(matrix));
    EXPECT_EQ(m.state, matrix::Empty);
    EXPECT_FALSE(m.small_pivot);
}

TEST(AbstractMatrix, PrintState) {
    base_only m;
    struct row {
        int state;
        const char* text;
    } cases[] = {{0, "Empty"},  {1, "Initial"},         {2, "Preordered"},      {3, "Factorized"},
                 {4, "Loaded"}, {5, "Something wrong"}, {-1, "Something wrong"}};
    for (const row& c : cases) {
        SCOPED_TRACE(c.state);
        m.state = c.state;
        CaptureStdout();
        m.print_state();
        EXPECT_EQ(GetCapturedStdout(), std::string("matrix state: ") + c.text + "\n");
    }
}

TEST(Ija, FindElementAndTheSpareSlot) {
    ija m = sample();
    EXPECT_EQ(m.find_element(0, 5), &m.values[5]);
    EXPECT_EQ(m.find_element(3, 0), &m.values[5]);
    *m.find_element(0, 5) = 99.0;
    EXPECT_EQ(*m.find_element(3, 3), 5.0);
    EXPECT_EQ(m.find_element(2, 1), nullptr);
    EXPECT_EQ(m.find_element(7, 1), nullptr);
    m.clear();
    EXPECT_EQ(*m.find_element(1, 1), 0.0);
    EXPECT_EQ(m.values[5], 99.0); // clear leaves the spare slot
}

// Long rows are searched by bisection: every entry of a long sorted row, of a long row out of
// order and of a short one must still be found at its own position, and absent columns
// (between, before and after the entries) must miss.
TEST(Ija, FindElementInLongAndShortRows) {
    struct row {
        std::vector<int> cols;
        const char* why;
    };
    const std::vector<row> rows = {
        {{2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40},
         "long and sorted"},
        {{40, 2, 38, 4, 36, 6, 34, 8, 32, 10, 30, 12, 28, 14, 26, 16, 24, 18, 22, 20},
         "long, out of order"},
        {{30, 2, 6}, "short, out of order"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        const int n = static_cast<int>(c.cols.size());
        ija m(2, n + 1);
        m.row_starts[0] = 0; // row 1: the columns under test; row 2: one entry
        m.row_starts[1] = n;
        m.row_starts[2] = n + 1;
        std::copy(c.cols.begin(), c.cols.end(), m.col_index);
        m.col_index[n] = 5;
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(m.find_element(1, c.cols[static_cast<std::size_t>(k)]), &m.values[k]);
        for (int col : {1, 3, 5, 21, 41, 1000})
            EXPECT_EQ(m.find_element(1, col), nullptr) << "column " << col;
        EXPECT_EQ(m.find_element(2, 5), &m.values[n]);
    }
}

// An n-row tridiagonal matrix, entry (r, c) = value(r, c), columns rising in each row.
template <class Value> ija tridiagonal(int n, Value value) {
    ija m(n, 3 * n - 2);
    int k = 0;
    for (int r = 1; r <= n; ++r) {
        m.row_starts[r - 1] = k;
        for (int c = std::max(1, r - 1); c <= std::min(n, r + 1); ++c) {
            m.col_index[k] = c;
            m.values[k] = value(r, c);
            ++k;
        }
    }
    m.row_starts[n] = k;
    return m;
}

TEST(Ija, ProductsSerialAndParallelAgree) {
    // 1499 rows run in the calling thread, 1500 in parallel; both must give A x, |A| x and the
    // positions of non-finite values.
    for (int n : {1499, 1500, 4000}) {
        SCOPED_TRACE(n);
        ija m = tridiagonal(n, [](int r, int c) { return c == r ? 2.0 : -1.0; });
        m.size = static_cast<std::uint64_t>(n) + 3;
        std::vector<double> x(static_cast<size_t>(n) + 3, 1.0), y(static_cast<size_t>(n) + 3, 7.0);
        m.vector_product(x.data(), y.data());
        EXPECT_EQ(y[1], 1.0);
        EXPECT_EQ(y[static_cast<size_t>(n / 2)], 0.0);
        EXPECT_EQ(y[static_cast<size_t>(n)], 1.0);
        EXPECT_EQ(y[static_cast<size_t>(n) + 1], 0.0); // the tail is zeroed
        EXPECT_EQ(y[static_cast<size_t>(n) + 2], 0.0);
        EXPECT_EQ(y[0], 7.0); // ground is not written

        // The same rows taken range by range (ranges that split rows, cross the last stored row
        // and end past the size) are the whole product, tail zeros included.
        std::vector<double> ranged(y.size(), 7.0);
        for (std::uint64_t first = 1; first < m.size + 5; first += 97)
            m.vector_product_rows(x.data(), ranged.data(), first, first + 97);
        EXPECT_EQ(ranged, y);

        // |A| x added to what y holds, with and without a factor: row sums of |a_rk x_k|.
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = (i % 2 == 0 ? 1.0 : -1.0) * static_cast<double>(i);
        std::vector<double> acc(x.size(), 0.5), scaled(x.size(), 0.5);
        m.vector_product_abs(x.data(), acc.data());
        m.vector_product_abs(x.data(), 3.0, scaled.data());
        for (int r = 1; r <= n; ++r) {
            double sum = 2.0 * r + (r > 1 ? r - 1.0 : 0.0) + (r < n ? r + 1.0 : 0.0);
            ASSERT_EQ(acc[static_cast<size_t>(r)], 0.5 + sum) << "row " << r;
            ASSERT_EQ(scaled[static_cast<size_t>(r)], 0.5 + 3.0 * sum) << "row " << r;
        }
        EXPECT_EQ(acc[0], 0.5);

        // A finite matrix reports nothing; a bad value near the end is found at its position.
        std::vector<std::pair<unsigned long long, unsigned long long>> bad;
        m.check_nan(bad);
        EXPECT_TRUE(bad.empty());
        m.values[m.row_starts[n] - 2] = std::numeric_limits<double>::infinity(); // (n, n - 1)
        m.check_nan(bad);
        ASSERT_EQ(bad.size(), 1u);
        EXPECT_EQ(bad[0], std::make_pair(static_cast<unsigned long long>(n),
                                         static_cast<unsigned long long>(n - 1)));
    }
}

TEST(Ija, ProductWithMagnitudesIsBothProductsBitForBit) {
    // The one-pass product must give A x exactly as vector_product does (tail zeros included,
    // entry 0 untouched) and row sums that, scaled and added, are vector_product_abs's results
    // bit for bit: the KCL tolerances built from them must not move. Values whose sums round,
    // on one thread (1499 rows), in parallel (1500, 20000) and range by range.
    for (int n : {1499, 1500, 20000}) {
        SCOPED_TRACE(n);
        ija m = tridiagonal(
            n, [](int r, int c) { return (c == r ? 2.1 : -0.37) * (1.0 + 1e-3 * r) + 1e-7 * c; });
        m.size = static_cast<std::uint64_t>(n) + 3;
        const auto length = static_cast<std::size_t>(n) + 3;
        std::vector<double> x(length);
        for (std::size_t i = 0; i < length; ++i)
            x[i] = std::sin(0.7 * static_cast<double>(i)) * (i % 3 == 0 ? -1e3 : 1.0);
        std::vector<double> y(length, 7.0), both(length, 7.0), ranged(length, 7.0);
        std::vector<double> acc(length, 0.25), sums(length, -1.0), ranged_sums(length, -1.0);
        const double f = 1e-3;
        m.vector_product(x.data(), y.data());
        m.vector_product_abs(x.data(), f, acc.data());
        m.vector_product_and_abs(x.data(), both.data(), sums.data());
        for (std::uint64_t first = 1; first < m.size + 5; first += 97)
            m.vector_product_rows_abs(x.data(), ranged.data(), ranged_sums.data(), first,
                                      first + 97);
        for (std::size_t i = 0; i < length; ++i) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(both[i]), std::bit_cast<std::uint64_t>(y[i]))
                << "entry " << i;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(ranged[i]), std::bit_cast<std::uint64_t>(y[i]))
                << "entry " << i;
        }
        for (std::size_t r = 1; r <= static_cast<std::size_t>(n); ++r) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(0.25 + f * sums[r]),
                      std::bit_cast<std::uint64_t>(acc[r]))
                << "row " << r;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(ranged_sums[r]),
                      std::bit_cast<std::uint64_t>(sums[r]))
                << "row " << r;
        }
        // Rows past the stored ones keep their sums.
        EXPECT_EQ(sums[0], -1.0);
        EXPECT_EQ(sums[static_cast<std::size_t>(n) + 1], -1.0);

        // |A| x added range by range, x read through a function, is the whole product's
        // result bit for bit; rows past the stored ones are left alone.
        std::vector<double> added(length, 0.25);
        for (std::uint64_t first = 1; first < m.size + 5; first += 97)
            m.add_vector_product_abs_rows([&x](int c) { return x[static_cast<std::size_t>(c)]; }, f,
                                          added.data(), first, first + 97);
        for (std::size_t i = 0; i < length; ++i)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(added[i]), std::bit_cast<std::uint64_t>(acc[i]))
                << "entry " << i;
    }
}

TEST(Ija, AddedProductRowsEqualTheProductAddedAfterwardsBitForBit) {
    // y += A x row by row must give what y + (A x from vector_product) gives, bit for bit: the
    // sums in the same order, and past the stored rows an added 0.0 (which turns a -0.0 in y
    // into +0.0, as adding the product's zeros does), range by range and over ranges that end
    // past the size.
    for (int n : {7, 1500}) {
        SCOPED_TRACE(n);
        ija m = tridiagonal(
            n, [](int r, int c) { return (c == r ? 1.3 : -0.41) * (1.0 + 1e-3 * r) + 1e-9 * c; });
        m.size = static_cast<std::uint64_t>(n) + 3;
        const auto length = static_cast<std::size_t>(n) + 3;
        std::vector<double> x(length), start(length);
        for (std::size_t i = 0; i < length; ++i) {
            x[i] = std::cos(0.3 * static_cast<double>(i)) * (i % 4 == 0 ? -1e2 : 1.0);
            start[i] = i % 5 == 2 ? -0.0 : 1e-3 * static_cast<double>(i);
        }
        // A row whose product is -0.0 (its x entries are zero with the signs to make it so).
        x[1] = 0.0;
        x[2] = -0.0;
        std::vector<double> product(length, 0.0), want = start;
        m.vector_product(x.data(), product.data());
        for (std::size_t i = 1; i < length; ++i)
            want[i] += product[i];
        for (std::uint64_t step : {1U, 5U, 1000U}) {
            std::vector<double> got = start;
            for (std::uint64_t first = 1; first < m.size; first += step)
                m.add_vector_product_rows(x.data(), got.data(), first,
                                          std::min(first + step, m.size + 4));
            for (std::size_t i = 0; i < length; ++i)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(got[i]),
                          std::bit_cast<std::uint64_t>(want[i]))
                    << "entry " << i << " in ranges of " << step;
        }
    }
}

TEST(Ija, FiniteTestFindsEveryKindOfBadValueAnywhere) {
    // A store is looked over four values at a time with a tail (a long one in parallel pieces):
    // a bad value in the first, a middle, a tail or the last slot must be found, and extreme
    // finite values (the largest, the smallest subnormal, -0.0) never reported.
    struct row {
        double value;
        bool bad;
        const char* why;
    } rows[] = {
        {std::numeric_limits<double>::infinity(), true, "+inf"},
        {-std::numeric_limits<double>::infinity(), true, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), true, "NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), true, "NaN with the sign bit"},
        {std::numeric_limits<double>::max(), false, "largest"},
        {-std::numeric_limits<double>::max(), false, "most negative"},
        {std::numeric_limits<double>::denorm_min(), false, "smallest subnormal"},
        {-0.0, false, "-0.0"},
    };
    for (int n : {1000, 20000})
        for (const row& c : rows) {
            const int stored = 3 * n - 2;
            for (int slot : {0, 1, stored / 3, stored / 2 + 1, stored - 2, stored - 1}) {
                SCOPED_TRACE(std::string(c.why) + " at slot " + std::to_string(slot));
                ija m = tridiagonal(
                    n, [](int r, int col) { return static_cast<double>(r) - 0.5 * col; });
                m.size = static_cast<std::uint64_t>(n) + 1;
                ASSERT_LT(slot, m.row_starts[n]);
                m.values[slot] = c.value;
                std::vector<std::pair<unsigned long long, unsigned long long>> bad;
                m.check_nan(bad);
                ASSERT_EQ(bad.size(), c.bad ? 1u : 0u);
                if (!c.bad)
                    continue;
                int r = 1;
                while (m.row_starts[r] <= slot)
                    ++r;
                EXPECT_EQ(bad[0],
                          std::make_pair(static_cast<unsigned long long>(r),
                                         static_cast<unsigned long long>(m.col_index[slot])));
            }
        }
}

// A tridiagonal store of (real, imaginary) pairs of n rows, for loads of long matrices.
class band : public matrix {
public:
    explicit band(int n) : n_(n), store(static_cast<std::size_t>(n) * 6, 0.0) {}
    [[nodiscard]] int rows() const override { return n_; }
    [[nodiscard]] int nonzeros() const override { return 3 * n_; }
    double* find_element(int row, int col, bool imag) override {
        if (row < 1 || col < 1 || row > n_ || col > n_ || std::abs(row - col) > 1)
            return nullptr;
        return &store[static_cast<std::size_t>(((row - 1) * 3 + (col - row + 1)) * 2 +
                                               (imag ? 1 : 0))];
    }
    int n_;
    std::vector<double> store;
};

TEST(Ija, LongLoadsAddEveryEntryOnceAndShareNoTarget) {
    // 60000 entries load in parallel pieces: each target must get its own value added once,
    // also through the imaginary map with its real part beside it.
    const int n = 20000;
    ija m = tridiagonal(n, [](int r, int c) { return static_cast<double>(r) + 0.25 * (c - r); });
    m.size = static_cast<std::uint64_t>(n) + 1;
    band target(n);
    m.map(target);
    ASSERT_EQ(m.get_unmapped(), 0);
    m.load();
    m.load(2.0);
    band complex(n);
    m.map_img(complex);
    m.load(0.5, 4.0);
    for (int r = 1; r <= n; ++r) {
        for (int c = std::max(1, r - 1); c <= std::min(n, r + 1); ++c) {
            const double v = static_cast<double>(r) + 0.25 * (c - r);
            ASSERT_EQ(*target.find_element(r, c, false), 3.0 * v) << r << "," << c;
            ASSERT_EQ(*complex.find_element(r, c, true), 4.0 * v) << r << "," << c;
            ASSERT_EQ(*complex.find_element(r, c, false), 0.5 * v) << r << "," << c;
        }
    }
    // Entries the store lacks share the junk slot: those loads stay serial and the held ones
    // still get their values.
    band narrow(n - 1);
    m.map(narrow);
    EXPECT_EQ(m.get_unmapped(), 3); // (n-1, n), (n, n-1), (n, n)
    m.load();
    EXPECT_EQ(*narrow.find_element(1, 1, false), 1.0);
    EXPECT_EQ(*narrow.find_element(n - 1, n - 1, false), static_cast<double>(n - 1));
}

TEST(Ija, ALoadAddsEachValueTimesItsFactorBitForBit) {
    // 13 entries (one turn of eight and a rest) of zeros of both signs, the smallest and a
    // large number, infinities and a NaN onto targets holding values of their own: every
    // target ends as its value plus the entry times the factor, the plain load (factor 1)
    // included.
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> values = {
        -0.0, 0.0,  5e-324, 1e308, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
        0.1,  -3.5, 1e-300, -0.0,  2.0, 7.25};
    const std::vector<double> start = {0.0,  -0.0, 1.0, 1e308, -inf, 3.0,   2.0,
                                       -0.0, 0.5,  0.0, 0.0,   -2.0, 1e-320};
    const int n = 5;
    for (const double f : {1.0, -1.0, 2.5}) {
        SCOPED_TRACE(f);
        int k = 0;
        std::map<std::pair<int, int>, int> index;
        ija m = tridiagonal(n, [&](int r, int c) {
            index[{r, c}] = k;
            return values[static_cast<std::size_t>(k++)];
        });
        ASSERT_EQ(k, 13);
        m.size = static_cast<std::uint64_t>(n) + 1;
        band target(n);
        m.map(target);
        for (const auto& [at, j] : index)
            *target.find_element(at.first, at.second, false) = start[static_cast<std::size_t>(j)];
        if (f == 1.0)
            m.load();
        else
            m.load(f);
        for (const auto& [at, j] : index) {
            const double want =
                start[static_cast<std::size_t>(j)] + values[static_cast<std::size_t>(j)] * f;
            EXPECT_EQ(
                std::bit_cast<std::uint64_t>(*target.find_element(at.first, at.second, false)),
                std::bit_cast<std::uint64_t>(want))
                << at.first << "," << at.second;
        }
    }
}

TEST(Ija, RowAndSelectiveProducts) {
    ija m = sample();
    m.size = 6;
    std::vector<double> x = {100, 1, 2, 3, 0, 0}, y(6, -1.0);
    m.vector_product(x.data(), y.data());
    EXPECT_EQ((std::vector<double>{-1, 7, 6, 19, 0, 0}), y);
    EXPECT_EQ(m.vector_product(x.data(), 3), 19.0);
    EXPECT_EQ(m.vector_product(x.data(), 4), 0.0);
    std::vector<bool> skip = {false, false, true, false};
    m.vector_product(x.data(), y.data(), skip);
    EXPECT_EQ(y[2], 0.0);
    EXPECT_EQ(y[3], 19.0);
    std::vector<unsigned long long> list = {0, 2, 0}; // positions of rows 3 and 1
    std::vector<double> z(3, 0.0);
    m.vector_product(x.data(), z.data(), list);
    EXPECT_EQ(z[1], 19.0);
    EXPECT_EQ(z[2], 7.0);
    std::vector<double> acc(4, 1.0);
    std::vector<double> xn = {0, -1, 2, -3};
    m.vector_product_abs(xn.data(), 2.0, acc.data());
    EXPECT_EQ(acc[1], 1.0 + 2.0 * (1 + 6));
}

TEST(Ija, MapAndLoadIntoASolverMatrix) {
    ija m = sample();
    dense4 target;
    m.map(target);
    EXPECT_EQ(m.get_unmapped(), 1); // (2,2) is not held
    m.load();
    m.load(2.0);
    EXPECT_EQ(target.real(1, 3), 6.0);
    EXPECT_EQ(target.real(3, 1), 12.0);

    dense4 complex_target;
    m.map_img(complex_target);
    m.load(2.0);
    EXPECT_EQ(complex_target.imag(3, 3), 10.0);
    EXPECT_EQ(complex_target.real(3, 3), 0.0);
    m.load(0.5, 2.0);
    EXPECT_EQ(complex_target.imag(3, 3), 20.0);
    EXPECT_EQ(complex_target.real(3, 3), 2.5);
}

TEST(Ija, EntriesTheSolverMatrixDoesNotHoldLoadHarmlessly) {
    ija m = sample(); // entry (2,2) is not held by dense4
    dense4 target;
    m.map_img(target);
    EXPECT_EQ(m.get_unmapped(), 1);
    m.load(0.5, 1.0); // also loads the real part before each target
    EXPECT_EQ(target.imag(1, 1), 1.0);
    EXPECT_EQ(target.real(1, 1), 0.5);
    EXPECT_EQ(target.imag(2, 2), 0.0);
}

TEST(Ija, LoadGminRaisesTargetsBelowTheFloor) {
    ija m(1, 3);
    m.row_starts[0] = 0;
    m.row_starts[1] = 3;
    m.col_index[0] = 1;
    m.col_index[1] = 2;
    m.col_index[2] = 3;
    dense4 target;
    m.map(target);
    target.store[0] = 0.0;   // (1,1)
    target.store[2] = 5e-12; // (1,2)
    target.store[4] = 1e-13; // (1,3)
    EXPECT_EQ(m.load_gmin(1e-12), 3u);
    EXPECT_EQ(target.real(1, 1), 1e-12);
    EXPECT_EQ(target.real(1, 2), 5e-12);
    EXPECT_EQ(target.real(1, 3), 1e-12);
    EXPECT_EQ(m.load_gmin(1e-14), 0u);
}

TEST(Ija, LoadGminOfALongMapInPiecesRaisesEachTargetOnce) {
    // 60000 distinct targets raise in parallel pieces: every target below the floor is raised,
    // the others are kept, and the result is one past the last position raised, whichever
    // piece it lies in (a piece that raised nothing must not win the join).
    const int n = 20000;
    ija m = tridiagonal(n, [](int, int) { return 0.0; });
    m.size = static_cast<std::uint64_t>(n) + 1;
    band target(n);
    m.map(target);
    ASSERT_EQ(m.get_unmapped(), 0);
    struct row {
        int last_low_row; // rows up to here hold values below the floor on their diagonal
        unsigned int expected;
        const char* why;
    } rows[] = {
        {n, 3u * n - 2, "the last raised entry is the last row's diagonal (position 3n - 3)"},
        {7, 3u * 7 - 2, "only early rows low: the later pieces raise nothing"},
        {0, 0u, "nothing below the floor"}};
    // Also inside a region (osprey/slot_region.h), whose held threads take the pieces.
    tbb::task_arena arena(4);
    for (const bool in_region : {false, true}) {
        for (const row& c : rows) {
            SCOPED_TRACE(c.why);
            SCOPED_TRACE(in_region ? "in a region" : "plain");
            for (int r = 1; r <= n; ++r)
                for (int col = std::max(1, r - 1); col <= std::min(n, r + 1); ++col)
                    *target.find_element(r, col, false) =
                        (r == col && r <= c.last_low_row) ? 1e-15 : 1.0;
            arena.execute([&] {
                const osprey::slot_region region(in_region);
                ASSERT_EQ(osprey::slot_region::is_open_here(), in_region);
                EXPECT_EQ(m.load_gmin(1e-12), c.expected);
            });
            for (int r = 1; r <= n; ++r) {
                ASSERT_EQ(*target.find_element(r, r, false), r <= c.last_low_row ? 1e-12 : 1.0)
                    << r;
                if (r > 1) {
                    ASSERT_EQ(*target.find_element(r, r - 1, false), 1.0) << r;
                }
            }
        }
    }
}

TEST(Ija, LoadsByRowsOfSeveralStoresAreTheStoreByStoreLoadsBitForBit) {
    // Two stores onto one matrix, the first a band and the second a diagonal, then a raise of
    // the diagonal and one more load, each through whole loads in turn and row range by row
    // range (ranges of 97 rows, every store's rows in the turns' order): the same values bit
    // for bit, whose sums round and depend on the order.
    const int n = 3000;
    ija a = tridiagonal(n, [](int r, int c) { return 0.1 * r + 1e-3 * (c - r) + 1e-17; });
    ija d = tridiagonal(n, [](int r, int c) { return r == c ? -0.1 * r + 3e-13 : 0.0; });
    ija c = tridiagonal(n, [](int r, int col) { return 1e-7 * (r + col) / 3.0; });
    for (ija* m : {&a, &d, &c})
        m->size = static_cast<std::uint64_t>(n) + 1;
    band whole(n), ranged(n);
    for (band* t : {&whole, &ranged})
        for (std::size_t i = 0; i < t->store.size(); ++i)
            t->store[i] = 1e-9 * static_cast<double>(i % 7);
    const double g = 1e-12;
    for (ija* m : {&a, &d, &c})
        m->map(whole);
    a.load();
    d.load(2.5);
    d.load_gmin(g);
    const auto raised = static_cast<std::size_t>(
        std::count(whole.store.begin(), whole.store.end(), g)); // the raise takes part
    EXPECT_GE(raised, static_cast<std::size_t>(n));
    c.load(1.0 / 3.0);
    for (ija* m : {&a, &d, &c}) {
        m->map(ranged);
        ASSERT_TRUE(m->loads_by_rows());
    }
    for (std::uint64_t first = 1; first < static_cast<std::uint64_t>(n) + 5; first += 97) {
        a.load_rows(1.0, first, first + 97);
        d.load_rows(2.5, first, first + 97);
        d.load_gmin_rows(g, first, first + 97);
        c.load_rows(1.0 / 3.0, first, first + 97);
    }
    for (std::size_t i = 0; i < whole.store.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(ranged.store[i]),
                  std::bit_cast<std::uint64_t>(whole.store[i]))
            << "slot " << i;
    // A store with an entry the matrix lacks, or loaded with a real part, is not for rows.
    band narrow(n - 1);
    a.map(narrow);
    EXPECT_FALSE(a.loads_by_rows());
    a.map(ranged);
    a.load(0.5, 1.0);
    EXPECT_FALSE(a.loads_by_rows());
}

TEST(Ija, FixDiagInsertsMissingDiagonalsInColumnOrder) {
    // 3 rows: row 2 lacks (2,2); row 4 does not exist yet.
    ija m(3, 4);
    int starts[] = {0, 1, 3, 4};
    int cols[] = {1, 1, 3, 3};
    double vals[] = {5, 6, 7, 8};
    std::copy(starts, starts + 4, m.row_starts);
    std::copy(cols, cols + 4, m.col_index);
    std::copy(vals, vals + 4, m.values);
    m.values[4] = -9.0; // spare slot
    std::vector<int> list = {1, 2, 4};
    m.fix_diag(list, 1e-3);
    EXPECT_EQ(m.rows, 4);
    EXPECT_EQ(m.nonzeros, 6);
    EXPECT_EQ(*m.find_element(1, 1), 5.0); // larger than the floor: kept
    EXPECT_EQ(*m.find_element(2, 2), 1e-3);
    EXPECT_EQ(*m.find_element(4, 4), 1e-3);
    EXPECT_EQ(m.col_index[m.row_starts[1]], 1);
    EXPECT_EQ(m.col_index[m.row_starts[1] + 1], 2);
    EXPECT_EQ(m.col_index[m.row_starts[1] + 2], 3);
    EXPECT_EQ(m.values[6], -9.0); // the spare slot moved along
    std::vector<int> raise = {2};
    m.fix_diag(raise, 0.5);
    EXPECT_EQ(*m.find_element(2, 2), 0.5);
}

TEST(Ija, CheckDiagKeepsRowsWithoutDiagonal) {
    std::vector<int> list = {1, 2, 3};
    ija no_third = sample();
    no_third.col_index[4] = 2; // row 3: (3,1), (3,2)
    no_third.check_diag(list);
    EXPECT_EQ(list, std::vector<int>{3});
}

TEST(Ija, ResetRowsTrimsAndFillsTheStarts) {
    ija m(5, 5);
    int starts[] = {0, 0, 3, 0, 5, 5};
    std::copy(starts, starts + 6, m.row_starts);
    m.reset_rows();
    EXPECT_EQ(m.rows, 4);
    EXPECT_EQ((std::vector<int>(m.row_starts, m.row_starts + 5)),
              (std::vector<int>{0, 0, 3, 3, 5}));
}

TEST(Ija, CheckNanReportsNanAndInfinity) {
    ija m = sample();
    m.values[1] = std::numeric_limits<double>::quiet_NaN();
    m.values[4] = -std::numeric_limits<double>::infinity();
    std::vector<std::pair<unsigned long long, unsigned long long>> out;
    m.check_nan(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], std::make_pair(1ull, 3ull));
    EXPECT_EQ(out[1], std::make_pair(3ull, 3ull));
}

TEST(Ija, CopyAndStorage) {
    ija m = sample();
    ija copy(m);
    EXPECT_TRUE(copy.is_same_storage(m));
    EXPECT_EQ(*copy.find_element(3, 1), 4.0);
    ija other;
    other.copy(m);
    EXPECT_EQ(other.size, 4u);
    EXPECT_EQ(*other.find_element(2, 2), 3.0);
    other.values[0] = 42;
    m.clone(other);
    EXPECT_EQ(*m.find_element(1, 1), 42.0);
    EXPECT_EQ(m.get_mem_usage(), sizeof(ija) + 4 * sizeof(int) + 5 * sizeof(int) +
                                     6 * sizeof(double) + 5 * sizeof(double*));
}

TEST(Ija, SetupDiagOfADiagonalMatrix) {
    ija m(4, 2);
    m.col_index[0] = 2;
    m.col_index[1] = 4;
    m.setup_diag();
    EXPECT_EQ((std::vector<int>(m.row_starts, m.row_starts + 5)),
              (std::vector<int>{0, 0, 1, 1, 2}));
}

struct recording_marker : node_marker {
    void mark_node(unsigned long long index, unsigned type) override {
        if (index > 9)
            throw std::invalid_argument("no node");
        marks[index] |= 1u << type;
    }
    std::map<unsigned long long, unsigned> marks;
};

TEST(Ija, MarkNodesFlagsRowsAndColumns) {
    ija m(3, 2);
    int starts[] = {0, 1, 1, 2};
    int cols[] = {2, 5};
    std::copy(starts, starts + 4, m.row_starts);
    std::copy(cols, cols + 2, m.col_index);
    recording_marker circuit;
    m.mark_nodes(circuit, 2);
    EXPECT_EQ(circuit.marks,
              (std::map<unsigned long long, unsigned>{{1, 4}, {2, 4}, {3, 4}, {5, 4}}));
    EXPECT_THROW(m.mark_nodes(circuit, 16), std::out_of_range);
}

TEST(Ija, TestDumpTags) {
    ija m = sample();
    std::string path = temp_path("ija.txt");
    m.dump_for_testing(path.c_str(), false, 0.5, "Gl", 3, -1);
    EXPECT_EQ(read_file(path), "evIJA 3 3 5 0.5 Gl\n0\n2\n3\n5\n1\n3\n2\n1\n3\n1\n2\n3\n4\n5\n");
    m.dump_for_testing(path.c_str(), false, 0.5, "Gl", -1, 7);
    EXPECT_EQ(read_file(path).substr(0, 18), "evIJA 3 5 0.5 Gl\n0");
    m.dump_for_testing(path.c_str(), false, 0.5, "Gl", 3, 7);
    EXPECT_EQ(read_file(path).substr(0, 12), "evIJA 7 3 3 ");
    ija empty;
    std::string none = temp_path("none.txt");
    empty.dump_for_testing(none.c_str(), false, 0.5, "x", -1, -1);
    EXPECT_EQ(read_file(none), "");
}

TEST(Ija, TextListings) {
    ija m = sample();
    m.size = 6; // 5 unknowns: the file shows the full dimension with a last zero entry
    std::string path = temp_path("ija_print.txt");
    m.print(path.c_str());
    std::string text = read_file(path);
    EXPECT_EQ(text.substr(0, 19), "     1     1     1\n");
    EXPECT_NE(text.find("     3     3     5\n     5    5       0.0\n"), std::string::npos);
    CaptureStdout();
    m.print();
    EXPECT_EQ(GetCapturedStdout().substr(0, 78),
              "\nIJA Matrix: Rows = 3, Nonzeros = 5\n   Row   Col   Element\n     1     1     1\n");
    CaptureStdout();
    m.print_matlab();
    EXPECT_NE(GetCapturedStdout().find("a = sparse(6,6)\na(1,1) = 1\na(1,3) = 2\n"),
              std::string::npos);
}

TEST(Ija, XmlDumpOfGPlusC) {
    ija g = sample();
    ija c = sample();
    g.size = 4;
    index_map index; // spice3 number <-> external number: 1<->3, 2<->1, 3<->2
    index.insert({1, 3});
    index.insert({2, 1});
    index.insert({3, 2});
    node_name_map names;
    names.insert({1, "a"});
    names.insert({2, "b"});
    names.insert({3, "c"});
    std::string path = temp_path("jac.xml");
    ija::dump(path, g, c, index, names);
    std::string text = read_file(path);
    EXPECT_NE(text.find("    <jacobian type='G'>\n        <node index=\"1\" name=\"a\"/>\n"),
              std::string::npos);
    // spice3 row 1 is external row 3: (3,1)=4 and (3,3)=5 twice each, columns 2 and 1.
    EXPECT_NE(text.find("        <row index='1'>\n"
                        "            <col index='1' value='1.0000000000000e+01'/>\n"
                        "            <col index='2' value='8.0000000000000e+00'/>\n"
                        "        </row>\n"),
              std::string::npos);
    EXPECT_NE(text.find("    </jacobian>\n</result_output>\n"), std::string::npos);
}

} // namespace
} // namespace voltaic::matrix::test
