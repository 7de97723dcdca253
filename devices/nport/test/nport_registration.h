// The "nport" kind registered once per test process, whichever test file asks first.
#pragma once

#include "voltaic/devpack_nport/nport.h"

namespace nport_testing {

inline void ensure_registered() {
    static bool const once = [] {
        voltaic::plugin::device::nport::init_device();
        return true;
    }();
    static_cast<void>(once);
}

} // namespace nport_testing
