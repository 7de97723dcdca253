// The "num_points" record of a data file: the point count, then (result id, points holding a
// value of it) entries in ascending id order.
#pragma once

#include "resdbapi/id.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace resdbapi::detail {

struct point_counts {
    std::uint64_t points = 0;
    std::map<id, std::uint64_t> per_result;
};

// The counts of the file, or nothing when it is missing; corrupt_file for a record the file
// cannot hold or that counts more points of a result than points in all.
[[nodiscard]] std::optional<point_counts> read_point_counts(std::string const& path);
[[nodiscard]] std::string encode_point_counts(point_counts const& counts);

} // namespace resdbapi::detail
