// The minimum-degree order of a symmetric pattern (a permutation, the fill it leaves on
// patterns whose best fill is known, its work as meshes grow) and the ordering that takes its
// diagonals first: solutions against a dense solve and fill against the Markowitz search.
#include "circuit_matrices.h"
#include "sparse_fixtures.h"

#include "../src/minimum_degree.h"
#include "../src/spMarkowitz.h"
#include "../src/spPivot.h"
#include "voltaic/matrix/mapped_allocator.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace voltaic::matrix::test {
namespace {

using bench::circuit_matrix;
using sparse_detail::minimum_degree_order;
using sparse_detail::minimum_degree_work;
using sparse_detail::symmetric_pattern;

symmetric_pattern pattern_of(int n, const std::vector<std::pair<int, int>>& edges) {
    symmetric_pattern g;
    g.n = n;
    std::vector<std::vector<int>> adj(static_cast<size_t>(n));
    for (auto [a, b] : edges) {
        adj[static_cast<size_t>(a)].push_back(b);
        adj[static_cast<size_t>(b)].push_back(a);
    }
    g.start.push_back(0);
    for (const auto& list : adj) {
        g.adjacent.insert(g.adjacent.end(), list.begin(), list.end());
        g.start.push_back(static_cast<int>(g.adjacent.size()));
    }
    return g;
}

symmetric_pattern mesh_pattern(int k) {
    std::vector<std::pair<int, int>> edges;
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            if (i + 1 < k)
                edges.emplace_back(i * k + j, (i + 1) * k + j);
            if (j + 1 < k)
                edges.emplace_back(i * k + j, i * k + j + 1);
        }
    return pattern_of(k * k, edges);
}

// The fill of eliminating the graph's nodes in order (plain symbolic elimination with sets):
// the independent count the order is judged by.
long long fill_of(const symmetric_pattern& g, const std::vector<int>& order) {
    std::vector<std::set<int>> adj(static_cast<size_t>(g.n));
    for (int i = 0; i < g.n; ++i)
        for (int k = g.start[static_cast<size_t>(i)]; k < g.start[static_cast<size_t>(i) + 1]; ++k)
            if (g.adjacent[static_cast<size_t>(k)] != i)
                adj[static_cast<size_t>(i)].insert(g.adjacent[static_cast<size_t>(k)]);
    long long fill = 0;
    for (int p : order) {
        const std::vector<int> nb(adj[static_cast<size_t>(p)].begin(),
                                  adj[static_cast<size_t>(p)].end());
        for (size_t a = 0; a < nb.size(); ++a) {
            adj[static_cast<size_t>(nb[a])].erase(p);
            for (size_t b = a + 1; b < nb.size(); ++b)
                if (adj[static_cast<size_t>(nb[a])].insert(nb[b]).second) {
                    adj[static_cast<size_t>(nb[b])].insert(nb[a]);
                    fill += 2; // both triangles of an unsymmetric factor
                }
        }
        adj[static_cast<size_t>(p)].clear();
    }
    return fill;
}

bool is_permutation_of(const std::vector<int>& order, int n) {
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < n; ++i)
        if (static_cast<int>(sorted.size()) != n || sorted[static_cast<size_t>(i)] != i)
            return false;
    return true;
}

TEST(MinimumDegree, OrdersWithoutFillWherePerfectOrdersExistAndPutsDenseNodesLast) {
    std::mt19937 rng(5);
    std::vector<std::pair<int, int>> tree, star, with_self_and_repeats, cliques;
    for (int i = 1; i < 400; ++i)
        tree.emplace_back(i, static_cast<int>(rng() % static_cast<unsigned>(i)));
    for (int i = 1; i < 300; ++i)
        star.emplace_back(0, i);
    // A chain listed with self loops and repeated edges.
    for (int i = 0; i + 1 < 50; ++i) {
        with_self_and_repeats.emplace_back(i, i);
        with_self_and_repeats.emplace_back(i, i + 1);
        with_self_and_repeats.emplace_back(i, i + 1);
    }
    // Cliques of 5 sharing one node with the next: chordal, a perfect order exists, and the
    // members of a clique are indistinguishable until their shared node goes.
    for (int c = 0; c < 40; ++c)
        for (int a = 0; a < 5; ++a)
            for (int b = a + 1; b < 5; ++b)
                cliques.emplace_back(4 * c + a, 4 * c + b);
    struct row {
        const char* why;
        int n;
        const std::vector<std::pair<int, int>>* edges;
        int last; // the node that must go last, or -1
    } rows[] = {
        {"a random tree: leaves first, no fill", 400, &tree, -1},
        {"a star of 300: the hub is dense and goes last", 300, &star, 0},
        {"a chain with self loops and repeated edges", 50, &with_self_and_repeats, -1},
        {"a chain of cliques", 40 * 4 + 1, &cliques, -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        const symmetric_pattern g = pattern_of(r.n, *r.edges);
        const std::vector<int> order = minimum_degree_order(g);
        ASSERT_TRUE(is_permutation_of(order, r.n));
        EXPECT_EQ(fill_of(g, order), 0);
        if (r.last >= 0) {
            EXPECT_EQ(order.back(), r.last);
        }
    }
    EXPECT_TRUE(minimum_degree_order(pattern_of(0, {})).empty());
    EXPECT_EQ(minimum_degree_order(pattern_of(1, {})), std::vector<int>{0});
}

TEST(MinimumDegree, MeshFillIsNearNestedDissectionsAndWorkGrowsNearlyLinearly) {
    // Fault caught: degrees that are not updated (fill far above a good order's), a step that
    // walks the whole graph (work growing with the square of the nodes), an order that is no
    // permutation.
    long long previous = 0;
    for (int k : {30, 95, 300}) {
        SCOPED_TRACE(k);
        const symmetric_pattern g = mesh_pattern(k);
        minimum_degree_work work;
        const std::vector<int> order = minimum_degree_order(g, &work);
        ASSERT_TRUE(is_permutation_of(order, k * k));
        if (k <= 95) {
            // Nested dissection's factor of a k x k mesh holds about 31/4 n log2 n entries
            // (both triangles, George 1973); minimum degree is known to come within a small
            // factor of it, the natural band order (2 k^3) far above on larger meshes.
            const double n = static_cast<double>(k) * k;
            const long long fill = fill_of(g, order);
            EXPECT_LT(static_cast<double>(fill), 2.0 * 31.0 / 4.0 * n * std::log2(n));
            std::printf("mesh %d x %d: minimum-degree fill %lld, band fill about %lld\n", k, k,
                        fill, 2LL * k * k * k);
        }
        if (previous > 0) {
            EXPECT_LT(work.visited, 15 * previous) << "per about 10x of nodes";
        }
        previous = work.visited;
    }
}

TEST(MinimumDegree, TheFactorCountIsTheOrdersSymmetricFactor) {
    // Fault caught: a count other than the order's symmetric factor's (below it, the
    // column-by-column steps grow and copy their table again; above it, room is reserved for
    // nothing): supervariables and nodes that leave with a pivot counted wrong.
    std::mt19937 rng(9);
    std::vector<std::pair<int, int>> tree, random_graph;
    for (int i = 1; i < 2000; ++i)
        tree.emplace_back(i, static_cast<int>(rng() % static_cast<unsigned>(i)));
    for (int i = 0; i < 3000; ++i)
        random_graph.emplace_back(static_cast<int>(rng() % 1000u), static_cast<int>(rng() % 1000u));
    for (int k : {30, 95}) {
        SCOPED_TRACE(k);
        const symmetric_pattern g = mesh_pattern(k);
        minimum_degree_work work;
        const std::vector<int> order = minimum_degree_order(g, &work);
        // Entries below the diagonal: the mesh's edges and half the fill (both triangles).
        const long long lower = 2LL * k * (k - 1) + fill_of(g, order) / 2;
        EXPECT_EQ(work.lower_entries, lower);
        std::printf("mesh %d x %d: lower factor %lld, counted %lld\n", k, k, lower,
                    work.lower_entries);
    }
    for (const auto* edges : {&tree, &random_graph}) {
        const int n = edges == &tree ? 2000 : 1000;
        const symmetric_pattern g = pattern_of(n, *edges);
        minimum_degree_work work;
        const std::vector<int> order = minimum_degree_order(g, &work);
        std::set<std::pair<int, int>> distinct;
        for (auto [a, b] : *edges)
            if (a != b)
                distinct.emplace(std::min(a, b), std::max(a, b));
        const long long lower = static_cast<long long>(distinct.size()) + fill_of(g, order) / 2;
        EXPECT_EQ(work.lower_entries, lower);
        std::printf("graph of %d: lower factor %lld, counted %lld\n", n, lower, work.lower_entries);
    }
}

// The triplets as a row-major dense picture (duplicates summed).
template <typename T> std::vector<T> dense_picture(const circuit_matrix& m) {
    std::vector<T> a(static_cast<size_t>(m.n) * static_cast<size_t>(m.n), T{});
    for (size_t k = 0; k < m.rows.size(); ++k) {
        const size_t at = static_cast<size_t>(m.rows[k] - 1) * static_cast<size_t>(m.n) +
                          static_cast<size_t>(m.cols[k] - 1);
        if constexpr (std::is_same_v<T, double>)
            a[at] += m.values[k].real();
        else
            a[at] += m.values[k];
    }
    return a;
}

// Gaussian elimination with partial pivoting on the dense picture (row-major), b replaced by
// the solution: the reference, written out here so that no threaded library runs in the test.
template <typename T> bool dense_reference(int n, std::vector<T> a, std::vector<T>& b) {
    const size_t N = static_cast<size_t>(n);
    for (size_t k = 0; k < N; ++k) {
        size_t best = k;
        for (size_t i = k + 1; i < N; ++i)
            if (std::abs(a[i * N + k]) > std::abs(a[best * N + k]))
                best = i;
        if (a[best * N + k] == T{})
            return false;
        if (best != k) {
            for (size_t j = 0; j < N; ++j)
                std::swap(a[k * N + j], a[best * N + j]);
            std::swap(b[k], b[best]);
        }
        for (size_t i = k + 1; i < N; ++i) {
            const T l = a[i * N + k] / a[k * N + k];
            if (l == T{})
                continue;
            for (size_t j = k + 1; j < N; ++j)
                a[i * N + j] -= l * a[k * N + j];
            b[i] -= l * b[k];
        }
    }
    for (size_t k = N; k-- > 0;) {
        T sum = b[k];
        for (size_t j = k + 1; j < N; ++j)
            sum -= a[k * N + j] * b[j];
        b[k] = sum / a[k * N + k];
    }
    return true;
}

frame_ptr frame_of(const circuit_matrix& m) {
    frame_ptr f = make_frame(0, m.complex, true);
    for (size_t k = 0; k < m.rows.size(); ++k) {
        MatrixElement* e = spGetElement(f.get(), m.rows[k], m.cols[k]);
        e->Real += m.values[k].real();
        e->Imag += m.values[k].imag();
    }
    return f;
}

struct ordered {
    frame_ptr f;
    int code;
};

ordered order(const circuit_matrix& m, bool minimum_degree, bool preorder) {
    frame_ptr f = frame_of(m);
    if (preorder)
        spMNA_Preorder(f.get());
    f->MinimumDegreeFirst = minimum_degree ? 1 : 0;
    const int code = spFastOrderAndFactor(f.get(), nullptr, 1e-3, 0.0, 1, 1000);
    return {std::move(f), code};
}

// The largest difference of the sparse solution from the dense one, relative to the largest
// entry of the dense one.
double error_against_dense(const circuit_matrix& m, MatrixFrame* f) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1, 1);
    const size_t n = static_cast<size_t>(m.n);
    double worst = 0, scale = 0;
    if (!m.complex) {
        std::vector<double> b(n), rhs(n + 1, 0.0), x(n + 1, 0.0);
        for (size_t i = 0; i < n; ++i)
            rhs[i + 1] = b[i] = u(rng);
        spSolve(f, rhs.data(), x.data());
        EXPECT_TRUE(dense_reference(m.n, dense_picture<double>(m), b));
        for (size_t i = 0; i < n; ++i) {
            worst = std::max(worst, std::fabs(x[i + 1] - b[i]));
            scale = std::max(scale, std::fabs(b[i]));
        }
    } else {
        std::vector<std::complex<double>> b(n);
        std::vector<double> rhs(2 * (n + 1), 0.0), x(2 * (n + 1), 0.0);
        for (size_t i = 0; i < n; ++i) {
            b[i] = {u(rng), u(rng)};
            rhs[2 * (i + 1)] = b[i].real();
            rhs[2 * (i + 1) + 1] = b[i].imag();
        }
        spSolve(f, rhs.data(), x.data());
        EXPECT_TRUE(dense_reference(m.n, dense_picture<std::complex<double>>(m), b));
        for (size_t i = 0; i < n; ++i) {
            worst = std::max(
                worst, std::abs(std::complex<double>(x[2 * (i + 1)], x[2 * (i + 1) + 1]) - b[i]));
            scale = std::max(scale, std::abs(b[i]));
        }
    }
    return worst / scale;
}

TEST(MinimumDegreeFirst, SolvesCircuitMatricesAsADenseSolveWithLessFillThanTheSearch) {
    // Fault caught: a pivot taken against the thresholds (a lost digit, a zero pivot), a
    // diagonal named by the wrong position after an exchange (wrong solution), an order that
    // leaves more fill than the Markowitz search on meshes (no gain), or a fallback that
    // breaks on rows without a diagonal (voltage sources, no preorder).
    const int saved = sparse_detail::glMinimumDegreeFrom;
    const int saved_index = sparse_detail::glIndexedSearchFrom;
    sparse_detail::glMinimumDegreeFrom = 1;
    sparse_detail::glIndexedSearchFrom = 1; // as on large matrices
    // Preordered (as the engine orders), the fill must be below the search's on meshes and no
    // more than the search's where every step has a pivot without fill.
    enum class et_fill { less, no_more, any };
    struct row {
        std::function<circuit_matrix()> make;
        et_fill fill;
    } rows[] = {
        {[] { return bench::grid_2d(22, false); }, et_fill::less},
        {[] { return bench::grid_2d(16, true); }, et_fill::less},
        {[] { return bench::grid_3d(7, false); }, et_fill::less},
        {[] { return bench::rc_ladder(600, false); }, et_fill::no_more},
        // A hub node held by a voltage source: one edge from every tap in the symmetrised
        // pattern, but its source's row holds one entry, so it goes first without fill.
        {[] { return bench::rail_and_hub(600); }, et_fill::no_more},
        {[] { return bench::random_transistors(500, 77); }, et_fill::any},
    };
    for (const row& r : rows) {
        const circuit_matrix m = r.make();
        for (bool preorder : {true, false}) {
            SCOPED_TRACE(m.name + (m.complex ? " complex " : " ") + std::to_string(m.n) +
                         (preorder ? " preordered" : " not preordered"));
            ordered md = order(m, true, preorder);
            ordered search = order(m, false, preorder);
            ASSERT_EQ(md.code, 0);
            ASSERT_EQ(search.code, 0);
            EXPECT_EQ(md.f->FallbackPivots, 0);
            EXPECT_LT(error_against_dense(m, md.f.get()), 1e-9);
            EXPECT_LT(error_against_dense(m, search.f.get()), 1e-9);
            std::printf("%s %d%s: fill-ins %d with the minimum-degree order, %d with the "
                        "search\n",
                        m.name.c_str(), m.n, preorder ? " preordered" : "", md.f->Fillins,
                        search.f->Fillins);
            if (preorder && r.fill == et_fill::less) {
                EXPECT_LT(md.f->Fillins, search.f->Fillins);
            }
            if (preorder && r.fill == et_fill::no_more) {
                EXPECT_LE(md.f->Fillins, search.f->Fillins);
            }
        }
    }
    sparse_detail::glMinimumDegreeFrom = saved;
    sparse_detail::glIndexedSearchFrom = saved_index;
}

TEST(MinimumDegreeFirst, RandomSparseSystemsWithSmallDiagonalsKeepTheThreshold) {
    // Fault caught: a diagonal of the order taken although it fails the relative threshold
    // (the solution loses digits), or a step whose turn fails that is never searched instead.
    const int saved = sparse_detail::glMinimumDegreeFrom;
    const int saved_index = sparse_detail::glIndexedSearchFrom;
    sparse_detail::glMinimumDegreeFrom = 1;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        // Seeds 3 and 4 with the searches' indexes (and the turn of a diagonal without fill).
        sparse_detail::glIndexedSearchFrom = seed > 2 ? 1 : saved_index;
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const int nodes = 150, sources = 12, n = nodes + sources;
        std::vector<double> a = random_circuit(nodes, sources, 400, rng);
        // Some diagonals far below their columns: the order's turn fails the threshold there.
        for (int i = 0; i < nodes; i += 7)
            a[static_cast<size_t>(i) * n + static_cast<size_t>(i)] *= 1e-9;
        frame_ptr f = frame_from_dense(n, a);
        f->MinimumDegreeFirst = 1;
        ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 1e-3, 0.0, 1, 1000), 0);
        std::vector<double> b(static_cast<size_t>(n)), rhs(static_cast<size_t>(n) + 1, 0.0),
            x(static_cast<size_t>(n) + 1, 0.0);
        std::uniform_real_distribution<double> u(-1, 1);
        for (size_t i = 0; i < b.size(); ++i)
            rhs[i + 1] = b[i] = u(rng);
        spSolve(f.get(), rhs.data(), x.data());
        // The scaled residual |A x - b| / (|A| |x| + |b|): small for a stable elimination
        // whatever the condition of the system.
        double a_norm = 0, x_norm = 0, b_norm = 0, residual = 0;
        for (int i = 0; i < n; ++i) {
            double sum = -b[static_cast<size_t>(i)], row = 0;
            for (int j = 0; j < n; ++j) {
                const double v = a[static_cast<size_t>(i) * n + static_cast<size_t>(j)];
                sum += v * x[static_cast<size_t>(j) + 1];
                row += std::fabs(v);
            }
            residual = std::max(residual, std::fabs(sum));
            a_norm = std::max(a_norm, row);
            x_norm = std::max(x_norm, std::fabs(x[static_cast<size_t>(i) + 1]));
            b_norm = std::max(b_norm, std::fabs(b[static_cast<size_t>(i)]));
        }
        EXPECT_LT(residual / (a_norm * x_norm + b_norm), 1e-12);
    }
    sparse_detail::glMinimumDegreeFrom = saved;
    sparse_detail::glIndexedSearchFrom = saved_index;
}

// The settings a test of the order's column-by-column steps changes, given back at its end.
struct preset_settings {
    int from = sparse_detail::glMinimumDegreeFrom;
    int indexed = sparse_detail::glIndexedSearchFrom;
    bool columns = sparse_detail::glPresetByColumns;
    ~preset_settings() {
        sparse_detail::glMinimumDegreeFrom = from;
        sparse_detail::glIndexedSearchFrom = indexed;
        sparse_detail::glPresetByColumns = columns;
    }
};

// The ordering's work counts of one spFastOrderAndFactor.
sparse_detail::ordering_work work_of(MatrixFrame* f) {
    sparse_detail::thread_ordering_work() = sparse_detail::ordering_work{};
    EXPECT_EQ(spFastOrderAndFactor(f, nullptr, 1e-3, 0.0, 1, 1000), 0);
    return sparse_detail::thread_ordering_work();
}

TEST(MinimumDegreeFirst, TheOrderGoesColumnByColumnOnCircuitMatrices) {
    // Fault caught: the column-by-column steps not taken where every diagonal passes (no gain),
    // a wrong update or pivot of theirs (a solution off the dense one), a fill-in without its
    // record or counted twice (the frame's counts against the lists), or more fill than the
    // search's steps leave with the same order.
    preset_settings saved;
    sparse_detail::glMinimumDegreeFrom = 1;
    for (bool indexed : {false, true}) {
        sparse_detail::glIndexedSearchFrom = indexed ? 1 : saved.indexed;
        for (const circuit_matrix& m :
             {bench::grid_2d(22, false), bench::grid_2d(12, true), bench::grid_3d(6, false),
              bench::rail_and_hub(300), bench::random_transistors(300, 5)}) {
            SCOPED_TRACE(m.name + (m.complex ? " complex" : "") + (indexed ? " indexed" : ""));
            sparse_detail::glPresetByColumns = true;
            frame_ptr columns = frame_of(m);
            spMNA_Preorder(columns.get());
            columns->MinimumDegreeFirst = 1;
            const sparse_detail::ordering_work work = work_of(columns.get());
            // Preordered with the searches' indexes, the rail and hub takes every pivot as one
            // without fill before the order would be made.
            if (!(indexed && m.name == "rail_hub")) {
                EXPECT_GT(work.preset_steps, 0);
            }
            EXPECT_EQ(work.preset_given_up, 0);
            EXPECT_LT(error_against_dense(m, columns.get()), 1e-9);
            EXPECT_EQ(check_lists(columns.get()), "");
            int fills = 0, elements = 0;
            for (int c = 1; c <= columns->Size; ++c)
                for (const MatrixElement* e = columns->ColumnHead[c]; e != nullptr;
                     e = e->NextInCol) {
                    ++elements;
                    fills += e->IsFillin;
                }
            EXPECT_EQ(fills, columns->Fillins);
            EXPECT_EQ(elements, columns->Elements);

            sparse_detail::glPresetByColumns = false;
            frame_ptr steps = frame_of(m);
            spMNA_Preorder(steps.get());
            steps->MinimumDegreeFirst = 1;
            EXPECT_EQ(work_of(steps.get()).preset_steps, 0);
            // The steps take each position's zero-product diagonal first, which the order only
            // follows: a few more fill-ins at most.
            EXPECT_LE(columns->Fillins, steps->Fillins + steps->Fillins / 20 + 8);
        }
    }
}

TEST(MinimumDegreeFirst, AColumnThatFailsItsTurnWaitsOnceThenTheSearchTakesOver) {
    // Fault caught: a diagonal taken against the threshold in its turn (a lost digit), one that
    // failed never taken again, a give-up that leaves the steps a changed state (a result other
    // than the search's alone, bit for bit), or fill-ins of the given-up steps left behind.
    preset_settings saved;
    sparse_detail::glMinimumDegreeFrom = 1;
    // A star: the leaves go before the hub. Leaf 1's diagonal is far below the hub's entry in
    // its column: its turn fails, and once the hub is a pivot row it passes.
    const int n = 40;
    std::vector<double> a(static_cast<size_t>(n) * n, 0.0);
    const auto at = [&](int r, int c) -> double& {
        return a[static_cast<size_t>(r) * n + static_cast<size_t>(c)];
    };
    at(0, 0) = 4.0 * n;
    for (int leaf = 1; leaf < n; ++leaf) {
        at(leaf, leaf) = 1.0 + 0.01 * leaf;
        at(0, leaf) = -1.0;
        at(leaf, 0) = -0.5;
    }
    at(1, 1) = 1e-9;
    {
        frame_ptr f = frame_from_dense(n, a);
        f->MinimumDegreeFirst = 1;
        const sparse_detail::ordering_work work = work_of(f.get());
        EXPECT_EQ(work.preset_steps, n);
        EXPECT_EQ(work.preset_waits, 1);
        EXPECT_EQ(work.preset_given_up, 0);
        std::vector<double> b(static_cast<size_t>(n)), rhs(static_cast<size_t>(n) + 1, 0.0),
            x(static_cast<size_t>(n) + 1, 0.0);
        for (int i = 0; i < n; ++i)
            rhs[static_cast<size_t>(i) + 1] = b[static_cast<size_t>(i)] = 1.0 + 0.1 * i;
        spSolve(f.get(), rhs.data(), x.data());
        ASSERT_TRUE(dense_reference(n, a, b));
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(x[static_cast<size_t>(i) + 1], b[static_cast<size_t>(i)],
                        1e-9 * std::fabs(b[static_cast<size_t>(i)]));
    }

    // Sources without a diagonal (no preorder) and diagonals far below their columns: turns
    // that fail twice. The given-up ordering must be the search's.
    int given_up = 0;
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const int nodes = 150, sources = 12, size = nodes + sources;
        std::vector<double> r = random_circuit(nodes, sources, 400, rng);
        for (int i = 0; i < nodes; i += 7)
            r[static_cast<size_t>(i) * size + static_cast<size_t>(i)] *= 1e-9;
        std::vector<double> rhs(static_cast<size_t>(size) + 1, 0.0);
        std::uniform_real_distribution<double> u(-1, 1);
        for (size_t i = 1; i < rhs.size(); ++i)
            rhs[i] = u(rng);
        std::vector<double> solutions[2];
        int fillins[2] = {0, 0};
        sparse_detail::ordering_work works[2];
        for (int columns = 0; columns < 2; ++columns) {
            sparse_detail::glPresetByColumns = columns == 1;
            frame_ptr f = frame_from_dense(size, r);
            f->MinimumDegreeFirst = 1;
            works[columns] = work_of(f.get());
            EXPECT_EQ(check_lists(f.get()), "");
            solutions[columns].assign(static_cast<size_t>(size) + 1, 0.0);
            spSolve(f.get(), rhs.data(), solutions[columns].data());
            fillins[columns] = f->Fillins;
        }
        // The scaled residual |A x - b| / (|A| |x| + |b|): small for a stable elimination
        // whatever the condition of the system.
        double a_norm = 0, x_norm = 0, b_norm = 0, residual = 0;
        for (int i = 0; i < size; ++i) {
            double sum = -rhs[static_cast<size_t>(i) + 1], row = 0;
            for (int j = 0; j < size; ++j) {
                const double v = r[static_cast<size_t>(i) * size + static_cast<size_t>(j)];
                sum += v * solutions[1][static_cast<size_t>(j) + 1];
                row += std::fabs(v);
            }
            residual = std::max(residual, std::fabs(sum));
            a_norm = std::max(a_norm, row);
            x_norm = std::max(x_norm, std::fabs(solutions[1][static_cast<size_t>(i) + 1]));
            b_norm = std::max(b_norm, std::fabs(rhs[static_cast<size_t>(i) + 1]));
        }
        EXPECT_LT(residual / (a_norm * x_norm + b_norm), 1e-12);
        if (works[1].preset_given_up == 1) {
            ++given_up;
            EXPECT_EQ(works[1].preset_steps, 0);
            EXPECT_EQ(fillins[1], fillins[0]);
            EXPECT_EQ(solutions[1], solutions[0]); // bit for bit
        }
    }
    EXPECT_GT(given_up, 0);
}

// The largest of rel * (the largest lower-factor entry of a column) / |the column's pivot| over
// the factored frame's columns (magnitudes |re| + |im|): below 1 where every pivot passed the
// relative threshold. The diagonal record holds the pivot's reciprocal.
double worst_threshold_ratio(const MatrixFrame* f, double rel) {
    double worst = 0;
    for (int c = 1; c <= f->Size; ++c) {
        const MatrixElement* d = f->Diagonal[c];
        if (d == nullptr)
            return INFINITY;
        const std::complex<double> pivot = 1.0 / std::complex<double>(d->Real, d->Imag);
        const double p = std::fabs(pivot.real()) + std::fabs(pivot.imag());
        double largest = 0;
        for (const MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol)
            if (e->Row > c)
                largest = std::max(largest, std::fabs(e->Real) + std::fabs(e->Imag));
        worst = std::max(worst, rel * largest / p);
    }
    return worst;
}

TEST(MinimumDegreeFirst, ColumnsThatFailTheirTurnOnMeshesAreTakenLaterAboveTheThreshold) {
    // Fault caught: a pivot taken in its column's turn or at the end though it is below the
    // relative threshold against its column (read back from the factors), a deferred column
    // whose updates miss turns taken after it failed (a solution off the dense one), or a
    // give-up where every column can pass once its neighbours are done.
    preset_settings saved;
    sparse_detail::glMinimumDegreeFrom = 1;
    const double rel = 1e-3;
    for (bool indexed : {false, true}) {
        sparse_detail::glIndexedSearchFrom = indexed ? 1 : saved.indexed;
        for (circuit_matrix m : {bench::grid_2d(22, false), bench::grid_2d(12, true),
                                 bench::grid_3d(6, false), bench::random_transistors(300, 5)}) {
            SCOPED_TRACE(m.name + (m.complex ? " complex" : "") + (indexed ? " indexed" : ""));
            // Every 9th node's own conductance nearly gone: its diagonal is far below the
            // conductances to its neighbours until they are eliminated into it.
            for (size_t k = 0; k < m.rows.size(); ++k)
                if (m.rows[k] == m.cols[k] && m.rows[k] % 9 == 4)
                    m.values[k] *= 1e-9;
            for (bool columns : {true, false}) {
                sparse_detail::glPresetByColumns = columns;
                frame_ptr f = frame_of(m);
                spMNA_Preorder(f.get());
                f->MinimumDegreeFirst = 1;
                const sparse_detail::ordering_work work = work_of(f.get());
                EXPECT_EQ(f->FallbackPivots, 0);
                EXPECT_LT(worst_threshold_ratio(f.get(), rel), 1.0);
                EXPECT_LT(error_against_dense(m, f.get()), 1e-9);
                EXPECT_EQ(check_lists(f.get()), "");
                if (columns) {
                    EXPECT_GT(work.preset_steps, 0);
                    EXPECT_GT(work.preset_waits, 0);
                    EXPECT_EQ(work.preset_given_up, 0);
                    std::printf("%s%s: %lld steps by columns, %lld waited, fill-ins %d\n",
                                m.name.c_str(), indexed ? " indexed" : "", work.preset_steps,
                                work.preset_waits, f->Fillins);
                }
            }
        }
    }
}

// The graph's arrays: small blocks come from the heap, blocks from 32 KB are mappings of their
// own that are gone once freed, and a vector keeps its values as it grows across the bound.
TEST(MappedAllocator, LargeBlocksAreMappingsGivenBackWholeAndGrowthKeepsTheValues) {
    const long page = sysconf(_SC_PAGESIZE);
    struct block_case {
        std::size_t count;
        bool mapped;
    };
    for (const block_case& c : {block_case{100, false}, block_case{8191, false},
                                block_case{8192, true}, block_case{120000, true}}) {
        SCOPED_TRACE(c.count);
        sparse_detail::mapped_allocator<int> alloc;
        int* p = alloc.allocate(c.count);
        p[0] = 1;
        p[c.count - 1] = 2;
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        unsigned char resident = 0;
        if (c.mapped) {
            ASSERT_EQ(at % static_cast<std::uintptr_t>(page), 0u);
            EXPECT_EQ(mincore(p, 1, &resident), 0);
        }
        alloc.deallocate(p, c.count);
        if (c.mapped) { // no page of it stays mapped
            EXPECT_EQ(mincore(reinterpret_cast<void*>(at), 1, &resident), -1);
        }
    }
    sparse_detail::mapped_vector<int> grown;
    for (int i = 0; i < 100000; ++i)
        grown.push_back(i * 3);
    for (int i = 0; i < 100000; ++i)
        ASSERT_EQ(grown[static_cast<std::size_t>(i)], i * 3);
}

} // namespace
} // namespace voltaic::matrix::test
