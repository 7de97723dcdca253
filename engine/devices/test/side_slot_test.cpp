// The word that holds a device's nonlinear entry lists, its extractor sets, its noise data
// and its model link: each sequence of makes and drops against what separate owners would
// hold, with the sets, the noise data and the link keeping their address and content when
// the lists are made after them, and nothing left alive.
#include "voltaic/devices/side_slot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Counts the objects alive across every type derived from it, as the static member is one number
// for all of them. Copying is deleted, so a part cannot be duplicated unnoticed and each
// constructor call pairs with one destructor call.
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

struct noise : counted {
    int marker = 0;
};

// Not counted, because the slot only gets the address of a model that the test owns.
struct model {
    int marker = 0;
};

using slot_type = voltaic::devices::side_slot<lists, sets, noise, model>;

// Here drop means the sets. The lists have no step that drops them.
enum class step { lists, sets, drop, noise, drop_noise, model, drop_model };

TEST(side_slot, holds_the_lists_and_the_sets_made) {
    // The flags describe the slot after the last step; the states in between are not checked. The
    // last two default to false, so a row without noise or a model can stop early.
    struct row {
        char const* why;
        std::vector<step> steps;
        bool has_lists;
        bool has_sets;
        bool has_noise = false;
        bool has_model = false;
    };
    row const rows[] = {
        {"empty", {}, false, false},
        {"lists alone", {step::lists}, true, false},
        {"sets alone", {step::sets}, false, true},
        {"sets, then lists: the block takes them", {step::sets, step::lists}, true, true},
        {"lists, then sets", {step::lists, step::sets}, true, true},
        {"sets alone dropped", {step::sets, step::drop}, false, false},
        {"sets in the block dropped: the lists stay",
         {step::lists, step::sets, step::drop},
         true,
         false},
        {"dropped and made again", {step::sets, step::lists, step::drop, step::sets}, true, true},
        {"dropping nothing", {step::drop, step::lists, step::drop}, true, false},
        {"noise alone", {step::noise}, false, false, true},
        {"noise replaced", {step::noise, step::noise}, false, false, true},
        {"noise, then lists: the block takes it", {step::noise, step::lists}, true, false, true},
        {"sets and noise, then lists", {step::sets, step::noise, step::lists}, true, true, true},
        {"lists, then noise", {step::lists, step::noise}, true, false, true},
        {"sets dropped, noise stays", {step::noise, step::sets, step::drop}, false, false, true},
        {"noise dropped, sets stay",
         {step::sets, step::noise, step::drop_noise},
         false,
         true,
         false},
        {"both small parts dropped",
         {step::sets, step::noise, step::drop_noise, step::drop},
         false,
         false,
         false},
        {"noise dropped in the block",
         {step::noise, step::lists, step::drop_noise},
         true,
         false,
         false},
        {"dropped noise given again, then lists",
         {step::noise, step::drop_noise, step::noise, step::lists},
         true,
         false,
         true},
        {"model alone", {step::model}, false, false, false, true},
        {"model, then lists: the block takes the link",
         {step::model, step::lists},
         true,
         false,
         false,
         true},
        {"every part", {step::model, step::noise, step::sets, step::lists}, true, true, true, true},
        {"model dropped, noise stays",
         {step::noise, step::model, step::drop_model},
         false,
         false,
         true,
         false},
        {"every small part dropped",
         {step::model, step::sets, step::noise, step::drop, step::drop_noise, step::drop_model},
         false,
         false,
         false,
         false},
        {"model dropped in the block",
         {step::lists, step::model, step::drop_model},
         true,
         false,
         false,
         false},
        {"dropping no model", {step::drop_model}, false, false, false, false},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        {
            // The slot lives in this inner block so that its destructor has run before the final
            // count. The model is declared after it and is destroyed first, so the slot's
            // destructor must not follow the link.
            slot_type slot;
            sets const* first_sets = nullptr;
            noise const* given_noise = nullptr;
            model the_model;
            the_model.marker = 5;
            for (step s : r.steps) {
                switch (s) {
                case step::lists: {
                    // No row makes the lists twice, so exactly one 7 at the end means they came
                    // through the later steps intact.
                    slot.own_lists().entries.push_back(7);
                    break;
                }
                case step::sets: {
                    sets& made = slot.own_sets();
                    made.marker = 42;
                    // Taken when the sets are made. In the rows that make the lists afterwards,
                    // the later comparison shows that the sets did not move.
                    first_sets = &made;
                    break;
                }
                case step::drop: {
                    slot.drop_sets();
                    first_sets = nullptr;
                    break;
                }
                case step::noise: {
                    auto made = std::make_unique<noise>();
                    made->marker = 17;
                    // The address has to be read before the move, which leaves made null. When
                    // noise is given twice this follows the second object, and the live count of 1
                    // shows that the first was freed.
                    given_noise = made.get();
                    slot.reset_noise(std::move(made));
                    break;
                }
                case step::drop_noise: {
                    // Noise has no drop call of its own: resetting to null is how it is dropped.
                    slot.reset_noise(nullptr);
                    given_noise = nullptr;
                    break;
                }
                case step::model: {
                    slot.set_model(&the_model);
                    break;
                }
                case step::drop_model: {
                    slot.set_model(nullptr);
                    break;
                }
                }
            }
            // Presence is read through the plain getters before any own call, because an own call
            // makes a part that is missing and would hide the error.
            EXPECT_EQ(slot.lists() != nullptr, r.has_lists);
            EXPECT_EQ(slot.sets() != nullptr, r.has_sets);
            EXPECT_EQ(slot.noise() != nullptr, r.has_noise);
            EXPECT_EQ(slot.model(), r.has_model ? &the_model : nullptr);
            if (r.has_lists) {
                EXPECT_EQ(slot.lists()->entries, std::vector<int>{7}) << "the lists are made once";
                // Asking again must return the existing lists. The guard matters: on a slot
                // without lists this call would make them and raise the live count.
                EXPECT_EQ(&slot.own_lists(), slot.lists());
            }
            if (r.has_sets) {
                // After a drop and a second making, first_sets holds the newer address, so the row
                // that does this compares with the sets made last.
                EXPECT_EQ(slot.sets(), first_sets) << "the sets keep their address";
                EXPECT_EQ(slot.sets()->marker, 42);
                EXPECT_EQ(&slot.own_sets(), slot.sets());
            }
            if (r.has_noise) {
                EXPECT_EQ(slot.noise(), given_noise) << "the noise data keeps its address";
                EXPECT_EQ(slot.noise()->marker, 17);
            }
            // The model is left out of the sum. The row with every part expects 1 + 1 + 1 = 3,
            // although the slot also holds a link.
            int const parts = (r.has_lists ? 1 : 0) + (r.has_sets ? 1 : 0) + (r.has_noise ? 1 : 0);
            EXPECT_EQ(counted::live, parts) << "a dropped part is freed";
        }
        // The count is static and is not reset between rows, so a part leaked in one row also
        // fails the rows after it.
        EXPECT_EQ(counted::live, 0) << "the slot frees what it holds";
    }
}

} // namespace
