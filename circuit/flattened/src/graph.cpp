#include "granite/circuit/topology/graph.h"

#include "granite/circuit/device.h"
#include "granite/circuit/exceptions.h"
#include "id_table.h"

#include <boost/endian/conversion.hpp>
#include <boost/container/deque.hpp>
#include <boost/container/options.hpp>
#include <boost/intrusive/list.hpp>
#include <boost/sort/spreadsort/integer_sort.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace granite::circuit::topology {

namespace {

namespace bi = boost::intrusive;
using edge_hook = bi::list_member_hook<bi::link_mode<bi::normal_link>>;

struct device_record;
struct net_record;

// One pin connection. It lies in two lists at once, its device's and its net's, so that
// adding it takes no allocation of its own and removing it from either end takes no search
// of the other end (ground holds an edge of nearly every device).
struct edge_record {
    edge_hook at_device;
    edge_hook at_net;
    device_record* device = nullptr;
    net_record* net = nullptr;
    std::string const* pin = nullptr; // interned by the graph
};

template <edge_hook edge_record::*Hook>
using edge_list = bi::list<edge_record, bi::member_hook<edge_record, edge_hook, Hook>,
                           bi::constant_time_size<true>>;

struct device_record {
    td_vertex_properties props;
    edge_list<&edge_record::at_device> edges; // in the order they were added
};

struct net_record {
    td_vertex_properties props;
    edge_list<&edge_record::at_net> edges;
};

// The vertex at the other end of an edge, as seen from either kind.
td_vertex_properties const& far_end(device_record const& /*from*/, edge_record const& e)
{
    return e.net->props;
}
td_vertex_properties const& far_end(net_record const& /*from*/, edge_record const& e)
{
    return e.device->props;
}

} // namespace

using device_map = circuit::detail::id_table<device_record*>;
using net_map = circuit::detail::id_table<net_record*>;

// The keys of a vertex map in identity order.
template <class Map> std::vector<circuit::id> identity_order(Map const& map)
{
    std::vector<circuit::id> keys;
    keys.reserve(map.size());
    map.for_each([&keys](circuit::id const& key, auto const&) { keys.push_back(key); });
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The keys of a vertex map in name order. Sorting a million interned names compares
// through two pointers each time, so every entry carries its name's first bytes, zero-padded,
// as big-endian words: comparing the words compares the bytes, a padding zero ordering a
// shorter name first, and only names equal that far are compared in full.
// The vertices come along into `vertices` when it is given, in the same order.
template <class Vertex>
std::vector<circuit::id> name_order(circuit::detail::id_table<Vertex> const& map,
                                    std::vector<Vertex>* vertices = nullptr)
{
    static constexpr std::size_t csWords = 3;
    struct keyed {
        std::array<std::uint64_t, csWords> prefix;
        circuit::id value;
        Vertex vertex;
    };
    std::vector<keyed> keys;
    keys.reserve(map.size());
    map.for_each([&keys](circuit::id const& key, Vertex const& vertex) {
        std::array<unsigned char, csWords * 8> bytes{};
        std::string const& name = key.get_name();
        std::memcpy(bytes.data(), name.data(), std::min(name.size(), bytes.size()));
        keyed k{};
        for (std::size_t w = 0; w < csWords; ++w) {
            k.prefix[w] = boost::endian::load_big_u64(bytes.data() + 8 * w);
        }
        k.value = key;
        k.vertex = vertex;
        keys.push_back(k);
    });
    circuit::id::less_than_value_type const by_name;
    auto const less = [&by_name](keyed const& a, keyed const& b) {
        // Names without a name pointer have empty prefixes and fall through.
        for (std::size_t w = 0; w < csWords; ++w) {
            if (a.prefix[w] != b.prefix[w]) {
                return a.prefix[w] < b.prefix[w];
            }
        }
        return by_name(a.value, b.value);
    };
    // The sort moves small records, the first word and the entry's place; the rest is read
    // only when the first words are equal.
    struct first_word {
        std::uint64_t word;
        std::uint32_t entry;
    };
    std::vector<first_word> order;
    order.reserve(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        order.push_back(first_word{keys[k].prefix[0], static_cast<std::uint32_t>(k)});
    }
    // A radix sort on the first words, then the rest of the names compared only within the
    // runs of one first word: a comparison sort took some log2(n) compares per name.
    boost::sort::spreadsort::integer_sort(
        order.begin(), order.end(),
        [](first_word const& f, unsigned offset) { return f.word >> offset; },
        [](first_word const& a, first_word const& b) { return a.word < b.word; });
    for (auto run = order.begin(); run != order.end();) {
        auto end = std::next(run);
        while (end != order.end() && end->word == run->word) {
            ++end;
        }
        if (std::distance(run, end) > 1) {
            std::sort(run, end, [&keys, &less](first_word const& a, first_word const& b) {
                return less(keys[a.entry], keys[b.entry]);
            });
        }
        run = end;
    }
    std::vector<circuit::id> ids;
    ids.reserve(keys.size());
    for (first_word const& f : order) {
        ids.push_back(keys[f.entry].value);
    }
    if (vertices != nullptr) {
        vertices->clear();
        vertices->reserve(keys.size());
        for (first_word const& f : order) {
            vertices->push_back(keys[f.entry].vertex);
        }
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
    // Vertices and edges in chunked arrays: their addresses stay put, and a large circuit
    // fills them with an allocation per few hundred vertices or edges (the standard deque's
    // chunks hold some nine edges). A removed vertex's slot is not used again; a removed
    // edge's slot is.
    template <class T>
    using store = boost::container::deque<
        T, void, boost::container::deque_options_t<boost::container::block_size<256U>>>;
    store<device_record> device_store;
    store<net_record> net_store;
    store<edge_record> edge_store;
    std::vector<edge_record*> free_edges;
    std::uint64_t num_edges = 0;
    // The device last added or connected: a circuit is extracted device by device, each
    // added and then connected pin by pin, which spares a look-up per pin.
    device_record* recent_device = nullptr;
    // The pin names, once each: a circuit has a handful of distinct ones.
    std::unordered_set<std::string> pins;
    std::array<std::string const*, 64> recent_pins{};
    // Hashed, so that filling a million-device graph stays cheap; the few walks that need
    // identity order sort the keys.
    device_map devices;
    net_map nets;
    std::set<circuit::id> grounds; // nets named "0", in identity order
    // The name-ordered listings, valid while the flags are set; every change of the devices
    // (nets) clears its flag.
    std::vector<circuit::id> devices_by_name;
    std::vector<device_record*> device_records_by_name; // alongside devices_by_name
    std::vector<circuit::id> nets_by_name;
    bool devices_listed = false;
    bool nets_listed = false;

    [[nodiscard]] device_record* find_device(circuit::id const& device_id) const
    {
        device_record* const* const found = devices.find(device_id);
        return found == nullptr ? nullptr : *found;
    }
    [[nodiscard]] net_record* find_net(circuit::id const& net_id) const
    {
        net_record* const* const found = nets.find(net_id);
        return found == nullptr ? nullptr : *found;
    }

    net_record* make_net(circuit::id const& net_id)
    {
        net_record& v = net_store.emplace_back();
        v.props.id = net_id;
        v.props.type = net_vertex;
        *nets.try_emplace(net_id).first = &v;
        nets_listed = false;
        if (net_id.get_name() == "0") {
            grounds.insert(net_id);
        }
        return &v;
    }

    std::string const* intern_pin(std::string const& pin)
    {
        // The last name interned under the same first byte and length: a circuit repeats
        // a handful of pin names, and this spares hashing them for every connection.
        std::size_t const slot =
            ((pin.empty() ? 0U : static_cast<unsigned char>(pin[0])) + 31U * pin.size()) %
            recent_pins.size();
        std::string const* const recent = recent_pins[slot];
        if (recent != nullptr && *recent == pin) {
            return recent;
        }
        std::string const* const interned = &*pins.insert(pin).first;
        recent_pins[slot] = interned;
        return interned;
    }
    // The interned copy, or null when no edge ever had that pin name.
    [[nodiscard]] std::string const* known_pin(std::string const& pin) const
    {
        auto const found = pins.find(pin);
        return found == pins.end() ? nullptr : &*found;
    }

    void add_edge(device_record& d, net_record& n, std::string const* pin)
    {
        edge_record* e = nullptr;
        if (free_edges.empty()) {
            e = &edge_store.emplace_back();
        } else {
            e = free_edges.back();
            free_edges.pop_back();
        }
        e->device = &d;
        e->net = &n;
        e->pin = pin;
        d.edges.push_back(*e);
        n.edges.push_back(*e);
        ++num_edges;
    }

    void remove_edge(edge_record& e)
    {
        e.device->edges.erase(e.device->edges.iterator_to(e));
        e.net->edges.erase(e.net->edges.iterator_to(e));
        e.device = nullptr;
        e.net = nullptr;
        free_edges.push_back(&e);
        --num_edges;
    }

    // Removes a vertex that has no edges.
    void drop_vertex(device_record& v)
    {
        if (recent_device == &v) {
            recent_device = nullptr;
        }
        devices.erase(v.props.id);
        devices_listed = false;
        v.props = td_vertex_properties{};
    }
    void drop_vertex(net_record& v)
    {
        nets.erase(v.props.id);
        grounds.erase(v.props.id);
        nets_listed = false;
        v.props = td_vertex_properties{};
    }

    // Removes the vertex and its edges. With orphans, every neighbour that this leaves
    // without edges goes too; such a neighbour has no edges left, so the cascade ends there.
    template <class Vertex> void remove_vertex(Vertex& v, bool orphans)
    {
        using other_vertex =
            std::conditional_t<std::is_same_v<Vertex, device_record>, net_record, device_record>;
        std::vector<other_vertex*> neighbours;
        while (!v.edges.empty()) {
            edge_record& e = v.edges.front();
            if (orphans) {
                if constexpr (std::is_same_v<Vertex, device_record>) {
                    neighbours.push_back(e.net);
                } else {
                    neighbours.push_back(e.device);
                }
            }
            remove_edge(e);
        }
        drop_vertex(v);
        std::sort(neighbours.begin(), neighbours.end(), std::less<other_vertex*>());
        neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
        for (other_vertex* const n : neighbours) {
            if (n->edges.empty()) {
                drop_vertex(*n);
            }
        }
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
    device_record& v = impl_->device_store.emplace_back();
    v.props.id = device_id;
    v.props.type = device_vertex;
    v.props.device = circuit_device;
    *slot = &v;
    impl_->recent_device = &v;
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
    device_record* d = impl_->recent_device;
    if (d == nullptr || !(d->props.id == device_id)) {
        d = impl_->find_device(device_id);
        if (d == nullptr) {
            return false;
        }
        impl_->recent_device = d;
    }
    net_record* n = impl_->find_net(net_id);
    if (n == nullptr) {
        if (!create_net) {
            return false;
        }
        n = impl_->make_net(net_id);
    }
    impl_->add_edge(*d, *n, impl_->intern_pin(pin));
    return true;
}

bool graph::remove_connection(circuit::id const& device_id, std::string const& pin,
                              circuit::id const& net_id, bool remove_orphans)
{
    device_record* const d = impl_->find_device(device_id);
    net_record* const n = impl_->find_net(net_id);
    if (d == nullptr || n == nullptr) {
        return false;
    }
    // A pin name no edge ever had matches nothing.
    if (std::string const* const name = impl_->known_pin(pin)) {
        for (edge_record& e : d->edges) {
            if (e.net == n && e.pin == name) {
                impl_->remove_edge(e);
                break;
            }
        }
    }
    if (remove_orphans) {
        if (d->edges.empty()) {
            impl_->drop_vertex(*d);
        }
        if (n->edges.empty()) {
            impl_->drop_vertex(*n);
        }
    }
    return true;
}

std::uint64_t graph::remove_connections(std::vector<removal> const& removals,
                                        bool remove_orphans)
{
    // An edge leaves its net's list without a walk of it, so one removal after the other
    // costs no more than a pass per net would.
    std::uint64_t known = 0;
    for (removal const& r : removals) {
        known += remove_connection(r.device, r.pin, r.net, remove_orphans) ? 1 : 0;
    }
    return known;
}

bool graph::remove_device(circuit::id const& device_id, bool remove_orphans)
{
    device_record* const d = impl_->find_device(device_id);
    if (d == nullptr) {
        return false;
    }
    impl_->remove_vertex(*d, remove_orphans);
    return true;
}

bool graph::remove_net(circuit::id const& net_id, bool remove_orphans)
{
    net_record* const n = impl_->find_net(net_id);
    if (n == nullptr) {
        return false;
    }
    impl_->remove_vertex(*n, remove_orphans);
    return true;
}

net graph::find_net(circuit::id const& net_id) const
{
    net_record const* const n = impl_->find_net(net_id);
    if (n == nullptr) {
        throw invalid_net(net_id);
    }
    return net(net_id, circuit::id(), this, n->props.not_dangling);
}

device graph::find_device(circuit::id const& device_id) const
{
    device_record const* const d = impl_->find_device(device_id);
    if (d == nullptr) {
        throw invalid_device(device_id);
    }
    return device(device_id, circuit::id(), this, d->props.device);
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
    net_record* n = impl_->find_net(net_id);
    if (n == nullptr) {
        n = impl_->make_net(net_id);
    }
    n->props.not_dangling = true;
    return true;
}

void graph::update_device_ptr(circuit::id const& device_id, circuit::device* circuit_device)
{
    device_record* const d = impl_->find_device(device_id);
    if (d != nullptr) {
        d->props.device = circuit_device;
    }
}

void graph::update_device_mapping(std::map<circuit::device*, circuit::device*> const& mapping)
{
    if (mapping.empty()) {
        return;
    }
    impl_->devices.for_each([&mapping](circuit::id const&, device_record* v) {
        circuit::device*& stored = v->props.device;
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
        impl_->devices_by_name = name_order(impl_->devices, &impl_->device_records_by_name);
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
        impl_->nets.for_each([this](circuit::id const& net_id, net_record const* v) {
            connection_counts_.emplace(net_id, v->edges.size());
        });
    }
    return connection_counts_;
}

std::uint64_t graph::num_unique_devices(circuit::id const& net_id) const
{
    net_record const* const n = impl_->find_net(net_id);
    if (n == nullptr) {
        return 0;
    }
    // Nets of a few pins, the usual case, are counted in place; larger ones sort a copy.
    constexpr std::size_t csSmall = 16;
    if (n->edges.size() <= csSmall) {
        std::uint64_t unique = 0;
        for (auto e = n->edges.begin(); e != n->edges.end(); ++e) {
            bool seen = false;
            for (auto before = n->edges.begin(); before != e && !seen; ++before) {
                seen = before->device == e->device;
            }
            unique += seen ? 0 : 1;
        }
        return unique;
    }
    std::vector<device_record const*> targets;
    targets.reserve(n->edges.size());
    for (edge_record const& e : n->edges) {
        targets.push_back(e.device);
    }
    std::sort(targets.begin(), targets.end(), std::less<device_record const*>());
    return static_cast<std::uint64_t>(std::unique(targets.begin(), targets.end()) -
                                      targets.begin());
}

namespace {

template <class Vertex>
void list_connections(Vertex const& v, std::vector<graph::connection>& out)
{
    out.reserve(v.edges.size());
    for (edge_record const& e : v.edges) {
        td_vertex_properties const& other = far_end(v, e);
        bool const is_net = other.type == net_vertex;
        out.push_back(graph::connection{e.pin, other.id, is_net ? nullptr : other.device,
                                        is_net && other.not_dangling});
    }
}

} // namespace

bool graph::get_connections(circuit::id const& vertex_id, std::vector<connection>& out) const
{
    out.clear();
    // The map of the id's own kind first: one look-up for the usual ids.
    if (vertex_id.get_type() == circuit::id::evDevice) {
        if (device_record const* const d = impl_->find_device(vertex_id)) {
            list_connections(*d, out);
            return true;
        }
        if (net_record const* const n = impl_->find_net(vertex_id)) {
            list_connections(*n, out);
            return true;
        }
        return false;
    }
    if (net_record const* const n = impl_->find_net(vertex_id)) {
        list_connections(*n, out);
        return true;
    }
    if (device_record const* const d = impl_->find_device(vertex_id)) {
        list_connections(*d, out);
        return true;
    }
    return false;
}

circuit::device* graph::listed_device(std::size_t position, std::vector<connection>& out) const
{
    static_cast<void>(device_ids_by_name());
    device_record const* const d = impl_->device_records_by_name.at(position);
    out.clear();
    list_connections(*d, out);
    return d->props.device;
}

std::uint64_t graph::get_num_connections(circuit::id const& vertex_id) const
{
    if (net_record const* const n = impl_->find_net(vertex_id)) {
        return n->edges.size();
    }
    device_record const* const d = impl_->find_device(vertex_id);
    return d == nullptr ? 0 : d->edges.size();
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
    return impl_->num_edges;
}

bool graph::dump_reducer_graph(std::string const& path) const
{
    std::ofstream out(path);
    if (!out.is_open()) {
        return false;
    }
    for (circuit::id const& net_id : identity_order(impl_->nets)) {
        out << "net " << net_id.get_name() << std::endl;
    }
    for (circuit::id const& device_id : identity_order(impl_->devices)) {
        device_record const& v = *impl_->find_device(device_id);
        out << "device " << device_id.get_name();
        circuit::device const* const dev = v.props.device;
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
        for (edge_record const& e : v.edges) {
            out << "edge " << device_id.get_name() << ' ' << e.net->props.id.get_name() << ' '
                << *e.pin << std::endl;
        }
    }
    return !out.fail();
}

std::uint64_t graph::get_mem_usage() const
{
    // A map entry: its links, key and value.
    constexpr std::uint64_t csMapEntryBytes = 3 * sizeof(void*) + sizeof(circuit::id) + 8;
    // A vertex: its record with the head of its edge list; an edge: its record, which lies
    // in both end's lists, and the pin name it refers to.
    constexpr std::uint64_t csVertexBytes = sizeof(device_record);
    constexpr std::uint64_t csEdgeBytes = sizeof(edge_record);
    std::uint64_t bytes = sizeof(*this) + sizeof(impl);
    bytes += (impl_->device_store.size() + impl_->net_store.size()) * csVertexBytes;
    bytes += impl_->edge_store.size() * csEdgeBytes;
    impl_->devices.for_each([&bytes](circuit::id const&, device_record const* v) {
        for (edge_record const& e : v->edges) {
            bytes += e.pin->capacity();
        }
    });
    for (std::string const& pin : impl_->pins) {
        bytes += sizeof(std::string) + pin.capacity();
    }
    bytes += connection_counts_.size() * csMapEntryBytes;
    bytes += impl_->devices.capacity() * sizeof(device_map::slot) +
             impl_->nets.capacity() * sizeof(net_map::slot);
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
    net_record const* const n = graph_->impl_->find_net(id_);
    if (n == nullptr) {
        return devices_;
    }
    for (edge_record const& e : n->edges) {
        td_vertex_properties const& target = e.device->props;
        if (!skip_origin || !(target.id == origin_)) {
            // Equal pin names keep their edge order: a multimap inserts at the end of the
            // range.
            devices_.emplace(*e.pin,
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
    device_record const* const d = graph_->impl_->find_device(id_);
    if (d == nullptr) {
        return nets_;
    }
    for (edge_record const& e : d->edges) {
        td_vertex_properties const& target = e.net->props;
        if (!skip_origin || !(target.id == origin_)) {
            // A later edge under the same pin name replaces the earlier one.
            nets_[*e.pin] = std::make_unique<net>(target.id, id_, graph_, target.not_dangling);
        }
    }
    return nets_;
}

} // namespace granite::circuit::topology
