#include "voltaic/newton/matrix_loader.h"
#include "voltaic/newton/vector_loader.h"

#include "ija_fixture.h"
#include "voltaic/circuit/stamps.h"
#include "voltaic/newton/internal_error.h"

#include "osprey/slot_parts.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <random>

namespace {

using voltaic::solver::matrix_loader;
using voltaic::solver::matrix_pair;
using voltaic::solver::vector_loader;

// A tridiagonal pattern of n rows, each entry fed by k slots, half plus half minus, in the
// order the tests expect the loader to sum: plus slots first, then minus slots.
struct band_fixture {
    band_fixture(int n, int k) : rows(n) {
        std::mt19937_64 gen(12345);
        std::uniform_real_distribution<double> dist(-1.0, 1.0);
        for (int r = 1; r <= n; ++r)
            for (int c = std::max(1, r - 1); c <= std::min(n, r + 1); ++c)
                cells.push_back({r, c});
        values.assign(cells.size(), 0.0);
        slots.resize(cells.size() * static_cast<std::size_t>(k));
        for (auto& s : slots)
            s = dist(gen) * std::pow(10.0, dist(gen) * 8);
        slots_per_cell = k;
    }
    // Pairs in registration order: for every cell its slots alternate plus and minus.
    std::vector<matrix_pair> pairs() {
        std::vector<matrix_pair> out;
        for (std::size_t e = 0; e < cells.size(); ++e)
            for (int s = 0; s < slots_per_cell; ++s)
                out.push_back({&values[e], cells[e].first,
                               &slots[e * static_cast<std::size_t>(slots_per_cell) + s],
                               s % 2 == 0});
        return out;
    }
    // The entry by the rule, computed independently of the loader.
    [[nodiscard]] double expected(std::size_t e) const {
        double x = 0.0;
        bool first = true;
        for (int s = 0; s < slots_per_cell; s += 2) {
            double const v = slots[e * static_cast<std::size_t>(slots_per_cell) + s];
            x = first ? v : x + v;
            first = false;
        }
        for (int s = 1; s < slots_per_cell; s += 2)
            x -= slots[e * static_cast<std::size_t>(slots_per_cell) + s];
        return x;
    }
    int rows;
    int slots_per_cell = 0;
    std::vector<std::pair<int, int>> cells;
    std::vector<double> values;
    std::vector<double> slots;
};

// Each entry of a chosen row holds its expected sum, bit for bit; every other entry was not
// written (still the fixture's NaN).
template <class Chosen> void expect_loaded_rows(band_fixture const& f, Chosen&& chosen) {
    for (std::size_t e = 0; e < f.cells.size(); ++e) {
        if (chosen(static_cast<std::uint64_t>(f.cells[e].first)))
            ASSERT_EQ(std::bit_cast<std::uint64_t>(f.values[e]),
                      std::bit_cast<std::uint64_t>(f.expected(e)))
                << e;
        else
            ASSERT_TRUE(std::isnan(f.values[e])) << e;
    }
}

TEST(MatrixLoader, SerialAndParallelLoadsAgreeBitForBitAroundTheSwitch) {
    // A load runs in a parallel loop from 1500 rows and 16384 slot reads on; the four-thread
    // arena makes the loop really split. A tridiagonal pattern of n rows with k slots per entry
    // reads (3n - 2) k slots.
    struct size_case {
        int rows;
        int slots;
        char const* why;
    };
    size_case const cases[] = {
        {1499, 12, "too few rows"},
        {1500, 3, "enough rows, 13494 reads: serial"},
        {1500, 4, "enough rows, 17992 reads: parallel"},
        {4000, 5, "well past both"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        band_fixture f(c.rows, c.slots);
        matrix_loader loader;
        loader.set_dimension(static_cast<std::uint64_t>(c.rows) + 1);
        auto pairs = f.pairs();
        loader.setup(pairs);
        EXPECT_TRUE(pairs.empty());
        std::fill(f.values.begin(), f.values.end(), std::numeric_limits<double>::quiet_NaN());
        tbb::task_arena arena(4);
        arena.execute([&] { loader.load(); });
        for (std::size_t e = 0; e < f.cells.size(); ++e)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(f.values[e]),
                      std::bit_cast<std::uint64_t>(f.expected(e)))
                << e;
    }
}

TEST(MatrixLoader, EntriesSumTheirSlotsInRegistrationOrderWhateverTheOrderOfTheTargets) {
    // Pairs registered in a shuffled order, targets packed in one array or spread far apart;
    // every entry is the sum of its plus slots in the order they were registered, minus its
    // minus slots in that order. The slots span 16 decades, so another order rounds otherwise.
    struct layout_case {
        int entries;
        int slots;
        std::size_t stride; // places between neighbouring targets
        char const* why;
    };
    layout_case const cases[] = {
        {1, 9, 1, "one entry"},
        {3000, 6, 1, "packed in one array"},
        {3000, 6, 2, "every second place"},
        {300, 6, 1000, "spread far wider than the pairs are many"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        std::mt19937_64 gen(777);
        std::uniform_real_distribution<double> dist(-1.0, 1.0);
        std::vector<double> store(static_cast<std::size_t>(c.entries) * c.stride, 0.0);
        auto const count = static_cast<std::size_t>(c.entries * c.slots);
        std::vector<double> slots(count);
        for (auto& s : slots)
            s = dist(gen) * std::pow(10.0, dist(gen) * 8);
        // Three entries a row, rows ascending with the addresses as a store's rows do.
        std::vector<matrix_pair> pairs;
        for (std::size_t k = 0; k < count; ++k) {
            auto const e = k / static_cast<std::size_t>(c.slots);
            pairs.push_back({&store[e * c.stride], static_cast<std::int32_t>(e / 3 + 1), &slots[k],
                             gen() % 3 != 0});
        }
        std::shuffle(pairs.begin(), pairs.end(), gen);
        std::vector<double> expected(static_cast<std::size_t>(c.entries), 0.0);
        std::vector<bool> started(expected.size(), false);
        for (bool plus : {true, false})
            for (matrix_pair const& p : pairs) {
                if (p.plus != plus)
                    continue;
                auto const e = static_cast<std::size_t>(p.target - store.data()) / c.stride;
                if (!plus)
                    expected[e] -= *p.slot;
                else if (started[e])
                    expected[e] += *p.slot;
                else
                    expected[e] = *p.slot;
                started[e] = true;
            }
        matrix_loader loader;
        loader.set_dimension(static_cast<std::uint64_t>(c.entries) / 3 + 2);
        loader.setup(pairs);
        EXPECT_TRUE(pairs.empty());
        loader.load();
        for (std::size_t e = 0; e < expected.size(); ++e)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(store[e * c.stride]),
                      std::bit_cast<std::uint64_t>(expected[e]))
                << e;
    }
}

// Two loaders (the static and the dynamic entries) loaded in one loop give each entry the sum
// of its own load, bit for bit, in the plain, the selected and the partial loads; a row outside
// the chosen ones is not written, and a selection stays for one load of its own loader.
TEST(MatrixLoader, TwoLoadersLoadedTogetherGiveTheirOwnLoads) {
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    struct size_case {
        int rows;
        int slots;
    };
    for (auto const& c : {size_case{40, 3}, size_case{3000, 4}}) {
        SCOPED_TRACE(c.rows);
        band_fixture a(c.rows, c.slots);
        band_fixture b(c.rows, c.slots + 1);
        matrix_loader first;
        matrix_loader second;
        auto const dim = static_cast<std::uint64_t>(c.rows) + 1;
        for (auto [loader, f] : {std::pair{&first, &a}, std::pair{&second, &b}}) {
            loader->set_dimension(dim);
            auto pairs = f->pairs();
            loader->setup(pairs);
        }
        // Rows chosen by flags (select_rows) and by markers (set_partial): every third row,
        // and every other row.
        std::unique_ptr<bool[]> flags(new bool[dim]);
        std::vector<std::int32_t> markers(dim, 0);
        for (std::uint64_t m = 0; m < dim; ++m) {
            flags[m] = m % 3 == 1;
            markers[m] = m % 2 == 0 ? 1 : 0;
        }
        auto const every = [](std::uint64_t) { return true; };
        auto const selected = [&](std::uint64_t m) { return flags[m]; };
        auto const partial = [&](std::uint64_t m) { return markers[m] != 0; };
        tbb::task_arena arena(4);
        auto const load = [&](bool is_partial) {
            std::fill(a.values.begin(), a.values.end(), nan);
            std::fill(b.values.begin(), b.values.end(), nan);
            arena.execute([&] { matrix_loader::load_together(first, second, is_partial); });
        };
        load(false);
        expect_loaded_rows(a, every);
        expect_loaded_rows(b, every);
        // A selection of the first loader only: its next load takes those rows, the second
        // loader all of its rows; the load after that is whole again.
        first.select_rows(flags.get());
        load(false);
        expect_loaded_rows(a, selected);
        expect_loaded_rows(b, every);
        load(false);
        expect_loaded_rows(a, every);
        // The partial rows stay for every partial load.
        first.set_partial(markers.data());
        second.set_partial(markers.data());
        for (int k = 0; k < 2; ++k) {
            load(true);
            expect_loaded_rows(a, partial);
            expect_loaded_rows(b, partial);
        }
    }
}

// Loads split by parts (each entry by the part of its first slot) write every entry with the
// sums of the plain load, alone and together, whatever parts the slots are given (none, out of
// range, scattered); a selection or a partial load and a part count for another thread count
// keep to the rows.
TEST(MatrixLoader, LoadsByPartsGiveThePlainLoadsBitForBit) {
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    band_fixture a(3000, 4);
    band_fixture b(3000, 5);
    matrix_loader first;
    matrix_loader second;
    std::uint64_t const dim = 3001;
    for (auto [loader, f] : {std::pair{&first, &a}, std::pair{&second, &b}}) {
        loader->set_dimension(dim);
        auto pairs = f->pairs();
        loader->setup(pairs);
    }
    auto const every = [](std::uint64_t) { return true; };
    std::vector<std::int32_t> markers(dim, 0);
    for (std::uint64_t m = 0; m < dim; ++m)
        markers[m] = m % 5 == 0 ? 1 : 0;
    auto const partial = [&](std::uint64_t m) { return markers[m] != 0; };
    auto const clear = [&] {
        std::fill(a.values.begin(), a.values.end(), nan);
        std::fill(b.values.begin(), b.values.end(), nan);
    };
    double const* const base = a.slots.data();
    std::vector<std::function<std::ptrdiff_t(double const*)>> const ways = {
        [](double const*) -> std::ptrdiff_t { return -1; },
        [](double const* slot) {
            return static_cast<std::ptrdiff_t>((std::bit_cast<std::uintptr_t>(slot) / 8) % 19);
        },
        [base](double const* slot) { return static_cast<std::ptrdiff_t>((slot - base) / 700); },
    };
    tbb::task_arena arena(4);
    for (std::size_t w = 0; w < ways.size(); ++w) {
        SCOPED_TRACE(w);
        arena.execute([&] {
            std::size_t const parts = osprey::slot_part_count();
            first.set_parts(ways[w], parts);
            second.set_parts(ways[w], parts);
            ASSERT_EQ(first.part_starts.size(), parts + 1);
            ASSERT_EQ(first.part_entries.size(), a.cells.size());
            clear();
            first.load();
            expect_loaded_rows(a, every);
            clear();
            matrix_loader::load_together(first, second, false);
            expect_loaded_rows(a, every);
            expect_loaded_rows(b, every);
            first.set_partial(markers.data());
            second.set_partial(markers.data());
            clear();
            matrix_loader::load_together(first, second, true);
            expect_loaded_rows(a, partial);
            expect_loaded_rows(b, partial);
            // Parts made for another thread count: the plain parallel load.
            first.set_parts(ways[w], parts + 1);
            clear();
            first.load();
            expect_loaded_rows(a, every);
        });
    }
}

TEST(MatrixLoader, EntriesSumPlusSlotsFirstThenSubtractMinusSlotsAndReplaceTheTarget) {
    double target_a = 99.0, target_b = 99.0, target_c = 99.0;
    double big = 1e16, one = 1.0, two = 2.0, three = 3.0;
    std::vector<matrix_pair> pairs;
    auto add = [&](double* t, int row, double* slot, bool plus) {
        pairs.push_back({t, row, slot, plus});
    };
    // a: +1e16, -1e16, +1 registered in that order. Summing the plus slots first rounds the
    // 1 away (1e16 + 1 == 1e16), so the entry is 0; registration order would give 1.
    add(&target_a, 1, &big, true);
    add(&target_a, 1, &big, false);
    add(&target_a, 1, &one, true);
    // b: only minus slots: 0 - 2 - 3.
    add(&target_b, 1, &two, false);
    add(&target_b, 1, &three, false);
    // c: a single plus slot; the old value 99 is replaced, not added to.
    add(&target_c, 1, &two, true);
    matrix_loader loader;
    loader.set_dimension(2);
    loader.setup(pairs);
    ASSERT_EQ(loader.targets.size(), 3U);
    loader.load();
    EXPECT_EQ(target_a, 0.0);
    EXPECT_EQ(target_b, -5.0);
    EXPECT_EQ(target_c, 2.0);
    loader.load(); // a second load gives the same, not twice the value
    EXPECT_EQ(target_c, 2.0);
}

TEST(MatrixLoader, SelectedRowsAffectOnlyTheNextLoad) {
    band_fixture f(6, 1);
    matrix_loader loader;
    loader.set_dimension(7);
    auto pairs = f.pairs();
    loader.setup(pairs);
    std::vector<bool> flags(7, false);
    flags[2] = flags[5] = true;
    std::unique_ptr<bool[]> raw(new bool[7]);
    for (std::size_t i = 0; i < 7; ++i)
        raw[i] = flags[i];

    auto const nan = std::numeric_limits<double>::quiet_NaN();
    std::fill(f.values.begin(), f.values.end(), nan);
    loader.select_rows(raw.get());
    loader.load();
    for (std::size_t e = 0; e < f.cells.size(); ++e) {
        SCOPED_TRACE(e);
        if (flags[static_cast<std::size_t>(f.cells[e].first)])
            EXPECT_EQ(f.values[e], f.expected(e));
        else
            EXPECT_TRUE(std::isnan(f.values[e]));
    }
    loader.load(); // the selection is used up: every row
    for (std::size_t e = 0; e < f.cells.size(); ++e)
        EXPECT_EQ(f.values[e], f.expected(e)) << e;

    // The partial rows stay for every load_partial and never touch a plain load's choice.
    std::vector<std::int32_t> markers(7, 0);
    markers[3] = 1;
    loader.set_partial(markers.data());
    std::fill(f.values.begin(), f.values.end(), nan);
    loader.load_partial();
    loader.load_partial();
    for (std::size_t e = 0; e < f.cells.size(); ++e)
        EXPECT_EQ(std::isnan(f.values[e]), f.cells[e].first != 3) << e;
}

TEST(MatrixLoader, LoadsWhatTheStampsThemselvesAddAndDropsGroundPositions) {
    // Three nodes, a full 3x3 pattern; quartets between nodes and to ground, doublets and
    // singletons. The stamps' own list-wide load is the reference.
    std::vector<newton_test::entry> cells;
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
            cells.push_back({r, c, 0.0});
    auto by_loader = newton_test::make_ija(3, cells);
    auto by_stamps = newton_test::make_ija(3, cells);

    double g12 = 0.5, g2 = 2.0, g31 = -1.5, d = 0.25, s = 7.0;
    namespace stamp_id = voltaic::stamp_id;
    auto build = [&](voltaic::solver::stamps& st) {
        st.get_quartet(1, 2, 1, 2, &g12, stamp_id::nonlinear_static);
        st.get_quartet(2, 0, 2, 0, &g2, stamp_id::nonlinear_static);
        st.get_quartet(3, 1, 3, 0, &g31, stamp_id::nonlinear_static);
        st.get_singleton(1, 0, &g31, stamp_id::nonlinear_static); // a ground column: the spare slot
        st.get_row_doublet(3, 1, 2, &d, stamp_id::nonlinear_static);
        st.get_singleton(2, 3, &s, stamp_id::nonlinear_static);
    };
    voltaic::solver::stamps a, b;
    build(a);
    build(b);
    for (auto* e : a.nonlinear_static)
        e->find_elements(*by_loader);
    for (auto* e : b.nonlinear_static)
        e->find_elements(*by_stamps);
    b.load_nonlinear_static();

    std::vector<matrix_pair> pairs;
    a.setup_nonlinear_static(pairs);
    double* spare = &by_loader->values[by_loader->nonzeros];
    bool const aims_at_spare = std::any_of(
        pairs.begin(), pairs.end(), [spare](matrix_pair const& p) { return p.target == spare; });
    EXPECT_TRUE(aims_at_spare);
    *spare = 0.0;
    matrix_loader loader;
    loader.set_dimension(4);
    loader.setup(pairs, spare);
    loader.load();
    EXPECT_EQ(*spare, 0.0);
    for (int k = 0; k < 9; ++k)
        EXPECT_DOUBLE_EQ(by_loader->values[k], by_stamps->values[k]) << k;
}

TEST(MatrixLoader, RefusesPairsThatWouldLetOneRowWriteIntoAnother) {
    std::array<double, 4> store{};
    double slot = 1.0;
    struct bad_case {
        std::vector<std::pair<int, int>> pairs; // (target index, row)
        char const* why;
    };
    std::vector<bad_case> const cases = {
        {{{0, 1}, {1, 2}, {2, 1}}, "row 1 has entries on both sides of row 2's"},
        {{{0, 2}, {1, 1}}, "rows descend as the addresses ascend"},
        {{{0, 1}, {0, 2}}, "one element claimed by two rows"},
        {{{0, 0}}, "row 0 (ground) is no loader row"},
        {{{0, 4}}, "row beyond the dimension"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<matrix_pair> pairs;
        for (auto [t, row] : c.pairs)
            pairs.push_back({&store[static_cast<std::size_t>(t)], row, &slot, true});
        matrix_loader loader;
        loader.set_dimension(3);
        EXPECT_THROW(loader.setup(pairs), voltaic::solver::internal_error);
        EXPECT_TRUE(pairs.empty());
    }
}

// Vector loader.

TEST(VectorLoader, RowsGetPlusSlotsThenMinusSlotsAndRowsWithoutSlotsAreUntouched) {
    double big = 1e16, one = 1.0, two = 2.0;
    vector_loader loader;
    loader.set_size(5);
    loader.add_plus(1, &big);
    loader.add_minus(1, &big);
    loader.add_plus(1, &one); // plus slots summed first: 0 + 1e16 + 1 - 1e16 = 0
    loader.add_minus(2, &two);
    loader.add_minus(2, &two);
    loader.add_plus(4, &one);
    loader.setup();
    EXPECT_EQ(loader.active_rows, (std::vector<std::uint64_t>{1, 2, 4}));

    auto const nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> v{nan, 0.0, 10.0, nan, 0.5, nan};
    loader.load(v.data());
    EXPECT_TRUE(std::isnan(v[0]));
    EXPECT_EQ(v[1], 0.0);
    EXPECT_EQ(v[2], 6.0); // added to what the vector held
    EXPECT_TRUE(std::isnan(v[3]));
    EXPECT_EQ(v[4], 1.5);
    EXPECT_TRUE(std::isnan(v[5]));
}

TEST(VectorLoader, SummingLoadOfCancellingValuesKeepsTheValueAndAddsTheMagnitudes) {
    double a = 3.0, b = 3.0, c = -1.25;
    vector_loader loader;
    loader.set_size(3);
    loader.add_plus(2, &a);
    loader.add_minus(2, &b);
    loader.add_plus(2, &c);
    loader.add_minus(2, &c);
    loader.setup();
    std::vector<double> v{0.0, 0.0, 4.0, 0.0}, s{0.0, 0.0, 1.0, 0.0};
    loader.load_sum(v.data(), s.data());
    EXPECT_EQ(v[2], 4.0);
    EXPECT_EQ(s[2], 1.0 + 3.0 + 3.0 + 1.25 + 1.25);
    EXPECT_EQ(s[1], 0.0);
}

TEST(VectorLoader, PartialAndListedLoadsOnlyTouchTheirRows) {
    double one = 1.0;
    vector_loader loader;
    loader.set_size(6);
    for (std::uint64_t r : {1, 2, 3, 5})
        loader.add_plus(r, &one);
    loader.setup();
    std::vector<std::int32_t> markers{0, 0, 1, 0, 1, 1, 0};
    loader.set_partial(markers.data());
    EXPECT_EQ(loader.partial_rows, (std::vector<std::uint64_t>{2, 4, 5}));
    std::vector<double> v(7, 0.0), s(7, 0.0);
    loader.load_partial(v.data()); // row 4 has no slots and keeps its value
    EXPECT_EQ(v, (std::vector<double>{0, 0, 1, 0, 0, 1, 0}));
    loader.load_sum_partial(v.data(), s.data());
    EXPECT_EQ(s, (std::vector<double>{0, 0, 1, 0, 0, 1, 0}));
    loader.load(v.data(), {1, 9}); // a listed row without a record is skipped
    EXPECT_EQ(v[1], 1.0);
}

TEST(VectorLoader, RightHandSideStampsRegisterWithTheSignsTheirLoadsUse) {
    // The stamps' own list-wide loads are the reference for the registrations.
    double p = 2.5, q = -4.0, s = 1.5;
    namespace stamp_id = voltaic::stamp_id;
    voltaic::solver::stamps st;
    st.get_rhs_pair(1, 3, &p, stamp_id::nonlinear_static);
    st.get_rhs_pair(0, 2, &q, stamp_id::nonlinear_static);
    st.get_rhs_single(3, &s, stamp_id::source);
    vector_loader loader;
    loader.set_size(4);
    st.setup_static_rhs_pairs(&loader);
    st.setup_source_rhs_singles(&loader);
    loader.setup();
    std::vector<double> by_loader(5, 0.0), by_stamps(5, 0.0), sums(5, 0.0);
    loader.load_sum(by_loader.data(), sums.data());
    st.load_static_rhs_pairs(by_stamps.data());
    st.load_source_rhs_singles(by_stamps.data());
    for (std::size_t r = 1; r < 4; ++r)
        EXPECT_DOUBLE_EQ(by_loader[r], by_stamps[r]) << r;
    EXPECT_EQ(sums[3], 2.5 + 1.5);
}

TEST(VectorLoader, SerialAndParallelLoadsAgreeBitForBit) {
    // Four slots a row: parallel from 1500 rows and 16384 reads on (4096 rows), by the whole
    // list of rows with slots and by a list of the caller's.
    for (std::uint64_t n : {1499U, 1500U, 4095U, 4096U, 5000U}) {
        SCOPED_TRACE(n);
        std::mt19937_64 gen(7);
        std::uniform_real_distribution<double> dist(-1.0, 1.0);
        std::vector<double> slots(n * 4);
        for (auto& x : slots)
            x = dist(gen) * 1e6;
        vector_loader loader;
        loader.set_size(n);
        for (std::uint64_t r = 1; r <= n; ++r) {
            loader.add_plus(r, &slots[(r - 1) * 4]);
            loader.add_minus(r, &slots[(r - 1) * 4 + 1]);
            loader.add_plus(r, &slots[(r - 1) * 4 + 2]);
            loader.add_minus(r, &slots[(r - 1) * 4 + 3]);
        }
        loader.setup();
        std::vector<double> v(n + 1, 0.0), s(n + 1, 0.0);
        std::vector<double> listed_v(n + 1, 0.0), listed_s(n + 1, 0.0);
        std::vector<std::uint64_t> every(n);
        std::iota(every.begin(), every.end(), 1U);
        tbb::task_arena arena(4);
        arena.execute([&] {
            loader.load_sum(v.data(), s.data());
            loader.load_sum(listed_v.data(), listed_s.data(), every);
        });
        EXPECT_EQ(v, listed_v);
        EXPECT_EQ(s, listed_s);
        for (std::uint64_t r = 1; r <= n; ++r) {
            double const* z = &slots[(r - 1) * 4];
            double const expected = (((0.0 + z[0]) + z[2]) - z[1]) - z[3];
            double const expected_sum =
                (((0.0 + std::fabs(z[0])) + std::fabs(z[2])) + std::fabs(z[1])) + std::fabs(z[3]);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(v[r]), std::bit_cast<std::uint64_t>(expected))
                << r;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(s[r]),
                      std::bit_cast<std::uint64_t>(expected_sum))
                << r;
        }
    }
}

// The whole loads of l's n rows against its range loads of 333 rows, bit for bit, each row
// from 0.25; the ranged load with sums, for a caller's further looks.
std::vector<double> expect_ranges_are_whole(vector_loader& l, std::uint64_t n) {
    std::vector<double> const start(n + 2, 0.25);
    std::vector<double> whole(start), whole_sums(start), ranged(start), ranged_sums(start);
    std::vector<double> plain_whole(start), plain_ranged(start);
    l.load_sum(whole.data(), whole_sums.data());
    l.load(plain_whole.data());
    for (std::uint64_t begin = 0; begin <= n + 1; begin += 333) {
        l.load_sum_rows(ranged.data(), ranged_sums.data(), begin, begin + 333);
        l.load_rows(plain_ranged.data(), begin, begin + 333);
    }
    auto const bytes = whole.size() * sizeof(double);
    EXPECT_EQ(std::memcmp(whole.data(), ranged.data(), bytes), 0);
    EXPECT_EQ(std::memcmp(whole_sums.data(), ranged_sums.data(), bytes), 0);
    EXPECT_EQ(std::memcmp(plain_whole.data(), plain_ranged.data(), bytes), 0);
    // Stored ranges write every row, over whatever it held, as a clear and the loads.
    std::vector<double> const zero(n + 2, 0.0);
    std::vector<double> cleared(zero), cleared_sums(zero), plain_cleared(zero);
    l.load_sum(cleared.data(), cleared_sums.data());
    l.load(plain_cleared.data());
    std::vector<double> stored(start), stored_sums(start), plain_stored(start);
    for (std::uint64_t begin = 0; begin <= n + 1; begin += 333) {
        std::uint64_t const end = std::min(begin + 333, n + 2);
        l.store_sum_rows(stored.data(), stored_sums.data(), begin, end);
        l.store_rows(plain_stored.data(), begin, end);
    }
    EXPECT_EQ(std::memcmp(cleared.data(), stored.data(), bytes), 0);
    EXPECT_EQ(std::memcmp(cleared_sums.data(), stored_sums.data(), bytes), 0);
    EXPECT_EQ(std::memcmp(plain_cleared.data(), plain_stored.data(), bytes), 0);
    return ranged;
}

TEST(VectorLoader, LoadsByRangesOfRowsAreTheWholeLoads) {
    // A caller's parallel pass loads ranges of rows one at a time. Faults caught: a row lost or
    // loaded twice at a range's ends, row 0 or a row past the size loaded, a row without slots
    // written, sums in another order; in the stored ranges, a row without slots, row 0 or a
    // row past the size left as it was, a sum started from its first value (row 2's -0.0 - 0
    // is +0.0 from a clear's 0).
    std::uint64_t const n = 5000;
    std::mt19937_64 gen(9);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> slots(n * 3);
    for (auto& x : slots)
        x = dist(gen) * 1e3;
    vector_loader loader;
    loader.set_size(n);
    for (std::uint64_t r = 1; r <= n; ++r) {
        if (r % 7 == 0)
            continue; // rows without slots
        loader.add_plus(r, &slots[(r - 1) * 3]);
        loader.add_minus(r, &slots[(r - 1) * 3 + 1]);
        if (r % 3 == 0)
            loader.add_plus(r, &slots[(r - 1) * 3 + 2]);
    }
    slots[3] = -0.0;
    slots[4] = 0.0;
    loader.setup();
    std::vector<double> const ranged = expect_ranges_are_whole(loader, n);
    EXPECT_EQ(ranged[7], 0.25);
    EXPECT_EQ(ranged[0], 0.25);
    EXPECT_EQ(ranged[n + 1], 0.25);
    EXPECT_NE(ranged[1], 0.25);
    // Before setup a stored range is only cleared.
    vector_loader unset;
    unset.set_size(4);
    std::vector<double> v(6, 0.5);
    unset.store_rows(v.data(), 1, 5);
    EXPECT_EQ(v, (std::vector<double>{0.5, 0.0, 0.0, 0.0, 0.0, 0.5}));
}

// With copies, the range loads read the slots' values as the last refresh copied them, in the
// same order: after each refresh, or the copies made part by part and finished, they are the
// whole loads from the slots, bit for bit, however the slots are spread over the parts. Faults
// caught: a part or a sign's copies not made, a copy at another position, copies read before
// the first refresh, copies read for parts of another thread count, a part's copies of slots in
// no part's devices or finish_copies' copies of them left out.
TEST(VectorLoader, RangeLoadsFromCopiesAreTheLoadsOfTheSlotsAtTheRefresh) {
    std::uint64_t const n = 10000;
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> slots(n * 3);
    std::vector<double> other_slots(n * 2);
    auto const fill = [&] {
        for (auto& x : slots)
            x = dist(gen) * std::pow(10.0, dist(gen) * 6);
        for (auto& x : other_slots)
            x = dist(gen);
    };
    vector_loader loader;
    vector_loader other;
    loader.set_size(n);
    other.set_size(n);
    for (std::uint64_t r = 1; r <= n; ++r) {
        if (r % 7 == 0)
            continue; // rows without slots
        loader.add_plus(r, &slots[(r - 1) * 3]);
        loader.add_minus(r, &slots[((r * 5) % n) * 3 + 1]);
        if (r % 3 == 0)
            loader.add_plus(r, &slots[(r - 1) * 3 + 2]);
        other.add_minus(r, &other_slots[n - r]);
        other.add_plus(r, &other_slots[n + r - 1]);
    }
    loader.setup();
    other.setup();
    // A loader of few slots reads them.
    vector_loader small;
    small.set_size(3);
    small.add_plus(2, &slots[0]);
    small.setup();
    double const* const base = slots.data();
    std::vector<std::function<std::ptrdiff_t(double const*)>> const ways = {
        [](double const*) -> std::ptrdiff_t { return -1; },
        [](double const* slot) {
            return static_cast<std::ptrdiff_t>((std::bit_cast<std::uintptr_t>(slot) / 8) % 13);
        },
        [base](double const* slot) {
            std::ptrdiff_t const at = slot - base;
            return at >= 0 && at < 30000 ? at / 1300 : -1;
        },
        // Few slots outside the parts: the copies can be made part by part.
        [base](double const* slot) -> std::ptrdiff_t {
            std::ptrdiff_t const at = slot - base;
            return at % 97 == 5 ? -1 : at % 11;
        },
    };
    std::vector<bool> const in_parts{false, true, false, true};
    tbb::task_arena arena(4);
    for (std::size_t w = 0; w < ways.size(); ++w) {
        SCOPED_TRACE(w);
        arena.execute([&] {
            std::size_t const parts = osprey::slot_part_count();
            loader.set_copy_parts(ways[w], parts);
            other.set_copy_parts(ways[w], parts);
            ASSERT_TRUE(loader.reads_copies());
            ASSERT_TRUE(other.reads_copies());
            small.set_copy_parts(ways[w], parts);
            EXPECT_FALSE(small.reads_copies());
            // Before the first refresh the ranges read the slots.
            fill();
            expect_ranges_are_whole(loader, n);
            for (int round = 0; round < 2; ++round) {
                fill();
                vector_loader::refresh_copies({&loader, nullptr, &other});
                expect_ranges_are_whole(loader, n);
                expect_ranges_are_whole(other, n);
            }
            // The copies made part by part in any order (as the parts of a walk end), then
            // finished: the same loads, read from the copies.
            EXPECT_EQ(loader.copies_in_parts(), in_parts[w]);
            if (in_parts[w]) {
                loader.set_copy_parts(ways[w], parts);
                fill();
                for (std::size_t k = parts; k-- > 0;)
                    loader.copy_home_part(k);
                loader.finish_copies();
                EXPECT_TRUE(loader.copies_fresh);
                expect_ranges_are_whole(loader, n);
            }
            // One thread reads the slots.
            tbb::task_arena(1).execute([&] {
                std::size_t const alone = osprey::slot_part_count();
                loader.set_copy_parts(ways[w], alone);
                EXPECT_FALSE(loader.reads_copies());
            });
            // Parts made for another thread count: no copies, the slots are read.
            loader.set_copy_parts(ways[w], parts + 1);
            EXPECT_FALSE(loader.reads_copies());
            vector_loader::refresh_copies({&loader});
            fill();
            expect_ranges_are_whole(loader, n);
        });
    }
}

// The loads read only the tables setup builds: with the row records given back, every kind
// of load adds the same values into the same rows, the loader's memory drops by the records,
// and a late registration is refused like one outside the rows.
TEST(VectorLoader, ReleasedRecordsLeaveEveryLoadAsItWas) {
    std::vector<double> slots{0.5, -2.0, 3.25, 1e16, 7.0, -0.125};
    vector_loader loader;
    loader.set_size(6);
    loader.add_plus(1, &slots[0]);
    loader.add_minus(1, &slots[1]);
    loader.add_plus(3, &slots[2]);
    loader.add_plus(3, &slots[3]);
    loader.add_minus(3, &slots[3]);
    loader.add_minus(5, &slots[4]);
    loader.add_plus(6, &slots[5]);
    loader.setup();
    std::vector<std::int32_t> const markers{0, 1, 0, 1, 0, 1, 0};
    loader.set_partial(markers.data());
    std::vector<std::uint64_t> const listed{3, 6};
    auto const every_load = [&] {
        std::vector<std::vector<double>> out(6, std::vector<double>(7, 1.0));
        loader.load(out[0].data());
        loader.load(out[1].data(), listed);
        loader.load_partial(out[2].data());
        loader.load_sum(out[3].data(), out[4].data());
        loader.load_rows(out[5].data(), 2, 6);
        return out;
    };
    auto const before = every_load();
    std::uint64_t const bytes = loader.get_mem_usage();
    loader.release_records();
    EXPECT_EQ(every_load(), before);
    EXPECT_LT(loader.get_mem_usage(), bytes);
    EXPECT_EQ(before[0][3], 4.0); // ((1 + 3.25) + 1e16) - 1e16: the quarter is lost at 1e16
    EXPECT_THROW(loader.add_plus(1, &slots[0]), voltaic::solver::internal_error);
}

// The tables hold, row after row, each row's plus slots and then its minus slots in the order
// they were registered, however the registrations of the rows interleave: checked against
// per-row lists for scattered registrations, a row of many, rows with one sign only, a loader
// with none, and a first and last row.
TEST(VectorLoader, TablesKeepEachRowsSlotsInRegistrationOrder) {
    struct table_case {
        char const* why;
        std::uint64_t rows;
        int registrations;
        unsigned seed;
    };
    std::vector<table_case> const cases = {
        {"none at all", 4, 0, 1},
        {"a single registration", 1, 1, 2},
        {"a few rows, many each", 3, 200, 3},
        {"many rows, most empty", 500, 300, 4},
        {"scattered over every row", 50, 5000, 5},
    };
    for (table_case const& tc : cases) {
        SCOPED_TRACE(tc.why);
        std::vector<double> slots(static_cast<std::size_t>(tc.registrations) + 1, 0.0);
        std::vector<std::vector<double*>> plus(tc.rows + 1), minus(tc.rows + 1);
        std::mt19937 rng(tc.seed);
        std::uniform_int_distribution<std::uint64_t> row_of(1, tc.rows);
        vector_loader loader;
        loader.set_size(tc.rows);
        for (int k = 0; k < tc.registrations; ++k) {
            std::uint64_t const row = row_of(rng);
            double* const slot = &slots[static_cast<std::size_t>(k)];
            // Rows divisible by 7 take plus slots only, by 11 minus slots only.
            bool const is_plus = row % 7 == 0 || (row % 11 != 0 && rng() % 2 == 0);
            (is_plus ? plus : minus)[row].push_back(slot);
            if (is_plus)
                loader.add_plus(row, slot);
            else
                loader.add_minus(row, slot);
        }
        loader.setup();
        std::vector<double*> plus_sources, minus_sources;
        std::vector<std::int32_t> plus_starts{0}, minus_starts{0};
        std::vector<std::uint64_t> active;
        for (std::uint64_t r = 1; r <= tc.rows; ++r) {
            plus_sources.insert(plus_sources.end(), plus[r].begin(), plus[r].end());
            minus_sources.insert(minus_sources.end(), minus[r].begin(), minus[r].end());
            plus_starts.push_back(static_cast<std::int32_t>(plus_sources.size()));
            minus_starts.push_back(static_cast<std::int32_t>(minus_sources.size()));
            if (!plus[r].empty() || !minus[r].empty())
                active.push_back(r);
        }
        EXPECT_EQ(loader.plus_sources, plus_sources);
        EXPECT_EQ(loader.minus_sources, minus_sources);
        EXPECT_EQ(loader.plus_starts, plus_starts);
        EXPECT_EQ(loader.minus_starts, minus_starts);
        EXPECT_EQ(loader.active_rows, active);
    }
}

TEST(VectorLoader, RegistrationOutsideTheRowsIsAnInternalError) {
    double one = 1.0;
    vector_loader loader;
    loader.set_size(3);
    EXPECT_THROW(loader.add_plus(0, &one), voltaic::solver::internal_error);
    EXPECT_THROW(loader.add_minus(4, &one), voltaic::solver::internal_error);
}

} // namespace
