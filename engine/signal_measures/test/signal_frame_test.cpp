// The samples the windowed kinds collect: the signal at a start that falls between points, the
// points inside, the signal at an end that falls between points, and a window that opens at
// the sweep's first point.
#include "voltaic/signal_measures/measure_fsnr.h"
#include "voltaic/signal_measures/measure_tsnr.h"

#include "signal_run.h"

#include <string>
#include <vector>

using namespace signal_test;

namespace {

using samples_t = std::vector<double>;

// The x and y lists of the kind's measure, null when it is not one of the two.
std::pair<samples_t const*, samples_t const*> lists_of(vo::measure_func const* m) {
    if (auto const* t = dynamic_cast<vo::measure_tsnr const*>(m))
        return {&t->x_data, &t->y_data};
    if (auto const* f = dynamic_cast<vo::measure_fsnr const*>(m))
        return {&f->x_data, &f->y_data};
    return {nullptr, nullptr};
}

} // namespace

// The point at which the window opens stands only through the start sample interpolated before
// it. Would catch: the start or end sample missing, taken at the wrong point, or not
// interpolated from the previous point; a point before the window or after it kept; the end
// sample added again when the end lies on a point.
TEST(window_samples, edges_between_points_and_the_first_point) {
    // The signal 10 x at x = 0, 1, 2, 3, 4.
    std::vector<std::pair<double, double>> const ramp{{0, 0}, {1, 10}, {2, 20}, {3, 30}, {4, 40}};
    struct row {
        char const* kind;
        numbers parameters;
        samples_t x;
        samples_t y;
        char const* why;
    };
    std::vector<row> const rows{
        {"tsnr",
         {{"args_fundamental_freq", 1}, {"trigger_on_at", 1.5}, {"trigger_off_at", 3.25}},
         {1.5, 3, 3.25},
         {15, 30, 32.5},
         "both edges between points"},
        {"fsnr",
         {{"trigger_on_at", 1.5}, {"trigger_off_at", 3.25}},
         {1.5, 3, 3.25},
         {15, 30, 32.5},
         "both edges between points"},
        {"tsnr",
         {{"args_fundamental_freq", 1}, {"trigger_off_at", 3}},
         {0, 1, 2, 3},
         {0, 10, 20, 30},
         "opens at the first point, ends on a point"},
        {"fsnr", {}, {0, 1, 2, 3, 4}, {0, 10, 20, 30, 40}, "opens at the first point, no end"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(std::string(r.kind) + ": " + r.why);
        signal_run run(r.kind, r.parameters);
        ASSERT_TRUE(run.save());
        run.feed(ramp);
        auto const [x, y] = lists_of(run.m);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(*x, r.x);
        ASSERT_EQ(y->size(), r.y.size());
        for (std::size_t i = 0; i < r.y.size(); ++i)
            EXPECT_NEAR((*y)[i], r.y[i], 1e-12) << i;
    }
}
