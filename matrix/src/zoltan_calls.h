// Private: what the Zoltan partitioner needs of Zoltan and MPI, served by the companion library
// libvoltaic_matrix_zoltan. The matrix library loads it the first time a partitioner starts:
// Zoltan brings MPI, Scotch and their run-time components, whose loading and binding were a
// tenth of the start of every run, and only runs that partition a matrix need them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace voltaic::matrix {
class hypergraph;
}

namespace voltaic::matrix::zoltan_detail {

// The tuning texts of the nine-text constructor, in its order; null for the fixed defaults.
using tuning = std::array<const std::string*, 9>;

struct calls {
    // Starts MPI (once per process, as a singleton without launcher) and Zoltan and makes a
    // handle; null when either fails.
    void* (*create)();
    void (*destroy)(void* zz);
    // Sets the method's parameters for parts parts (t null: the engine's fixed set).
    void (*configure)(void* zz, int parts, const tuning* t);
    void (*set_param)(void* zz, const char* name, const char* value);
    // Parts of every vertex of graph in 0..num_parts-1 into parts; false on any failure.
    bool (*part)(void* zz, hypergraph* graph, int num_parts, std::vector<int>& parts);
    // Zoltan's total memory in use.
    std::uint64_t (*memory_usage)();
};

// The companion's entry: its table of calls.
using entry_function = const calls* (*)();
inline constexpr const char* csEntryName = "voltaic_matrix_zoltan_calls";

} // namespace voltaic::matrix::zoltan_detail
