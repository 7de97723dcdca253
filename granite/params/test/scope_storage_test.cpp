// How a scope stores its values: an empty scope costs no allocation (most scopes of a circuit
// hold no expression at all, and there are as many as instances), stored expressions keep
// their addresses as parameters are added, also in copies and after assignments, and a real
// lives in its map entry through kind changes, locks, copies and overrides.
#include "granite/scope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace {

// Allocations made through operator new on this thread while counting is on.
thread_local bool glCounting = false;
thread_local std::size_t glAllocations = 0;

} // namespace

void* operator new(std::size_t size)
{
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
void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

using granite::expression;
using granite::scope;

std::size_t allocations_of(void (*f)())
{
    glAllocations = 0;
    glCounting = true;
    f();
    glCounting = false;
    return glAllocations;
}

TEST(scope_storage, empty_scopes_allocate_nothing)
{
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
scope with_expressions(int n)
{
    scope s;
    for (int i = 0; i < n; ++i) {
        s.set_param("e" + std::to_string(i), expression("n" + std::to_string(i)), false);
    }
    return s;
}

TEST(scope_storage, expressions_keep_their_addresses_in_copies_and_assignments)
{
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
                EXPECT_EQ(s->get_expression("e" + std::to_string(i)).get_text(), "n" + std::to_string(i));
            }
            EXPECT_EQ(s->get_expression(std::string("x99")).get_text(), "m99");
        }
    }
}

TEST(scope_storage, assignment_keeps_the_values_both_scopes_hold_in_place)
{
    // Larger into smaller and smaller into larger: afterwards the target reads as the source.
    for (auto const& [from, to] : {std::pair{3, 9}, std::pair{9, 3}, std::pair{0, 5}, std::pair{5, 0}}) {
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

// ---- reals ------------------------------------------------------------------------------------

namespace reals {

// What a case leaves in "w".
struct expected {
    double value;
    bool is_double;
    bool locked;
    bool resolved;
};

struct real_case {
    char const* name;
    void (*run)(scope& s);
    expected w;
};

// Source scopes of the copies: w a real 5, v a real 3, e an expression of v.
scope source_scope()
{
    scope s;
    s.set_param("w", 5.0, false);
    s.set_param("v", 3.0, false);
    s.set_param("e", expression("v*2"), false);
    return s;
}

real_case const csCases[] = {
    {"a real replaces a real", [](scope& s) { s.set_param("w", 1.0, false); s.set_param("w", 2.0, false); },
     {2.0, true, false, true}},
    {"a locked real keeps its value and its lock",
     [](scope& s) { s.set_param("w", 1.0, true); s.set_param("w", 2.0, false); }, {1.0, true, true, true}},
    {"an integer is a real", [](scope& s) { s.set_param("w", 7, false); }, {7.0, true, false, true}},
    {"an expression replaces a locked real",
     [](scope& s) { s.set_param("w", 1.0, true); s.set_param("w", expression("3*2"), false); },
     {6.0, false, false, false}},
    {"a real replaces an expression",
     [](scope& s) { s.set_param("w", expression("3*2"), true); s.set_param("w", 4.0, false); },
     {4.0, true, false, true}},
    {"real, text, real",
     [](scope& s) {
         s.set_param("w", 1.0, false);
         s.set_param("w", std::string("t"), false);
         s.set_param("w", 8.0, true);
     },
     {8.0, true, true, true}},
    {"copy_from overwrites an unlocked real",
     [](scope& s) { s.set_param("w", 1.0, false); s.copy_from(source_scope()); }, {5.0, true, false, true}},
    {"copy_from passes over a locked real",
     [](scope& s) { s.set_param("w", 1.0, true); s.copy_from(source_scope()); }, {1.0, true, true, true}},
    {"copy_from makes an expression a real",
     [](scope& s) { s.set_param("w", expression("9"), false); s.copy_from(source_scope()); },
     {5.0, true, false, true}},
    {"copy_values_from evaluates an expression into a real",
     [](scope& s) {
         scope from = source_scope();
         ASSERT_TRUE(from.resolve_expressions(0));
         from.set_param("w", expression("v*4"), false);
         ASSERT_TRUE(from.resolve_expressions(0));
         s.set_param("w", 1.0, false);
         s.copy_values_from(from);
     },
     {12.0, true, false, true}},
    {"override_from locks what it sets",
     [](scope& s) {
         scope const from = source_scope();
         s.set_param("w", 1.0, false);
         s.override_from(from, nullptr, 0);
         scope later;
         later.set_param("w", 9.0, false);
         s.copy_from(later);
     },
     {5.0, true, true, true}},
    {"override_param_from is not stopped by the lock",
     [](scope& s) { s.set_param("w", 1.0, true); s.override_param_from("w", source_scope(), "v"); },
     {3.0, true, true, true}},
    {"override_param_from within the scope",
     [](scope& s) { s.set_param("v", 2.5, false); s.override_param_from("w", s, "v"); },
     {2.5, true, false, true}},
    {"override_param_from evaluates an expression",
     [](scope& s) {
         scope from = source_scope();
         ASSERT_TRUE(from.resolve_expressions(0));
         s.set_param("w", std::string("t"), false);
         s.override_param_from("w", from, "e");
     },
     {6.0, true, false, true}},
    {"replace_expressions",
     [](scope& s) {
         s.set_param("v", 1.5, false);
         s.set_param("w", expression("v*2"), true);
         ASSERT_TRUE(s.resolve_expressions(0));
         s.replace_expressions();
     },
     {3.0, true, false, true}},
    {"a copy, an assignment and a move",
     [](scope& s) {
         scope original;
         original.set_param("w", 2.25, true);
         scope copy(original);
         scope assigned;
         assigned.set_param("w", expression("1"), false);
         assigned = copy;
         scope moved(std::move(assigned));
         s = std::move(moved);
     },
     {2.25, true, true, true}},
    {"a prefix keeps the value",
     [](scope& s) {
         s.set_param("", 4.5, true);
         s.add_param_prefix("w");
     },
     {4.5, true, true, true}},
};

// Nine reals of one-letter names.
scope const& nine_reals()
{
    static scope const csNine = [] {
        scope s;
        for (char const* name : {"a", "b", "c", "d", "e", "f", "g", "h", "i"}) {
            s.set_param(name, 1.0, false);
        }
        return s;
    }();
    return csNine;
}

} // namespace reals

TEST(scope_storage, a_real_costs_its_entry_alone)
{
    for (reals::real_case const& c : reals::csCases) {
        SCOPED_TRACE(c.name);
        scope s;
        c.run(s);
        EXPECT_EQ(s.get_double("w"), c.w.value);
        EXPECT_EQ(s.is_double("w"), c.w.is_double);
        EXPECT_EQ(s.is_locked("w"), c.w.locked);
        EXPECT_EQ(s.is_resolved("w"), c.w.resolved);
    }

    // Values read back bit for bit, whatever the number.
    for (double const v : {-0.0, 1e-310, -std::numeric_limits<double>::infinity(), 0.1, -1.7976931348623157e308}) {
        scope s;
        s.set_param("x", v, false);
        scope const copy(s);
        double const got = copy.get_double("x");
        EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << v;
    }
    scope nan;
    nan.set_param("x", std::numeric_limits<double>::quiet_NaN(), false);
    EXPECT_TRUE(std::isnan(nan.get_double("x")));

    // One allocation a real (its map node; the names are short enough to stay inside their
    // strings), whether set, copied or copied into.
    EXPECT_EQ(allocations_of([] {
                  scope s;
                  for (char const* name : {"a", "b", "c", "d", "e", "f", "g", "h", "i"}) {
                      s.set_param(name, 1.0, false);
                  }
                  s.set_param("a", 2.0, false); // in place
              }),
              9u);
    (void)reals::nine_reals(); // made before counting
    EXPECT_EQ(allocations_of([] {
                  scope const copy(reals::nine_reals());
                  scope into;
                  into.copy_from(reals::nine_reals());
              }),
              18u);

    // Nor does the memory estimate count anything beyond the entries for them.
    scope s;
    s.set_param("a", 1.0, false);
    s.set_param("b", 2.0, false);
    EXPECT_EQ(s.get_mem_usage(), sizeof(scope) + 2 * (std::string("a").capacity() + 32));
}
