// The message channels the builders report on.
#pragma once

#include <osprey/output/proxy.h>

namespace granite::circuit::ast2hco::channels {

osprey::output::proxy const& error(); // "granite/hco/error"

} // namespace granite::circuit::ast2hco::channels
