// The evaluator's layout of postfix lists, its working cells, return cells, copies and history;
// the parse factory's cache, its failure entries, its chunks and concurrent use.
#include "granite/params/expression.h"
#include "granite/params/expression_impl/evaluator.h"
#include "granite/params/expression_impl/factory.h"
#include "granite/params/expression_impl/history_function.h"
#include "granite/params/expression_impl/node.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

namespace ei = granite::expression_impl;
using ei::term;
using granite::expression_value;

// Postfix order: operands first, then the operation. The argument type chooses the kind of term:
// an unsigned integer is a variable's slot, a double is a constant, so the explicit std::uint64_t
// matters.
std::vector<term> list_x_plus_2() {
    std::vector<term> list;
    list.emplace_back(std::uint64_t{0});
    list.emplace_back(2.0);
    list.emplace_back(term::evOpAdd);
    return list;
}

TEST(evaluator, lays_out_prefix_order_with_operand_slots) {
    ei::evaluator e;
    e.copy_from_term_list(list_x_plus_2());
    // Three postfix terms become five: the function, its two operand slots, and the two operands
    // they point to. The evaluator puts the root first.
    ASSERT_EQ(e.get_term_count(), 5U);
    term const* s = e.get_terms();
    EXPECT_EQ(e.get_root(), s);
    EXPECT_EQ(s[0].get_kind(), ei::evTermFunc);
    EXPECT_EQ(s[1].get_target(), s + 4) << "operand 1 (x) comes last";
    EXPECT_EQ(s[2].get_target(), s + 3);
    EXPECT_EQ(s[3].get_kind(), ei::evTermConst);
    EXPECT_EQ(s[4].get_kind(), ei::evTermVar);
    // Fewer cells than terms: the count equals the three terms of the postfix list, without the
    // two operand slots.
    EXPECT_EQ(e.get_value_count(), 3U);

    expression_value x(5.0);
    // The position in this vector is the variable's slot, so slot 0 reads x and the sum is 5 + 2.
    ei::value_ptrs vars{&x};
    EXPECT_EQ(e.eval(vars, false)->get_double(), 7.0);
}

TEST(evaluator, constant_zero_and_empty_lists_evaluate_to_zero) {
    ei::evaluator single;
    // A lone operand needs no function and no operand slots, so it takes one term and one cell.
    single.copy_from_term_list({term(4.0)});
    EXPECT_EQ(single.get_term_count(), 1U);
    EXPECT_EQ(single.get_value_count(), 1U);

    ei::evaluator zero;
    zero.copy_from_term_list(*ei::term_list());
    ASSERT_EQ(zero.get_term_count(), 2U);
    EXPECT_TRUE(zero.get_terms()[0].is_const()) << "the 0.0 lands in slot 0";
    EXPECT_EQ(zero.eval({}, false)->get_double(), 0.0);

    // A rule that built nothing leaves an empty list: it reads as 0 instead of a missing root.
    ei::evaluator empty;
    empty.copy_from_term_list({});
    ASSERT_TRUE(empty.is_built());
    expression_value const* r = empty.eval({}, false);
    EXPECT_TRUE(r->is_real());
    EXPECT_EQ(r->get_double(), 0.0);
}

TEST(evaluator, refuses_lists_whose_operations_lack_operands) {
    ei::evaluator e;
    // The addition finds one operand where it needs two.
    EXPECT_THROW(e.copy_from_term_list({term(1.0), term(term::evOpAdd)}), std::invalid_argument);
    EXPECT_THROW(e.copy_from_term_list({term(1.0), term(2.0)}), std::invalid_argument)
        << "two values and no operation";
    // A refused list must not leave a half-built evaluator behind.
    EXPECT_FALSE(e.is_built());
}

TEST(evaluator, return_cell_bound_before_and_after_building) {
    expression_value before;
    ei::evaluator e;
    // Nothing is built yet, so the evaluator has to remember the cell and use it as the root's
    // result once a list arrives.
    e.set_return_value_ptr(&before);
    e.copy_from_term_list(list_x_plus_2());
    expression_value x(1.0);
    ei::value_ptrs vars{&x};
    // eval returns the bound cell itself, not a copy, so the caller can read the result from
    // either place.
    EXPECT_EQ(e.eval(vars, false), &before);
    EXPECT_EQ(before.get_double(), 3.0);

    expression_value after;
    // Rebinding after the build has to redirect the existing root to the new cell without building
    // again.
    e.set_return_value_ptr(&after);
    x.set_double(2.0);
    EXPECT_EQ(e.eval(vars, false), &after);
    EXPECT_EQ(after.get_double(), 4.0);
    EXPECT_EQ(before.get_double(), 3.0) << "the earlier cell is no longer written";
}

TEST(evaluator, const_variable_pointer_only_for_a_single_variable) {
    expression_value x(1.0);
    ei::value_ptrs vars{&x};
    ei::evaluator single;
    single.copy_from_term_list({term(std::uint64_t{0})});
    EXPECT_EQ(single.get_const_variable_ptr(vars), &x);
    // Slot 0 lies outside an empty variable vector, which is an error. A list that is not a lone
    // variable is none and gives a null pointer, as the sum below does.
    EXPECT_THROW((void)single.get_const_variable_ptr({}), std::out_of_range);
    ei::evaluator sum;
    sum.copy_from_term_list(list_x_plus_2());
    EXPECT_EQ(sum.get_const_variable_ptr(vars), nullptr);
}

TEST(evaluator, copy_keeps_a_moved_root_and_outlives_its_source) {
    auto source = std::make_unique<ei::evaluator>();
    source->copy_from_term_list(list_x_plus_2());
    // Move the root to x's slot, as the optimiser does for x + 0.
    source->set_root(source->get_terms() + 4);
    // The copy has its own terms, so the pointers between them and the root have to be moved over
    // to the new array. The source is destroyed next, to expose one that still points into it.
    ei::evaluator copy(*source);
    source.reset();
    expression_value x(9.0);
    ei::value_ptrs vars{&x};
    // With the root on x's slot the addition is skipped: 9, not 11.
    EXPECT_EQ(copy.eval(vars, false)->get_double(), 9.0);
    EXPECT_EQ(copy.get_root(), copy.get_terms() + 4);
}

TEST(evaluator, history_time_reset_and_advance) {
    std::vector<term> list;
    list.emplace_back(std::uint64_t{0});
    list.emplace_back(term::evHistoryDdt);
    ei::evaluator e;
    e.copy_from_term_list(list);
    ei::history_function* h = e.get_root()->get_history();
    ASSERT_NE(h, nullptr);
    // Sets the last accepted time directly, so that set_time has a step to compute: 2.0 - 1.5 =
    // 0.5.
    h->time_prev = 1.5;
    e.set_time(2.0);
    EXPECT_EQ(h->time_cur, 2.0);
    EXPECT_EQ(h->step, 0.5);

    expression_value x(3.0);
    ei::value_ptrs vars{&x};
    // Evaluating records the current input, 3. Advancing then makes the current input and time the
    // previous ones, so the evaluation has to come first.
    e.eval(vars, false);
    e.advance_history();
    EXPECT_EQ(h->input_prev, 3.0);
    EXPECT_EQ(h->time_prev, 2.0);
    // Clears both inputs, both times and the step, so a new run starts as if nothing had been
    // accepted.
    e.reset_history();
    EXPECT_EQ(h->input_prev, 0.0);
    EXPECT_EQ(h->input_cur, 0.0);
    EXPECT_EQ(h->time_prev, 0.0);
    EXPECT_EQ(h->time_cur, 0.0);
    EXPECT_EQ(h->step, 0.0);
}

TEST(evaluator, printing_and_memory) {
    ei::evaluator e;
    EXPECT_EQ(e.get_mem_usage(), 64U);
    e.copy_from_term_list({term(4.0)});
    std::ostringstream os;
    os << e;
    EXPECT_EQ(os.str(), "term(const double:4)");
    EXPECT_GT(e.get_mem_usage(), 64U + 16U + 32U + 8U);
}

// ---- parse factory --------------------------------------------------------------------------

TEST(factory, one_entry_per_text_and_failures_cached) {
    // A factory of its own rather than the one of the process, so size() counts only this test's
    // texts.
    ei::factory f;
    granite_test::message_capture capture;
    auto const* a = f.parse("1+fac_x");
    auto const* b = f.parse("1+fac_x");
    EXPECT_EQ(a, b);
    ASSERT_TRUE(a->ok);
    ASSERT_NE(a->root, nullptr);
    EXPECT_EQ(a->root->get_children().size(), 1U);

    auto const* bad = f.parse("1+");
    EXPECT_FALSE(bad->ok);
    EXPECT_EQ(bad->root, nullptr);
    // The failed text has an entry like a good one, so a repeat gets the same entry without
    // another parse or report.
    EXPECT_EQ(f.parse("1+"), bad);
    EXPECT_EQ(capture.seen.size(), 1U) << "the syntax error is reported on the first parse only";
    EXPECT_EQ(f.size(), 2U);
}

TEST(factory, a_second_chunk_keeps_the_first_entries_in_place) {
    ei::factory f;
    std::vector<ei::factory::entry const*> first;
    // 64 entries fill the first chunk and the next text opens the second. Callers hold plain
    // pointers to entries, so growth must not move the old ones.
    for (int i = 0; i < 64; ++i) {
        first.push_back(f.parse("c" + std::to_string(i)));
    }
    EXPECT_EQ(f.chunk_count(), 1U);
    f.parse("c64");
    EXPECT_EQ(f.chunk_count(), 2U);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(f.parse("c" + std::to_string(i)), first[static_cast<std::size_t>(i)]);
    }
}

TEST(factory, concurrent_requests_share_one_entry_per_text) {
    ei::factory f;
    constexpr int threads = 8;
    constexpr int texts = 200;
    auto text_of = [](int k) {
        return "a" + std::to_string(k) + "*sin(b" + std::to_string(k) + ")";
    };
    std::vector<std::vector<std::pair<int, ei::factory::entry const*>>> seen(threads);
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            ++ready;
            // Spins until all eight threads have arrived, so that they begin parsing together.
            while (ready.load() < threads) {
            }
            // Each thread walks the texts in its own order, so first parses overlap.
            for (int i = 0; i < texts; ++i) {
                // 7 and 200 have no common factor, so a thread meets each text exactly once.
                // Thread 0 starts at 0, 7, 14 and thread 1 at 31, 38, 45.
                int const k = (i * 7 + t * 31) % texts;
                // A thread appends only to its own inner vector, and the outer one was sized
                // beforehand, so this needs no lock.
                seen[static_cast<std::size_t>(t)].emplace_back(k, f.parse(text_of(k)));
            }
        });
    }
    for (auto& th : pool) {
        th.join();
    }
    EXPECT_EQ(f.size(), static_cast<std::uint64_t>(texts)) << "every text parsed once";
    // Collects the distinct addresses handed out for a text; a set with more than one would mean
    // that it was parsed twice.
    std::vector<std::set<ei::factory::entry const*>> entries(texts);
    for (auto const& per_thread : seen) {
        for (auto const& [k, e] : per_thread) {
            entries[static_cast<std::size_t>(k)].insert(e);
            EXPECT_TRUE(e->done) << "an entry is handed out only when complete";
            EXPECT_TRUE(e->ok);
        }
    }
    for (int k = 0; k < texts; ++k) {
        ASSERT_EQ(entries[static_cast<std::size_t>(k)].size(), 1U) << text_of(k);
        EXPECT_EQ(*entries[static_cast<std::size_t>(k)].begin(), f.parse(text_of(k)));
    }
}

TEST(factory, concurrent_expressions_through_the_process_factory) {
    std::atomic<int> failures{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < 6; ++t) {
        pool.emplace_back([&failures, t] {
            for (int i = 0; i < 100; ++i) {
                // The 17 names and 6 addends make 102 texts for 600 expressions, so threads keep
                // meeting texts that others have parsed or are parsing.
                granite::expression e("k" + std::to_string(i % 17) + "*2+" + std::to_string(t));
                e.set_variable("k" + std::to_string(i % 17), 1.5);
                // Exact comparison works because 1.5 * 2 + t is a small whole number that a double
                // holds exactly.
                if (e.eval()->get_double() != 3.0 + t) {
                    ++failures;
                }
            }
        });
    }
    for (auto& th : pool) {
        th.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

TEST(factory, shutdown_starts_an_empty_cache) {
    // Constructing an expression parses its text, which creates the process-wide factory if there
    // is none.
    granite::expression first("shutdown_probe+1");
    ASSERT_NE(ei::factory::csInstance, nullptr);
    ei::factory::shutdown();
    EXPECT_EQ(ei::factory::csInstance, nullptr);
    EXPECT_FALSE(ei::factory::csCreatedInstance);
    granite::expression second("shutdown_probe+2");
    ASSERT_NE(ei::factory::csInstance, nullptr);
    // One entry, the second text: nothing from before the shutdown was carried over.
    EXPECT_EQ(ei::factory::instance().size(), 1U);
}

} // namespace
