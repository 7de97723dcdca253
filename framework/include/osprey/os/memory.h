// The run's memory checkpoint: where a phase of a run ends, its freed pages go back.
#pragma once

#include "osprey/export.h"

namespace osprey::os {

// A phase boundary of a run where large blocks were just freed and the next phase takes fresh
// pages: the heap's whole free pages go back to the system, so that the new pages replace them
// in the resident set instead of adding to it. Called only where the memory benchmark
// (bench/memory/trim_bench.sh) shows that it lowers the run's peak: every call walks the heap,
// and pages the heap takes back before the peak come back as faults and buy nothing. Does
// nothing where the C library has no such call.
OSPREY_API void memory_checkpoint();

} // namespace osprey::os
