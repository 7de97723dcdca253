/*
 * Keeps a table of named nodes, with ground fixed at index 0, and the devices attached to them.
 * node_map leads from a name to its record and node_names from an index to the name, and the two
 * must stay the same size. Deleting a node shifts the names behind it, so update_index has to run
 * before stored indexes are used again.
 */
#include "voltaic/circuit/nodes.h"

#include "granite/circuit/flattened/device.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace voltaic::solver {

namespace {

char const* const csGround = "0";

void warn_ground() {
    std::cout << "WARNING! Cannot delete ground node" << std::endl;
}

} // namespace

void single_node::attach_device(granite::circuit::device* device) {
    if (device == nullptr)
        return;
    // Devices are told apart by name, so a second object with a known name is ignored. The
    // pointers are not owned here.
    auto const& name = device->get_name();
    bool known = std::any_of(devices.begin(), devices.end(),
                             [&](auto const* d) { return d->get_name() == name; });
    if (!known)
        devices.push_back(device);
}

nodes::nodes() {
    node_map.emplace(csGround, std::make_unique<single_node>(0));
    node_names.emplace_back(csGround);
}

nodes::~nodes() = default;

std::uint64_t nodes::find_node(std::string const& name) const {
    auto it = node_map.find(name);
    // 0 stands for ground as well as for an unknown name.
    return it == node_map.end() ? 0 : it->second->index;
}

std::uint64_t nodes::get_node(std::string const& name) {
    if (name == csGround)
        return 0;
    if (auto it = node_map.find(name); it != node_map.end())
        return it->second->index;
    std::uint64_t index = node_map.size();
    node_map.emplace(name, std::make_unique<single_node>(index));
    node_names.push_back(name);
    return index;
}

void nodes::delete_node(std::uint64_t index) {
    if (index == 0) {
        warn_ground();
        return;
    }
    if (index >= node_map.size())
        return;
    // Goes by the position in node_names and not by the stored index, so deletions by index may
    // follow one another without update_index, provided the caller counts in shifted positions.
    std::string const name = node_names.at(index);
    node_map.erase(name);
    node_names.erase(node_names.begin() + static_cast<std::ptrdiff_t>(index));
}

void nodes::delete_node(std::string const& name) {
    if (name == csGround) {
        warn_ground();
        return;
    }
    auto it = node_map.find(name);
    if (it == node_map.end()) {
        std::cout << "WARNING! node " << name << " not found for deleting" << std::endl;
        return;
    }
    // The name at the node's stored index goes, so the indexes must be current.
    std::uint64_t index = it->second->index;
    if (index >= node_names.size())
        throw std::out_of_range("voltaic::solver::nodes: stale node index");
    node_map.erase(it);
    node_names.erase(node_names.begin() + static_cast<std::ptrdiff_t>(index));
}

void nodes::update_index() {
    // With names 0, a, b, c, deleting a leaves b and c storing 2 and 3 though they now sit at 1
    // and 2; this brings the records back in line.
    for (std::uint64_t i = 0; i < node_map.size() && i < node_names.size(); ++i)
        node_map.at(node_names[i])->index = i;
}

// Skips ground and appends without clearing, so a second call adds the same nodes again.
void nodes::create_kcl_nodelist() {
    for (std::uint64_t i = 1; i < node_map.size(); ++i) {
        auto const& rec = *node_map.at(node_names.at(i));
        if ((rec.flags & single_node::flag_kcl) && !(rec.flags & single_node::flag_excluded))
            kcl_nodes.push_back(static_cast<std::uint32_t>(i));
    }
}

void nodes::attach_device(std::uint64_t index, granite::circuit::device* device) {
    if (device == nullptr || index >= node_names.size())
        return;
    node_map.at(node_names[index])->attach_device(device);
}

void nodes::print_node_link_list() const {
    for (std::uint64_t i = 1; i < node_map.size(); ++i) {
        auto const& name = node_names.at(i);
        std::cout << "Node: " << name << std::endl;
        std::cout << "Devices connected: ";
        for (auto const* d : node_map.at(name)->devices)
            std::cout << d->get_name() << ' ';
        std::cout << std::endl;
    }
}

// Ground is included here, unlike in print_node_link_list. The sets sort by name, so index order
// is lost.
std::set<std::pair<std::string, std::set<std::string>>> nodes::get_node_map() const {
    std::set<std::pair<std::string, std::set<std::string>>> out;
    for (std::uint64_t i = 0; i < node_map.size(); ++i) {
        auto const& name = node_names.at(i);
        std::set<std::string> devices;
        for (auto const* d : node_map.at(name)->devices)
            devices.emplace(d->get_name());
        out.emplace(name, std::move(devices));
    }
    return out;
}

} // namespace voltaic::solver
