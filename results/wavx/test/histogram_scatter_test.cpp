// Histograms and scatter plots: bin-count rules, the sweep into bins with its endpoint
// conventions, the clipped least-squares line and its equation, through files written and
// reopened in all three forms.
#include "wavx_test_support.h"

#include "wavxapi/context_histogram.h"
#include "wavxapi/context_scatter_plot.h"
#include "wavxapi/data_vector.h"
#include "wavxapi/wavxfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

using wavx_test::forms;
using wavx_test::printed;
using wavx_test::scratch;
using wavxapi::context_histogram;
using wavxapi::context_scatter_plot;
using wavxapi::data;
using wavxapi::data_vector_double;
using wavxapi::prop;
using wavxapi::wavxfile;

// Builds a block on the heap from a temporary sample. Callers pass the pointer straight to
// add_data, set_x_values or set_y_values and do not delete it. The scatter tests leave the name
// empty, yet find their blocks later as "X Values" and "Y Values".
data* doubles(std::vector<double> v, char const* name = "") {
    // method_copy is needed because v is a parameter and is gone once this function returns; a
    // block that only pointed at v.data() would read freed memory.
    auto* block =
        new data_vector_double(static_cast<std::uint32_t>(v.size()), v.data(), data::method_copy);
    block->name = name;
    return block;
}

// Gives 0, 1 … n-1, so range(5) holds five values but spans only 4. The bin widths expected below
// follow from that span, not from n.
std::vector<double> range(int n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 0.0);
    return v;
}

// Collects a block's values whether it was just computed in memory or must still be read from a
// reopened file. A missing name records a failure and gives an empty vector, so tests that expect
// a block to be absent ask data_items.count instead.
std::vector<double> values_of(wavxapi::context& owner, std::string const& name) {
    auto it = owner.data_items.find(name);
    if (it == owner.data_items.end()) {
        ADD_FAILURE() << "no block " << name;
        return {};
    }
    auto* v = dynamic_cast<data_vector_double*>(it->second);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. A block of another type therefore reaches the loop, whose own null test
    // stops it.
    EXPECT_NE(v, nullptr) << name;
    std::vector<double> out;
    // An unloaded block gets one pass beyond its count, since the count may still be 0 before the
    // read. Then the bound is 1, the first pass calls read_data, and if that yields three values
    // the bound becomes 3. If the read fails and the count stays 0, the next test, 1 < 1, ends the
    // loop.
    for (std::uint32_t i = 0; v != nullptr && i < v->count + (v->loaded ? 0 : 1); ++i) {
        if (!v->loaded) {
            v->read_data();
        }
        // Guards the extra pass: a block that is still empty after read_data has no value 0 to
        // fetch.
        if (i < v->count) {
            out.push_back(v->get_value(i));
        }
    }
    return out;
}

TEST(wavx_histogram, rules_count_the_bins_of_hand_made_samples) {
    struct rule_case {
        int n;
        unsigned sturges, scott, freedman_diaconis;
    };
    // 0 … n-1: sd = sqrt(n(n+1)/12), so Scott's width for n = 100 is 21.88 over a range of 99.
    rule_case const cases[] = {{1, 1, 1, 1}, {8, 4, 2, 2}, {100, 8, 5, 5}, {1000, 11, 10, 10}};
    // The Sturges column agrees with ceil(log2 n) + 1: log2 100 is 6.64, rounded up to 7, plus 1
    // makes 8. Scott's count is range over width rounded up, so 99 / 21.88 = 4.52 gives 5. For n =
    // 8 the deviation is 2.45, the width 3.5 * 2.45 / 2 = 4.29, and 7 / 4.29 = 1.63 gives 2.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.n);
        context_histogram h("h", "");
        h.add_data(doubles(range(c.n), "Values"));
        EXPECT_EQ(h.get_number_of_sturges_bins(), c.sturges);
        EXPECT_EQ(h.get_number_of_scott_bins(), c.scott);
        EXPECT_EQ(h.get_number_of_freedman_diaconis_bins(), c.freedman_diaconis);
        // Without "BinMethod" the rule is Scott's, and the count is stored as "Bins".
        EXPECT_EQ(h.get_number_of_bins(), c.scott);
        // The second pair of parentheses keeps the comma between the template arguments from
        // splitting the macro's argument.
        EXPECT_EQ((h.prop_get_val<std::uint32_t, prop::prop_uint>("Bins")), c.scott);
    }
    context_histogram empty("e", "");
    EXPECT_EQ(empty.get_number_of_sturges_bins(), 0U);
    EXPECT_EQ(empty.get_number_of_scott_bins(), 0U);
    // The user rule does not look at the sample, so it gives its default even with no "Values"
    // block, while the default Scott rule gives 0.
    EXPECT_EQ(empty.get_number_of_user_bins(), 15U);
    EXPECT_EQ(empty.get_number_of_bins(), 0U); // stored even when 0
    EXPECT_TRUE((empty.properties.count("Bins") == 1));
    empty.rebin_values();
    EXPECT_EQ(empty.data_items.count("Bin Values"), 0U);
    // A block that is present but empty is a separate case from a missing one: there are no
    // quartiles to pick and no count to divide the mean by, and the results must still be 0.
    empty.add_data(doubles({}, "Values"));
    EXPECT_EQ(empty.get_number_of_freedman_diaconis_bins(), 0U);
    empty.rebin_values();
    EXPECT_EQ(empty.data_items.count("Bin Values"), 0U);
    EXPECT_EQ(empty.get_mean(), 0.0);
}

TEST(wavx_histogram, bins_reopen_with_their_values_in_every_form) {
    // Negative numbers in the three settings tell the write step below to leave the property out
    // or to store it with another type. Counts, starts and stops run in parallel, one entry per
    // bin.
    struct bin_case {
        std::vector<double> values;
        int method;     // -1: absent
        int user_bins;  // -1: absent, -2: a string property
        int convention; // -1: absent
        std::vector<double> counts, starts, stops;
        char const* why;
    };
    // Five values 0..4 in two bins have width 4 / 2 = 2, so only the value 2 lies on the inner
    // edge and the convention decides its bin. The outer ends stay counted either way: left-closed
    // 0..9 keeps 9 in the last bin (3, 3, 4), right-closed keeps 0 in the first (4, 3, 3). A
    // constant sample is widened by a factor of 0.999 and 1.001, which for -2 puts the start,
    // -1.998, above the stop, -2.002.
    bin_case const cases[] = {
        {range(5), 0, 2, -1, {2, 3}, {0, 2}, {2, 4}, "left-closed: 2 moves up"},
        {range(5), 0, 2, 2, {3, 2}, {0, 2}, {2, 4}, "right-closed: 2 stays"},
        {range(5), 0, 2, 3, {0, 5}, {0, 2}, {2, 4}, "another convention: all in the last"},
        {range(10), 0, 3, 1, {3, 3, 4}, {0, 3, 6}, {3, 6, 9}, "0..9 in 3, left-closed"},
        {range(10), 0, 3, 2, {4, 3, 3}, {0, 3, 6}, {3, 6, 9}, "0..9 in 3, right-closed"},
        {{2, 2, 2}, 1, -1, -1, {3}, {1.998}, {2.002}, "constant: one widened bin"},
        {{-2, -2}, 1, -1, -1, {2}, {-1.998}, {-2.002}, "negative constant: start above stop"},
        {range(5), 0, 0, -1, {5}, {0}, {4}, "UserBins 0 bins into one"},
        {range(5), 0, -2, -1, {5}, {0}, {4}, "UserBins of another type: one bin"},
        {range(5), 7, 1, -1, {5}, {0}, {4}, "an unknown method is the user rule"},
    };
    for (auto const& form : forms) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(form.label) + ": " + c.why);
            scratch dir;
            std::string const path = dir.path("h.wavx");
            {
                // This inner scope ends the writing object before the same path is opened for
                // reading; there is no explicit close here.
                wavxfile f(path, form.format, form.compress);
                auto* h = dynamic_cast<context_histogram*>(f.obtain_context("histogram", "h", ""));
                ASSERT_NE(h, nullptr);
                h->add_data(doubles(c.values, "Values"));
                if (c.method >= 0) {
                    h->prop_set_val<std::int32_t, prop::prop_int>("BinMethod", c.method);
                }
                if (c.user_bins >= 0) {
                    h->prop_set_val<std::uint32_t, prop::prop_uint>(
                        "UserBins", static_cast<std::uint32_t>(c.user_bins));
                } else if (c.user_bins == -2) {
                    // The text "4" must not be parsed as a count: the expected result is one bin,
                    // not four.
                    h->prop_set_val<std::string, prop::prop_string>("UserBins", "4");
                }
                if (c.convention >= 0) {
                    h->prop_set_val<std::int32_t, prop::prop_int>("Endpoint Convention",
                                                                  c.convention);
                }
                // The properties were stored directly and not through set_bin_method or
                // set_num_bins, so the bins are asked for here, once the settings are in place.
                h->rebin_values();
                // Commit comes before free_data, because the values have to reach the file while
                // they are still in memory.
                h->commit();
                h->free_data();
            }
            wavxfile f(path, wavxfile::access_read_only);
            ASSERT_TRUE(f.good) << f.error_text;
            auto* h = dynamic_cast<context_histogram*>(f.contexts.at("h"));
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(values_of(*h, "Values"), c.values);
            EXPECT_EQ(values_of(*h, "Bin Values"), c.counts);
            std::vector<double> const starts = values_of(*h, "Bin Start Values");
            std::vector<double> const stops = values_of(*h, "Bin Stop Values");
            // Sizes are asserted first because the loop indexes both vectors and the expected ones
            // with the same i.
            ASSERT_EQ(starts.size(), c.starts.size());
            ASSERT_EQ(stops.size(), c.stops.size());
            for (std::size_t i = 0; i < starts.size(); ++i) {
                EXPECT_NEAR(starts[i], c.starts[i], 1e-9);
                EXPECT_NEAR(stops[i], c.stops[i], 1e-9);
            }
        }
    }
}

TEST(wavx_histogram, counts_of_every_rule_sum_to_the_sample_and_setters_rebin_on_change) {
    context_histogram h("h", "");
    h.add_data(doubles(range(100), "Values"));
    // The list starts with a method other than the default, Scott. A setter rebins only on a
    // change, so starting with Scott would leave no "Bin Values" for the first pass to read.
    for (auto method : {context_histogram::sturges, context_histogram::scott,
                        context_histogram::freedman_diaconis, context_histogram::user}) {
        SCOPED_TRACE(method);
        h.set_bin_method(method);
        std::vector<double> const counts = values_of(h, "Bin Values");
        EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0.0), 100.0);
        EXPECT_EQ(counts.size(), h.get_number_of_bins());
    }
    // The user rule's default is 15; a new count rebins, the stored one does nothing.
    EXPECT_EQ(values_of(h, "Bin Values").size(), 15U);
    // Four bins over 0..99 are 24.75 wide, with inner edges 24.75, 49.5 and 74.25. No whole number
    // lies on an edge, so each bin gets 25 values and the change to right-closed below moves none.
    h.set_num_bins(4);
    EXPECT_EQ(values_of(h, "Bin Values"), (std::vector<double>{25, 25, 25, 25}));
    h.set_endpoint_convention(context_histogram::right_closed);
    EXPECT_EQ(values_of(h, "Bin Values"), (std::vector<double>{25, 25, 25, 25}));
    EXPECT_NEAR(h.get_mean(), 49.5, 1e-12);
    EXPECT_NEAR(h.get_median(), 49.5, 1e-12);
    // n(n+1)/12 is the sample variance of 0..n-1, with n-1 as divisor: 10100 / 12 = 841.67, so the
    // deviation is about 29.01 and the mean plus two of them about 107.52.
    EXPECT_NEAR(h.get_stddev(), std::sqrt(100.0 * 101.0 / 12.0), 1e-12);
    EXPECT_NEAR(h.get_sigma(2), 49.5 + 2 * std::sqrt(100.0 * 101.0 / 12.0), 1e-12);
    EXPECT_EQ(h.get_min_value(), 0.0);
    EXPECT_EQ(h.get_max_value(), 99.0);

    // Scott is the default: setting it on a fresh histogram does not rebin.
    context_histogram fresh("f", "");
    fresh.add_data(doubles(range(10), "Values"));
    fresh.set_bin_method(context_histogram::scott);
    EXPECT_EQ(fresh.data_items.count("Bin Values"), 0U);
    fresh.set_num_bins(15); // the "Bins" read when absent
    EXPECT_EQ(fresh.properties.count("UserBins"), 0U);
    // The bound setters store their properties without making bins, and bound_both is stored as 3.
    fresh.set_bound_type(context_histogram::bound_both);
    fresh.set_lower_bound(-1);
    fresh.set_upper_bound(1);
    EXPECT_EQ(fresh.data_items.count("Bin Values"), 0U);
    EXPECT_EQ((fresh.prop_get_val<std::int32_t, prop::prop_int>("Bounds")), 3);
}

TEST(wavx_histogram, absurd_counts_are_bounded) {
    // A tiny interquartile range beside an outlier: the width rule saturates instead of
    // converting a count beyond the integer range, and the bins made are bounded.
    context_histogram h("h", "");
    // The interquartile range is a few 1e-300 and the span 1e300, so span over width is beyond
    // what a double can hold. The count must stop at 2^32 - 1, the largest 32-bit value.
    h.add_data(doubles({0, 1e-300, 2e-300, 3e-300, 4e-300, 5e-300, 6e-300, 1e300}, "Values"));
    EXPECT_EQ(h.get_number_of_freedman_diaconis_bins(), 4294967295U);
    h.set_bin_method(context_histogram::freedman_diaconis);
    std::vector<double> counts = values_of(h, "Bin Values");
    // The bins made stop at 2^20 = 1048576. Each is then about 9.5e293 wide, so the seven tiny
    // values share the first bin and the outlier falls in the last.
    EXPECT_EQ(counts.size(), 1U << 20);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0.0), 8.0);
    EXPECT_EQ(counts.front(), 7.0);
    EXPECT_EQ(counts.back(), 1.0);
    // A crafted "UserBins" of four billion.
    context_histogram user("u", "");
    user.add_data(doubles(range(10), "Values"));
    user.prop_set_val<std::int32_t, prop::prop_int>("BinMethod", 0);
    // The number still fits the 32-bit property. Unbounded, one block of that many doubles would
    // take 32 GB.
    user.prop_set_val<std::uint32_t, prop::prop_uint>("UserBins", 4000000000U);
    user.rebin_values();
    counts = values_of(user, "Bin Values");
    EXPECT_EQ(counts.size(), 1U << 20);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0.0), 10.0);
    // "Bins" keeps the count asked for, not the count made, so it cannot serve as the length of
    // "Bin Values" here.
    EXPECT_EQ((user.prop_get_val<std::uint32_t, prop::prop_uint>("Bins")), 4000000000U);
}

TEST(wavx_histogram, print_lists_the_four_blocks) {
    context_histogram h("h", "title");
    h.add_data(doubles({1, 2}, "Values"));
    std::string const out = printed([&] { h.debug("  "); });
    // rfind with position 0 matches only at the very start, so this checks that the output begins
    // with the heading.
    EXPECT_EQ(out.rfind("  Context histogram [h] - title\n", 0), 0U) << out;
    EXPECT_NE(out.find("  No data: Bin Values\n"), std::string::npos) << out;
    EXPECT_LT(out.find("Bin Start Values"), out.find("Bin Stop Values"));
}

struct fit_case {
    std::vector<double> x, y;
    // Two end points laid flat as x0, y0, x1, y1: {1, 3, 3, 7} runs from (1, 3) to (3, 7).
    std::vector<double> line;
    char const* equation;
};

TEST(wavx_scatter, line_of_best_fit_is_clipped_to_the_box_and_reopens_as_its_equation) {
    // In the third case the slope is 1.5 and the intercept -0.5. At x = 0 the line would be below
    // the smallest y, so it starts where it meets y = 0, at x = 1/3, and ends at (2, 2.5). The
    // fourth falls and is cut at its right end, at x = 5/3. The fifth shows that the equation
    // keeps two significant digits: 10.8 prints as 11 and 1234.5 as 1.2e+03.
    fit_case const cases[] = {
        {{1, 2, 3}, {3, 5, 7}, {1, 3, 3, 7}, "f(x) = 2x + 1"},
        {{0, 1, 2}, {1, 3, 5}, {0, 1, 2, 5}, "f(x) = 2x + 1"},
        {{0, 1, 2}, {0, 0, 3}, {1.0 / 3, 0, 2, 2.5}, "f(x) = 1.5x + -0.5"},
        {{0, 1, 2}, {3, 0, 0}, {0, 2.5, 5.0 / 3, 0}, "f(x) = -1.5x + 2.5"},
        {{0, 1, 2}, {1234.5, 1245.3, 1256.1}, {0, 1234.5, 2, 1256.1}, "f(x) = 11x + 1.2e+03"},
    };
    for (auto const& form : forms) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(form.label) + ": " + c.equation);
            scratch dir;
            std::string const path = dir.path("s.wavx");
            {
                wavxfile f(path, form.format, form.compress);
                auto* s =
                    dynamic_cast<context_scatter_plot*>(f.obtain_context("scatter plot", "s", ""));
                ASSERT_NE(s, nullptr);
                s->set_x_values(doubles(c.x));
                s->set_y_values(doubles(c.y));
                // The block takes as many entries as there are x values, three in these cases, so
                // the 4 is not copied. A longer case would need a longer array.
                std::int32_t runs[] = {1, 2, 3, 4};
                auto* run_block = new wavxapi::data_vector_int(
                    static_cast<std::uint32_t>(c.x.size()), runs, data::method_copy);
                run_block->name = "Run Values";
                s->add_data(run_block);
                std::vector<std::string> hovers(c.x.size(), "run");
                hovers[0] = "first point";
                auto* hover_block = new wavxapi::data_vector_string(
                    static_cast<std::uint32_t>(hovers.size()), hovers.data(), data::method_copy);
                hover_block->name = "Hover Values";
                s->add_data(hover_block);
                // The fit has to run before commit, since it sets the equation property that the
                // reopened file is expected to hold.
                data_vector_double* line = s->get_line_of_best_fit();
                ASSERT_NE(line, nullptr);
                EXPECT_EQ(s->get_line_of_best_fit(), line); // cached
                s->commit();
                s->free_data();
            }
            std::string const bytes = wavx_test::read_file(path);
            // The capital "Of" tells the block's name apart from the equation property, which is
            // saved.
            EXPECT_EQ(bytes.find("Line Of Best Fit\""), std::string::npos); // never saved
            wavxfile f(path, wavxfile::access_read_only);
            ASSERT_TRUE(f.good) << f.error_text;
            auto* s = dynamic_cast<context_scatter_plot*>(f.contexts.at("s"));
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->data_items.count("Line Of Best Fit"), 0U);
            // Read before the line is fitted again below, so the text can only come from the file.
            EXPECT_EQ(s->get_prop_string("Line of Best Fit Equation"), c.equation);
            EXPECT_EQ(values_of(*s, "X Values"), c.x);
            EXPECT_EQ(values_of(*s, "Y Values"), c.y);
            EXPECT_EQ(s->get_num_points(), c.x.size());
            auto* runs = dynamic_cast<wavxapi::data_vector_int*>(s->data_items.at("Run Values"));
            ASSERT_NE(runs, nullptr);
            // There is no read_data call before this, so get_value itself has to load the block.
            EXPECT_EQ(runs->get_value(2), 3);
            auto* hovers =
                dynamic_cast<wavxapi::data_vector_string*>(s->data_items.at("Hover Values"));
            ASSERT_NE(hovers, nullptr);
            EXPECT_EQ(hovers->get_value(0), "first point");
            // The line is fitted again from the stored values. The rounded equation could not give
            // it: 11 * 2 + 1200 is 1222, not 1256.1.
            data_vector_double* fitted = s->get_line_of_best_fit();
            ASSERT_NE(fitted, nullptr);
            for (std::uint32_t i = 0; i < 4; ++i) {
                EXPECT_NEAR(fitted->get_value(i), c.line[i], 1e-6) << i; // text keeps 8 digits
            }
            EXPECT_FALSE(fitted->write_flag);
        }
    }
}

TEST(wavx_scatter, missing_blocks_and_short_y_and_a_refit_after_new_values) {
    context_scatter_plot s("s", "");
    EXPECT_EQ(s.get_line_of_best_fit(), nullptr);
    EXPECT_EQ(s.get_num_points(), 0U);
    EXPECT_EQ(s.get_mean_x(), 0.0);
    EXPECT_EQ(s.get_sigma_y(1), 0.0);
    s.set_x_values(doubles({0, 1, 2}));
    EXPECT_EQ(s.get_num_points(), 0U); // no "Y Values" yet
    s.set_y_values(doubles({1, 3}));   // the third y counts as 0 in the fit
    // The number of points follows the x values, even though only two y values exist.
    EXPECT_EQ(s.get_num_points(), 3U);
    data_vector_double* first = s.get_line_of_best_fit();
    ASSERT_NE(first, nullptr);
    // With y taken as 1, 3, 0 the mean is 4/3 and the slope (0 - 1) / 2 = -0.5, so the intercept
    // is 4/3 + 0.5 = 1.83, printed as 1.8.
    EXPECT_EQ(s.get_prop_string("Line of Best Fit Equation"), "f(x) = -0.5x + 1.8");
    std::string const out = printed([&] { s.debug("    "); });
    EXPECT_EQ(out.find("No data: Line Of Best Fit"), std::string::npos);
    // New values must drop the cached line from data_items; otherwise the next call would return
    // the fit of the old ones.
    s.set_y_values(doubles({1, 3, 5}));
    EXPECT_EQ(s.data_items.count("Line Of Best Fit"), 0U);
    std::string const without = printed([&] { s.debug("    "); });
    // The searched text starts right after a line break, so this message is expected without the
    // indent that was passed to debug.
    EXPECT_NE(without.find("\nNo data: Line Of Best Fit\n"), std::string::npos) << without;
    EXPECT_EQ(without.rfind("    Context scatter plot [s] - \n", 0), 0U) << without;
    data_vector_double* second = s.get_line_of_best_fit();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(s.get_prop_string("Line of Best Fit Equation"), "f(x) = 2x + 1");
    // The squared distances of 1, 3, 5 from their mean add up to 8, and 8 / 2 = 4 gives a
    // deviation of 2. For x the mean and the deviation are both 1, so one deviation below the mean
    // is 0.
    EXPECT_NEAR(s.get_stddev_y(), 2.0, 1e-12);
    EXPECT_NEAR(s.get_sigma_x(-1), 0.0, 1e-12);
}

} // namespace
