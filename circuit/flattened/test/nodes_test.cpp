/*
 * Runs the node table and its records through adding, look-up, removal, renaming and memory
 * accounting. Names are first registered in a name table, which yields the ids; the node table
 * then gives each new id the next index and hands back a record whose address stays put. The
 * checks keep returning to one agreement: a record's own index, its place in the table and the
 * look-up by id must name the same node after each change. The small fixture tests pin exact
 * orders and exceptions. The larger ones compare the table with a plain list of names, with a
 * second table keyed differently, or with a computed byte count.
 */
#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/nodes.h"

#include "../src/table_sizing.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using granite::circuit::id;
using granite::circuit::names;
using granite::circuit::node;
using granite::circuit::nodes;

// Ground and five nets, a..e at 1..5, as a circuit builds them.
class node_table : public ::testing::Test {
protected:
    // The order of the adds fixes the indexes the tests use as literals: ground gets 0 and e gets
    // 5.
    void SetUp() override {
        for (char const* name : {"0", "a", "b", "c", "d", "e"}) {
            table.add_node(net(name));
        }
    }

    // Registering a name makes no node. Asking again for the same text gives an equal id, so tests
    // can call this both to add a node and to look it up.
    id net(std::string const& name) { return n.get_map(id::evNet).add_name(name); }

    // Returns the names in index order and, on the way, checks that the place, the id look-up and
    // the record's own index agree. Tests that compare the result therefore check the renumbering
    // as well.
    std::vector<std::string> order() const {
        std::vector<std::string> out;
        for (std::uint64_t i = 0; i < table.get_num_nodes(); ++i) {
            node const* const record = table.get_node(table.get_id(i));
            EXPECT_EQ(record->get_index(), i) << "index out of step at " << i;
            EXPECT_EQ(table.get_node_at(i), record);
            out.emplace_back(record->get_id().get_name());
        }
        return out;
    }

    // Declared before the table so that it is destroyed after it: the ids in the table carry
    // pointers to names registered here.
    names n;
    nodes table;
};

// A list is taken whole or refused whole. In the first row, 0 is skipped and 3 takes out c, so d
// moves from 4 to 3 and e from 5 to 4.
TEST_F(node_table, removal_by_indexes) {
    using names_list = std::vector<std::string>;
    struct row {
        std::vector<std::uint64_t> indexes;
        std::optional<names_list> after; // nullopt: must throw std::out_of_range
        // Both kinds of refusal throw std::out_of_range, so the text is what tells a bad or
        // missing index from a repeated one. The range-check wording is that of libstdc++.
        std::string error_text;          // part of the exception text
        char const* why;
    };
    std::vector<row> const rows = {
        {{0, 3},
         names_list{"0", "a", "b", "d", "e"},
         "",
         "ground is skipped, later nodes move down"},
        {{5, 2}, names_list{"0", "a", "c", "d"}, "", "the order of the list does not matter"},
        {{2, 5}, names_list{"0", "a", "c", "d"}, "", "same as the reversed list"},
        {{0}, names_list{"0", "a", "b", "c", "d", "e"}, "", "ground alone removes nothing"},
        {{}, std::nullopt, "vector::_M_range_check", "an empty list is refused"},
        {{6}, std::nullopt, "vector::_M_range_check", "an index at the count is refused"},
        {{2, 9}, std::nullopt, "vector::_M_range_check", "one bad index refuses the whole list"},
        {{3, 3}, std::nullopt, "listed twice", "a repeated index is refused"},
        {{0, 0}, std::nullopt, "listed twice", "a repeated ground must not remove ground"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // A fresh table for each row, since a successful removal would shift the indexes the next
        // row counts on.
        nodes local;
        for (char const* name : {"0", "a", "b", "c", "d", "e"}) {
            local.add_node(net(name));
        }
        // Taken before the removal. c sits at index 3, so the first row removes it while the other
        // successful rows keep it; its name must be readable either way.
        node* const c = local.get_node(net("c"));
        if (r.after) {
            local.remove_nodes(r.indexes);
            std::vector<std::string> got;
            for (std::uint64_t i = 0; i < local.get_num_nodes(); ++i) {
                // Compaction must rewrite the index inside each surviving record, not just close
                // the gap in the list.
                EXPECT_EQ(local.get_node_at(i)->get_index(), i);
                got.emplace_back(local.get_id(i).get_name());
            }
            EXPECT_EQ(got, *r.after);
            // A removed record stays readable for devices that kept its address.
            EXPECT_EQ(c->get_id().get_name(), "c");
        } else {
            try {
                local.remove_nodes(r.indexes);
                ADD_FAILURE() << "no exception";
            } catch (std::out_of_range const& e) {
                EXPECT_NE(std::string(e.what()).find(r.error_text), std::string::npos) << e.what();
            }
            // The list {2, 9} holds a good index before the bad one. Six nodes with e still at 5
            // show that b was not taken out before 9 was refused.
            EXPECT_EQ(local.get_num_nodes(), 6U);
            EXPECT_EQ(local.get_node(net("e"))->get_index(), 5U);
        }
    }
}

TEST_F(node_table, removal_by_ids) {
    // The name is registered, so the id itself is well formed; it just has no node in this table.
    id const unknown = net("never_a_node");
    // One id without a node: nothing is removed.
    EXPECT_THROW(table.remove_nodes(std::set<id>{net("c"), unknown}), granite::circuit::invalid_id);
    // c has a node and was listed beside the unknown id, yet it must still be here: the ids are
    // checked before anything is taken out.
    EXPECT_EQ(order(), (std::vector<std::string>{"0", "a", "b", "c", "d", "e"}));
    EXPECT_THROW(table.remove_nodes(std::set<id>{}), std::out_of_range);

    node* const d = table.get_node(net("d"));
    // Ground is skipped here too, not refused. With b (2) and e (5) gone, c moves to 2 and d from
    // 4 to 3.
    table.remove_nodes(std::set<id>{net("e"), net("b"), net("0")});
    EXPECT_EQ(order(), (std::vector<std::string>{"0", "a", "c", "d"}));
    // The record a holder kept carries its new index.
    EXPECT_EQ(d->get_index(), 3U);
    EXPECT_FALSE(table.has_node(net("b")));
    EXPECT_THROW(static_cast<void>(table.get_node(net("b"))), granite::circuit::invalid_id);
}

// The single form closes the gap in the same way, so b to e end at 1 to 4. A second removal of the
// same id throws and leaves the count at 5.
TEST_F(node_table, removal_of_one_node) {
    table.remove_node(net("a"));
    EXPECT_EQ(order(), (std::vector<std::string>{"0", "b", "c", "d", "e"}));
    EXPECT_THROW(table.remove_node(net("a")), granite::circuit::invalid_id);
    EXPECT_EQ(table.get_num_nodes(), 5U);
}

// Adding an id that has a node returns that node, whatever flag is passed, so callers may add
// without looking first.
TEST_F(node_table, adding) {
    node* const a = table.get_node(net("a"));
    EXPECT_EQ(table.add_node(net("a")), a);
    EXPECT_EQ(table.add_node(net("a"), node::evBranch), a);
    EXPECT_FALSE(a->is_type(node::evBranch)); // flags only on a new node
    EXPECT_EQ(table.get_num_nodes(), 6U);

    // Six nodes hold 0 to 5, so the next index is 6, and the flag passed in is the one bit set on
    // the new record.
    node* const f = table.add_node(net("f"), node::evBranch);
    EXPECT_EQ(f->get_index(), 6U);
    EXPECT_TRUE(f->is_type(node::evBranch));
    EXPECT_EQ(f->get_types().count(), 1U);

    try {
        // 16 is one past the last flag that fits. The exception must leave no trace: g gets no
        // node and the count stays at 7.
        table.add_node(net("g"), static_cast<node::et_type>(16));
        ADD_FAILURE() << "flag 16 accepted";
    } catch (std::out_of_range const& e) {
        EXPECT_NE(std::string(e.what()).find("bitset::set"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(table.has_node(net("g")));
    EXPECT_EQ(table.get_num_nodes(), 7U);
    EXPECT_EQ(table.get_node(net("0"))->get_index(), 0U);
}

TEST_F(node_table, missing_node_text) {
    try {
        static_cast<void>(table.get_node(net("x")));
        ADD_FAILURE() << "no exception";
    } catch (granite::circuit::invalid_id const& e) {
        // The whole message is compared: the id's own text form, then the name in quotes.
        EXPECT_EQ(std::string(e.what()), "granite::circuit::invalid_id: Invalid id requested: " +
                                             net("x").to_string() + " \"x\"");
    }
}

TEST_F(node_table, renaming) {
    node* const b = table.get_node(net("b"));
    // Two flags go on before the rename to show that it clears the placeholder flag and leaves the
    // branch flag alone.
    b->set_type(node::evPlaceholder);
    b->set_type(node::evBranch);
    // Index 2 is b. The rename keeps the index and the record and changes the id, after which the
    // old id no longer finds a node.
    table.rename_node(2, net("final"));

    node* const renamed = table.get_node(net("final"));
    EXPECT_EQ(renamed->get_index(), 2U);
    EXPECT_FALSE(renamed->is_type(node::evPlaceholder));
    EXPECT_TRUE(renamed->is_type(node::evBranch));
    EXPECT_EQ(table.get_id(2), net("final"));
    EXPECT_THROW(static_cast<void>(table.get_node(net("b"))), granite::circuit::invalid_id);
    // The record itself moved with the name, so the placeholder's holder sees the new node.
    EXPECT_EQ(renamed, b);

    // An id that already names a node, or an index beyond the table: refused, no change.
    EXPECT_THROW(table.rename_node(3, net("a")), granite::circuit::invalid_id);
    // 6 is the count, one past the last index. The order below must show index 3 still as c, and z
    // must not have gained a node from the refused call.
    EXPECT_THROW(table.rename_node(6, net("z")), std::out_of_range);
    EXPECT_EQ(order(), (std::vector<std::string>{"0", "a", "final", "c", "d", "e"}));
    EXPECT_FALSE(table.has_node(net("z")));
}

TEST(node_record, every_flag_keeps_to_itself_in_sixteen_bits) {
    struct row {
        std::uint32_t flag;
        char const* error; // nullptr: a valid flag
    };
    std::vector<row> rows;
    // Flags 0 to 15 are valid; 16 and 31 stand for values beyond the range, at its edge and
    // further out.
    for (std::uint32_t flag = 0; flag < 16; ++flag) {
        rows.push_back({flag, nullptr});
    }
    // One row serves set, reset and test, so the expected text is just the prefix their messages
    // share.
    rows.push_back({16, "bitset::"});
    rows.push_back({31, "bitset::"});
    for (row const& r : rows) {
        SCOPED_TRACE(r.flag);
        node record;
        auto const flag = static_cast<node::et_type>(r.flag);
        if (r.error != nullptr) {
            // The unary plus turns each lambda into a plain function pointer. Without it the three
            // would have different types and could not share one braced list.
            for (auto const &operation :
                 {+[](node&n, node::et_type f) { n.set_type(f); },
                  +[](node&n, node::et_type f) { n.reset_type(f); },
                  +[](node&n, node::et_type f) { static_cast<void>(n.is_type(f)); }}) {
                try {
                    operation(record, flag);
                    ADD_FAILURE() << "flag accepted";
                } catch (std::out_of_range const& e) {
                    EXPECT_NE(std::string(e.what()).find(r.error), std::string::npos) << e.what();
                }
            }
            // None of the refused operations may have touched a bit.
            EXPECT_EQ(record.get_types().to_ulong(), 0U);
            continue;
        }
        // The neighbours set first: the flag's own bit must not disturb them.
        record.set_type(static_cast<node::et_type>((r.flag + 1) % 16));
        // Adding 15 modulo 16 gives the flag below without going negative. For flag 0 the
        // neighbours are 1 and 15, so the bits read 0x8002 before it is set and 0x8003 after.
        record.set_type(static_cast<node::et_type>((r.flag + 15) % 16));
        unsigned long const others = record.get_types().to_ulong();
        record.set_type(flag);
        EXPECT_TRUE(record.is_type(flag));
        // Ties the flag's value to its bit position: flag n is bit n of the number.
        EXPECT_EQ(record.get_types().to_ulong(), others | (1UL << r.flag));
        record.reset_type(flag);
        EXPECT_FALSE(record.is_type(flag));
        EXPECT_EQ(record.get_types().to_ulong(), others);
    }
}

TEST(node_store, ids_indexes_and_records_stay_in_step_through_removals_and_renames) {
    // Thousands of nodes, removed in rounds and renamed: every index, id and look-up must
    // agree, and every record keep its address, live or removed.
    names n;
    auto net = [&n](std::string const& name) { return n.get_map(id::evNet).add_name(name); };
    nodes table;
    // Keeps the pointer from each add, including those of nodes removed later, so the end of the
    // test can read dead records as well as live ones.
    std::vector<node*> made;
    // The plain model the table is checked against; each change below is applied to both.
    std::vector<std::string> expected; // names in index order
    for (int i = 0; i < 5000; ++i) {
        std::string const name = i == 0 ? "0" : "n" + std::to_string(i);
        made.push_back(table.add_node(net(name)));
        expected.push_back(name);
    }
    struct round {
        std::uint64_t stride; // every stride-th index from the first is removed
        std::uint64_t first;
        std::uint64_t renamed; // an index renamed afterwards
    };
    // No round lists index 0, so the skipping of ground never makes the model differ. The first
    // round removes 2500 of 5000 nodes and the second 833 of 2501; the last removes the single
    // index 999. The second also renames index 0 itself.
    std::vector<round> const rounds = {{2, 1, 7}, {3, 2, 0}, {5, 4, 100}, {1000, 999, 1}};
    int renames = 0;
    for (round const& r : rounds) {
        std::vector<std::uint64_t> removed;
        for (std::uint64_t i = r.first; i < expected.size(); i += r.stride) {
            removed.push_back(i);
        }
        std::uint64_t const held = table.get_mem_usage();
        table.remove_nodes(removed);
        // Memory is expected to shrink only when more than a quarter of the nodes go. That holds
        // in the first two rounds; the third removes 333 of 1669, below the quarter of 417.
        if (removed.size() > expected.size() / 4) {
            EXPECT_LT(table.get_mem_usage(), held) << "a bulk removal gives room back";
        }
        // Erased from the back, so the smaller indexes still waiting in the list keep their
        // meaning.
        for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(*it));
        }
        std::string const new_name = "renamed" + std::to_string(renames++);
        // The index is counted after the removal has closed the gaps, in the table and in the
        // model alike.
        table.rename_node(r.renamed, net(new_name));
        expected[r.renamed] = new_name;
        // New nodes after the removals take the next indexes.
        std::string const added = "added" + std::to_string(renames);
        node* const fresh = table.add_node(net(added));
        made.push_back(fresh);
        expected.push_back(added);
        EXPECT_EQ(fresh->get_index(), expected.size() - 1);

        // Fatal on purpose: the loop below reads both sides up to the model's size and must not
        // run past the table's end.
        ASSERT_EQ(table.get_num_nodes(), expected.size());
        for (std::uint64_t i = 0; i < expected.size(); ++i) {
            node const* const record = table.get_node_at(i);
            ASSERT_EQ(record->get_index(), i);
            ASSERT_EQ(table.get_id(i).get_name(), expected[i]);
            ASSERT_EQ(table.get_node(net(expected[i])), record);
        }
    }
    // Removed records stay readable where they were made; the live ones are still found.
    std::uint64_t live = 0;
    for (node* const record : made) {
        // A renamed record carries its new id and is found under it. A removed one keeps its old
        // id, which is never added again here, so the look-up gives null.
        if (node const* const found = table.find_node(record->get_id())) {
            EXPECT_EQ(found, record);
            ++live;
        }
    }
    EXPECT_EQ(live, expected.size());
    EXPECT_EQ(made[1]->get_id().get_name(), "n1"); // removed in the first round
    EXPECT_FALSE(table.has_node(net("n1")));
}

// The id index is sized once from what a circuit will make, however far that guess is from
// the nodes that come: every node is found again by its id (the name and the kind: one name
// may name nodes of two kinds), and a table reserved for at least its nodes never regrows,
// so two such tables differ by their reserved slots alone, four bytes each.
TEST(node_store, a_reserved_id_index_finds_every_node_and_never_regrows) {
    struct sizing {
        std::uint64_t reserved; // 0: none
        std::uint64_t nets;     // and a device-kind node per seventh net name
        char const* label;
    };
    std::vector<sizing> const cases = {
        {0, 3000, "unreserved, regrowing"},
        {200, 3000, "reserved far short"},
        {3000, 3000, "reserved for the nets, short by the others"},
        {3429, 3000, "reserved exactly"},
        {20000, 3000, "reserved far beyond"},
    };
    names n;
    // Ground goes in before the reservation, so reserving is also tried on a table that already
    // holds a node.
    auto const table_of = [&n](sizing const& c, nodes& table) {
        table.add_node(n.get_map(id::evNet).add_name("0"));
        if (c.reserved != 0) {
            table.reserve(c.reserved);
        }
        for (std::uint64_t i = 1; i <= c.nets; ++i) {
            id const net = n.get_map(id::evNet).add_name("n" + std::to_string(i));
            table.add_node(net);
            if (i % 7 == 0) {
                // The same name pointer with another kind makes a different id, and so a second
                // node, added right after the net's.
                table.add_node(id(net.get_name_ptr(), id::evDevice));
            }
        }
    };
    // Ground, 3000 nets and 3000 / 7 = 428 device-kind nodes make 3429, the figure the exact case
    // reserves.
    std::uint64_t const made = 1 + 3000 + 3000 / 7;
    // Filled by the case reserving 3429 and read by the one reserving 20000, so the exact case
    // must stay ahead of it in the list.
    std::optional<std::uint64_t> exact_usage;
    for (sizing const& c : cases) {
        SCOPED_TRACE(c.label);
        nodes table;
        table_of(c, table);
        ASSERT_EQ(table.get_num_nodes(), made);
        for (std::uint64_t i = 0; i < made; ++i) {
            node const* const record = table.get_node_at(i);
            ASSERT_EQ(table.find_node(record->get_id()), record) << i;
        }
        for (std::uint64_t i = 7; i <= c.nets; i += 7) {
            // Looks the name up instead of adding it. For n7 the net is at index 7 and its
            // device-kind node at 8; for n14 they are at 15 and 16.
            id const net = n.lookup_id(id::evNet, "n" + std::to_string(i));
            EXPECT_NE(table.get_node(net), table.get_node(id(net.get_name_ptr(), id::evDevice)));
            EXPECT_EQ(table.get_node(id(net.get_name_ptr(), id::evDevice))->get_index(),
                      table.get_node(net)->get_index() + 1);
        }
        // 1 is not a multiple of 7, so n1 exists as a net only. Finding it by name without
        // comparing the kind would fail here.
        EXPECT_FALSE(table.has_node(id(n.lookup_id(id::evNet, "n1").get_name_ptr(), id::evDevice)));
        EXPECT_FALSE(table.has_node(n.get_map(id::evNet).add_name("never")));
        if (c.reserved == 3429) {
            exact_usage = table.get_mem_usage();
        } else if (c.reserved == 20000) {
            ASSERT_TRUE(exact_usage.has_value());
            // The sizing rule is taken from the table's own header, so the expected difference
            // follows the slot counts it really uses.
            std::uint64_t const beyond =
                granite::circuit::detail::table_sizing::reserved_slots(20000) -
                granite::circuit::detail::table_sizing::reserved_slots(3429);
            EXPECT_EQ(table.get_mem_usage() - *exact_usage, beyond * 4);
        }
    }
}

// An id asked for again right after its node was removed or renamed gets a new node: the
// table's memory of ids lately asked for must not hand out the old record.
TEST(node_store, an_id_added_again_after_its_node_went_gets_a_new_node) {
    names n;
    auto net = [&n](std::string const& name) { return n.get_map(id::evNet).add_name(name); };
    struct change_case {
        char const* label;
        // A plain function pointer, which lambdas without captures convert to. The last id matters
        // to the rename alone.
        void (*change)(nodes&, id const&, id const&);
    };
    std::vector<change_case> const cases = {
        {"remove_node", [](nodes& t, id const& gone, id const&) { t.remove_node(gone); }},
        {"remove_nodes by index",
         [](nodes& t, id const& gone, id const&) {
             t.remove_nodes(std::vector<std::uint64_t>{t.get_node(gone)->get_index()});
         }},
        {"remove_nodes by id",
         [](nodes& t, id const& gone, id const&) { t.remove_nodes(std::set<id>{gone}); }},
        {"rename_node",
         [](nodes& t, id const& gone, id const& other) {
             t.rename_node(t.get_node(gone)->get_index(), other);
         }},
    };
    for (change_case const& c : cases) {
        SCOPED_TRACE(c.label);
        nodes table;
        table.add_node(net("0"));
        id const gone = net("gone");
        id const other = net(std::string("other_") + c.label);
        node* const first = table.add_node(gone);
        // A later node gives the removal something to move down. After a removal kept is at 1 and
        // the new node gets 2; after a rename both old places stay filled and it gets 3.
        table.add_node(net("kept"));
        // Makes the id one lately asked for, just before the change that has to invalidate it.
        EXPECT_EQ(table.add_node(gone), first); // asked for again: the same node
        c.change(table, gone, other);
        EXPECT_FALSE(table.has_node(gone));
        std::uint64_t const count = table.get_num_nodes();
        node* const again = table.add_node(gone);
        // Removed records stay allocated, so a new record cannot happen to land on the old address
        // and the pointers do tell them apart.
        EXPECT_NE(again, first);
        EXPECT_EQ(again->get_index(), count);
        EXPECT_EQ(again->get_id(), gone);
        EXPECT_EQ(table.get_node(gone), again);
    }
}

TEST(node_store, index_list_and_id_index_cost_four_bytes_a_node_and_a_slot) {
    // Two tables of the same records after a bulk removal differ only by the live nodes'
    // index slots, a place (4 bytes) each, not a pointer, and by their id indexes, made again
    // for the live nodes, of 4 bytes a slot (a place and hash bits, not an id).
    struct kept_case {
        std::uint64_t low;
        std::uint64_t high;
    };
    for (kept_case const c : {kept_case{600, 700}, kept_case{300, 400}, kept_case{900, 1000}}) {
        names n;
        // Each table makes the same 1024 records and then drops the tail from the kept count on.
        // The record storage is therefore equal and cancels out in the subtraction.
        auto measure = [&n](std::uint64_t kept, std::string const& prefix) {
            nodes table;
            std::vector<std::uint64_t> removed;
            for (std::uint64_t i = 0; i < 1024; ++i) {
                table.add_node(
                    n.get_map(id::evNet).add_name(i == 0 ? "0" : prefix + std::to_string(i)));
                if (i >= kept) {
                    removed.push_back(i);
                }
            }
            table.remove_nodes(removed);
            EXPECT_EQ(table.get_num_nodes(), kept);
            return table.get_mem_usage();
        };
        std::uint64_t const low = measure(c.low, "a");
        std::uint64_t const high = measure(c.high, "b");
        std::uint64_t const slots = granite::circuit::detail::table_sizing::reserved_slots(c.high) -
                                    granite::circuit::detail::table_sizing::reserved_slots(c.low);
        // For 600 against 700 this is 100 index places plus the difference in slots, at four bytes
        // each.
        EXPECT_EQ(high - low, (c.high - c.low + slots) * sizeof(std::uint32_t))
            << c.low << " vs " << c.high;
    }
}

TEST_F(node_table, memory_report_counts_nodes) {
    nodes empty;
    EXPECT_GT(table.get_mem_usage(), empty.get_mem_usage());
}

// A table that finds its nodes by their names' ordinals answers exactly as one that hashes its
// ids, indexes included, through random additions, renamings and removals over ids whose
// ordinals collide: nets of two circuits' name maps with the same texts, and texts of their own.
TEST(node_table_ordinals, ordinal_keys_answer_like_hashed_keys) {
    names first;
    names second;
    // Owns the texts that some ids point to, so it must outlive the keys' use. The unique_ptr
    // keeps each text in place while the vector grows.
    std::vector<std::unique_ptr<granite::circuit::owned_name_text>> owned;
    std::vector<id> keys;
    for (int k = 0; k < 2000; ++k) {
        std::string const text = "n" + std::to_string(k);
        keys.push_back(first.get_map(id::evNet).add_name(text));
        if (k % 2 == 0) {
            keys.push_back(second.get_map(id::evNet).add_name(text));
        }
        if (k % 13 == 0) {
            owned.push_back(std::make_unique<granite::circuit::owned_name_text>(text));
            keys.emplace_back(owned.back()->get(), id::evNet);
        }
    }
    for (std::uint64_t const reserved : {std::uint64_t{0}, std::uint64_t{3000}}) {
        SCOPED_TRACE(reserved);
        nodes hashed;
        nodes numbered;
        // Chosen while the table is still empty, before the reservation and the first add.
        numbered.key_by_ordinals();
        hashed.reserve(reserved);
        numbered.reserve(reserved);
        // A fixed start makes a failure repeatable, and adding the reservation gives the two
        // passes different sequences.
        std::uint64_t state = 0x5851f42d4c957f2dULL + reserved;
        // Takes the upper 31 bits of the state modulo the bound. The bound must not be zero, which
        // is why callers check the node count before drawing from one less than it.
        auto const draw = [&state](std::size_t below) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<std::size_t>((state >> 33U) % below);
        };
        // Compares the ids index by index, then looks up the whole key list, so that keys without
        // a node must be missing from both tables.
        auto const agree = [&](int step) {
            SCOPED_TRACE(step);
            ASSERT_EQ(numbered.get_num_nodes(), hashed.get_num_nodes());
            for (std::uint64_t k = 0; k < hashed.get_num_nodes(); ++k) {
                ASSERT_EQ(numbered.get_id(k), hashed.get_id(k)) << k;
            }
            for (id const& key : keys) {
                node const* const mine = numbered.find_node(key);
                node const* const theirs = hashed.find_node(key);
                ASSERT_EQ(mine == nullptr, theirs == nullptr) << key.get_name();
                if (mine != nullptr) {
                    ASSERT_EQ(mine->get_index(), theirs->get_index());
                }
            }
        };
        for (int step = 0; step < 12000; ++step) {
            // While the step is still within the key list, three draws in four take the key of
            // that number, which brings in most keys early; the rest repeat or jump ahead at
            // random.
            std::size_t const at = step < static_cast<int>(keys.size()) && draw(4) != 0
                                       ? static_cast<std::size_t>(step)
                                       : draw(keys.size());
            id const& key = keys[at];
            // The first 6000 steps only add, to build up a large table. After that half the draws
            // add, two in eight remove one node, one removes many and one, the 6 that falls to
            // default, renames.
            switch (draw(step < 6000 ? 4 : 8)) {
            case 0:
            case 1:
            case 2:
            case 3:
                ASSERT_EQ(numbered.add_node(key)->get_index(), hashed.add_node(key)->get_index());
                break;
            case 4:
            case 5:
                // Removing an id without a node throws, so the step is skipped when the key is
                // absent.
                if (hashed.find_node(key) != nullptr) {
                    numbered.remove_node(key);
                    hashed.remove_node(key);
                }
                break;
            case 7: {
                // Many at once, as the set-up takes out the placeholders.
                std::set<std::uint64_t> picked;
                for (int k = 0; k < 40 && hashed.get_num_nodes() > 1; ++k) {
                    // Draws from 1 to the last index, leaving index 0 out. The set drops repeats,
                    // which a removal list may not contain.
                    picked.insert(1 + draw(hashed.get_num_nodes() - 1));
                }
                if (!picked.empty()) {
                    // Passed from the highest index to the lowest; the emptiness check above is
                    // needed because an empty list is refused.
                    std::vector<std::uint64_t> const indexes(picked.rbegin(), picked.rend());
                    numbered.remove_nodes(indexes);
                    hashed.remove_nodes(indexes);
                }
                break;
            }
            default: {
                id const& other = keys[draw(keys.size())];
                // The new id must not name a node yet, or the rename would throw; there must also
                // be a node besides index 0 to rename.
                if (hashed.get_num_nodes() > 1 && hashed.find_node(other) == nullptr) {
                    std::uint64_t const index = 1 + draw(hashed.get_num_nodes() - 1);
                    numbered.rename_node(index, other);
                    hashed.rename_node(index, other);
                }
                break;
            }
            }
            // The full comparison walks all nodes and keys, so it runs at intervals. The call
            // after the loop, marked -1 in the trace, covers the last steps.
            if (step % 2000 == 0) {
                agree(step);
            }
        }
        agree(-1);
    }
}

} // namespace
