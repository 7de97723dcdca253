// Identifiers of the netlist languages.
#pragma once

#include <cstdint>

namespace granite::language {

// The values are fixed by the registered dialects; 2 is unused. Hierarchy objects and models
// start at evIdNone, which is also what a language name missing from the registry maps to.
enum et_id : std::int32_t {
    evIdBase = 0,     // core language "granite::base": the built-in device kinds
    evIdVoltaic3 = 1, // native dialect, and the identifier a new description starts with
    evIdPspice = 3,
    evIdIsspice = 4,
    evIdSpectre = 5,
    evIdNone = 10,
};

} // namespace granite::language
