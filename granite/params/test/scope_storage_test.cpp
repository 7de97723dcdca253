// How a scope stores its expressions: an empty scope costs no allocation (most scopes of a
// circuit hold no expression at all, and there are as many as instances), and stored
// expressions keep their addresses as parameters are added, also in copies and after
// assignments.
#include "granite/params/scope.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Allocations made through operator new on this thread while counting is on.
thread_local bool glCounting = false;
thread_local std::size_t glAllocations = 0;

} // namespace

void* operator new(std::size_t size) {
    if (glCounting) {
        ++glAllocations;
    }
    if (void* p = std::malloc(size != 0 ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

// GCC sees the malloc above and the free below through the replaced pair and takes them for a
// mismatch; they are the same allocator.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

using granite::expression;
using granite::expression_value;
using granite::scope;

std::size_t allocations_of(void (*f)()) {
    glAllocations = 0;
    glCounting = true;
    f();
    glCounting = false;
    return glAllocations;
}

TEST(scope_storage, empty_scopes_allocate_nothing) {
    EXPECT_EQ(allocations_of([] { scope const s; }), 0u);
    EXPECT_EQ(allocations_of([] {
                  scope const s;
                  scope const copy(s);
                  scope assigned;
                  assigned = copy;
              }),
              0u);
    EXPECT_EQ(allocations_of([] {
                  scope s;
                  s.clear();
              }),
              0u);
}

// A scope holding the expressions e0 ... e(n-1), with texts "n0" ... .
scope with_expressions(int n) {
    scope s;
    for (int i = 0; i < n; ++i) {
        s.set_param("e" + std::to_string(i), expression("n" + std::to_string(i)), false);
    }
    return s;
}

TEST(scope_storage, expressions_keep_their_addresses_in_copies_and_assignments) {
    // Sizes at and around the boundaries of the store's chunks (1, 2, 4, 8, ... values).
    for (int const n : {1, 2, 3, 4, 5, 7, 8, 9, 31}) {
        SCOPED_TRACE(n);
        scope const original = with_expressions(n);
        scope copy(original);
        scope assigned = with_expressions(n / 2 + 1);
        assigned = original;
        for (scope* s : {&copy, &assigned}) {
            std::string const last = "e" + std::to_string(n - 1);
            expression const* before = &s->get_expression(last);
            for (int i = 0; i < 100; ++i) {
                s->set_param("x" + std::to_string(i), expression("m" + std::to_string(i)), false);
            }
            EXPECT_EQ(&s->get_expression(last), before);
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(s->get_expression("e" + std::to_string(i)).get_text(),
                          "n" + std::to_string(i));
            }
            EXPECT_EQ(s->get_expression(std::string("x99")).get_text(), "m99");
        }
    }
}

// An expression moved in is stored as a copy would be; a locked entry keeps its own and leaves
// the given one as it was.
TEST(scope_storage, an_expression_moved_in_is_stored_as_a_copy) {
    scope copied;
    scope moved;
    for (int i = 0; i < 9; ++i) {
        std::string const name = "e" + std::to_string(i);
        expression const e("k*" + std::to_string(i) + "+1");
        copied.set_param(name, e, false);
        copied.set_param_str_expr("s" + name, e, false);
        expression m(e);
        moved.set_param(name, std::move(m), false);
        EXPECT_TRUE(m.get_text().empty());
        expression t(e);
        moved.set_param_str_expr("s" + name, std::move(t), false);
    }
    EXPECT_TRUE(moved == copied);
    // Assigned in place over an entry of the same kind.
    copied.set_param("e3", expression("k-3"), false);
    expression again("k-3");
    moved.set_param("e3", std::move(again), false);
    EXPECT_TRUE(moved == copied);
    EXPECT_EQ(moved.get_expression(std::string("e3")).get_text(), "k-3");

    moved.lock_param("e4");
    expression refused("k*100");
    moved.set_param("e4", std::move(refused), false);
    EXPECT_EQ(refused.get_text(), "k*100");
    EXPECT_EQ(moved.get_expression(std::string("e4")).get_text(), "k*4+1");
}

// What a caller can see of a stored expression: its text, dialect and marks, and per name its
// slot, kind, marks and where its slot reads (its own cell, nothing, or elsewhere).
std::string state_of(expression const& e) {
    std::ostringstream os;
    os << e.get_text() << " lang " << e.language << " parse " << e.needs_parse << " init "
       << e.needs_init << " compiled " << e.get_evaluator_count();
    for (auto const& [name, p] : e.get_params()) {
        expression_value const* read = p.obTermVarIndex < e.get_value_ptrs().size()
                                           ? e.get_value_ptrs()[p.obTermVarIndex]
                                           : nullptr;
        os << " | " << p.obTermVarIndex << ' ' << name << ' ' << p.obType << ' ' << p.flags
           << (read == &p.value  ? " own"
               : read == nullptr ? " none"
                                 : " elsewhere");
    }
    os << " slots " << e.get_value_ptrs().size();
    return os.str();
}

std::string state_of(scope const& s) {
    std::ostringstream os;
    for (auto const& [name, p] : s.get_params()) {
        os << name << ' ' << p.type << ' ' << p.index << ' ' << p.flags;
        if (p.is_expression()) {
            os << ": " << state_of(s.get_expression(p));
        }
        os << '\n';
    }
    return os.str();
}

expression checked_apart(std::string const& text, expression::et_language dialect) {
    expression e;
    e.language = dialect;
    e.check_expstr(text);
    return e;
}

// A text checked in its slot is stored as the same text checked apart and moved in: over no
// entry, an unlocked one of either kind, a locked one, and in every kind of check.
TEST(scope_storage, a_text_checked_in_its_slot_is_stored_as_one_checked_apart_and_moved_in) {
    using entry = scope::param;
    struct row {
        char const* text;
        expression::et_language dialect;
    };
    std::vector<row> const rows{
        {"x", expression::evLangVoltaic4},           // one name
        {"2.5", expression::evLangVoltaic4},         // one number
        {"v(out)-0.05", expression::evLangVoltaic4}, // one voltage and a number
        {"a*sin(b)+c", expression::evLangVoltaic4},  // the full check
        {"x**2+y", expression::evLangPspice},
    };
    for (auto const kind : {entry::evExpression, entry::evStringExpression}) {
        scope apart;
        scope in_place;
        for (scope* s : {&apart, &in_place}) {
            s->set_param("old", expression("q+1"), false);
            s->set_param("kept", expression("q+2"), true);
            s->set_param("number", 3.0, false);
        }
        auto store_apart = [&](std::string const& name, row const& r) {
            if (kind == entry::evExpression) {
                apart.set_param(name, checked_apart(r.text, r.dialect), false);
            } else {
                apart.set_param_str_expr(name, checked_apart(r.text, r.dialect), false);
            }
        };
        int i = 0;
        for (row const& r : rows) {
            SCOPED_TRACE(r.text);
            std::string const name = "e" + std::to_string(i++);
            store_apart(name, r);
            in_place.set_param_checked(name, kind, r.dialect, r.text, false);
            for (char const* over : {"old", "kept", "number"}) {
                store_apart(over, r);
                in_place.set_param_checked(over, kind, r.dialect, r.text, false);
            }
            EXPECT_EQ(state_of(in_place), state_of(apart));
            EXPECT_TRUE(in_place == apart);
        }
    }
}

// A text that does not compile is reported as the check reports it, throws and stores
// nothing: the scope reads and measures as it did, with or without expressions of its own.
TEST(scope_storage, a_text_that_fails_its_check_in_the_slot_leaves_the_scope_as_it_was) {
    for (bool const held : {false, true}) {
        SCOPED_TRACE(held);
        scope s;
        s.set_param("number", 3.0, false);
        if (held) {
            s.set_param("e", expression("q+1"), false);
        }
        std::string const before = state_of(s);
        std::uint64_t const bytes = s.get_mem_usage();
        for (auto const kind : {scope::param::evExpression, scope::param::evStringExpression}) {
            granite_test::message_capture capture;
            EXPECT_THROW(
                s.set_param_checked("bad", kind, expression::evLangVoltaic4, "a+*b", false),
                granite::invalid_expression);
            EXPECT_EQ(capture.with_id("EXPRESSION-99").size(), 1U);
            EXPECT_EQ(state_of(s), before);
            EXPECT_EQ(s.get_mem_usage(), bytes);
        }
        s.set_param_checked("good", scope::param::evExpression, expression::evLangVoltaic4, "2*4",
                            false);
        EXPECT_EQ(s.get_double("good"), 8.0);
    }
}

// The allocations of storing values, beyond those of checking each text as an expression
// apart: a map entry per value; the first real, the first text and the first expression of each
// kind lie in the scope (the expressions in the one block of expression stores), a second one
// takes the block of its store.
TEST(scope_storage, the_first_value_of_each_kind_takes_no_block_of_its_own) {
    using fill = void (*)();
    struct row {
        char const* why;
        fill stored;
        std::size_t expected;
    };
    static constexpr auto expr = scope::param::evExpression;
    static constexpr auto text_expr = scope::param::evStringExpression;
    std::size_t const checks = allocations_of([] {
        expression e;
        e.language = expression::evLangVoltaic4;
        e.check_expstr("out");
    });
    row const rows[] = {
        {"one real: its entry", [] { scope().set_param("a", 1.0, false); }, 1},
        {"one text: its entry", [] { scope().set_param("a", std::string("t"), false); }, 1},
        {"a real and a text: their entries",
         [] {
             scope s;
             s.set_param("a", 1.0, false);
             s.set_param("b", std::string("t"), false);
         },
         2},
        {"two reals: the entries and the block of the second",
         [] {
             scope s;
             s.set_param("a", 1.0, false);
             s.set_param("b", 2.0, false);
         },
         3},
        {"two texts: the entries and the block of the second",
         [] {
             scope s;
             s.set_param("a", std::string("t"), false);
             s.set_param("b", std::string("u"), false);
         },
         3},
        {"one expression: its entry and the block of the stores",
         [] { scope().set_param_checked("a", expr, expression::evLangVoltaic4, "out", false); },
         2 + checks},
        {"one text expression: its entry and the block of the stores",
         [] {
             scope().set_param_checked("a", text_expr, expression::evLangVoltaic4, "out", false);
         },
         2 + checks},
        {"one of each expression kind: their entries and the block of the stores",
         [] {
             scope s;
             s.set_param_checked("a", expr, expression::evLangVoltaic4, "out", false);
             s.set_param_checked("b", text_expr, expression::evLangVoltaic4, "out", false);
         },
         3 + 2 * checks},
        {"two expressions: their entries, the block of the stores and the second's chunk",
         [] {
             scope s;
             s.set_param_checked("a", expr, expression::evLangVoltaic4, "out", false);
             s.set_param_checked("b", expr, expression::evLangVoltaic4, "out", false);
         },
         4 + 2 * checks},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(allocations_of(r.stored), r.expected);
    }
}

// The memory estimate counts a value's room where it lies: in the scope itself for the first
// real, in a block of its own for more; in the stores' block for the first expression of a
// kind, in a chunk for the second and third.
TEST(scope_storage, the_memory_estimate_counts_the_first_values_in_the_scope) {
    std::uint64_t const entry = std::string("a").capacity() + 32;
    scope reals;
    reals.set_param("a", 1.0, false);
    EXPECT_EQ(reals.get_mem_usage(), sizeof(scope) + entry);
    reals.set_param("b", 2.0, false);
    EXPECT_GE(reals.get_mem_usage(), sizeof(scope) + 2 * entry + 2 * 8);

    scope expressions;
    expressions.set_param("a", expression("p+1"), false);
    std::uint64_t const one = expressions.get_mem_usage();
    expressions.set_param("b", expression("p+2"), false);
    std::uint64_t const second = expressions.get_expression(std::string("b")).get_mem_usage();
    EXPECT_EQ(expressions.get_mem_usage() - one, entry + 2 * sizeof(expression) + second);
    expressions.set_param("c", expression("p+3"), false);
    std::uint64_t const third = expressions.get_expression(std::string("c")).get_mem_usage();
    EXPECT_EQ(expressions.get_mem_usage() - one,
              2 * entry + 2 * sizeof(expression) + second + third);
}

TEST(scope_storage, assignment_keeps_the_values_both_scopes_hold_in_place) {
    // Larger into smaller and smaller into larger: afterwards the target reads as the source.
    for (auto const& [from, to] :
         {std::pair{3, 9}, std::pair{9, 3}, std::pair{0, 5}, std::pair{5, 0}}) {
        SCOPED_TRACE(std::to_string(from) + " into " + std::to_string(to));
        scope const source = with_expressions(from);
        scope target = with_expressions(to);
        expression const* first = to > 0 ? &target.get_expression(std::string("e0")) : nullptr;
        target = source;
        EXPECT_TRUE(target == source);
        if (from > 0 && first != nullptr) {
            EXPECT_EQ(&target.get_expression(std::string("e0")), first);
        }
        EXPECT_EQ(target.get_params().size(), static_cast<std::size_t>(from));
    }
}

} // namespace
