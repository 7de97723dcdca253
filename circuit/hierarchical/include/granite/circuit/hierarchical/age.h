// The ageing setting of a run and the ageing models a netlist defines.
#pragma once

#include "granite/circuit/hierarchical/export.h"

#include <granite/params/scope.h>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace granite::circuit::hierarchy {

class GRANITE_CIRCUIT_HIERARCHICAL_API age {
public:
    enum et_mode : std::int32_t {
        evModeDisabled = 0,
        evModeMeasure = 1,
        evModeAge = 2,
    };

    // Sends, on "granite/hco/error" with the statement location as argument: in age mode
    // "AGE-1" without a file, "AGE-2" for a cycle time not above 0, "AGE-3" for a life time
    // not above 0 (all three tested); in measure mode "AGE-1" without a file; when disabled
    // "AGE-4". Returns false when anything was sent; never throws.
    [[nodiscard]] bool check_valid(std::string const& location) const;

    // Own size plus the file name's capacity.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    et_mode mode = evModeDisabled;
    std::string file;      // the ageing data file
    double cycle_time = 0; // s
    double life_time = 0;  // s
};

// "age(" mode name ", " file ", " cycle time ", " life time ")".
GRANITE_CIRCUIT_HIERARCHICAL_API std::ostream& operator<<(std::ostream& os, age const& a);

class GRANITE_CIRCUIT_HIERARCHICAL_API age_model {
public:
    granite::scope parameters;
    std::string name;
};

} // namespace granite::circuit::hierarchy
