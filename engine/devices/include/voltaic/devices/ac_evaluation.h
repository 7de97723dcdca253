// Which device types have a small-signal evaluation of their own. The base's evaluate_ac does
// nothing, and an AC or noise point evaluates every device: the engine passes by the devices of
// the types whose class is known to keep the base's operation, so a ladder of resistors and
// capacitors costs no visit per device and frequency. A type is known only when its plug-in
// notes it beside its registration:
//
//   gc::devices::register_device<resistor>(csType);
//   voltaic::devices::ac_evaluation::note<resistor>(csType);
//
// A type never noted is visited, as are the types whose class overrides evaluate_ac.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/devices/device.h"

#include <string>
#include <type_traits>

namespace voltaic::devices {

class VOLTAIC_SOLVER_API ac_evaluation {
public:
    // True when T (or a class between T and the base) declares its own evaluate_ac. A class
    // with more than one member of that name cannot be noted (the address is ambiguous).
    template <class T>
    static constexpr bool csOwn =
        !std::is_same_v<decltype(&T::evaluate_ac), void (device::*)(double*, device_input const&)>;

    // Records whether the type's class evaluates anything at a small-signal point; a later
    // note of the same type replaces the earlier one.
    template <class T> static void note(std::string const& type) { note(type, csOwn<T>); }
    static void note(std::string const& type, bool own);

    // Whether the devices of the type must be visited at a small-signal point: false only for
    // a type noted as keeping the base's operation.
    [[nodiscard]] static bool needs_visit(std::string const& type);
};

} // namespace voltaic::devices
