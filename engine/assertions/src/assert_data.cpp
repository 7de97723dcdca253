/*
 * Sums ageing values over the instance hierarchy and estimates the memory of the accumulator and
 * of a report's data. The estimates add string capacities and a rough cost per map entry to the
 * object's size.
 */
#include "voltaic/assertions/assert_data.h"

namespace voltaic::output {

assert_data::~assert_data() = default;
accumulator::~accumulator() = default;
report_data::~report_data() = default;

namespace {
// A map node beyond its key and value: the tree links and colour.
constexpr std::uint64_t csNodeOverhead = 32;
} // namespace

// Credits the value to the instance and each enclosing one by cutting the name at its last dot. A
// value of 3 for "x1.x2.m1" adds 3 to "x1.x2.m1", "x1.x2" and "x1".
void accumulator::add_contributions(std::string const& assert_name, std::string const& instance,
                                    double value) {
    std::string at = instance;
    for (;;) {
        instance_totals[at] += value;
        auto const dot = at.rfind('.');
        if (dot == std::string::npos)
            break;
        at.erase(dot);
    }
    // Outside the loop, so the depth of the instance does not multiply the total.
    total += value;
    name_totals[assert_name] += value;
}

std::uint64_t accumulator::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + name.capacity() + units.capacity();
    for (auto const* m : {&instance_totals, &name_totals})
        for (auto const& [k, v] : *m)
            bytes += k.capacity() + 16;
    return bytes;
}

std::uint64_t report_data::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + file_name.capacity() + report_name.capacity() +
                          units.capacity() + summary.capacity();
    for (auto const* m : {&instance_values, &assert_totals, &real_params})
        for (auto const& [k, v] : *m)
            bytes += csNodeOverhead + sizeof(k) + k.capacity() + sizeof(v);
    for (auto const& [k, v] : text_params)
        bytes += csNodeOverhead + 2 * sizeof(k) + k.capacity() + v.capacity();
    return bytes;
}

} // namespace voltaic::output
