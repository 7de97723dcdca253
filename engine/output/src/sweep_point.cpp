#include "voltaic/output/sweep_point.h"

namespace voltaic::output {

namespace {
// What a text costs beyond its reserved characters (the terminating null and the allocator's
// bookkeeping).
constexpr std::uint64_t csTextOverhead = 16;
} // namespace

sweep_point::sweep_point(output_id const& stream, std::uint64_t count)
    : values(count), id(stream) {}

std::uint64_t sweep_point::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + values.capacity() * sizeof(sweep_value);
    for (auto const& v : values)
        bytes += v.name.capacity() + v.unit.capacity() + v.text.capacity() + 3 * csTextOverhead;
    bytes += id.name.capacity() + id.title.capacity() + 2 * csTextOverhead;
    return bytes;
}

} // namespace voltaic::output
