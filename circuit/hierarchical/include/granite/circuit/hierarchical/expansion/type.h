// The kind of an expanded item: what an instance's master turned out to be.
#pragma once

#include <cstdint>

namespace granite::circuit::expansion {

enum et_type : std::int32_t {
    evUnknown = 0,
    evDevice = 1,
    evParamset = 2,
    evSubcircuit = 3,
    evModel = 4,
    evModelMismatch = 5,
    evHdlVerilogAModule = 6,
    evHdlVerilogAMSModule = 7,
    evHdlVerilogModule = 8,
    evHdlVerilogAParamset = 9,
    evHdlVerilogAMSParamset = 10,
    evHdlVerilogAMSConnectModule = 11,
    evHdlVerilogAMSConnectRules = 12,
    evIbisBuffer = 13,
};

} // namespace granite::circuit::expansion
