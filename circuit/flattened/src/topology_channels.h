// The message channels of the topology findings.
#pragma once

#include <osprey/output/proxy.h>

namespace granite::circuit::topology::channels {

osprey::output::proxy const& warn();  // "granite/topology/warn"
osprey::output::proxy const& error(); // "granite/topology/error"

} // namespace granite::circuit::topology::channels
