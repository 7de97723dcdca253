// The word that holds a device's nonlinear entry lists and its extractor sets: each sequence
// of makes and drops against what two separate owners would hold, with the sets keeping
// their address and content when the lists are made after them, and nothing left alive.
#include "voltaic/devices/side_slot.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct counted {
    counted() { ++live; }
    counted(counted const&) = delete;
    counted& operator=(counted const&) = delete;
    ~counted() { --live; }
    static inline int live = 0;
};

struct lists : counted {
    std::vector<int> entries;
};

struct sets : counted {
    int marker = 0;
};

using slot_type = voltaic::devices::side_slot<lists, sets>;

enum class step { lists, sets, drop };

TEST(side_slot, holds_the_lists_and_the_sets_made)
{
    struct row {
        char const* why;
        std::vector<step> steps;
        bool has_lists;
        bool has_sets;
    };
    row const rows[] = {
        {"empty", {}, false, false},
        {"lists alone", {step::lists}, true, false},
        {"sets alone", {step::sets}, false, true},
        {"sets, then lists: the block takes them", {step::sets, step::lists}, true, true},
        {"lists, then sets", {step::lists, step::sets}, true, true},
        {"sets alone dropped", {step::sets, step::drop}, false, false},
        {"sets in the block dropped: the lists stay", {step::lists, step::sets, step::drop}, true, false},
        {"dropped and made again", {step::sets, step::lists, step::drop, step::sets}, true, true},
        {"dropping nothing", {step::drop, step::lists, step::drop}, true, false},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        {
            slot_type slot;
            sets const* first_sets = nullptr;
            for (step s : r.steps) {
                switch (s) {
                case step::lists: {
                    slot.own_lists().entries.push_back(7);
                    break;
                }
                case step::sets: {
                    sets& made = slot.own_sets();
                    made.marker = 42;
                    first_sets = &made;
                    break;
                }
                case step::drop: {
                    slot.drop_sets();
                    first_sets = nullptr;
                    break;
                }
                }
            }
            EXPECT_EQ(slot.lists() != nullptr, r.has_lists);
            EXPECT_EQ(slot.sets() != nullptr, r.has_sets);
            if (r.has_lists) {
                EXPECT_EQ(slot.lists()->entries, std::vector<int>{7}) << "the lists are made once";
                EXPECT_EQ(&slot.own_lists(), slot.lists());
            }
            if (r.has_sets) {
                EXPECT_EQ(slot.sets(), first_sets) << "the sets keep their address";
                EXPECT_EQ(slot.sets()->marker, 42);
                EXPECT_EQ(&slot.own_sets(), slot.sets());
            }
            int const parts = (r.has_lists ? 1 : 0) + (r.has_sets ? 1 : 0);
            EXPECT_EQ(counted::live, parts) << "a dropped part is freed";
        }
        EXPECT_EQ(counted::live, 0) << "the slot frees what it holds";
    }
}

} // namespace
