/*
 * Builds the test matrices as lists of triplets by stamping circuit elements one at a time, the
 * way a nodal simulator does. The generators number their nodes from 1, stamp the elements between
 * them, and only then append voltage sources, each of which adds one unknown behind the nodes.
 * That order matters: a source raises n, so the node count has to be fixed before the first one.
 * Entries that hit the same position are left as separate triplets for the consumer to sum.
 */
#include "circuit_matrices.h"

#include <algorithm>
#include <random>

namespace voltaic::matrix::bench {

// Adds y to both diagonals and -y to the two cross positions. Ground has no row or column, so a
// terminal of 0 drops out: admittance(3, 0, y) adds the single entry (3, 3).
void circuit_matrix::admittance(int a, int b, cplx y) {
    if (a > 0)
        add(a, a, y);
    if (b > 0)
        add(b, b, y);
    if (a > 0 && b > 0) {
        add(a, b, -y);
        add(b, a, -y);
    }
}

// Node a must not be ground. The branch gets no diagonal entry of its own, so a pivot there comes
// only from fill-in or from a row or column exchange.
void circuit_matrix::voltage_source(int a) {
    int branch = ++n;
    add(a, branch, 1.0);
    add(branch, a, 1.0);
}

namespace {

// Conductance of a 1 kOhm resistor; a 1 pF capacitor either at 1 ns time steps (real) or
// at 1 GHz (imaginary part).
const double csG = 1e-3;
// The real value is C/h = 1e-12 / 1e-9 = 1e-3, the same as csG; the imaginary one is 2 pi f C,
// about 6.28e-3.
cplx capacitor(bool complex) {
    return complex ? cplx(0.0, 6.283185307179586e9 * 1e-12) : cplx(1e-3, 0.0);
}

} // namespace

circuit_matrix rc_ladder(int n, bool complex) {
    circuit_matrix m;
    m.name = "rc_ladder";
    m.complex = complex;
    // One unknown is kept back for the source branch: n = 5 gives nodes 1 to 4 and branch 5.
    const int nodes = n - 1;
    m.n = nodes;
    for (int i = 1; i <= nodes; ++i) {
        if (i < nodes)
            m.admittance(i, i + 1, csG);
        m.admittance(i, 0, capacitor(complex));
    }
    m.voltage_source(1);
    return m;
}

circuit_matrix grid_2d(int k, bool complex) {
    circuit_matrix m;
    m.name = "grid_2d";
    m.complex = complex;
    // x runs fastest: for k = 3, the point (1, 2) is node 2 * 3 + 1 + 1 = 8.
    auto node = [k](int x, int y) { return y * k + x + 1; };
    m.n = k * k;
    for (int y = 0; y < k; ++y)
        for (int x = 0; x < k; ++x) {
            if (x + 1 < k)
                m.admittance(node(x, y), node(x + 1, y), csG);
            if (y + 1 < k)
                m.admittance(node(x, y), node(x, y + 1), csG);
            m.admittance(node(x, y), 0, capacitor(complex));
        }
    // The count is saved because voltage_source raises m.n. For k = 40, nodes 1 and 1001 of 1600
    // get sources, and n ends at 1602.
    const int nodes = m.n;
    for (int i = 1; i <= nodes; i += 1000)
        m.voltage_source(i);
    return m;
}

circuit_matrix grid_3d(int k, bool complex) {
    circuit_matrix m;
    m.name = "grid_3d";
    m.complex = complex;
    auto node = [k](int x, int y, int z) { return (z * k + y) * k + x + 1; };
    m.n = k * k * k;
    for (int z = 0; z < k; ++z)
        for (int y = 0; y < k; ++y)
            for (int x = 0; x < k; ++x) {
                if (x + 1 < k)
                    m.admittance(node(x, y, z), node(x + 1, y, z), csG);
                if (y + 1 < k)
                    m.admittance(node(x, y, z), node(x, y + 1, z), csG);
                if (z + 1 < k)
                    m.admittance(node(x, y, z), node(x, y, z + 1), csG);
                m.admittance(node(x, y, z), 0, capacitor(complex));
            }
    const int nodes = m.n;
    for (int i = 1; i <= nodes; i += 1000)
        m.voltage_source(i);
    return m;
}

circuit_matrix rail_and_hub(int n) {
    circuit_matrix m;
    m.name = "rail_hub";
    // The hub is the last node and not part of the chain: n = 20 has taps at 8 and 16.
    const int hub = n;
    m.n = n;
    for (int i = 1; i < hub; ++i) {
        if (i + 1 < hub)
            m.admittance(i, i + 1, 10.0);
        m.admittance(i, 0, 1e-4);
        if (i % 8 == 0)
            m.admittance(i, hub, 1e-2);
    }
    m.voltage_source(1);
    m.voltage_source(hub);
    return m;
}

circuit_matrix random_transistors(int n, std::uint32_t seed) {
    circuit_matrix m;
    m.name = "transistors";
    m.n = n;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> offset(-20, 20);
    std::uniform_real_distribution<double> value(0.5, 2.0);
    auto near = [&](int i) { return std::clamp(i + offset(rng), 1, n); };
    for (int i = 1; i <= n; ++i) {
        if (i + 1 <= n)
            m.admittance(i, i + 1, csG * value(rng));
        m.admittance(i, 0, 1e-9);
        // A transistor with drain i: gm from the gate-source voltage into drain and source.
        int d = i, g = near(i), s = near(i);
        // Coinciding terminals would cancel or merge parts of the stamp, so such a node keeps only
        // its wire and its load.
        if (g == d || s == d || g == s)
            continue;
        double gm = 1e-3 * value(rng), gds = 1e-5 * value(rng);
        m.admittance(d, s, gds);
        // The current gm * (vg - vs) enters the drain row with plus and the source row with minus,
        // which makes the matrix unsymmetric in its values.
        m.add(d, g, gm);
        m.add(d, s, -gm);
        m.add(s, g, -gm);
        m.add(s, s, gm);
    }
    const int nodes = m.n;
    for (int i = 1; i <= nodes; i += 500)
        m.voltage_source(i);
    return m;
}

} // namespace voltaic::matrix::bench
