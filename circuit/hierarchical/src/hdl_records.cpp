/*
 * Clears, copies and measures the small HDL records. For a paramset, copy_data carries the
 * contents without the keys, and clone adds key and file_key; connect rules have the full copy
 * only.
 */
#include "granite/circuit/hierarchical/hdl_records.h"

namespace granite::circuit::hierarchy {

hdl_paramset::~hdl_paramset() = default;

void hdl_paramset::clear() {
    name.clear();
    module.clear();
    key.clear();
    file.clear();
}

// The target keeps its own key and file_key, which suits copying contents into a record already
// filed under another key.
void hdl_paramset::copy_data(hdl_paramset const& other) {
    name = other.name;
    module = other.module;
    file = other.file;
}

void hdl_paramset::clone(hdl_paramset const& other) {
    copy_data(other);
    key = other.key;
    file_key = other.file_key;
}

hdl_connect_rules::~hdl_connect_rules() = default;

void hdl_connect_rules::clear() {
    name.clear();
    key.clear();
    file.clear();
}

// Copying a record onto itself needs no guard, as string self-assignment leaves the value
// unchanged.
void hdl_connect_rules::clone(hdl_connect_rules const& other) {
    name = other.name;
    key = other.key;
    file = other.file;
    file_key = other.file_key;
}

hdl_connect_module::~hdl_connect_module() = default;
hdl_control::~hdl_control() = default;
hdl_dummy_sim_interface::~hdl_dummy_sim_interface() = default;

// An estimate from string capacities and a flat amount for each list or map entry.
std::uint64_t hdl_control::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + name.capacity() + instance.capacity() +
                          default_high.capacity() + default_low.capacity() +
                          digital_wrapper.capacity();
    for (auto const* list : {&high_set, &low_set}) {
        for (auto const& net : *list) {
            bytes += net.capacity() + 24; // list node
        }
    }
    for (auto const* map : {&high_map, &low_map}) {
        for (auto const& [entry, value] : *map) {
            bytes += entry.capacity() + value.capacity() + 16;
        }
    }
    return bytes;
}

} // namespace granite::circuit::hierarchy
