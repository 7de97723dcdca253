// The real outputs of the n-port: the current into the positive terminal of each port, as the
// last evaluation computed it; a port the element does not have reads 0.
#include "voltaic/devpack_nport/nport.h"

#include <string>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;

double nport::output_funcs::get_current(vd::device& d, voltaic::solver::results const& /*r*/,
                                        std::string const& name) {
    auto const& element = static_cast<nport const&>(d);
    std::uint64_t const k = std::stoul(name.substr(1, 2));
    if (k == 0 || k > element.port_count_ || k > element.currents().size()) {
        return 0.0;
    }
    return element.currents()[k - 1];
}

} // namespace voltaic::plugin::device
