#include "granite/circuit/flattened/topology/graph.h"

#include "granite/circuit/flattened/device.h"
#include "granite/circuit/flattened/exceptions.h"
#include "ordinal_index.h"
#include "place_index.h"

#include <boost/endian/conversion.hpp>
#include <boost/sort/spreadsort/integer_sort.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace granite::circuit::topology {

namespace {

// Vertices and edges refer to each other by their places in the graph's stores, 32-bit
// numbers: a large circuit holds millions of edges, and the pointers and list hooks of a
// linked edge took twice the bytes.
using place = std::uint32_t;
constexpr place csNowhere = ~place{0};

// One pin connection, in two lists at once without an allocation of its own. A device's
// edges lie side by side in the edge store, a run that its record names by its first place
// and its length, so the device's list needs no links: a circuit is extracted device by
// device, each connected pin by pin, and a device that takes a pin after another device was
// connected moves its run to the end of the store. A net's list is linked forwards only.
// A removed edge keeps its place in its device's run, marked dead by its pin; it stays in
// its net's list (passed over by every walk) until the net's list is swept (see sweep_nets),
// which spares a search of the list for the edge before it (ground holds an edge of nearly
// every device). The pin is a byte: a circuit has a handful of distinct pin names, and the
// edges of the rare names past the byte's room keep their names in a side map. Thirteen bytes,
// unaligned, where four places took sixteen: a large circuit holds millions of edges. Its
// places are read by value (place{r.net}) where a function takes a reference: a reference to
// an unaligned member is undefined (clang binds it as it stands).
struct [[gnu::packed]] edge_record {
    // The pin byte: a place in the graph's pin names below csWidePin; csWidePin for a name
    // kept in the side map; csRemoved for a removed edge.
    static constexpr std::uint8_t csWidePin = 0xFE;
    static constexpr std::uint8_t csRemoved = 0xFF;

    place net_next = csNowhere;
    place device = csNowhere;
    place net = csNowhere;
    std::uint8_t pin = csRemoved;

    [[nodiscard]] bool alive() const { return pin != csRemoved; }
};
static_assert(sizeof(edge_record) == 13, "an edge is three places and a byte");

// An edge as the walks see it, its pin name's place decoded.
struct edge_view {
    place device;
    place net;
    place pin;
};

// A record keeps its vertex's id as the name and the kind apart: an id pads its kind to eight
// bytes, which the record's other fields fill instead (a large circuit has a million records).
// The name's and the device's addresses are kept in 48 bits each (user-space addresses lie
// below 2^47), as a low word each and their high bits together in a third word: five words
// where the two pointers' alignment made six. A device's edges are the run of the edge store
// from `first`; a word holds the kind in its low bits and the run's length above them. The run
// holds the removed edges too, so the device's live edges are counted by a walk of the run (a
// device has a few pins).
struct device_record {
    static constexpr unsigned csKindBits = 4;
    static constexpr std::uint32_t csKindMask = (1U << csKindBits) - 1;
    static constexpr std::uint32_t csLongestRun = ~std::uint32_t{0} >> csKindBits;

    std::uint32_t name_low = 0;
    std::uint32_t device_low = 0;
    std::uint32_t highs = 0; // the name's address bits 32..47 below, the device's above
    place first = csNowhere;
    std::uint32_t word = circuit::id::evNone;

    [[nodiscard]] name_text const* name() const {
        return reinterpret_cast<name_text const*>(unpack(name_low, highs & 0xFFFFU));
    }
    // The device, not owned.
    [[nodiscard]] circuit::device* device() const {
        return reinterpret_cast<circuit::device*>(unpack(device_low, highs >> 16U));
    }
    void set_device(circuit::device const* to) {
        std::uint64_t const address = packed(to);
        device_low = static_cast<std::uint32_t>(address);
        highs = (highs & 0xFFFFU) | static_cast<std::uint32_t>(address >> 32U) << 16U;
    }
    [[nodiscard]] circuit::id key() const {
        return {name(), static_cast<circuit::id::et_type>(word & csKindMask)};
    }
    void set_key(circuit::id const& key) {
        std::uint64_t const address = packed(key.get_name_ptr());
        name_low = static_cast<std::uint32_t>(address);
        highs = (highs & 0xFFFF0000U) | static_cast<std::uint32_t>(address >> 32U);
        word = (word & ~csKindMask) | (static_cast<std::uint32_t>(key.get_type()) & csKindMask);
    }
    [[nodiscard]] place run() const { return word >> csKindBits; }
    void set_run(place first_edge, place length) {
        first = first_edge;
        word = (word & csKindMask) | (length << csKindBits);
    }
    void add_one() { word += 1U << csKindBits; }

private:
    static std::uintptr_t unpack(std::uint32_t low, std::uint32_t high) {
        return static_cast<std::uintptr_t>((static_cast<std::uint64_t>(high) << 32U) | low);
    }
    static std::uint64_t packed(void const* pointer) {
        auto const address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
        if ((address >> 48U) != 0) [[unlikely]] {
            throw std::length_error("granite::circuit::topology::graph: an address beyond 48 bits");
        }
        return address;
    }
};
static_assert(sizeof(device_record) == 20, "a device record is five words");
static_assert(circuit::id::evPin <= device_record::csKindMask,
              "a device record keeps the kind in four bits");

// A net's record keeps its edges' head and last and, in one word, its kind (low four
// bits), its not-dangling flag and the edge count above them; its name's address is kept in
// two halves, so that the record needs only four-byte alignment: five words where the
// padding of a pointer's alignment made six. The count's 27 bits bound a net's edges as the
// pin forest's places bound a circuit's pins.
struct net_record {
    static constexpr unsigned csKindBits = 4;
    static constexpr std::uint32_t csKindMask = (1U << csKindBits) - 1;
    static constexpr std::uint32_t csNotDangling = 1U << csKindBits;
    static constexpr unsigned csCountShift = csKindBits + 1;
    static constexpr std::uint32_t csMostEdges = ~std::uint32_t{0} >> csCountShift;

    std::uint32_t name_low = 0;
    std::uint32_t name_high = 0;
    place first = csNowhere;
    place last = csNowhere;
    std::uint32_t word = circuit::id::evNone;

    [[nodiscard]] circuit::id key() const {
        std::uint64_t const address = (static_cast<std::uint64_t>(name_high) << 32U) | name_low;
        return {reinterpret_cast<name_text const*>(static_cast<std::uintptr_t>(address)),
                static_cast<circuit::id::et_type>(word & csKindMask)};
    }
    void set_key(circuit::id const& key) {
        auto const address =
            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key.get_name_ptr()));
        name_low = static_cast<std::uint32_t>(address);
        name_high = static_cast<std::uint32_t>(address >> 32U);
        word = (word & ~csKindMask) | (static_cast<std::uint32_t>(key.get_type()) & csKindMask);
    }
    [[nodiscard]] place size() const { return word >> csCountShift; }
    void add_one() { word += 1U << csCountShift; }
    void remove_one() { word -= 1U << csCountShift; }
    [[nodiscard]] bool not_dangling() const { return (word & csNotDangling) != 0; }
    void set_not_dangling() { word |= csNotDangling; }
};
static_assert(sizeof(net_record) == 20, "a net record is five words");
static_assert(circuit::id::evPin <= net_record::csKindMask,
              "a net record keeps the kind in four bits");

// Records in chunks of a fixed size: a record keeps its place, a large circuit fills the
// store with an allocation per few hundred records and growing copies nothing. Records are
// only appended; the store hands out the new one's place.
template <class T> class chunked_store {
public:
    [[nodiscard]] T& operator[](place at) { return chunks_[at >> csShift][at & csMask]; }
    [[nodiscard]] T const& operator[](place at) const {
        return chunks_[at >> csShift][at & csMask];
    }
    // The usual record takes a place in the last chunk: that much is small enough to be
    // taken in place at every call (an edge per pin).
    place emplace_back() {
        if (size_ == csNowhere || size_ == chunks_.size() << csShift) [[unlikely]] {
            add_chunk();
        }
        return static_cast<place>(size_++);
    }
    [[nodiscard]] std::size_t size() const { return size_; }

private:
    static constexpr unsigned csShift = 8U;
    static constexpr std::size_t csMask = (std::size_t{1} << csShift) - 1;

    // The store is full (a chunk more) or has no place left at all (refused).
    [[gnu::noinline]] void add_chunk() {
        if (size_ == csNowhere) {
            throw std::length_error("granite::circuit::topology::graph: too many records");
        }
        chunks_.push_back(std::make_unique<T[]>(std::size_t{1} << csShift));
    }

    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};

} // namespace

// A vertex map: the place of each vertex by its id, which the vertex's record holds; by the
// ids' ordinals once the graph is told its ids have texts.
using vertex_map = circuit::detail::ordinal_index<circuit::detail::place_index>;
static_assert(vertex_map::csNone == csNowhere, "an absent vertex is nowhere");

// The keys of a vertex map in identity order.
template <class KeyAt>
std::vector<circuit::id> identity_order(vertex_map const& map, KeyAt const& key_at) {
    std::vector<circuit::id> keys;
    keys.reserve(map.size());
    map.for_each_place([&keys, &key_at](place v) { keys.push_back(key_at(v)); });
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The keys of a vertex map in name order. Sorting a million interned names compares
// through two pointers each time, so every entry carries its name's first eight bytes,
// zero-padded, as a big-endian word: comparing the words compares the bytes, a padding zero
// ordering a shorter name first. A radix sort on the words, then the names compared in full
// only within the runs of one word (names without a name pointer have a zero word and fall
// through too): a comparison sort took some log2(n) compares per name.
// The vertices come along into `vertices` when it is given, in the same order.
// The records are read in the order of their places, not of the map's slots: the slots lie in
// hash order, and reading each record and its name from there missed the cache for every
// vertex of a large circuit. A removed vertex's record holds no name; when the named records
// are not exactly the map's entries (a vertex without a name), the map's slots are walked.
// The keys are distinct and the order below is total, so where they are read from does not
// change the result.
template <class Store, class KeyAt>
std::vector<circuit::id> name_order(vertex_map const& map, Store const& store, KeyAt const& key_at,
                                    std::vector<place>* vertices = nullptr) {
    struct keyed {
        std::uint64_t word;
        circuit::id value;
        place vertex;
    };
    std::vector<keyed> keys;
    keys.reserve(map.size());
    auto const add = [&keys, &key_at](place vertex) {
        circuit::id const& key = key_at(vertex);
        std::array<unsigned char, 8> bytes{};
        std::string_view const name = key.get_name();
        std::memcpy(bytes.data(), name.data(), std::min(name.size(), bytes.size()));
        keys.push_back(keyed{boost::endian::load_big_u64(bytes.data()), key, vertex});
    };
    for (std::size_t at = 0; at < store.size() && keys.size() <= map.size(); ++at) {
        auto const vertex = static_cast<place>(at);
        if (key_at(vertex).get_name_ptr() != nullptr) {
            add(vertex);
        }
    }
    if (keys.size() != map.size()) {
        keys.clear();
        map.for_each_place(add);
    }
    boost::sort::spreadsort::integer_sort(
        keys.begin(), keys.end(), [](keyed const& k, unsigned offset) { return k.word >> offset; },
        [](keyed const& a, keyed const& b) { return a.word < b.word; });
    circuit::id::less_than_value_type const by_name;
    for (auto run = keys.begin(); run != keys.end();) {
        auto end = std::next(run);
        while (end != keys.end() && end->word == run->word) {
            ++end;
        }
        if (std::distance(run, end) > 1) {
            std::sort(run, end, [&by_name](keyed const& a, keyed const& b) {
                return by_name(a.value, b.value);
            });
        }
        run = end;
    }
    std::vector<circuit::id> ids;
    ids.reserve(keys.size());
    for (keyed const& k : keys) {
        ids.push_back(k.value);
    }
    if (vertices != nullptr) {
        vertices->clear();
        vertices->reserve(keys.size());
        for (keyed const& k : keys) {
            vertices->push_back(k.vertex);
        }
    }
    return ids;
}

// A sorted list fills the set from its end, which takes no search.
graph::id_set as_set(std::vector<circuit::id> const& sorted) {
    graph::id_set ids;
    for (circuit::id const& i : sorted) {
        ids.insert(ids.end(), i);
    }
    return ids;
}

struct graph::impl {
    // Neither a removed vertex's place nor a removed edge's is used again: a circuit's edges
    // are removed in its set-up, when no more are made, and a run keeps its device's edges
    // in the order of their places.
    chunked_store<device_record> device_store;
    chunked_store<net_record> net_store;
    chunked_store<edge_record> edge_store;
    std::uint64_t num_edges = 0;
    // The removed edges still in their nets' lists, and those nets (a net may come more than
    // once): a sweep takes them out once they are many (see maybe_sweep).
    std::uint64_t dead_in_nets = 0;
    std::vector<place> nets_to_sweep;
    // The device last added or connected: a circuit is extracted device by device, each
    // added and then connected pin by pin, which spares a look-up per pin.
    place recent_device = csNowhere;
    // Where the removals of single edges look first: a circuit's set-up removes its devices'
    // unneeded pins device by device in the order the devices were added, one edge of each on
    // one net (ground, mostly), so the next device lies one place past the last one and the
    // net is the same. A hash probe per removal missed the cache on a large circuit; the
    // records read in place order mostly do not.
    place next_removed_device = 0;
    place last_removal_net = csNowhere;
    // The pin names, once each: a circuit has a handful of distinct ones. An edge holds the
    // place of its name in pin_names.
    std::unordered_map<std::string, place> pins;
    std::vector<std::string const*> pin_names;
    // The pin names of the live edges whose names lie at or past edge_record::csWidePin, by
    // edge place.
    std::unordered_map<place, place> wide_pins;
    std::array<place, 64> recent_pins = make_recent_pins();
    // Hashed, so that filling a million-device graph stays cheap; the few walks that need
    // identity order sort the keys. A slot holds a place, the id is read from the record.
    vertex_map devices;
    vertex_map nets;
    std::set<circuit::id> grounds; // nets named "0", in identity order
    // The name-ordered listings, valid while the flags are set; every change of the devices
    // (nets) clears its flag.
    std::vector<circuit::id> devices_by_name;
    std::vector<place> device_records_by_name; // alongside devices_by_name
    std::vector<circuit::id> nets_by_name;
    bool devices_listed = false;
    bool nets_listed = false;

    static std::array<place, 64> make_recent_pins() {
        std::array<place, 64> none{};
        none.fill(csNowhere);
        return none;
    }

    // The ids of the records at vertex places, as the vertex maps read them.
    [[nodiscard]] auto device_key() const {
        return [this](place v) { return device_store[v].key(); };
    }
    [[nodiscard]] auto net_key() const {
        return [this](place v) { return net_store[v].key(); };
    }

    [[nodiscard]] place find_device(circuit::id const& device_id) const {
        return devices.find(device_id, device_key());
    }
    [[nodiscard]] place find_net(circuit::id const& net_id) const {
        return nets.find(net_id, net_key());
    }
    // The same places for a removal, tried at the places above first. A removed record holds
    // the empty id, and a live id is held by one record only, so a record whose id is the one
    // looked for is its vertex.
    [[nodiscard]] place find_removed_device(circuit::id const& device_id) {
        place d = next_removed_device;
        if (device_id.empty() || d >= device_store.size() ||
            !(device_store[d].key() == device_id)) {
            d = find_device(device_id);
        }
        if (d != csNowhere) {
            next_removed_device = d + 1;
        }
        return d;
    }
    [[nodiscard]] place find_removal_net(circuit::id const& net_id) {
        place n = last_removal_net;
        if (net_id.empty() || n >= net_store.size() || !(net_store[n].key() == net_id)) {
            n = find_net(net_id);
        }
        last_removal_net = n;
        return n;
    }

    // A net not in the graph yet.
    place make_net(circuit::id const& net_id) {
        place const v = net_store.emplace_back();
        net_store[v].set_key(net_id);
        nets.try_emplace(net_id, v, net_key());
        nets_listed = false;
        if (net_id.get_name() == "0") {
            grounds.insert(net_id);
        }
        return v;
    }

    [[nodiscard]] std::size_t recent_pin_slot(std::string const& pin) const {
        return ((pin.empty() ? 0U : static_cast<unsigned char>(pin[0])) + 31U * pin.size()) %
               recent_pins.size();
    }

    place intern_pin(std::string const& pin) {
        // The last name interned under the same first byte and length: a circuit repeats
        // a handful of pin names, and this spares hashing them for every connection.
        std::size_t const slot = recent_pin_slot(pin);
        place const recent = recent_pins[slot];
        if (recent != csNowhere && *pin_names[recent] == pin) {
            return recent;
        }
        return intern_pin_by_map(pin, slot);
    }
    // The rest of intern_pin, out of line: the recent names answer nearly every connection.
    [[gnu::noinline]] place intern_pin_by_map(std::string const& pin, std::size_t slot) {
        auto const [found, added] = pins.try_emplace(pin, static_cast<place>(pin_names.size()));
        if (added) {
            pin_names.push_back(&found->first);
        }
        recent_pins[slot] = found->second;
        return found->second;
    }
    // The interned name's place, or csNowhere when no edge ever had that pin name.
    [[nodiscard]] place known_pin(std::string const& pin) const {
        // Removals come by the thousand under one pin name (every resistor's bulk).
        place const recent = recent_pins[recent_pin_slot(pin)];
        if (recent != csNowhere && *pin_names[recent] == pin) {
            return recent;
        }
        auto const found = pins.find(pin);
        return found == pins.end() ? csNowhere : found->second;
    }

    // The pin name's place of the live edge e.
    [[nodiscard]] place pin_of(place e) const {
        std::uint8_t const code = edge_store[e].pin;
        return code < edge_record::csWidePin ? code : wide_pin_of(e);
    }
    void set_pin(place e, place pin) {
        if (pin < edge_record::csWidePin) [[likely]] {
            edge_store[e].pin = static_cast<std::uint8_t>(pin);
        } else {
            set_wide_pin(e, pin);
        }
    }
    // Marks the edge removed (its wide name, if any, goes).
    void mark_removed(place e) {
        if (edge_store[e].pin == edge_record::csWidePin) [[unlikely]] {
            forget_wide_pin(e);
        }
        edge_store[e].pin = edge_record::csRemoved;
    }
    // The side map's paths, out of line: the byte holds the pin names of nearly every circuit.
    [[nodiscard, gnu::noinline, gnu::cold]] place wide_pin_of(place e) const {
        return wide_pins.at(e);
    }
    [[gnu::noinline, gnu::cold]] void set_wide_pin(place e, place pin) {
        edge_store[e].pin = edge_record::csWidePin;
        wide_pins[e] = pin;
    }
    [[gnu::noinline, gnu::cold]] void forget_wide_pin(place e) { wide_pins.erase(e); }
    [[nodiscard]] edge_view view(place e) const {
        edge_record const& r = edge_store[e];
        return edge_view{r.device, r.net, pin_of(e)};
    }

    // Appends edge e to a net's list.
    void append_to_net(net_record& list, place e) {
        if (list.size() == net_record::csMostEdges) [[unlikely]] {
            refuse_another_net_edge();
        }
        edge_store[e].net_next = csNowhere;
        if (list.last == csNowhere) {
            list.first = e;
        } else {
            edge_store[list.last].net_next = e;
        }
        list.last = e;
        list.add_one();
    }
    [[noreturn, gnu::noinline, gnu::cold]] static void refuse_another_net_edge() {
        throw std::length_error("granite::circuit::topology::graph: too many edges of a net");
    }
    [[noreturn, gnu::noinline, gnu::cold]] static void refuse_another_device_edge() {
        throw std::length_error("granite::circuit::topology::graph: too many edges of a device");
    }
    [[noreturn, gnu::noinline, gnu::cold]] static void refuse_another_edge() {
        throw std::length_error("granite::circuit::topology::graph: too many edges");
    }

    // The live edges of a device's run.
    [[nodiscard]] place live_edges(device_record const& d) const {
        place live = 0;
        for (place k = 0; k < d.run(); ++k) {
            live += edge_store[d.first + k].alive() ? 1U : 0U;
        }
        return live;
    }

    // In net n's list, edge `to` takes the link of edge `from`.
    void relink_in_net(place n, place from, place to) {
        net_record& list = net_store[n];
        if (list.first == from) {
            list.first = to;
        } else {
            place before = list.first;
            while (edge_store[before].net_next != from) {
                before = edge_store[before].net_next;
            }
            edge_store[before].net_next = to;
        }
        if (list.last == from) {
            list.last = to;
        }
    }

    // Moves device d's live edges, in their order, to the end of the edge store, each keeping
    // its place in its net's list: the device takes a pin after other edges were made. Each
    // moved edge costs a walk of its net's list, which only the rare device connected out of
    // turn pays. The removed edges of the old run stay where they are.
    void move_run(place d) {
        device_record& list = device_store[d];
        place const from = list.first;
        place const length = list.run();
        if (edge_store.size() + length >= csNowhere) {
            refuse_another_edge();
        }
        place start = csNowhere;
        place moved = 0;
        for (place k = 0; k < length; ++k) {
            place const old = from + k;
            if (!edge_store[old].alive()) {
                continue;
            }
            place const e = edge_store.emplace_back();
            edge_store[e] = edge_store[old];
            if (edge_store[old].pin == edge_record::csWidePin) [[unlikely]] {
                set_wide_pin(e, wide_pin_of(old));
            }
            relink_in_net(edge_store[e].net, old, e);
            mark_removed(old); // in no list now
            if (start == csNowhere) {
                start = e;
            }
            ++moved;
        }
        list.set_run(start, moved);
    }

    void add_edge(place d, place n, place pin) {
        if (num_edges >= csNowhere) {
            refuse_another_edge();
        }
        device_record& list = device_store[d];
        // A device's run grows only at the end of the store.
        if (list.run() != 0 && (std::size_t{list.first} + list.run() != edge_store.size() ||
                                list.run() == device_record::csLongestRun)) [[unlikely]] {
            move_run(d);
        }
        if (list.run() == device_record::csLongestRun) [[unlikely]] {
            refuse_another_device_edge();
        }
        place const e = edge_store.emplace_back();
        edge_record& r = edge_store[e];
        r.device = d;
        r.net = n;
        set_pin(e, pin);
        if (list.run() == 0) {
            list.set_run(e, 1);
        } else {
            list.add_one();
        }
        append_to_net(net_store[n], e);
        recent_device = d;
        ++num_edges;
    }

    // Marks the live edge e removed: its device's run passes over it from now on, its net's
    // list until the net is swept.
    void remove_edge(place e) {
        mark_removed(e);
        edge_record const& r = edge_store[e];
        net_store[r.net].remove_one();
        ++dead_in_nets;
        if (nets_to_sweep.empty() || nets_to_sweep.back() != r.net) {
            nets_to_sweep.push_back(place{r.net});
        }
        --num_edges;
    }

    // Takes the removed edges out of the lists of the nets that hold them, keeping the order
    // of the others.
    void sweep_nets() {
        std::sort(nets_to_sweep.begin(), nets_to_sweep.end());
        nets_to_sweep.erase(std::unique(nets_to_sweep.begin(), nets_to_sweep.end()),
                            nets_to_sweep.end());
        for (place const n : nets_to_sweep) {
            net_record& list = net_store[n]; // a dropped net has an empty list
            place kept = csNowhere;
            for (place e = list.first; e != csNowhere;) {
                place const next = edge_store[e].net_next;
                if (edge_store[e].alive()) {
                    kept = e;
                } else if (kept == csNowhere) {
                    list.first = next;
                } else {
                    edge_store[kept].net_next = next;
                }
                e = next;
            }
            list.last = kept;
        }
        std::vector<place>().swap(nets_to_sweep);
        dead_in_nets = 0;
    }
    // Sweeps once the removed edges in the nets' lists reach an eighth of the live edges:
    // the walks pass over a bounded share of dead edges, and a sweep costs the lists of the
    // nets swept (ground, mostly) once per so many removals.
    void maybe_sweep() {
        constexpr std::uint64_t csFewest = 64;
        if (dead_in_nets >= csFewest && dead_in_nets * 8 >= num_edges) {
            sweep_nets();
        }
    }

    // Calls f(edge) for each live edge of the vertex in edge order; f may not remove edges.
    template <class F> void for_each_edge(device_record const& d, F&& f) const {
        for (place k = 0; k < d.run(); ++k) {
            if (edge_store[d.first + k].alive()) {
                f(view(d.first + k));
            }
        }
    }
    template <class F> void for_each_edge(net_record const& n, F&& f) const {
        for (place e = n.first; e != csNowhere; e = edge_store[e].net_next) {
            if (edge_store[e].alive()) {
                f(view(e));
            }
        }
    }

    // Removes a vertex that has no live edges.
    void drop_device(place v) {
        if (recent_device == v) {
            recent_device = csNowhere;
        }
        device_record& d = device_store[v];
        devices.erase(d.key(), device_key());
        devices_listed = false;
        d = device_record{};
    }
    void drop_net(place v) {
        net_record& n = net_store[v];
        // Its list holds only removed edges, which go with it.
        for (place e = n.first; e != csNowhere; e = edge_store[e].net_next) {
            if (dead_in_nets != 0) {
                --dead_in_nets;
            }
        }
        circuit::id const key = n.key();
        nets.erase(key, net_key());
        grounds.erase(key);
        nets_listed = false;
        n = net_record{};
    }

    // Removes the vertex and its edges. With orphans, every neighbour that this leaves
    // without edges goes too; such a neighbour has no edges left, so the cascade ends there.
    void remove_device_vertex(place v, bool orphans) {
        std::vector<place> neighbours;
        device_record const& edges = device_store[v];
        for (place k = 0; k < edges.run(); ++k) {
            place const e = edges.first + k;
            if (edge_store[e].alive()) {
                if (orphans) {
                    neighbours.push_back(place{edge_store[e].net});
                }
                remove_edge(e);
            }
        }
        drop_device(v);
        std::sort(neighbours.begin(), neighbours.end());
        neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
        for (place const n : neighbours) {
            if (net_store[n].size() == 0) {
                drop_net(n);
            }
        }
        maybe_sweep();
    }
    void remove_net_vertex(place v, bool orphans) {
        // The net's list goes with it: its edges leave their devices' runs without a sweep.
        std::vector<place> neighbours;
        for (place e = net_store[v].first; e != csNowhere; e = edge_store[e].net_next) {
            edge_record const& r = edge_store[e];
            if (!r.alive()) {
                continue;
            }
            if (orphans) {
                neighbours.push_back(place{r.device});
            }
            mark_removed(e);
            net_store[v].remove_one();
            --num_edges;
        }
        drop_net(v);
        std::sort(neighbours.begin(), neighbours.end());
        neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
        for (place const d : neighbours) {
            if (live_edges(device_store[d]) == 0) {
                drop_device(d);
            }
        }
    }

    // remove_connection on places, csNowhere for an unknown device or net.
    bool remove_connection(place d, std::string const& pin, place n, bool orphans);

    // The edges of a vertex as connections, in edge order, appended to out.
    void list_connections(device_record const& d, std::vector<graph::connection>& out) const {
        out.reserve(out.size() + d.run());
        for_each_edge(d, [this, &out](edge_view const& e) {
            net_record const& n = net_store[e.net];
            out.push_back(
                graph::connection{pin_names[e.pin], n.key(), nullptr, n.not_dangling(), e.net});
        });
    }
    void list_connections(net_record const& n, std::vector<graph::connection>& out) const {
        out.reserve(out.size() + n.size());
        for_each_edge(n, [this, &out](edge_view const& e) {
            device_record const& d = device_store[e.device];
            out.push_back(
                graph::connection{pin_names[e.pin], d.key(), d.device(), false, e.device});
        });
    }
};

graph::graph() : impl_(std::make_unique<impl>()) {}

void graph::key_by_ordinals() {
    impl_->devices.key_by_ordinals();
    impl_->nets.key_by_ordinals();
}

graph::~graph() = default;

bool graph::add_device(circuit::id const& device_id, circuit::device* circuit_device) {
    // One probe for the look-up and the insertion: a new id is entered at the place its record
    // takes next (the map reads only the records it holds already). A full store refuses the
    // record itself.
    std::size_t const next = impl_->device_store.size();
    if (next >= csNowhere) {
        if (impl_->find_device(device_id) != csNowhere) {
            return false;
        }
        static_cast<void>(impl_->device_store.emplace_back());
    }
    if (!impl_->devices.try_emplace(device_id, static_cast<place>(next), impl_->device_key())
             .second) {
        return false;
    }
    place const v = impl_->device_store.emplace_back();
    device_record& d = impl_->device_store[v];
    d.set_key(device_id);
    d.set_device(circuit_device);
    impl_->recent_device = v;
    impl_->devices_listed = false;
    return true;
}

bool graph::add_net(circuit::id const& net_id) {
    if (impl_->find_net(net_id) != csNowhere) {
        return false;
    }
    impl_->make_net(net_id);
    return true;
}

bool graph::add_connection(circuit::id const& device_id, std::string const& pin,
                           circuit::id const& net_id, bool create_net) {
    place d = impl_->recent_device;
    if (d == csNowhere || !(impl_->device_store[d].key() == device_id)) {
        d = impl_->find_device(device_id);
        if (d == csNowhere) {
            return false;
        }
    }
    place n = impl_->find_net(net_id);
    if (n == csNowhere) {
        if (!create_net) {
            return false;
        }
        n = impl_->make_net(net_id);
    }
    impl_->add_edge(d, n, impl_->intern_pin(pin));
    return true;
}

bool graph::remove_connection(circuit::id const& device_id, std::string const& pin,
                              circuit::id const& net_id, bool remove_orphans) {
    bool const known = impl_->remove_connection(impl_->find_removed_device(device_id), pin,
                                                impl_->find_removal_net(net_id), remove_orphans);
    impl_->maybe_sweep();
    return known;
}

bool graph::impl::remove_connection(place d, std::string const& pin, place n, bool orphans) {
    if (d == csNowhere || n == csNowhere) {
        return false;
    }
    // A pin name no edge ever had matches nothing.
    if (place const name = known_pin(pin); name != csNowhere) {
        device_record const& list = device_store[d];
        for (place k = 0; k < list.run(); ++k) {
            edge_record const& r = edge_store[list.first + k];
            if (r.alive() && r.net == n && pin_of(list.first + k) == name) {
                remove_edge(list.first + k);
                break;
            }
        }
    }
    if (orphans) {
        if (live_edges(device_store[d]) == 0) {
            drop_device(d);
        }
        if (net_store[n].size() == 0) {
            drop_net(n);
        }
    }
    return true;
}

std::uint64_t graph::remove_connections(std::vector<removal> const& removals, bool remove_orphans) {
    // An edge leaves its net's list in one sweep of the nets at the end, so one removal after
    // the other costs no more than a pass per net would.
    // Most removals of a list name one net (ground): its place is looked up once per run
    // of it. A net dropped as an orphan has an empty id in its record and is looked up again.
    std::uint64_t known = 0;
    place net = csNowhere;
    for (removal const& r : removals) {
        if (net == csNowhere || r.net.empty() || !(impl_->net_store[net].key() == r.net)) {
            net = impl_->find_net(r.net);
        }
        known += impl_->remove_connection(impl_->find_device(r.device), r.pin, net, remove_orphans)
                     ? 1
                     : 0;
    }
    if (impl_->dead_in_nets != 0) {
        impl_->sweep_nets();
    }
    return known;
}

bool graph::remove_device(circuit::id const& device_id, bool remove_orphans) {
    place const d = impl_->find_device(device_id);
    if (d == csNowhere) {
        return false;
    }
    impl_->remove_device_vertex(d, remove_orphans);
    return true;
}

bool graph::remove_net(circuit::id const& net_id, bool remove_orphans) {
    place const n = impl_->find_net(net_id);
    if (n == csNowhere) {
        return false;
    }
    impl_->remove_net_vertex(n, remove_orphans);
    return true;
}

net graph::find_net(circuit::id const& net_id) const {
    place const n = impl_->find_net(net_id);
    if (n == csNowhere) {
        throw invalid_net(net_id);
    }
    return net(net_id, circuit::id(), this, impl_->net_store[n].not_dangling());
}

device graph::find_device(circuit::id const& device_id) const {
    place const d = impl_->find_device(device_id);
    if (d == csNowhere) {
        throw invalid_device(device_id);
    }
    return device(device_id, circuit::id(), this, impl_->device_store[d].device());
}

bool graph::has_net(circuit::id const& net_id) const {
    return impl_->find_net(net_id) != csNowhere;
}

bool graph::has_device(circuit::id const& device_id) const {
    return impl_->find_device(device_id) != csNowhere;
}

std::pair<bool, circuit::device*> graph::device_pointer(circuit::id const& device_id) const {
    place const d = impl_->find_device(device_id);
    if (d == csNowhere) {
        return {false, nullptr};
    }
    return {true, impl_->device_store[d].device()};
}

bool graph::set_not_dangling(circuit::id const& net_id) {
    place n = impl_->find_net(net_id);
    if (n == csNowhere) {
        n = impl_->make_net(net_id);
    }
    impl_->net_store[n].set_not_dangling();
    return true;
}

void graph::update_device_ptr(circuit::id const& device_id, circuit::device* circuit_device) {
    place const d = impl_->find_device(device_id);
    if (d != csNowhere) {
        impl_->device_store[d].set_device(circuit_device);
    }
}

void graph::update_device_mapping(std::map<circuit::device*, circuit::device*> const& mapping) {
    if (mapping.empty()) {
        return;
    }
    impl_->devices.for_each_place([this, &mapping](place v) {
        device_record& stored = impl_->device_store[v];
        auto const moved = mapping.find(stored.device());
        if (moved != mapping.end()) {
            stored.set_device(moved->second);
        }
    });
}

graph::id_set graph::get_net_ids() const {
    return as_set(net_ids_by_name());
}

graph::id_set graph::get_device_ids() const {
    return as_set(device_ids_by_name());
}

std::vector<circuit::id> const& graph::net_ids_by_name() const {
    if (!impl_->nets_listed) {
        impl_->nets_by_name = name_order(impl_->nets, impl_->net_store, impl_->net_key());
        impl_->nets_listed = true;
    }
    return impl_->nets_by_name;
}

std::vector<circuit::id> const& graph::device_ids_by_name() const {
    if (!impl_->devices_listed) {
        impl_->devices_by_name = name_order(impl_->devices, impl_->device_store,
                                            impl_->device_key(), &impl_->device_records_by_name);
        impl_->devices_listed = true;
    }
    return impl_->devices_by_name;
}

void graph::release_listings() const {
    std::vector<circuit::id>().swap(impl_->devices_by_name);
    std::vector<place>().swap(impl_->device_records_by_name);
    std::vector<circuit::id>().swap(impl_->nets_by_name);
    impl_->devices_listed = false;
    impl_->nets_listed = false;
}

circuit::id graph::global_ground() const {
    return impl_->grounds.empty() ? circuit::id() : *impl_->grounds.begin();
}

std::map<circuit::id, std::uint64_t>& graph::get_num_device_connections_map(bool refresh) {
    if (refresh) {
        connection_counts_.clear();
    }
    if (connection_counts_.empty()) {
        impl_->nets.for_each_place([this](place v) {
            net_record const& n = impl_->net_store[v];
            connection_counts_.emplace(n.key(), n.size());
        });
    }
    return connection_counts_;
}

std::uint64_t graph::num_unique_devices(circuit::id const& net_id) const {
    place const found = impl_->find_net(net_id);
    if (found == csNowhere) {
        return 0;
    }
    net_record const& n = impl_->net_store[found];
    // Nets of a few pins, the usual case, are counted in place; larger ones sort a copy.
    constexpr std::size_t csSmall = 16;
    if (n.size() <= csSmall) {
        std::array<place, csSmall> seen{};
        std::size_t unique = 0;
        impl_->for_each_edge(n, [&seen, &unique](edge_view const& e) {
            if (std::find(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(unique),
                          e.device) == seen.begin() + static_cast<std::ptrdiff_t>(unique)) {
                seen[unique++] = e.device;
            }
        });
        return unique;
    }
    std::vector<place> targets;
    targets.reserve(n.size());
    impl_->for_each_edge(n, [&targets](edge_view const& e) { targets.push_back(e.device); });
    std::sort(targets.begin(), targets.end());
    return static_cast<std::uint64_t>(std::unique(targets.begin(), targets.end()) -
                                      targets.begin());
}

bool graph::get_connections(circuit::id const& vertex_id, std::vector<connection>& out) const {
    out.clear();
    auto const from_device = [this, &out](place d) {
        impl_->list_connections(impl_->device_store[d], out);
    };
    auto const from_net = [this, &out](place n) {
        impl_->list_connections(impl_->net_store[n], out);
    };
    // The map of the id's own kind first: one look-up for the usual ids.
    if (vertex_id.get_type() == circuit::id::evDevice) {
        if (place const d = impl_->find_device(vertex_id); d != csNowhere) {
            from_device(d);
            return true;
        }
        if (place const n = impl_->find_net(vertex_id); n != csNowhere) {
            from_net(n);
            return true;
        }
        return false;
    }
    if (place const n = impl_->find_net(vertex_id); n != csNowhere) {
        from_net(n);
        return true;
    }
    if (place const d = impl_->find_device(vertex_id); d != csNowhere) {
        from_device(d);
        return true;
    }
    return false;
}

circuit::device* graph::listed_device(std::size_t position, std::vector<connection>& out) const {
    static_cast<void>(device_ids_by_name());
    device_record const& d = impl_->device_store[impl_->device_records_by_name.at(position)];
    out.clear();
    impl_->list_connections(d, out);
    return d.device();
}

std::uint64_t graph::get_num_connections(circuit::id const& vertex_id) const {
    if (place const n = impl_->find_net(vertex_id); n != csNowhere) {
        return impl_->net_store[n].size();
    }
    place const d = impl_->find_device(vertex_id);
    return d == csNowhere ? 0 : impl_->live_edges(impl_->device_store[d]);
}

std::uint64_t graph::get_num_devices() const {
    return impl_->devices.size();
}

std::uint64_t graph::get_num_nets() const {
    return impl_->nets.size();
}

std::uint64_t graph::get_net_places() const {
    return impl_->net_store.size();
}

std::uint64_t graph::get_num_connections() const {
    return impl_->num_edges;
}

bool graph::dump_reducer_graph(std::string const& path) const {
    std::ofstream out(path);
    if (!out.is_open()) {
        return false;
    }
    for (circuit::id const& net_id : identity_order(impl_->nets, impl_->net_key())) {
        out << "net " << net_id.get_name() << std::endl;
    }
    for (circuit::id const& device_id : identity_order(impl_->devices, impl_->device_key())) {
        device_record const& v = impl_->device_store[impl_->find_device(device_id)];
        out << "device " << device_id.get_name();
        circuit::device const* const dev = v.device();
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
        impl_->for_each_edge(v, [this, &out, &device_id](edge_view const& e) {
            out << "edge " << device_id.get_name() << ' '
                << impl_->net_store[e.net].key().get_name() << ' ' << *impl_->pin_names[e.pin]
                << std::endl;
        });
    }
    return !out.fail();
}

std::uint64_t graph::get_mem_usage() const {
    // A map entry: its links, key and value.
    constexpr std::uint64_t csMapEntryBytes = 3 * sizeof(void*) + sizeof(circuit::id) + 8;
    std::uint64_t bytes = sizeof(*this) + sizeof(impl);
    bytes += impl_->device_store.size() * sizeof(device_record) +
             impl_->net_store.size() * sizeof(net_record) +
             impl_->edge_store.size() * sizeof(edge_record);
    bytes += impl_->wide_pins.size() * csMapEntryBytes;
    bytes += impl_->nets_to_sweep.capacity() * sizeof(place);
    for (auto const& [pin, number] : impl_->pins) {
        bytes += csMapEntryBytes + pin.capacity() + sizeof(std::string const*);
    }
    bytes += connection_counts_.size() * csMapEntryBytes;
    bytes += impl_->devices.get_mem_bytes() + impl_->nets.get_mem_bytes();
    return bytes;
}

// ---- handles -------------------------------------------------------------------------------

std::uint64_t vertex_handle::get_num_connections() const {
    return graph_ == nullptr ? 0 : graph_->get_num_connections(id_);
}

net::net() = default;

net::net(circuit::id const& net_id, circuit::id const& origin, graph const* owner,
         bool not_dangling)
    : vertex_handle(net_id, origin, owner), not_dangling_(not_dangling) {}

net::net(net const& other) : vertex_handle(other), not_dangling_(other.not_dangling_) {}

net& net::operator=(net const& other) {
    clone(other);
    return *this;
}

net::~net() = default;

void net::clone(net const& other) {
    if (&other != this) {
        clear();
        vertex_handle::operator=(other);
        not_dangling_ = other.not_dangling_;
    }
}

void net::clear() {
    devices_.clear();
}

net::device_map& net::get_devices(bool skip_origin) {
    if (!devices_.empty() || graph_ == nullptr) {
        return devices_;
    }
    place const n = graph_->impl_->find_net(id_);
    if (n == csNowhere) {
        return devices_;
    }
    graph::impl const& in = *graph_->impl_;
    in.for_each_edge(in.net_store[n], [this, &in, skip_origin](edge_view const& e) {
        device_record const& target = in.device_store[e.device];
        if (!skip_origin || !(target.key() == origin_)) {
            // Equal pin names keep their edge order: a multimap inserts at the end of the
            // range.
            devices_.emplace(*in.pin_names[e.pin],
                             std::make_unique<device>(target.key(), id_, graph_, target.device()));
        }
    });
    return devices_;
}

device::device() = default;

device::device(circuit::id const& device_id, circuit::id const& origin, graph const* owner,
               circuit::device* circuit_device)
    : vertex_handle(device_id, origin, owner), device_(circuit_device) {}

device::device(device const& other) : vertex_handle(other), device_(other.device_) {}

device& device::operator=(device const& other) {
    clone(other);
    return *this;
}

device::~device() = default;

void device::clone(device const& other) {
    if (&other != this) {
        clear();
        vertex_handle::operator=(other);
        device_ = other.device_;
    }
}

void device::clear() {
    nets_.clear();
}

device::net_map& device::get_nets(bool skip_origin) {
    if (!nets_.empty() || graph_ == nullptr) {
        return nets_;
    }
    place const d = graph_->impl_->find_device(id_);
    if (d == csNowhere) {
        return nets_;
    }
    graph::impl const& in = *graph_->impl_;
    in.for_each_edge(in.device_store[d], [this, &in, skip_origin](edge_view const& e) {
        net_record const& target = in.net_store[e.net];
        if (!skip_origin || !(target.key() == origin_)) {
            // A later edge under the same pin name replaces the earlier one.
            nets_[*in.pin_names[e.pin]] =
                std::make_unique<net>(target.key(), id_, graph_, target.not_dangling());
        }
    });
    return nets_;
}

} // namespace granite::circuit::topology
