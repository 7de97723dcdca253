// The basic kinds, level 1 and level 2, registered once per test program.
#pragma once

#include "mos1_fixture.h"

#include "voltaic/devpack_mos123/mos2.h"

namespace mos2_fixture {

inline void register_kinds() {
    static bool const done = [] {
        mos1_fixture::register_kinds();
        voltaic::plugin::device::mos2::init_device();
        return true;
    }();
    static_cast<void>(done);
}

} // namespace mos2_fixture
