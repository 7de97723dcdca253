// The complex outputs of the n-port: the small-signal current into the positive terminal of
// each port, the loaded admittance (the operating point's conductances plus the frequency
// values of the last evaluated frequency) times the port voltage phasors. A port the element
// does not have reads 0.
#include "voltaic/devpack_nport/nport.h"

#include <voltaic/circuit/results.h>

#include <string>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;

std::complex<double> nport::output_funcs::get_complex_current(vd::device& d,
                                                              voltaic::solver::results const& r,
                                                              std::string const& name) {
    auto const& e = static_cast<nport const&>(d);
    std::uint64_t const k = std::stoul(name.substr(1, 2));
    std::uint64_t const n = e.port_count_;
    if (k == 0 || k > n || r.solutions == nullptr || r.solutions[0] == nullptr) {
        return {0.0, 0.0};
    }
    // The complex solution holds real and imaginary parts side by side.
    double const* x = r.solutions[0];
    auto phasor = [x](std::uint64_t index) {
        return std::complex<double>(x[2 * index], x[2 * index + 1]);
    };
    std::complex<double> sum;
    for (std::uint64_t i = 0; i < n; ++i) {
        std::uint64_t const entry = (k - 1) * n + i;
        std::complex<double> const y(e.conductances()[entry] + e.ac_real_values_[entry],
                                     e.ac_imag_values_[entry]);
        sum += y * (phasor(e.node(2 * i)) - phasor(e.node(2 * i + 1)));
    }
    return sum;
}

} // namespace voltaic::plugin::device
