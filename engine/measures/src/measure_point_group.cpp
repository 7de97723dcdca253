/*
 * Defines a destructor and a watch_fill that accepts a watch and does nothing with it.
 */
#include "voltaic/measures/measure_point_group.h"

namespace voltaic::output {

measure_point_group::~measure_point_group() = default;

void measure_point_group::watch_fill(std::shared_ptr<node_voltage_watch> const& watch) {
    static_cast<void>(watch);
}

} // namespace voltaic::output
