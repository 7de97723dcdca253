// Whether a result has values to read. A result of a set that never received a point has
// neither values in memory nor a data file; its data would be empty, so the converters skip
// building it and treat the result as one of no points.
#pragma once

#include <resdbapi/result.h>
#include <resdbapi/set.h>

namespace resdb2xxx::detail {

inline bool holds_values(resdbapi::result const& r) {
    if (r.has_data() || r.get_mem_data() != nullptr)
        return true;
    resdbapi::set const* s = r.get_set();
    return s != nullptr && r.get_data_file_index() < s->get_data_files().size();
}

} // namespace resdb2xxx::detail
