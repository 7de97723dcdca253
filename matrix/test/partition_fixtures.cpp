/*
 * Builds resistor-grid matrices as lists of entries and takes them through assembly, preordering,
 * hypergraph and partition map. Entries carry external numbers and may repeat a position, so code
 * that fills a matrix from them has to add up, and loading a partitioned matrix first translates
 * to the source's internal numbers. Revaluing keeps pattern and entry order, so a matrix ordered
 * once can be reloaded and refactored. The reference solvers report failure as a vector of NaN,
 * which the comparison turns into infinity, so a failed solve cannot pass a tolerance check.
 */
#include "partition_fixtures.h"

#include "sparse_fixtures.h"

#include <osprey/options.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace voltaic::matrix::test {

std::vector<double> mna_matrix::dense() const {
    std::vector<double> a(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
    // Repeated positions add up: a node's diagonal gets one entry from each resistor that touches
    // it.
    for (const entry& e : entries)
        a[static_cast<std::size_t>((e.row - 1) * n + (e.col - 1))] += e.value;
    return a;
}

mna_matrix grid_mna(int nx, int ny, const std::vector<int>& source_nodes, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> g(0.5, 2.0);
    const int nodes = nx * ny;
    mna_matrix m;
    m.n = nodes + static_cast<int>(source_nodes.size());
    std::vector<int> number(static_cast<std::size_t>(m.n));
    std::iota(number.begin(), number.end(), 1);
    // The shuffle draws from the same generator as the conductances, so moving it would change the
    // values for a given seed too.
    std::shuffle(number.begin(), number.end(), rng);
    auto node = [&](int i, int j) { return number[static_cast<std::size_t>(i * ny + j)]; };
    auto resistor = [&](int a, int b) {
        const double v = g(rng);
        m.entries.push_back({a, a, v});
        m.entries.push_back({b, b, v});
        m.entries.push_back({a, b, -v});
        m.entries.push_back({b, a, -v});
    };
    // Linking each node only to its next neighbour in i and in j makes each resistor once: 30 x 30
    // nodes give 870 + 870 = 1740 resistors and 6960 entries.
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            if (i + 1 < nx)
                resistor(node(i, j), node(i + 1, j));
            if (j + 1 < ny)
                resistor(node(i, j), node(i, j + 1));
        }
    m.resistor_entries = m.entries.size();
    for (std::size_t k = 0; k < source_nodes.size(); ++k) {
        const int branch = number[static_cast<std::size_t>(nodes) + k];
        const int at = number[static_cast<std::size_t>(source_nodes[k])];
        // Resistor stamps cancel along each row, so the grid alone is singular; at least one
        // source is needed to tie it to ground. The branch gets no diagonal entry, which leaves a
        // zero there for the ordering to deal with.
        m.entries.push_back({at, branch, 1.0});
        m.entries.push_back({branch, at, 1.0});
    }
    return m;
}

mna_matrix revalued(const mna_matrix& m, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> f(0.5, 1.5);
    mna_matrix r = m;
    // Steps through whole stamps of four and stops before the source entries. One factor per stamp
    // keeps the matrix symmetric and its resistor rows cancelling. With resistor_entries at 0 the
    // copy comes back unchanged.
    for (std::size_t k = 0; k + 3 < r.resistor_entries; k += 4) {
        const double scale = f(rng);
        for (std::size_t j = k; j < k + 4; ++j)
            r.entries[j].value *= scale;
    }
    return r;
}

std::unique_ptr<bsmp> preordered_bsmp(const mna_matrix& m) {
    auto a = std::make_unique<bsmp>(true);
    for (const entry& e : m.entries)
        a->insert_element(e.row, e.col, e.value);
    a->assemble();
    a->preorder();
    return a;
}

void set_ordering_options() {
    // The options object is shared by the whole process, so these values stay set for tests that
    // run later.
    osprey::options& opts = osprey::options::instance();
    opts.set_option_as<bool>("cml::matrix_testing", false);
    opts.set_option_as<std::string>("cml::matrix_dump_format", "");
}

double relative_difference(const std::vector<double>& a, const std::vector<double>& b, int n) {
    // Starting the scale at 1 avoids dividing by zero and makes the result an absolute error when
    // b is small.
    double diff = 0.0, scale = 1.0;
    for (int i = 1; i <= n; ++i) {
        const double d = std::abs(a[static_cast<std::size_t>(i)] - b[static_cast<std::size_t>(i)]);
        if (!std::isfinite(d))
            return INFINITY; // a NaN must not hide in the maximum
        diff = std::max(diff, d);
        scale = std::max(scale, std::abs(b[static_cast<std::size_t>(i)]));
    }
    return diff / scale;
}

std::vector<double> random_rhs(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> v(-1.0, 1.0);
    std::vector<double> b(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i)
        b[static_cast<std::size_t>(i)] = v(rng);
    return b;
}

std::vector<double> dense_solution(const mna_matrix& m, const std::vector<double>& b) {
    // The dense solver counts from 0, so the unused slot 0 is dropped here and put back after the
    // solve, which overwrites x with the solution.
    std::vector<double> x(b.begin() + 1, b.end());
    if (!dense_solve(m.n, m.dense(), x))
        return std::vector<double>(b.size(), NAN);
    x.insert(x.begin(), 0.0);
    return x;
}

bool load(pbsmp& x, const bsmp& source, const mna_matrix& m) {
    x.clear();
    const MatrixFrame* f = source.get_frame();
    // A first pass finds and zeroes each position before anything is added, so a missing element
    // is reported before any value goes in.
    for (const entry& e : m.entries) {
        double* v = x.find_element(f->ExtToIntRow[e.row], f->ExtToIntCol[e.col]);
        if (v == nullptr)
            return false;
        *v = 0.0;
    }
    // Adds instead of assigning because several entries can share one element. The pointers need
    // no test: the first pass found them all.
    for (const entry& e : m.entries)
        *x.find_element(f->ExtToIntRow[e.row], f->ExtToIntCol[e.col]) += e.value;
    return true;
}

std::vector<double> plain_solution(const mna_matrix& m, std::vector<double> b) {
    auto a = preordered_bsmp(m);
    // Grids fill in more than the default factor of 4 allows.
    if (!a->reorder(0.5, 0.0, 100, true))
        return std::vector<double>(b.size(), NAN);
    a->solve(b.data());
    return b;
}

partitioned::partitioned(const mna_matrix& m, int parts) : values(m), source(preordered_bsmp(m)) {
    graph.reset(source->create_hypergraph());
    zoltan = std::make_unique<partitioner_zoltan>(parts);
    map.reset(graph->create_part_map(zoltan.get()));
    // A null map from a failed partitioning skips setup(); a map that cannot be set up is dropped,
    // so callers have just the null case to check.
    if (map && !map->setup())
        map.reset();
}

partitioned::partitioned(const mna_matrix& m, int parts, const std::vector<int>& assignment)
    : values(m), source(preordered_bsmp(m)) {
    graph.reset(source->create_hypergraph());
    // The assignment needs one part number for each unknown. No partitioner is made on this path,
    // so zoltan stays null.
    map = std::make_unique<part_map>(graph.get(), parts, assignment.data());
    if (!map->setup())
        map.reset();
}

} // namespace voltaic::matrix::test
