/*
 * Gives the request selectors their out-of-line destructors, estimates the memory a variable
 * request holds, and qualifies measure names by scope.
 */
#include "voltaic/output/selector_records.h"

namespace voltaic::output {

variable_selector::~variable_selector() = default;

std::uint64_t variable_selector::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this);
    for (auto const* names : {&parameters, &pin_currents, &noise_voltages, &noise_currents})
        for (auto const& n : *names)
            bytes += n.capacity() + sizeof(void*);
    return bytes;
}

node_selector::~node_selector() = default;
pin_selector::~pin_selector() = default;
power_selector::~power_selector() = default;
device_selector::~device_selector() = default;

std::string measure_scope::build_unique_measure_name(std::string const& measure) const {
    // Outside the top scope the name keeps equal measures apart: m in scope x1 becomes x1.m.
    return type == evTop ? measure : name + "." + measure;
}

} // namespace voltaic::output
