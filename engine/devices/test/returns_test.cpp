// The fold rules of the visitor results, and the exact sum that makes the noise total
// independent of how a parallel walk splits the devices.
#include "voltaic/devices/exact_sum.h"
#include "voltaic/devices/visitor_returns.h"

#include <granite/circuit/flattened/names.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using granite::circuit::id;
using namespace voltaic::devices;

namespace {

// Checks two kinds of folding that the visitors rely on. The first tests build single-device
// answers by hand, fold them into one total with merge or merge_visitor_return, and read back the
// total, with the ids coming from the fixture's own name map. The later tests feed doubles to
// exact_sum and compare the rounded result with hand-worked values, with a second exact algorithm,
// and with the same terms reordered, split or merged. Where the sign of a zero matters, results
// are compared as bit patterns, because a comparison of doubles cannot see it.
class returns : public ::testing::Test {
protected:
    // Tests call this again with the same text when they build the expected set, so a name added
    // twice must give back the same id.
    id name(std::string const& text) { return names.get_map(id::evDevice).add_name(text); }
    granite::circuit::names names;
};

// The largest value and the error come from different answers: 5.0 from the second, the error from
// the third, whose value 3.0 loses. A fold that took the flag only along with a winning value
// would fail here.
TEST_F(returns, source_initialisation_keeps_the_largest_value_and_any_error) {
    check_src_tran_init_return r;
    // Only the first element spells out std::pair; the list's element type is deduced from it, and
    // the braced pairs after it convert to that type.
    for (auto const& [value, error] : {std::pair{2.0, false}, {5.0, false}, {3.0, true}}) {
        check_src_tran_init_return answer;
        answer.value = value;
        answer.error = error;
        merge(r, answer);
    }
    EXPECT_EQ(r.value, 5.0);
    EXPECT_TRUE(r.error);
}

TEST_F(returns, largest_rate_with_every_device_that_reports_it) {
    max_double_return r;
    // Each call builds an answer as one device would give it: a single value with that device's id
    // alone.
    auto answer = [&](double v, char const* who) {
        max_double_return a;
        a.value = v;
        a.ids.insert(name(who));
        merge(r, a);
    };
    answer(2.0, "a");
    answer(2.0, "b");
    EXPECT_EQ(r.ids, (id_set{name("a"), name("b")}));
    // A NaN is neither greater than 2.0 nor equal to it, so the value stays and the id "nan" does
    // not join the two already there.
    answer(std::nan(""), "nan");
    EXPECT_EQ(r.value, 2.0);
    EXPECT_EQ(r.ids.size(), 2U);
    answer(1.0, "smaller");
    // A strictly larger value replaces the set of ids instead of adding to it: after 3.0 the names
    // a and b are gone and c stands alone.
    answer(3.0, "c");
    EXPECT_EQ(r.value, 3.0);
    EXPECT_EQ(r.ids, (id_set{name("c")}));
}

TEST_F(returns, step_bounds_keep_the_smallest_step_and_bounded_only_from_answers_not_above_it) {
    // A device's answer passing through a walk is handed over (moved), a kept one is copied:
    // both folds give the same result.
    for (bool const moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved answers" : "copied answers");
        boundstep_return r;
        // The neutral start is the largest double, so a first ordinary answer such as 1e-6 is
        // smaller and takes over both the step and the ids.
        EXPECT_EQ(r.step, std::numeric_limits<double>::max());
        auto answer = [&](double step, bool bounded, char const* who) {
            boundstep_return a;
            a.step = step;
            a.bounded = bounded;
            a.ids.insert(name(who));
            // The answer is built anew in each call, so nothing reads it after it has been moved
            // from.
            if (moved)
                merge(r, std::move(a));
            else
                merge(r, a);
        };
        // The first answer sets step 1e-6 and the flag. The second is smaller, so it takes over
        // step and ids, but its false flag does not clear the one already set.
        answer(1e-6, true, "a");
        answer(1e-7, false, "b");
        EXPECT_EQ(r.step, 1e-7);
        EXPECT_TRUE(r.bounded) << "bounded, once set, stays";
        EXPECT_EQ(r.ids, (id_set{name("b")}));

        // Assigning a fresh value restarts the fold in the same object, which the lambda captured
        // by reference; a new variable would not receive the later answers.
        boundstep_return fresh;
        r = fresh;
        answer(1e-7, false, "a");
        answer(1e-6, true, "greater");
        EXPECT_FALSE(r.bounded) << "a greater step changes nothing, its bounded flag included";
        // An equal step joins the ids and its flag counts: bounded turns true here, although the
        // step stays at 1e-7 and the greater bounded answer before it was ignored.
        answer(1e-7, true, "equal");
        answer(1e-7, false, "a"); // named already
        answer(std::nan(""), true, "nan");
        EXPECT_TRUE(r.bounded);
        EXPECT_EQ(r.step, 1e-7);
        EXPECT_EQ(r.ids, (id_set{name("a"), name("equal")}));

        // The same smallest-step rule without a flag: x at 1e-3 is dropped when y gives 1e-4, z
        // joins at the same step, the second y is already in the set, and the NaN of w compares
        // neither smaller nor equal.
        check_step_return c;
        for (auto const& [step, who] :
             {std::pair{1e-3, "x"}, {1e-4, "y"}, {1e-4, "z"}, {1e-4, "y"}, {std::nan(""), "w"}}) {
            check_step_return a;
            a.step = step;
            a.ids.insert(name(who));
            if (moved)
                merge(c, std::move(a));
            else
                merge(c, a);
        }
        EXPECT_EQ(c.step, 1e-4);
        EXPECT_EQ(c.ids, (id_set{name("y"), name("z")}));
    }
}

TEST_F(returns, restart_data_per_device_and_per_copy) {
    // A device's answer handed over (the save's walk) folds as a copied one.
    for (bool const moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved answers" : "copied answers");
        save_restore_return r;
        // Takes a non-const reference so that one variable can be either moved from or copied; the
        // caller does not read the answer again afterwards, since its contents may be gone.
        auto answer = [&](save_restore_return& a) {
            if (moved)
                merge(r, std::move(a));
            else
                merge(r, a);
        };
        save_restore_return first;
        first.data[name("d")] = "first";
        save_restore_return second;
        second.data[name("d")] = "second";
        second.data[name("e")] = "e";
        answer(first);
        answer(second);
        EXPECT_EQ(r.data.at(name("d")), "first") << "an id already present keeps its text";
        EXPECT_EQ(r.data.at(name("e")), "e");
        EXPECT_EQ(r.data.size(), 2U);
        // The refused answer carries a record on purpose: without one, the test could not tell
        // dropping the data from having none to drop.
        save_restore_return failing;
        failing.ok = false;
        failing.data[name("f")] = "never";
        answer(failing);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.data.count(name("f")), 0U) << "a device answering not ok contributes no data";
        save_restore_return later;
        later.data[name("h")] = "h";
        answer(later);
        EXPECT_FALSE(r.ok) << "a later answer that is ok leaves the failure";
        EXPECT_EQ(r.data.at(name("h")), "h");
    }

    // A copy holding another device's record and a failure: the answer is false, the record
    // stays; a copy's record of an id already folded leaves the first text. The walk hands its
    // copies over, a kept one is copied.
    for (bool const moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved copies" : "copied copies");
        // merge_visitor_return folds whole partial totals, and differs from merge on a failure:
        // the records beside ok == false were gathered from devices that did answer, so they must
        // not be lost.
        save_restore_return total;
        auto fold = [&](save_restore_return& copy) {
            if (moved)
                merge_visitor_return(total, std::move(copy));
            else
                merge_visitor_return(total, copy);
        };
        save_restore_return first;
        first.data[name("d")] = "first";
        fold(first);
        save_restore_return copy;
        copy.ok = false;
        copy.data[name("g")] = "g";
        copy.data[name("d")] = "second";
        fold(copy);
        EXPECT_FALSE(total.ok);
        EXPECT_EQ(total.data.at(name("g")), "g");
        EXPECT_EQ(total.data.at(name("d")), "first");
        save_restore_return later;
        later.data[name("h")] = "h";
        fold(later);
        EXPECT_FALSE(total.ok) << "a later copy that is ok leaves the failure";
        // The three are d, g and h: g came in with the failing copy, and the second text for d
        // added no entry.
        EXPECT_EQ(total.data.size(), 3U);
    }
}

TEST_F(returns, handed_over_records_fold_in_any_order_of_their_ids) {
    // Ids order as their names were made. A folded answer or copy whose ids lie after the
    // total's, before them, between them or on them: every new id takes its text, an id
    // already present keeps the first one, and the record that did not move stays behind.
    std::vector<id> const ids = {name("n0"), name("n1"), name("n2"), name("n3"),
                                 name("n4"), name("n5"), name("n6"), name("n7")};
    // The numbers in total and answer are indices into ids, which lets a case state its order
    // directly.
    struct fold_case {
        char const* what;
        std::vector<int> total;
        std::vector<int> answer;
    };
    // In "on and around" the total holds 1, 3 and 5 and the answer 0, 1, 2, 5 and 6: records 0, 2
    // and 6 move over, while 1 and 5 keep their "first" text and the answer's own 1 and 5 stay
    // behind. In "all present" nothing moves.
    std::vector<fold_case> const cases = {
        {"after", {0, 1}, {2, 3, 4}},         {"before", {5, 6}, {0, 1, 2}},
        {"between", {0, 3, 7}, {1, 2, 4, 6}}, {"on and around", {1, 3, 5}, {0, 1, 2, 5, 6}},
        {"all present", {2, 4}, {2, 4}},      {"into one", {4}, {0, 4, 7}},
    };
    for (fold_case const& c : cases) {
        for (bool const per_copy : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (per_copy ? ", a copy" : ", an answer"));
            save_restore_return total;
            for (int k : c.total)
                total.data[ids[k]] = "first " + std::to_string(k);
            save_restore_return answer;
            for (int k : c.answer)
                answer.data[ids[k]] = "second " + std::to_string(k);
            // The expectation is computed with plain map insertion, which refuses a key already
            // present; the refused entries are the ones that must remain in the answer. This has
            // to run before the fold, which takes records out of answer.data.
            std::map<id, std::string> expected = total.data;
            std::map<id, std::string> left;
            for (auto const& [key, text] : answer.data) {
                if (!expected.emplace(key, text).second)
                    left.emplace(key, text);
            }
            if (per_copy)
                merge_visitor_return(total, std::move(answer));
            else
                merge(total, std::move(answer));
            EXPECT_EQ(total.data, expected);
            // Reading answer after std::move is deliberate: the fold promises what it leaves
            // there, namely the records whose ids the total already had.
            EXPECT_EQ(answer.data, left);
            EXPECT_TRUE(total.ok);
        }
    }
}

TEST_F(returns, unneeded_pins_are_appended_in_order) {
    unneeded_pins_return r;
    unneeded_pins_return a;
    a.pins.push_back({name("x"), "p", {}});
    unneeded_pins_return b;
    b.pins.push_back({name("y"), "q", {}});
    b.pins.push_back({name("y"), "r", {}});
    merge(r, a);
    merge(r, b);
    // Stops the test if the size is wrong, as the next line indexes three elements without a
    // check.
    ASSERT_EQ(r.pins.size(), 3U);
    // Joining the pin names checks in one comparison both the order of the two answers and the
    // order inside the second.
    EXPECT_EQ(r.pins[0].pin + r.pins[1].pin + r.pins[2].pin, "pqr");
}

TEST(exact_sum, rounds_the_exact_sum_correctly) {
    struct row {
        std::vector<double> terms;
        double expected;
        char const* why;
    };
    // Why the plain sum fails: 1e100 + 1.0 rounds back to 1e100, so the 1.0 is lost before the
    // cancellation. Likewise 1e-16 is below half an ulp of 1.0 (about 1.11e-16), so adding it
    // twice one by one changes nothing, while 2e-16 together lies nearer to the next double.
    row const rows[] = {
        {{}, 0.0, "no terms"},
        {{1e100, 1.0, -1e100}, 1.0, "cancellation a plain sum loses"},
        {std::vector<double>(10, 0.1), 1.0,
         "ten times 0.1 rounds to 1, the plain sum to 0.9999999999999999"},
        {{1.0, 1e-16, 1e-16}, 1.0000000000000002, "two halves of an ulp add up to one"},
        {{1.0, 0x1p-53}, 1.0, "a tie rounds to even"},
        {{1.0, 0x1p-53, 0x1p-105}, 1.0000000000000002, "just above the tie rounds up"},
        {{1.5, std::numeric_limits<double>::infinity(), 2.0},
         std::numeric_limits<double>::infinity(),
         "an infinite term decides"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        exact_sum s;
        for (double t : r.terms) {
            s += t;
        }
        EXPECT_EQ(s.value(), r.expected);
    }
    // Infinities of opposite sign have no sum, so the result is NaN; it needs isnan because a NaN
    // is not equal even to itself.
    exact_sum nan;
    nan += std::numeric_limits<double>::infinity();
    nan += -std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(nan.value()));
}

// The correctly rounded sum by another exact method: non-overlapping partials (Shewchuk;
// the scheme of Python's fsum), for terms whose partial sums stay finite.
double partials_sum(std::vector<double> const& terms) {
    // Between terms the partials add up exactly to the terms taken so far, do not overlap in their
    // bits, and run from the smallest magnitude to the largest.
    std::vector<double> partials;
    for (double x : terms) {
        std::size_t kept = 0;
        // The loop overwrites the vector it walks. That works because kept never passes the
        // element being read: each step reads one partial and stores at most one.
        for (double y : partials) {
            // The error formula below is exact only when x has the larger magnitude, hence the
            // swap.
            if (std::fabs(x) < std::fabs(y))
                std::swap(x, y);
            // hi is the rounded sum and lo exactly what the rounding dropped: for x = 1 and y =
            // 2^-53, hi is 1 and lo is 2^-53.
            double const hi = x + y;
            double const lo = y - (hi - x);
            if (lo != 0.0)
                partials[kept++] = lo;
            x = hi;
        }
        // Cuts off the stale tail before the running sum, now the largest partial, goes to the
        // end.
        partials.resize(kept);
        partials.push_back(x);
    }
    if (partials.empty())
        return 0.0;
    std::size_t n = partials.size();
    double hi = partials[--n];
    double lo = 0.0;
    // Adds from the largest partial down and stops at the first inexact step; what remains below
    // is too small to matter except when lo is exactly a tie.
    while (n > 0) {
        double const x = hi;
        double const y = partials[--n];
        hi = x + y;
        lo = y - (hi - x);
        if (lo != 0.0)
            break;
    }
    // Rounding to even looked at hi and lo alone; a further partial of lo's sign puts the true sum
    // beyond the tie. With partials 2^-106, 2^-53 and 1, hi is 1 and lo 2^-53; y = 2^-52 adds
    // exactly, so hi moves up to 1 + 2^-52. If lo is not exactly half an ulp, y differs from x -
    // hi and hi stays.
    if (n > 0 && ((lo < 0.0 && partials[n - 1] < 0.0) || (lo > 0.0 && partials[n - 1] > 0.0))) {
        double const y = lo * 2.0;
        double const x = hi + y;
        if (y == x - hi)
            hi = x;
    }
    return hi;
}

// Tells -0.0 from 0.0, which compare equal as doubles. memcpy reads the representation without
// breaking the aliasing rules.
std::uint64_t bits_of(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

TEST(exact_sum, random_terms_of_every_range_round_as_another_exact_method_does) {
    std::mt19937_64 rng(271828);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> length(1, 300);
    struct range {
        int low;
        int high;
        char const* what;
    };
    // The upper bound 1013 keeps the reference method finite: at most 300 + 150 + 1 = 451 terms
    // below 2^1013 in magnitude stay under 2^1022 in total.
    for (range const r : {range{-60, 60, "ordinary"}, range{-1074, 1000, "the whole range"},
                          range{-1074, -1010, "subnormals and the smallest normals"},
                          range{900, 1013, "huge"}, range{-3, 3, "near one, many ties"}}) {
        SCOPED_TRACE(r.what);
        std::uniform_int_distribution<int> exponent(r.low, r.high);
        for (int trial = 0; trial < 300; ++trial) {
            std::vector<double> terms(static_cast<std::size_t>(length(rng)));
            for (double& t : terms) {
                // In each third trial the term is then cut to about nine significant bits. For 0.3
                // the exponent is -2, so it is scaled by 2^10 to 307.2, rounded to 307 and scaled
                // back to 0.2998046875.
                t = std::ldexp(mantissa(rng), exponent(rng));
                // Short mantissas make exact ties and cancellations common (a term that
                // underflowed to zero has no exponent to cut at).
                if (trial % 3 == 0 && t != 0.0)
                    t = std::ldexp(std::round(std::ldexp(t, -std::ilogb(t) + 8)),
                                   std::ilogb(t) - 8);
            }
            if (trial % 4 == 1) { // cancel most of it
                // Taken before the loop because the vector grows inside it. With 5 terms, half is
                // 2: two negated copies and one power of two are appended, making 8.
                std::size_t const half = terms.size() / 2;
                for (std::size_t i = 0; i < half; ++i)
                    terms.push_back(-terms[i]);
                terms.push_back(std::ldexp(1.0, exponent(rng)));
            }
            // Scatters the cancelling pairs, so large partial sums build up and vanish at
            // arbitrary points.
            std::shuffle(terms.begin(), terms.end(), rng);
            exact_sum s;
            for (double t : terms)
                s += t;
            EXPECT_EQ(bits_of(s.value()), bits_of(partials_sum(terms)))
                << trial << ": " << terms.size() << " terms";
        }
    }
}

TEST(exact_sum, zeros_keep_the_sign_a_plain_sum_gives_and_overflow_comes_only_from_the_rounding) {
    double const big = std::numeric_limits<double>::max();
    double const tiny = std::numeric_limits<double>::denorm_min();
    struct row {
        std::vector<double> terms;
        double expected;
        char const* why;
    };
    // The ulp of the largest double is 2^971, so adding 2^970 is a tie; its last mantissa bit is
    // odd, and rounding to even carries into infinity, while 2^969 rounds back. At 2^53 the
    // spacing is 2: 2^53 + 1 falls back to the even 2^53, but 2^53 + 3 goes up to 2^53 + 4.
    row const rows[] = {
        {{}, 0.0, "no terms: +0"},
        {{-0.0}, -0.0, "only -0"},
        {{-0.0, -0.0}, -0.0, "only -0, twice"},
        {{-0.0, 0.0}, 0.0, "-0 and +0 give +0"},
        {{1.0, -1.0}, 0.0, "an exact cancellation gives +0"},
        {{-1.0, 1.0, -0.0}, 0.0, "so does one beside -0"},
        {{-2.5, 0.5}, -2.0, "a negative sum"},
        {{big, big}, std::numeric_limits<double>::infinity(), "past the largest double"},
        {{-big, -big},
         -std::numeric_limits<double>::infinity(),
         "past the largest negative double"},
        {{big, big, -big}, big, "a partial sum past the largest double, the sum not"},
        {{big, 0x1p970},
         std::numeric_limits<double>::infinity(),
         "half an ulp above the largest: the tie rounds up"},
        {{big, 0x1p969}, big, "a quarter ulp above the largest"},
        {{tiny, tiny}, 2 * tiny, "subnormals add exactly"},
        {{std::numeric_limits<double>::min(), -tiny},
         std::numeric_limits<double>::min() - tiny,
         "the largest subnormal"},
        {{0x1p53, 1.0}, 0x1p53, "a tie at 2^53 rounds to even (down)"},
        {{0x1p53 + 2, 1.0}, 0x1p53 + 4, "a tie at 2^53 + 2 rounds to even (up)"},
        {{0x1p53, 1.0, tiny}, 0x1p53 + 2, "a tie and the smallest subnormal round up"},
        {{0x1p53, 1.0, -tiny}, 0x1p53, "a tie less the smallest subnormal rounds down"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        exact_sum s;
        for (double t : r.terms)
            s += t;
        EXPECT_EQ(bits_of(s.value()), bits_of(r.expected)) << s.value();
        // The same split in two and merged, both ways round.
        exact_sum left;
        exact_sum right;
        // Terms of even index go left, the others right. For the single -0.0 the right sum stays
        // empty, and merging it must still give -0, although an empty sum by itself reads as +0.
        for (std::size_t i = 0; i < r.terms.size(); ++i)
            (i % 2 == 0 ? left : right) += r.terms[i];
        // Merges into a copy so that left is unchanged for the merge the other way round.
        exact_sum both = left;
        both += right;
        EXPECT_EQ(bits_of(both.value()), bits_of(r.expected));
        right += left;
        EXPECT_EQ(bits_of(right.value()), bits_of(r.expected));
    }
    // Operand and target are the same object here, so the merge must cope with its source changing
    // as it writes: -0.75 becomes -1.5.
    exact_sum self;
    self += -0.75;
    self += self;
    EXPECT_EQ(self.value(), -1.5);
}

TEST(exact_sum, a_sum_merged_into_itself_sixty_times_keeps_every_bit) {
    // Each merge doubles every digit: without their carries moved in time the 64-bit limbs
    // would overflow after about thirty merges. Full mantissas at the top of their digit.
    for (double const term : {4.0 - 0x1p-51, -(4.0 - 0x1p-51), 0x1.fffffffffffffp-1000, 3.0e-310}) {
        SCOPED_TRACE(term);
        exact_sum s;
        s += term;
        for (int k = 0; k < 60; ++k)
            s += s;
        // Sixty doublings multiply by 2^60. ldexp does this exactly for these terms, even for the
        // subnormal 3.0e-310, whose product is a normal number.
        EXPECT_EQ(s.value(), std::ldexp(term, 60));
    }
}

TEST(exact_sum, any_order_and_any_split_give_the_same_bits) {
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-60, 60);
    std::vector<double> terms(5000);
    for (double& t : terms) {
        t = std::ldexp(mantissa(rng), exponent(rng));
    }
    // Summed before the first shuffle, this is the reference for all the trials.
    exact_sum in_order;
    for (double t : terms) {
        in_order += t;
    }
    for (int trial = 0; trial < 5; ++trial) {
        std::shuffle(terms.begin(), terms.end(), rng);
        // The cut moves with the trial, at 2500, 1666, 1250, 1000 and 833 terms, so the two sides
        // are mostly of unequal length.
        std::size_t const cut = terms.size() / (trial + 2);
        exact_sum left;
        exact_sum right;
        for (std::size_t i = 0; i < terms.size(); ++i) {
            (i < cut ? left : right) += terms[i];
        }
        right += left;
        // Comparing values is enough for a nonzero sum, as equal nonzero doubles have equal bits.
        EXPECT_EQ(right.value(), in_order.value());
    }
}

} // namespace
