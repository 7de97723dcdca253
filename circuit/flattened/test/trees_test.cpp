#include "granite/circuit/flattened/instance_hierarchy.h"
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/pins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace gc = granite::circuit;

class trees : public ::testing::Test {
protected:
    gc::id inst(std::string const& name) { return n.get_map(gc::id::evSubcircuit).add_name(name); }

    // The names of the forest's vertices, as a set (vertex order is not what is tested).
    static std::set<std::string> left(gc::id_forest const& f) {
        std::set<std::string> out;
        for (gc::id const& i : f.get_ids())
            out.emplace(i.get_name());
        return out;
    }

    gc::names n;
};

TEST_F(trees, removing_an_instance_prunes_the_ancestors_it_empties) {
    // Root "" holds A and B; C lies in A.
    gc::instance_hierarchy h;
    h.add_instance(inst(""), inst("A"));
    h.add_instance(inst(""), inst("B"));
    h.add_instance(inst("A"), inst("C"));

    struct step {
        char const* removed;
        std::set<std::string> left;
        char const* why;
    } const steps[] = {
        {"nobody", {"", "A", "B", "C"}, "an id never added changes nothing"},
        {"C", {"", "B"}, "A is left without children and goes; the root keeps B"},
        {"B", {}, "the root's last child takes the root with it"},
        {"B", {}, "removing again is harmless"},
    };
    for (auto const& s : steps) {
        SCOPED_TRACE(s.why);
        h.remove_instance(inst(s.removed));
        EXPECT_EQ(left(h), s.left);
        EXPECT_EQ(h.num_vertices(), s.left.size());
    }
    EXPECT_EQ(h.num_edges(), 0u);
}

TEST_F(trees, a_subtree_goes_with_its_root_and_repeated_links_are_kept) {
    gc::instance_hierarchy h;
    h.add_instance(inst(""), inst("A"));
    h.add_instance(inst(""), inst("B"));
    h.add_instance(inst("A"), inst("C"));
    h.add_instance(inst("A"), inst("C"));
    h.add_instance(inst("C"), inst("D"));
    EXPECT_EQ(h.get_children(inst("A")), (std::vector<gc::id>{inst("C"), inst("C")}))
        << "the same pair twice gives two edges";
    EXPECT_EQ(h.num_edges(), 5u);

    h.remove_instance(inst("A"));
    EXPECT_EQ(left(h), (std::set<std::string>{"", "B"})) << "C and D lay inside A";
    EXPECT_EQ(h.num_edges(), 1u) << "both edges to C went with it";
    EXPECT_TRUE(h.get_children(inst("A")).empty());

    // remove_vertex_tree alone leaves the parent, even without children.
    h.remove_vertex_tree(inst("B"));
    EXPECT_EQ(left(h), (std::set<std::string>{""}));
}

TEST_F(trees, pins_are_linked_by_name_and_cycles_do_not_trap_the_removal) {
    auto& pin_names = n.get_map(gc::id::evPin);
    gc::pins p;
    p.add_pin(pin_names, "x1,a", "x1.x2,in");
    p.add_pin(pin_names, "x1.x2,in", "x1.x2.x3,p");
    p.add_pin(pin_names, "x1.x2.x3,p", "x1.x2,in");   // back to its parent
    p.add_pin(pin_names, "x1.x2.x3,p", "x1.x2.x3,p"); // onto itself
    gc::id const top = pin_names.find("x1,a");
    EXPECT_EQ(top.get_type(), gc::id::evPin);
    EXPECT_EQ(p.get_children(top), std::vector<gc::id>{pin_names.find("x1.x2,in")});
    EXPECT_EQ(p.num_vertices(), 3u);

    p.remove_pin(pin_names.find("x1.x2,in"));
    EXPECT_EQ(p.num_vertices(), 0u) << "the subtree, then the emptied first pin";
    EXPECT_EQ(p.num_edges(), 0u);
}

TEST_F(trees, a_lone_vertex_has_no_edges_and_is_linked_later) {
    auto& pin_names = n.get_map(gc::id::evPin);
    gc::pins p;
    gc::id const device_pin = pin_names.add_name("x1.r1,p");
    p.add_vertex(device_pin);
    p.add_vertex(device_pin);
    EXPECT_EQ(p.num_vertices(), 1u) << "one vertex per id";
    EXPECT_EQ(p.num_edges(), 0u);
    EXPECT_TRUE(p.has_vertex(device_pin));
    p.add_pin(pin_names, "x1,a", "x1.r1,p");
    EXPECT_EQ(p.num_vertices(), 2u) << "the link reuses the vertex";
    EXPECT_EQ(p.get_children(pin_names.find("x1,a")), std::vector<gc::id>{device_pin});
}

// Sizing a forest that holds vertices keeps them and their edges, and adds no vertex.
TEST_F(trees, reserving_keeps_vertices_and_edges) {
    gc::instance_hierarchy h;
    h.add_instance(inst(""), inst("x1"));
    h.add_instance(inst("x1"), inst("x1.x2"));
    h.reserve(0);
    h.reserve(10000);
    EXPECT_EQ(h.num_vertices(), 3u);
    EXPECT_EQ(h.num_edges(), 2u);
    EXPECT_EQ(h.get_children(inst("x1")), std::vector<gc::id>{inst("x1.x2")});
    h.add_instance(inst("x1"), inst("x1.x3"));
    EXPECT_EQ(h.get_children(inst("x1")), (std::vector<gc::id>{inst("x1.x2"), inst("x1.x3")}));
    EXPECT_TRUE(h.has_vertex(inst("")));
}

// A circuit's pin forest is reserved from its instances' pins, and devices may bring a pin
// more each: a forest that outgrows its reserve by a fifth must not double its vertex array
// (a million-pin circuit would keep some 10 MB it never uses), and every vertex stays.
TEST_F(trees, outgrowing_the_reserve_a_little_grows_the_room_a_little) {
    constexpr int csReserved = 40000;
    constexpr int csMade = 48000;
    auto& pin_names = n.get_map(gc::id::evPin);
    gc::pins outgrown;
    gc::pins exact;
    outgrown.reserve(csReserved);
    exact.reserve(csMade);
    for (int k = 0; k < csMade; ++k) {
        gc::id const pin = pin_names.add_name("d" + std::to_string(k) + ",p");
        outgrown.add_vertex(pin);
        exact.add_vertex(pin);
    }
    EXPECT_EQ(outgrown.num_vertices(), static_cast<std::uint64_t>(csMade));
    EXPECT_TRUE(outgrown.has_vertex(pin_names.find("d0,p")));
    EXPECT_TRUE(outgrown.has_vertex(pin_names.find("d47999,p")));
    // Both indexes have the same slots; a doubled vertex array would add a fifth.
    EXPECT_LT(outgrown.get_mem_usage(), exact.get_mem_usage() * 11 / 10);
}

TEST_F(trees, a_long_chain_is_removed_without_deep_recursion) {
    gc::pins p;
    auto& pin_names = n.get_map(gc::id::evPin);
    constexpr int csLength = 200000;
    for (int i = 0; i < csLength; ++i)
        p.add_pin(pin_names, std::to_string(i), std::to_string(i + 1));
    std::uint64_t const full = p.get_mem_usage();
    EXPECT_GT(full, static_cast<std::uint64_t>(csLength) * 3 * sizeof(gc::id));
    p.remove_pin(pin_names.find("0"));
    EXPECT_EQ(p.num_vertices(), 0u);
    EXPECT_LT(p.get_mem_usage(), full / 1000);
}

TEST_F(trees, a_second_parent_is_kept_in_order_when_the_first_edge_goes) {
    auto& pin_names = n.get_map(gc::id::evPin);
    gc::pins p;
    p.add_pin(pin_names, "t", "p1"); // t and p1 point at each other
    p.add_pin(pin_names, "p1", "t");
    p.add_pin(pin_names, "p2", "t"); // t's parents: p1, then p2
    EXPECT_EQ(p.num_edges(), 3u);

    // The back edge p1 -> t is dropped first, so p2 becomes t's only parent; then p1 and t go
    // and p2 stays without children.
    p.remove_vertex_tree(pin_names.find("t"));
    EXPECT_EQ(p.num_vertices(), 1u);
    EXPECT_TRUE(p.has_vertex(pin_names.find("p2")));
    EXPECT_TRUE(p.get_children(pin_names.find("p2")).empty());
    EXPECT_EQ(p.num_edges(), 0u);

    // Removing a pin climbs its first parent only: "b" stays, without its child.
    gc::pins q;
    q.add_pin(pin_names, "a", "c");
    q.add_pin(pin_names, "b", "c");
    q.remove_pin(pin_names.find("c"));
    std::set<std::string> left_names;
    for (gc::id const& i : q.get_ids())
        left_names.emplace(i.get_name());
    EXPECT_EQ(left_names, std::set<std::string>{"b"});
    EXPECT_EQ(q.num_edges(), 0u);
}

} // namespace

namespace {

// Removals leave dead slots that are squeezed out once they outnumber the live vertices; the
// survivors must keep their order, their edges and their look-ups through the renumbering,
// and later removals must still find their parents.
TEST(trees_squeeze, survivors_keep_order_edges_and_parents_through_compaction) {
    gc::names n;
    auto inst = [&](std::string const& name) {
        return n.get_map(gc::id::evSubcircuit).add_name(name);
    };
    gc::instance_hierarchy h;
    constexpr int csCount = 500;
    for (int i = 0; i < csCount; ++i) {
        h.add_instance(inst("top"), inst("x" + std::to_string(i)));
        h.add_instance(inst("x" + std::to_string(i)), inst("x" + std::to_string(i) + ".y"));
    }
    h.add_instance(inst("keep"), inst("k"));
    // Every instance but the last three goes (with its child), the root staying.
    for (int i = 0; i + 3 < csCount; ++i)
        h.remove_instance(inst("x" + std::to_string(i) + ".y"));
    std::vector<std::string> names;
    for (gc::id const& i : h.get_ids())
        names.emplace_back(i.get_name());
    std::vector<std::string> const expected{"top",  "x497",   "x497.y", "x498", "x498.y",
                                            "x499", "x499.y", "keep",   "k"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(h.num_edges(), 7u);
    EXPECT_EQ(h.get_children(inst("top")),
              (std::vector<gc::id>{inst("x497"), inst("x498"), inst("x499")}));
    EXPECT_EQ(h.get_children(inst("x498")), std::vector<gc::id>{inst("x498.y")});
    EXPECT_FALSE(h.has_vertex(inst("x3")));

    // The parent links survived the renumbering: the last child takes the root along.
    h.remove_instance(inst("x497.y"));
    h.remove_instance(inst("x498"));
    h.remove_instance(inst("x499.y"));
    EXPECT_FALSE(h.has_vertex(inst("top")));
    h.remove_instance(inst("k"));
    EXPECT_EQ(h.num_vertices(), 0u);
    EXPECT_EQ(h.num_edges(), 0u);
}

// A vertex keeps its id's kind and the place of its lists packed in one word: every kind must
// come back whole, with and without lists, and lists made after others were released must
// belong to their own vertex.
TEST(trees_kinds, every_kind_comes_back_whole_beside_the_lists) {
    gc::names n;
    gc::id_forest f;
    gc::id::et_type const kinds[] = {gc::id::evNet,        gc::id::evDevice,  gc::id::evModel,
                                     gc::id::evSubcircuit, gc::id::evHdlFile, gc::id::evProjection,
                                     gc::id::evPin};
    std::vector<gc::id> parents;
    std::vector<gc::id> lone;
    for (gc::id::et_type const k : kinds) {
        auto& map = n.get_map(k);
        parents.push_back(map.add_name("p"));
        lone.push_back(map.add_name("lone"));
        f.add_vertex(lone.back());
        f.add_link(parents.back(), map.add_name("c1"));
        f.add_link(parents.back(), map.add_name("c2"));
    }
    // The first kind's tree goes: its lists are released; a new parent gets lists of its own.
    f.remove(n.get_map(kinds[0]).add_name("c1"));
    f.remove(n.get_map(kinds[0]).add_name("c2"));
    EXPECT_FALSE(f.has_vertex(parents[0]));
    gc::id const late = n.get_map(gc::id::evNet).add_name("late");
    f.add_link(late, n.get_map(gc::id::evNet).add_name("c3"));
    EXPECT_EQ(f.get_children(late), std::vector<gc::id>{n.get_map(gc::id::evNet).add_name("c3")});
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(static_cast<int>(kinds[i]));
        auto& map = n.get_map(kinds[i]);
        EXPECT_TRUE(f.has_vertex(lone[i]));
        if (i == 0) {
            continue;
        }
        std::vector<gc::id> const children = f.get_children(parents[i]);
        ASSERT_EQ(children, (std::vector<gc::id>{map.add_name("c1"), map.add_name("c2")}));
        EXPECT_EQ(children[0].get_type(), kinds[i]);
    }
    std::set<std::pair<int, std::string>> seen;
    for (gc::id const& i : f.get_ids()) {
        seen.emplace(static_cast<int>(i.get_type()), i.get_name());
    }
    EXPECT_EQ(seen.size(), f.num_vertices());
    EXPECT_EQ(seen.count({static_cast<int>(gc::id::evPin), "p"}), 1U);
    EXPECT_EQ(seen.count({static_cast<int>(gc::id::evNet), "late"}), 1U);
    EXPECT_EQ(seen.count({static_cast<int>(gc::id::evNet), "p"}), 0U);
    EXPECT_EQ(f.num_edges(), 2 * (std::size(kinds) - 1) + 1);
}

} // namespace

namespace {

// The forest's index keeps a few bits of each id's hash and reads the key (and, to move an
// entry, its hash) from the vertex: lone vertices added, removed and added again in a shuffled
// order, through a table that grows past its reserve, shifts its runs back at every removal,
// shrinks when nearly empty and is renumbered when the dead slots are squeezed out, must
// answer like a plain set of ids.
TEST(trees_index, removals_and_re_adds_answer_like_a_set) {
    struct sizing {
        char const* label;
        std::uint64_t reserved; // 0: none
        int count;
    };
    std::vector<sizing> const cases = {
        {"unreserved", 0, 6000},
        {"reserved exactly", 6000, 6000},
        {"reserved short", 1000, 6000},
        {"reserved beyond", 50000, 6000},
    };
    for (sizing const& c : cases) {
        SCOPED_TRACE(c.label);
        gc::names n;
        auto& pin_names = n.get_map(gc::id::evPin);
        auto& net_names = n.get_map(gc::id::evNet);
        std::vector<gc::id> all;
        for (int k = 0; k < c.count; ++k) {
            all.push_back(pin_names.add_name("d" + std::to_string(k) + ",p"));
            // The same text under another kind is another key.
            all.push_back(net_names.add_name("d" + std::to_string(k) + ",p"));
        }
        gc::pins f;
        if (c.reserved != 0) {
            f.reserve(c.reserved);
        }
        std::set<gc::id> model;
        std::uint64_t state = 0x243f6a8885a308d3ULL;
        auto const draw = [&state](std::size_t below) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<std::size_t>((state >> 33U) % below);
        };
        auto const agree = [&](char const* when) {
            SCOPED_TRACE(when);
            ASSERT_EQ(f.num_vertices(), model.size());
            for (gc::id const& key : all) {
                ASSERT_EQ(f.has_vertex(key), model.count(key) == 1)
                    << key.get_name() << " " << key.get_type();
            }
            std::vector<gc::id> ids = f.get_ids();
            EXPECT_EQ(std::set<gc::id>(ids.begin(), ids.end()), model);
        };
        // All in, most out, half back, then everything out.
        for (gc::id const& key : all) {
            f.add_vertex(key);
            model.insert(key);
        }
        agree("all added");
        for (int round = 0; round < 3 * c.count; ++round) {
            gc::id const& key = all[draw(all.size())];
            f.remove(key);
            model.erase(key);
        }
        agree("most removed");
        for (int round = 0; round < c.count; ++round) {
            gc::id const& key = all[draw(all.size())];
            f.add_vertex(key);
            model.insert(key);
        }
        agree("some added again");
        f.add_link(all[0], all[1]);
        model.insert(all[0]);
        model.insert(all[1]);
        EXPECT_EQ(f.get_children(all[0]), std::vector<gc::id>{all[1]});
        for (gc::id const& key : all) {
            f.remove_vertex_tree(key);
        }
        model.clear();
        agree("all removed");
        EXPECT_EQ(f.num_edges(), 0U);
        // An emptied forest is a forest still.
        f.add_vertex(all[5]);
        EXPECT_TRUE(f.has_vertex(all[5]));
        EXPECT_FALSE(f.has_vertex(all[4]));
    }
}

// The vertex array and the index are sized to the vertices reserved for: eight bytes a vertex
// (the low half of its name's address, and one word for its kind and its parent or lists) and
// at most half again their count in index slots of four bytes (a place and a few bits of the
// hash), where vertices of sixteen bytes and an index of ids rounded up to a power of two took
// 24 MB for half a million pins.
TEST(trees_index, a_reserved_index_is_sized_to_its_vertices) {
    gc::pins bare;
    std::uint64_t const nothing = bare.get_mem_usage();
    for (std::uint64_t const count : {std::uint64_t{1000}, std::uint64_t{500002}}) {
        SCOPED_TRACE(count);
        gc::pins f;
        f.reserve(count);
        // The vertex array and the index, nothing else yet.
        std::uint64_t const reserved = f.get_mem_usage() - nothing;
        EXPECT_LE(reserved, count * 8 + (count * 3 / 2 + 1) * 4);
        EXPECT_GE(reserved, count * 8 + count * 4);
    }
}

} // namespace

namespace {

// Device pins are leaves, removed one by one (a resistor's bulk at every set-up): the dead
// slots they leave are squeezed out once they outnumber the live vertices, as for any removal,
// and the survivors keep their order.
TEST(trees_leaves, removed_leaves_are_squeezed_out_like_any_removal) {
    gc::names n;
    auto& pin_names = n.get_map(gc::id::evPin);
    gc::pins p;
    constexpr int csCount = 1000;
    for (int i = 0; i < csCount; ++i)
        p.add_vertex(pin_names.add_name("r" + std::to_string(i) + ",b"));
    std::uint64_t const full = p.get_mem_usage();
    for (int i = 0; i + 10 < csCount; ++i)
        p.remove_pin(pin_names.find("r" + std::to_string(i) + ",b"));
    EXPECT_EQ(p.num_vertices(), 10u);
    EXPECT_LT(p.get_mem_usage(), full / 4) << "the dead slots are released";
    std::vector<std::string> names;
    for (gc::id const& i : p.get_ids())
        names.emplace_back(i.get_name());
    std::vector<std::string> expected;
    for (int i = csCount - 10; i < csCount; ++i)
        expected.push_back("r" + std::to_string(i) + ",b");
    EXPECT_EQ(names, expected);
}

} // namespace

namespace {

// A vertex keeps the low half of its name's address; the high halves are kept by runs of
// vertex places. Names from one span, from both sides of a 4 GiB boundary, from alternating
// spans (a run per vertex) and with equal low halves in different spans must come back whole,
// in vertex order, through removals that squeeze the dead slots out and vertices added after
// them. The names are never read, only their addresses compared.
TEST(trees_spans, names_from_any_spans_come_back_whole_through_squeezes) {
    struct layout {
        char const* label;
        std::uint64_t (*address)(std::uint64_t k);
    };
    layout const layouts[] = {
        {"one span", [](std::uint64_t k) -> std::uint64_t { return 0x7f0010000000ULL + 8 * k; }},
        {"across a 4 GiB boundary",
         [](std::uint64_t k) -> std::uint64_t { return 0x7f00fffff000ULL + 16 * k; }},
        {"alternating spans",
         [](std::uint64_t k) -> std::uint64_t {
             return (k % 2 == 0 ? 0x550000001000ULL : 0x7f0000001000ULL) + 8 * k;
         }},
        {"equal low halves in three spans",
         [](std::uint64_t k) -> std::uint64_t {
             return ((k % 3 + 1) << 32U) | (0x1000 + 8 * (k / 3));
         }},
    };
    constexpr std::uint64_t csCount = 3000;
    for (layout const& l : layouts) {
        SCOPED_TRACE(l.label);
        auto const key = [&l](std::uint64_t k) {
            auto const address = static_cast<std::uintptr_t>(l.address(k));
            return gc::id(reinterpret_cast<gc::name_text const*>(address),
                          k % 5 == 0 ? gc::id::evPin : gc::id::evDevice);
        };
        gc::id_forest f;
        std::vector<gc::id> model; // the live vertices in vertex order
        auto const agree = [&](char const* when) {
            SCOPED_TRACE(when);
            ASSERT_EQ(f.get_ids(), model);
            for (gc::id const& k : model) {
                ASSERT_TRUE(f.has_vertex(k));
            }
        };
        for (std::uint64_t k = 0; k < csCount; ++k) {
            f.add_vertex(key(k));
            model.push_back(key(k));
        }
        agree("all added");
        // Links into vertices of other runs, from the last vertex to the first.
        f.add_link(key(csCount - 1), key(0));
        f.add_link(key(csCount - 1), key(1));
        EXPECT_EQ(f.get_children(key(csCount - 1)), (std::vector<gc::id>{key(0), key(1)}));
        // Three of four lone vertices go: the dead slots outnumber the live ones and are
        // squeezed out, which renumbers the vertices and their runs.
        std::set<gc::id> removed;
        for (std::uint64_t k = 2; k + 1 < csCount; ++k) {
            if (k % 4 != 0) {
                f.remove_vertex_tree(key(k));
                EXPECT_FALSE(f.has_vertex(key(k)));
                removed.insert(key(k));
            }
        }
        std::erase_if(model, [&removed](gc::id const& i) { return removed.count(i) != 0; });
        agree("most removed");
        EXPECT_EQ(f.get_children(key(csCount - 1)), (std::vector<gc::id>{key(0), key(1)}));
        // Removed ones come back last, after the survivors.
        for (std::uint64_t k = 3; k < 400; k += 4) {
            f.add_vertex(key(k));
            model.push_back(key(k));
        }
        agree("some added again");
        f.remove(key(0));
        f.remove(key(1));
        std::erase_if(model, [&key](gc::id const& i) {
            return i == key(0) || i == key(1) || i == key(csCount - 1);
        });
        agree("a tree removed with its emptied parent");
    }
}

} // namespace

namespace {

// A forest that finds its vertices by their names' ordinals answers exactly as one that hashes
// its ids, vertex order included, through any mix of additions, links and removals (and the
// squeezes they cause) over ids whose ordinals collide: pins of two circuits' name maps with
// the same texts, nets of the same texts, instances, and texts of their own.
TEST(trees_ordinals, ordinal_keys_answer_like_hashed_keys) {
    gc::names first;
    gc::names second;
    std::vector<std::unique_ptr<gc::owned_name_text>> owned;
    std::vector<gc::id> keys;
    for (int k = 0; k < 3000; ++k) {
        std::string const text = "x" + std::to_string(k % 7) + ".d" + std::to_string(k) + ",p";
        keys.push_back(first.get_map(gc::id::evPin).add_name(text));
        keys.push_back(second.get_map(gc::id::evPin).add_name(text));
        if (k % 3 == 0) {
            keys.push_back(first.get_map(gc::id::evNet).add_name(text));
            keys.push_back(first.get_map(gc::id::evSubcircuit).add_name("x" + std::to_string(k)));
        }
        if (k % 11 == 0) {
            owned.push_back(std::make_unique<gc::owned_name_text>(text));
            keys.emplace_back(owned.back()->get(), gc::id::evPin);
        }
    }
    for (std::uint64_t const reserved :
         {std::uint64_t{0}, std::uint64_t{100}, std::uint64_t{20000}}) {
        SCOPED_TRACE(reserved);
        gc::pins hashed;
        gc::pins numbered;
        numbered.key_by_ordinals();
        if (reserved != 0) {
            hashed.reserve(reserved);
            numbered.reserve(reserved);
        }
        std::uint64_t state = 0x9e3779b97f4a7c15ULL + reserved;
        auto const draw = [&state](std::size_t below) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<std::size_t>((state >> 33U) % below);
        };
        auto const agree = [&](int step) {
            SCOPED_TRACE(step);
            ASSERT_EQ(numbered.get_ids(), hashed.get_ids());
            ASSERT_EQ(numbered.num_vertices(), hashed.num_vertices());
            ASSERT_EQ(numbered.num_edges(), hashed.num_edges());
            for (std::size_t k = 0; k < keys.size(); k += 1 + draw(5)) {
                ASSERT_EQ(numbered.has_vertex(keys[k]), hashed.has_vertex(keys[k])) << k;
                ASSERT_EQ(numbered.get_children(keys[k]), hashed.get_children(keys[k])) << k;
            }
        };
        for (int step = 0; step < 40000; ++step) {
            // Mostly in order, as a circuit adds its names, then anywhere.
            std::size_t const at = step < static_cast<int>(keys.size()) && draw(4) != 0
                                       ? static_cast<std::size_t>(step)
                                       : draw(keys.size());
            gc::id const& key = keys[at];
            switch (draw(step < 20000 ? 6 : 10)) {
            case 0:
            case 1:
            case 2:
                hashed.add_vertex(key);
                numbered.add_vertex(key);
                break;
            case 3:
            case 4: {
                gc::id const& child = keys[draw(keys.size())];
                hashed.add_link(key, child);
                numbered.add_link(key, child);
                break;
            }
            case 5:
            case 6:
            case 7:
                hashed.remove(key);
                numbered.remove(key);
                break;
            default:
                hashed.remove_vertex_tree(key);
                numbered.remove_vertex_tree(key);
                break;
            }
            if (step % 4000 == 0) {
                agree(step);
            }
        }
        agree(-1);
        for (gc::id const& key : keys) {
            hashed.remove_vertex_tree(key);
            numbered.remove_vertex_tree(key);
        }
        agree(-2);
        EXPECT_EQ(numbered.num_vertices(), 0U);
    }
}

// By ordinals, a reserved forest's index takes four bytes a vertex, as the hashed one; removals
// that leave most of it empty give the room back.
TEST(trees_ordinals, ordinal_keys_take_no_more_room_than_hashed_keys) {
    constexpr std::uint64_t csCount = 200000;
    gc::names n;
    auto& pin_names = n.get_map(gc::id::evPin);
    std::vector<gc::id> pins;
    for (std::uint64_t k = 0; k < csCount; ++k) {
        pins.push_back(pin_names.add_name("r" + std::to_string(k) + ",p"));
    }
    gc::pins bare;
    std::uint64_t const nothing = bare.get_mem_usage();
    gc::pins p;
    p.key_by_ordinals();
    p.reserve(csCount);
    for (gc::id const& pin : pins) {
        p.add_vertex(pin);
    }
    std::uint64_t const full = p.get_mem_usage();
    EXPECT_LE(full - nothing, csCount * 8 + csCount * 4 + 64) << "the vertices and one array";
    for (std::uint64_t k = 0; k + 10 < csCount; ++k) {
        p.remove_pin(pins[k]);
    }
    EXPECT_EQ(p.num_vertices(), 10U);
    EXPECT_LT(p.get_mem_usage(), full / 4) << "the dead slots and the emptied array are released";
    for (std::uint64_t k = csCount - 10; k < csCount; ++k) {
        EXPECT_TRUE(p.has_vertex(pins[k]));
        p.remove_pin(pins[k]);
    }
    EXPECT_LT(p.get_mem_usage(), full / 1000);
}

} // namespace
