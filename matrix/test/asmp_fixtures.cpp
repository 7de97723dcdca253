/*
 * Turns dense row-major pictures into ordered, factored matrices for the LU tests and moves
 * vectors between the picture's numbering and an external one. Building follows a fixed order: the
 * pattern is inserted and assembled, the values are loaded into the existing elements, and only
 * then is the matrix preordered and ordered, since the pivots are chosen by value.
 */
#include "asmp_fixtures.h"

#include <osprey/options.h>

namespace voltaic::matrix::test {

void ordering_options::SetUp() {
    osprey::options& opts = osprey::options::instance();
    opts.set_option_as<bool>("cml::matrix_testing", false);
    opts.set_option_as<std::string>("cml::matrix_dump_format", "");
}

// Returns null when the ordering fails, so callers have to check before they use the matrix.
std::unique_ptr<bsmp> ordered_bsmp(int n, const dense& a, const std::vector<int>& perm) {
    auto b = std::make_unique<bsmp>(true);
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c)
            if (at(a, n, r, c) != 0.0)
                b->insert_element(perm.empty() ? r : perm[static_cast<std::size_t>(r - 1)],
                                  perm.empty() ? c : perm[static_cast<std::size_t>(c - 1)], 0.0);
    b->assemble();
    load_values(*b, n, a, perm);
    b->preorder();
    if (!b->reorder(1e-3, 0.0, 100, true))
        return nullptr;
    return b;
}

// With perm {3, 1, 2}, b = {7, 8, 9} becomes {0, 8, 9, 7}.
std::vector<double> to_external(const std::vector<double>& b, const std::vector<int>& perm) {
    std::vector<double> out(b.size() + 1, 0.0);
    for (std::size_t i = 0; i < b.size(); ++i)
        out[perm.empty() ? i + 1 : static_cast<std::size_t>(perm[i])] = b[i];
    return out;
}

// Drops the unused entry 0, so x must not be empty: size() - 1 would wrap around.
std::vector<double> from_external(const std::vector<double>& x, const std::vector<int>& perm) {
    std::vector<double> out(x.size() - 1);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = x[perm.empty() ? i + 1 : static_cast<std::size_t>(perm[i])];
    return out;
}

// Contributions add up at a position: node 2 gets 1 + 0.5 + 1.5 from its resistors and 0.02 on the
// diagonal, 3.02 at scale 1.
dense mna6(double scale) {
    const int n = 6;
    dense a(static_cast<std::size_t>(n * n), 0.0);
    auto add = [&](int r, int c, double v) {
        a[static_cast<std::size_t>((r - 1) * n + (c - 1))] += v;
    };
    auto resistor = [&](int p, int q, double g) {
        add(p, p, g);
        add(q, q, g);
        add(p, q, -g);
        add(q, p, -g);
    };
    resistor(1, 2, 1.0 * scale);
    resistor(2, 3, 0.5 * scale);
    resistor(3, 4, 2.0 * scale);
    resistor(4, 5, 0.25 * scale);
    resistor(2, 5, 1.5 * scale);
    for (int i = 2; i <= 5; ++i)
        add(i, i, 1e-2 * i * scale);
    // Transconductance: current into node 4 controlled by v(3) - v(2).
    add(4, 3, 0.3 * scale);
    // Makes the matrix unsymmetric: at scale 1, entry (4, 3) is -1.7 but (3, 4) is -2.
    add(4, 2, -0.3 * scale);
    // Voltage source at node 1: branch row and column 6, no diagonal.
    add(1, 6, 1.0);
    // The source's entries are not scaled. Row 6 holds nothing else, so its pivot cannot come from
    // its own diagonal.
    add(6, 1, 1.0);
    return a;
}

} // namespace voltaic::matrix::test
