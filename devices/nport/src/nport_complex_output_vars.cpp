// The complex outputs of the n-port: the small-signal port currents are not kept (the element
// loads the measured admittance directly), so every entry reads 0.
#include "voltaic/devpack_nport/nport.h"

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;

std::complex<double> nport::output_funcs::get_complex_current(vd::device& /*d*/,
                                                              voltaic::solver::results const& /*r*/,
                                                              std::string const& /*name*/) {
    return {0.0, 0.0};
}

} // namespace voltaic::plugin::device
