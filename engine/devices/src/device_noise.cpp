// The device's noise calls: node positions turned into matrix indices and transfer weights,
// then handed to the noise data of the mode it was made in.
#include "voltaic/devices/device.h"

#include "voltaic/base/device_input.h"
#include "voltaic/devices/exact_sum.h"
#include "voltaic/devices/noise_data.h"

#include "voltaic/circuit/results.h"
#include "voltaic/circuit/stamps.h"

#include <cmath>
#include <complex>

namespace voltaic::devices {

namespace {

using cplx = std::complex<double>;

// The complex small-signal value of the node at a matrix index.
cplx node_value(solver::results const& r, std::uint64_t index) {
    // Real and imaginary parts lie side by side, two doubles per matrix index: index 3 reads x[6]
    // and x[7].
    double const* x = r.solutions[0];
    return {x[2 * index], x[2 * index + 1]};
}

} // namespace

// A device without noise data is skipped here. The stamping and density calls below dereference
// noise() without a test, so init_noise must have run before them.
void device::setup_noise(device_input const& input) {
    noise_data* const n = noise();
    if (n == nullptr) {
        return;
    }
    n->multiplicity = get_multiplicity();
    n->setup(input.print_step);
}

// The store is given the address of this source's slot in the noise data, not a value. A b equal
// to the ground sentinel is not a node position and must not reach node(); it becomes row 0, which
// stands for no row.
void device::stamp_white_noise(solver::stamps& store, std::uint64_t index, std::uint64_t a,
                               std::uint64_t b) {
    std::uint64_t const row2 = b == csGroundPosition ? 0 : node(b);
    noise_data& n = *noise();
    n.push_rhs_pair(store.get_rhs_pair(node(a), row2, &n.white.at(index), stamp_id::noise));
}

void device::stamp_flicker_noise(solver::stamps& store, std::uint64_t index, std::uint64_t a,
                                 std::uint64_t b) {
    // Ground is translated as for white noise; index counts among the flicker slots, separately
    // from the white ones.
    std::uint64_t const row2 = b == csGroundPosition ? 0 : node(b);
    noise_data& n = *noise();
    n.push_rhs_pair(store.get_rhs_pair(node(a), row2, &n.flicker.at(index), stamp_id::noise));
}

namespace {

// V(a) - V(b) for node positions, b possibly the ground sentinel.
cplx branch_value(device const& d, solver::results const& r, std::uint64_t a, std::uint64_t b) {
    // Grounded b contributes exactly zero and nothing is read from the solution for it. Position a
    // gets no such test, so it must be a real node.
    cplx const va = node_value(r, d.node(a));
    cplx const vb = b == device::csGroundPosition ? cplx() : node_value(r, d.node(b));
    return va - vb;
}

// The squared magnitude of the branch value, which turns a source's density into its share at the
// output: a branch value of 3+4j weighs 25.
double weight_of(device const& d, solver::results const& r, std::uint64_t a, std::uint64_t b) {
    cplx const v = branch_value(d, r, a, b);
    return v.real() * v.real() + v.imag() * v.imag();
}

} // namespace

// The mode fixed when the noise data was made decides the path. In transient mode the density goes
// in alone and results is not read; in small-signal mode it is scaled by the squared transfer from
// a to b.
void device::white_noise(double density, std::uint64_t index, std::uint64_t a, std::uint64_t b,
                         solver::results const& results) {
    noise_data& n = *noise();
    if (n.tran_mode) {
        n.white_noise(density, index);
        return;
    }
    n.white_noise(density, weight_of(*this, results, a, b), index);
}

// For callers that have worked out the weight themselves. It is used as given in small-signal mode
// and ignored in transient mode.
void device::white_noise(double density, std::uint64_t index, double weight,
                         solver::results const& /*results*/) {
    noise_data& n = *noise();
    if (n.tran_mode) {
        n.white_noise(density, index);
        return;
    }
    n.white_noise(density, weight, index);
}

// Adds the cross term of two correlated branches, the 2 Re(x conj(y)) part of |x + y|^2. The
// weight may therefore be negative: ab = 1 and cd = -1 give -2. All four positions go straight to
// node(), so the ground sentinel is not accepted here.
void device::white_noise(double density, std::uint64_t index, std::uint64_t a, std::uint64_t b,
                         std::uint64_t c, std::uint64_t d, solver::results const& results) {
    noise_data& n = *noise();
    if (n.tran_mode) {
        n.white_noise(density, index);
        return;
    }
    cplx const ab = node_value(results, node(a)) - node_value(results, node(b));
    cplx const cd = node_value(results, node(c)) - node_value(results, node(d));
    n.white_noise(density, 2.0 * (ab * std::conj(cd)).real(), index);
}

// The conductance and temperature are passed on unconverted; the noise data forms the density from
// them, and only small-signal mode adds the branch weight.
void device::thermal_noise(double g, double temperature, std::uint64_t index, std::uint64_t a,
                           std::uint64_t b, solver::results const& results) {
    noise_data& n = *noise();
    if (n.tran_mode) {
        n.thermal_noise(g, temperature, index);
        return;
    }
    n.thermal_noise(g, temperature, weight_of(*this, results, a, b), index);
}

// Two fully correlated thermal sources, the second turned by the phase theta in radians. Their
// amplitudes are added before squaring, so they can reinforce or cancel: with unit conductances
// and equal unit branches, theta 0 weighs 4 and theta pi weighs 0. Both conductances must be
// non-negative for the square roots. Transient mode adds nothing, and the ground sentinel is not
// translated.
void device::thermal_noise(double g1, std::uint64_t a, std::uint64_t b, double g2, std::uint64_t c,
                           std::uint64_t d, double theta, double temperature, std::uint64_t index,
                           solver::results const& results) {
    noise_data& n = *noise();
    if (n.tran_mode) {
        return;
    }
    cplx const ab = node_value(results, node(a)) - node_value(results, node(b));
    cplx const cd = node_value(results, node(c)) - node_value(results, node(d));
    cplx const v = std::sqrt(g1) * ab + std::sqrt(g2) * std::polar(1.0, theta) * cd;
    // The conductances are already inside the weight, so the density carries only the temperature
    // factor; multiplying by g1 or g2 again would count them twice.
    n.white_noise(noise_data::csFourK * temperature, std::norm(v), index);
}

void device::shot_noise(double current, std::uint64_t index, std::uint64_t a, std::uint64_t b,
                        solver::results const& results) {
    noise_data& n = *noise();
    if (n.tran_mode) {
        n.shot_noise(current, index);
        return;
    }
    n.shot_noise(current, weight_of(*this, results, a, b), index);
}

// The frequency and its exponent ef matter only in small-signal mode; the transient call gets just
// the current, kf and af.
void device::flicker_noise(double current, double kf, double af, double ef, std::uint64_t index,
                           std::uint64_t a, std::uint64_t b, solver::results const& results) {
    noise_data& n = *noise();
    if (n.tran_mode) {
        n.flicker_noise(current, kf, af, index);
        return;
    }
    n.flicker_noise(current, kf, af, results.frequency, ef, weight_of(*this, results, a, b), index);
}

// This form takes no kf or af, so any such scaling has to be in current already. The caller also
// supplies the weight.
void device::flicker_noise(double current, double ef, std::uint64_t index, double weight,
                           solver::results const& results) {
    noise_data& n = *noise();
    if (n.tran_mode) {
        n.flicker_noise(current, index);
        return;
    }
    n.flicker_noise(current, results.frequency, ef, weight, index);
}

// As the form above, but with the weight computed from the branch a to b, where b may be ground.
void device::flicker_noise(double current, double ef, std::uint64_t index, std::uint64_t a,
                           std::uint64_t b, solver::results const& results) {
    noise_data& n = *noise();
    if (n.tran_mode) {
        n.flicker_noise(current, index);
        return;
    }
    n.flicker_noise(current, results.frequency, ef, weight_of(*this, results, a, b), index);
}

// Adds to the caller's running sum, which must be initialised beforehand; a device without noise
// data leaves it as it was.
void device::sum_total_noise(double& sum) const {
    if (noise_data const* const n = noise()) {
        sum += n->total;
    }
}

// The same total, gathered through the exact_sum accumulator instead of a plain double.
void device::sum_total_noise(exact_sum& sum) const {
    if (noise_data const* const n = noise()) {
        sum.add(n->total);
    }
}

} // namespace voltaic::devices
