// The Sparse-based solver matrix: two-phase build, translation, ordering, factorisation,
// the failure paths, conversions and dumps.
#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/asmp_core.h"
#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/ija.h"

#include "../src/spMarkowitz.h"
#include "circuit_matrices.h"
#include "sparse_fixtures.h"

#include <osprey/event/transmitter.h>
#include <osprey/options.h>
#include <osprey/output/packet.h>

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace voltaic::matrix::test {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

class Bsmp : public ::testing::Test {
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

    // Inserts a dense picture (external numbers 1..n) and assembles it.
    static void fill(bsmp& m, int n, const std::vector<double>& a) {
        for (int r = 1; r <= n; ++r)
            for (int c = 1; c <= n; ++c)
                if (a[static_cast<size_t>((r - 1) * n + (c - 1))] != 0.0)
                    m.insert_element(r, c, a[static_cast<size_t>((r - 1) * n + (c - 1))]);
        m.assemble();
    }
    static void load(bsmp& m, int n, const std::vector<double>& a) {
        m.clear();
        for (int r = 1; r <= n; ++r)
            for (int c = 1; c <= n; ++c)
                if (a[static_cast<size_t>((r - 1) * n + (c - 1))] != 0.0)
                    *m.find_element(r, c, false) = a[static_cast<size_t>((r - 1) * n + (c - 1))];
    }

    std::vector<std::string> messages;
    boost::signals2::connection connection;
};

const std::vector<double> ring4 = {4, -1, 0, -1, -1, 4, -1, 0, 0, -1, 4, -1, -1, 0, -1, 4};

// Patterns where one node is shared by many elements: a star (node 1 joined to every other
// node, the supply of a rectifier bank) and a 2-D mesh (long fill-in rows after ordering).
// Each entry is (row, column), diagonals included.
std::vector<std::pair<int, int>> star_pattern(int n) {
    std::vector<std::pair<int, int>> p;
    for (int k = 1; k <= n; ++k)
        p.emplace_back(k, k);
    for (int k = 2; k <= n; ++k) {
        p.emplace_back(1, k);
        p.emplace_back(k, 1);
    }
    return p;
}

std::vector<std::pair<int, int>> mesh_pattern(int side) {
    std::vector<std::pair<int, int>> p;
    auto node = [side](int i, int j) { return i * side + j + 1; };
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            p.emplace_back(node(i, j), node(i, j));
            if (i + 1 < side) {
                p.emplace_back(node(i, j), node(i + 1, j));
                p.emplace_back(node(i + 1, j), node(i, j));
            }
            if (j + 1 < side) {
                p.emplace_back(node(i, j), node(i, j + 1));
                p.emplace_back(node(i, j + 1), node(i, j));
            }
        }
    return p;
}

// The index and map() must give every entry the address single look-ups give, before and
// after the preorder and the ordering (fill-ins, translated numbers), and leave unmapped
// exactly the entries the frame does not hold.
TEST_F(Bsmp, IndexedLookUpsMatchSingleLookUps) {
    struct row {
        const char* name;
        std::vector<std::pair<int, int>> pattern;
        int size;
    };
    const std::vector<row> rows = {
        {"star of 400 nodes", star_pattern(400), 400},
        {"mesh of 20 x 20 nodes", mesh_pattern(20), 400},
    };
    for (const row& c : rows) {
        for (bool translate : {false, true}) {
            for (int stage = 0; stage < 3; ++stage) {
                SCOPED_TRACE(std::string(c.name) + (translate ? ", translated" : "") + ", stage " +
                             std::to_string(stage));
                bsmp m(translate);
                for (auto [r, col] : c.pattern)
                    m.insert_element(r, col, r == col ? 4.0 * c.size : -1.0);
                m.assemble();
                if (stage >= 1)
                    m.preorder();
                if (stage >= 2) {
                    ASSERT_TRUE(m.reorder(0.01, 0.0, 100, false));
                }

                // Every position of the frame and just beyond it, present or not.
                const bsmp::element_index index(m);
                int differ = 0;
                for (int r = -1; r <= c.size + 2; ++r)
                    for (int col = -1; col <= c.size + 2; ++col)
                        for (bool imag : {false, true})
                            if (index.find(r, col, imag) != m.find_element(r, col, imag))
                                ++differ;
                EXPECT_EQ(differ, 0);

                // A compressed-row copy of the pattern with entries the frame lacks: (k, k + 1) and
                // a column beyond the frame in every row.
                std::vector<std::vector<int>> by_row(static_cast<std::size_t>(c.size) + 1);
                for (auto [r, col] : c.pattern)
                    by_row[static_cast<std::size_t>(r)].push_back(col);
                int expected_unmapped = 0;
                for (int r = 1; r <= c.size; ++r) {
                    auto& cols = by_row[static_cast<std::size_t>(r)];
                    if (r < c.size && m.find_element(r, r + 1, false) == nullptr) {
                        cols.push_back(r + 1);
                        ++expected_unmapped;
                    }
                    cols.push_back(c.size + 5);
                    ++expected_unmapped;
                    std::sort(cols.begin(), cols.end());
                    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
                }
                int nnz = 0;
                for (const auto& cols : by_row)
                    nnz += static_cast<int>(cols.size());
                ija a(c.size, nnz);
                int k = 0;
                for (int r = 1; r <= c.size; ++r) {
                    a.row_starts[r - 1] = k;
                    for (int col : by_row[static_cast<std::size_t>(r)])
                        a.col_index[k++] = col;
                }
                a.row_starts[c.size] = k;
                for (bool imag : {false, true}) {
                    if (imag) {
                        a.map_img(m);
                    } else {
                        a.map(m);
                    }
                    EXPECT_EQ(a.get_unmapped(), expected_unmapped);
                    int wrong = 0;
                    for (int r = 1; r <= c.size; ++r)
                        for (int p = a.row_starts[r - 1]; p < a.row_starts[r]; ++p) {
                            double* single = m.find_element(r, a.col_index[p], imag);
                            if (single != nullptr && a.targets[p] != single)
                                ++wrong;
                        }
                    EXPECT_EQ(wrong, 0);
                }
            }
        }
    }
}

// A long store (a chain of 30000 nodes with an entry the matrix lacks in every row) is mapped
// in pieces of rows onto the Sparse matrix through its index and onto the static-pattern
// matrix: every entry must get the address a single look-up gives, on four threads as on one,
// and the missing ones must all be counted.
TEST_F(Bsmp, LongStoresMapInPiecesOntoBothMatrices) {
    const int n = 30000;
    std::vector<std::pair<int, int>> pattern;
    for (int r = 1; r <= n; ++r) {
        pattern.emplace_back(r, r);
        if (r < n) {
            pattern.emplace_back(r, r + 1);
            pattern.emplace_back(r + 1, r);
        }
    }
    bsmp sparse(true);
    for (auto [r, col] : pattern)
        sparse.insert_element(r, col, r == col ? 4.0 * n : -1.0);
    sparse.assemble();
    sparse.preorder();
    ASSERT_TRUE(sparse.reorder(0.01, 0.0, 100, true));
    bsmp copy(sparse);
    asmp fixed;
    fixed.init(copy);

    std::vector<std::vector<int>> by_row(static_cast<std::size_t>(n) + 1);
    for (auto [r, col] : pattern)
        by_row[static_cast<std::size_t>(r)].push_back(col);
    for (int r = 1; r <= n; ++r)
        by_row[static_cast<std::size_t>(r)].push_back(r + 2 <= n ? r + 2 : n + 5);
    int nnz = 0;
    for (auto& cols : by_row) {
        std::sort(cols.begin(), cols.end());
        nnz += static_cast<int>(cols.size());
    }
    ija store(n, nnz);
    int k = 0;
    for (int r = 1; r <= n; ++r) {
        store.row_starts[r - 1] = k;
        for (int col : by_row[static_cast<std::size_t>(r)])
            store.col_index[k++] = col;
    }
    store.row_starts[n] = k;

    for (matrix* target : {static_cast<matrix*>(&sparse), static_cast<matrix*>(&fixed)}) {
        SCOPED_TRACE(target == &sparse ? "Sparse matrix" : "static-pattern matrix");
        std::vector<std::vector<double*>> targets;
        for (int threads : {1, 4}) {
            tbb::global_control const limit(tbb::global_control::max_allowed_parallelism, threads);
            store.map(*target);
            EXPECT_EQ(store.get_unmapped(), n) << "one missing entry per row";
            targets.emplace_back(store.targets, store.targets + nnz);
        }
        EXPECT_TRUE(targets[0] == targets[1]);
        // The Sparse matrix's own search walks the long row once per look-up; its index gives
        // the same addresses (IndexedLookUpsMatchSingleLookUps).
        const bsmp::element_index index(sparse);
        int wrong = 0;
        int missing = 0;
        for (int r = 1; r <= n; ++r)
            for (int p = store.row_starts[r - 1]; p < store.row_starts[r]; ++p) {
                double* single = target == &sparse
                                     ? index.find(r, store.col_index[p], false)
                                     : target->find_element(r, store.col_index[p], false);
                if (single == nullptr) {
                    ++missing;
                } else if (store.targets[p] != single) {
                    ++wrong;
                }
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(missing, n);
    }
}

TEST_F(Bsmp, StoresThroughOneMapperGetTheTargetsOfTheirOwnMaps) {
    // Fault caught: a shared position index that answers otherwise than each store's own map
    // (a small store that would have looked its entries up one by one, the imaginary part, an
    // entry the matrix lacks, a preordered frame), or a count of unmapped entries mixed up
    // between stores.
    const int n = 300;
    bsmp sparse(true);
    for (int r = 1; r <= n; ++r) {
        sparse.insert_element(r, r, 4.0);
        if (r < n) {
            sparse.insert_element(r, r + 1, -1.0);
            sparse.insert_element(r + 1, r, -1.0);
        }
    }
    sparse.insert_element(n, 1, 0.5); // a current branch's pair, so that the preorder acts
    sparse.insert_element(1, n, 0.5);
    sparse.assemble();
    sparse.preorder();
    auto store_of = [](const std::vector<std::vector<int>>& rows) {
        int nnz = 0;
        for (const auto& cols : rows)
            nnz += static_cast<int>(cols.size());
        auto store = std::make_unique<ija>(static_cast<int>(rows.size()) - 1, nnz);
        int k = 0;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            store->row_starts[r - 1] = k;
            for (int col : rows[r])
                store->col_index[k++] = col;
        }
        store->row_starts[rows.size() - 1] = k;
        store->size = rows.size() - 1;
        return store;
    };
    std::vector<std::vector<int>> big(n + 1), small(n + 1), lacking(n + 1);
    for (int r = 1; r <= n; ++r) {
        if (r > 1)
            big[static_cast<std::size_t>(r)].push_back(r - 1);
        big[static_cast<std::size_t>(r)].push_back(r);
        if (r < n)
            big[static_cast<std::size_t>(r)].push_back(r + 1);
    }
    small[1] = {1, n};
    small[7] = {8};
    lacking[5] = {9};
    lacking[n] = {1, n};
    auto a = store_of(big), b = store_of(small), c = store_of(lacking);
    struct result {
        std::vector<double*> targets;
        int unmapped;
    };
    auto taken = [](const ija& s) {
        return result{std::vector<double*>(s.targets, s.targets + s.nonzeros), s.get_unmapped()};
    };
    a->map(sparse);
    b->map_img(sparse);
    c->map(sparse);
    const result own[] = {taken(*a), taken(*b), taken(*c)};
    ija::mapper onto(sparse);
    onto.map(*a);
    onto.map_img(*b);
    onto.map(*c);
    const result shared[] = {taken(*a), taken(*b), taken(*c)};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(shared[k].targets, own[k].targets);
        EXPECT_EQ(shared[k].unmapped, own[k].unmapped);
    }
    EXPECT_EQ(own[2].unmapped, 1);
    EXPECT_EQ(own[1].targets[1], sparse.find_element(1, n, true));
}

// After an ordering that kept its moves, stores mapped onto the matrix as the ordering found
// it must follow their entries to exactly the targets a new map gives them: on random real
// and complex matrices, a mesh with long fill-in rows, a second ordering after the fill-ins
// were stripped (the entries then lie in the matrix's own records and in fill-in records),
// the imaginary parts, and a store with an entry the matrix lacks (mapped again, with the same
// junk target and count as a map).
TEST_F(Bsmp, StoresFollowTheirEntriesThroughAnOrdering) {
    struct row {
        const char* name;
        int size;
        std::vector<std::pair<int, int>> pattern;
        bool complex;
    };
    auto random_pattern = [](int n, int per_row, unsigned seed) {
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int> pick(1, n);
        std::vector<std::pair<int, int>> p;
        for (int r = 1; r <= n; ++r) {
            p.emplace_back(r, r);
            for (int k = 0; k < per_row; ++k) {
                const int c = pick(gen);
                if (c == r)
                    continue;
                p.emplace_back(r, c);
                p.emplace_back(c, r);
            }
        }
        std::sort(p.begin(), p.end());
        p.erase(std::unique(p.begin(), p.end()), p.end());
        return p;
    };
    const std::vector<row> rows = {
        {"random real, 300 rows", 300, random_pattern(300, 2, 11), false},
        {"random complex, 300 rows", 300, random_pattern(300, 2, 12), true},
        {"random complex, 200 rows, denser", 200, random_pattern(200, 4, 13), true},
        {"mesh of 15 x 15 nodes", 225, mesh_pattern(15), true},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        bsmp m(true);
        for (auto [r, col] : c.pattern)
            m.insert_element(r, col, 0.0);
        m.assemble();
        m.preorder();
        // Two stores over the pattern: the conductances on the real parts and a diagonal one on
        // the imaginary parts (or the real ones); a third with an entry the matrix lacks.
        std::vector<std::vector<int>> all(static_cast<std::size_t>(c.size) + 1), diagonal = all,
                                                                                 lacking = all;
        for (auto [r, col] : c.pattern)
            all[static_cast<std::size_t>(r)].push_back(col);
        for (int r = 1; r <= c.size; ++r)
            diagonal[static_cast<std::size_t>(r)].push_back(r);
        lacking[3] = {3};
        lacking[5] = {c.size + 7};
        auto store_of = [](const std::vector<std::vector<int>>& by_row) {
            int nnz = 0;
            for (const auto& cols : by_row)
                nnz += static_cast<int>(cols.size());
            auto store = std::make_unique<ija>(static_cast<int>(by_row.size()) - 1, nnz);
            int k = 0;
            for (std::size_t r = 1; r < by_row.size(); ++r) {
                store->row_starts[r - 1] = k;
                for (int col : by_row[r])
                    store->col_index[k++] = col;
            }
            store->row_starts[by_row.size() - 1] = k;
            store->size = by_row.size() - 1;
            std::mt19937 gen(static_cast<unsigned>(nnz));
            std::uniform_real_distribution<double> value(-1.0, 1.0);
            for (int p = 0; p < nnz; ++p)
                store->values[p] = value(gen);
            return store;
        };
        auto g = store_of(all), d = store_of(diagonal), x = store_of(lacking);
        // Diagonally dominant values, so that the ordering needs no substituted pivots.
        for (int r = 1; r <= c.size; ++r)
            for (int p = g->row_starts[r - 1]; p < g->row_starts[r]; ++p)
                if (g->col_index[p] == r)
                    g->values[p] =
                        4.0 * static_cast<double>(all[static_cast<std::size_t>(r)].size());
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first ordering" : "second ordering, after strip_fills");
            if (c.complex)
                spSetComplex(m.get_frame());
            m.clear();
            m.strip_fills();
            ija::mapper before(m);
            before.map(*g);
            if (c.complex) {
                before.map_img(*d);
            } else {
                before.map(*d);
            }
            before.map(*x);
            const std::vector<double*> old_g(g->targets, g->targets + g->nonzeros);
            const std::vector<double*> old_d(d->targets, d->targets + d->nonzeros);
            g->load();
            d->load(0.5);
            m.keep_moves(true);
            ASSERT_TRUE(m.reorder(1e-3, 0.0, 10, true));
            ASSERT_FALSE(m.last_moves().empty());
            ASSERT_GT(m.get_frame()->Fillins, 0);
            ija::mapper after(m);
            after.follow(*g);
            if (c.complex) {
                after.follow_img(*d);
            } else {
                after.follow(*d);
            }
            after.follow(*x);
            const std::vector<double*> followed_g(g->targets, g->targets + g->nonzeros);
            const std::vector<double*> followed_d(d->targets, d->targets + d->nonzeros);
            const std::vector<double*> followed_x(x->targets, x->targets + x->nonzeros);
            const int unmapped_x = x->get_unmapped();
            // Each target follows on its own, and no store fell back on a new map.
            int wrong = 0;
            for (std::size_t k = 0; k < old_g.size(); ++k)
                wrong += m.last_moves().follow(old_g[k]) == followed_g[k] ? 0 : 1;
            for (std::size_t k = 0; k < old_d.size(); ++k)
                wrong += m.last_moves().follow(old_d[k]) == followed_d[k] ? 0 : 1;
            EXPECT_EQ(wrong, 0);
            ija::mapper fresh(m);
            fresh.map(*g);
            if (c.complex) {
                fresh.map_img(*d);
            } else {
                fresh.map(*d);
            }
            fresh.map(*x);
            EXPECT_EQ(followed_g, std::vector<double*>(g->targets, g->targets + g->nonzeros));
            EXPECT_EQ(followed_d, std::vector<double*>(d->targets, d->targets + d->nonzeros));
            EXPECT_EQ(followed_x, std::vector<double*>(x->targets, x->targets + x->nonzeros));
            EXPECT_EQ(unmapped_x, 1);
            EXPECT_EQ(x->get_unmapped(), 1);
            m.keep_moves(false);
            EXPECT_TRUE(m.last_moves().empty());
            spSetReal(m.get_frame());
        }
    }
}

// A complex refactorisation may keep its factors in the frame's compact copy: whatever reads
// the records through the matrix (its frame, dumps, the static-pattern set-up) must find in
// them the bits the core's own refactorisation leaves, after a success and after a failure
// at a step or in the final scan for non-finite factors alike; the solves must agree too.
TEST_F(Bsmp, ComplexFactorsReadThroughTheMatrixAreTheCoresBits) {
    const std::vector<std::pair<int, int>> pattern = mesh_pattern(5);
    const int n = 25;
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    struct row {
        const char* why;
        int spoil_row, spoil_col; // external; 0 for none
        double value;
    } cases[] = {{"finite values", 0, 0, 0.0},
                 {"a NaN off the diagonal", 12, 13, nan},
                 {"an infinite diagonal entry", 13, 13, inf},
                 {"a NaN on the last node's row", 25, 24, nan}};
    auto load_complex = [&](bsmp& m, int round, const row& r) {
        m.clear();
        for (auto [i, j] : pattern) {
            const double re = i == j ? 6.0 + 0.1 * i : -1.0 - 0.01 * (i + 2 * j) * round;
            const double im = i == j ? 0.3 * round + 0.02 * j : 0.05 * (i - j);
            *m.find_element(i, j, false) = re;
            *m.find_element(i, j, true) = im;
        }
        if (r.spoil_row > 0 && round > 1)
            *m.find_element(r.spoil_row, r.spoil_col, false) = r.value;
    };
    auto make = [&](bsmp& m, const row& r) {
        for (auto [i, j] : pattern)
            m.insert_element(i, j, 1.0);
        m.assemble();
        m.preorder();
        spSetComplex(m.get_frame());
        load_complex(m, 1, r);
        return m.reorder(1e-3, 0.0, 10, true);
    };
    for (const row& r : cases) {
        SCOPED_TRACE(r.why);
        bsmp m(true), ref(true);
        ASSERT_TRUE(make(m, r));
        ASSERT_TRUE(make(ref, r));
        for (int round = 2; round <= 3; ++round) {
            load_complex(m, round, r);
            load_complex(ref, round, r);
            const int code = m.factorize();
            MatrixFrame* core = ref.get_frame();
            EXPECT_EQ(code, spFactor(core));
            const MatrixFrame* f = m.get_frame();
            EXPECT_EQ(f->SingularRow, core->SingularRow);
            EXPECT_EQ(f->SingularCol, core->SingularCol);
            ASSERT_EQ(f->Size, core->Size);
            int compared = 0;
            for (int c = 1; c <= f->Size; ++c) {
                const MatrixElement* e = f->ColumnHead[c];
                const MatrixElement* g = core->ColumnHead[c];
                for (; e != nullptr && g != nullptr;
                     e = e->NextInCol, g = g->NextInCol, ++compared) {
                    ASSERT_EQ(e->Row, g->Row);
                    EXPECT_EQ(std::memcmp(&e->Real, &g->Real, sizeof(double)), 0)
                        << "(" << e->Row << ", " << c << ") real";
                    EXPECT_EQ(std::memcmp(&e->Imag, &g->Imag, sizeof(double)), 0)
                        << "(" << e->Row << ", " << c << ") imag";
                }
                EXPECT_TRUE(e == nullptr && g == nullptr);
            }
            EXPECT_EQ(compared, f->Elements);
            if (code != spOKAY)
                break;
            std::vector<double> x(2 * (static_cast<std::size_t>(n) + 1), 0.0), y = x;
            for (int i = 1; i <= n; ++i) {
                x[2 * static_cast<std::size_t>(i)] = 1.0 / i;
                x[2 * static_cast<std::size_t>(i) + 1] = -0.5;
            }
            y = x;
            m.solve(x.data());
            spSolve(core, y.data(), y.data());
            EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(double)), 0);
        }
    }
}

// Moves are kept only when asked for and only until the pattern changes; an address that is
// not the value of a record the ordering found has no move.
TEST_F(Bsmp, MovesAreKeptOnlyUntilThePatternChanges) {
    bsmp m(true);
    fill(m, 4, ring4);
    m.preorder();
    ASSERT_TRUE(m.reorder(0.01, 0.0, 10, true));
    EXPECT_TRUE(m.last_moves().empty()) << "not asked for";
    m.keep_moves(true);
    load(m, 4, ring4);
    m.strip_fills();
    ASSERT_TRUE(m.reorder(0.01, 0.0, 10, true));
    ASSERT_FALSE(m.last_moves().empty());
    double half = 0.0;
    EXPECT_EQ(m.last_moves().follow(&half), nullptr);
    EXPECT_EQ(
        m.last_moves().follow(reinterpret_cast<const double*>(&m.get_frame()->Diagonal[1]->Row)),
        nullptr)
        << "not a value of a record";
    m.strip_fills();
    EXPECT_TRUE(m.last_moves().empty());
}

TEST_F(Bsmp, DuplicatesAreSummedWithoutTranslation) {
    bsmp m(false);
    m.insert_element(2, 3, 1.0);
    m.insert_element(2, 3, 1.0);
    m.insert_element(3, 2, 4.0);
    m.insert_element(0, 4, 9.0);
    m.insert_element(4, 0, 9.0);
    m.assemble();
    EXPECT_EQ(m.nonzeros(), 2);
    EXPECT_EQ(m.rows(), 3);
    EXPECT_EQ(*m.find_element(2, 3, false), 2.0);
    EXPECT_EQ(*m.find_element(3, 2, false), 4.0);
    EXPECT_EQ(m.find_element(1, 0, false), nullptr);
    EXPECT_EQ(m.state, matrix::Initial);
}

// Elements inserted in scattered order, repeated positions and a column longer than the short
// columns' sort come out as the frame's sorted, duplicate-free column chains, with every sum;
// an assemble after more inserts merges the new elements into the kept ones.
TEST_F(Bsmp, AssembleSortsScatteredElementsIntoColumnChains) {
    const int n = 50;
    std::vector<std::pair<int, int>> positions;
    for (int r = 1; r <= n; ++r)
        positions.emplace_back(r, 1); // one long column
    for (int c = 2; c <= n; ++c) {
        positions.emplace_back(c, c);
        positions.emplace_back(c - 1, c);
        positions.emplace_back(1, c);
    }
    const std::size_t distinct = positions.size() - 1; // (1, 2) is there twice
    std::vector<std::pair<int, int>> inserted = positions;
    inserted.insert(inserted.end(), positions.begin(), positions.begin() + 60);
    std::mt19937 rng(7);
    std::shuffle(inserted.begin(), inserted.end(), rng);
    std::map<std::pair<int, int>, double> expected;
    bsmp m(false);
    for (std::size_t k = 0; k < inserted.size(); ++k) {
        const double value = static_cast<double>(k + 1); // integers: the sums are exact
        m.insert_element(inserted[k].first, inserted[k].second, value);
        expected[inserted[k]] += value;
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            m.insert_element(n, 2, 0.5);
            m.insert_element(3, 3, 0.25);
            expected[{n, 2}] += 0.5;
            expected[{3, 3}] += 0.25;
        }
        m.assemble();
        ASSERT_EQ(static_cast<std::size_t>(m.nonzeros()), expected.size());
        std::map<std::pair<int, int>, double> found;
        const MatrixFrame* f = m.get_frame();
        for (int c = 1; c <= f->Size; ++c) {
            int previous_row = 0;
            for (const MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol) {
                EXPECT_EQ(e->Col, c);
                EXPECT_GT(e->Row, previous_row) << "column " << c;
                previous_row = e->Row;
                found[{e->Row, c}] = e->Real;
                if (e->Row == c) {
                    EXPECT_EQ(f->Diagonal[c], e);
                }
            }
        }
        EXPECT_EQ(found, expected);
    }
    EXPECT_EQ(expected.size(), distinct + 1);
}

// Repeated positions are summed in the order they were inserted, whatever the sort meets
// first: (1e16 + 1) - 1e16 is 0 in doubles, while (1e16 - 1e16) + 1 would be 1.
TEST_F(Bsmp, DuplicatesAreSummedInInsertionOrder) {
    bsmp m(false);
    for (int c = 3; c >= 1; --c)
        m.insert_element(c, c, 1.0);
    m.insert_element(2, 1, 1e16);
    m.insert_element(2, 1, 1.0);
    m.insert_element(2, 1, -1e16);
    m.assemble();
    EXPECT_EQ(*m.find_element(2, 1, false), 0.0);
}

// Every column, short or long, comes out as a stable sort of the insertions by row with each
// position's values summed in insertion order: the elements equal, bit for bit, a reference
// merge of the insertions, with values whose sums depend on their order (long columns with
// repeated rows included, and translated numbers as well). Insertions into an assembled
// matrix come after its elements: a second assembly merges them as if the elements had been
// inserted first.
TEST_F(Bsmp, MergedElementsAreTheStableSortOfTheInsertions) {
    for (bool translate : {false, true}) {
        SCOPED_TRACE(translate ? "translated" : "plain");
        std::mt19937 rng(translate ? 23 : 19);
        std::uniform_int_distribution<int> few(1, 6);
        std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
        std::uniform_int_distribution<int> exponent(-20, 20);
        bsmp m(translate);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first assembly" : "second assembly");
            // The second round reaches past the first one's numbers.
            std::uniform_int_distribution<int> any(1, round == 0 ? 120 : 140);
            const int count = round == 0 ? 6000 : 3000;
            // The sequence the merge takes: the elements held (internal numbers when
            // translated, as the insertions hold them), then the insertions in their order.
            std::vector<bsmp::insertion> reference;
            for (const MatrixElement& e : m.elements)
                reference.push_back({e.Real, e.Row, e.Col});
            for (int k = 0; k < count; ++k) {
                // Columns 1 to 6 are long (hundreds of insertions each, many on one row).
                const int col = k % 3 == 0 ? few(rng) : any(rng);
                const int row = k % 5 == 0 ? few(rng) : any(rng);
                m.insert_element(row, col, std::ldexp(mantissa(rng), exponent(rng)));
            }
            ASSERT_EQ(m.insertions().size(), static_cast<std::size_t>(count));
            reference.insert(reference.end(), m.insertions().begin(), m.insertions().end());
            std::stable_sort(reference.begin(), reference.end(),
                             [](const bsmp::insertion& a, const bsmp::insertion& b) {
                                 return a.col != b.col ? a.col < b.col : a.row < b.row;
                             });
            std::vector<bsmp::insertion> merged;
            for (const bsmp::insertion& e : reference) {
                if (!merged.empty() && merged.back().row == e.row && merged.back().col == e.col)
                    merged.back().value += e.value;
                else
                    merged.push_back(e);
            }
            // Many repeats, in the second round also of positions held.
            ASSERT_LT(merged.size(), reference.size() * (round == 0 ? 4 : 5) / 6);
            m.assemble();
            ASSERT_EQ(m.elements.size(), merged.size());
            EXPECT_TRUE(m.insertions().empty());
            for (std::size_t k = 0; k < merged.size(); ++k) {
                ASSERT_EQ(m.elements[k].Row, merged[k].row) << k;
                ASSERT_EQ(m.elements[k].Col, merged[k].col) << k;
                ASSERT_EQ(std::memcmp(&m.elements[k].Real, &merged[k].value, sizeof(double)), 0)
                    << k << ": " << m.elements[k].Real << " against " << merged[k].value;
            }
        }
    }
}

// The merged pattern lives as long as the matrix: an assembled matrix whose positions were
// each inserted three times holds no more room than one built from each position once, and
// an assemble with nothing new inserted leaves every element where it was (the compressed
// stores keep pointers to them).
TEST_F(Bsmp, AnAssembledPatternKeepsOnlyTheRoomOfItsMergedElements) {
    const int n = 200;
    std::vector<std::pair<int, int>> positions;
    for (int c = 1; c <= n; ++c) {
        positions.emplace_back(c, c);
        if (c > 1)
            positions.emplace_back(c - 1, c);
        if (c < n)
            positions.emplace_back(c + 1, c);
    }
    std::vector<std::pair<int, int>> repeated;
    for (int k = 0; k < 3; ++k)
        repeated.insert(repeated.end(), positions.begin(), positions.end());
    std::mt19937 rng(11);
    std::shuffle(repeated.begin(), repeated.end(), rng);
    std::shuffle(positions.begin(), positions.end(), rng);
    bsmp once(false);
    bsmp thrice(false);
    for (const auto& [r, c] : positions)
        once.insert_element(r, c, 3.0);
    for (const auto& [r, c] : repeated)
        thrice.insert_element(r, c, 1.0);
    once.assemble();
    thrice.assemble();
    ASSERT_EQ(thrice.nonzeros(), static_cast<int>(positions.size()));
    EXPECT_EQ(thrice.get_mem_usage(), once.get_mem_usage());
    for (const auto& [r, c] : positions)
        ASSERT_EQ(*thrice.find_element(r, c, false), 3.0);

    std::vector<double*> kept;
    for (const auto& [r, c] : positions)
        kept.push_back(thrice.find_element(r, c, false));
    thrice.assemble();
    for (std::size_t k = 0; k < positions.size(); ++k)
        EXPECT_EQ(thrice.find_element(positions[k].first, positions[k].second, false), kept[k]);
}

TEST_F(Bsmp, TranslationNumbersInOrderOfFirstAppearance) {
    bsmp m(true);
    m.insert_element(7, 5, 1.5);
    EXPECT_EQ(m.row_index_map[7], 1);
    EXPECT_EQ(m.col_index_map[7], 1);
    EXPECT_EQ(m.row_index_map[5], 2);
    EXPECT_EQ(m.col_index_map[5], 2);
    EXPECT_EQ(m.rows(), 2);
    m.assemble();
    EXPECT_EQ(*m.find_element(7, 5, false), 1.5);
    EXPECT_EQ(m.find_element(5, 7, false), nullptr);
    EXPECT_EQ(m.find_element(6, 6, false), nullptr);   // never inserted
    EXPECT_EQ(m.find_element(900, 1, false), nullptr); // beyond the maps
    EXPECT_TRUE(m.is_diagonal(5));
    EXPECT_FALSE(m.is_diagonal(0));
}

// Insertion keeps the frame exactly as large as the numbers seen so far while it grows
// through several capacities, whatever order the numbers come in: the internal size follows
// the count of distinct numbers (translating) or the largest number (not), the external
// maps reach the largest external number, and every position keeps its summed value. The
// assemble then cuts the vectors' room to the rows and numbers in use.
TEST_F(Bsmp, InsertionGrowsTheFrameToTheNumbersSeenInAnyOrder) {
    struct order_case {
        const char* name;
        std::vector<std::pair<int, int>> positions;
    };
    std::vector<order_case> cases;
    const int n = 300;
    {
        order_case up{"ascending chain", {}};
        for (int k = 1; k < n; ++k)
            up.positions.insert(up.positions.end(), {{k, k}, {k, k + 1}, {k + 1, k}});
        cases.push_back(up);
        order_case down{"descending chain", {}};
        for (int k = n; k > 1; --k)
            down.positions.insert(down.positions.end(), {{k, k - 1}, {k - 1, k}, {k, k}});
        cases.push_back(down);
        order_case jump{"a far number late", {}};
        for (int k = 1; k <= 40; ++k)
            jump.positions.emplace_back(k, k);
        jump.positions.emplace_back(5000, 3);
        jump.positions.emplace_back(3, 5000);
        for (int k = 41; k <= 80; ++k)
            jump.positions.emplace_back(k, k - 1);
        cases.push_back(jump);
        order_case scattered{"scattered, repeated", {}};
        std::mt19937 rng(23);
        std::uniform_int_distribution<int> pick(1, 700);
        for (int k = 0; k < 900; ++k)
            scattered.positions.emplace_back(pick(rng), pick(rng));
        cases.push_back(scattered);
    }
    for (const order_case& c : cases) {
        for (const bool translating : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (translating ? ", translating" : ", plain"));
            bsmp m(translating);
            std::map<int, int> first_seen; // external number -> order of first appearance
            std::map<std::pair<int, int>, double> expected;
            int largest = 0;
            for (std::size_t k = 0; k < c.positions.size(); ++k) {
                const auto [r, col] = c.positions[k];
                const double value = static_cast<double>(k + 1);
                m.insert_element(r, col, value);
                expected[{r, col}] += value;
                first_seen.emplace(r, static_cast<int>(first_seen.size()) + 1);
                first_seen.emplace(col, static_cast<int>(first_seen.size()) + 1);
                largest = std::max({largest, r, col});
                const MatrixFrame* f = m.get_frame();
                ASSERT_EQ(m.rows(), translating ? static_cast<int>(first_seen.size()) : largest)
                    << "after " << k;
                ASSERT_LE(f->Size, f->Capacity);
                if (translating) {
                    ASSERT_EQ(f->LargestExternal, largest);
                    ASSERT_GE(f->ExtCapacity, largest);
                }
            }
            if (translating)
                for (const auto& [external, internal] : first_seen) {
                    ASSERT_EQ(m.row_index_map[static_cast<std::size_t>(external)], internal);
                    ASSERT_EQ(m.col_index_map[static_cast<std::size_t>(external)], internal);
                }
            m.assemble();
            // The assembled frame's vectors are cut to what the pattern uses (never below six
            // rows).
            EXPECT_EQ(m.get_frame()->Capacity, std::max(m.rows(), 6));
            if (translating) {
                EXPECT_EQ(m.get_frame()->ExtCapacity, std::max(largest, 6));
            }
            ASSERT_EQ(static_cast<std::size_t>(m.nonzeros()), expected.size());
            for (const auto& [position, value] : expected) {
                const double* found = m.find_element(position.first, position.second, false);
                ASSERT_NE(found, nullptr) << position.first << "," << position.second;
                EXPECT_EQ(*found, value);
            }
            if (translating) {
                const MatrixFrame* f = m.get_frame();
                for (const auto& [external, internal] : first_seen) {
                    EXPECT_EQ(f->ExtToIntRow[external], internal);
                    EXPECT_EQ(f->IntToExtCol[internal], external);
                }
            }
        }
    }
}

TEST_F(Bsmp, OrderFactorSolveAndRefactor) {
    std::mt19937 rng(51);
    const int n = 40;
    std::vector<double> a = random_circuit(34, 6, 90, rng);
    bsmp m(true);
    fill(m, n, a);
    int before = m.nonzeros();
    m.preorder();
    EXPECT_EQ(m.state, matrix::Preordered);
    ASSERT_TRUE(m.reorder(0.001, 0.0, 10, false));
    EXPECT_EQ(m.state, matrix::Factorized);
    EXPECT_EQ(m.nonzeros(), before + m.get_frame()->Fillins);
    std::vector<double> b(n + 1), ref(n);
    for (int i = 1; i <= n; ++i)
        b[i] = ref[i - 1] = std::sin(i);
    m.solve(b.data());
    ASSERT_TRUE(dense_solve(n, a, ref));
    for (int i = 1; i <= n; ++i)
        EXPECT_NEAR(b[i], ref[i - 1], 1e-9 * (1 + std::fabs(ref[i - 1])));

    // New values in the same pattern: clear, load, factorize.
    std::vector<double> twice = a;
    for (double& v : twice)
        v *= 2;
    load(m, n, twice);
    EXPECT_EQ(m.factorize(), 0);
    for (int i = 1; i <= n; ++i)
        b[i] = std::sin(i);
    m.solve(b.data());
    for (int i = 1; i <= n; ++i)
        EXPECT_NEAR(b[i], ref[i - 1] / 2, 1e-9 * (1 + std::fabs(ref[i - 1])));
    // A second factorize without a state change does no work.
    *m.find_element(1, 1, false) = 12345.0;
    EXPECT_EQ(m.factorize(), 0);
    EXPECT_EQ(*m.find_element(1, 1, false), 12345.0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(Bsmp, StructurallySingularMatrixIsOrderedWithARecordedFallback) {
    // Row and column 3 are empty: the ordering invents a tiny pivot and says so.
    bsmp m(true);
    m.insert_element(1, 1, 2.0);
    m.insert_element(1, 2, 1.0);
    m.insert_element(2, 1, 1.0);
    m.insert_element(2, 2, 2.0);
    m.insert_element(3, 1, 0.0);
    m.assemble();
    load(m, 2, {2, 1, 1, 2});
    EXPECT_EQ(m.order_and_factorize(), 0);
    EXPECT_TRUE(m.small_pivot);
    EXPECT_EQ(m.get_fallback_pivots(), 1);
    EXPECT_EQ(m.get_fallback_row(), 3);
    EXPECT_EQ(m.get_fallback_col(), 3);
    EXPECT_GT(m.get_condition_number(3.0), 1e9);
}

TEST_F(Bsmp, FailedFactorisationIsReportedNotFactoredAndNeverAborts) {
    // Fault caught: a failed factorisation left marked factored, after which a solve on user
    // data reached the core's abort path.
    bsmp m(true);
    std::vector<double> diag = {1, 0, 0, 0, 2, 0, 0, 0, 3};
    fill(m, 3, diag);
    ASSERT_EQ(m.order_and_factorize(), 0);
    load(m, 3, {1, 0, 0, 0, 2, 0, 0, 0, 0});
    *m.find_element(3, 3, false) = 0.0;
    EXPECT_EQ(m.factorize(), spZERO_DIAG);
    EXPECT_NE(m.state, matrix::Factorized);
    EXPECT_TRUE(m.needs_reload());
    EXPECT_EQ(m.factorize(), spZERO_DIAG); // stored, no second attempt on spoiled values
    m.lu();
    EXPECT_FALSE(m.reorder(0.01, 0.0, false));
    EXPECT_EQ(m.order_and_factorize(), spZERO_DIAG);
    EXPECT_EQ(m.get_condition_number(1.0), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(m.norm_inf()));
    std::vector<double> b = {5, 1, 1, 1};
    m.solve(b.data());
    EXPECT_EQ(b[0], 5.0);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(std::isnan(b[i]));
    m.solve_adjoint(b.data());
    EXPECT_EQ(messages, (std::vector<std::string>{"MATRIX-1", "MATRIX-1"}));

    // Clearing and reloading makes it usable again.
    load(m, 3, diag);
    EXPECT_FALSE(m.needs_reload());
    EXPECT_EQ(m.factorize(), 0);
    std::vector<double> c = {0, 1, 2, 3};
    m.solve(c.data());
    EXPECT_DOUBLE_EQ(c[3], 1.0);
}

TEST_F(Bsmp, SolveBeforeAnyFactorisationIsRefused) {
    bsmp m(true);
    fill(m, 2, {1, 0, 0, 1});
    std::vector<double> b = {0, 1, 1};
    m.solve(b.data());
    EXPECT_TRUE(std::isnan(b[1]));
    EXPECT_EQ(messages, std::vector<std::string>{"MATRIX-2"});
    EXPECT_EQ(m.get_condition_number(1.0), 0.0);
}

TEST_F(Bsmp, FillLimitKeepsTheStateAndTheValuesAreNotReordered) {
    bsmp m(true);
    fill(m, 4, ring4);
    m.preorder();
    CaptureStdout();
    EXPECT_FALSE(m.reorder(0.01, 0.0, 0, true));
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("Warning: Fill-in (2) is greater than 0 times"), std::string::npos);
    EXPECT_EQ(m.get_error(), spFILL_LIMIT);
    EXPECT_EQ(m.state, matrix::Preordered);
    EXPECT_EQ(m.factorize(), spFILL_LIMIT);
    // After clearing, stripping and reloading a wider limit succeeds.
    m.strip_fills();
    load(m, 4, ring4);
    EXPECT_TRUE(m.reorder(0.01, 0.0, 4, true));
    std::vector<double> b = {0, 2, 2, 2, 2};
    m.solve(b.data());
    for (int i = 1; i <= 4; ++i)
        EXPECT_NEAR(b[i], 1.0, 1e-14);
}

TEST_F(Bsmp, ConditionNumberIsNotItsReciprocal) {
    bsmp m(true);
    fill(m, 2, {1, 0, 0, 1e-6});
    double norm = m.norm_inf();
    EXPECT_EQ(norm, 1.0);
    ASSERT_EQ(m.order_and_factorize(), 0);
    EXPECT_NEAR(m.get_condition_number(norm), 1e6, 1.0);
}

TEST_F(Bsmp, CopytoByState) {
    bsmp m(true);
    // External numbers 3 and 1: internal 1 is external 3.
    m.insert_element(3, 3, 4.0);
    m.insert_element(3, 1, 1.0);
    m.insert_element(1, 3, 2.0);
    m.insert_element(1, 1, 5.0);
    m.assemble();
    ija original(3, m.nonzeros());
    original.size = 4;
    m.copyto(original); // state 1: external numbering, columns sorted
    EXPECT_EQ(original.rows, 3);
    EXPECT_EQ((std::vector<int>(original.row_starts, original.row_starts + 4)),
              (std::vector<int>{0, 2, 2, 4}));
    EXPECT_EQ((std::vector<int>(original.col_index, original.col_index + 4)),
              (std::vector<int>{1, 3, 1, 3}));
    EXPECT_EQ((std::vector<double>(original.values, original.values + 4)),
              (std::vector<double>{5, 2, 1, 4}));

    ASSERT_EQ(m.order_and_factorize(), 0);
    ija reordered(2, m.nonzeros());
    m.copyto(reordered); // internal numbering
    EXPECT_EQ(reordered.row_starts[2], m.nonzeros());
    ija small(1, 1);
    EXPECT_THROW(m.copyto(small), std::length_error);
}

TEST_F(Bsmp, CopyConstructorOrdersToTheSameSolution) {
    std::mt19937 rng(61);
    const int n = 30;
    std::vector<double> a = random_circuit(25, 5, 60, rng);
    bsmp m(true);
    fill(m, n, a);
    m.preorder();
    bsmp copy(m);
    EXPECT_EQ(copy.rows(), m.rows());
    EXPECT_EQ(copy.nonzeros(), m.nonzeros());
    ASSERT_TRUE(copy.reorder(0.01, 0.0, 10, false));
    ASSERT_TRUE(m.reorder(0.01, 0.0, 10, false));
    std::vector<double> b1(n + 1), b2(n + 1);
    for (int i = 1; i <= n; ++i)
        b1[i] = b2[i] = 1.0 / i;
    m.solve(b1.data());
    copy.solve(b2.data());
    for (int i = 1; i <= n; ++i)
        EXPECT_NEAR(b1[i], b2[i], 1e-10 * (1 + std::fabs(b1[i])));
}

TEST_F(Bsmp, CopyHoldsTheSourceListsAndOrdersToTheSameFactors) {
    // Fault caught: a copy whose lists differ from the source's in order, position or value
    // (the engine orders a copy or the matrix itself by an option, and both must give the same
    // factors bit for bit).
    auto lists = [](const bsmp& m) {
        std::vector<std::tuple<int, int, double, int>> out;
        const MatrixFrame* f = m.get_frame();
        for (int c = 1; c <= f->Size; ++c)
            for (const MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol)
                out.emplace_back(c, e->Row, e->Real, e == f->Diagonal[c] ? 1 : 0);
        return out;
    };
    for (unsigned seed : {61u, 62u, 63u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const int n = 40;
        std::vector<double> a = random_circuit(32, 8, 90, rng);
        bsmp m(true);
        fill(m, n, a);
        m.preorder();
        bsmp copy(m);
        EXPECT_EQ(lists(copy), lists(m));
        EXPECT_EQ(
            std::vector<int>(copy.get_frame()->IntToExtRow, copy.get_frame()->IntToExtRow + n + 1),
            std::vector<int>(m.get_frame()->IntToExtRow, m.get_frame()->IntToExtRow + n + 1));
        EXPECT_EQ(
            std::vector<int>(copy.get_frame()->IntToExtCol, copy.get_frame()->IntToExtCol + n + 1),
            std::vector<int>(m.get_frame()->IntToExtCol, m.get_frame()->IntToExtCol + n + 1));
        ASSERT_TRUE(copy.reorder(0.01, 0.0, 10, false));
        ASSERT_TRUE(m.reorder(0.01, 0.0, 10, false));
        EXPECT_EQ(lists(copy), lists(m));
        EXPECT_EQ(copy.get_frame()->Fillins, m.get_frame()->Fillins);
    }
}

TEST_F(Bsmp, ACopyHoldsNoPoolRoomByItsRowsAndOrdersAsTheSourceAgainAndAgain) {
    // Faults caught: a copy made to be ordered holding ten unused records a row (the largest
    // block at a large transient's start); a copy whose fill-ins, taken from pools that start
    // empty, differ from the source's in a first ordering or in one after the fill-ins are
    // stripped.
    auto lists = [](const bsmp& m) {
        std::vector<std::tuple<int, int, double, int>> out;
        const MatrixFrame* f = m.get_frame();
        for (int c = 1; c <= f->Size; ++c)
            for (const MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol)
                out.emplace_back(c, e->Row, e->Real, e->IsFillin);
        return out;
    };
    const int side = 24, n = side * side;
    std::mt19937 rng(67);
    std::uniform_real_distribution<double> value(0.5, 2.0);
    bsmp m(true);
    for (const auto& [r, c] : mesh_pattern(side))
        m.insert_element(r, c, r == c ? 8.0 + value(rng) : -value(rng));
    m.assemble();
    m.preorder();
    bsmp copy(m);
    EXPECT_LE(copy.get_frame()->ElementsLeft + copy.get_frame()->FillinsLeft, 64);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(copy.reorder(1e-3, 0.0, 10, true));
        ASSERT_TRUE(m.reorder(1e-3, 0.0, 10, true));
        ASSERT_GT(m.get_frame()->Fillins, n);
        EXPECT_EQ(copy.get_frame()->Fillins, m.get_frame()->Fillins);
        EXPECT_EQ(lists(copy), lists(m));
        EXPECT_EQ(
            std::vector<int>(copy.get_frame()->IntToExtRow, copy.get_frame()->IntToExtRow + n + 1),
            std::vector<int>(m.get_frame()->IntToExtRow, m.get_frame()->IntToExtRow + n + 1));
        EXPECT_EQ(
            std::vector<int>(copy.get_frame()->IntToExtCol, copy.get_frame()->IntToExtCol + n + 1),
            std::vector<int>(m.get_frame()->IntToExtCol, m.get_frame()->IntToExtCol + n + 1));
        for (bsmp* x : {&m, &copy}) {
            x->strip_fills();
            x->clear();
        }
        for (const auto& [r, c] : mesh_pattern(side)) {
            const double v = r == c ? 8.0 + value(rng) : -value(rng);
            *m.find_element(r, c, false) = v;
            *copy.find_element(r, c, false) = v;
        }
    }
}

// Everything of a matrix that the owner of an ordered (or failed) copy may read: result,
// state, maps, lists with their marks and values, row chains, fallback record and the
// solution of a system.
std::string everything(bsmp& m) {
    std::ostringstream out;
    out.precision(17);
    const MatrixFrame* f = m.get_frame();
    out << "error " << m.get_error() << " state " << m.state << " reload " << m.needs_reload()
        << " small " << m.small_pivot << " singular " << m.singular_row << " " << m.singular_col
        << " translate " << m.translate << " rows " << m.rows() << " nonzeros " << m.nonzeros()
        << " fillins " << f->Fillins << " complex " << f->IsComplex << " " << f->WasComplex
        << " linked " << f->RowsLinked << " factored " << f->Factored << " " << f->OrderingNeeded
        << " " << f->Reordered << " frame error " << f->Error << " at " << f->SingularRow << " "
        << f->SingularCol << " odd " << f->OddInterchanges << " limit " << f->EliminationLimit
        << " thresholds " << f->RelativeThreshold << " " << f->AbsoluteThreshold << " translating "
        << f->Translating << " extent " << f->ExtCapacity << " " << f->LargestExternal << " "
        << f->InternalCount << "\n";
    for (const auto& [r, c] : m.substituted_pivots())
        out << "substituted " << r << " " << c << "\n";
    for (int i = 1; i <= f->Size; ++i)
        out << f->IntToExtRow[i] << " " << f->IntToExtCol[i] << " ";
    for (int i = 0; i <= f->ExtCapacity; ++i)
        out << f->ExtToIntRow[i] << " " << f->ExtToIntCol[i] << " ";
    out << "\n";
    for (int c = 1; c <= f->Size; ++c) {
        out << c << ":";
        for (const MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol)
            out << " (" << e->Row << " " << e->Col << " " << e->IsFillin << " " << e->Real << " "
                << e->Imag << (e == f->Diagonal[c] ? " d" : "") << ")";
        out << "\n";
    }
    if (f->RowsLinked)
        for (int r = 1; r <= f->Size; ++r) {
            out << "row " << r << ":";
            for (const MatrixElement* e = f->RowHead[r]; e != nullptr; e = e->NextInRow)
                out << " " << e->Col;
            out << "\n";
        }
    if (m.state == matrix::Factorized) {
        const int width = f->IsComplex ? 2 : 1;
        std::vector<double> b(static_cast<size_t>(width) * (static_cast<size_t>(f->Size) + 1) + 2,
                              0.0);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = 1.0 / static_cast<double>(i + 1);
        m.solve(b.data());
        for (double v : b)
            out << v << " ";
    }
    return out.str();
}

// The lists and values of a matrix, and where its records lie.
std::string lists_of(const bsmp& m) {
    std::ostringstream out;
    out.precision(17);
    const MatrixFrame* f = m.get_frame();
    out << m.rows() << " " << m.nonzeros() << " " << f->RowsLinked << " " << f->Factored << "\n";
    for (int c = 1; c <= f->Size; ++c)
        for (const MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol)
            out << e << " " << e->Row << " " << e->IsFillin << " " << e->Real << " " << e->Imag
                << " " << e->NextInRow << "\n";
    for (int i = 1; i <= f->Size; ++i)
        out << f->IntToExtRow[i] << " " << f->IntToExtCol[i] << " ";
    return out.str();
}

TEST_F(Bsmp, OrderingFromAMatrixLeavesWhatOrderingItsCopyLeaves) {
    // Faults caught: an ordering from the other matrix's lists that differs from the ordering of
    // its copy in any pivot, fill-in, factor bit, map, mark, count or printed line; that writes
    // to the matrix it reads; that leaves a failed ordering without the copy's elements (the
    // owner may reload and order again); that keeps anything of what the matrix held before
    // (ordered twice); that takes lists a copy would have sorted as they are.
    struct order_case {
        unsigned seed;
        bool complex;
        int fill_factor;
        bool diag;
        int not_finite; // 1: a NaN entry; 2: an infinite one
        bool zero_row;  // a row and column of zeros: steps without a usable pivot
        bool ordered;   // the other matrix ordered in place before, its fill-ins kept
        bool unsorted;  // two entries of a column's list swapped
        bool test_dump; // the test dump on
    };
    const order_case cases[] = {
        {71, false, 10, false, 0, false, false, false, false},
        {72, false, 10, true, 0, false, false, false, false},
        {73, true, 10, true, 0, false, false, false, false},
        {74, false, 0, true, 0, false, false, false, false}, // the fill-in limit
        {75, true, 0, false, 0, false, false, false, false},
        {76, false, 10, true, 1, false, false, false, false}, // values that are not finite
        {77, true, 10, true, 2, false, false, false, false},
        {78, false, 10, true, 0, true, false, false, false}, // failed pivot searches
        {79, true, 10, false, 0, true, false, false, false},
        {80, false, 10, true, 0, false, true, false, false}, // a matrix ordered before
        {81, true, 10, true, 0, true, true, false, false},
        {82, false, 10, true, 0, false, false, true, false}, // lists a copy sorts
        {83, false, 10, true, 1, false, false, true, false},
        {84, false, 10, true, 0, false, false, false, true}, // the test dump
    };
    osprey::options& opts = osprey::options::instance();
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.seed);
        std::mt19937 rng(c.seed);
        const int n = 40;
        std::vector<double> a = random_circuit(32, 8, 90, rng);
        if (c.zero_row)
            for (int k = 0; k < n; ++k)
                a[static_cast<size_t>(6 * n + k)] = a[static_cast<size_t>(k * n + 6)] = 0.0;
        bsmp m(true);
        for (int r = 1; r <= n; ++r)
            for (int col = 1; col <= n; ++col)
                if (a[static_cast<size_t>((r - 1) * n + (col - 1))] != 0.0 ||
                    (c.zero_row && (r == 7 || col == 7) && r == col))
                    m.insert_element(r, col, a[static_cast<size_t>((r - 1) * n + (col - 1))]);
        m.assemble();
        m.preorder();
        if (c.ordered) {
            CaptureStdout();
            ASSERT_TRUE(m.reorder(1e-3, 0.0, 10, true));
            GetCapturedStdout();
            ASSERT_GT(m.get_frame()->Fillins, 0);
            m.clear();
            m.state = matrix::Initial;
            m.get_frame()->Factored = 0;
            for (int r = 1; r <= n; ++r)
                for (int col = 1; col <= n; ++col)
                    if (double* v = m.find_element(r, col, false); v != nullptr)
                        *v = a[static_cast<size_t>((r - 1) * n + (col - 1))];
        }
        if (c.complex) {
            spSetComplex(m.get_frame());
            std::uniform_real_distribution<double> imag(-1.0, 1.0);
            for (int r = 1; r <= n; ++r)
                for (int col = 1; col <= n; ++col)
                    if (double* v = m.find_element(r, col, true);
                        v != nullptr && !(c.zero_row && (r == 7 || col == 7)))
                        *v = imag(rng);
        }
        if (c.not_finite > 0) {
            double* v = nullptr;
            for (int r = n - 2; v == nullptr && r >= 1; --r)
                v = m.find_element(r, r, c.complex);
            ASSERT_NE(v, nullptr);
            *v = c.not_finite == 1 ? std::numeric_limits<double>::quiet_NaN()
                                   : std::numeric_limits<double>::infinity();
        }
        if (c.unsorted) {
            // The first column of more than one entry: its first two entries swapped.
            MatrixFrame* f = m.get_frame();
            int col = 1;
            while (f->ColumnHead[col] == nullptr || f->ColumnHead[col]->NextInCol == nullptr)
                ++col;
            MatrixElement* first = f->ColumnHead[col];
            MatrixElement* second = first->NextInCol;
            first->NextInCol = second->NextInCol;
            second->NextInCol = first;
            f->ColumnHead[col] = second;
        }
        opts.set_option_as<bool>("cml::matrix_testing", c.test_dump);
        const std::string before = lists_of(m);

        bsmp copy(m);
        CaptureStdout();
        const bool copy_ok = copy.reorder(1e-3, 0.0, c.fill_factor, c.diag);
        const std::string copy_printed = GetCapturedStdout();
        const std::string expected = everything(copy);

        bsmp ordered(false);
        ordered.insert_element(3, 3, 1.0); // something held before, dropped
        ordered.assemble();
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            CaptureStdout();
            // The second round keeps the work arrays on the heap: where they live changes nothing.
            const bool ok = ordered.reorder_from(m, 1e-3, 0.0, c.fill_factor, c.diag, round == 0);
            EXPECT_EQ(GetCapturedStdout(), copy_printed);
            EXPECT_EQ(ok, copy_ok);
            EXPECT_EQ(lists_of(m), before);
            EXPECT_EQ(everything(ordered), expected);
        }
        opts.set_option_as<bool>("cml::matrix_testing", false);
        // The cases are what they say.
        EXPECT_EQ(copy.get_error(), c.not_finite > 0     ? spMANGLED
                                    : c.fill_factor == 0 ? spFILL_LIMIT
                                                         : spOKAY);
        if (c.zero_row) {
            EXPECT_FALSE(copy.substituted_pivots().empty());
        }
        if (!copy_ok) {
            // A failed ordering holds the elements: once reloaded, it orders again (wider limit).
            EXPECT_TRUE(ordered.needs_reload());
            ordered.clear();
            ordered.strip_fills();
            bsmp again(m);
            again.clear();
            for (int r = 1; r <= n; ++r)
                for (int col = 1; col <= n; ++col)
                    if (double* v = again.find_element(r, col, false); v != nullptr) {
                        const double x = a[static_cast<size_t>((r - 1) * n + (col - 1))];
                        *v = x;
                        *ordered.find_element(r, col, false) = x;
                    }
            CaptureStdout();
            EXPECT_EQ(ordered.reorder(1e-3, 0.0, 10, c.diag), again.reorder(1e-3, 0.0, 10, c.diag));
            GetCapturedStdout();
            EXPECT_EQ(everything(ordered), everything(again));
        }
    }
}

TEST_F(Bsmp, ComplexSystemThroughImaginaryParts) {
    using cplx = std::complex<double>;
    std::mt19937 rng(71);
    const int n = 20;
    std::vector<cplx> a = random_complex_circuit(17, 3, 40, rng);
    bsmp m(true);
    std::vector<double> re(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        re[i] = a[i] == 0.0 ? 0.0 : 1.0;
    fill(m, n, re);
    m.get_frame()->IsComplex = 1;
    m.clear();
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c) {
            cplx v = a[static_cast<size_t>((r - 1) * n + (c - 1))];
            if (v == 0.0)
                continue;
            *m.find_element(r, c, false) = v.real();
            *m.find_element(r, c, true) = v.imag();
        }
    ASSERT_TRUE(m.reorder(0.01, 0.0, 10, true));
    std::vector<double> b(2 * (n + 1), 0.0);
    std::vector<cplx> ref(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
        ref[static_cast<size_t>(i - 1)] = cplx(i, -i);
        b[2 * i] = i;
        b[2 * i + 1] = -i;
    }
    m.solve(b.data());
    ASSERT_TRUE(dense_solve(n, a, ref));
    for (int i = 1; i <= n; ++i)
        EXPECT_LT(std::abs(cplx(b[2 * i], b[2 * i + 1]) - ref[static_cast<size_t>(i - 1)]), 1e-9);
}

TEST_F(Bsmp, FreeMemoryStartsAFreshPatternWithTheSameTranslation) {
    bsmp m(true);
    fill(m, 2, {1, 1, 1, 3});
    ASSERT_EQ(m.order_and_factorize(), 0);
    m.free_memory();
    EXPECT_EQ(m.rows(), 0);
    EXPECT_EQ(m.nonzeros(), 0);
    EXPECT_EQ(m.state, matrix::Initial);
    EXPECT_EQ(spGetTrans(m.get_frame()), 1);
    fill(m, 3, {2, 0, 0, 0, 2, 0, 0, 0, 2});
    EXPECT_EQ(m.rows(), 3);
}

TEST_F(Bsmp, MultiplyVector) {
    bsmp m(true);
    fill(m, 2, {1, 2, 3, 4});
    std::vector<double> x = {0, 1, 1}, y(3, 0.0);
    m.multiply_vector(x.data(), y.data());
    EXPECT_EQ(y[1], 3.0);
    EXPECT_EQ(y[2], 7.0);
    m.transposed_multiply_vector(x.data(), y.data());
    EXPECT_EQ(y[1], 4.0);
    EXPECT_EQ(y[2], 6.0);
}

TEST_F(Bsmp, TestDumpFormats) {
    bsmp m(true);
    m.insert_element(1, 1, 1.5);
    m.assemble();
    std::string path = temp_path("bsmp.txt");
    m.dump_for_testing(path.c_str(), false, false, false);
    EXPECT_EQ(read_file(path), "evGENERAL 1 1 0\n   1    1 1.50000000000000e+00\n");
    m.dump_for_testing(path.c_str(), false, true, true);
    EXPECT_EQ(read_file(path),
              "evGENERAL 1 1 1\n   1    1  1.50000000000000e+00  0.00000000000000e+00\n");
    m.print_matlab(path, false);
    EXPECT_EQ(read_file(path), "% #rows = 1, #nonzeros = 1\n   1     1     1.50000000000000e+00\n");
}

TEST_F(Bsmp, ReorderTestDumpByTheOptions) {
    std::filesystem::path dir = std::filesystem::path(temp_path("reorder_dir"));
    std::filesystem::create_directories(dir);
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    osprey::options& opts = osprey::options::instance();
    opts.set_option_as<bool>("cml::matrix_testing", true);
    opts.set_option_as<std::string>("cml::matrix_dump_format", "bsmp_reorder:2:3");
    std::vector<bool> exists;
    std::vector<size_t> sizes;
    for (int call = 1; call <= 4; ++call) {
        bsmp m(true);
        fill(m, 2, {2, 1, 1, 2});
        m.reorder(0.01, 0.0, false);
        exists.push_back(std::filesystem::exists("bsmp_before_reorder.txt"));
        sizes.push_back(exists.back() ? std::filesystem::file_size("bsmp_before_reorder.txt") : 0);
    }
    EXPECT_EQ(exists, (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(sizes[2], 2 * sizes[1]); // the third call appends
    EXPECT_EQ(sizes[3], sizes[2]);     // later calls write nothing

    opts.set_option_as<std::string>("cml::matrix_dump_format", "bsmp_reorder:5");
    bsmp m(true);
    fill(m, 2, {2, 1, 1, 2});
    CaptureStdout();
    m.reorder(0.01, 0.0, false);
    EXPECT_EQ(GetCapturedStdout(), "testing format is incorrect for bsmp_reorder\n");
    opts.set_option_as<bool>("cml::matrix_testing", false);
    std::filesystem::current_path(old);
}

TEST_F(Bsmp, XmlDumpStripsFillInsAndNamesTheRows) {
    bsmp m(true);
    fill(m, 4, ring4);
    ASSERT_TRUE(m.reorder(0.01, 0.0, 4, true));
    index_map index;
    node_name_map names;
    for (std::uint64_t i = 1; i <= 4; ++i) {
        index.insert({i, i});
        names.insert({i, "n" + std::to_string(i)});
    }
    std::string path = temp_path("bsmp.xml");
    m.dump_xml(path, index, names);
    EXPECT_EQ(m.get_frame()->Fillins, 0);
    EXPECT_EQ(m.get_frame()->OrderingNeeded, 1);
    std::string text = read_file(path);
    EXPECT_NE(text.find("        <node index=\"4\" name=\"n4\"/>\n"), std::string::npos);
    EXPECT_NE(text.find("            <col index='1' value='"), std::string::npos);
    EXPECT_NE(text.find("    </jacobian>\n</result_output>\n"), std::string::npos);
}

TEST_F(Bsmp, SetupFillsAStaticPatternCore) {
    bsmp m(true);
    fill(m, 4, ring4);
    ASSERT_EQ(m.order_and_factorize(), 0);
    const int n = m.rows(), nnz = m.nonzeros();
    std::unique_ptr<sASMPmatrix, void (*)(sASMPmatrix*)> core(ASMPcreate(n + 1, nnz + 1), ASMPfree);
    m.setup(core.get());
    EXPECT_EQ(core->ASMProwHead[1], 1);
    EXPECT_EQ(core->ASMProwHead[n + 1], nnz + 1);
    MatrixFrame* f = m.get_frame();
    int slot = 1;
    for (int i = 1; i <= n; ++i)
        for (MatrixElement* e = f->RowHead[i]; e != nullptr; e = e->NextInRow, ++slot) {
            EXPECT_EQ(core->ASMProwNumber[slot], i);
            EXPECT_EQ(core->ASMPcolNumber[slot], e->Col);
            EXPECT_EQ(core->ASMPvalue[slot], e->Real);
            if (e->Row == e->Col) {
                EXPECT_EQ(core->ASMPdiagPtr[i], slot);
            }
        }
    // Column chains in increasing row order, every slot in its column's chain.
    EXPECT_EQ(core->ASMPcolNext, nullptr);
    ASMPinit(core.get());
    ASMPlinkColumns(core.get());
    int chained = 0;
    for (int c = 1; c <= n; ++c) {
        int last = 0;
        for (int k = core->ASMPcolHead[c]; k != 0; k = core->ASMPcolNext[k], ++chained) {
            EXPECT_EQ(core->ASMPcolNumber[k], c);
            EXPECT_GT(core->ASMProwNumber[k], last);
            last = core->ASMProwNumber[k];
        }
    }
    EXPECT_EQ(chained, nnz);
    for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(core->ASMProwMapIn[core->ASMProwMapOut[i]], i);
        EXPECT_EQ(core->ASMPcolMapIn[core->ASMPcolMapOut[i]], i);
    }
}

// The core an ordering lays out straight from its factors must be the core set up from the
// records it would write instead: every field bit for bit, and the same solutions. Also what
// the ordered matrix reports besides (counts, maps, substituted pivots), and that it writes
// records as before where no core is laid out (complex values, a failure, the test dump).
TEST_F(Bsmp, CoreLaidOutByTheOrderingEqualsTheOneSetUpFromTheRecords) {
    auto same_core = [](sASMPmatrix* a, sASMPmatrix* b) {
        // The lay-out links no column chains; they follow from the rows once asked for.
        EXPECT_EQ(a->ASMPcolNext, nullptr);
        ASMPlinkColumns(a);
        ASMPlinkColumns(b);
        ASSERT_EQ(a->ASMPsize, b->ASMPsize);
        ASSERT_EQ(a->ASMPnonZero, b->ASMPnonZero);
        EXPECT_EQ(a->ASMP1stIEQ, b->ASMP1stIEQ);
        EXPECT_EQ(a->ASMPlastEq, b->ASMPlastEq);
        const auto rows = static_cast<size_t>(a->ASMPsize) + 3;
        const auto slots = static_cast<size_t>(a->ASMPnonZero) + 1;
        auto ints = [](const int* x, size_t count) { return std::vector<int>(x, x + count); };
        EXPECT_EQ(ints(a->ASMProwHead, rows + 1), ints(b->ASMProwHead, rows + 1));
        for (auto field :
             {&sASMPmatrix::ASMPcolHead, &sASMPmatrix::ASMProwMapIn, &sASMPmatrix::ASMPcolMapIn,
              &sASMPmatrix::ASMProwMapOut, &sASMPmatrix::ASMPcolMapOut, &sASMPmatrix::ASMPdiagPtr,
              &sASMPmatrix::ASMPsource, &sASMPmatrix::ASMPtarget})
            EXPECT_EQ(ints(a->*field, rows), ints(b->*field, rows));
        for (auto field :
             {&sASMPmatrix::ASMPcolNext, &sASMPmatrix::ASMProwNumber, &sASMPmatrix::ASMPcolNumber})
            EXPECT_EQ(ints(a->*field, slots), ints(b->*field, slots));
        EXPECT_EQ(std::memcmp(a->ASMPvalue, b->ASMPvalue, slots * sizeof(double)), 0);
    };
    auto reported = [](bsmp& m) {
        std::ostringstream out;
        const MatrixFrame* f = m.get_frame();
        out << m.get_error() << " " << m.state << " " << m.small_pivot << " " << m.rows() << " "
            << m.nonzeros() << " " << f->Fillins << " " << f->FillLimitRaises << " "
            << f->FallbackPivots << "\n";
        for (const auto& [r, c] : m.substituted_pivots())
            out << r << " " << c << "\n";
        for (int i = 1; i <= f->Size; ++i)
            out << f->IntToExtRow[i] << " " << f->IntToExtCol[i] << " ";
        return out.str();
    };
    struct core_case {
        const char* name;
        std::vector<std::tuple<int, int, double>> entries;
        bool minimum_degree;
        bool complex;
        int fill_factor;
        bool test_dump;
        bool laid_out; // what the ordering is expected to give
    };
    std::mt19937 rng(91);
    std::uniform_real_distribution<double> value(0.5, 2.0);
    auto mesh = [&](int side) {
        std::vector<std::tuple<int, int, double>> e;
        for (const auto& [r, c] : mesh_pattern(side))
            e.emplace_back(r, c, r == c ? 4.0 + value(rng) : -value(rng));
        return e;
    };
    auto dense = [](const std::vector<double>& a, int n, int zero) {
        std::vector<std::tuple<int, int, double>> e;
        for (int r = 1; r <= n; ++r)
            for (int c = 1; c <= n; ++c) {
                const double x = a[static_cast<size_t>((r - 1) * n + (c - 1))];
                if (r == zero || c == zero) {
                    if (r == c)
                        e.emplace_back(r, c, 0.0);
                } else if (x != 0.0) {
                    e.emplace_back(r, c, x);
                }
            }
        return e;
    };
    // A cube's columns take their rows from many earlier turns, in many rising runs.
    auto cube = [&](int side) {
        std::vector<std::tuple<int, int, double>> e;
        const auto node = [side](int i, int j, int k) { return 1 + i + side * (j + side * k); };
        for (int k = 0; k < side; ++k)
            for (int j = 0; j < side; ++j)
                for (int i = 0; i < side; ++i) {
                    const int a = node(i, j, k);
                    e.emplace_back(a, a, 6.0 + value(rng));
                    for (const int b : {i + 1 < side ? node(i + 1, j, k) : 0,
                                        j + 1 < side ? node(i, j + 1, k) : 0,
                                        k + 1 < side ? node(i, j, k + 1) : 0})
                        if (b != 0) {
                            const double g = value(rng);
                            e.emplace_back(a, b, -g);
                            e.emplace_back(b, a, -g);
                        }
                }
        std::sort(e.begin(), e.end());
        return e;
    };
    const std::vector<double> circuit = random_circuit(32, 8, 90, rng);
    // The benchmarks' matrices, duplicates summed.
    auto from_bench = [](const bench::circuit_matrix& m) {
        std::map<std::pair<int, int>, double> sum;
        for (size_t k = 0; k < m.rows.size(); ++k)
            sum[{m.rows[k], m.cols[k]}] += m.values[k].real();
        std::vector<std::tuple<int, int, double>> e;
        for (const auto& [at, x] : sum)
            e.emplace_back(at.first, at.second, x);
        return e;
    };
    // A mesh whose every 37th diagonal is near the threshold against its column, so that the
    // test reads columns and turns some candidates down, and whose every fifth entry off the
    // diagonal is an explicit zero, so that factors and fill-ins of zero products carry their
    // signs.
    auto mesh_near_threshold = [&](int side) {
        std::vector<std::tuple<int, int, double>> e;
        int k = 0;
        for (const auto& [r, c] : mesh_pattern(side)) {
            if (r == c)
                e.emplace_back(r, c, r % 37 == 0 ? 1.5e-3 * value(rng) : 4.0 + value(rng));
            else
                e.emplace_back(r, c, ++k % 5 == 0 ? 0.0 : -value(rng));
        }
        return e;
    };
    // Two rows the order's turns never see: one whose column holds only its diagonal (its row's
    // other entries leave the columns they are in before the turns), one whose row holds only
    // its diagonal (its column leaves whole).
    auto mesh_and_singles = [&](int side) {
        std::vector<std::tuple<int, int, double>> e = mesh(side);
        const int a = side * side + 1, b = side * side + 2;
        e.emplace_back(a, a, 3.0);
        e.emplace_back(a, 5, 0.7);
        e.emplace_back(a, 100, 0.4);
        e.emplace_back(b, b, 2.0);
        e.emplace_back(9, b, 0.3);
        e.emplace_back(200, b, -0.6);
        std::sort(e.begin(), e.end());
        return e;
    };
    // A star whose leaves go before the hub: leaf 1's diagonal is far below the hub's entry in
    // its column, so that its turn waits until the hub is a pivot row.
    auto star = [](int n) {
        std::vector<std::tuple<int, int, double>> e;
        e.emplace_back(1, 1, 4.0 * n);
        for (int leaf = 2; leaf <= n; ++leaf) {
            e.emplace_back(1, leaf, -1.0);
            e.emplace_back(leaf, 1, -0.5);
            e.emplace_back(leaf, leaf, leaf == 2 ? 1e-9 : 1.0 + 0.01 * leaf);
        }
        std::sort(e.begin(), e.end());
        return e;
    };
    // Small matrices take the order too (the star's 40 rows).
    struct order_from {
        int saved = sparse_detail::glMinimumDegreeFrom;
        order_from() { sparse_detail::glMinimumDegreeFrom = 1; }
        ~order_from() { sparse_detail::glMinimumDegreeFrom = saved; }
    } small_orders;
    const std::vector<core_case> cases = {
        {"mesh 40 x 40, minimum degree", mesh(40), true, false, 10, false, true},
        {"mesh 40 x 40, Markowitz search", mesh(40), false, false, 10, false, true},
        {"mesh 36 x 36, fill limit raised", mesh(36), true, false, 1, false, true},
        {"mesh 36 x 36, Markowitz search, fill limit raised", mesh(36), false, false, 1, false,
         true},
        {"mesh 40 x 40 and two singletons, minimum degree", mesh_and_singles(40), true, false, 10,
         false, true},
        {"star, a turn waits, minimum degree", star(40), true, false, 10, false, true},
        {"cube 9 x 9 x 9, minimum degree", cube(9), true, false, 10, false, true},
        {"random circuit", dense(circuit, 40, 0), false, false, 10, false, true},
        {"random circuit, a row without pivot", dense(circuit, 40, 7), false, false, 10, false,
         true},
        {"mesh 40 x 40 near the threshold, with zeros", mesh_near_threshold(40), false, false, 1000,
         false, true},
        {"grid 60 x 60, Markowitz search", from_bench(bench::grid_2d(60, false)), false, false,
         1000, false, true},
        {"grid 10 x 10 x 10, Markowitz search", from_bench(bench::grid_3d(10, false)), false, false,
         1000, false, true},
        {"transistors 3000, Markowitz search", from_bench(bench::random_transistors(3000, 7)),
         false, false, 1000, false, true},
        {"complex values: records", mesh(10), false, true, 10, false, false},
        {"the test dump: records", dense(circuit, 40, 0), false, false, 10, true, false},
    };
    osprey::options& opts = osprey::options::instance();
    for (const core_case& c : cases) {
        SCOPED_TRACE(c.name);
        bsmp m(true);
        int n = 0;
        for (const auto& [r, col, x] : c.entries) {
            m.insert_element(r, col, x);
            n = std::max(n, r);
        }
        m.assemble();
        m.preorder();
        if (c.complex) {
            spSetComplex(m.get_frame());
            for (const auto& [r, col, x] : c.entries)
                *m.find_element(r, col, true) = 0.25 * x;
        }
        opts.set_option_as<bool>("cml::matrix_testing", c.test_dump);
        bsmp records(true), laid(true);
        for (bsmp* x : {&records, &laid}) {
            x->set_grow_fill_limit(true);
            x->set_minimum_degree_first(c.minimum_degree);
        }
        laid.set_lay_out_core(true);
        CaptureStdout();
        const bool records_ok = records.reorder_from(m, 1e-3, 0.0, c.fill_factor, true);
        sparse_detail::thread_ordering_work() = sparse_detail::ordering_work{};
        const bool laid_ok = laid.reorder_from(m, 1e-3, 0.0, c.fill_factor, true);
        GetCapturedStdout();
        // The minimum-degree turns go into the core as they are made.
        EXPECT_EQ(sparse_detail::thread_ordering_work().turns_into_core,
                  c.minimum_degree && c.laid_out ? 1 : 0);
        if (std::string(c.name).find("waits") != std::string::npos) {
            EXPECT_EQ(sparse_detail::thread_ordering_work().preset_waits, 1);
        }
        opts.set_option_as<bool>("cml::matrix_testing", false);
        ASSERT_TRUE(records_ok);
        ASSERT_EQ(laid_ok, records_ok);
        EXPECT_EQ(reported(laid), reported(records));
        if (c.fill_factor == 1) {
            EXPECT_GT(laid.fill_limit_raises(), 0);
        }
        if (!c.laid_out) {
            sASMPmatrix* none = laid.take_laid_out_core();
            EXPECT_EQ(none, nullptr);
            EXPECT_EQ(everything(laid), everything(records));
            continue;
        }
        asmp from_records, from_core;
        from_records.init(records);
        // Once the core is laid out, the records it replaces are not there to set one up from.
        EXPECT_EQ(laid.get_frame()->ColumnHead[1], nullptr);
        from_core.init(laid);
        EXPECT_EQ(laid.take_laid_out_core(), nullptr);
        EXPECT_THROW(from_records.init(laid), std::logic_error);
        from_records.init(records);
        same_core(from_core.core, from_records.core);
        // Whatever part of the conversion the lay-out did, the values are converted now.
        EXPECT_EQ(from_core.core->ASMPlowerScaled, 0);
        EXPECT_EQ(from_core.small_pivot, from_records.small_pivot);
        // The same solutions, and they solve the system.
        std::vector<double> b(static_cast<size_t>(n) + 2, 0.0);
        for (int i = 1; i <= n; ++i)
            b[static_cast<size_t>(i)] = std::sin(0.37 * i);
        std::vector<double> x1 = b, x2 = b;
        from_records.solve(x1.data());
        from_core.solve(x2.data());
        EXPECT_EQ(std::memcmp(x1.data(), x2.data(), x1.size() * sizeof(double)), 0);
        // The same core whatever the bands the turns' factors pass through on their way (a
        // slot each, a few, all in one), with every array of the steps mapped, so that the
        // sequence and the bands give their pages back as they are read.
        const size_t saved_band = sparse_detail::glCoreBandSlots;
        const size_t saved_mapped = sparse_detail::glMappedBytes;
        for (const size_t band : {size_t{1}, size_t{7}, std::numeric_limits<size_t>::max()}) {
            SCOPED_TRACE(band);
            sparse_detail::glCoreBandSlots = band;
            sparse_detail::glMappedBytes = 1;
            bsmp banded(true);
            banded.set_grow_fill_limit(true);
            banded.set_minimum_degree_first(c.minimum_degree);
            banded.set_lay_out_core(true);
            CaptureStdout();
            const bool banded_ok = banded.reorder_from(m, 1e-3, 0.0, c.fill_factor, true);
            GetCapturedStdout();
            sparse_detail::glCoreBandSlots = saved_band;
            sparse_detail::glMappedBytes = saved_mapped;
            ASSERT_TRUE(banded_ok);
            asmp from_bands;
            from_bands.init(banded);
            same_core(from_bands.core, from_records.core);
        }
        // The steps' factors through the table by id instead of the log: the same core.
        if (!c.minimum_degree) {
            sparse_detail::glFactorLog = false;
            bsmp tabled(true);
            tabled.set_grow_fill_limit(true);
            tabled.set_lay_out_core(true);
            CaptureStdout();
            const bool tabled_ok = tabled.reorder_from(m, 1e-3, 0.0, c.fill_factor, true);
            GetCapturedStdout();
            sparse_detail::glFactorLog = true;
            ASSERT_TRUE(tabled_ok);
            asmp from_table;
            from_table.init(tabled);
            same_core(from_table.core, from_records.core);
        }
        // The last steps on a dense copy that follows the fill-ins, from a block of any share
        // of entries on, from full blocks only, and never; and full blocks only up to a size,
        // any share past it; and the updates of runs of rows two entries at a time where they
        // would go four: the same core. Fault caught: a pivot, count, fill-in or factor of
        // the copy otherwise than the steps', a large block's share not taken.
        if (!c.minimum_degree) {
            const int saved_from = sparse_detail::glDenseTailFrom;
            const int saved_share = sparse_detail::glDenseSharePercent;
            const int saved_large_from = sparse_detail::glDenseLargeFrom;
            const int saved_large_share = sparse_detail::glDenseLargeSharePercent;
            const bool saved_wide = sparse_detail::glWideRuns;
            struct dense_start {
                int from, share, large_from, large_share;
                bool wide;
            };
            for (const dense_start& d :
                 {dense_start{2, 1, n, 1, saved_wide}, dense_start{2, 1, n, 1, false},
                  dense_start{2, 30, n, 30, saved_wide}, dense_start{2, 100, n, 100, saved_wide},
                  dense_start{0, 100, n, 100, saved_wide}, dense_start{2, 100, 2, 1, saved_wide}}) {
                const auto [from, share, large_from, large_share, wide] = d;
                SCOPED_TRACE(testing::Message()
                             << "dense from " << from << ", " << share << "%, past " << large_from
                             << " rows " << large_share << "%" << (wide ? ", wide" : ""));
                sparse_detail::glDenseTailFrom = from;
                sparse_detail::glDenseSharePercent = share;
                sparse_detail::glDenseLargeFrom = large_from;
                sparse_detail::glDenseLargeSharePercent = large_share;
                sparse_detail::glWideRuns = wide;
                const long long before = sparse_detail::thread_ordering_work().dense_steps;
                bsmp copied(true);
                copied.set_grow_fill_limit(true);
                copied.set_lay_out_core(true);
                CaptureStdout();
                const bool copied_ok = copied.reorder_from(m, 1e-3, 0.0, c.fill_factor, true);
                GetCapturedStdout();
                const long long steps = sparse_detail::thread_ordering_work().dense_steps - before;
                sparse_detail::glDenseTailFrom = saved_from;
                sparse_detail::glDenseSharePercent = saved_share;
                sparse_detail::glDenseLargeFrom = saved_large_from;
                sparse_detail::glDenseLargeSharePercent = saved_large_share;
                sparse_detail::glWideRuns = saved_wide;
                ASSERT_TRUE(copied_ok);
                EXPECT_EQ(reported(copied), reported(records));
                asmp from_copy;
                from_copy.init(copied);
                same_core(from_copy.core, from_records.core);
                if (from == 0) {
                    EXPECT_EQ(steps, 0);
                } else if (large_share == 1 &&
                           std::string(c.name).find("grid") != std::string::npos) {
                    EXPECT_GT(steps, n / 4); // the copy takes most of the steps
                }
            }
        }
        if (c.fill_factor != 1 && std::string(c.name).find("without pivot") == std::string::npos) {
            std::vector<double> residual(b);
            for (const auto& [r, col, v] : c.entries)
                residual[static_cast<size_t>(r)] -= v * x2[static_cast<size_t>(col)];
            for (int i = 1; i <= n; ++i)
                EXPECT_NEAR(residual[static_cast<size_t>(i)], 0.0, 1e-9) << i;
        }
    }
}

} // namespace
} // namespace voltaic::matrix::test
