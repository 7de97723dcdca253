// The message channels of the hierarchical circuit database.
#pragma once

#include <osprey/output/proxy.h>

namespace granite::circuit::hierarchy::channels {

osprey::output::proxy const& error(); // "granite/hco/error"
osprey::output::proxy const& warn();  // "granite/hco/warn"

} // namespace granite::circuit::hierarchy::channels
