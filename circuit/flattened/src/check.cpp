#include "granite/circuit/flattened/topology/check.h"

#include "granite/circuit/flattened/device.h"
#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/nodes.h"
#include "granite/circuit/flattened/topology/dcshort_graph.h"
#include "granite/circuit/flattened/topology/graph.h"

#include <boost/sort/spreadsort/integer_sort.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace granite::circuit::topology {

// The look-ups and inserts of the link stores, defined in place here: the stores' public
// members are exported, and the library's own calls to an exported function go through its
// exported entry and are never inlined. The check makes a few hundred thousand of them.
struct link_access {
    static constexpr std::size_t csFirstSlots = 16;
    // A set this short is searched on every insert; a longer one takes ids unchecked.
    static constexpr std::size_t csLinearLinks = 16;

    // Name addresses are aligned and close together: a multiplicative mix spreads them over
    // the high bits, which the shift keeps.
    static std::size_t home(circuit::id const& net) {
        auto const address = reinterpret_cast<std::uintptr_t>(net.get_name_ptr());
        std::uint64_t const mixed =
            (static_cast<std::uint64_t>(address) ^ static_cast<std::uint64_t>(net.get_type())) *
            0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(mixed >> 32U);
    }

    static std::size_t slot_of(check::link_map const& m, circuit::id const& net) {
        return slot_from(m, net, home(net) & (m.index_.size() - 1));
    }

    // The slot holding net, or the empty slot where it would go, probing from `at`.
    static std::size_t slot_from(check::link_map const& m, circuit::id const& net, std::size_t at) {
        std::size_t const mask = m.index_.size() - 1;
        for (;; at = (at + 1) & mask) {
            ++m.probes_;
            std::uint32_t const entry = m.index_[at];
            if (entry == 0 || m.entries_[entry - 1].first == net) {
                return at;
            }
        }
    }

    // Look-ups of a large map miss the cache twice (the index slot, then the entry's id):
    // this many at a time, each step's loads issued for all of them before any is read.
    static constexpr std::size_t csBatch = 32;

    // The entry number plus 1 (0: not in the map) of each of the `count` <= csBatch nets.
    static void find_batch(check::link_map const& m, circuit::id const* nets, std::size_t count,
                           std::uint32_t* entries) {
        if (m.index_.empty()) {
            std::fill(entries, entries + count, 0U);
            return;
        }
        std::size_t const mask = m.index_.size() - 1;
        std::array<std::size_t, csBatch> homes{};
        for (std::size_t k = 0; k < count; ++k) {
            homes[k] = home(nets[k]) & mask;
            __builtin_prefetch(&m.index_[homes[k]]);
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (std::uint32_t const entry = m.index_[homes[k]]; entry != 0) {
                __builtin_prefetch(&m.entries_[entry - 1].first);
            }
        }
        for (std::size_t k = 0; k < count; ++k) {
            entries[k] = m.index_[slot_from(m, nets[k], homes[k])];
        }
    }

    static check::link_map::const_iterator find(check::link_map const& m, circuit::id const& net) {
        if (m.index_.empty()) {
            return m.entries_.end();
        }
        std::uint32_t const entry = m.index_[slot_of(m, net)];
        return entry == 0 ? m.entries_.end() : m.entries_.begin() + (entry - 1);
    }

    // A device has a handful of pins: beyond these its nets are looked up by id.
    static constexpr std::size_t csHintedPins = 8;

    static check::link_set& enter(check::link_map& m, circuit::id const& net) {
        for (std::size_t k = 0; k < m.recent_.size(); ++k) {
            if (m.recent_[k] != 0 && m.entries_[m.recent_[k] - 1].first == net) {
                m.stale_ = 1 - k;
                return m.entries_[m.recent_[k] - 1].second;
            }
        }
        std::uint32_t const at_place = hinted_place(m, net);
        if (at_place != graph::csNoPlace && m.by_place_[at_place] != 0) {
            return remembered(m, m.by_place_[at_place]);
        }
        // At most half full: probe runs stay short.
        if (2 * (m.entries_.size() + 1) > m.index_.size()) {
            m.rehash(m.index_.empty() ? csFirstSlots : 2 * m.index_.size());
        }
        // A net new to a map whose every entry came by place needs no comparisons: the
        // probes would read scattered entries only to find it absent.
        std::size_t const at =
            at_place != graph::csNoPlace && m.all_by_place_ ? empty_slot(m, net) : slot_of(m, net);
        if (m.index_[at] == 0) {
            m.all_by_place_ = m.all_by_place_ && at_place != graph::csNoPlace;
            m.entries_.emplace_back(net, check::link_set());
            m.index_[at] = static_cast<std::uint32_t>(m.entries_.size());
        }
        if (at_place != graph::csNoPlace) {
            m.by_place_[at_place] = m.index_[at];
        }
        return remembered(m, m.index_[at]);
    }

    // The first empty slot of net's probe sequence.
    static std::size_t empty_slot(check::link_map const& m, circuit::id const& net) {
        std::size_t const mask = m.index_.size() - 1;
        std::size_t at = home(net) & mask;
        for (++m.probes_; m.index_[at] != 0; ++m.probes_) {
            at = (at + 1) & mask;
        }
        return at;
    }

    // The entry (number plus 1) becomes one of the two recent ones.
    static check::link_set& remembered(check::link_map& m, std::uint32_t entry) {
        m.recent_[m.stale_] = entry;
        m.stale_ = 1 - m.stale_;
        return m.entries_[entry - 1].second;
    }

    // The graph place of a net of the device being taken, csNoPlace for any other id (and
    // outside the walk over the devices).
    static std::uint32_t hinted_place(check::link_map const& m, circuit::id const& net) {
        if (m.hint_ == nullptr) {
            return graph::csNoPlace;
        }
        std::size_t const pins = std::min(m.hint_->size(), csHintedPins);
        for (std::size_t k = 0; k < pins; ++k) {
            ++m.probes_;
            graph::connection const& pin = (*m.hint_)[k];
            if (pin.other == net) {
                return pin.place < m.by_place_.size() ? pin.place : graph::csNoPlace;
            }
        }
        return graph::csNoPlace;
    }

    // Has the map find the nets of the device whose connections `pins` holds by their
    // places, below `places`; null (and 0) ends that and gives the array's room back.
    static void follow(check::link_map& m, std::vector<graph::connection> const* pins,
                       std::size_t places) {
        m.hint_ = pins;
        m.all_by_place_ = pins != nullptr && m.entries_.empty();
        if (pins == nullptr) {
            std::vector<std::uint32_t>().swap(m.by_place_);
        } else {
            m.by_place_.assign(places, 0);
        }
    }

    static void insert(check::link_set& s, circuit::id const& other) {
        if (s.spilled_.empty()) {
            for (std::size_t k = 0; k < s.held_; ++k) {
                if (s.held_ids_[k] == other) {
                    return;
                }
            }
            if (s.held_ < check::link_set::csHeld) {
                s.held_ids_[s.held_++] = other;
                return;
            }
            spill(s, other);
            return;
        }
        if (s.merged_ && s.spilled_.size() < csLinearLinks) {
            if (std::find(s.spilled_.begin(), s.spilled_.end(), other) == s.spilled_.end()) {
                s.spilled_.push_back(other);
            }
            return;
        }
        // A device's pair entered by its hook and again by its connections comes in a row.
        if (!(s.spilled_.back() == other)) {
            s.spilled_.push_back(other);
            s.merged_ = false;
        }
    }

    // The held ids move to the vector with the new one (rare: kept out of line).
    [[gnu::noinline]] static void spill(check::link_set& s, circuit::id const& other) {
        s.spilled_.reserve(2 * check::link_set::csHeld);
        s.spilled_.assign(s.held_ids_.begin(), s.held_ids_.end());
        s.held_ = 0;
        s.spilled_.push_back(other);
    }
};

namespace {

bool is_ground(circuit::id const& net_id) {
    return net_id.get_name() == "0";
}

// Ids into identity order. Ids listed as their names were made are mostly in that order
// already (names are interned into blocks of storage that mostly grow upwards): one pass
// counts the ascending runs, and a few of them (a later block lying below an earlier one;
// the placeholder nodes of the 10k ladder make 5 runs, of the 100k ladder 63) are merged
// pairwise, a pass per halving. Otherwise a radix sort on the name addresses, cheaper than
// comparing a hundred thousand nets some log2(n) times each; ids on one address (one name of
// several kinds) are then ordered by kind.
void identity_sort(std::vector<circuit::id>& ids) {
    constexpr std::size_t csFewRuns = 64;
    std::vector<std::size_t> runs{0};
    for (std::size_t k = 1; k < ids.size() && runs.size() <= csFewRuns; ++k) {
        if (ids[k] < ids[k - 1]) {
            runs.push_back(k);
        }
    }
    if (runs.size() == 1) {
        return;
    }
    if (runs.size() <= csFewRuns) {
        runs.push_back(ids.size());
        while (runs.size() > 2) {
            std::vector<std::size_t> merged;
            merged.reserve(runs.size() / 2 + 2);
            std::size_t r = 0;
            for (; r + 2 < runs.size(); r += 2) {
                std::inplace_merge(ids.begin() + static_cast<std::ptrdiff_t>(runs[r]),
                                   ids.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]),
                                   ids.begin() + static_cast<std::ptrdiff_t>(runs[r + 2]));
                merged.push_back(runs[r]);
            }
            for (; r < runs.size(); ++r) {
                merged.push_back(runs[r]); // an odd run left over, and the end
            }
            runs.swap(merged);
        }
        return;
    }
    boost::sort::spreadsort::integer_sort(
        ids.begin(), ids.end(),
        [](circuit::id const& i, unsigned offset) {
            return reinterpret_cast<std::uintptr_t>(i.get_name_ptr()) >> offset;
        },
        [](circuit::id const& a, circuit::id const& b) { return a < b; });
    for (auto run = ids.begin(); run != ids.end();) {
        auto end = std::next(run);
        while (end != ids.end() && end->get_name_ptr() == run->get_name_ptr()) {
            ++end;
        }
        if (std::distance(run, end) > 1) {
            std::sort(run, end);
        }
        run = end;
    }
}

// The ids reachable from ground through the links: the reach set_dcpath_flag marks, kept as
// one mark per entry of the link map instead of a hashed mark per net. The few reached ids
// without links of their own (a hook may enter one direction only) are listed apart.
class ground_reach {
public:
    ground_reach(circuit::id const& ground, check::link_map const& links, std::uint64_t& walked)
        : links_(links), marks_(links.size(), 0), ground_(ground) {
        if (ground.empty()) {
            return;
        }
        // An explicit stack: one chain of nets can span the whole circuit.
        std::vector<std::size_t> pending;
        // Ground stands in the links of most nets (every capacitor to ground enters it): its
        // entry is looked up once.
        std::size_t const none = links.size();
        std::size_t ground_entry = none;
        if (auto const found = link_access::find(links, ground); found != links.end()) {
            ground_entry = static_cast<std::size_t>(found - links.begin());
        }
        if (ground_entry != none) {
            marks_[ground_entry] = 1;
            pending.push_back(ground_entry);
        }
        // The nets linked to the entries taken, ground left out (it is marked first), looked
        // up a batch at a time; the order of the walk does not change what it reaches.
        std::vector<circuit::id> linked;
        std::array<std::uint32_t, link_access::csBatch> found{};
        while (!pending.empty()) {
            linked.clear();
            while (!pending.empty() && linked.size() < link_access::csBatch) {
                std::size_t const entry = pending.back();
                pending.pop_back();
                ++walked;
                (links.begin() + static_cast<std::ptrdiff_t>(entry))
                    ->second.for_each_held([&](circuit::id const& net) {
                        if (!(net == ground)) {
                            linked.push_back(net);
                        }
                    });
            }
            for (std::size_t first = 0; first < linked.size(); first += link_access::csBatch) {
                std::size_t const count = std::min(link_access::csBatch, linked.size() - first);
                link_access::find_batch(links, linked.data() + first, count, found.data());
                for (std::size_t k = 0; k < count; ++k) {
                    if (found[k] == 0) {
                        unlisted_.push_back(linked[first + k]);
                    } else if (marks_[found[k] - 1] == 0) {
                        marks_[found[k] - 1] = 1;
                        pending.push_back(found[k] - 1);
                    }
                }
            }
        }
        std::sort(unlisted_.begin(), unlisted_.end());
        unlisted_.erase(std::unique(unlisted_.begin(), unlisted_.end()), unlisted_.end());
    }

    // Calls f on each of the nets not reached, in their order; looks them up a batch at a
    // time.
    template <class F> void for_each_missed(std::vector<circuit::id> const& nets, F&& f) const {
        if (ground_.empty()) {
            std::for_each(nets.begin(), nets.end(), f);
            return;
        }
        std::array<std::uint32_t, link_access::csBatch> found{};
        for (std::size_t first = 0; first < nets.size(); first += link_access::csBatch) {
            std::size_t const count = std::min(link_access::csBatch, nets.size() - first);
            link_access::find_batch(links_, nets.data() + first, count, found.data());
            for (std::size_t k = 0; k < count; ++k) {
                circuit::id const& net = nets[first + k];
                bool const reach =
                    net == ground_ ||
                    (found[k] != 0 ? marks_[found[k] - 1] != 0
                                   : std::binary_search(unlisted_.begin(), unlisted_.end(), net));
                if (!reach) {
                    f(net);
                }
            }
        }
    }

    // Every reached id, ground included, in identity order.
    [[nodiscard]] std::vector<circuit::id> all() const {
        std::vector<circuit::id> ids;
        if (ground_.empty()) {
            return ids;
        }
        ids.push_back(ground_);
        for (std::size_t k = 0; k < marks_.size(); ++k) {
            circuit::id const& net = (links_.begin() + static_cast<std::ptrdiff_t>(k))->first;
            if (marks_[k] != 0 && !(net == ground_)) {
                ids.push_back(net);
            }
        }
        ids.insert(ids.end(), unlisted_.begin(), unlisted_.end());
        identity_sort(ids);
        return ids;
    }

private:
    check::link_map const& links_;
    std::vector<unsigned char> marks_; // by entry of links_
    std::vector<circuit::id> unlisted_;
    circuit::id ground_;
};

// The device types a dangling chain may pass through.
bool is_chain_type(std::string const& type_name) {
    static constexpr std::array<std::string_view, 9> csChainTypes{
        "resistor", "nonlinear_resistor", "vsource", "isource", "capacitor", "nonlinear_capacitor",
        "inductor", "diode_pspice",       "diode"};
    return std::find(csChainTypes.begin(), csChainTypes.end(), type_name) != csChainTypes.end();
}

using connection_list = std::vector<graph::connection>;

// Orders connections by pin name, keeping the edge order among equal names (as a net's
// device listing does). The graph holds each pin name once, so one name is one address and
// only different names need their texts compared.
void sort_by_pin(connection_list& list) {
    auto const by_pin = [](graph::connection const& a, graph::connection const& b) {
        return a.pin != b.pin && *a.pin < *b.pin;
    };
    constexpr std::size_t csSmall = 32;
    if (list.size() > csSmall) {
        std::stable_sort(list.begin(), list.end(), by_pin);
        return;
    }
    for (std::size_t i = 1; i < list.size(); ++i) {
        for (std::size_t j = i; j > 0 && by_pin(list[j], list[j - 1]); --j) {
            std::swap(list[j], list[j - 1]);
        }
    }
}

// A device's nets by pin name, one per pin name, the later edge of a repeated name winning
// (as a device's net listing does).
void nets_by_pin(connection_list& list) {
    sort_by_pin(list);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i + 1 < list.size() && list[i + 1].pin == list[i].pin) {
            continue;
        }
        list[kept++] = list[i];
    }
    list.resize(kept);
}

void short_device(circuit::id const& device_id, connection_list const& nets,
                  check_results& results) {
    if (nets.size() < 2 || nets.front().other.empty()) {
        return;
    }
    for (graph::connection const& pin : nets) {
        if (!(pin.other == nets.front().other)) {
            return;
        }
    }
    check_result found;
    found.add_id(device_id);
    found.add_id(nets.front().other);
    results.add_result(check_results::shorted_device, topo_shorted_device(found));
}

void device_connections(connection_list const& nets, check::link_map& net_links) {
    // Every distinct net is joined to every other one: one look-up per net.
    for (std::size_t i = 0; i < nets.size(); ++i) {
        circuit::id const& a = nets[i].other;
        bool repeated = false;
        for (std::size_t k = 0; k < i && !repeated; ++k) {
            repeated = nets[k].other == a;
        }
        if (repeated) {
            continue;
        }
        check::link_set* linked = nullptr;
        for (graph::connection const& other : nets) {
            if (!(other.other == a)) {
                if (linked == nullptr) {
                    linked = &link_access::enter(net_links, a);
                }
                link_access::insert(*linked, other.other);
            }
        }
    }
}

// The steps of a device with two pins of different names, nearly every device of a large
// circuit, without the general sorting and pairing: the pins in name order, the short when
// both lie on one net, else the two nets joined both ways. False (nothing done) for any
// other device.
bool two_terminal(circuit::id const& device_id, connection_list& nets, check_results& results,
                  check::link_map& net_links) {
    if (nets.size() != 2 || nets[0].pin == nets[1].pin) {
        return false;
    }
    if (*nets[1].pin < *nets[0].pin) {
        std::swap(nets[0], nets[1]);
    }
    circuit::id const& first = nets[0].other;
    circuit::id const& second = nets[1].other;
    if (first == second) {
        short_device(device_id, nets, results);
        return true;
    }
    link_access::insert(link_access::enter(net_links, first), second);
    link_access::insert(link_access::enter(net_links, second), first);
    return true;
}

} // namespace

check::link_set::link_set(std::initializer_list<circuit::id> ids) {
    for (circuit::id const& other : ids) {
        insert(other);
    }
}

void check::link_set::insert(circuit::id const& other) {
    link_access::insert(*this, other);
}

void check::link_set::merge() const {
    if (merged_) {
        return;
    }
    std::sort(spilled_.begin(), spilled_.end());
    spilled_.erase(std::unique(spilled_.begin(), spilled_.end()), spilled_.end());
    merged_ = true;
}

std::size_t check::link_set::count(circuit::id const& other) const {
    return std::find(begin(), end(), other) == end() ? 0 : 1;
}

std::size_t check::link_set::size() const {
    return static_cast<std::size_t>(end() - begin());
}

check::link_set::const_iterator check::link_set::begin() const {
    if (spilled_.empty()) {
        return held_ids_.data();
    }
    merge();
    return spilled_.data();
}

check::link_set::const_iterator check::link_set::end() const {
    if (spilled_.empty()) {
        return held_ids_.data() + held_;
    }
    merge();
    return spilled_.data() + spilled_.size();
}

bool operator==(check::link_set const& a, check::link_set const& b) {
    if (a.size() != b.size()) {
        return false;
    }
    std::vector<circuit::id> left(a.begin(), a.end());
    std::vector<circuit::id> right(b.begin(), b.end());
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    return left == right;
}

void check::link_map::rehash(std::size_t slots) {
    index_.assign(slots, 0);
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        index_[link_access::slot_of(*this, entries_[k].first)] = static_cast<std::uint32_t>(k + 1);
    }
}

void check::link_map::reserve(std::size_t nets) {
    entries_.reserve(nets);
    std::size_t slots = link_access::csFirstSlots;
    while (slots < 2 * nets) {
        slots *= 2;
    }
    if (slots > index_.size()) {
        rehash(slots);
    }
}

check::link_set& check::link_map::operator[](circuit::id const& net) {
    return link_access::enter(*this, net);
}

check::link_map::iterator check::link_map::find(circuit::id const& net) {
    return entries_.begin() + (link_access::find(*this, net) - entries_.cbegin());
}

check::link_map::const_iterator check::link_map::find(circuit::id const& net) const {
    return link_access::find(*this, net);
}

check::link_set const& check::link_map::at(circuit::id const& net) const {
    auto const found = find(net);
    if (found == entries_.end()) {
        throw std::out_of_range("granite::circuit::topology::check::link_map::at: no links of " +
                                std::string(net.get_name()));
    }
    return found->second;
}

std::size_t check::link_map::count(circuit::id const& net) const {
    return find(net) == entries_.end() ? 0 : 1;
}

check::~check() = default;

check_results& check::check_topology(graph const& g, nodes const& node_list) {
    // Every net is joined to some other one; conducting links are nearly as common.
    net_links.reserve(g.get_num_nets());
    dc_links.reserve(g.get_num_nets());
    // Each device as check_device takes it, its record reached through the listing rather
    // than by two look-ups of its id. Hooks see the graph as const: listing the device's
    // edges before its hook runs gives the same list.
    std::vector<circuit::id> const& devices = g.device_ids_by_name();
    // The link maps find the taken device's nets by place until the walk ends, however it
    // ends (a hook may throw).
    struct following {
        check& self;
        following(check& c, std::size_t places) : self(c) {
            for (link_map* links : self.all_links()) {
                link_access::follow(*links, &self.near_, places);
            }
        }
        following(following const&) = delete;
        following& operator=(following const&) = delete;
        ~following() {
            for (link_map* links : self.all_links()) {
                link_access::follow(*links, nullptr, 0);
            }
        }
    } const walk(*this, g.get_net_places());
    for (std::size_t k = 0; k < devices.size(); ++k) {
        circuit::device* const circuit_device = g.listed_device(k, near_);
        work_.edges += near_.size();
        if (circuit_device != nullptr) {
            circuit_device->check_topology(g, *this);
        }
        if (two_terminal(devices[k], near_, results, net_links)) {
            continue;
        }
        nets_by_pin(near_);
        short_device(devices[k], near_, results);
        device_connections(near_, net_links);
    }
    for (circuit::id const& net_id : g.net_ids_by_name()) {
        check_net(g, net_id);
    }
    check_connection_path(g, node_list);
    check_dc_path(g, node_list);
    check_dangling_net(g, node_list);
    check_digital_nodes(g);
    check_short_loop();
    return results;
}

void check::check_device(graph const& g, circuit::device* circuit_device,
                         circuit::id const& device_id) {
    if (circuit_device != nullptr) {
        circuit_device->check_topology(g, *this);
    }
    // One listing of the device's nets serves both steps.
    device_nets(g, device_id);
    short_device(device_id, near_, results);
    device_connections(near_, net_links);
}

void check::add_device_connections(graph const& g, circuit::id const& device_id) {
    device_nets(g, device_id);
    device_connections(near_, net_links);
}

void check::check_short_device(graph const& g, circuit::id const& device_id) {
    device_nets(g, device_id);
    short_device(device_id, near_, results);
}

void check::device_nets(graph const& g, circuit::id const& device_id) {
    if (!g.get_connections(device_id, near_)) {
        throw invalid_device(device_id);
    }
    work_.edges += near_.size();
    nets_by_pin(near_);
}

void check::check_net(graph const& g, circuit::id const& net_id) {
    // Counts the net's edges, or a device's of that id; 0 when the graph has neither.
    if (g.get_num_connections(net_id) == 0) {
        results.add_result(check_results::floating_net, topo_floating_net(net_id));
    }
    std::string_view const name = net_id.get_name();
    if (name.size() == 1 && std::tolower(static_cast<unsigned char>(name[0])) == 'o' &&
        !results.has(check_results::onamed_net)) {
        results.add_result(check_results::onamed_net, topo_onamed_net());
    }
}

void check::set_dcpath_flag(circuit::id const& start, mark_map& marks, link_map const& links) {
    // An explicit stack: one chain of nets can span the whole circuit.
    std::vector<circuit::id> pending{start};
    while (!pending.empty()) {
        circuit::id const current = pending.back();
        pending.pop_back();
        auto const linked = links.find(current);
        if (linked == links.end()) {
            continue;
        }
        for (circuit::id const& next : linked->second) {
            std::uint64_t& mark = marks[next];
            if (mark == 0 && !(next == start)) {
                mark = 1;
                pending.push_back(next);
            }
        }
    }
}

void check::check_connection_path(graph const& g, nodes const& /*node_list*/) {
    // The findings go in identity order. Only the few nets ground does not reach are sorted
    // into it, not every net of the circuit: a subset sorted gives the order the whole
    // listing would.
    ground_reach const linked(g.global_ground(), net_links, work_.reached);
    std::vector<circuit::id> missed;
    linked.for_each_missed(g.net_ids_by_name(),
                           [&](circuit::id const& net_id) { missed.push_back(net_id); });
    identity_sort(missed);
    for (circuit::id const& net_id : missed) {
        topo_ground_path found;
        found.add_id(net_id);
        results.add_result(check_results::ground_path, found);
        no_ground_path.insert(no_ground_path.end(), net_id);
    }
}

void check::check_dc_path(graph const& g, nodes const& /*node_list*/) {
    circuit::id const ground = g.global_ground();
    ground_reach const dc(ground, dc_links, work_.reached);
    std::vector<circuit::id> missed;
    dc.for_each_missed(g.net_ids_by_name(), [&](circuit::id const& net_id) {
        if (no_ground_path.count(net_id) == 0) {
            missed.push_back(net_id);
        }
    });
    identity_sort(missed);
    for (circuit::id const& net_id : missed) {
        topo_dc_path found;
        found.add_id(net_id);
        results.add_result(check_results::dc_path, found);
    }
    for (circuit::id const& net_id :
         ground_reach(ground, const_source_links, work_.reached).all()) {
        topo_dc_const found;
        found.add_id(net_id);
        results.add_result(check_results::dc_const, found);
    }
    for (circuit::id const& net_id : ground_reach(ground, source_links, work_.reached).all()) {
        if (!(net_id == ground)) {
            topo_vsrc_output found;
            found.add_id(net_id);
            results.add_result(check_results::vsrc_output, found);
        }
    }
}

void check::check_dangling_net(graph const& g, nodes const& node_list) {
    for (circuit::id const& net_id : g.net_ids_by_name()) {
        // Ground first: counting its devices would sort an edge of nearly every device.
        if (is_ground(net_id) || g.num_unique_devices(net_id) != 1 ||
            digital_nets.count(net_id) != 0) {
            continue;
        }
        if (g.find_net(net_id).is_not_dangling()) {
            // An HDL supply net: reported as such, no chain.
            topo_dangling_net found(net_id);
            found.set_text("ams_power");
            results.add_result(check_results::dangling_net, found);
        } else if (control_nets.count(net_id) == 0) {
            results.add_result(check_results::dangling_net, topo_dangling_net(net_id));
            check_dangling_device(net_id, g);
        }
    }
    // Placeholder nodes a device reserved but no pin uses.
    // By index, which needs no look-up per node.
    std::vector<circuit::id> unused;
    for (std::uint64_t index = 0; index < node_list.get_num_nodes(); ++index) {
        node const* const record = node_list.get_node_at(index);
        if (record == nullptr || !record->is_type(node::evPlaceholder)) {
            continue;
        }
        circuit::id const& node_id = record->get_id();
        if (!is_ground(node_id) && digital_nets.count(node_id) == 0 && !g.has_net(node_id)) {
            unused.push_back(node_id);
        }
    }
    identity_sort(unused);
    results.reserve(check_results::floating_net, unused.size());
    for (circuit::id const& node_id : unused) {
        results.add_result(check_results::floating_net, topo_floating_net(node_id));
    }
}

void check::check_dangling_device(circuit::id const& start_net, graph const& g) {
    std::vector<circuit::id> chain;
    circuit::id current = start_net;
    auto report = [&] {
        if (!chain.empty()) {
            topo_dangling_chain found;
            for (circuit::id const& device_id : chain) {
                found.add_id(device_id);
            }
            results.add_result(check_results::dangling_chain, found);
        }
    };
    for (;;) {
        ++work_.chained;
        if (is_ground(current) || control_nets.count(current) != 0) {
            return report();
        }
        auto const [count, added] = chain_counts.emplace(current, 0);
        if (added) {
            count->second = g.num_unique_devices(current);
        }
        if (count->second != 1) {
            return report();
        }

        if (!g.has_net(current)) {
            throw invalid_net(current);
        }
        g.get_connections(current, far_);
        work_.edges += far_.size();
        sort_by_pin(far_);
        if (far_.empty() || far_.front().device == nullptr) {
            return;
        }
        graph::connection const* chosen = &far_.front();
        for (graph::connection const& pin : far_) {
            if (chain_devices.count(pin.other) == 0) {
                chosen = &pin;
                break;
            }
        }
        std::string const& type_name =
            chosen->device != nullptr ? chosen->device->get_type_name() : circuit::id::csBadName;
        if (!is_chain_type(type_name)) {
            return report();
        }

        // The device's one pin off the current net leads on.
        circuit::id const chosen_id = chosen->other;
        device_nets(g, chosen_id);
        circuit::id next;
        std::size_t off_net = 0;
        for (graph::connection const& pin : near_) {
            if (!(pin.other == current)) {
                next = pin.other;
                ++off_net;
            }
        }
        if (off_net != 1) {
            return report();
        }
        // The referrers are keyed by texts: a copy of the name only for the kinds that have them.
        if ((type_name == "vsource" || type_name == "inductor") &&
            referrers.count(std::string(chosen_id.get_name())) != 0) {
            std::string const device_name(chosen_id.get_name());
            topo_dangling_branch found;
            found.add_id(chosen_id);
            found.set_text(get_refer_devices(device_name));
            results.add_result(check_results::dangling_branch, found);
            return;
        }

        chain.push_back(chosen_id);
        chain_devices.insert(chosen_id);
        auto const [next_count, next_added] = chain_counts.emplace(next, 0);
        if (next_added) {
            next_count->second = g.num_unique_devices(next) - 1;
        } else if (next_count->second > 0) {
            // Never below 0: a count that cannot be 1 again ends any later walk there.
            --next_count->second;
        }
        current = next;
    }
}

void check::check_digital_nodes(graph const& g) {
    for (circuit::id const& net_id : digital_nets) {
        if (!g.has_net(net_id)) {
            throw invalid_net(net_id);
        }
        g.get_connections(net_id, far_);
        sort_by_pin(far_);
        bool analog = false;
        for (graph::connection const& pin : far_) {
            if (pin.device != nullptr && digital_devices.count(pin.other) == 0) {
                topo_digital_net found;
                found.add_id(net_id);
                found.add_id(pin.other);
                results.add_result(check_results::digital_net, found);
                analog = true;
                break;
            }
        }
        // A net only digital inputs read has no level: nothing would reach its equation.
        if (!analog && digital_driven_nets.count(net_id) == 0) {
            topo_digital_net found;
            found.add_id(net_id);
            for (graph::connection const& pin : far_) {
                if (pin.device != nullptr) {
                    found.add_id(pin.other);
                    break;
                }
            }
            found.set_text(topo_digital_net::csUndriven);
            results.add_result(check_results::digital_net, found);
        }
    }
}

void check::check_short_loop() {
    // A branch across one net is a loop by itself.
    for (auto const& [device_id, net_id] : shorted_branches) {
        check_result found;
        found.add_id(device_id);
        found.add_id(net_id);
        results.add_result(check_results::shorted_branch, topo_shorted_branch(found));
    }
    if (short_loop_branches.empty()) {
        return;
    }
    dcshort_graph const shorts(short_loop_branches);
    for (dcshort_graph::loop const& loop : shorts.dcshort_loops) {
        if (std::any_of(loop.begin(), loop.end(),
                        [](circuit::id const& device_id) { return device_id.empty(); })) {
            continue;
        }
        topo_short_loop found;
        for (circuit::id const& device_id : loop) {
            found.add_id(device_id);
        }
        results.add_result(check_results::short_loop, found);
    }
}

std::string check::get_refer_devices(std::string const& device_name) const {
    std::string names;
    auto const found = referrers.find(device_name);
    if (found != referrers.end()) {
        for (std::string const& name : found->second) {
            names += name;
            names += ' ';
        }
    }
    return names;
}

std::array<check::link_map*, 4> check::all_links() {
    return {&net_links, &dc_links, &const_source_links, &source_links};
}

check::work_counts check::get_work() const {
    work_counts counted = work_;
    for (link_map const* links : {&net_links, &dc_links, &const_source_links, &source_links}) {
        counted.probes += links->get_probes();
    }
    return counted;
}

std::uint64_t check::get_mem_usage() const {
    std::uint64_t bytes = 0;
    for (link_map const* links : {&net_links, &dc_links, &const_source_links, &source_links}) {
        for (auto const& [key, linked] : *links) {
            bytes += sizeof(key) + sizeof(circuit::id) * linked.size();
        }
    }
    bytes += short_loop_branches.size() * sizeof(decltype(short_loop_branches)::value_type);
    bytes += shorted_branches.size() * sizeof(decltype(shorted_branches)::value_type);
    bytes += (no_ground_path.size() + chain_devices.size() + control_nets.size() +
              digital_nets.size() + digital_devices.size() + digital_driven_nets.size()) *
             sizeof(circuit::id);
    bytes += chain_counts.size() * sizeof(decltype(chain_counts)::value_type);
    for (auto const& [name, referring] : referrers) {
        bytes += name.capacity() + sizeof(std::string);
        for (std::string const& other : referring) {
            bytes += other.capacity() + sizeof(std::string);
        }
    }
    return bytes + results.get_mem_usage();
}

} // namespace granite::circuit::topology
