/*
 * Estimates a point's memory by adding up its sweep record and its records by result id.
 */
#include "resdbapi/result_point.h"

namespace resdbapi {

std::uint64_t result_point::get_mem_usage() const {
    std::uint64_t bytes = sizeof(result_point) + sweep.get_mem_usage();
    for (auto const& [rid, values_of] : values)
        bytes += 8 + values_of.get_mem_usage();
    return bytes;
}

} // namespace resdbapi
