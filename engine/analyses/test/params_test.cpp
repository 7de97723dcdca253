#include "voltaic/analyses/params.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using voltaic::analysis::params;

// Every read of an empty set raises, with the kind word and index in the text.
TEST(analysis_params, empty_set_raises_on_every_read) {
    params p;
    try {
        (void)p.get_dbl(7);
        FAIL() << "no exception";
    } catch (voltaic::invalid_analysis_param const& e) {
        EXPECT_STREQ(e.what(), "voltaic::invalid_analysis_param: invalid param: dbl @ 7");
    }
    EXPECT_THROW((void)p.get_int(0), voltaic::invalid_analysis_param);
    EXPECT_THROW((void)p.get_str(0), voltaic::invalid_analysis_param);
    EXPECT_THROW((void)p.is_given_dbl(0), voltaic::invalid_analysis_param);
    EXPECT_THROW((void)p.is_given_int(0), voltaic::invalid_analysis_param);
    EXPECT_THROW((void)p.is_given_str(0), voltaic::invalid_analysis_param);
}

// The bound is the count itself: count - 1 reads, count raises with the right kind word.
TEST(analysis_params, bounds_are_exact_per_kind) {
    params p;
    p.resize_numbers(2);
    p.resize_integers(3);
    p.resize_texts(1);
    EXPECT_EQ(p.get_int(2), 0);
    EXPECT_FALSE(p.is_given_int(2));
    EXPECT_EQ(p.get_str(0), "");
    struct row {
        int kind;
        std::uint64_t index;
        char const* text;
    };
    row const rows[] = {
        {0, 2, "voltaic::invalid_analysis_param: invalid param: dbl @ 2"},
        {1, 3, "voltaic::invalid_analysis_param: invalid param: int @ 3"},
        {2, 1, "voltaic::invalid_analysis_param: invalid param: str @ 1"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.text);
        try {
            if (r.kind == 0)
                (void)p.get_dbl(r.index);
            else if (r.kind == 1)
                (void)p.get_int(r.index);
            else
                (void)p.get_str(r.index);
            ADD_FAILURE() << "no exception";
        } catch (voltaic::invalid_analysis_param const& e) {
            EXPECT_STREQ(e.what(), r.text);
        }
    }
}

// A kind the source lacks keeps the target's values; a kind it has replaces them with marks.
TEST(analysis_params, clone_copies_only_the_kinds_the_source_has) {
    params target;
    target.resize_numbers(2);
    target.set_dbl(1, 4.5, true);
    target.resize_texts(1);
    target.set_str(0, "old", false);

    params source;
    source.resize_texts(2);
    source.set_str(1, "new", false);
    source.mark_str(1);

    target.clone(source);
    EXPECT_EQ(target.get_number_count(), 2U);
    EXPECT_EQ(target.get_dbl(1), 4.5);
    EXPECT_TRUE(target.is_given_dbl(1));
    ASSERT_EQ(target.get_text_count(), 2U);
    EXPECT_EQ(target.get_str(0), "");
    EXPECT_EQ(target.get_str(1), "new");
    EXPECT_TRUE(target.is_given_str(1));
}

// set_str past the array changes nothing and raises nothing; within it the mark stays.
TEST(analysis_params, set_str_keeps_marks_and_ignores_bad_indices) {
    params p;
    p.resize_texts(1);
    EXPECT_NO_THROW(p.set_str(5, "x", true));
    p.set_str(0, "a", true);
    EXPECT_EQ(p.get_str(0), "a");
    EXPECT_FALSE(p.is_given_str(0));
    p.clear();
    EXPECT_EQ(p.get_text_count(), 0U);
    EXPECT_THROW((void)p.get_str(0), voltaic::invalid_analysis_param);
}

} // namespace
