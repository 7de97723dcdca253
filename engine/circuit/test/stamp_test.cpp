// The entry classes: what each writes into a matrix, through every path that writes (load,
// the pattern values, the loader pairs, products with a solution), checked against the
// entry's own contribution table; and the right-hand-side entries.
#include "voltaic/circuit/matrix_pair.h"
#include "voltaic/circuit/stamp.h"
#include "voltaic/circuit/vector_loader_base.h"

#include "dense_test_matrix.h"
#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>

using namespace voltaic::solver;
using voltaic_test::dense_test_matrix;
namespace sid = voltaic::stamp_id;

namespace {

// (row, col) -> sign of v.
using contribution = std::map<std::pair<int, int>, double>;

// One case of the table the tests loop over. The caller hands make the address of its own value,
// so a test can pick v before or after building the entry. An accessor whose index the class does
// not hold must return 0: the negated singleton reports its position through row2 and col2 and
// leaves row1 and col1 at 0.
struct entry_row {
    char const* name;
    std::function<std::unique_ptr<stamp>(double*)> make;
    std::int32_t type;
    std::uint64_t row1, row2, col1, col2; // the index accessors
    contribution signs;                   // what load() adds, as multiples of v
};

// The rows are built on the first call and shared by the tests, which read them by const
// reference. Indices stay between 1 and 5, so they fit the 8 by 8 dense matrix and none of them is
// ground. The quartet adds v at (1, 3) and (2, 4) and subtracts it at (1, 4) and (2, 3).
std::vector<entry_row> const& entries() {
    static std::vector<entry_row> const rows = {
        {"singleton (2, 3)",
         [](double* v) { return std::make_unique<singleton>(2, 3, v, sid::linear_static); },
         0,
         2,
         0,
         3,
         0,
         {{{2, 3}, 1}}},
        {"negated singleton (2, 3)",
         [](double* v) { return std::make_unique<neg_singleton>(2, 3, v, sid::linear_static); },
         1,
         0,
         2,
         0,
         3,
         {{{2, 3}, -1}}},
        {"row doublet (3; 4, 5)",
         [](double* v) { return std::make_unique<row_doublet>(3, 4, 5, v, sid::linear_static); },
         2,
         3,
         0,
         4,
         5,
         {{{3, 4}, 1}, {{3, 5}, -1}}},
        {"column doublet (1, 2; 4)",
         [](double* v) { return std::make_unique<col_doublet>(1, 2, 4, v, sid::linear_static); },
         3,
         1,
         2,
         4,
         0,
         {{{1, 4}, 1}, {{2, 4}, -1}}},
        {"quartet (1, 2; 3, 4)",
         [](double* v) { return std::make_unique<quartet>(1, 2, 3, 4, v, sid::linear_static); },
         4,
         1,
         2,
         3,
         4,
         {{{1, 3}, 1}, {{2, 4}, 1}, {{1, 4}, -1}, {{2, 3}, -1}}},
    };
    return rows;
}

// The dense matrix of the contribution table times v.
dense_test_matrix expected_matrix(contribution const& c, double v) {
    // The sum relies on a new matrix being zero in every cell, as do the later comparisons with
    // dense_test_matrix{}.
    dense_test_matrix m;
    for (auto const& [pos, sign] : c)
        m.a[static_cast<std::size_t>(pos.first)][static_cast<std::size_t>(pos.second)] += sign * v;
    return m;
}

// Compares the whole matrix, ground row and column included, so a write to a wrong cell fails as
// well as a missing one. EXPECT rather than ASSERT lets one run list all the cells that differ.
void expect_same(dense_test_matrix const& got, dense_test_matrix const& want) {
    for (int r = 0; r < dense_test_matrix::size; ++r)
        for (int c = 0; c < dense_test_matrix::size; ++c)
            EXPECT_DOUBLE_EQ(got.at(r, c), want.at(r, c)) << "at (" << r << ", " << c << ")";
}

// Records loader registrations as signed (row, slot) pairs.
class recording_loader : public vector_loader_base {
public:
    void add_plus(std::uint64_t row, double* slot) override { seen.push_back({row, slot, +1}); }
    void add_minus(std::uint64_t row, double* slot) override { seen.push_back({row, slot, -1}); }
    // Equality compares the slot's address, not the number behind it: a loader has to keep reading
    // the device's own value after it changes.
    struct reg {
        std::uint64_t row;
        double* slot;
        int sign;
        bool operator==(reg const&) const = default;
    };
    // Kept in call order, so comparing it with an expected vector also fixes the order of
    // registration.
    std::vector<reg> seen;
};

} // namespace

// Takes one entry through its life: insert the pattern, find the elements, load, unload, then bind
// to a second matrix and go through the loader pairs. The order matters, because load() needs the
// elements that find_elements() located.
TEST(stamp_entries, load_unload_pattern_and_loader_pairs_agree_with_the_contribution_table) {
    for (auto const& r : entries()) {
        SCOPED_TRACE(r.name);
        double v = 1.5;
        auto e = r.make(&v);
        EXPECT_EQ(e->get_stamp_type(), r.type);
        EXPECT_EQ(e->get_row1(), r.row1);
        EXPECT_EQ(e->get_row2(), r.row2);
        EXPECT_EQ(e->get_col1(), r.col1);
        EXPECT_EQ(e->get_col2(), r.col2);
        auto const want = expected_matrix(r.signs, v);

        // The pattern receives the signed values load() will add.
        dense_test_matrix m;
        EXPECT_FALSE(e->is_valid());
        // Finding does not create elements. In a matrix without a pattern the entry must stay
        // invalid.
        e->find_elements(m); // nothing inserted yet: nothing found
        EXPECT_FALSE(e->is_valid());
        e->insert_elements(m);
        // The size is asserted before the positions are looked up, since indexing the map with a
        // missing position would add it with the value 0.
        ASSERT_EQ(m.inserted.size(), r.signs.size());
        for (auto const& [pos, sign] : r.signs)
            EXPECT_DOUBLE_EQ(m.inserted[pos], sign * v);
        // The same call as before the insertion now succeeds, which ties is_valid() to the
        // elements being present.
        e->find_elements(m);
        EXPECT_TRUE(e->is_valid());

        e->load();
        expect_same(m, want);
        // The argument is the fraction of v to take out. With v = 1.5 a singleton's cell goes from
        // 1.5 to 0.75, and the second call brings it to 0.
        e->unload(0.5);
        expect_same(m, expected_matrix(r.signs, 0.5 * v));
        e->unload(0.5);
        expect_same(m, dense_test_matrix{});
        e->load();
        // Without an argument the full value is removed, undoing one load().
        e->unload();
        expect_same(m, dense_test_matrix{});

        // The loader pairs, applied with their signs, give the same matrix.
        dense_test_matrix bound;
        // Unlike find_elements(), get_elements() needs no earlier insertion. It also moves the
        // entry from m to bound, so the pairs made next must point into bound.
        e->get_elements(bound);
        std::vector<matrix_pair> pairs;
        e->setup(pairs);
        // Does by hand what a loader would do with the pairs: add the slot's value to the target,
        // or subtract it when plus is false.
        for (matrix_pair const& p : pairs) {
            ASSERT_NE(p.slot, nullptr);
            if (p.plus)
                *p.target += *p.slot;
            else
                *p.target -= *p.slot;
            // The row of the pair is the row of its element.
            int row_of_target = -1;
            // The target is a bare pointer, so its row is found by comparing addresses. If it lies
            // outside bound, the row stays -1 and cannot match the row of a pair.
            for (int i = 0; i < dense_test_matrix::size; ++i)
                for (int j = 0; j < dense_test_matrix::size; ++j)
                    if (&bound.a[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] ==
                        p.target)
                        row_of_target = i;
            EXPECT_EQ(row_of_target, p.row);
        }
        expect_same(bound, want);
    }
}

// Multiplies without any matrix bound to the entry: the indices and the value are enough. For the
// row doublet, row 3 gets -2.5 * (1.0 - (-0.25)) = -3.125.
TEST(stamp_entries, products_with_a_solution_are_the_rows_of_the_contribution_matrix) {
    // The element at index 0 is ground and holds 0; the others differ from one another, so reading
    // a wrong column changes the product.
    double const x[dense_test_matrix::size] = {0.0, 0.7, -1.3, 2.0, 1.0, -0.25, 3.0, 5.0};
    for (auto const& r : entries()) {
        SCOPED_TRACE(r.name);
        double v = -2.5;
        auto e = r.make(&v);
        auto const a = expected_matrix(r.signs, v);
        double sums[dense_test_matrix::size] = {};
        e->rhs_sum(x, sums);
        // Starts at 1 because row 0 is ground and has no equation to check.
        for (int row = 1; row < dense_test_matrix::size; ++row)
            EXPECT_DOUBLE_EQ(sums[row], a.product_row(row, x)) << "row " << row;
        // update() is the contribution to the entry's first row.
        int first = static_cast<int>(r.row1 != 0 ? r.row1 : r.row2);
        // The negated singleton has row1 = 0, so its row comes from row2. There the cell is -1 *
        // -2.5 = 2.5, and with x[3] = 2.0 update() gives 5.
        EXPECT_DOUBLE_EQ(e->update(x), a.product_row(first, x));
    }
}

TEST(stamp_entries, marks_name_exactly_the_rows_and_columns_used) {
    for (auto const& r : entries()) {
        SCOPED_TRACE(r.name);
        double v = 1;
        auto e = r.make(&v);
        // The expected marks come from the contribution table rather than from the accessors, so a
        // mark is checked against where load() really writes.
        std::set<std::uint64_t> rows, cols;
        for (auto const& [pos, s] : r.signs) {
            rows.insert(static_cast<std::uint64_t>(pos.first));
            cols.insert(static_cast<std::uint64_t>(pos.second));
        }
        std::vector<std::uint64_t> rm(8, 0), cm(8, 0), counts(8, 0);
        e->mark_row(rm);
        e->mark_col(cm);
        e->mark(counts);
        // In the keyed form the caller chooses the rows of interest, and marking sets the flag of
        // a key already there. The quartet uses rows 1 and 2: key 1 becomes true, key 3 stays
        // false and no key 2 appears.
        std::map<std::uint64_t, bool> keyed{{1, false}, {3, false}};
        e->mark_row(keyed);
        for (std::uint64_t i = 0; i < 8; ++i) {
            EXPECT_EQ(rm[i], rows.count(i)) << "row mark " << i;
            EXPECT_EQ(cm[i], cols.count(i)) << "column mark " << i;
            // Only the doublet along a row and the quartet count their columns.
            bool counted = r.type == 2 || r.type == 4;
            EXPECT_EQ(counts[i], counted ? cols.count(i) : 0u) << "count " << i;
        }
        // Rows that are not keys are not added.
        EXPECT_EQ(keyed.size(), 2u);
        EXPECT_EQ(keyed[1], rows.count(1) == 1);
        EXPECT_EQ(keyed[3], rows.count(3) == 1);
    }
}

TEST(stamp_entries, marks_beyond_the_vector_throw_after_the_marks_before_them) {
    // The vector has 9 elements, so its last valid index is 8 and row 9 is the first one beyond
    // it.
    double v = 1;
    singleton s(9, 1, &v, sid::linear_static);
    std::vector<std::uint64_t> marks(9, 0);
    EXPECT_THROW(s.mark_row(marks), std::out_of_range);
    // A failed call is not rolled back: a caller that catches the exception is left with a partly
    // marked vector.
    quartet q(1, 9, 2, 3, &v, sid::linear_static);
    EXPECT_THROW(q.mark_row(marks), std::out_of_range);
    EXPECT_EQ(marks[1], 1u); // row1 was marked before row2 failed
}

TEST(stamp_entries, loader_pairs_leave_out_ground_rows) {
    double v = 2;
    // With nothing left out this quartet would have +v at (0, 5) and (5, 6) and -v at (0, 6) and
    // (5, 5). The two in row 0 go, which leaves one plus and one minus pair in row 5.
    quartet q(0, 5, 5, 6, &v, sid::nonlinear_static);
    dense_test_matrix m;
    q.get_elements(m);
    std::vector<matrix_pair> pairs;
    q.setup(pairs);
    // Asserted, since the lines below index both pairs.
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].row, 5);
    EXPECT_EQ(pairs[0].target, &m.a[5][6]);
    EXPECT_EQ(pairs[0].slot, &v);
    EXPECT_TRUE(pairs[0].plus);
    EXPECT_EQ(pairs[1].target, &m.a[5][5]);
    EXPECT_EQ(pairs[1].slot, &v);
    EXPECT_FALSE(pairs[1].plus);
    pairs.clear();
    col_doublet c(3, 0, 2, &v, sid::nonlinear_static);
    // This doublet was never bound to a matrix, so just the number of pairs is checked: its second
    // row is ground, and the one for row 3 remains.
    c.setup(pairs);
    EXPECT_EQ(pairs.size(), 1u);
}

// Related means that the entry's rows are the nodes of the right-hand-side pair. A single-row
// entry matches a pair whose other node is ground, on either side; a quartet needs both of its
// rows, in either order.
TEST(stamp_entries, relatedness_to_a_right_hand_side_pair) {
    double v = 1;
    struct row {
        char const* why;
        std::function<std::unique_ptr<stamp>()> make;
        std::uint64_t p1, p2;
        bool related;
    };
    // Each case builds its entry anew, because is_related() may change the entry it is called on,
    // as the column doublet shows in the next test.
    row const rows[] = {
        {"singleton on the pair's only node, ground second",
         [&] { return std::make_unique<singleton>(3, 1, &v, sid::nonlinear_static); }, 3, 0, true},
        {"singleton on the pair's only node, ground first",
         [&] { return std::make_unique<singleton>(3, 1, &v, sid::nonlinear_static); }, 0, 3, true},
        {"singleton and a pair between two nodes",
         [&] { return std::make_unique<singleton>(3, 1, &v, sid::nonlinear_static); }, 3, 4, false},
        {"negated singleton",
         [&] { return std::make_unique<neg_singleton>(3, 1, &v, sid::nonlinear_static); }, 0, 3,
         true},
        {"row doublet on its row",
         [&] { return std::make_unique<row_doublet>(3, 1, 2, &v, sid::nonlinear_static); }, 3, 0,
         true},
        {"row doublet, other row",
         [&] { return std::make_unique<row_doublet>(3, 1, 2, &v, sid::nonlinear_static); }, 4, 0,
         false},
        {"quartet, same order",
         [&] { return std::make_unique<quartet>(1, 2, 3, 4, &v, sid::nonlinear_static); }, 1, 2,
         true},
        {"quartet, reverse order",
         [&] { return std::make_unique<quartet>(1, 2, 3, 4, &v, sid::nonlinear_static); }, 2, 1,
         true},
        {"quartet, one node only",
         [&] { return std::make_unique<quartet>(1, 2, 3, 4, &v, sid::nonlinear_static); }, 1, 0,
         false},
        {"plain entry", [&] { return std::make_unique<stamp>(&v, sid::nonlinear_static); }, 0, 0,
         false},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        auto e = r.make();
        rhs_pair p(r.p1, r.p2, &v, sid::nonlinear_static);
        EXPECT_EQ(e->is_related(p), r.related);
    }
}

// is_related() has a lasting side effect here: a pair in the opposite order flips the sign of
// later updates. With v = 2 and x[3] = 1.5, update() goes from 3 to -3, and a later match in the
// same order does not restore it. The order of the calls below is therefore part of the test.
TEST(stamp_entries, a_column_doublet_met_in_reverse_negates_its_update_for_good) {
    double v = 2;
    col_doublet c(1, 2, 3, &v, sid::nonlinear_static);
    double const x[4] = {0, 0, 0, 1.5};
    rhs_pair same(1, 2, &v, sid::nonlinear_static), reverse(2, 1, &v, sid::nonlinear_static);
    EXPECT_TRUE(c.is_related(same));
    EXPECT_DOUBLE_EQ(c.update(x), 3.0);
    EXPECT_TRUE(c.is_related(reverse));
    EXPECT_DOUBLE_EQ(c.update(x), -3.0);
    EXPECT_TRUE(c.is_related(same)); // the flag stays
    EXPECT_DOUBLE_EQ(c.update(x), -3.0);
}

// The base class is a working entry with no positions. It counts as valid without any elements, so
// code that loads a mixed list needs no special case for it.
TEST(stamp_entries, the_plain_entry_contributes_nothing) {
    double v = 4;
    stamp s(&v, sid::linear_static);
    dense_test_matrix m;
    s.insert_elements(m);
    s.get_elements(m);
    s.load();
    std::vector<matrix_pair> pairs;
    s.setup(pairs);
    double x[2] = {1, 1}, sums[2] = {0, 0};
    s.rhs_sum(x, sums);
    EXPECT_TRUE(s.is_valid());
    EXPECT_EQ(s.get_stamp_type(), 5);
    EXPECT_TRUE(m.inserted.empty());
    EXPECT_TRUE(pairs.empty());
    EXPECT_EQ(s.update(x), 0.0);
    EXPECT_EQ(sums[0] + sums[1], 0.0);
    EXPECT_EQ(s.get_mem_usage(), sizeof(stamp));
    quartet q(1, 2, 3, 4, &v, sid::linear_static);
    // A derived entry reports its own size plus the figure of the base class, so this is more than
    // sizeof(quartet).
    EXPECT_EQ(q.get_mem_usage(), sizeof(quartet) + sizeof(stamp));
}

// The printed line names the indices the class holds. The dumped line gives the kind, the entry
// type, those indices and then the value: the column doublet writes 8 for its kind, 3 for its
// type, then 1 2 4 and 2.5.
TEST(stamp_entries, printed_and_dumped_lines) {
    double v = 2.5;
    struct row {
        std::unique_ptr<stamp> e;
        char const* printed;
        char const* dumped;
    };
    std::vector<row> rows;
    rows.push_back({std::make_unique<singleton>(2, 3, &v, sid::linear_static),
                    "row1 = 2, col1 = 3\n", "0 0 2 3 2.5\n"});
    rows.push_back({std::make_unique<neg_singleton>(2, 3, &v, sid::linear_dynamic),
                    "row2 = 2, col2 = 3\n", "1 1 2 3 2.5\n"});
    rows.push_back({std::make_unique<row_doublet>(3, 4, 5, &v, sid::nonlinear_static),
                    "row1 = 3, col1 = 4, col2 = 5\n", "2 2 3 4 5 2.5\n"});
    rows.push_back({std::make_unique<col_doublet>(1, 2, 4, &v, sid::norton),
                    "row1 = 1, row2 = 2, col1 = 4\n", "8 3 1 2 4 2.5\n"});
    rows.push_back({std::make_unique<quartet>(1, 2, 3, 4, &v, sid::freq_static),
                    "row1 = 1, row2 = 2, col1 = 3, col2 = 4\n", "4 4 1 2 3 4 2.5\n"});
    // The process id in the name keeps test runs going on at the same time from writing to one
    // file.
    auto file =
        std::filesystem::temp_directory_path() / ("stamp_dump_" + std::to_string(::getpid()));
    for (auto const& r : rows) {
        SCOPED_TRACE(r.printed);
        {
            voltaic_test::stdout_capture out;
            r.e->print();
            EXPECT_EQ(out.text(), r.printed);
        }
        // With false the file is written afresh. The rows share one file, and each must find its
        // own line alone in it.
        r.e->dump(file.string(), false);
        std::ifstream in(file);
        // Reads the file to its end, newline included, so extra lines would show as well.
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, r.dumped);
    }
    std::filesystem::remove(file);
}

TEST(rhs_entries, sums_solutions_and_loader_registrations) {
    double v = -3;
    rhs_pair p(1, 2, &v, sid::nonlinear_static);
    rhs_single s(3, &v, sid::nonlinear_static);
    rhs_neg_single n(4, &v, sid::nonlinear_static);
    EXPECT_EQ(p.get_rhs_type(), 0);
    EXPECT_EQ(s.get_rhs_type(), 1);
    EXPECT_EQ(n.get_rhs_type(), 2);

    // b gathers the signed sums and abs the magnitudes. Both start at zero and the three entries
    // use separate rows, so each result can be traced to one entry.
    double b[5] = {}, abs[5] = {};
    p.load_sum(b, abs);
    s.load_sum(b, abs);
    n.load_sum(b, abs);
    // A pair takes v from row1 and gives it to row2; both magnitudes count.
    EXPECT_EQ(std::vector<double>(b, b + 5), (std::vector<double>{0, 3, -3, -3, 3}));
    EXPECT_EQ(std::vector<double>(abs, abs + 5), (std::vector<double>{0, 3, 3, 3, 3}));
    // The factor scales the magnitudes and leaves the signed sums alone. With |v| = 3 the factors
    // 0.5, -2 and 4 give 1.5, 6 and 12; the sign of the -2 is dropped.
    double b2[5] = {}, abs2[5] = {};
    p.load_sum_charge(b2, abs2, 0.5);
    s.load_sum_charge(b2, abs2, -2);
    n.load_sum_charge(b2, abs2, 4);
    EXPECT_EQ(std::vector<double>(b2, b2 + 5), (std::vector<double>{0, 3, -3, -3, 3}));
    EXPECT_EQ(std::vector<double>(abs2, abs2 + 5), (std::vector<double>{0, 1.5, 1.5, 6, 12}));

    // A pair registers its plus row first and then its minus row, and a ground row is skipped. The
    // five entries above ground thus give six registrations, and the single at ground gives none.
    recording_loader l;
    rhs_pair ground_first(0, 2, &v, sid::source), ground_second(2, 0, &v, sid::source);
    p.setup(&l);
    s.setup(&l);
    n.setup(&l);
    ground_first.setup(&l);
    ground_second.setup(&l);
    rhs_single at_ground(0, &v, sid::source);
    at_ground.setup(&l);
    using reg = recording_loader::reg;
    EXPECT_EQ(l.seen,
              (std::vector<reg>{
                  {2, &v, 1}, {1, &v, -1}, {3, &v, 1}, {4, &v, -1}, {2, &v, 1}, {2, &v, -1}}));
}

// load_solution() turns the pair's value into a node voltage: the second node becomes the first
// plus v, unless the second is ground, in which case the first takes -v.
TEST(rhs_entries, pair_solutions_write_the_value_as_a_node_difference) {
    struct row {
        std::uint64_t r1, r2;
        double x_before_r1;
        std::uint64_t written;
        double expected;
    };
    row const rows[] = {
        {0, 7, 0, 7, 5},  // ground first: the second node takes v
        {7, 0, 0, 7, -5}, // ground second: the first node takes -v
        {2, 7, 1, 7, 6},  // between nodes: x2 + v
    };
    for (auto const& r : rows) {
        double v = 5;
        double x[8] = {};
        // When the first node is ground this stores 0 at index 0, which keeps ground at zero.
        x[r.r1] = r.x_before_r1;
        rhs_pair(r.r1, r.r2, &v, sid::source).load_solution(x);
        EXPECT_DOUBLE_EQ(x[r.written], r.expected);
        double y[8] = {};
        y[r.r1] = r.x_before_r1;
        rhs_pair(r.r1, r.r2, &v, sid::source).load_solution(y, 2.0);
        // The second argument multiplies v and not the starting voltage. Between nodes, with 1 V
        // before, the result is 1 + 2 * 5 = 11, which the expression forms as 6 + (6 - 1).
        EXPECT_DOUBLE_EQ(y[r.written], r.expected + (r.expected - r.x_before_r1));
    }
}

// The room reserved for a list's pattern is the number of insertions its entries make: each
// kind alone, a quartet whose four positions coincide, a mixed list with the plain entry, and
// the empty list.
TEST(stamp_entries, the_counted_insertions_of_a_list_are_the_insertions_it_makes) {
    // Counts calls, because the inserted map keeps one element per position and would hide
    // repeated insertions.
    struct counting_matrix : dense_test_matrix {
        void insert_element(int row, int col, double value) override {
            ++calls;
            dense_test_matrix::insert_element(row, col, value);
        }
        std::size_t calls = 0;
    };
    double v = 2.0;
    // Owns the entries while the lists hold plain pointers to them. The entries live on the heap,
    // so the pointers stay good when this vector grows.
    std::vector<std::unique_ptr<stamp>> owned;
    std::vector<std::vector<stamp*>> lists;
    for (auto const& r : entries()) {
        owned.push_back(r.make(&v));
        lists.push_back({owned.back().get()});
    }
    // All four positions fall on (3, 3), where a count of distinct positions would come to one.
    owned.push_back(std::make_unique<quartet>(3, 3, 3, 3, &v, sid::linear_static));
    lists.push_back({owned.back().get()});
    owned.push_back(std::make_unique<stamp>(&v, sid::linear_static));
    std::vector<stamp*> mixed;
    for (auto const& s : owned)
        mixed.push_back(s.get());
    mixed.push_back(owned.front().get()); // an entry listed twice inserts twice
    lists.push_back(mixed);
    // The empty list, for which both counts must be 0.
    lists.emplace_back();
    for (std::size_t k = 0; k < lists.size(); ++k) {
        SCOPED_TRACE(k);
        counting_matrix m;
        for (stamp* s : lists[k])
            s->insert_elements(m);
        EXPECT_EQ(inserted_elements(lists[k]), m.calls);
    }
}

// The entries keep node indices in 32 bits: the largest such index reads back whole, one
// beyond it is refused rather than cut, in every entry class.
TEST(stamp_entries, node_indices_up_to_32_bits) {
    double v = 1.0;
    std::uint64_t const top = 0xFFFFFFFFULL;
    // Cut to 32 bits this index would become 0, which is ground, and the entry would silently lose
    // that row or column.
    std::uint64_t const beyond = top + 1;
    // Large and small indices alternate, so a field that spills into its neighbour or is swapped
    // with it reads back wrong.
    quartet const q(top, 1, top - 1, 2, &v, sid::linear_static);
    EXPECT_EQ(q.get_row1(), top);
    EXPECT_EQ(q.get_col1(), top - 1);
    EXPECT_EQ(q.get_col2(), 2U);
    rhs_pair const p(1, top, &v, sid::source);
    EXPECT_EQ(p.row2, top);
    // Construction is wrapped in functions so that each throw happens inside EXPECT_THROW. The
    // oversized index moves between row and column places, as each constructor has to check every
    // index it takes.
    std::vector<std::function<void()>> const makes = {
        [&] { singleton const e(beyond, 1, &v, sid::linear_static); },
        [&] { neg_singleton const e(1, beyond, &v, sid::linear_static); },
        [&] { row_doublet const e(1, 2, beyond, &v, sid::linear_static); },
        [&] { col_doublet const e(beyond, 2, 3, &v, sid::linear_static); },
        [&] { quartet const e(1, 2, 3, beyond, &v, sid::linear_static); },
        [&] { rhs_pair const e(beyond, 1, &v, sid::source); },
        [&] { rhs_single const e(beyond, &v, sid::source); },
        [&] { rhs_neg_single const e(beyond, &v, sid::source); },
    };
    for (std::size_t k = 0; k < makes.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_THROW(makes[k](), std::length_error);
    }
}

// The value slot and the kind share one word: every kind of 16 bits and the slot read back
// whole beside the largest indices, whatever the other holds; a kind beyond 16 bits or an
// address beyond 48 is refused rather than cut.
TEST(stamp_entries, value_slot_and_kind_in_one_word) {
    double v = 1.0;
    std::uint64_t const top = 0xFFFFFFFFULL;
    struct row {
        int kind;
        char const* why;
    };
    // The kind is read back as a signed 16-bit number, so the cases include both ends, -32768 and
    // 32767. Negative kinds matter most: their sign bits must not leak into the address.
    row const rows[] = {
        {0, "the first kind: a word holding the address alone"},
        {9, "the last kind"},
        {10, "an unknown kind is kept for its message"},
        {-1, "a negative kind keeps its sign"},
        {32767, "the largest kind the word holds"},
        {-32768, "the smallest"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        auto const k = static_cast<sid::et_kind>(r.kind);
        // Indices with all 32 bits set stand beside the word, so an overlap between them would
        // show in either one.
        quartet const q(top, top, top, top, &v, k);
        EXPECT_EQ(q.value.get(), &v);
        EXPECT_EQ(static_cast<sid::et_kind>(q.kind), k);
        EXPECT_EQ(q.get_row1(), top);
        EXPECT_EQ(q.get_col2(), top);
        rhs_pair const p(top, top, &v, k);
        EXPECT_EQ(p.value.get(), &v);
        EXPECT_EQ(static_cast<sid::et_kind>(p.kind), k);
        // A null slot must read back as null even when the kind's bits are not zero, so the
        // address has to be separated from the kind before it is compared.
        singleton const none(1, 1, nullptr, k);
        EXPECT_EQ(none.value.get(), nullptr);
        EXPECT_EQ(static_cast<sid::et_kind>(none.kind), k);
    }
    // The slot is used as the address it holds.
    singleton s(1, 1, &v, sid::linear_dynamic);
    *s.value = 2.5;
    EXPECT_EQ(v, 2.5);
    // The field converts to a plain pointer and can be dereferenced directly, so code that treats
    // it as a double* works unchanged.
    double* const slot = s.value;
    EXPECT_EQ(slot, &v);
    EXPECT_EQ(s.kind, sid::linear_dynamic);

    // These are the first values past each end. Cut to 16 bits, 32768 would read back as -32768
    // and -32769 as 32767, both of them kinds the word accepts.
    EXPECT_THROW(singleton(1, 1, &v, static_cast<sid::et_kind>(32768)), std::length_error);
    EXPECT_THROW(rhs_single(1, &v, static_cast<sid::et_kind>(-32769)), std::length_error);
    // The lowest address that needs a 49th bit; cut to 48 bits it would be null. It is handed to
    // the constructors and never dereferenced.
    auto* const far = reinterpret_cast<double*>(std::uintptr_t{1} << 48);
    EXPECT_THROW(quartet(1, 2, 1, 2, far, sid::linear_static), std::length_error);
    EXPECT_THROW(rhs_pair(1, 2, far, sid::source), std::length_error);
    // A large circuit holds a few entries per device: the word keeps the common ones small.
    EXPECT_EQ(sizeof(quartet), 64U);
    // The sizes are exact, so a new member that makes one of these classes larger fails here and
    // the cost in memory has to be accepted on purpose.
    EXPECT_EQ(sizeof(singleton), 32U);
    EXPECT_EQ(sizeof(rhs_pair), 24U);
}
