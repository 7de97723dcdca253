// Singular and spoiled circuit matrices: a substituted pivot is always visible and the same
// for the ordering and the refactorisation, a NaN or infinite value always fails, and a
// failed ordering leaves a matrix that can be reloaded and ordered again.
#include "voltaic/matrix/bsmp.h"

#include "sparse_fixtures.h"

#include <osprey/event/transmitter.h>
#include <osprey/options.h>
#include <osprey/output/packet.h>

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <set>
#include <tuple>
#include <utility>

namespace voltaic::matrix::test {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// A modified nodal matrix as stamps (duplicates summed), unknowns numbered from 1.
struct circuit {
    int n = 0;
    std::vector<int> rows, cols;
    std::vector<double> values;

    void add(int r, int c, double v) {
        if (r == 0 || c == 0)
            return;
        rows.push_back(r);
        cols.push_back(c);
        values.push_back(v);
        n = std::max({n, r, c});
    }
    void conductance(int a, int b, double g) {
        add(a, a, g);
        add(b, b, g);
        add(a, b, -g);
        add(b, a, -g);
    }
    // A voltage source from a to b with branch unknown k.
    void source(int a, int b, int k) {
        add(a, k, 1);
        add(k, a, 1);
        add(b, k, -1);
        add(k, b, -1);
    }
    std::vector<double> dense() const {
        std::vector<double> a(static_cast<size_t>(n * n), 0.0);
        for (size_t k = 0; k < rows.size(); ++k)
            a[static_cast<size_t>((rows[k] - 1) * n + cols[k] - 1)] += values[k];
        return a;
    }
};

class BsmpSingular : public ::testing::Test {
protected:
    void SetUp() override {
        osprey::options& opts = osprey::options::instance();
        opts.set_option_as<bool>("cml::matrix_testing", false);
        opts.set_option_as<std::string>("cml::matrix_dump_format", "");
        connection = osprey::event::connect("vlt/error", [this](boost::any& value) {
            if (auto* p = boost::any_cast<const osprey::output::packet*>(&value))
                messages.push_back((*p)->get_format_name());
        });
    }
    void TearDown() override { connection.disconnect(); }

    static void build(bsmp& m, const circuit& c) {
        for (size_t k = 0; k < c.rows.size(); ++k)
            m.insert_element(c.rows[k], c.cols[k], 0.0);
        m.assemble();
    }
    // Clears and loads the stamps through element look-ups, as the engine's mapped loads do;
    // every stamp must find its element.
    static void load(bsmp& m, const circuit& c) {
        m.clear();
        for (size_t k = 0; k < c.rows.size(); ++k) {
            double* target = m.find_element(c.rows[k], c.cols[k], false);
            ASSERT_NE(target, nullptr) << "stamp " << c.rows[k] << "," << c.cols[k];
            *target += c.values[k];
        }
    }
    static std::vector<double> solve(bsmp& m, int n, double seed) {
        std::vector<double> b(static_cast<size_t>(n) + 1, 0.0);
        for (int i = 1; i <= n; ++i)
            b[static_cast<size_t>(i)] = std::sin(seed * i) + 0.25;
        m.solve(b.data());
        return b;
    }

    std::vector<std::string> messages;
    boost::signals2::connection connection;
};

// A resistor chain 1-2-3 to ground with a source at node 1 (branch 4).
circuit chain() {
    circuit c;
    c.conductance(1, 2, 1e-3);
    c.conductance(2, 3, 2e-3);
    c.add(3, 3, 1e-3);
    c.source(1, 0, 4);
    return c;
}

TEST_F(BsmpSingular, SingularCircuitsNeverYieldASilentSolution) {
    // Fault caught: the ordering substituted a 1e-12 pivot, reported success without a record
    // of where, and a refactorisation of the same values then failed with code 2.
    struct row {
        const char* why;
        circuit c;
        std::set<int> rows; // the external rows a substitution may name
    };
    std::vector<row> cases;
    {
        circuit c = chain();
        c.conductance(3, 5, 0.0); // node 5 hangs on a capacitor: all its DC values are zero
        cases.push_back({"a floating node", c, {5}});
    }
    {
        circuit c = chain();
        c.add(2, 5, 1e-3); // node 5 only controls a current: its row is empty
        c.add(3, 5, -1e-3);
        cases.push_back({"an empty row", c, {2, 3, 5}});
    }
    {
        circuit c = chain();
        c.source(1, 0, 5); // a second source across the first
        cases.push_back({"two parallel voltage sources", c, {1, 4, 5}});
    }
    {
        circuit c = chain();
        // Node 5 stamped exactly like node 2 towards nodes 1 and 3 (the same row twice).
        c.add(5, 1, -1e-3);
        c.add(5, 2, 3e-3);
        c.add(5, 3, -2e-3);
        c.add(5, 5, 0.0);
        cases.push_back({"a duplicated row", c, {2, 3, 5}});
    }
    for (const row& r : cases) {
        SCOPED_TRACE(r.why);
        bsmp m(true);
        build(m, r.c);
        load(m, r.c);
        m.preorder();
        // The substitution is kept: the rest of the circuit still solves.
        ASSERT_TRUE(m.reorder(1e-3, 0.0, 10, true));
        EXPECT_TRUE(m.small_pivot);
        std::vector<std::pair<int, int>> first = m.substituted_pivots();
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(m.get_fallback_pivots(), static_cast<int>(first.size()));
        for (auto [ext_row, ext_col] : first)
            EXPECT_TRUE(r.rows.count(ext_row)) << "row " << ext_row;
        std::vector<double> x_order = solve(m, r.c.n, 0.7);

        // The same values refactored: the same substitutions and the same answer.
        load(m, r.c);
        ASSERT_EQ(m.factorize(), 0);
        EXPECT_TRUE(m.small_pivot);
        EXPECT_EQ(m.substituted_pivots(), first);
        std::vector<double> x_refactor = solve(m, r.c.n, 0.7);
        double scale = 0.0;
        for (double v : x_order)
            scale = std::max(scale, std::fabs(v));
        for (int i = 1; i <= r.c.n; ++i)
            EXPECT_NEAR(x_refactor[static_cast<size_t>(i)], x_order[static_cast<size_t>(i)],
                        1e-9 * scale)
                << i;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(BsmpSingular, ARepairedCircuitRefactorsWithoutSubstitutionAndARegularOneHasNone) {
    circuit floating = chain();
    floating.conductance(3, 5, 0.0);
    bsmp m(true);
    build(m, floating);
    load(m, floating);
    m.preorder();
    ASSERT_TRUE(m.reorder(1e-3, 0.0, 10, true));
    ASSERT_FALSE(m.substituted_pivots().empty());

    // The capacitor now conducts: the step is regular and the record empties.
    circuit repaired = chain();
    repaired.conductance(3, 5, 1e-3);
    repaired.add(5, 5, 1e-4);
    load(m, repaired);
    ASSERT_EQ(m.factorize(), 0);
    EXPECT_FALSE(m.small_pivot);
    EXPECT_TRUE(m.substituted_pivots().empty());
    std::vector<double> x = solve(m, repaired.n, 0.3);
    std::vector<double> b(static_cast<size_t>(repaired.n));
    for (int i = 1; i <= repaired.n; ++i)
        b[static_cast<size_t>(i - 1)] = std::sin(0.3 * i) + 0.25;
    ASSERT_TRUE(dense_solve(repaired.n, repaired.dense(), b));
    for (int i = 1; i <= repaired.n; ++i)
        EXPECT_NEAR(x[static_cast<size_t>(i)], b[static_cast<size_t>(i - 1)],
                    1e-9 * std::fabs(b[static_cast<size_t>(i - 1)]) + 1e-12);

    bsmp regular(true);
    circuit c = chain();
    build(regular, c);
    load(regular, c);
    regular.preorder();
    ASSERT_TRUE(regular.reorder(1e-3, 0.0, 10, true));
    EXPECT_FALSE(regular.small_pivot);
    EXPECT_TRUE(regular.substituted_pivots().empty());
}

TEST_F(BsmpSingular, ComplexFramesSubstituteTheSameWayInOrderingAndRefactorisation) {
    // A complex admittance chain 1-2-3 with node 4 tied to node 3 by zero-valued entries: node
    // 4 gets the empty-step fallback; with an absolute threshold above every value the first
    // step also makes its largest value tiny. Both must come back on the refactorisation.
    using cplx = std::complex<double>;
    const std::vector<std::tuple<int, int, cplx>> stamps = {
        {1, 1, {2, 1}},  {1, 2, {-1, 0}}, {2, 1, {-1, 0}}, {2, 2, {2, 1}}, {2, 3, {-1, 0}},
        {3, 2, {-1, 0}}, {3, 3, {2, 1}},  {3, 4, {0, 0}},  {4, 3, {0, 0}}, {4, 4, {0, 0}}};
    for (double abs_threshold : {0.0, 5.0}) {
        SCOPED_TRACE(abs_threshold);
        frame_ptr f = make_frame(0, true, true);
        auto load = [&] {
            spClear(f.get());
            for (const auto& [r, c, v] : stamps) {
                MatrixElement* e = spGetElement(f.get(), r, c);
                e->Real += v.real();
                e->Imag += v.imag();
            }
        };
        load();
        ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.001, abs_threshold, 1, 100), 0);
        const int substituted = spSubstitutedPivots(f.get(), nullptr, nullptr, 0);
        EXPECT_GE(substituted, abs_threshold > 0.0 ? 2 : 1);
        std::vector<int> rows(static_cast<size_t>(substituted)),
            cols(static_cast<size_t>(substituted));
        spSubstitutedPivots(f.get(), rows.data(), cols.data(), substituted);
        EXPECT_NE(std::find(rows.begin(), rows.end(), 4), rows.end());
        std::vector<double> b = {0,    0,    1, 0.5, 0.25,
                                 -0.5, 0.75, 1, 0.5, -1}; // interleaved, entries 1..4
        std::vector<double> x1(b.size());
        spSolve(f.get(), b.data(), x1.data());

        load();
        ASSERT_EQ(spFactor(f.get()), 0);
        std::vector<int> rows2(static_cast<size_t>(substituted)),
            cols2(static_cast<size_t>(substituted));
        EXPECT_EQ(spSubstitutedPivots(f.get(), rows2.data(), cols2.data(), substituted),
                  substituted);
        EXPECT_EQ(rows2, rows);
        EXPECT_EQ(cols2, cols);
        std::vector<double> x2(b.size());
        spSolve(f.get(), b.data(), x2.data());
        for (size_t i = 2; i < b.size(); ++i)
            EXPECT_NEAR(x2[i], x1[i], 1e-9 * (std::fabs(x1[i]) + 1)) << i;
    }
}

TEST_F(BsmpSingular, NonFiniteValuesFailOrderingAndRefactorisation) {
    // Fault caught: a NaN diagonal was passed over by the searches and finally replaced by a
    // substitute pivot, giving a finite, wrong solution.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct row {
        const char* why;
        int r, c;
        double v;
    } cases[] = {{"NaN on the diagonal", 2, 2, nan},
                 {"infinity off the diagonal", 2, 3, inf},
                 {"minus infinity in a source row", 4, 1, -inf}};
    for (const row& k : cases) {
        SCOPED_TRACE(k.why);
        circuit bad = chain();
        bad.add(k.r, k.c, k.v);
        for (bool refactor : {false, true}) {
            SCOPED_TRACE(refactor ? "refactorisation" : "ordering");
            messages.clear();
            bsmp m(true);
            build(m, bad);
            if (refactor) {
                circuit good = chain();
                load(m, good);
                m.preorder();
                ASSERT_TRUE(m.reorder(1e-3, 0.0, 10, true));
                load(m, bad);
                EXPECT_EQ(m.factorize(), spMANGLED);
            } else {
                load(m, bad);
                m.preorder();
                EXPECT_FALSE(m.reorder(1e-3, 0.0, 10, true));
                EXPECT_EQ(m.get_error(), spMANGLED);
                // Nothing was eliminated: the position is the entry's own.
                EXPECT_EQ(m.get_frame()->SingularRow, k.r);
                EXPECT_EQ(m.get_frame()->SingularCol, k.c);
            }
            EXPECT_FALSE(m.small_pivot);
            std::vector<double> x = solve(m, bad.n, 0.5);
            for (int i = 1; i <= bad.n; ++i)
                EXPECT_TRUE(std::isnan(x[static_cast<size_t>(i)]));
            EXPECT_EQ(messages, std::vector<std::string>{"MATRIX-1"});
        }
    }
}

TEST_F(BsmpSingular, AfterTheFillLimitEveryElementIsFoundAndAWiderLimitOrders) {
    // Fault caught: the failed ordering left its lists unsorted (fill-ins in front, rows
    // relabelled), so the look-ups of the reload missed elements and values were lost.
    for (bool translate : {true, false}) {
        SCOPED_TRACE(translate ? "translated" : "not translated");
        circuit grid;
        const int k = 7;
        auto node = [k](int x, int y) { return y * k + x + 1; };
        for (int y = 0; y < k; ++y)
            for (int x = 0; x < k; ++x) {
                if (x + 1 < k)
                    grid.conductance(node(x, y), node(x + 1, y), 1e-3 * (1 + x));
                if (y + 1 < k)
                    grid.conductance(node(x, y), node(x, y + 1), 2e-3);
                grid.add(node(x, y), node(x, y), 1e-6);
            }
        grid.source(node(0, 0), 0, k * k + 1);
        bsmp m(translate);
        build(m, grid);
        load(m, grid);
        m.preorder();
        CaptureStdout();
        EXPECT_FALSE(m.reorder(1e-3, 0.0, 1, true));
        GetCapturedStdout();
        ASSERT_EQ(m.get_error(), spFILL_LIMIT);

        m.clear();
        m.strip_fills();
        load(m, grid);
        ASSERT_TRUE(m.reorder(1e-3, 0.0, 100, true));
        std::vector<double> x = solve(m, grid.n, 0.9);
        std::vector<double> b(static_cast<size_t>(grid.n));
        for (int i = 1; i <= grid.n; ++i)
            b[static_cast<size_t>(i - 1)] = std::sin(0.9 * i) + 0.25;
        ASSERT_TRUE(dense_solve(grid.n, grid.dense(), b));
        for (int i = 1; i <= grid.n; ++i)
            EXPECT_NEAR(x[static_cast<size_t>(i)], b[static_cast<size_t>(i - 1)],
                        1e-9 * (std::fabs(b[static_cast<size_t>(i - 1)]) + 1))
                << i;
    }
}

} // namespace
} // namespace voltaic::matrix::test
