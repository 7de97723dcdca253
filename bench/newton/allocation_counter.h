// Every allocation of the process is counted, so a benchmark can report how many a piece of
// work makes (the Newton iterations aim at none once their first pass has sized everything).
#pragma once

#include <cstdint>

namespace bench_allocations {

// Allocations through operator new since the program started.
std::uint64_t count();

} // namespace bench_allocations
