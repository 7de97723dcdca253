// The transient context: thinning by band and by deviation, resampling (and the grids it
// refuses), sums over referred waveforms that are never saved and end on loops, the data
// table, and waveforms read back exactly through files in all three forms.
#include "wavx_test_support.h"

#include "wavxapi/context_table.h"
#include "wavxapi/context_transient.h"
#include "wavxapi/data_vector.h"
#include "wavxapi/utils.h"
#include "wavxapi/wavxfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

using wavx_test::forms;
using wavx_test::printed;
using wavx_test::scratch;
using wavxapi::context;
using wavxapi::context_transient;
using wavxapi::data;
using wavxapi::data_vector_double;
using wavxapi::wavxfile;

data* doubles(std::vector<double> v) {
    return new data_vector_double(static_cast<std::uint32_t>(v.size()), v.data(),
                                  data::method_copy);
}

std::vector<double> values_of(data* block) {
    auto* v = dynamic_cast<data_vector_double*>(block);
    EXPECT_NE(v, nullptr);
    std::vector<double> out;
    if (v != nullptr && !v->loaded) {
        v->read_data();
    }
    for (std::uint32_t i = 0; v != nullptr && i < v->count; ++i) {
        out.push_back(v->values[i]);
    }
    return out;
}

void fill(context_transient& c, std::vector<double> t, std::vector<double> y) {
    c.set_times(doubles(std::move(t)));
    c.set_values(doubles(std::move(y)));
}

TEST(wavx_transient, thinning_rules) {
    struct thin_case {
        char const* mode;
        double tol, reltol;
        std::vector<double> y;
        std::vector<double> kept_times;
        char const* why;
    };
    thin_case const cases[] = {
        {"abstol",
         0.5,
         0,
         {0, 0.1, 0.2, 2, 2.1, 2.2},
         {0, 2, 3, 5},
         "a jump keeps the point before"},
        {"abstol", 0, 0.1, {1, 1.05, 1.2, 1.25}, {0, 1, 2, 3}, "relative band"},
        {"abstol", 1, 0, {4, 4, 4, 4, 4}, {0, 4}, "constant: first and last"},
        {"Abstol", 1, 0, {4, 4, 4}, {0, 1, 2}, "the mode's case counts"},
        {"abstol", 1, 0, {4}, {0}, "one point"},
        {"deviation", 0.01, 0, {0, 1, 2, 3, 4}, {0, 4}, "a straight line keeps its ends"},
        {"deviation", 0.01, 0, {0, 1, 0, 1, 0}, {0, 1, 2, 3, 4}, "a zigzag keeps every point"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        context_transient tran("t", "");
        std::vector<double> t;
        for (std::size_t i = 0; i < c.y.size(); ++i) {
            t.push_back(static_cast<double>(i));
        }
        fill(tran, t, c.y);
        tran.data_items.at("Times")->set_clean();
        tran.filter_data(c.mode, c.tol, c.reltol);
        EXPECT_EQ(values_of(tran.get_times()), c.kept_times);
        EXPECT_EQ(tran.get_num_points(), c.kept_times.size());
        EXPECT_FALSE(tran.data_items.at("Times")->is_dirty()); // thinning marks nothing dirty
    }
    // Blocks of another type, or of two types, stay as they are.
    context_transient mixed("m", "");
    float ft[] = {0, 1, 2};
    mixed.set_times(new wavxapi::data_vector_float(3, ft, data::method_copy));
    mixed.set_values(doubles({0, 0, 0}));
    mixed.filter_data("abstol", 1, 0);
    mixed.interpolate_data(marl::interp_linear, 0, 2, 0.5);
    EXPECT_EQ(dynamic_cast<wavxapi::data_vector_float*>(mixed.get_times())->count, 3u);
}

TEST(wavx_transient, resampling_and_the_grids_it_refuses) {
    struct grid_case {
        int kind;
        double start, stop, step;
        std::size_t points;
        char const* why;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    grid_case const cases[] = {
        {marl::interp_linear, 0, 3, 0.5, 7, "0 ... 3 by 0.5"},
        {marl::interp_lagrange, 0, 3, 0.5, 7, "Lagrange on the same grid"},
        {marl::interp_linear, 0, 3, 0, 4, "a zero step changes nothing"},
        {marl::interp_linear, 0, 3, -0.5, 4, "a negative step changes nothing"},
        {marl::interp_linear, 0, 3, nan, 4, "a NaN step changes nothing"},
        {marl::interp_linear, 0, 1e30, 1e-30, 4, "too many points change nothing"},
        {5, 0, 3, 0.5, 0, "another kind empties the waveform"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        context_transient tran("t", "");
        fill(tran, {0, 1, 2, 3}, {0, 10, 20, 30});
        tran.data_items.at("Times")->set_clean();
        tran.interpolate_data(static_cast<marl::et_interp_type>(c.kind), c.start, c.stop, c.step);
        std::vector<double> const t = values_of(tran.get_times());
        std::vector<double> const y = values_of(tran.get_values());
        EXPECT_EQ(t.size(), c.points);
        if (c.points == 7) {
            EXPECT_TRUE(tran.data_items.at("Times")->is_dirty());
            for (std::size_t i = 0; i < 7; ++i) {
                EXPECT_DOUBLE_EQ(t[i], 0.5 * static_cast<double>(i));
                EXPECT_NEAR(y[i], 5.0 * static_cast<double>(i), 1e-12);
            }
        } else if (c.points == 4) {
            EXPECT_FALSE(tran.data_items.at("Times")->is_dirty());
        }
    }
}

TEST(wavx_transient, sums_are_made_on_request_and_never_saved) {
    for (auto const& form : forms) {
        SCOPED_TRACE(form.label);
        scratch dir;
        std::string const path = dir.path("sum.wavx");
        {
            wavxfile f(path, form.format, form.compress);
            auto* a = dynamic_cast<context_transient*>(f.obtain_context("transient", "a", ""));
            auto* b = dynamic_cast<context_transient*>(f.obtain_context("transient", "b", ""));
            fill(*a, {0, 1, 2}, {1, 1, 1});
            fill(*b, {0.5, 1.5, 2.5, 3.5}, {2, 2, 2, 2});
            auto* sum = dynamic_cast<context_transient*>(f.obtain_context("transient", "sum", ""));
            sum->add_sum_reference(a);
            sum->add_sum_reference(b);
            EXPECT_EQ(sum->get_num_points(), 5u);
            EXPECT_EQ(values_of(sum->get_values()), (std::vector<double>{1, 3, 3, 3, 3}));
            EXPECT_EQ(values_of(sum->get_times()), (std::vector<double>{0, 0.5, 1, 1.5, 2}));
            // Freed, a sum (which has no record) is made again.
            sum->free_data();
            EXPECT_EQ(values_of(sum->get_values()), (std::vector<double>{1, 3, 3, 3, 3}));
        }
        wavxfile f(path, wavxfile::access_read_only);
        ASSERT_TRUE(f.good) << f.error_text;
        auto* sum = dynamic_cast<context_transient*>(f.contexts.at("sum"));
        ASSERT_NE(sum, nullptr);
        EXPECT_EQ(sum->data_items.count("Times"), 0u);
        EXPECT_EQ(sum->data_items.count("Values"), 0u);
        EXPECT_EQ(values_of(sum->get_values()), (std::vector<double>{1, 3, 3, 3, 3}));
        EXPECT_EQ(sum->contexts.at("Sum References")->contexts.size(), 2u);
    }
}

TEST(wavx_transient, sum_loops_end_without_a_waveform) {
    wavxfile f;
    auto* a = dynamic_cast<context_transient*>(f.obtain_context("transient", "a", ""));
    auto* b = dynamic_cast<context_transient*>(f.obtain_context("transient", "b", ""));
    auto* c = dynamic_cast<context_transient*>(f.obtain_context("transient", "c", ""));
    a->add_sum_reference(b);
    b->add_sum_reference(a);
    a->add_sum_reference(a);
    EXPECT_EQ(a->get_times(), nullptr);
    EXPECT_EQ(a->get_num_points(), 0u);
    // A loop beside a real waveform: the waveform is summed, the loop skipped.
    fill(*c, {0, 1}, {5, 6});
    b->add_sum_reference(c);
    EXPECT_EQ(values_of(a->get_values()), (std::vector<double>{5, 6}));
}

// A chain of sums deeper than any writer makes (as a hostile file could hold) ends.
TEST(wavx_transient, a_deep_chain_of_sums_ends) {
    wavxfile f;
    auto* last = dynamic_cast<context_transient*>(f.obtain_context("transient", "t0", ""));
    fill(*last, {0, 1}, {1, 1});
    for (int k = 1; k <= 2000; ++k) {
        auto* next = dynamic_cast<context_transient*>(
            f.obtain_context("transient", "t" + std::to_string(k), ""));
        next->add_sum_reference(last);
        last = next;
    }
    EXPECT_EQ(last->get_times(), nullptr);
    auto* near = dynamic_cast<context_transient*>(f.contexts.at("t100"));
    EXPECT_EQ(values_of(near->get_values()), (std::vector<double>{1, 1}));
}

TEST(wavx_transient, data_table_of_times_and_values) {
    context_transient tran("t", "");
    float t[] = {0, 1e-3f, 2e-3f};
    float y[] = {1, 2.5f, -3};
    tran.set_times(new wavxapi::data_vector_float(3, t, data::method_copy));
    tran.set_values(new wavxapi::data_vector_float(3, y, data::method_copy));
    wavxapi::context_table* table = tran.get_data_table();
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(table->write_flag);
    EXPECT_EQ(table->get_num_rows(), 3u);
    EXPECT_EQ(table->get_col_header(0), "Time");
    EXPECT_EQ(table->get_col_header(1), "Value");
    EXPECT_EQ(table->get_sort_value(0, 0), "0." + std::string(20, '0'));
    EXPECT_EQ(table->get_display_value(1, 0), wavxapi::get_readable_units(1e-3f));
    EXPECT_EQ(table->get_display_value(2, 1), wavxapi::get_readable_units(-3));
    EXPECT_EQ(table->get_hover_value(1, 1), wavxapi::get_readable_units(2.5));
    EXPECT_EQ(tran.get_data_table(), table);
    // Names held by contexts of other kinds: no table, no sum reference.
    context_transient clash("c", "");
    clash.obtain_context("dc", "Data Table", "");
    clash.obtain_context("dc", "Sum References", "");
    EXPECT_EQ(clash.get_data_table(), nullptr);
    clash.add_sum_reference(&tran);
    EXPECT_TRUE(clash.contexts.at("Sum References")->contexts.empty());
    context_transient empty("e", "");
    EXPECT_EQ(empty.get_data_table()->get_num_rows(), 0u);
    EXPECT_EQ(empty.get_data_table()->get_col_header(1), "Value");
}

TEST(wavx_transient, a_waveform_reads_back_exactly) {
    std::vector<double> t(501);
    std::vector<double> y(501);
    for (std::size_t i = 0; i < t.size(); ++i) {
        t[i] = static_cast<double>(i) * 1e-5;
        y[i] = 1 - std::exp(-t[i] / 1e-3);
    }
    for (auto const& form : forms) {
        SCOPED_TRACE(form.label);
        scratch dir;
        std::string const path = dir.path("rc.wavx");
        {
            wavxfile f(path, form.format, form.compress);
            auto* tran = dynamic_cast<context_transient*>(f.obtain_context("transient", "v", ""));
            fill(*tran, t, y);
            tran->commit();
            tran->free_data();
        }
        wavxfile f(path, wavxfile::access_read_only);
        auto* tran = dynamic_cast<context_transient*>(f.contexts.at("v"));
        ASSERT_NE(tran, nullptr);
        ASSERT_EQ(tran->get_num_points(), 501u);
        std::vector<double> const back = values_of(tran->get_values());
        for (std::size_t i = 0; i < y.size(); ++i) {
            if (form.format == wavxapi::format_binary) {
                EXPECT_EQ(std::memcmp(&back[i], &y[i], sizeof(double)), 0) << i;
            } else {
                EXPECT_NEAR(back[i], y[i], 5e-8 * std::fabs(y[i])) << i;
            }
        }
        EXPECT_NEAR(back[100], 0.63212056, 5e-9);
    }
}

TEST(wavx_transient, print) {
    context_transient tran("t", "title");
    std::string const out = printed([&] { tran.debug("  "); });
    EXPECT_EQ(out.rfind("  Context Transient [t] - title\n", 0), 0u);
    EXPECT_NE(out.find("    tshift:     [0]\n"), std::string::npos);
    EXPECT_NE(out.find("  No data: Times\n  No data: Values\n"), std::string::npos);
}

// Each thread its own file and context: nothing shared but the library's counters.
TEST(wavx_transient, threads_fill_and_thin_their_own_contexts) {
    scratch dir;
    std::vector<std::thread> threads;
    std::vector<std::uint32_t> kept(8, 0);
    for (int k = 0; k < 8; ++k) {
        threads.emplace_back([&, k] {
            wavxfile f(dir.path("t" + std::to_string(k) + ".wavx"), wavxapi::format_binary, true);
            auto* tran = dynamic_cast<context_transient*>(f.obtain_context("transient", "v", ""));
            std::vector<double> t(2000);
            std::vector<double> y(2000);
            for (std::size_t i = 0; i < t.size(); ++i) {
                t[i] = static_cast<double>(i);
                y[i] = i % 100 == 0 ? 1.0 : 0.0;
            }
            fill(*tran, t, y);
            tran->filter_data(k % 2 == 0 ? "abstol" : "deviation", 0.5, 0);
            tran->add_sum_reference(tran->get_unique_id(), tran->get_hierarchy_position());
            kept[static_cast<std::size_t>(k)] = tran->get_num_points();
            tran->commit();
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    for (int k = 0; k < 8; ++k) {
        // 20 spikes, each with its neighbours, and the last point.
        EXPECT_GT(kept[static_cast<std::size_t>(k)], 40u);
        EXPECT_LT(kept[static_cast<std::size_t>(k)], 80u);
        EXPECT_EQ(kept[static_cast<std::size_t>(k)], kept[static_cast<std::size_t>(k % 2)]);
    }
}

} // namespace
