#include "voltaic/output/sweep_point.h"

#include <cstddef>
#include <string>

namespace voltaic::output {

namespace {
// What a text costs beyond its reserved characters (the terminating null and the allocator's
// bookkeeping).
constexpr std::uint64_t csTextOverhead = 16;

// The copy is the rare way: kept out of line, it leaves the comparison without a frame.
[[gnu::noinline]] void copy_text(std::string& to, std::string const& from) {
    to = from;
}

inline void refill_text(std::string& to, std::string const& from) {
    if (to.size() != from.size() || to.compare(from) != 0) [[unlikely]]
        copy_text(to, from);
}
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

void sweep_point::refill(sweep_point const& from) {
    values.resize(from.values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        sweep_value& to = values[i];
        sweep_value const& v = from.values[i];
        refill_text(to.name, v.name);
        refill_text(to.unit, v.unit);
        refill_text(to.text, v.text);
        to.value = v.value;
    }
    id.serial = from.id.serial;
    refill_text(id.name, from.id.name);
    refill_text(id.title, from.id.title);
    id.kind = from.id.kind;
    is_time_point = from.is_time_point;
}

} // namespace voltaic::output
