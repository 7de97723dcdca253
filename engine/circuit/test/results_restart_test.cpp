// The solution set's restart record: a round trip, and every record that does not fit.
#include "voltaic/circuit/results.h"
#include "voltaic/circuit/save_restore.h"

#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <sstream>

using voltaic::save_restore;
using voltaic::solver::results;

namespace {

// Builds a set in which level, index and kind can all be told from a value, so mixed-up vectors
// are noticed. With seed 9, solution 1 of level 3 is 9 + 30 + 1 = 40, and the charge in the same
// place is -40.
results filled(std::uint64_t n, double seed, std::uint64_t levels = 4) {
    results r(levels, 1);
    // The size has to be set before the allocation, which takes the vector length from it.
    r.size = n;
    r.allocate_solution_mem();
    for (std::uint64_t k = 0; k < levels; ++k) {
        r.steps[k] = seed * (k + 1);
        for (std::uint64_t i = 0; i < n; ++i) {
            r.solutions[k][i] = seed + 10.0 * k + i;
            r.charges[k][i] = -seed - 10.0 * k - i;
        }
    }
    return r;
}

} // namespace

TEST(results_restart, three_levels_survive_a_round_trip) {
    auto r = filled(5, 0.5);
    save_restore store;
    ASSERT_TRUE(r.save(store));
    // Words of 8 bytes: the node count, the step count, three steps, then six vectors that each
    // carry a count and 5 values. That is 41 words, or 328 bytes.
    EXPECT_EQ(store.data.at("_results_").size(), 8u * (1 + 1 + 3 + 6 * (1 + 5)));
    // Filled from another seed, so a value that matches afterwards must have come from the record.
    auto back = filled(5, 9.0);
    ASSERT_TRUE(back.restore(store));
    for (std::uint64_t k = 0; k < 3; ++k) {
        EXPECT_EQ(back.steps[k], r.steps[k]);
        for (std::uint64_t i = 0; i < 5; ++i) {
            EXPECT_EQ(back.solutions[k][i], r.solutions[k][i]);
            EXPECT_EQ(back.charges[k][i], r.charges[k][i]);
        }
    }
    // The restore must leave levels beyond the third as they were.
    EXPECT_EQ(back.solutions[3][1], 9.0 + 30 + 1); // the fourth level is not in the record
}

// The record is the stream of words the format gives, stored at its exact size (the memory
// report counts the store's capacities); the levels a set lacks are zeros.
TEST(results_restart, the_record_is_the_words_at_their_exact_size) {
    struct {
        std::uint64_t n;
        std::uint64_t levels;
    } const cases[] = {
        {0, 4},    {1, 4}, {7, 4},
        {1000, 4}, {7, 2}, // the third level of either kind written as zeros
        {5, 1},            // the last two
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " values, " << c.levels << " levels");
        auto r = filled(c.n, 0.25, c.levels);
        save_restore store;
        ASSERT_TRUE(r.save(store));
        // Rebuilds the record word by word as an independent reference: node count, step count,
        // the three steps, then the vectors. With no values it is still 11 words, because every
        // vector keeps its count.
        std::ostringstream os;
        save_restore::write_word(os, c.n);
        save_restore::write_word(os, 3);
        for (std::uint64_t k = 0; k < 3; ++k)
            save_restore::write_double(os, k < c.levels ? r.steps[k] : 0.0);
        // All solution vectors come before all charge vectors. A level the set lacks keeps its
        // full count and is filled with zeros, and the test on k comes first so that no missing
        // vector is read.
        for (double* const* v : {r.solutions, r.charges})
            for (std::uint64_t k = 0; k < 3; ++k) {
                save_restore::write_word(os, c.n);
                for (std::uint64_t i = 0; i < c.n; ++i)
                    save_restore::write_double(os, k < c.levels ? v[k][i] : 0.0);
            }
        std::string const& rec = store.data.at("_results_");
        EXPECT_EQ(rec, os.str());
        // Growing the string piece by piece would usually leave spare capacity, so the final size
        // has to be known before the words are written.
        EXPECT_EQ(rec.capacity(), rec.size());
    }
}

TEST(results_restart, a_second_save_keeps_the_first_record) {
    auto r = filled(2, 1);
    save_restore store;
    ASSERT_TRUE(r.save(store));
    std::string first = store.data.at("_results_");
    auto other = filled(2, 2);
    voltaic_test::message_capture cap;
    // The record sits under a fixed key, so one store holds one solution set. A second save is
    // refused with a message and does not overwrite.
    EXPECT_FALSE(other.save(store));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error RESTART-2 results"});
    EXPECT_EQ(store.data.at("_results_"), first);
}

TEST(results_restart, records_that_do_not_fit_are_refused) {
    auto r = filled(3, 1);
    save_restore good;
    ASSERT_TRUE(r.save(good));
    std::string const whole = good.data.at("_results_");
    // Encodes a number as the writer does, so a patched record differs from a good one in a single
    // 8-byte word.
    auto word = [](std::uint64_t v) {
        std::ostringstream os;
        save_restore::write_word(os, v);
        return os.str();
    };
    struct row {
        char const* why;
        std::string record;
        bool present;
    };
    // Byte offsets behind the cuts: the node count is at 0, the step count at 8, the steps from 16
    // to 39, and the first vector's count at 40. The huge count of 2^60 must be refused before
    // anything is read or sized by it.
    std::vector<row> rows = {
        {"no record", "", false},
        {"another node count", word(4) + whole.substr(8), true},
        {"step count not 3", word(3) + word(2) + whole.substr(16), true},
        {"a vector count beyond the set",
         whole.substr(0, 40) + word(std::uint64_t{1} << 60) + whole.substr(48), true},
    };
    // The good record has 8 * (5 + 6 * 4) = 232 bytes. Steps of 7 put cuts inside words as well as
    // on word borders such as 56. The first cut gives a record that is present but empty, unlike
    // the row with no record.
    for (std::size_t n = 0; n < whole.size(); n += 7)
        rows.push_back({"truncated", whole.substr(0, n), true});
    for (auto const& w : rows) {
        SCOPED_TRACE(std::string(w.why) + " (" + std::to_string(w.record.size()) + " bytes)");
        save_restore store;
        if (w.present)
            store.data["_results_"] = w.record;
        auto t = filled(3, 7);
        double const kept_step = t.steps[0];
        voltaic_test::message_capture cap;
        EXPECT_FALSE(t.restore(store));
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error RESTART-1 results"});
        // Two header words and three steps take 40 bytes. A shorter record must leave the steps
        // alone; for longer ones the test makes no promise, so a set whose restore failed should
        // not be taken as unchanged.
        if (w.record.size() < 16 + 24) {
            EXPECT_EQ(t.steps[0], kept_step); // nothing of the steps stored
        }
    }
}

TEST(results_restart, sets_without_three_levels_cannot_take_the_record) {
    auto r = filled(2, 1);
    save_restore store;
    ASSERT_TRUE(r.save(store));
    // The node counts agree at 2, so the refusal comes from the level count alone: the record
    // carries three levels and this set has room for one.
    results one(1, 1);
    one.size = 2;
    one.allocate_solution_mem();
    voltaic_test::message_capture cap;
    EXPECT_FALSE(one.restore(store));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error RESTART-1 results"});
}
