#include "granite/circuit/topology/graph.h"

#include "granite/circuit/device.h"
#include "granite/circuit/exceptions.h"
#include "id_table.h"

#include <boost/graph/adjacency_list.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace granite::circuit::topology {

// Vertices in a list, so descriptors survive removals; each vertex's edges in a vector,
// which keeps their order through erasures and is compact for the usual two or three pins.
using adjacency_type = boost::adjacency_list<boost::vecS, boost::listS, boost::undirectedS,
                                             td_vertex_properties, td_edge_properties>;
using vertex_type = adjacency_type::vertex_descriptor;
using edge_type = adjacency_type::edge_descriptor;

using vertex_map = circuit::detail::id_table<vertex_type>;

// The keys of a vertex map in identity order.
std::vector<circuit::id> identity_order(vertex_map const& map)
{
    std::vector<circuit::id> keys;
    keys.reserve(map.size());
    map.for_each([&keys](circuit::id const& key, vertex_type) { keys.push_back(key); });
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The keys of a vertex map in name order. Sorting a million interned names compares
// through two pointers each time, so every entry carries a copy of its name's first bytes
// and only names equal that far are compared in full.
std::vector<circuit::id> name_order(vertex_map const& map)
{
    static constexpr std::size_t csPrefix = 24;
    struct keyed {
        std::array<unsigned char, csPrefix> prefix; // zero-padded
        circuit::id value;
    };
    std::vector<keyed> keys;
    keys.reserve(map.size());
    map.for_each([&keys](circuit::id const& key, vertex_type) {
        keyed k{};
        std::string const& name = key.get_name();
        std::memcpy(k.prefix.data(), name.data(), std::min(name.size(), csPrefix));
        k.value = key;
        keys.push_back(k);
    });
    circuit::id::less_than_value_type const by_name;
    std::sort(keys.begin(), keys.end(), [&by_name](keyed const& a, keyed const& b) {
        // The first differing byte decides, a padding zero ordering a shorter name first;
        // names without a name pointer have empty prefixes and fall through.
        int const order = std::memcmp(a.prefix.data(), b.prefix.data(), csPrefix);
        return order != 0 ? order < 0 : by_name(a.value, b.value);
    });
    std::vector<circuit::id> ids;
    ids.reserve(keys.size());
    for (keyed const& k : keys) {
        ids.push_back(k.value);
    }
    return ids;
}

// A sorted list fills the set from its end, which takes no search.
graph::id_set as_set(std::vector<circuit::id> const& sorted)
{
    graph::id_set ids;
    for (circuit::id const& i : sorted) {
        ids.insert(ids.end(), i);
    }
    return ids;
}

struct graph::impl {
    adjacency_type adjacency;
    // Hashed, so that filling a million-device graph stays cheap; the few walks that need
    // identity order sort the keys.
    vertex_map devices;
    vertex_map nets;
    std::set<circuit::id> grounds; // nets named "0", in identity order
    // The name-ordered listings, valid while the flags are set; every change of the devices
    // (nets) clears its flag.
    std::vector<circuit::id> devices_by_name;
    std::vector<circuit::id> nets_by_name;
    bool devices_listed = false;
    bool nets_listed = false;

    // The pointers are valid until the next insertion into or erasure from that map.
    [[nodiscard]] vertex_type const* find_device(circuit::id const& device_id) const
    {
        return devices.find(device_id);
    }
    [[nodiscard]] vertex_type const* find_net(circuit::id const& net_id) const
    {
        return nets.find(net_id);
    }

    vertex_type make_net(circuit::id const& net_id)
    {
        td_vertex_properties props;
        props.id = net_id;
        props.type = net_vertex;
        vertex_type const v = boost::add_vertex(props, adjacency);
        *nets.try_emplace(net_id).first = v;
        nets_listed = false;
        if (net_id.get_name() == "0") {
            grounds.insert(net_id);
        }
        return v;
    }

    // Removes the vertex and its edges. With orphans, every neighbour that this leaves
    // without edges goes too; such a neighbour has no edges left, so the cascade ends there.
    void remove_vertex(vertex_type v, bool orphans)
    {
        std::vector<vertex_type> neighbours;
        if (orphans) {
            for (auto [e, end] = boost::out_edges(v, adjacency); e != end; ++e) {
                neighbours.push_back(boost::target(*e, adjacency));
            }
            std::sort(neighbours.begin(), neighbours.end(), std::less<vertex_type>());
            neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
        }
        boost::clear_vertex(v, adjacency);
        drop_vertex(v);
        for (vertex_type const n : neighbours) {
            if (boost::out_degree(n, adjacency) == 0) {
                drop_vertex(n);
            }
        }
    }

    // Removes a vertex that has no edges.
    void drop_vertex(vertex_type v)
    {
        td_vertex_properties const& props = adjacency[v];
        if (props.type == net_vertex) {
            nets.erase(props.id);
            grounds.erase(props.id);
            nets_listed = false;
        } else {
            devices.erase(props.id);
            devices_listed = false;
        }
        boost::remove_vertex(v, adjacency);
    }
};

graph::graph() : impl_(std::make_unique<impl>()) {}

graph::~graph() = default;

bool graph::add_device(circuit::id const& device_id, circuit::device* circuit_device)
{
    auto const [slot, added] = impl_->devices.try_emplace(device_id);
    if (!added) {
        return false;
    }
    td_vertex_properties props;
    props.id = device_id;
    props.type = device_vertex;
    props.device = circuit_device;
    *slot = boost::add_vertex(props, impl_->adjacency);
    impl_->devices_listed = false;
    return true;
}

bool graph::add_net(circuit::id const& net_id)
{
    if (impl_->nets.contains(net_id)) {
        return false;
    }
    impl_->make_net(net_id);
    return true;
}

bool graph::add_connection(circuit::id const& device_id, std::string const& pin,
                           circuit::id const& net_id, bool create_net)
{
    vertex_type const* const d = impl_->find_device(device_id);
    if (d == nullptr) {
        return false;
    }
    vertex_type const* n = impl_->find_net(net_id);
    vertex_type created{};
    if (n == nullptr) {
        if (!create_net) {
            return false;
        }
        created = impl_->make_net(net_id);
        n = &created;
    }
    boost::add_edge(*d, *n, td_edge_properties{pin}, impl_->adjacency);
    return true;
}

bool graph::remove_connection(circuit::id const& device_id, std::string const& pin,
                              circuit::id const& net_id, bool remove_orphans)
{
    vertex_type const* const d = impl_->find_device(device_id);
    vertex_type const* const n = impl_->find_net(net_id);
    if (d == nullptr || n == nullptr) {
        return false;
    }
    vertex_type const dv = *d;
    vertex_type const nv = *n;
    adjacency_type& g = impl_->adjacency;
    for (auto [e, end] = boost::out_edges(dv, g); e != end; ++e) {
        if (boost::target(*e, g) == nv && g[*e].pin == pin) {
            boost::remove_edge(*e, g);
            break;
        }
    }
    if (remove_orphans) {
        if (boost::out_degree(dv, g) == 0) {
            impl_->drop_vertex(dv);
        }
        if (boost::out_degree(nv, g) == 0) {
            impl_->drop_vertex(nv);
        }
    }
    return true;
}

std::uint64_t graph::remove_connections(std::vector<removal> const& removals,
                                        bool remove_orphans)
{
    adjacency_type& g = impl_->adjacency;
    // An edge is known by its property's address, which stays put while the edge lists
    // around it are compacted.
    std::unordered_set<void const*> chosen;
    std::vector<vertex_type> devices;
    std::vector<vertex_type> nets;
    std::uint64_t known = 0;
    for (removal const& r : removals) {
        vertex_type const* const d = impl_->find_device(r.device);
        vertex_type const* const n = impl_->find_net(r.net);
        if (d == nullptr || n == nullptr) {
            continue;
        }
        ++known;
        devices.push_back(*d);
        nets.push_back(*n);
        // The first edge in the device's order not already taken by an earlier removal, as
        // the removals one at a time would find it.
        for (auto [e, end] = boost::out_edges(*d, g); e != end; ++e) {
            if (boost::target(*e, g) == *n && g[*e].pin == r.pin &&
                chosen.insert(e->get_property()).second) {
                break;
            }
        }
    }
    auto const unique = [](std::vector<vertex_type>& v) {
        std::sort(v.begin(), v.end(), std::less<vertex_type>());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    unique(devices);
    unique(nets);
    if (!chosen.empty()) {
        for (vertex_type const n : nets) {
            boost::remove_out_edge_if(
                n, [&chosen](edge_type const& e) { return chosen.count(e.get_property()) != 0; },
                g);
        }
    }
    // A vertex left without edges would have gone at the last removal naming it, since only
    // removals naming it take its edges.
    if (remove_orphans) {
        for (vertex_type const d : devices) {
            if (boost::out_degree(d, g) == 0) {
                impl_->drop_vertex(d);
            }
        }
        for (vertex_type const n : nets) {
            if (boost::out_degree(n, g) == 0) {
                impl_->drop_vertex(n);
            }
        }
    }
    return known;
}

bool graph::remove_device(circuit::id const& device_id, bool remove_orphans)
{
    vertex_type const* const d = impl_->find_device(device_id);
    if (d == nullptr) {
        return false;
    }
    impl_->remove_vertex(*d, remove_orphans);
    return true;
}

bool graph::remove_net(circuit::id const& net_id, bool remove_orphans)
{
    vertex_type const* const n = impl_->find_net(net_id);
    if (n == nullptr) {
        return false;
    }
    impl_->remove_vertex(*n, remove_orphans);
    return true;
}

net graph::find_net(circuit::id const& net_id) const
{
    vertex_type const* const n = impl_->find_net(net_id);
    if (n == nullptr) {
        throw invalid_net(net_id);
    }
    return net(net_id, circuit::id(), this, impl_->adjacency[*n].not_dangling);
}

device graph::find_device(circuit::id const& device_id) const
{
    vertex_type const* const d = impl_->find_device(device_id);
    if (d == nullptr) {
        throw invalid_device(device_id);
    }
    return device(device_id, circuit::id(), this, impl_->adjacency[*d].device);
}

bool graph::has_net(circuit::id const& net_id) const
{
    return impl_->find_net(net_id) != nullptr;
}

bool graph::has_device(circuit::id const& device_id) const
{
    return impl_->find_device(device_id) != nullptr;
}

bool graph::set_not_dangling(circuit::id const& net_id)
{
    vertex_type const* const n = impl_->find_net(net_id);
    vertex_type const v = n != nullptr ? *n : impl_->make_net(net_id);
    impl_->adjacency[v].not_dangling = true;
    return true;
}

void graph::update_device_ptr(circuit::id const& device_id, circuit::device* circuit_device)
{
    vertex_type const* const d = impl_->find_device(device_id);
    if (d != nullptr) {
        impl_->adjacency[*d].device = circuit_device;
    }
}

void graph::update_device_mapping(std::map<circuit::device*, circuit::device*> const& mapping)
{
    if (mapping.empty()) {
        return;
    }
    impl_->devices.for_each([this, &mapping](circuit::id const&, vertex_type v) {
        circuit::device*& stored = impl_->adjacency[v].device;
        auto const moved = mapping.find(stored);
        if (moved != mapping.end()) {
            stored = moved->second;
        }
    });
}

graph::id_set graph::get_net_ids() const
{
    return as_set(net_ids_by_name());
}

graph::id_set graph::get_device_ids() const
{
    return as_set(device_ids_by_name());
}

std::vector<circuit::id> const& graph::net_ids_by_name() const
{
    if (!impl_->nets_listed) {
        impl_->nets_by_name = name_order(impl_->nets);
        impl_->nets_listed = true;
    }
    return impl_->nets_by_name;
}

std::vector<circuit::id> const& graph::device_ids_by_name() const
{
    if (!impl_->devices_listed) {
        impl_->devices_by_name = name_order(impl_->devices);
        impl_->devices_listed = true;
    }
    return impl_->devices_by_name;
}

circuit::id graph::global_ground() const
{
    return impl_->grounds.empty() ? circuit::id() : *impl_->grounds.begin();
}

std::map<circuit::id, std::uint64_t>& graph::get_num_device_connections_map(bool refresh)
{
    if (refresh) {
        connection_counts_.clear();
    }
    if (connection_counts_.empty()) {
        adjacency_type const& g = impl_->adjacency;
        for (auto [v, end] = boost::vertices(g); v != end; ++v) {
            if (g[*v].type == net_vertex) {
                connection_counts_.emplace(g[*v].id, boost::out_degree(*v, g));
            }
        }
    }
    return connection_counts_;
}

std::uint64_t graph::num_unique_devices(circuit::id const& net_id) const
{
    vertex_type const* const n = impl_->find_net(net_id);
    if (n == nullptr) {
        return 0;
    }
    adjacency_type const& g = impl_->adjacency;
    auto const [first, last] = boost::out_edges(*n, g);
    // Nets of a few pins, the usual case, are counted in place; larger ones sort a copy.
    constexpr std::ptrdiff_t csSmall = 16;
    if (std::distance(first, last) <= csSmall) {
        std::uint64_t unique = 0;
        for (auto e = first; e != last; ++e) {
            vertex_type const t = boost::target(*e, g);
            bool seen = false;
            for (auto before = first; before != e && !seen; ++before) {
                seen = boost::target(*before, g) == t;
            }
            unique += seen ? 0 : 1;
        }
        return unique;
    }
    std::vector<vertex_type> targets;
    for (auto e = first; e != last; ++e) {
        targets.push_back(boost::target(*e, g));
    }
    std::sort(targets.begin(), targets.end(), std::less<vertex_type>());
    return static_cast<std::uint64_t>(std::unique(targets.begin(), targets.end()) -
                                      targets.begin());
}

bool graph::get_connections(circuit::id const& vertex_id, std::vector<connection>& out) const
{
    out.clear();
    // The map of the id's own kind first: one look-up for the usual ids.
    bool const device_first = vertex_id.get_type() == circuit::id::evDevice;
    vertex_type const* v =
        device_first ? impl_->find_device(vertex_id) : impl_->find_net(vertex_id);
    if (v == nullptr) {
        v = device_first ? impl_->find_net(vertex_id) : impl_->find_device(vertex_id);
    }
    if (v == nullptr) {
        return false;
    }
    adjacency_type const& g = impl_->adjacency;
    for (auto [e, end] = boost::out_edges(*v, g); e != end; ++e) {
        td_vertex_properties const& other = g[boost::target(*e, g)];
        bool const is_net = other.type == net_vertex;
        out.push_back(connection{&g[*e].pin, other.id, is_net ? nullptr : other.device,
                                 is_net && other.not_dangling});
    }
    return true;
}

std::uint64_t graph::get_num_connections(circuit::id const& vertex_id) const
{
    vertex_type const* v = impl_->find_net(vertex_id);
    if (v == nullptr) {
        v = impl_->find_device(vertex_id);
    }
    return v == nullptr ? 0 : boost::out_degree(*v, impl_->adjacency);
}

std::uint64_t graph::get_num_devices() const
{
    return impl_->devices.size();
}

std::uint64_t graph::get_num_nets() const
{
    return impl_->nets.size();
}

std::uint64_t graph::get_num_connections() const
{
    return boost::num_edges(impl_->adjacency);
}

bool graph::dump_reducer_graph(std::string const& path) const
{
    std::ofstream out(path);
    if (!out.is_open()) {
        return false;
    }
    adjacency_type const& g = impl_->adjacency;
    for (circuit::id const& net_id : identity_order(impl_->nets)) {
        out << "net " << net_id.get_name() << std::endl;
    }
    for (circuit::id const& device_id : identity_order(impl_->devices)) {
        vertex_type const v = *impl_->devices.find(device_id);
        out << "device " << device_id.get_name();
        circuit::device const* const dev = g[v].device;
        switch (dev == nullptr ? reducer::evOther : dev->get_reducer_device_type()) {
        case reducer::evResistor:
            out << " res " << dev->get_reducer_rc_val();
            break;
        case reducer::evCapacitor:
            out << " cap " << dev->get_reducer_rc_val();
            break;
        default:
            out << " other";
            break;
        }
        out << std::endl;
        for (auto [e, end] = boost::out_edges(v, g); e != end; ++e) {
            out << "edge " << device_id.get_name() << ' ' << g[boost::target(*e, g)].id.get_name()
                << ' ' << g[*e].pin << std::endl;
        }
    }
    return !out.fail();
}

std::uint64_t graph::get_mem_usage() const
{
    // A map entry: its links, key and value.
    constexpr std::uint64_t csMapEntryBytes = 3 * sizeof(void*) + sizeof(circuit::id) + 8;
    // A vertex: its list node and properties; an edge: its list node with the pin name and
    // the two incidence entries.
    constexpr std::uint64_t csVertexBytes = sizeof(td_vertex_properties) + 5 * sizeof(void*);
    constexpr std::uint64_t csEdgeBytes = sizeof(td_edge_properties) + 8 * sizeof(void*);
    adjacency_type const& g = impl_->adjacency;
    std::uint64_t bytes = sizeof(*this) + sizeof(impl);
    bytes += boost::num_vertices(g) * csVertexBytes;
    for (auto [e, end] = boost::edges(g); e != end; ++e) {
        bytes += csEdgeBytes + g[*e].pin.capacity();
    }
    bytes += connection_counts_.size() * csMapEntryBytes;
    bytes += (impl_->devices.capacity() + impl_->nets.capacity()) * sizeof(vertex_map::slot);
    return bytes;
}

// ---- handles -------------------------------------------------------------------------------

std::uint64_t vertex_handle::get_num_connections() const
{
    return graph_ == nullptr ? 0 : graph_->get_num_connections(id_);
}

net::net() = default;

net::net(circuit::id const& net_id, circuit::id const& origin, graph const* owner,
         bool not_dangling)
    : vertex_handle(net_id, origin, owner), not_dangling_(not_dangling)
{
}

net::net(net const& other) : vertex_handle(other), not_dangling_(other.not_dangling_) {}

net& net::operator=(net const& other)
{
    clone(other);
    return *this;
}

net::~net() = default;

void net::clone(net const& other)
{
    if (&other != this) {
        clear();
        vertex_handle::operator=(other);
        not_dangling_ = other.not_dangling_;
    }
}

void net::clear()
{
    devices_.clear();
}

net::device_map& net::get_devices(bool skip_origin)
{
    if (!devices_.empty() || graph_ == nullptr) {
        return devices_;
    }
    vertex_type const* const n = graph_->impl_->find_net(id_);
    if (n == nullptr) {
        return devices_;
    }
    adjacency_type const& g = graph_->impl_->adjacency;
    for (auto [e, end] = boost::out_edges(*n, g); e != end; ++e) {
        td_vertex_properties const& target = g[boost::target(*e, g)];
        if (!skip_origin || !(target.id == origin_)) {
            // Equal pin names keep their edge order: a multimap inserts at the end of the
            // range.
            devices_.emplace(g[*e].pin,
                             std::make_unique<device>(target.id, id_, graph_, target.device));
        }
    }
    return devices_;
}

device::device() = default;

device::device(circuit::id const& device_id, circuit::id const& origin, graph const* owner,
               circuit::device* circuit_device)
    : vertex_handle(device_id, origin, owner), device_(circuit_device)
{
}

device::device(device const& other) : vertex_handle(other), device_(other.device_) {}

device& device::operator=(device const& other)
{
    clone(other);
    return *this;
}

device::~device() = default;

void device::clone(device const& other)
{
    if (&other != this) {
        clear();
        vertex_handle::operator=(other);
        device_ = other.device_;
    }
}

void device::clear()
{
    nets_.clear();
}

device::net_map& device::get_nets(bool skip_origin)
{
    if (!nets_.empty() || graph_ == nullptr) {
        return nets_;
    }
    vertex_type const* const d = graph_->impl_->find_device(id_);
    if (d == nullptr) {
        return nets_;
    }
    adjacency_type const& g = graph_->impl_->adjacency;
    for (auto [e, end] = boost::out_edges(*d, g); e != end; ++e) {
        td_vertex_properties const& target = g[boost::target(*e, g)];
        if (!skip_origin || !(target.id == origin_)) {
            // A later edge under the same pin name replaces the earlier one.
            nets_[g[*e].pin] = std::make_unique<net>(target.id, id_, graph_, target.not_dangling);
        }
    }
    return nets_;
}

} // namespace granite::circuit::topology
