// Kinds whose instance values read back exactly as they were set: for every parameter id of
// each type (real, integer, text kept apart), get_value returns what set_value stored last, and
// their setters write nothing but the value slot (no other value, no instance scope). Their
// set-up need not read back the defaults the parameter table already knows to lie in range.
// A kind that keeps its real and integer values in plain arrays indexed by id may also hand
// them out, and set-up then writes the table's defaults there directly. A kind declares itself
// once while its plug-in loads; set-up only reads the declarations afterwards.
//
//   voltaic::devices::declare_values_read_back_as_set(typeid(resistor), &resistor::value_slots_of);
#pragma once

#include "voltaic/base/export.h"

#include <cstddef>
#include <cstdint>
#include <typeinfo>

namespace voltaic::devices {

class device;

// A device's value arrays: set_value(id, v, false) for an id below the count is the same as
// writing v at that place (a given mark is only ever set, never cleared). A kind that holds
// only some of its real values in the array names each id's place in `real_places` (ids below
// real_count); a negative place is an id it keeps elsewhere, whose default set-up writes
// through set_value. Without `real_places` id k lies at place k. While the device holds no
// value elsewhere (`elsewhere_held` false), such an id reads `elsewhere_unset[id]`, and a
// default equal to it (bit for bit) needs no write.
struct VOLTAIC_SOLVER_API value_slots {
    double* reals = nullptr;
    std::size_t real_count = 0;
    std::int32_t* integers = nullptr;
    std::size_t integer_count = 0;
    std::int8_t const* real_places = nullptr;
    double const* elsewhere_unset = nullptr;
    bool elsewhere_held = true;
};
// The arrays of a device of the declaring kind (called only for devices of that exact type).
using value_slots_reader = value_slots (*)(device& d);

// The exact dynamic type of the kind's devices (a type derived from it is another kind); the
// reader may be null. A kind declared again keeps its first declaration.
VOLTAIC_SOLVER_API void declare_values_read_back_as_set(std::type_info const& kind,
                                                        value_slots_reader slots = nullptr);
[[nodiscard]] VOLTAIC_SOLVER_API bool values_read_back_as_set(std::type_info const& kind);

} // namespace voltaic::devices
