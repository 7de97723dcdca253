// The word that holds a device's instance scope or, once released, the scope's parent: each
// step of a device's life from the empty slot, against what a separate owner and parent
// pointer would hold.
#include "voltaic/devices/scope_slot.h"

#include <granite/params/scope.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using voltaic::devices::scope_slot;

enum class step { hold, release, keep_outer, keep_none };

TEST(scope_slot, holds_the_scope_or_the_parent_it_had) {
    granite::scope outer;
    granite::scope other;
    struct row {
        char const* why;
        granite::scope const* first_parent; // kept before the first step
        std::vector<step> steps;
        bool held;
        granite::scope const* parent;
    };
    row const rows[] = {
        {"empty", nullptr, {}, false, nullptr},
        {"made without a parent", nullptr, {step::hold}, true, nullptr},
        {"made under the kept parent", &outer, {step::hold}, true, &outer},
        {"released keeps the parent", &outer, {step::hold, step::release}, false, &outer},
        {"made again under it", &outer, {step::hold, step::release, step::hold}, true, &outer},
        {"releasing nothing changes nothing", &other, {step::release}, false, &other},
        {"a held scope replaced by a parent",
         &other,
         {step::hold, step::keep_outer},
         false,
         &outer},
        {"a null parent kept", &other, {step::keep_none, step::hold}, true, nullptr},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        scope_slot slot;
        if (r.first_parent != nullptr) {
            slot.keep_parent(r.first_parent);
        }
        for (step s : r.steps) {
            switch (s) {
            case step::hold:
                slot.hold();
                break;
            case step::release:
                slot.release();
                break;
            case step::keep_outer:
                slot.keep_parent(&outer);
                break;
            case step::keep_none:
                slot.keep_parent(nullptr);
                break;
            }
        }
        EXPECT_EQ(slot.held() != nullptr, r.held);
        EXPECT_EQ(slot.parent(), r.parent);
        if (r.held) {
            EXPECT_EQ(slot.held()->get_parent(), r.parent);
            EXPECT_EQ(&slot.hold(), slot.held()) << "hold keeps the scope it has";
        }
    }
}

TEST(scope_slot, the_held_scope_keeps_its_entries_until_released) {
    granite::scope outer;
    scope_slot slot;
    slot.keep_parent(&outer);
    slot.hold().set_param("w", 2.5, false);
    EXPECT_EQ(slot.held()->get_params().size(), 1U);
    slot.hold().set_param("l", 1.0, false);
    EXPECT_EQ(slot.held()->get_params().size(), 2U);
    slot.release();
    EXPECT_EQ(slot.held(), nullptr);
    EXPECT_TRUE(slot.hold().get_params().empty()) << "made anew, empty";
    EXPECT_EQ(slot.parent(), &outer);
}

} // namespace

namespace {

// A borrowed scope is read through the slot like an owned one and never freed by it: however
// the slot lets it go (released, replaced, the slot destroyed, taken over into a scope of its
// own), the lender is left empty, as after a move; taken over, the entries and parent stay
// with the slot.
TEST(scope_slot, a_borrowed_scope_is_never_freed_and_left_as_a_move_leaves_it) {
    granite::scope outer;
    enum class end { release, take_over, drop_slot, keep_parent };
    struct row {
        char const* why;
        end how;
        bool held; // the slot holds a scope afterwards
    };
    row const rows[] = {
        {"released", end::release, false},
        {"taken over", end::take_over, true},
        {"slot destroyed while borrowing", end::drop_slot, true},
        {"replaced by a parent", end::keep_parent, false},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        granite::scope lender;
        lender.set_param("r", 1e3, false);
        lender.set_parent(&outer);
        bool held = false;
        granite::scope const* parent = nullptr;
        {
            scope_slot slot;
            slot.borrow(lender);
            EXPECT_TRUE(slot.borrowed());
            EXPECT_EQ(slot.held(), &lender);
            EXPECT_EQ(&slot.hold(), &lender) << "hold reads the borrowed scope";
            EXPECT_EQ(slot.parent(), &outer);
            switch (r.how) {
            case end::release:
                slot.release();
                break;
            case end::take_over:
                slot.own_borrowed();
                break;
            case end::drop_slot:
                break;
            case end::keep_parent:
                slot.keep_parent(nullptr);
                break;
            }
            held = slot.held() != nullptr;
            parent = slot.parent();
            if (r.how == end::take_over) {
                ASSERT_NE(slot.held(), nullptr);
                EXPECT_NE(slot.held(), &lender);
                EXPECT_FALSE(slot.borrowed());
                EXPECT_EQ(slot.held()->get_params().size(), 1U);
                EXPECT_EQ(slot.held()->get_double("r"), 1e3);
                slot.own_borrowed(); // an owned scope stays
                EXPECT_FALSE(slot.borrowed());
            }
        }
        EXPECT_EQ(held, r.held);
        if (r.how != end::drop_slot) {
            EXPECT_EQ(parent, r.how == end::keep_parent ? nullptr : &outer);
        }
        EXPECT_TRUE(lender.get_params().empty());
        EXPECT_EQ(lender.get_mem_usage(), granite::scope().get_mem_usage())
            << "no room kept either";
    }
}

} // namespace
