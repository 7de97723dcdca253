// The loop finder's risky-loop report: poles that coincide within freqtol form one loop; a
// node joins a loop when the loop's pole pair dominates the node's driving-point impedance at
// the pole's natural frequency by more than zmin. The loops file lists the important poles, a
// table of the dominating impedances per node and one section per loop.
#pragma once

#include "voltaic/base/export.h"

#include <complex>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace voltaic::matrix {
class dmp_matrix;
}

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API loop_net {
public:
    loop_net(std::int32_t n, double z) : node(n), impedance(z) {}
    std::int32_t node;
    double impedance; // ohm
};

// Descending impedance.
struct VOLTAIC_SOLVER_API loop_net_cmp {
    bool operator()(loop_net const* a, loop_net const* b) const {
        return a->impedance > b->impedance;
    }
};

class VOLTAIC_SOLVER_API loop {
public:
    loop() = default;
    // Copied only while it holds no nodes (when the list of loops is made).
    loop(loop const& other);
    loop& operator=(loop const&) = delete;
    ~loop();

    double pole_real = 0.0; // as the path stores the pole
    double pole_imag = 0.0;
    double magnitude_squared = 0.0;
    double natural_frequency = 0.0; // rad/s
    double frequency_mhz = 0.0;
    double damping = 0.0;
    double residue_real = 0.0;
    double residue_imag = 0.0;
    std::int32_t group = 0;      // index of the first pole of its loop
    std::vector<loop_net*> nets; // owned; first poles only
};

// What the report reads: the poles as the active path stores them (s on the reduced-order
// path, -s on the dense one), the residue table (2 rows per pole, a column per node of
// `nodes`) and the node names.
struct VOLTAIC_SOLVER_API lf_report_input {
    std::vector<std::complex<double>> poles;
    matrix::dmp_matrix const* residues = nullptr;
    std::vector<std::int32_t> const* nodes = nullptr;
    std::function<std::string(std::uint64_t)> node_name;
    double zmin = 0.1;
    double freqtol = 1e-3;
};

// Writes the report into `file` (nothing when null) and the important poles also into
// `stats` when not null; returns the number of loops.
VOLTAIC_SOLVER_API std::uint64_t write_loops_report(lf_report_input const& in, std::ostream* file,
                                                    std::ostream* stats);

// The impedance magnitude at j omega of a pole pair with the residue c at the pole p (either
// sign of p): 2 sqrt((t^2 + (Re c omega)^2) / ((|p|^2 - omega^2)^2 + 4 (Re p omega)^2)),
// t = Re(c conj(p)).
VOLTAIC_SOLVER_API double pole_pair_impedance(std::complex<double> p, std::complex<double> c,
                                              double omega);

} // namespace voltaic::analysis
