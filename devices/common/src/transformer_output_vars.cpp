// The transformer's outputs: winding voltages and one instance's currents (m is not applied).
#include "voltaic/devpack_common/transformer.h"

#include <voltaic/circuit/results.h>

namespace voltaic::plugin::device {

namespace {

using cplx = std::complex<double>;
using vr = voltaic::solver::results;

// The cast is unchecked: d must be a transformer. declare_outputs installs these readers in the
// tables of the transformer's own csType.
transformer const& as_transformer(voltaic::devices::device const& d) {
    return static_cast<transformer const&>(d);
}

template <typename Read>
auto winding(voltaic::devices::device const& d, vr const& r, std::uint64_t top,
             std::uint64_t bottom, Read read) {
    return read(r, d.node(top)) - read(r, d.node(bottom));
}

} // namespace

using out = transformer::output_funcs;

double out::get_voltage_out(voltaic::devices::device const& d, vr const& r) {
    return winding(d, r, transformer::evT1, transformer::evB1, real_node);
}
double out::get_voltage_in(voltaic::devices::device const& d, vr const& r) {
    return winding(d, r, transformer::evT2, transformer::evB2, real_node);
}
// The branch unknown is the current into t2, and the other current outputs are derived from it.
double out::get_current_in(voltaic::devices::device const& d, vr const& r) {
    return real_node(r, d.node(transformer::evBranch));
}
double out::get_reverse_current_in(voltaic::devices::device const& d, vr const& r) {
    return -get_current_in(d, r);
}
// Ampere-turns balance: with n1 = 10 and n2 = 5 the ratio is 0.5, so 2 A into t2 gives -1 A into
// t1, and 10·(-1) + 5·2 = 0. The minus sign must agree with the swapped b1, t1 order in get_stamp.
double out::get_current_out(voltaic::devices::device const& d, vr const& r) {
    return -as_transformer(d).turns_ratio() * get_current_in(d, r);
}
double out::get_reverse_current_out(voltaic::devices::device const& d, vr const& r) {
    return -get_current_out(d, r);
}
// Covers winding 2 alone: 4 V and 2 A give 8 W. Winding 1 hands over the same amount with opposite
// sign, so a sum over both windings would be 0.
double out::get_power(voltaic::devices::device const& d, vr const& r) {
    return get_voltage_in(d, r) * get_current_in(d, r);
}

cplx out::get_complex_voltage_out(voltaic::devices::device const& d, vr const& r) {
    return winding(d, r, transformer::evT1, transformer::evB1, complex_node);
}
cplx out::get_complex_voltage_in(voltaic::devices::device const& d, vr const& r) {
    return winding(d, r, transformer::evT2, transformer::evB2, complex_node);
}
cplx out::get_complex_current_in(voltaic::devices::device const& d, vr const& r) {
    return complex_node(r, d.node(transformer::evBranch));
}
cplx out::get_complex_reverse_current_in(voltaic::devices::device const& d, vr const& r) {
    return -get_complex_current_in(d, r);
}
// The ratio is real, so the two winding currents are exactly in opposite phase for a positive
// ratio.
cplx out::get_complex_current_out(voltaic::devices::device const& d, vr const& r) {
    return -as_transformer(d).turns_ratio() * get_complex_current_in(d, r);
}
cplx out::get_complex_reverse_current_out(voltaic::devices::device const& d, vr const& r) {
    return -get_complex_current_out(d, r);
}
// A plain product with no conjugate, so its real part is not the average power.
cplx out::get_complex_power(voltaic::devices::device const& d, vr const& r) {
    return get_complex_voltage_in(d, r) * get_complex_current_in(d, r);
}

} // namespace voltaic::plugin::device
