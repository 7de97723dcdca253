// The values of one point of a set: the sweep values (a record of the set's sweep structure)
// and, for each result that has a value at this point, a record of that result's structure.
// A writer keeps one point and refills it at every point, so a point costs no allocation.
#pragma once

#include "resdbapi/export.h"
#include "resdbapi/id.h"
#include "resdbapi/structure.h"

#include <cstdint>
#include <map>

namespace resdbapi {

class RESDB_API result_point {
public:
    std::map<id, structure> values;
    structure sweep;

    // Estimated bytes.
    [[nodiscard]] std::uint64_t get_mem_usage() const;
};

} // namespace resdbapi
