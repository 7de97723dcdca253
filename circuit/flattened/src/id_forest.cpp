#include "granite/circuit/flattened/id_forest.h"

#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/pins.h"
#include "ordinal_index.h"
#include "table_sizing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace granite::circuit {

namespace {

using namespace detail::table_sizing;

// The hashed part of the forest's index from ids to vertex places, for the ids its ordinal
// arrays do not hold (see ordinal_index.h). A slot is one word: the vertex's place and, in
// the bits above the places, a few bits of the id's hash, four bytes where an id and its place
// took sixteen. The key itself is read from the vertex, and only where those bits agree; the
// home of an entry, which moving it needs (regrowth, the shift after a removal), is hashed
// from its vertex's key again. The table is sized to the vertices (a circuit's pins are
// counted before they are made) and linear probing runs over any size; removal shifts later
// entries of a run back (no tombstones).
class vertex_index {
public:
    using place_type = std::uint32_t;
    // Places lie below 2^27 - 1: an all-ones word is a free slot.
    static constexpr std::uint32_t csPlaceBits = 27;
    static constexpr std::uint32_t csPlaceMask = (1U << csPlaceBits) - 1;
    static constexpr std::uint32_t csFree = ~std::uint32_t{0};
    static constexpr place_type csNone = csFree;

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t capacity() const { return slots_.size(); }
    [[nodiscard]] static constexpr std::size_t slot_size() { return sizeof(std::uint32_t); }

    // Room for `count` entries without growing; never shrinks. `key_at(place)` gives a
    // vertex's key (here and below).
    template <class KeyAt> void reserve(std::size_t count, KeyAt const& key_at) {
        if (!within_fill(count, slots_.size())) {
            rehash(std::max(csSmallest, reserved_slots(count)), key_at);
        }
    }

    // The place of the vertex whose key is `key`, or csNone.
    template <class KeyAt> [[nodiscard]] place_type find(id const& key, KeyAt const& key_at) const {
        std::size_t const at = position(key, key_at);
        return at == csNoSlot ? csNone : slots_[at] & csPlaceMask;
    }

    // The key's place, entered as `place` when the key is new, and whether it was entered.
    template <class KeyAt>
    std::pair<place_type, bool> try_emplace(id const& key, place_type place, KeyAt const& key_at) {
        if (!within_fill(size_ + 1, slots_.size())) {
            rehash(slots_.empty() ? csSmallest : grown(slots_.size()), key_at);
        }
        std::uint32_t const hash = hash_of(key);
        std::uint32_t const tag = tag_of(hash);
        std::size_t const count = slots_.size();
        for (std::size_t at = home(hash, count);; at = next(at, count)) {
            std::uint32_t& s = slots_[at];
            if (s == csFree) {
                s = tag | place;
                ++size_;
                return {place, true};
            }
            if ((s & ~csPlaceMask) == tag && key_at(s & csPlaceMask) == key) {
                return {s & csPlaceMask, false};
            }
        }
    }

    // Removes the entry of the key, whose place is `place`; false when there is none. The
    // place tells the entry apart; the entries shifted after it are hashed from their keys.
    template <class KeyAt> bool erase(id const& key, place_type place, KeyAt const& key_at) {
        std::size_t hole = position_of(hash_of(key), place);
        if (hole == csNoSlot) {
            return false;
        }
        std::size_t const count = slots_.size();
        // Backward shift: an entry further along the run moves into the hole unless its home
        // lies cyclically after the hole (it would then be found before reaching it).
        for (std::size_t at = next(hole, count); slots_[at] != csFree; at = next(at, count)) {
            std::size_t const wanted = home(hash_of(key_at(slots_[at] & csPlaceMask)), count);
            bool const stays =
                hole <= at ? (hole < wanted && wanted <= at) : (hole < wanted || wanted <= at);
            if (!stays) {
                slots_[hole] = slots_[at];
                hole = at;
            }
        }
        slots_[hole] = csFree;
        --size_;
        // A table emptied by removals gives its room back.
        if (size_ == 0) {
            std::vector<std::uint32_t>().swap(slots_);
        } else if (count > csSmallest && 8 * size_ < count) {
            rehash(std::max(csSmallest, count / 4), key_at);
        }
        return true;
    }

    // Gives every entry the place `renumbered[place]`; the keys stay.
    void renumber(std::vector<place_type> const& renumbered) {
        for (std::uint32_t& s : slots_) {
            if (s != csFree) {
                s = (s & ~csPlaceMask) | renumbered[s & csPlaceMask];
            }
        }
    }

private:
    static constexpr std::size_t csNoSlot = ~std::size_t{0};
    static constexpr std::size_t csSmallest = 16;
    // Name addresses are aligned and close together: a multiplicative mix spreads them over
    // the high bits, which are kept.
    static std::uint32_t hash_of(id const& key) {
        auto const address = reinterpret_cast<std::uintptr_t>(key.get_name_ptr());
        auto const kind = static_cast<std::uint64_t>(key.get_type());
        std::uint64_t const mixed =
            (static_cast<std::uint64_t>(address) ^ kind) * 0x9E3779B97F4A7C15ULL;
        return static_cast<std::uint32_t>(mixed >> 32U);
    }
    // The hash's low bits above the place: the home is taken from its high bits.
    static constexpr std::uint32_t tag_of(std::uint32_t hash) { return hash << csPlaceBits; }

    template <class KeyAt>
    [[nodiscard]] std::size_t position(id const& key, KeyAt const& key_at) const {
        if (slots_.empty()) {
            return csNoSlot;
        }
        std::uint32_t const hash = hash_of(key);
        std::uint32_t const tag = tag_of(hash);
        std::size_t const count = slots_.size();
        for (std::size_t at = home(hash, count);; at = next(at, count)) {
            std::uint32_t const s = slots_[at];
            if (s == csFree) {
                return csNoSlot;
            }
            if ((s & ~csPlaceMask) == tag && key_at(s & csPlaceMask) == key) {
                return at;
            }
        }
    }

    [[nodiscard]] std::size_t position_of(std::uint32_t hash, place_type place) const {
        if (slots_.empty()) {
            return csNoSlot;
        }
        std::size_t const count = slots_.size();
        for (std::size_t at = home(hash, count);; at = next(at, count)) {
            std::uint32_t const s = slots_[at];
            if (s == csFree) {
                return csNoSlot;
            }
            if ((s & csPlaceMask) == place) {
                return at;
            }
        }
    }

    template <class KeyAt> void rehash(std::size_t count, KeyAt const& key_at) {
        std::vector<std::uint32_t> old(count, csFree);
        old.swap(slots_);
        for (std::uint32_t const s : old) {
            if (s == csFree) {
                continue;
            }
            std::size_t at = home(hash_of(key_at(s & csPlaceMask)), count);
            while (slots_[at] != csFree) {
                at = next(at, count);
            }
            slots_[at] = s;
        }
    }

    std::vector<std::uint32_t> slots_;
    std::size_t size_ = 0;
};

} // namespace

// Vertices in one array in the order they were made, each with its children (one entry per
// edge, in insertion order) and its parents (the sources of its in-edges, in insertion
// order). A pin forest holds a vertex per device pin and an instance hierarchy one per device,
// so a vertex is a slot, not an allocation; removed vertices leave dead slots, which are
// squeezed out once they outnumber the live ones. Most vertices have no child and at most one
// parent (a device pin, a device under its instance), so that parent is kept in the slot and
// lists are made only for a vertex that gets a child or a second parent; they then hold the
// first parent too.
struct id_forest::impl {
    using index_type = std::uint32_t;
    static constexpr index_type csNoParent = ~index_type{0};
    // From this size on the vertex array grows by a quarter (below it, as a vector does).
    static constexpr std::size_t csGentleGrowth = 1024;

    struct links {
        index_type first_parent = csNoParent;
        std::vector<index_type> children;
        std::vector<index_type> further_parents; // after the first, in insertion order
    };
    // A vertex is 8 bytes (a large circuit has a million pin vertices): the low half of the
    // key's name address (the high half is kept by runs of places, see `highs`) and one word
    // holding the key's kind in its low bits (csDeadKind for a dead slot), a flag for lists,
    // and above them either the place of the vertex's lists in `extra` or, without lists, its
    // one parent (csNoPayload: none). The word's 27 bits bound a forest's vertices and lists
    // to some 134 million.
    static constexpr std::uint32_t csKindBits = 4;
    static constexpr std::uint32_t csKindMask = (1U << csKindBits) - 1;
    static constexpr std::uint32_t csDeadKind = csKindMask;
    static constexpr std::uint32_t csListsFlag = 1U << csKindBits;
    static constexpr std::uint32_t csPayloadShift = csKindBits + 1;
    static constexpr std::uint32_t csNoPayload = (1U << (32 - csPayloadShift)) - 1;
    // Places run below csNoPayload, which marks a vertex without a parent.
    static constexpr std::size_t csMaxPlaces = csNoPayload;
    static_assert(static_cast<std::uint32_t>(id::evPin) < csDeadKind, "an id kind needs more bits");
    struct vertex {
        std::uint32_t name_low = 0;
        std::uint32_t tag = csDeadKind;

        vertex() = default;
        vertex(std::uint64_t address, id::et_type kind)
            : name_low(static_cast<std::uint32_t>(address)),
              tag((static_cast<std::uint32_t>(kind) & csKindMask) |
                  (csNoPayload << csPayloadShift)) {}

        [[nodiscard]] bool alive() const { return (tag & csKindMask) != csDeadKind; }
        [[nodiscard]] id::et_type kind() const {
            return static_cast<id::et_type>(tag & csKindMask);
        }
        [[nodiscard]] bool has_lists() const { return (tag & csListsFlag) != 0; }
        [[nodiscard]] std::uint32_t payload() const { return tag >> csPayloadShift; }
        void set_payload(std::uint32_t value, bool lists) {
            tag = (tag & csKindMask) | (lists ? csListsFlag : 0U) | (value << csPayloadShift);
        }
    };
    // The high halves of the vertices' name addresses: a run from its first place up to the
    // next run's. A forest's names come from a name map or two, whose texts lie together, so
    // it has a run or a few where every vertex kept its own half; names from spans that
    // alternate cost a run each.
    struct high_run {
        index_type first;
        std::uint32_t high;
    };
    static_assert(sizeof(vertex) == 8, "a vertex is two words");
    static_assert(csMaxPlaces <= vertex_index::csPlaceMask && vertex_index::csNone == csNoParent,
                  "the index holds every place and answers csNoParent for none");

    std::vector<vertex> vertices;
    std::vector<high_run> highs; // by rising first place; the first run starts at place 0
    // The lists of the vertices that have a child or a second parent; a dead vertex's entry
    // is released (its place stays unused).
    std::vector<std::unique_ptr<links>> extra;
    // Vertices by their names' ordinals; the hash for what the arrays do not hold.
    detail::ordinal_index<vertex_index> index;
    // Marks of the removal's current path, all false between removals; kept, so a removal
    // costs its subtree, not the forest.
    std::vector<bool> on_path;
    // The removal's path, kept between removals: a circuit removes a pin per unneeded pin,
    // and a list made for each removal cost more than the removal.
    std::vector<index_type> path;
    // The parent of the last link and its place (csNoParent: none): the expansion links every
    // device under its instance, mostly the one of the device before.
    id last_parent;
    index_type last_parent_place = csNoParent;
    std::uint64_t live = 0;
    std::uint64_t edges = 0;

    [[nodiscard]] std::uint32_t high_at(index_type place) const {
        // The last run answers for a forest of one run and for the vertices made last.
        if (highs.back().first <= place) {
            return highs.back().high;
        }
        auto const after =
            std::upper_bound(highs.begin(), highs.end(), place,
                             [](index_type p, high_run const& r) { return p < r.first; });
        return std::prev(after)->high;
    }
    // The id of the vertex at a place.
    [[nodiscard]] id key_of(index_type place) const {
        vertex const& v = vertices[place];
        std::uint64_t const address =
            (static_cast<std::uint64_t>(high_at(place)) << 32U) | v.name_low;
        return id(reinterpret_cast<name_text const*>(static_cast<std::uintptr_t>(address)),
                  v.kind());
    }
    // Appends a vertex for the id, starting a run when its high half differs from the last.
    void append_vertex(id const& which) {
        auto const address =
            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(which.get_name_ptr()));
        auto const high = static_cast<std::uint32_t>(address >> 32U);
        if (highs.empty() || highs.back().high != high) {
            highs.push_back(high_run{static_cast<index_type>(vertices.size()), high});
        }
        vertices.emplace_back(address, which.get_type());
    }

    // Reads a vertex's key for the index, which keeps only its hash.
    [[nodiscard]] auto key_at() const {
        return [this](index_type place) { return key_of(place); };
    }

    index_type vertex_of(id const& which) {
        if (vertices.size() >= csMaxPlaces) [[unlikely]] {
            refuse_beyond_the_last_place(which);
        }
        auto const [place, added] =
            index.try_emplace(which, static_cast<index_type>(vertices.size()), key_at());
        if (added) {
            // Past the reserved room the array grows by a quarter: the room is sized from the
            // instances' pins, and devices that bring a pin more would otherwise double it.
            if (vertices.size() == vertices.capacity() && vertices.size() >= csGentleGrowth) {
                vertices.reserve(vertices.size() + vertices.size() / 4);
            }
            append_vertex(which);
            ++live;
        }
        return place;
    }

    // Places run out before the 32-bit word does: a new key past the last one is refused.
    [[gnu::noinline]] void refuse_beyond_the_last_place(id const& which) const {
        if (find(which) == csNoParent) {
            throw std::length_error("granite::circuit::id_forest: too many vertices");
        }
    }

    // The parent's place for a link, through the last link's parent when it is the same.
    index_type parent_of_link(id const& parent) {
        if (last_parent_place == csNoParent || !(parent == last_parent)) {
            last_parent_place = vertex_of(parent);
            last_parent = parent;
        }
        return last_parent_place;
    }

    // The place of the id's vertex, or csNoParent.
    [[nodiscard]] index_type find(id const& which) const { return index.find(which, key_at()); }

    // The vertex's lists; null while it has no child and no second parent.
    [[nodiscard]] links* more(vertex const& v) const {
        return v.has_lists() ? extra[v.payload()].get() : nullptr;
    }

    // The source of the vertex's first in-edge, or csNoParent.
    [[nodiscard]] index_type first_parent(vertex const& v) const {
        if (v.has_lists()) {
            return extra[v.payload()]->first_parent;
        }
        std::uint32_t const parent = v.payload();
        return parent == csNoPayload ? csNoParent : parent;
    }

    void set_first_parent(vertex& v, index_type parent) {
        if (v.has_lists()) {
            extra[v.payload()]->first_parent = parent;
        } else {
            v.set_payload(parent == csNoParent ? csNoPayload : parent, false);
        }
    }

    links& more_of(vertex& v) {
        if (links* held = more(v)) {
            return *held;
        }
        if (extra.size() >= csMaxPlaces) {
            throw std::length_error("granite::circuit::id_forest: too many vertices with children");
        }
        auto made = std::make_unique<links>();
        made->first_parent = first_parent(v);
        extra.push_back(std::move(made));
        v.set_payload(static_cast<std::uint32_t>(extra.size() - 1), true);
        return *extra.back();
    }

    [[nodiscard]] bool has_children(vertex const& v) const {
        links const* l = more(v);
        return l != nullptr && !l->children.empty();
    }

    [[nodiscard]] std::vector<index_type> const& children_of(vertex const& v) const {
        static std::vector<index_type> const csNone;
        links const* l = more(v);
        return l != nullptr ? l->children : csNone;
    }

    void add_parent(vertex& v, index_type parent) {
        if (first_parent(v) == csNoParent) {
            set_first_parent(v, parent);
        } else {
            more_of(v).further_parents.push_back(parent);
        }
    }

    // Drops the first entry of `parent` among the parents, keeping the others in order.
    void remove_parent(vertex& v, index_type parent) {
        links* const l = more(v);
        if (first_parent(v) == parent) {
            if (l != nullptr && !l->further_parents.empty()) {
                set_first_parent(v, l->further_parents.front());
                l->further_parents.erase(l->further_parents.begin());
            } else {
                set_first_parent(v, csNoParent);
            }
            return;
        }
        if (l != nullptr) {
            std::vector<index_type>& rest = l->further_parents;
            auto const at = std::find(rest.begin(), rest.end(), parent);
            if (at != rest.end()) {
                rest.erase(at);
            }
        }
    }

    // Drops one edge from `from` to `to`: the first in from's children, one entry of the
    // parents of `to` (entries of one parent are alike, so which one does not matter).
    void remove_edge_at(index_type from, std::size_t child_position) {
        std::vector<index_type>& children = more(vertices[from])->children;
        index_type const to = children[child_position];
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(child_position));
        remove_parent(vertices[to], from);
        --edges;
    }

    // Removes a vertex without children and every edge into it.
    void drop(index_type v) {
        vertex& dead = vertices[v];
        std::uint64_t in_edges = 0;
        auto const unlink = [&](index_type p) {
            ++in_edges;
            if (links* const l = p != v ? more(vertices[p]) : nullptr) {
                std::erase(l->children, v);
            }
        };
        if (index_type const first = first_parent(dead); first != csNoParent) {
            unlink(first);
        }
        if (links const* const l = more(dead)) {
            for (index_type const p : l->further_parents) {
                unlink(p);
            }
        }
        edges -= in_edges;
        index.erase(key_of(v), v, key_at());
        if (last_parent_place == v) {
            last_parent_place = csNoParent;
        }
        if (dead.has_lists()) {
            extra[dead.payload()].reset();
        }
        dead = vertex{};
        --live;
    }

    // Children before their parent, depth first, without recursion: deep chains of pins must
    // not exhaust the stack.
    void remove_tree(index_type root) {
        // A vertex without children is its whole subtree: a circuit removes a lone pin for
        // every unneeded pin, and the walk's path and marks cost it more than the removal.
        if (!has_children(vertices[root])) {
            drop(root);
            squeeze();
            return;
        }
        path.assign(1, root);
        if (on_path.size() < vertices.size()) {
            on_path.resize(vertices.size(), false);
        }
        on_path[root] = true;
        while (!path.empty()) {
            index_type const v = path.back();
            if (!has_children(vertices[v])) {
                on_path[v] = false;
                path.pop_back();
                drop(v);
                continue;
            }
            index_type const child = more(vertices[v])->children.front();
            if (on_path[child]) {
                remove_edge_at(v, 0); // back into the subtree: a cycle
                continue;
            }
            path.push_back(child);
            on_path[child] = true;
        }
        squeeze();
    }

    // Renumbers the live vertices densely once the dead slots outnumber them, keeping the
    // vertex order.
    void squeeze() {
        if (live == 0) {
            std::vector<vertex>().swap(vertices);
            std::vector<high_run>().swap(highs);
            std::vector<std::unique_ptr<links>>().swap(extra);
            std::vector<bool>().swap(on_path);
            std::vector<index_type>().swap(path);
            return;
        }
        std::uint64_t const dead = vertices.size() - live;
        if (dead <= live || dead < 64) {
            return;
        }
        std::vector<index_type> renumbered(vertices.size(), 0);
        index_type next = 0;
        for (std::size_t v = 0; v < vertices.size(); ++v) {
            if (vertices[v].alive()) {
                renumbered[v] = next++;
            }
        }
        std::vector<vertex> kept;
        kept.reserve(live);
        std::vector<high_run> kept_highs;
        for (std::size_t place = 0; place < vertices.size(); ++place) {
            vertex& v = vertices[place];
            if (!v.alive()) {
                continue;
            }
            if (std::uint32_t const high = high_at(static_cast<index_type>(place));
                kept_highs.empty() || kept_highs.back().high != high) {
                kept_highs.push_back(high_run{static_cast<index_type>(kept.size()), high});
            }
            if (index_type const first = first_parent(v); first != csNoParent) {
                set_first_parent(v, renumbered[first]);
            }
            if (links* const l = more(v)) {
                for (index_type& c : l->children) {
                    c = renumbered[c];
                }
                for (index_type& p : l->further_parents) {
                    p = renumbered[p];
                }
            }
            kept.push_back(v);
        }
        index.renumber(renumbered);
        if (last_parent_place != csNoParent) {
            last_parent_place = renumbered[last_parent_place];
        }
        vertices.swap(kept);
        highs.swap(kept_highs);
        on_path.assign(vertices.size(), false);
    }
};

id_forest::id_forest() : impl_(std::make_unique<impl>()) {}
id_forest::~id_forest() = default;

void id_forest::add_link(id const& parent, id const& child) {
    impl::index_type const from = impl_->parent_of_link(parent);
    impl::index_type const to = impl_->vertex_of(child);
    impl_->more_of(impl_->vertices[from]).children.push_back(to);
    impl_->add_parent(impl_->vertices[to], from);
    ++impl_->edges;
}

void id_forest::add_vertex(id const& which) {
    static_cast<void>(impl_->vertex_of(which));
}

void id_forest::reserve(std::uint64_t count) {
    impl_->vertices.reserve(static_cast<std::size_t>(count));
    impl_->index.reserve(static_cast<std::size_t>(count), impl_->key_at());
}

void id_forest::key_by_ordinals() {
    impl_->index.key_by_ordinals();
}

void id_forest::remove(id const& which) {
    id current = which;
    for (;;) {
        impl::index_type const v = impl_->find(current);
        if (v == impl::csNoParent)
            return;
        impl::index_type const first = impl_->first_parent(impl_->vertices[v]);
        bool const has_parent = first != impl::csNoParent;
        id const parent = has_parent ? impl_->key_of(first) : id();
        impl_->remove_tree(v);
        if (!has_parent)
            return;
        impl::index_type const parent_vertex = impl_->find(parent);
        if (parent_vertex == impl::csNoParent ||
            impl_->has_children(impl_->vertices[parent_vertex]))
            return;
        current = parent;
    }
}

void id_forest::remove_vertex_tree(id const& which) {
    if (impl::index_type const found = impl_->find(which); found != impl::csNoParent)
        impl_->remove_tree(found);
}

bool id_forest::has_vertex(id const& which) const {
    return impl_->find(which) != impl::csNoParent;
}

std::vector<id> id_forest::get_children(id const& which) const {
    std::vector<id> children;
    impl::index_type const found = impl_->find(which);
    if (found == impl::csNoParent)
        return children;
    std::vector<impl::index_type> const& targets = impl_->children_of(impl_->vertices[found]);
    children.reserve(targets.size());
    for (impl::index_type const t : targets)
        children.push_back(impl_->key_of(t));
    return children;
}

std::vector<id> id_forest::get_ids() const {
    std::vector<id> ids;
    ids.reserve(impl_->live);
    for (std::size_t place = 0; place < impl_->vertices.size(); ++place)
        if (impl_->vertices[place].alive())
            ids.push_back(impl_->key_of(static_cast<impl::index_type>(place)));
    return ids;
}

std::uint64_t id_forest::num_vertices() const {
    return impl_->live;
}

std::uint64_t id_forest::num_edges() const {
    return impl_->edges;
}

std::uint64_t id_forest::get_mem_usage() const {
    // The vertex slots (live and dead) and their address runs, the lists of the vertices that have
    // them, each edge's entries in both its ends' lists, and the index's slots.
    std::uint64_t bytes =
        sizeof(*this) + sizeof(impl) + impl_->vertices.capacity() * sizeof(impl::vertex) +
        impl_->highs.capacity() * sizeof(impl::high_run) + impl_->index.get_mem_bytes() +
        impl_->extra.capacity() * sizeof(std::unique_ptr<impl::links>);
    for (impl::vertex const& v : impl_->vertices)
        if (impl::links const* const l = impl_->more(v))
            bytes +=
                sizeof(impl::links) +
                (l->children.capacity() + l->further_parents.capacity()) * sizeof(impl::index_type);
    return bytes;
}

void pins::add_pin(names_impl::map& pin_names, std::string const& first,
                   std::string const& second) {
    add_link(pin_names.add_name(first), pin_names.add_name(second));
}

} // namespace granite::circuit
