// How nodes store what they hold, seen through the unchanged interface: a single child held in
// place until a std::vector is asked for, the same list from then on, also for readers on
// several threads; pools that share texts and live until their last node; trees far deeper than
// any stack, copied, walked, printed, measured and freed.
#include "granite/ast/node.h"
#include "granite/ast/node_pool.h"
#include "granite/ast/walker.h"
#include "test_info.h"

#include "../src/node_pool_inline.h"

#include <osprey/mem_info.h>

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace granite::ast;
using granite::ast::testing::test_info;

class node_storage : public ::testing::Test {
protected:
    void SetUp() override { test_info::csLive = 0; }
    void TearDown() override { EXPECT_EQ(test_info::csLive, 0) << "locations leaked"; }
};

TEST_F(node_storage, a_single_child_behaves_as_a_list_of_one) {
    struct row {
        char const* why;
        std::function<void(node&, node*)> change; // applied to a parent holding the one child
        int layout;
        std::size_t children;
    };
    row const rows[] = {
        {"as added", [](node&, node*) {}, 2, 1},
        {"asked for as a vector", [](node& n, node*) { (void)n.get_children(); }, 2, 1},
        {"given a location", [](node& n, node*) { n.set_parser_info(new test_info("here")); }, 3,
         1},
        {"given a second child", [](node& n, node*) { n.add_child(evStringValue, "b"); }, 2, 2},
        {"asked for room", [](node& n, node*) { (void)n.create_meta_children(4); }, 2, 1},
        {"cleared",
         [](node& n, node* child) {
             n.clear_children();
             delete child;
         },
         2, 0},
        {"copied onto itself", [](node& n, node*) { n.copy_children(n); }, 2, 2},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        node parent(evPin, "");
        node* child = parent.add_child(evStringValue, "a");
        r.change(parent, child);
        EXPECT_EQ(parent.get_storage_layout(), r.layout);
        EXPECT_EQ(parent.child_count(), r.children);
        EXPECT_EQ(parent.has_children(), r.children != 0);
        auto& list = parent.get_children();
        ASSERT_EQ(list.size(), r.children);
        if (r.children != 0) {
            EXPECT_EQ(list[0], child) << "the child stays the first";
            EXPECT_EQ(parent[0], child);
        }
        EXPECT_EQ(&parent.get_children(), &list) << "one list, at one address";
        list.push_back(new node(evStringValue, "pushed")); // callers may grow the list they got
        EXPECT_EQ(parent.child_count(), r.children + 1);
        EXPECT_EQ(parent[r.children]->get_value(), "pushed");
        EXPECT_THROW((void)parent[r.children + 1], std::out_of_range);
    }
}

// A statement of one part with its location (an initial condition, a node set) keeps the two
// side by side: whatever is asked or changed next, it is the list of one and the location it
// was, in a pool and outside, and nothing of it is lost or freed twice.
TEST_F(node_storage, a_single_child_beside_a_location_behaves_as_a_list_of_one) {
    struct row {
        char const* why;
        std::function<void(node&, node*)> change; // applied to a parent holding child and place
        int layout;
        std::size_t children;
        char const* place; // the location's text afterwards, or null
        char const* first = "a";
    };
    row const rows[] = {
        {"as made", [](node&, node*) {}, 3, 1, "here"},
        {"asked for as a vector", [](node& n, node*) { (void)n.get_children(); }, 3, 1, "here"},
        {"given a second child", [](node& n, node*) { n.add_child(evStringValue, "b"); }, 3, 2,
         "here"},
        {"asked for a vector, then a second child",
         [](node& n, node*) {
             (void)n.get_children();
             n.add_child(evStringValue, "b");
         },
         3, 2, "here"},
        {"asked for room", [](node& n, node*) { (void)n.create_meta_children(4); }, 3, 1, "here"},
        {"given another location",
         [](node& n, node*) { n.set_parser_info(new test_info("there")); }, 3, 1, "there"},
        {"losing its location", [](node& n, node*) { n.set_parser_info(nullptr); }, 2, 1, nullptr},
        {"asked for a vector, then losing its location",
         [](node& n, node*) {
             (void)n.get_children();
             n.set_parser_info(nullptr);
         },
         2, 1, nullptr},
        {"cleared",
         [](node& n, node* child) {
             n.clear_children();
             delete child;
         },
         3, 0, "here"},
        {"cleared, then given a child",
         [](node& n, node* child) {
             n.clear_children();
             delete child;
             n.add_child(evStringValue, "b");
         },
         3, 1, "here", "b"},
        {"copied onto itself", [](node& n, node*) { n.copy_children(n); }, 3, 2, "here"},
    };
    for (bool const pooled : {false, true}) {
        for (auto const& r : rows) {
            SCOPED_TRACE(std::string(r.why) + (pooled ? " in a pool" : " on the free store"));
            std::optional<node_pool::scope> pool;
            if (pooled) {
                pool.emplace();
            }
            auto parent = std::make_unique<node>(evInitialCondition, "");
            node* child = parent->add_child(evStringValue, "a");
            parent->set_parser_info(new test_info("here"));
            r.change(*parent, child);
            EXPECT_EQ(parent->get_storage_layout(), r.layout);
            EXPECT_EQ(parent->child_count(), r.children);
            EXPECT_EQ(parent->has_children(), r.children != 0);
            EXPECT_GE(parent->child_capacity(), r.children);
            if (r.place == nullptr) {
                EXPECT_EQ(parent->get_parser_info(), nullptr);
            } else {
                ASSERT_NE(parent->get_parser_info(), nullptr);
                EXPECT_EQ(parent->get_parser_info()->format_info(), r.place);
            }
            if (r.children != 0) {
                EXPECT_EQ(parent->child(0)->get_value(), r.first);
            }
            node const copy(*parent);
            EXPECT_EQ(copy.child_count(), r.children);
            EXPECT_EQ(copy.get_storage_layout(), r.layout) << "the copy is laid out alike";
            auto& list = parent->get_children();
            ASSERT_EQ(list.size(), r.children);
            EXPECT_EQ(&parent->get_children(), &list) << "one list, at one address";
            list.push_back(new node(evStringValue, "pushed")); // callers may grow the list
            EXPECT_EQ(parent->child_count(), r.children + 1);
            EXPECT_EQ(parent->child(r.children)->get_value(), "pushed");
            parent->add_child(evStringValue, "added");
            EXPECT_EQ(&parent->get_children(), &list) << "the list a reader got stays the list";
            EXPECT_EQ(parent->child(r.children + 1)->get_value(), "added");
        }
    }
}

// Would catch: a child taken out of a located list of one (the walk deletes statements so) that
// leaves no null in its place, or a location lost with it; the children moved out of such a
// node, which keeps an empty list beside its location.
TEST_F(node_storage, a_single_child_beside_a_location_is_taken_and_moved) {
    node taken_from(evInitialCondition, "");
    node* child = taken_from.add_child(evStringValue, "a");
    taken_from.set_parser_info(new test_info("here"));
    std::unique_ptr<node> const taken(taken_from.take_child(0));
    EXPECT_EQ(taken.get(), child);
    EXPECT_EQ(taken_from.child_count(), 1U);
    EXPECT_EQ(taken_from.child(0), nullptr) << "a null in its place";
    EXPECT_EQ(taken_from.get_parser_info()->format_info(), "here");

    node source(evNodeset, "");
    node* moved = source.add_child(evNamedValue, "n1");
    source.set_parser_info(new test_info("there"));
    node target(evNetlistContainer, "");
    target.take_children(source);
    ASSERT_EQ(target.child_count(), 1U);
    EXPECT_EQ(target.child(0), moved);
    EXPECT_EQ(source.child_count(), 0U);
    EXPECT_EQ(source.get_storage_layout(), 3) << "an empty list beside the location";
    EXPECT_EQ(source.get_parser_info()->format_info(), "there");
    EXPECT_EQ(test_info::csLive, 2);
}

// Would catch: a capacity that differs from the list's, once one is made, or a node without
// a list counted as having room.
TEST_F(node_storage, child_capacity_is_the_room_of_the_list) {
    node bare(evPin, "");
    EXPECT_EQ(bare.child_capacity(), 0U);
    struct row {
        char const* why;
        std::function<void(node&)> change; // applied to a parent holding one child
    };
    row const rows[] = {
        {"one child in place", [](node&) {}},
        {"two children", [](node& n) { n.add_child(evStringValue, "b"); }},
        {"room asked for", [](node& n) { (void)n.create_meta_children(6); }},
        {"with a location", [](node& n) { n.set_parser_info(new test_info("here")); }},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        node parent(evPin, "");
        parent.add_child(evStringValue, "a");
        r.change(parent);
        std::size_t const before = parent.child_capacity();
        EXPECT_GE(before, parent.child_count());
        EXPECT_EQ(before, parent.get_children().capacity());
    }
}

TEST_F(node_storage, moving_and_copying_single_children) {
    node source(evNamedValue, "r");
    node* value = source.add_child(evDoubleValue, "1k");
    node target(evInstance, "r1");
    target.take_children(source);
    EXPECT_EQ(target.child_count(), 1U);
    EXPECT_EQ(target[0], value);
    EXPECT_FALSE(source.has_children());
    EXPECT_EQ(source.get_storage_layout(), 2) << "the source keeps an empty list";

    node pin(evPin, "");
    pin.add_child(evStringValue, "n1")->set_parser_info(new test_info("n1 here"));
    node const copy(pin);
    ASSERT_EQ(copy.child_count(), 1U);
    EXPECT_NE(copy[0], pin[0]) << "a deep copy";
    EXPECT_EQ(copy[0]->get_value(), "n1");
    EXPECT_EQ(copy[0]->get_parser_info()->format_info(), "n1 here");
    EXPECT_EQ(test_info::csLive, 2);

    node empty_list(evPin, "");
    std::unique_ptr<node> const dropped(empty_list.add_child(evStringValue, "x"));
    empty_list.clear_children(); // the list no longer owns the child: the test does
    node const empty_copy(empty_list);
    EXPECT_EQ(empty_copy.get_storage_layout(), 2) << "an empty list is copied as an empty list";
}

TEST_F(node_storage, readers_on_several_threads_get_the_same_list) {
    // Many single-child nodes, every other one beside a location, asked for their list by eight
    // threads at once: each node ends up with one list holding its one child, whatever thread
    // made it.
    node root(evNetlistContainer, "");
    for (int i = 0; i < 2000; ++i) {
        node* one = root.add_child(evPin, "");
        one->add_child(evStringValue, "n" + std::to_string(i));
        if (i % 2 == 1) {
            one->set_parser_info(new test_info("here"));
        }
    }
    node const& tree = root;
    std::vector<std::vector<node::children_type const*>> seen(8);
    std::vector<std::thread> readers;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        readers.emplace_back([&tree, &seen, t] {
            for (std::size_t i = 0; i < tree.child_count(); ++i) {
                seen[t].push_back(&tree.child(i)->get_children());
            }
        });
    }
    for (auto& r : readers) {
        r.join();
    }
    for (std::size_t i = 0; i < tree.child_count(); ++i) {
        node::children_type const& list = tree.child(i)->get_children();
        ASSERT_EQ(list.size(), 1U);
        EXPECT_EQ(list[0]->get_value(), "n" + std::to_string(i));
        for (auto const& s : seen) {
            EXPECT_EQ(s[i], &list);
        }
    }
}

TEST_F(node_storage, pools_share_texts_and_live_until_their_last_node) {
    std::uint64_t const before = node_pool::pools_alive();
    std::unique_ptr<node> root;
    node* kept = nullptr;
    {
        node_pool::scope const pool;
        EXPECT_EQ(node_pool::pools_alive(), before + 1);
        root = std::make_unique<node>(evNetlistContainer, "top");
        node* a = root->add_child(evInstanceMaster, "resistor");
        node* b = root->add_child(evInstanceMaster, "resistor");
        EXPECT_EQ(&a->get_value(), &b->get_value()) << "one copy of a repeated text";
        b->set_value("capacitor");
        EXPECT_EQ(a->get_value(), "resistor") << "changing one holder changes no other";
        kept = root->add_child(evPin, "");
        kept->add_child(evStringValue, "n1");
        EXPECT_FALSE(node_pool::of(root.get())->is_free_store());
    }
    EXPECT_EQ(node_pool::pools_alive(), before + 1) << "the tree keeps its pool";
    // Taken out of the tree: it keeps the pool alive on its own.
    root->get_children().pop_back();
    root.reset();
    EXPECT_EQ(node_pool::pools_alive(), before + 1);
    EXPECT_EQ(kept->child(0)->get_value(), "n1");
    delete kept;
    EXPECT_EQ(node_pool::pools_alive(), before) << "the pool went with its last node";

    // Outside every scope: the free store, which shares nothing.
    auto outside = std::make_unique<node>(evNetlistContainer, "x");
    node* c = outside->add_child(evInstanceMaster, "resistor");
    node* d = outside->add_child(evInstanceMaster, "resistor");
    EXPECT_NE(&c->get_value(), &d->get_value());
    EXPECT_TRUE(node_pool::of(outside.get())->is_free_store());
}

// A node made from a fixed text is the node its plain text makes: the same value and type, and
// in a pool the one shared copy of the text, whichever of the two came first (a key that is not
// the text's own would put the text in another slot and copy it again). Short, long (past the
// inline hash) and empty texts; made as a child and on its own; outside every pool, its own copy.
TEST_F(node_storage, fixed_texts_make_the_nodes_their_plain_texts_make) {
    std::string const texts[] = {"resistor", "r", "a text longer than sixteen bytes", ""};
    {
        node_pool::scope const pool;
        auto root = std::make_unique<node>(evNetlistContainer, "top");
        for (std::string const& text : texts) {
            SCOPED_TRACE("'" + text + "'");
            fixed_text const fixed(text);
            EXPECT_EQ(fixed.text(), text);
            node* plain_first = root->add_child(evInstanceMaster, text);
            node* fixed_next = root->add_child(evInstanceMasterType, fixed);
            EXPECT_EQ(fixed_next->get_type(), evInstanceMasterType);
            EXPECT_EQ(fixed_next->get_value(), text);
            EXPECT_EQ(&plain_first->get_value(), &fixed_next->get_value());

            fixed_text const other(text + "#");
            auto alone = std::make_unique<node>(evStringValue, other);
            node* plain_next = root->add_child(evStringValue, text + "#");
            EXPECT_EQ(alone->get_type(), evStringValue);
            EXPECT_EQ(&alone->get_value(), &plain_next->get_value());
        }
    }
    auto outside = std::make_unique<node>(evNetlistContainer, "x");
    fixed_text const fixed("resistor");
    node* a = outside->add_child(evInstanceMaster, fixed);
    node* b = outside->add_child(evInstanceMaster, fixed);
    EXPECT_EQ(a->get_value(), "resistor");
    EXPECT_NE(&a->get_value(), &b->get_value()) << "the free store shares no texts";
}

// Room asked for comes with the list whatever the node held before (nothing, a location, one
// child in place, a list), so that the children added next find it.
TEST_F(node_storage, room_asked_for_comes_with_the_list_in_every_layout) {
    struct row {
        char const* why;
        std::function<void(node&)> before;
        std::size_t children;
    };
    row const rows[] = {
        {"nothing", [](node&) {}, 0},
        {"a location", [](node& n) { n.set_parser_info(new test_info("here")); }, 0},
        {"one child in place", [](node& n) { n.add_child(evStringValue, "a"); }, 1},
        {"one child beside a location",
         [](node& n) {
             n.add_child(evStringValue, "a");
             n.set_parser_info(new test_info("here"));
         },
         1},
        {"an emptied list",
         [](node& n) {
             n.add_child(evStringValue, "a");
             delete n.child(0);
             n.clear_children();
         },
         0},
        {"a list of two",
         [](node& n) {
             n.add_child(evStringValue, "a");
             n.add_child(evStringValue, "b");
         },
         2},
    };
    for (bool const pooled : {false, true}) {
        for (auto const& r : rows) {
            for (std::size_t const room :
                 {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{40}}) {
                SCOPED_TRACE(std::string(r.why) + (pooled ? " in a pool" : " on the free store") +
                             ", room " + std::to_string(room));
                std::optional<node_pool::scope> pool;
                if (pooled) {
                    pool.emplace();
                }
                auto n = std::make_unique<node>(evInstance, "r1");
                r.before(*n);
                node::children_type& list = n->create_meta_children(room);
                EXPECT_EQ(list.size(), r.children);
                EXPECT_GE(list.capacity(), r.children + room);
                EXPECT_EQ(&list, &n->get_children());
                std::size_t const capacity = list.capacity();
                for (std::size_t i = 0; i < room; ++i) {
                    n->add_child(evPin, "");
                }
                EXPECT_EQ(list.capacity(), capacity) << "the children fit in the room";
                EXPECT_EQ(n->child_count(), r.children + room);
            }
        }
    }
}

// A short list of a pooled node lies in the node's pool and goes back there (the pool counts it
// among its live objects); a long one, a copy, and a list of a node outside every scope come from
// the free store. Whichever, the list keeps its values and its pool lives until the last of its
// objects, a list moved out of the tree included.
TEST_F(node_storage, short_lists_lie_in_the_pool_of_their_node) {
    auto in_pool = [](void const* p, node const& owner) {
        return node_pool::of(p) == node_pool::of(&owner) && !node_pool::of(&owner)->is_free_store();
    };
    std::uint64_t const before = node_pool::pools_alive();
    std::unique_ptr<node> root;
    node::children_type moved_out;
    {
        node_pool::scope const pool;
        root = std::make_unique<node>(evNetlistContainer, "top");
        node_pool const* const mine = node_pool::of(root.get());
        node* statement = root->add_child(evInstance, "r1");
        node::children_type& list = statement->create_meta_children(5);
        EXPECT_TRUE(in_pool(list.data(), *statement)) << "room for five: in the pool";
        std::uint64_t const live = mine->live_objects();
        for (int i = 0; i < 5; ++i) {
            statement->add_child(evPin, "");
        }
        EXPECT_EQ(mine->live_objects(), live + 5) << "the children only: the list had its room";
        // A long list's memory is not the pool's, so it is told by the pool's count (asking
        // which pool a free-store block belongs to would read outside the block).
        node* wide = root->add_child(evNetlistContainer, "");
        wide->create_meta_children(0);
        std::uint64_t const before_wide = mine->live_objects();
        for (int i = 0; i < 40; ++i) {
            wide->add_child(evPin, "");
        }
        EXPECT_EQ(mine->live_objects(), before_wide + 40)
            << "forty children: the list on the free store";
        ASSERT_EQ(wide->child_count(), 40U);
        EXPECT_EQ(wide->child(39)->get_type(), evPin);
        node::children_type const copy = statement->get_children();
        EXPECT_EQ(copy.get_allocator().pool(), nullptr) << "a copy is its copier's";
        EXPECT_EQ(copy, statement->get_children());
        node* small = root->add_child(evPin, "");
        small->add_child(evStringValue, "a");
        small->add_child(evStringValue, "b");
        moved_out = std::move(small->get_children());
        EXPECT_TRUE(in_pool(moved_out.data(), *root)) << "moved with its memory";
    }
    root.reset();
    EXPECT_EQ(node_pool::pools_alive(), before + 1) << "the list moved out holds the pool";
    ASSERT_EQ(moved_out.size(), 2U);
    EXPECT_EQ(moved_out[1]->get_value(), "b");
    for (node* n : moved_out) {
        delete n;
    }
    moved_out = node::children_type();
    EXPECT_EQ(node_pool::pools_alive(), before) << "the pool went with its last object";

    node outside(evNetlistContainer, "x");
    outside.add_child(evStringValue, "a");
    outside.add_child(evStringValue, "b");
    EXPECT_EQ(outside.get_children().get_allocator().pool(), nullptr) << "outside every scope";
}

// Below the root every layout is freed by the deletion's own loop: nothing (0), a location (1),
// a single child in place or a list (2), a list beside a location (3), owned and referenced
// children, pooled and free-store texts. Nothing may leak and nothing referenced may go.
// Outside every scope, threads share the free store's pool: nodes made and freed on several
// threads at once, and a tree made on one thread and freed on another, keep their values (a
// free list or bump pointer changed by two threads at once would hand out one block twice).
TEST_F(node_storage, threads_share_the_free_stores_pool) {
    constexpr int csThreads = 4;
    constexpr int csRounds = 20000;
    std::vector<std::unique_ptr<node>> handed(csThreads);
    std::vector<int> wrong(csThreads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < csThreads; ++t) {
        workers.emplace_back([t, &handed, &wrong] {
            std::string const name = "t" + std::to_string(t);
            for (int i = 0; i < csRounds; ++i) {
                auto n = std::make_unique<node>(evInstance, name);
                n->add_child(evPin, name);
                n->add_child(evStringValue, name);
                wrong[t] += n->get_value() != name || n->child(1)->get_value() != name ? 1 : 0;
            }
            handed[t] = std::make_unique<node>(evInstance, name);
            for (int i = 0; i < 100; ++i) {
                handed[t]->add_child(evPin, name);
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    for (int t = 0; t < csThreads; ++t) {
        EXPECT_EQ(wrong[t], 0) << t;
        EXPECT_TRUE(node_pool::of(handed[t].get())->is_free_store());
    }
    // Freed on other threads than their makers'.
    std::vector<std::thread> freers;
    for (int t = 0; t < csThreads; ++t) {
        freers.emplace_back([t, &handed] { handed[(t + 1) % csThreads].reset(); });
    }
    for (std::thread& f : freers) {
        f.join();
    }
}

// The free store's pool lives as long as the process. Its objects are made among the heap
// blocks of whatever holds them (the database's records and their locations): a slab of it in
// the heap would stay there when those blocks go and cut the space they leave into pieces. Its
// slabs are mapped, from the first one on.
TEST_F(node_storage, the_free_stores_slabs_lie_outside_the_heap) {
    std::vector<std::unique_ptr<node>> kept;
    std::vector<std::unique_ptr<char[]>> beside;
    for (int i = 0; i < 4000; ++i) { // some 8 slabs
        beside.push_back(std::make_unique<char[]>(400));
        kept.push_back(std::make_unique<node>(evPin, "n"));
    }
    ASSERT_TRUE(node_pool::of(kept.front().get())->is_free_store());
    // The heap is the range below the program break that malloc took by moving it.
    char const* const top = static_cast<char const*>(sbrk(0));
    char const* const bottom = top - mallinfo2().arena;
    int inside = 0;
    for (auto const& n : kept) {
        auto const* p = reinterpret_cast<char const*>(n.get());
        inside += p >= bottom && p < top ? 1 : 0;
    }
    EXPECT_EQ(inside, 0);
}

// Bytes of address space the process has mapped (heap and mappings alike).
std::uint64_t mapped_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// The database frees every location it copied when its records go: the runs the free store's
// pool filled then go back to the system (they stayed resident through the set-up and the
// analyses of a large circuit), and the pool serves again from a new run.
TEST_F(node_storage, the_free_store_gives_its_runs_back_when_it_empties) {
    std::uint64_t const mapped = mapped_bytes();
    // Whether the page of p is mapped (the heap, whose size did not shrink, is not asked).
    auto const is_mapped = [](void const* p) {
        auto const page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        unsigned char resident = 0;
        void* const start =
            reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) & ~(page - 1));
        return mincore(start, 1, &resident) == 0;
    };
    std::vector<std::unique_ptr<node>> kept;
    constexpr int csNodes = 200000; // each with its child: some 6 MB, three runs
    kept.reserve(csNodes);
    for (int i = 0; i < csNodes; ++i) {
        kept.push_back(std::make_unique<node>(evInstance, "r"));
        kept.back()->add_child(evPin, "n");
    }
    node_pool const* const store = node_pool::of(kept.front().get());
    ASSERT_TRUE(store->is_free_store());
    ASSERT_GT(store->slab_bytes(), std::uint64_t{4} << 20) << store->slab_bytes();
    EXPECT_GT(mapped_bytes(), mapped + (std::uint64_t{4} << 20)) << mapped_bytes() - mapped;
    std::vector<void const*> const places = {kept.front().get(), kept[csNodes / 2].get(),
                                             kept.back().get()};
    for (void const* p : places) {
        EXPECT_TRUE(is_mapped(p)) << p;
    }
    kept.clear();
    EXPECT_EQ(store->live_objects(), 0U);
    EXPECT_EQ(store->slab_bytes(), 0U);
    for (void const* p : places) {
        EXPECT_FALSE(is_mapped(p)) << p;
    }
    // Served again, from the first of a new run.
    auto again = std::make_unique<node>(evInstance, "again");
    again->add_child(evPin, "n");
    EXPECT_EQ(node_pool::of(again.get()), store);
    EXPECT_EQ(again->get_value(), "again");
    EXPECT_EQ(again->child(0)->get_value(), "n");
    EXPECT_EQ(store->live_objects(), 2U);
}

// A tree far beyond a pool's first slabs: the nodes made first and last find their pool, keep
// their texts and go with it, and the slabs a large tree took from the system go back to it with
// the pool instead of staying in the process.
TEST_F(node_storage, a_large_tree_gives_its_memory_back_with_its_pool) {
    std::uint64_t const before = node_pool::pools_alive();
    std::uint64_t const mapped = mapped_bytes();
    std::unique_ptr<node> root;
    node_pool const* mine = nullptr;
    {
        node_pool::scope const pool;
        root = std::make_unique<node>(evNetlistContainer, "top");
        mine = node_pool::of(root.get());
        constexpr int csStatements = 200000; // some 40 MB of nodes: many mapped runs
        for (int i = 0; i < csStatements; ++i) {
            node* statement = root->add_child(evInstance, "r" + std::to_string(i));
            statement->add_child(evInstanceMaster, "resistor");
            statement->add_child(evPin, "n" + std::to_string(i));
        }
        EXPECT_GT(mine->slab_bytes(), std::uint64_t{16} << 20) << mine->slab_bytes();
        EXPECT_GT(mapped_bytes(), mapped + (std::uint64_t{16} << 20)) << mapped_bytes() - mapped;
    }
    // Made after the tree and kept past it, as the database's records are: memory the tree
    // left in the heap below this block cannot be trimmed away.
    // (A block too large for any gap the tree's making left: it comes from the top.)
    std::vector<char> const later(100000, 'x');
    ASSERT_EQ(root->child_count(), 200000U);
    for (std::size_t const i :
         {std::size_t{0}, std::size_t{1}, std::size_t{99999}, std::size_t{199999}}) {
        node const* statement = root->child(i);
        EXPECT_EQ(node_pool::of(statement), mine) << i;
        EXPECT_EQ(node_pool::of(statement->child(1)), mine) << i;
        EXPECT_EQ(statement->get_value(), "r" + std::to_string(i));
        EXPECT_EQ(statement->child(1)->get_value(), "n" + std::to_string(i));
        EXPECT_EQ(statement->child(0)->get_value(), "resistor");
    }
    EXPECT_EQ(node_pool::pools_alive(), before + 1);
    root.reset();
    EXPECT_EQ(node_pool::pools_alive(), before);
    // The pool's heap slabs (its first MiB) and the root's list may stay with malloc (a
    // sanitizer's allocator keeps more); the other some 60 MB must be unmapped.
    EXPECT_LT(mapped_bytes(), mapped + (std::uint64_t{24} << 20)) << mapped_bytes() - mapped;
}

TEST_F(node_storage, deleting_a_tree_frees_every_layout_below_the_root_and_keeps_references) {
    for (bool const pooled : {true, false}) {
        SCOPED_TRACE(pooled ? "in a pool" : "on the free store");
        std::uint64_t const before = node_pool::pools_alive();
        auto target = std::make_unique<node>(evNetlistContainer, "kept.inc");
        target->add_child(evStringValue, "inside");
        std::unique_ptr<node> root;
        {
            std::unique_ptr<node_pool::scope> scope;
            if (pooled) {
                scope = std::make_unique<node_pool::scope>();
            }
            root = std::make_unique<node>(evRootContainer, "");
            node* statement = root->add_child(evInstance, "r1");
            statement->set_parser_info(new test_info("statement")); // layout 3 after the children
            statement->add_child(evPin, "")->add_child(evStringValue,
                                                       "a_long_net_name_beyond_the_cache");
            statement->add_child(evInstanceMaster, "resistor")
                ->set_parser_info(new test_info("master"));
            statement->add_child(evIgnoreNode, "");                 // layout 0
            node* single = statement->add_child(evNamedValue, "r"); // one child held in place
            single->add_child(evDoubleValue, "1k")->set_parser_info(new test_info("value"));
            node* located = statement->add_child(evNamedValue, "tc1");
            located->set_parser_info(new test_info("tc1"));
            located->add_child(evDoubleValue, "0"); // a list beside a location
            node* reference = statement->add_child(evReferenceContainer, "ref");
            reference->set_parser_info(new test_info("ref"));
            reference->create_meta_children(2).push_back(target.get());
            reference->get_children().push_back(target->child(0));
            (void)root->add_child(evNetlistContainer, "empty")
                ->create_meta_children(0); // an empty list
            EXPECT_EQ(test_info::csLive, 5);
        }
        root.reset();
        EXPECT_EQ(test_info::csLive, 0) << "every location of the tree went with it";
        EXPECT_EQ(node_pool::pools_alive(), before) << "the pool went with the tree";
        ASSERT_EQ(target->child_count(), 1U) << "the referenced nodes stay";
        EXPECT_EQ(target->child(0)->get_value(), "inside");
    }
}

// Deletion keeps the nodes still to free in place up to a few and spills over beyond: wide
// lists at every level, below a root of one statement and below a wide root, must all go.
TEST_F(node_storage, deleting_wide_lists_at_every_level_frees_every_node) {
    for (int const statements : {1, 3, 40}) {
        SCOPED_TRACE(statements);
        auto root = std::make_unique<node>(evRootContainer, "");
        for (int s = 0; s < statements; ++s) {
            node* statement = root->add_child(evInstance, "x" + std::to_string(s));
            statement->set_parser_info(new test_info("statement"));
            for (int i = 0; i < 40; ++i) {
                node* value = statement->add_child(evNamedValue, "p" + std::to_string(i));
                value->set_parser_info(new test_info("value"));
                for (int k = 0; k < 3; ++k) {
                    value->add_child(evDoubleValue, std::to_string(k))
                        ->set_parser_info(new test_info("leaf"));
                }
            }
        }
        EXPECT_EQ(test_info::csLive, statements * (1 + 40 * 4));
        root.reset();
        EXPECT_EQ(test_info::csLive, 0) << "every node of every width went";
    }
}

TEST_F(node_storage, the_text_cache_keeps_texts_apart_that_share_a_slot) {
    // Far more distinct texts than the cache has slots, short (the inline hash) and long (the
    // library's): most land in a slot another text holds, and each must still read back as
    // itself, while a text met again right after shares its copy.
    node_pool::scope const pool;
    node root(evNetlistContainer, "top");
    std::size_t const count = 3 * node_pool::text_cache_size;
    for (std::string const prefix : {"n", "a_text_longer_than_sixteen_characters_"}) {
        SCOPED_TRACE(prefix);
        std::size_t wrong = 0;
        std::size_t unshared = 0;
        for (std::size_t i = 0; i < count; ++i) {
            std::string const text = prefix + std::to_string(i);
            node* first = root.add_child(evStringValue, text);
            node* again = root.add_child(evStringValue, text);
            wrong += first->get_value() != text || again->get_value() != text ? 1 : 0;
            unshared += &first->get_value() != &again->get_value() ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(unshared, 0u);
    }
}

// The cache's comparison of a text met again with the copy in its slot: equal texts of every
// length (the word loads, the byte loop and the library's comparison past 16 characters) and texts
// that differ in any one place, also only in the last or first byte a word load reads twice.
TEST(node_text_cache, texts_compare_equal_exactly_when_they_are_equal) {
    for (std::size_t length = 0; length <= 24; ++length) {
        SCOPED_TRACE(length);
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            text += static_cast<char>('a' + i);
        }
        std::string const same = text;
        EXPECT_TRUE(pool_detail::same_text(text, same));
        EXPECT_FALSE(pool_detail::same_text(text, text + "x"));
        EXPECT_FALSE(pool_detail::same_text(text + "x", text));
        for (std::size_t i = 0; i < length; ++i) {
            for (char const changed : {'\0', '\x80', 'A'}) {
                std::string other = text;
                other[i] = changed;
                EXPECT_FALSE(pool_detail::same_text(text, other)) << "differs at " << i;
                EXPECT_FALSE(pool_detail::same_text(other, text)) << "differs at " << i;
            }
        }
    }
}

TEST_F(node_storage, trees_deeper_than_any_stack) {
    // 200 000 levels: recursion over the depth would exhaust the stack in every walk below.
    constexpr int depth = 200000;
    for (bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "in a pool" : "on the free store");
        std::unique_ptr<node_pool::scope> pool;
        if (pooled) {
            pool = std::make_unique<node_pool::scope>();
        }
        auto root = std::make_unique<node>(evConditional, "(1)");
        node* tip = root.get();
        for (int i = 0; i < depth; ++i) {
            tip = tip->add_child(i % 2 == 0 ? evConditionalTrue : evConditional, "(1)");
        }
        tip->set_parser_info(new test_info("deepest"));
        auto const copy = std::make_unique<node>(*root);
        node const* end = copy.get();
        while (end->has_children()) {
            end = end->child(0);
        }
        EXPECT_EQ(end->get_parser_info()->format_info(), "deepest");
        std::size_t walked = 0;
        walker w;
        w.register_event_callback(evAnyNode,
                                  [&walked](boost::any&, boost::any&, boost::any&) { ++walked; });
        w.walk_hierarchy(copy.get());
        EXPECT_EQ(walked, static_cast<std::size_t>(depth) + 1) << "the walker keeps its own stack";
        osprey::mem_info report("deep");
        copy->extract_mem_usage(report);
        std::size_t const texts = pooled ? 1 : depth + 1; // a pool keeps one copy of "(1)"
        EXPECT_EQ(report.get_size(),
                  (depth + 1) * sizeof(node) + texts * sizeof(std::string) + sizeof(void*))
            << "nodes, their texts, one location";
        root.reset();
    }
    // Printing indents by depth (its output grows with the square of it): a tree of 5000.
    auto printed_root = std::make_unique<node>(evConditional, "(1)");
    node* tip = printed_root.get();
    for (int i = 0; i < 5000; ++i) {
        tip = tip->add_child(evConditional, "(1)");
    }
    std::ostringstream out;
    out << *printed_root;
    std::string const printed = out.str();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 5001);
    EXPECT_EQ(printed.substr(printed.size() - 24), std::string(4, ' ') + "evConditional \"(1)\"\n");
}

TEST_F(node_storage, the_memory_report_counts_what_the_storage_holds) {
    node_pool::scope const pool;
    auto pin = std::make_unique<node>(evPin, "");
    pin->add_child(evStringValue, "a_rather_long_node_name_beyond_the_inline_text");
    osprey::mem_info one("pin");
    pin->extract_mem_usage(one);
    std::string const& name = pin->child(0)->get_value();
    EXPECT_EQ(one.get_size(), 2 * sizeof(node) + sizeof(std::string) + name.capacity() + 1)
        << "two nodes, the child in place, a long text with its characters";

    pin->add_child(evStringValue, "b");
    osprey::mem_info two("pin");
    pin->extract_mem_usage(two);
    std::size_t const list = pin->get_children().capacity() * sizeof(node*);
    EXPECT_GE(two.get_size(), one.get_size() + sizeof(node) + sizeof(std::string) + list)
        << "a list of two needs a block with its vector";
}

// A drained pool gives each mapped slab back to the system once its last object goes, while the
// rest of the tree stays readable and new objects still come from the pool: a walk deleting the
// statements of a large netlist one by one frees the tree as it goes. The texts, which live as
// long as the pool, lie in slabs of their own and keep no slab of objects.
TEST_F(node_storage, a_drained_pool_gives_back_the_slabs_its_objects_left) {
    auto const resident = [](void const* p) {
        auto const page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        unsigned char in = 0;
        void* const start =
            reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) & ~(page - 1));
        return mincore(start, 1, &in) == 0 && (in & 1U) != 0;
    };
    std::unique_ptr<node> root;
    {
        node_pool::scope const pool;
        root = std::make_unique<node>(evLanguage, "v");
        constexpr int csStatements = 100000; // some 10 MB: beyond the heap's slabs
        for (int i = 0; i < csStatements; ++i) {
            node* statement = root->add_child(evInstance, "r" + std::to_string(i));
            statement->add_child(evPin, "n" + std::to_string(i));
            statement->set_parser_info(new test_info("f"));
        }
    }
    std::uint64_t const before = node_pool::slabs_given_back();
    node* const late = root->child(99999);
    node* const early = root->child(50000);
    node_pool::drain(root.get());
    // The first half goes, from a statement in the mapped runs on.
    for (std::size_t i = 40000; i < 90000; ++i) {
        delete root->take_child(i);
    }
    std::uint64_t const given = node_pool::slabs_given_back() - before;
    EXPECT_GT(given, 60U) << "some 2.5 MB of 32 KiB slabs";
    EXPECT_FALSE(resident(early)) << "a slab whose objects all went";
    EXPECT_TRUE(resident(late));
    EXPECT_EQ(late->get_value(), "r99999");
    EXPECT_EQ(late->child(0)->get_value(), "n99999");
    EXPECT_EQ(root->child(1000)->child(0)->get_value(), "n1000");
    // A list grown in the drained pool (its block comes from it): fresh room, not the slabs
    // given back.
    node* const grown = root->child(99998);
    grown->add_child(evNamedValue, "m");
    ASSERT_EQ(grown->child_count(), 2U);
    EXPECT_EQ(grown->child(0)->get_value(), "n99998");
    EXPECT_EQ(grown->child(1)->get_value(), "m");
    root.reset();
}

// A pool scoped with mapped slabs only takes none from the heap, so even a small tree's slabs
// go back to the system as a drained walk empties them (a heap-first pool's first slabs never
// do): the tree can be made on one thread and taken apart on another without leaving its
// memory in the making thread's malloc arena.
TEST_F(node_storage, a_pool_of_mapped_slabs_only_gives_back_a_small_trees_slabs) {
    for (auto const slabs : {node_pool::et_slabs::evHeapFirst, node_pool::et_slabs::evMappedOnly}) {
        bool const mapped = slabs == node_pool::et_slabs::evMappedOnly;
        SCOPED_TRACE(mapped ? "mapped only" : "heap first");
        std::unique_ptr<node> root;
        {
            node_pool::scope const pool(slabs);
            root = std::make_unique<node>(evLanguage, "v");
            constexpr int csStatements = 8000; // within the heap's first slabs
            for (int i = 0; i < csStatements; ++i) {
                node* statement = root->add_child(evInstance, "r" + std::to_string(i));
                statement->add_child(evPin, "n" + std::to_string(i));
            }
        }
        std::uint64_t const before = node_pool::slabs_given_back();
        node_pool::drain(root.get());
        for (std::size_t i = 0; i < 7500; ++i) {
            delete root->take_child(i);
        }
        std::uint64_t const given = node_pool::slabs_given_back() - before;
        if (mapped) {
            EXPECT_GT(given, 0U);
        } else {
            EXPECT_EQ(given, 0U);
        }
        EXPECT_EQ(root->child(7999)->child(0)->get_value(), "n7999");
        root.reset();
    }
}

} // namespace
