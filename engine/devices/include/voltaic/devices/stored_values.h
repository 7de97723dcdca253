// Kinds whose instance values read back exactly as they were set: for every parameter id of
// each type (real, integer, text kept apart), get_value returns what set_value stored last, and
// nothing else writes the value slots during set-up. Their set-up need not read back the
// defaults the parameter table already knows to lie in range. A kind declares itself once
// while its plug-in loads; set-up only reads the declarations afterwards.
//
//   voltaic::devices::declare_values_read_back_as_set(typeid(resistor));
#pragma once

#include <typeinfo>

namespace voltaic::devices {

// The exact dynamic type of the kind's devices (a type derived from it is another kind).
void declare_values_read_back_as_set(std::type_info const& kind);
[[nodiscard]] bool values_read_back_as_set(std::type_info const& kind);

} // namespace voltaic::devices
