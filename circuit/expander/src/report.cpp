/*
 * Gathers results of an expansion: wrapped devices grouped by module and file, and how often each
 * master was removed. The add methods only append or count, so call order matters just for the
 * order of entries within a group. The memory estimate walks these containers and the report's
 * other ones, adding up text capacities and a flat cost per entry.
 */
#include "granite/circuit/expander/report.h"

#include <granite/circuit/flattened/expansion/device.h>

namespace granite::circuit::expansion {

void report::add_instance(device const& d) {
    if (!d.wrapped) {
        return;
    }
    // Devices with the same module and file share one list: module m in file a.va goes under the
    // key "m,a.va", and a second such device is appended there.
    instances[d.hdl_module + "," + d.hdl_file].push_back(
        {d.name, d.hdl_module, d.hdl_file, d.high_map, d.low_map, d.high_set, d.low_set});
}

void report::add_removed_master(std::string const& master) {
    ++removed_masters[master];
    ++removed_total;
}

std::uint64_t report::get_mem_usage() const {
    // Added once per map or set entry on top of its text, which makes the total an estimate.
    constexpr std::uint64_t csNode = 48;
    std::uint64_t bytes = sizeof(*this);
    for (auto const& [name, m] : mismatches) {
        bytes += csNode + name.capacity() + m.suffix.capacity();
        for (auto const& v : m.variables) {
            bytes += csNode + v.capacity();
        }
    }
    for (auto const& p : snd_parameters) {
        bytes += csNode + p.capacity();
    }
    for (auto const& [master, count] : device_counts) {
        bytes += csNode + master.capacity();
    }
    for (auto const& [master, count] : removed_masters) {
        bytes += csNode + master.capacity();
    }
    for (auto const& [key, values] : aged_values) {
        bytes += csNode + key.capacity();
        for (auto const& [param, pair] : values) {
            bytes += csNode + param.capacity();
        }
    }
    for (auto const& [key, list] : instances) {
        bytes += csNode + key.capacity();
        for (auto const& e : list) {
            bytes += sizeof(e) + e.name.capacity() + e.module.capacity() + e.file.capacity();
            for (auto const* map : {&e.high_map, &e.low_map}) {
                for (auto const& [k, v] : *map) {
                    bytes += csNode + k.capacity() + v.capacity();
                }
            }
            for (auto const* set : {&e.high_set, &e.low_set}) {
                for (auto const& k : *set) {
                    bytes += csNode + k.capacity();
                }
            }
        }
    }
    return bytes;
}

} // namespace granite::circuit::expansion
