// Generated matrices of circuit shape for the matrix benchmarks: the modified nodal
// matrices of RC ladders, 2-D and 3-D resistor grids, rails with hubs and random
// transistor-like stamps, with voltage-source rows.
#pragma once

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace voltaic::matrix::bench {

using cplx = std::complex<double>;

// Triplets (row, column, value) with unknowns numbered from 1; duplicates are summed.
struct circuit_matrix {
    std::string name;
    int n = 0;
    bool complex = false;
    std::vector<int> rows, cols;
    std::vector<cplx> values; // imaginary parts 0 for real matrices

    void add(int r, int c, cplx v) {
        rows.push_back(r);
        cols.push_back(c);
        values.push_back(v);
    }
    // A two-terminal admittance between nodes a and b (0 is ground).
    void admittance(int a, int b, cplx y);
    // A voltage source between node a and ground: its branch row/column is the next unknown.
    void voltage_source(int a);
};

// An RC ladder of n unknowns (n - 1 nodes and the source branch at the first node).
circuit_matrix rc_ladder(int n, bool complex);
// A k x k resistor grid with a capacitor to ground at every node and a voltage source every
// 1000 nodes.
circuit_matrix grid_2d(int k, bool complex);
// A k x k x k resistor grid, likewise.
circuit_matrix grid_3d(int k, bool complex);
// A supply rail of n nodes with taps into a hub node every 8 nodes (one dense row and
// column) and local loads.
circuit_matrix rail_and_hub(int n);
// n nodes with random transistor stamps (drain, gate, source within a local window) and
// their output conductances, plus wiring resistors and sources.
circuit_matrix random_transistors(int n, std::uint32_t seed);

} // namespace voltaic::matrix::bench
