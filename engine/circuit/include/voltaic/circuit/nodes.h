// A named node list: nodes numbered by name with the ground node "0" fixed at index 0, the
// devices attached to each node, and the list of nodes for current-law (KCL) checks derived
// from two flags per node. A self-contained list of the library's interface; the solver
// circuit keeps its own node tables.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace granite::circuit {
class device;
}

namespace voltaic::solver {

class VOLTAIC_SOLVER_API single_node {
public:
    // Flag values the user of the list sets.
    static constexpr std::uint32_t flag_excluded = 1;
    static constexpr std::uint32_t flag_kcl = 2;

    single_node() = default;
    explicit single_node(std::uint64_t i) : index(i) {}

    // Appends the device unless it is null or a device of that name is attached already.
    void attach_device(granite::circuit::device* device);

    std::uint32_t flags = 0;
    std::vector<granite::circuit::device*> devices; // not owned
    std::uint64_t index = 0;
};

class VOLTAIC_SOLVER_API nodes {
public:
    nodes();
    nodes(nodes const&) = delete;
    nodes& operator=(nodes const&) = delete;
    virtual ~nodes();

    // The node's index; 0 (ground's) for a name not in the list.
    [[nodiscard]] std::uint64_t find_node(std::string const& name) const;
    // The node's index, adding a new name at the next index.
    std::uint64_t get_node(std::string const& name);
    // Removes a node; later nodes keep their stored indexes until update_index. Ground is
    // refused with a warning line, an unknown name gets a not-found line (standard output).
    void delete_node(std::uint64_t index);
    void delete_node(std::string const& name);
    // Gives every node the index of its position again.
    void update_index();
    // Appends every node (ground excluded) whose flags are flag_kcl without flag_excluded;
    // the list is not cleared first.
    void create_kcl_nodelist();
    // Attaches a device to the node at an index; nothing for null or an index out of range.
    void attach_device(std::uint64_t index, granite::circuit::device* device);
    // "Node: <name>" and "Devices connected: <names>" per node but ground, on standard output.
    void print_node_link_list() const;
    // (node name, names of its devices) for every node, ground included.
    [[nodiscard]] std::set<std::pair<std::string, std::set<std::string>>> get_node_map() const;

    std::map<std::string, std::unique_ptr<single_node>> node_map;
    std::vector<std::string> node_names; // by index
    std::vector<std::uint32_t> kcl_nodes;
};

} // namespace voltaic::solver
