// Allocation counting for benchmarks: linking allocation_count.cpp into a benchmark program
// replaces the global allocation functions with counting ones (process wide, libraries
// included); allocations() reads the count so far.
//
//   std::uint64_t const before = bench_support::allocations();
//   ... the measured work ...
//   state.counters["allocs"] = static_cast<double>(bench_support::allocations() - before);
#pragma once

#include <cstdint>

namespace bench_support {

[[nodiscard]] std::uint64_t allocations();

} // namespace bench_support
