// The per-circuit half of the device registry: the circuit's containers and device groups.
#include "granite/circuit/flattened/devices.h"

#include <osprey/mem_info.h>

#include <atomic>

namespace granite::circuit {

// The returned container stays owned by containers_. An unregistered type gets the fallback
// container but no entry under its own name, so each call for it repeats the factory search. A
// newly made container joins the groups only at the next update_device_groups.
devices_impl::container_base* devices::find_container(std::string const& type) {
    auto const found = containers_.find(type);
    if (found != containers_.end()) {
        return found->second.get();
    }
    auto factory = csFactoryMap.find(type);
    // Loading the name may register a factory, hence the second search.
    if (factory == csFactoryMap.end() && load_name(type)) {
        factory = csFactoryMap.find(type);
    }
    if (factory != csFactoryMap.end()) {
        std::unique_ptr<devices_impl::container_base> created = factory->second->create_container();
        return containers_.emplace(type, std::move(created)).first->second.get();
    }
    // Ends the recursion below: if even the fallback type has no factory, the result is null.
    if (type == csFallbackType) {
        return nullptr;
    }
    // Every unregistered type lands in the one fallback container, under its own key.
    return find_container(csFallbackType);
}

devices_impl::container_base::device_map devices::optimize_devices() {
    devices_impl::container_base::device_map moved;
    for (auto const& entry : containers_) {
        devices_impl::container_base::device_map const one = entry.second->optimize_devices();
        // insert keeps the entry already present, so for a key reported by two containers the
        // first one wins.
        moved.insert(one.begin(), one.end());
    }
    return moved;
}

// Must run again after containers are added, as the groups hold plain pointers to those that exist
// now. Rebuilding invalidates the lists handed out by find_group.
void devices::update_device_groups() {
    // Process-wide, so that a registry built where a destroyed one lived gets a stamp of its own.
    static std::atomic<std::uint64_t> last_stamp{0};
    // Each rebuild takes a new number, starting at 1, so a changed stamp shows that earlier lists
    // are out of date.
    groups_stamp_ = ++last_stamp;
    group_table_.clear();
    for (auto const& [group, types] : expand_device_groups()) {
        for (std::string const& type : types) {
            auto const found = containers_.find(type);
            // Types without a container are left out: a group of r and c where only r exists gets
            // one entry. A group with no containers at all gets no entry, so find_group returns
            // null for it.
            if (found != containers_.end()) {
                group_table_[group].emplace_back(type, found->second.get());
            }
        }
    }
}

// Reaches containers through the group of all devices, so one created since the last
// update_device_groups is not searched.
devices_impl::container_base::device_map devices::remove_devices(std::set<id> const& ids) {
    devices_impl::container_base::device_map moved;
    auto const found = group_table_.find(csAllDevices);
    if (found == group_table_.end()) {
        return moved;
    }
    for (group_entry const& entry : found->second) {
        // merge moves the nodes over without copying them; a key already present in moved keeps
        // its first value.
        moved.merge(entry.second->remove_devices(ids));
    }
    return moved;
}

std::vector<devices::group_entry> const* devices::find_group(std::string const& group) const {
    auto const found = group_table_.find(group);
    return found == group_table_.end() ? nullptr : &found->second;
}

// Looks for the exact type and neither creates a container nor turns to the fallback one.
void devices::foreach_of(std::string const& type, device_visitor& visitor) {
    auto const found = containers_.find(type);
    if (found != containers_.end()) {
        found->second->foreach (type, visitor);
    }
}

void devices::foreach_group(std::string const& group, device_visitor& visitor) {
    foreach_entries(find_group(group), visitor);
}

void devices::foreach_group(std::string const& group, device_const_visitor& visitor) const {
    auto const found = group_table_.find(group);
    if (found == group_table_.end()) {
        return;
    }
    for (group_entry const& entry : found->second) {
        // The entry is const but the container it points to is not; as_const is what selects the
        // const walk.
        std::as_const(*entry.second).foreach (entry.first, visitor);
    }
}

void devices::parallel_foreach_group(std::string const& group, device_visitor& visitor) {
    parallel_foreach_entries(find_group(group), visitor);
}

void devices::foreach_entries(std::vector<group_entry> const* entries, device_visitor& visitor) {
    // Null stands for an unknown or empty group, so the result of find_group can be passed
    // straight in.
    if (entries == nullptr) {
        return;
    }
    for (group_entry const& entry : *entries) {
        entry.second->foreach (entry.first, visitor);
    }
}

void devices::parallel_foreach_entries(std::vector<group_entry> const* entries,
                                       device_visitor& visitor) {
    if (entries == nullptr) {
        return;
    }
    // This loop takes the containers one after another in group order; any parallel work happens
    // inside each container's own call.
    for (group_entry const& entry : *entries) {
        entry.second->parallel_foreach(entry.first, visitor);
    }
}

// Adds an estimate to what the report already holds. Containers report themselves once, through
// containers_; the groups count only their lists and names, so a container in several groups is
// not counted twice.
void devices::extract_mem_usage(osprey::mem_info& report) const {
    std::uint64_t bytes = registry_mem_usage();
    for (auto const& [type, container] : containers_) {
        bytes += type.capacity() + 32;
    }
    for (auto const& [group, entries] : group_table_) {
        // A group whose name has capacity 15 and whose list has room for 4 entries adds 15 + 32 +
        // 4 * sizeof(group_entry); unused list slots count too.
        bytes += group.capacity() + 32 + entries.capacity() * sizeof(group_entry);
        for (group_entry const& entry : entries) {
            bytes += entry.first.capacity();
        }
    }
    report.size += bytes;
    for (auto const& entry : containers_) {
        entry.second->extract_mem_usage(report);
    }
    // Shared parameters belong to no single container, so they are added under a member of their
    // own.
    report.get_member("shared_param").size += shared_params_.get_mem_usage();
}

} // namespace granite::circuit
