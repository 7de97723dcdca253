/*
 * Partitions a hypergraph through a table of function pointers taken from a companion library that
 * is loaded at run time. The constructors fetch the table, create a handle and configure it;
 * handle and table then live together in the holder. An empty holder is the sign of a failed
 * start, and set_seed and part test it before they use the table.
 */
#include "voltaic/matrix/partitioner_zoltan.h"

#include "zoltan_calls.h"

#include <osprey/platform/dynamic_library.h>

#include <cstring>
#include <mutex>
#include <string>

#ifndef VOLTAIC_ZOLTAN_COMPANION
#error "VOLTAIC_ZOLTAN_COMPANION must name the Zoltan companion library's file"
#endif

namespace voltaic::matrix {

namespace {

// The companion's table, loaded from beside this library on first use and kept for the rest of
// the process; null when it cannot be loaded (the partitioner is then not ready, as when MPI
// does not start).
const zoltan_detail::calls* companion() {
    static const zoltan_detail::calls* table = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        auto* self = &companion;
        // The address of a function in this library is the starting point for finding the
        // companion. memcpy carries the bits between function and object pointers, which
        // static_cast cannot do.
        const void* address = nullptr;
        std::memcpy(&address, &self, sizeof address);
        std::string error;
        void* entry = osprey::platform::companion_entry(address, VOLTAIC_ZOLTAN_COMPANION,
                                                        zoltan_detail::csEntryName, error);
        // A failed load is final: call_once counts this return as completion, so later calls get
        // null without another attempt.
        if (entry == nullptr)
            return;
        zoltan_detail::entry_function get = nullptr;
        std::memcpy(&get, &entry, sizeof get);
        table = get();
    });
    return table;
}

} // namespace

struct partitioner_zoltan::zoltan_holder {
    const zoltan_detail::calls* calls = nullptr;
    void* zz = nullptr;
    // Relies on calls being set before zz, as start does.
    ~zoltan_holder() {
        if (zz != nullptr)
            calls->destroy(zz);
    }
};

bool partitioner_zoltan::start() {
    const zoltan_detail::calls* calls = companion();
    if (calls == nullptr)
        return false;
    auto h = std::make_unique<zoltan_holder>();
    h->calls = calls;
    h->zz = calls->create();
    if (h->zz == nullptr)
        return false;
    holder = std::move(h);
    return true;
}

partitioner_zoltan::partitioner_zoltan(int parts) : partitioner(parts) {
    if (start())
        holder->calls->configure(holder->zz, parts, nullptr);
}

partitioner_zoltan::partitioner_zoltan(
    int parts, const std::string& remap, const std::string& imbalance_tol,
    const std::string& coarsening_method, const std::string& coarsepartition_method,
    const std::string& refinement_quality, const std::string& edge_weight_operation,
    const std::string& add_obj_weight, const std::string& cut_objective,
    const std::string& edge_size_threshold)
    : partitioner(parts) {
    // Borrows the addresses of the caller's strings, so it is valid only during this constructor.
    // The entries are positional and must keep the field order of tuning.
    const zoltan_detail::tuning t = {&remap,
                                     &imbalance_tol,
                                     &coarsening_method,
                                     &coarsepartition_method,
                                     &refinement_quality,
                                     &edge_weight_operation,
                                     &add_obj_weight,
                                     &cut_objective,
                                     &edge_size_threshold};
    if (start())
        holder->calls->configure(holder->zz, parts, &t);
}

partitioner_zoltan::~partitioner_zoltan() = default;

void partitioner_zoltan::set_seed(int seed) {
    if (holder)
        holder->calls->set_param(holder->zz, "SEED", std::to_string(seed).c_str());
}

bool partitioner_zoltan::part(std::vector<int>& parts) {
    if (!holder || graph == nullptr)
        return false;
    return holder->calls->part(holder->zz, graph, num_parts, parts);
}

std::uint64_t partitioner_zoltan::get_mem_usage() const {
    // The table can be loaded although the holder is empty, since create may fail after a good
    // load.
    const zoltan_detail::calls* calls = holder ? holder->calls : companion();
    return (calls != nullptr ? calls->memory_usage() : 0) + sizeof(*this);
}

} // namespace voltaic::matrix
