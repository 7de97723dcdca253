// The message channels the flattened circuit library sends on.
#pragma once

#include <osprey/output/proxy.h>

namespace granite::circuit::channels {

// "granite/expander/warn": the model parameter warnings, beside the expander's own.
osprey::output::proxy const& expander_warn();

} // namespace granite::circuit::channels
