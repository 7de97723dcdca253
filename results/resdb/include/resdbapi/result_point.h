// The values of one point of a set: the sweep values (a record of the set's sweep structure)
// and, for each result that has a value at this point, a record of that result's structure.
// A writer keeps one point and refills it at every point, so a point costs no allocation.
#pragma once

#include "resdbapi/export.h"
#include "resdbapi/id.h"
#include "resdbapi/structure.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace resdbapi {

class RESDB_API result_point {
public:
    std::map<id, structure> values;
    structure sweep;

    // Estimated bytes.
    [[nodiscard]] std::uint64_t get_mem_usage() const;
};

// The same values as slots, for a writer that refills one point's values again and again
// (set::add_point_row): no record per value. A slot holds a double member's bits or an int
// member widened to 64 bits; strings are empty but for those listed in `texts`, and the numbers
// without a slot (set::get_row_slots) are 0 but for those listed in `numbers`.
class RESDB_API point_row {
public:
    // A string of the sweep (owner 0) or of the result at position owner - 1 of the set.
    struct text {
        std::uint64_t owner = 0;
        std::uint64_t member = 0;
        std::string value;
    };

    // The sweep structure's double and int members, in member order.
    std::vector<std::uint64_t> sweep;
    // Each result's slots at its offset (set::get_row_offsets), results in the set's order.
    std::vector<std::uint64_t> values;
    // Per result position: whether the point has a value of it.
    std::vector<std::uint8_t> held;
    // Strings that are not empty, by owner, then member.
    std::vector<text> texts;
    // A number of the result at position owner - 1 that has no slot, as its bits.
    struct number {
        std::uint64_t owner = 0;
        std::uint64_t member = 0;
        std::uint64_t bits = 0;
    };
    // Numbers without a slot that are not 0, by owner, then member.
    std::vector<number> numbers;
};

} // namespace resdbapi
