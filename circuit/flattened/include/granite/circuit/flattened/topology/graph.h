// The topology graph of one flattened circuit: devices and nets as vertices keyed by circuit
// id, pin connections as edges carrying the pin name. It feeds the topology checks and the RC
// reducer and can be written as the reducer graph dump.
//
//   graph g;
//   g.add_device(r1, &resistor);
//   g.add_connection(r1, "p", out, true);          // creates net out
//   net n = g.find_net(out);                        // a handle, made on demand
//   for (auto const& [pin, dev] : n.get_devices(true)) ...
//
// Vertices keep their creation order and each vertex its edges in the order they were added;
// parallel edges are allowed (the same connection twice gives two edges). The id sets come in
// name order, the dump and `global_ground` in identity order. Only find_net and find_device
// throw on unknown ids (invalid_net, invalid_device); every other operation answers false or
// does nothing. Handles cache what they list on first use and do not see later changes.
// Nothing here is thread-safe.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"

#include <cstddef>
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

namespace granite::circuit::topology {

class graph;
class device;

enum et_vertex_type : std::int32_t {
    device_vertex = 0,
    net_vertex = 1,
};

struct GRANITE_CIRCUIT_FLATTENED_API td_vertex_properties {
    circuit::id id;
    std::int32_t type = device_vertex;
    circuit::device* device = nullptr; // device vertices; not owned
    bool not_dangling = false;         // net vertices
};

struct GRANITE_CIRCUIT_FLATTENED_API td_edge_properties {
    std::string pin;
};

// What both handles hold: the vertex's id, the vertex it was reached from (empty for a handle
// from find_net or find_device) and the graph (may be null).
class GRANITE_CIRCUIT_FLATTENED_API vertex_handle {
public:
    [[nodiscard]] circuit::id const& get_id() const { return id_; }
    [[nodiscard]] circuit::id const& get_origin() const { return origin_; }
    [[nodiscard]] graph const* get_graph() const { return graph_; }
    // The number of edges of the vertex in the graph (0 without a graph or once it is gone).
    [[nodiscard]] std::uint64_t get_num_connections() const;

protected:
    vertex_handle() = default;
    vertex_handle(circuit::id const& vertex_id, circuit::id const& origin, graph const* owner)
        : id_(vertex_id), origin_(origin), graph_(owner) {}
    vertex_handle(vertex_handle const&) = default;
    vertex_handle& operator=(vertex_handle const&) = default;
    ~vertex_handle() = default;

    circuit::id id_;
    circuit::id origin_;
    graph const* graph_ = nullptr;
};

// A net as seen from the graph. Copies (and clone) take id, origin, graph and flag; their
// cache starts empty.
class GRANITE_CIRCUIT_FLATTENED_API net : public vertex_handle {
public:
    // Pin name to device handle, several devices per pin name in edge order.
    using device_map = std::multimap<std::string, std::unique_ptr<device>>;

    net();
    net(circuit::id const& net_id, circuit::id const& origin, graph const* owner,
        bool not_dangling);
    net(net const& other);
    net& operator=(net const& other);
    ~net();

    void clone(net const& other);
    // Deletes the cached handles.
    void clear();

    // The net's connections: filled on the first call from the net's edges (leaving out the
    // device this net was reached from when skip_origin is set), then returned unchanged.
    device_map& get_devices(bool skip_origin);
    [[nodiscard]] bool is_not_dangling() const { return not_dangling_; }

private:
    device_map devices_;
    bool not_dangling_ = false;
};

// A device as seen from the graph. Copies (and clone) take id, origin, graph and device
// pointer; their cache starts empty.
class GRANITE_CIRCUIT_FLATTENED_API device : public vertex_handle {
public:
    // Pin name to net handle; of several edges under one pin name the later one stays.
    using net_map = std::map<std::string, std::unique_ptr<net>>;

    device();
    device(circuit::id const& device_id, circuit::id const& origin, graph const* owner,
           circuit::device* circuit_device);
    device(device const& other);
    device& operator=(device const& other);
    ~device();

    void clone(device const& other);
    void clear();

    // The device's connections: filled on the first call from the device's edges (leaving
    // out the net this device was reached from when skip_origin is set), then returned
    // unchanged.
    net_map& get_nets(bool skip_origin);
    // The circuit device; not owned, may be null.
    [[nodiscard]] circuit::device* get_device() const { return device_; }

private:
    net_map nets_;
    circuit::device* device_ = nullptr;
};

class GRANITE_CIRCUIT_FLATTENED_API graph {
public:
    graph();
    graph(graph const&) = delete;
    graph& operator=(graph const&) = delete;
    virtual ~graph();

    // From now on every id given is on a name map's text or on a text of its own, never a bare
    // address: the graph then finds the vertices of a map's names by their texts' ordinals
    // instead of hashing the ids (a circuit's graph).
    void key_by_ordinals();

    // False (and nothing changes) when the id already names a device vertex.
    bool add_device(circuit::id const& device_id, circuit::device* circuit_device);
    // False (and nothing changes) when the id already names a net vertex.
    bool add_net(circuit::id const& net_id);
    // Appends one edge; false when the device is unknown (nothing is created then) or the net
    // is unknown and create_net is false.
    bool add_connection(circuit::id const& device_id, std::string const& pin,
                        circuit::id const& net_id, bool create_net);
    // Removes the first edge, in the device's edge order, joining the net under the pin (none
    // when nothing matches). With remove_orphans a device, then a net, left without edges is
    // removed too. False only when the device or the net is unknown.
    bool remove_connection(circuit::id const& device_id, std::string const& pin,
                           circuit::id const& net_id, bool remove_orphans);
    // One edge to remove: the device, its pin name and the net.
    struct removal {
        circuit::id device;
        std::string pin;
        circuit::id net;
    };
    // The same as remove_connection on each removal in turn, but every net's edges are
    // walked once for the whole list: a ground net holding an edge of every device would
    // otherwise be searched and shifted once per removal. Returns how many removals named
    // a known device and net.
    std::uint64_t remove_connections(std::vector<removal> const& removals, bool remove_orphans);
    // Removes the vertex with its edges; with remove_orphans also every net (device) those
    // removals leave without edges. False when the id is unknown.
    bool remove_device(circuit::id const& device_id, bool remove_orphans);
    bool remove_net(circuit::id const& net_id, bool remove_orphans);

    // Handles on a vertex; an unknown id throws invalid_net / invalid_device.
    [[nodiscard]] net find_net(circuit::id const& net_id) const;
    [[nodiscard]] device find_device(circuit::id const& device_id) const;
    [[nodiscard]] bool has_net(circuit::id const& net_id) const;
    [[nodiscard]] bool has_device(circuit::id const& device_id) const;
    // Whether the graph has that device, and its vertex's circuit device (may be null): one
    // look-up and no handle, for walks that meet every device.
    [[nodiscard]] std::pair<bool, circuit::device*>
    device_pointer(circuit::id const& device_id) const;

    // Marks the net as not dangling, adding it first when needed; true.
    bool set_not_dangling(circuit::id const& net_id);
    // Replaces the stored device pointer; nothing for an unknown id.
    void update_device_ptr(circuit::id const& device_id, circuit::device* circuit_device);
    // Every device vertex whose pointer is a key of the map takes the mapped pointer.
    void update_device_mapping(std::map<circuit::device*, circuit::device*> const& mapping);

    using id_set = std::set<circuit::id, circuit::id::less_than_value_type>;
    // All net (device) ids in name order.
    [[nodiscard]] id_set get_net_ids() const;
    [[nodiscard]] id_set get_device_ids() const;
    // The same ids as a sorted list, made on the first call and kept until a net (device) is
    // added or removed: the topology check, the output set-up and the reports each walk them,
    // and sorting a large circuit's names is costly. The reference is valid until then. A call
    // that makes a list writes it: meanwhile another thread may read the rest of the graph,
    // but neither ask for a listing (the id sets and listed_device included) nor change it.
    [[nodiscard]] std::vector<circuit::id> const& net_ids_by_name() const;
    [[nodiscard]] std::vector<circuit::id> const& device_ids_by_name() const;
    // Gives back the room of both lists: a large circuit's run needs them no more once the
    // topology check is done, and the next call above makes them again.
    void release_listings() const;

    // The first net, in identity order, named "0"; the empty id when there is none.
    [[nodiscard]] circuit::id global_ground() const;
    // Net id to its number of edges. Rebuilt when refresh is set or when empty; otherwise the
    // cached map, which does not follow later changes.
    std::map<circuit::id, std::uint64_t>& get_num_device_connections_map(bool refresh);
    // Distinct devices among the net's connections; 0 for an unknown net.
    [[nodiscard]] std::uint64_t num_unique_devices(circuit::id const& net_id) const;
    // Edges of the net, else of the device, of that id; 0 when it is neither.
    [[nodiscard]] std::uint64_t get_num_connections(circuit::id const& vertex_id) const;

    static constexpr std::uint32_t csNoPlace = ~std::uint32_t{0};
    // One edge as seen from a vertex: the pin name, the vertex at the other end, and that
    // vertex's device pointer (null for a net), flag (false for a device) and place. The pin
    // name lives in the graph and is valid until the graph changes. A vertex keeps its place
    // while it lives and no other vertex of its kind takes it; a net's place lies below
    // get_net_places(), so arrays by place stand in for maps by net id.
    struct connection {
        std::string const* pin = nullptr;
        circuit::id other;
        circuit::device* device = nullptr;
        bool not_dangling = false;
        std::uint32_t place = csNoPlace;
    };
    // The edges of the vertex of that id, in edge order, into `out` (emptied first); a device
    // id is looked for among the devices first, any other among the nets first. False, with
    // `out` empty, when the graph has neither. Makes no handles, so walks over every vertex
    // (and device topology hooks) stay cheap.
    bool get_connections(circuit::id const& vertex_id, std::vector<connection>& out) const;
    // The device at that place of device_ids_by_name(): its edges into `out` as
    // get_connections gives them, and its circuit device (may be null). No look-up by id: a
    // walk over every device in name order takes each one this way. std::out_of_range beyond
    // the listing.
    circuit::device* listed_device(std::size_t position, std::vector<connection>& out) const;

    [[nodiscard]] std::uint64_t get_num_devices() const;
    [[nodiscard]] std::uint64_t get_num_nets() const;
    // One past the highest place a net has had (removed nets' places included).
    [[nodiscard]] std::uint64_t get_net_places() const;
    [[nodiscard]] std::uint64_t get_num_connections() const;

    // Writes the reducer graph dump: "net <name>" per net, then per device
    // "device <name> res <ohms>" / " cap <farads>" / " other" followed by one
    // "edge <device> <net> <pin>" line per edge, in identity order, every line flushed.
    // False when the file cannot be opened or written.
    [[nodiscard]] bool dump_reducer_graph(std::string const& path) const;

    // Estimate in bytes: the graph itself, its vertices and edges (pin name capacities
    // included) and the entries of its id maps.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    friend class net;
    friend class device;
    struct impl;

    std::unique_ptr<impl> impl_;
    std::map<circuit::id, std::uint64_t> connection_counts_;
};

} // namespace granite::circuit::topology
