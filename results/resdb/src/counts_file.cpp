/*
 * Reads a data file's point counts into a map and encodes them in the same layout: the total, the
 * number of entries, then an id and a count per entry.
 */
#include "counts_file.h"

#include "encoding.h"
#include "files.h"

namespace resdbapi::detail {

std::optional<point_counts> read_point_counts(std::string const& path) {
    auto file = input_file::open(path);
    if (!file)
        return std::nullopt;
    reader in = file->make_reader();
    point_counts counts;
    counts.points = in.u64("the point count");
    // An entry is an id and a count of 8 bytes each, hence 16: three entries take 48 bytes.
    std::uint64_t const n = in.count("the count of point counts", 16);
    for (std::uint64_t i = 0; i < n; ++i) {
        id const rid(in.u64("a result id"));
        std::uint64_t const c = in.u64("a point count");
        if (c > counts.points)
            in.fail("result " + rid.to_string() + " has " + std::to_string(c) + " of " +
                    std::to_string(counts.points) + " points");
        // emplace leaves the first count in place and returns false for a repeated id.
        if (!counts.per_result.emplace(rid, c).second)
            in.fail("result " + rid.to_string() + " is counted twice");
    }
    return counts;
}

std::string encode_point_counts(point_counts const& counts) {
    std::string bytes;
    string_out out(bytes);
    writer w(out.stream());
    w.u64(counts.points);
    // The reader takes this as its number of entries, so it must match the loop below.
    w.u64(counts.per_result.size());
    for (auto const& [rid, c] : counts.per_result) {
        w.u64(rid.get_number());
        w.u64(c);
    }
    return bytes;
}

} // namespace resdbapi::detail
