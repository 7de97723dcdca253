#include "granite/circuit/flattened/id.h"
#include "granite/circuit/flattened/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <memory>
#include <new>
#include <regex>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using granite::circuit::id;
using granite::circuit::names;

TEST(names, a_name_is_interned_once_per_kind) {
    names n;
    id const first = n.get_map(id::evNet).add_name("out");
    id const second = n.get_map(id::evNet).add_name(std::string("out"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.get_name_ptr(), second.get_name_ptr());
    EXPECT_EQ(first.get_name(), "out");
    EXPECT_EQ(first.get_type(), id::evNet);
    EXPECT_EQ(n.get_map(id::evNet).size(), 1U);

    // The same text under another kind is another id with its own text.
    id const dev = n.get_map(id::evDevice).add_name("out");
    EXPECT_FALSE(dev == first);
    EXPECT_NE(dev.get_name_ptr(), first.get_name_ptr());
    EXPECT_EQ(dev.get_type(), id::evDevice);
}

TEST(names, every_kind_keeps_a_map_of_its_own) {
    // The kinds of the enumeration and one outside it: each map holds its own names, the same
    // map answers every later call, and its ids carry the kind they were asked under.
    std::vector<id::et_type> const kinds = {
        id::evNone,       id::evNet,        id::evDevice,
        id::evModel,      id::evSubcircuit, id::evHdlFile,
        id::evProjection, id::evPin,        static_cast<id::et_type>(11)};
    names n;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        for (std::size_t i = 0; i <= k; ++i) {
            n.get_map(kinds[k]).add_name("x" + std::to_string(i));
        }
    }
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        auto const& map = n.get_map(kinds[k]);
        EXPECT_EQ(&map, &n.get_map(kinds[k]));
        EXPECT_EQ(map.get_kind(), kinds[k]);
        EXPECT_EQ(map.size(), k + 1);
        id const found = n.lookup_id(kinds[k], "x" + std::to_string(k));
        EXPECT_EQ(found.get_type(), kinds[k]);
        EXPECT_TRUE(n.lookup_id(kinds[k], "x" + std::to_string(k + 1)).empty());
    }
}

TEST(names, names_alike_in_their_bytes_stay_apart) {
    // Long shared stems, names one byte longer or shorter, trailing zero bytes (a shorter
    // name's padding), and differences only past the first eight bytes: every name its own id,
    // found again by its text.
    std::vector<std::string> texts = {"",
                                      std::string(1, '\0'),
                                      std::string(2, '\0'),
                                      "a",
                                      std::string("a\0", 2),
                                      "x1.x2.x3.r1",
                                      "x1.x2.x3.r10",
                                      "x1.x2.x3.r1 ",
                                      "abcdefgh",
                                      "abcdefgh1",
                                      "abcdefg",
                                      "abcdefgi",
                                      "r1,p",
                                      "r1,n",
                                      "r1,b"};
    for (int i = 0; i < 300; ++i) {
        texts.push_back("subcircuit_level." + std::to_string(i) + ".r");
    }
    names n;
    auto& map = n.get_map(id::evNet);
    std::vector<id> ids;
    for (std::string const& text : texts) {
        ids.push_back(map.add_name(text));
    }
    ASSERT_EQ(map.size(), texts.size());
    for (std::size_t k = 0; k < texts.size(); ++k) {
        EXPECT_EQ(ids[k].get_name(), texts[k]);
        EXPECT_EQ(n.lookup_id(id::evNet, texts[k]), ids[k]) << k;
        EXPECT_EQ(map.add_name(texts[k]), ids[k]) << k;
    }
    EXPECT_TRUE(n.lookup_id(id::evNet, "abcdefgh2").empty());
    EXPECT_TRUE(n.lookup_id(id::evNet, std::string(3, '\0')).empty());
}

TEST(names, lookup_never_adds) {
    names n;
    n.get_map(id::evNet).add_name("a");
    id const missing = n.lookup_id(id::evNet, "b");
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(missing.get_type(), id::evNone);
    EXPECT_EQ(missing.get_name_ptr(), nullptr);
    EXPECT_EQ(missing.get_name(), "");
    EXPECT_EQ(n.get_map(id::evNet).size(), 1U);
    EXPECT_EQ(n.lookup_id(id::evNet, "a").get_name(), "a");
    // A kind never asked for answers empty too (its map is created on the way).
    EXPECT_TRUE(n.lookup_id(id::evPin, "a").empty());
    EXPECT_EQ(n.get_map(id::evPin).size(), 0U);
}

TEST(names, ids_survive_the_table_growing) {
    names n;
    auto& nets = n.get_map(id::evNet);
    id const early = nets.add_name("n0");
    std::vector<id> all;
    for (int i = 0; i < 20000; ++i) {
        all.push_back(nets.add_name("n" + std::to_string(i)));
    }
    EXPECT_EQ(all.front(), early);
    EXPECT_EQ(early.get_name(), "n0");
    for (int i = 0; i < 20000; i += 997) {
        EXPECT_EQ(all[static_cast<std::size_t>(i)].get_name(), "n" + std::to_string(i));
        EXPECT_EQ(nets.find("n" + std::to_string(i)), all[static_cast<std::size_t>(i)]);
    }
}

// A map remembers the text objects it interned last; what such an object holds when it is
// passed again decides, whatever it held before or whoever lives at its address now.
TEST(names, a_text_interned_again_is_read_again) {
    names n;
    auto& nets = n.get_map(id::evNet);
    std::string text = "n1";
    id const one = nets.add_name(text);
    EXPECT_EQ(nets.add_name(text), one);
    text = "n2"; // same length, same object
    id const two = nets.add_name(text);
    EXPECT_NE(two, one);
    EXPECT_EQ(two.get_name(), "n2");
    text = "n1";
    EXPECT_EQ(nets.add_name(text), one);
    text = "n1_longer_than_any_small_buffer";
    id const three = nets.add_name(text);
    EXPECT_EQ(three.get_name(), text);
    text.clear();
    id const empty = nets.add_name(text);
    EXPECT_EQ(empty.get_name(), "");
    EXPECT_NE(empty, one);
    EXPECT_EQ(nets.size(), 4U);
    // Records reused one after another, as a walk reuses its pin lists.
    std::vector<std::string> slots(16);
    for (int round = 0; round < 50; ++round) {
        for (std::size_t k = 0; k < slots.size(); ++k) {
            slots[k] = "r" + std::to_string(round % 7) + "_" + std::to_string(k % 5);
            id const got = nets.add_name(slots[k]);
            EXPECT_EQ(got.get_name(), slots[k]);
            EXPECT_EQ(got, nets.find(slots[k]));
        }
    }
    EXPECT_EQ(nets.size(), 4U + 7U * 5U);
    // The same object under another kind's map is that map's own id.
    id const device = n.get_map(id::evDevice).add_name(text);
    EXPECT_EQ(device.get_type(), id::evDevice);
}

// Sizing a map that already holds names rehashes them: they stay found, with their ids, and
// the sizing adds none.
TEST(names, reserving_keeps_the_names_and_adds_none) {
    names n;
    auto& nets = n.get_map(id::evNet);
    std::vector<id> before;
    for (int i = 0; i < 100; ++i) {
        before.push_back(nets.add_name("n" + std::to_string(i)));
    }
    nets.reserve(50000);
    nets.reserve(10); // never shrinks
    EXPECT_EQ(nets.size(), 100U);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(nets.find("n" + std::to_string(i)), before[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_TRUE(nets.find("n100").empty());
    EXPECT_EQ(nets.add_name("n7"), before[7]) << "no second entry after the sizing";
    EXPECT_EQ(nets.size(), 100U);
}

TEST(names, identity_text) {
    names n;
    EXPECT_EQ(id().to_string(), "0#0");
    id const net = n.get_map(id::evNet).add_name("out");
    EXPECT_TRUE(std::regex_match(net.to_string(), std::regex("^1#0x[0-9a-f]+$")));
    id const sub = n.get_map(id::evSubcircuit).add_name("");
    EXPECT_TRUE(std::regex_match(sub.to_string(), std::regex("^4#0x[0-9a-f]+$")));
    // It does not contain the name, and it tells ids apart.
    EXPECT_EQ(net.to_string().find("out"), std::string::npos);
    EXPECT_NE(net.to_string(), n.get_map(id::evNet).add_name("y").to_string());
}

TEST(names, name_order) {
    names n;
    std::string const unnamed_text = "kept apart from the maps";
    id const b = n.get_map(id::evNet).add_name("b");
    id const a = n.get_map(id::evNet).add_name("a");
    id const a_dev = n.get_map(id::evDevice).add_name("a");
    id const ab = n.get_map(id::evNet).add_name("ab");
    id const upper = n.get_map(id::evNet).add_name("B");
    id const high = n.get_map(id::evNet).add_name("\xC3\xA9"); // bytes above 0x7f sort last
    id const root = n.get_map(id::evSubcircuit).add_name("");
    id const none;
    id::less_than_value_type const less;

    std::vector<id> sorted = {high, b, ab, a_dev, none, upper, a, root};
    std::sort(sorted.begin(), sorted.end(), less);
    // No name first; the empty name is a name; bytewise; shorter first on a common prefix;
    // equal texts by kind.
    std::vector<id> const expected = {none, root, upper, a, a_dev, ab, b, high};
    EXPECT_EQ(sorted, expected);

    // Two ids without a name are equivalent.
    EXPECT_FALSE(less(none, id()));
    EXPECT_FALSE(less(id(), none));
    // The identity order follows the name addresses instead.
    EXPECT_EQ(a < b,
              std::less<granite::circuit::name_text const*>()(a.get_name_ptr(), b.get_name_ptr()));
    EXPECT_TRUE(none < a);
    static_cast<void>(unnamed_text);
}

TEST(names, memory_grows_with_the_names) {
    names n;
    std::uint64_t const empty = n.get_mem_usage();
    n.get_map(id::evNet).add_name("a_rather_long_net_name_beyond_the_small_buffer");
    std::uint64_t const one = n.get_mem_usage();
    EXPECT_GT(one, empty);
    n.get_map(id::evNet).add_name("a_rather_long_net_name_beyond_the_small_buffer");
    EXPECT_EQ(n.get_mem_usage(), one);
}

// A short name costs its ordinal and its record (its length and its bytes), nothing beside it
// once the table has room: the id handed out is made from the text's place and the map's kind,
// not stored with it, and the slot says where the record lies (a large circuit has a million
// names).
TEST(names, a_short_name_costs_its_record_alone) {
    names n;
    auto& pins = n.get_map(id::evPin);
    pins.reserve(1000);
    pins.add_name("first"); // the first chunk of entries
    std::uint64_t const before = n.get_mem_usage();
    std::vector<id> added;
    std::uint64_t records = 0;
    for (int k = 0; k < 40; ++k) {
        std::string const text = "r" + std::to_string(k) + ",1";
        added.push_back(pins.add_name(text));
        records += granite::circuit::name_text::csOrdinalBytes + 1 + text.size();
    }
    // Four bytes of ordinal, a byte of length, then the bytes: no padding, no terminating zero.
    EXPECT_EQ(n.get_mem_usage() - before, records);
    EXPECT_EQ(records, 10 * 9 + 30 * 10);
    for (int k = 0; k < 40; ++k) {
        id const found = n.lookup_id(id::evPin, "r" + std::to_string(k) + ",1");
        EXPECT_EQ(found, added[static_cast<std::size_t>(k)]);
        EXPECT_EQ(found.get_name_ptr(), added[static_cast<std::size_t>(k)].get_name_ptr());
        EXPECT_EQ(found.get_type(), id::evPin);
    }
    EXPECT_TRUE(n.lookup_id(id::evPin, "r40,1").empty());
}

// Each map numbers its names from 0 in the order they came, whatever came between them in other
// maps and however often a name is added again, and keeps the numbers through the table's
// growth; a text kept by its owner has none.
TEST(names, names_are_numbered_in_the_order_they_came) {
    using granite::circuit::name_text;
    names n;
    auto& pins = n.get_map(id::evPin);
    auto& nets = n.get_map(id::evNet);
    std::vector<id> added;
    for (std::uint32_t k = 0; k < 5000; ++k) {
        added.push_back(pins.add_name("r" + std::to_string(k) + ",p"));
        EXPECT_EQ(nets.add_name("n" + std::to_string(k / 2)).get_name_ptr()->ordinal(), k / 2);
        EXPECT_EQ(pins.add_name("r0,p").get_name_ptr()->ordinal(), 0U);
    }
    for (std::uint32_t k = 0; k < added.size(); ++k) {
        EXPECT_EQ(added[k].get_name_ptr()->ordinal(), k);
        EXPECT_EQ(pins.find("r" + std::to_string(k) + ",p").get_name_ptr()->ordinal(), k);
    }
    name_text const* const long_name =
        n.get_map(id::evDevice).add_name(std::string(300, 'x')).get_name_ptr();
    EXPECT_EQ(long_name->ordinal(), 0U);
    EXPECT_EQ(long_name->size(), 300U);
    granite::circuit::owned_name_text const own("r1,p");
    EXPECT_EQ(own.get()->ordinal(), name_text::csNoOrdinal);
}

// A record is the text's length and its bytes: every text comes back whole, through a map and
// through a text kept by its owner, whatever its bytes and however long, and a name longer
// than a block of usable pages still lies between its neighbours. The length takes a byte up
// to 254 and five bytes (a mark and 32 bits) from 255 on.
TEST(names, records_hold_any_text) {
    struct text_case {
        std::string text;
        std::size_t header; // the bytes of its length
        char const* why;
    };
    std::vector<text_case> const cases = {
        {"", 1, "the empty name (the root instance)"},
        {std::string(1, '\0'), 1, "a zero byte, no terminator to trip on"},
        {"r1", 1, "short"},
        {std::string(254, 'a'), 1, "the longest length a byte holds"},
        {std::string(255, '\xFF'), 5, "the first long one, its bytes all the mark's value"},
        {std::string(256, 'b'), 5, "past a byte"},
        {"r2", 1, "short after long ones"},
        {std::string(70000, 'x') + "y", 5, "longer than 16 bits of length"},
        {std::string(300 * 1024, 'z'), 5, "longer than a block of usable pages"},
        {"n2", 1, "after the long ones"},
    };
    names n;
    auto& nets = n.get_map(id::evNet);
    std::vector<id> ids;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        ids.push_back(nets.add_name(c.text));
        EXPECT_EQ(ids.back().get_name(), c.text);
        EXPECT_EQ(ids.back().get_name_ptr()->size(), c.text.size());
        EXPECT_EQ(granite::circuit::name_text::record_bytes(c.text.size()),
                  c.header + c.text.size());
        EXPECT_EQ(ids.back().get_name_ptr()->data(),
                  reinterpret_cast<char const*>(ids.back().get_name_ptr()) + c.header);
        granite::circuit::owned_name_text own(c.text);
        granite::circuit::name_text const* const before = own.get();
        granite::circuit::owned_name_text const moved(std::move(own));
        EXPECT_EQ(moved.get(), before);
        EXPECT_EQ(moved.view(), c.text);
    }
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    for (std::size_t k = 0; k < cases.size(); ++k) {
        EXPECT_EQ(nets.find(cases[k].text), ids[k]) << cases[k].why;
    }
}

} // namespace

namespace {

// Names through maps of many sizes: short ones inside the text object, long ones past any
// short-string room, the empty name, names one byte apart, and enough of them to cross many
// chunks of entries and several growths of a table that is sized to its names rather than to
// a power of two. Every name is its own id, found again with the same text object, and a
// name never added stays absent.
TEST(names_store, every_name_comes_back_through_tables_of_any_size) {
    struct sizing {
        char const* label;
        std::size_t reserved; // 0: none
        int count;
    };
    std::vector<sizing> const cases = {
        {"unreserved, growing from the smallest table", 0, 7000},
        {"reserved exactly", 5003, 5003},
        {"reserved short by a fifth", 4000, 5003},
        {"reserved far short", 37, 5003},
        {"reserved beyond the names", 20011, 5003},
        {"past the table's gentle growth", 3000, 30011},
        {"a few names in the smallest table (most of a slot is hash)", 0, 11},
        {"a power of two slots, filled to four fifths", 1600, 1637},
        {"a table just short of a power of two slots", 2729, 2729},
    };
    auto const text_of = [](int k) {
        switch (k % 5) {
        case 0:
            return "r" + std::to_string(k) + ",p"; // short
        case 1:
            return "x1.x22.x333.subcircuit_" + std::to_string(k) + ".r,n"; // long
        case 2:
            return std::string(static_cast<std::size_t>(k % 97), 'a') + std::to_string(k);
        case 3:
            return std::to_string(k) + std::string(1, '\0'); // a zero byte
        default:
            return "n" + std::to_string(k);
        }
    };
    for (sizing const& c : cases) {
        SCOPED_TRACE(c.label);
        names n;
        auto& map = n.get_map(id::evPin);
        if (c.reserved != 0) {
            map.reserve(c.reserved);
        }
        std::vector<id> ids;
        ids.push_back(map.add_name(""));
        for (int k = 0; k < c.count; ++k) {
            ids.push_back(map.add_name(text_of(k)));
            ASSERT_EQ(ids.back().get_name(), text_of(k)) << k;
        }
        ASSERT_EQ(map.size(), static_cast<std::size_t>(c.count) + 1);
        EXPECT_EQ(map.find("").get_name_ptr(), ids[0].get_name_ptr());
        for (int k = 0; k < c.count; ++k) {
            id const& added = ids[static_cast<std::size_t>(k) + 1];
            id const found = n.lookup_id(id::evPin, text_of(k));
            ASSERT_EQ(found.get_name_ptr(), added.get_name_ptr()) << k;
            EXPECT_EQ(found.get_type(), id::evPin);
            EXPECT_EQ(found.get_name(), text_of(k));
        }
        for (int k = c.count; k < c.count + 200; ++k) {
            EXPECT_TRUE(map.find(text_of(k)).empty()) << k;
        }
        EXPECT_TRUE(map.find("r0,").empty());
        EXPECT_TRUE(map.find("r0,pp").empty());
        // Adding again adds nothing and answers the first id.
        for (int k = 0; k < c.count; k += 101) {
            EXPECT_EQ(map.add_name(text_of(k)), ids[static_cast<std::size_t>(k) + 1]);
        }
        EXPECT_EQ(map.size(), static_cast<std::size_t>(c.count) + 1);
    }
}

// A map sized for its names takes at most half again their count in slots, not the next power
// of two at four fifths where that is larger: half a million pins cost the circuit a million
// slots that way. The table's slots are the part of the report beyond the names' own objects.
TEST(names_store, a_reserved_table_is_sized_to_its_names) {
    for (std::size_t const count : {std::size_t{1000}, std::size_t{70000}, std::size_t{500002}}) {
        SCOPED_TRACE(count);
        names empty;
        std::uint64_t const bare = empty.get_map(id::evPin).get_mem_usage();
        names n;
        auto& map = n.get_map(id::evPin);
        map.reserve(count);
        std::uint64_t const table = map.get_mem_usage() - bare;
        // Five bytes a slot (where its entry lies, and a byte of the hash): at most half again
        // as many slots as names, never more than the power of two would give, and room for
        // them all.
        EXPECT_LE(table, (count * 3 / 2 + 1) * 5);
        EXPECT_LE(table, std::bit_ceil(count * 5 / 4 + 1) * 5);
        EXPECT_GE(table + 16 * 5, count * 5);
        std::uint64_t const reserved = map.get_mem_usage();
        std::uint64_t records = 0;
        for (std::size_t k = 0; k < count; ++k) {
            std::string const text = "d" + std::to_string(k) + ",b";
            map.add_name(text);
            records += granite::circuit::name_text::stored_bytes(text.size());
        }
        // No growth on the way: what was added is the names' records alone.
        EXPECT_EQ(map.get_mem_usage() - reserved, records);
    }
}

} // namespace

namespace {

// Heap blocks of the size a heap chunk of texts would take, freed in the order that makes the
// allocator hand them back at falling addresses.
std::vector<std::unique_ptr<char[]>> heap_holes(std::size_t count, std::size_t bytes) {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (std::size_t k = 0; k < count; ++k) {
        blocks.push_back(std::make_unique<char[]>(bytes));
    }
    for (std::size_t k = 0; k < count; k += 2) {
        blocks[k].reset();
    }
    return blocks;
}

} // namespace

TEST(names_order, identity_order_is_the_order_the_names_came_in) {
    // Maps keyed by ids, the topology listings and the outputs' signal order follow the
    // identity order: it must not follow where the heap happened to put things, which changes
    // from run to run. Names are added with the heap churning between them (holes of the size
    // a chunk of texts takes, small and large blocks), across several maps at once and well
    // past one block of usable pages.
    struct churn_case {
        char const* what;
        std::size_t names;
        std::size_t hole_bytes;
    };
    std::vector<churn_case> const cases = {
        {"a few names", 10, 2048},
        {"past one block of usable pages", 60000, 2048 + 16},
        {"holes of small blocks", 3000, 64},
        {"holes of large blocks", 3000, 256 * 1024},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        names table;
        std::vector<id> nets;
        std::vector<id> pins;
        std::vector<std::unique_ptr<char[]>> kept;
        for (std::size_t k = 0; k < c.names; ++k) {
            if (k % 64 == 0) {
                auto holes = heap_holes(8, c.hole_bytes);
                for (auto& h : holes) {
                    if (h) {
                        kept.push_back(std::move(h));
                    }
                }
            }
            nets.push_back(table.get_map(id::evNet).add_name("n" + std::to_string(c.names - k)));
            pins.push_back(table.get_map(id::evPin).add_name("x" + std::to_string(k) + ",p"));
        }
        EXPECT_TRUE(std::is_sorted(nets.begin(), nets.end()));
        EXPECT_TRUE(std::is_sorted(pins.begin(), pins.end()));
        EXPECT_EQ(std::adjacent_find(nets.begin(), nets.end()), nets.end());
        // The texts stay whole and are found again.
        for (std::size_t k = 0; k < c.names; k += 97) {
            EXPECT_EQ(nets[k].get_name(), "n" + std::to_string(c.names - k));
            EXPECT_EQ(table.lookup_id(id::evPin, "x" + std::to_string(k) + ",p"), pins[k]);
        }
    }
}

namespace {

// In a test's child: limits the address space to what the process maps now and `extra` bytes
// more, and gives that limit; the child exits with 2 where no limit can be set.
rlim_t limit_address_space(rlim_t extra) {
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    auto const in_use = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    rlimit const limit{in_use + extra, in_use + extra};
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) {
        ::_exit(2);
    }
    return limit.rlim_cur;
}

// Runs `body` in a child under an address-space limit of what the process maps now and
// `extra` bytes more, so that the limit stays there; gives the child's exit status (2 where no
// limit can be set, -1 where the child did not exit). `body` gets the limit and returns 0 when
// it passed.
template <typename F> int status_under_address_limit(rlim_t extra, F&& body) {
    pid_t const child = ::fork();
    if (child == 0) {
        ::_exit(body(limit_address_space(extra)));
    }
    int status = 0;
    if (child == -1 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Whether the names of one map come back in the order they were added while the heap churns.
bool added_in_order(std::size_t count) {
    names table;
    std::vector<id> nets;
    std::vector<std::unique_ptr<char[]>> kept;
    for (std::size_t k = 0; k < count; ++k) {
        if (k % 64 == 0) {
            for (auto& h : heap_holes(8, 2048)) {
                if (h) {
                    kept.push_back(std::move(h));
                }
            }
        }
        nets.push_back(table.get_map(id::evNet).add_name("n" + std::to_string(count - k)));
    }
    return std::is_sorted(nets.begin(), nets.end()) &&
           nets.front().get_name() == "n" + std::to_string(count);
}

} // namespace

TEST(names_order, a_limited_address_space_still_gets_ordered_names) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP()
        << "the sanitizer's own reservations leave no room to set a tight address-space limit";
#endif
    // A process may run under an address-space limit, which counts a map's reserved range:
    // the range must then be sized to the limit, not refused (the names would lose their order)
    // nor take the room the circuit needs.
    int const status = status_under_address_limit(rlim_t{256} << 20U, [](rlim_t) {
        bool const ordered = added_in_order(60000);
        // The range took a small share of the limit: a large block still fits beside it.
        std::unique_ptr<char[]> const big(new (std::nothrow) char[std::size_t{128} << 20U]);
        return ordered && big != nullptr ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "1: the names lost their order or the range crowded out the heap; 2: "
                            "no limit set; -1: the child did not exit";
}

TEST(names_order, names_past_a_small_range_are_found_through_every_growth) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP()
        << "the sanitizer's own reservations leave no room to set a tight address-space limit";
#endif
    // Under a tight address-space limit a map's range is small: the names past it go to the
    // heap, and the table, grown while both kinds of entries are in it, must find each of
    // them where it lies.
    int const status = status_under_address_limit(rlim_t{64} << 20U, [](rlim_t limit) {
        // Names of four to nine bytes, their records twice the range's room at least.
        std::size_t const room = static_cast<std::size_t>(limit / 64U);
        std::size_t const count = 2 * room / 8 + 1000;
        names table;
        auto& pins = table.get_map(id::evPin);
        std::vector<id> added;
        added.reserve(count);
        for (std::size_t k = 0; k < count; ++k) {
            added.push_back(pins.add_name("y" + std::to_string(k) + ",b"));
        }
        bool whole = pins.size() == count;
        for (std::size_t k = 0; k < count && whole; ++k) {
            std::string const text = "y" + std::to_string(k) + ",b";
            id const found = pins.find(text);
            whole = found == added[k] && found.get_name() == text &&
                    pins.add_name(text) == added[k] && found.get_name_ptr()->ordinal() == k;
        }
        return whole && pins.size() == count ? 0 : 1;
    });
    EXPECT_EQ(status, 0)
        << "1: a name was lost or changed; 2: no limit set; -1: the child did not exit";
}
