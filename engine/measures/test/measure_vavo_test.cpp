// The summary measure of a net or a resistor fed sampled values: trapezoid means from the
// first point on, extremes with their positions, and the record published at the end.
#include "voltaic/measures/measure_vavo.h"
#include "voltaic/output/events.h"

#include "kind_run.h"

#include <osprey/event/tracker.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kinds_test;

namespace {

// The records published as "output::vavo_results".
class vavo_listener : public osprey::event::tracker {
public:
    vavo_listener() {
        track(vo::events::nsVavoResults.connect(
            [this](osprey::id, vo::output_id const&, vo::vavo_results* r) { seen.push_back(*r); }));
    }
    ~vavo_listener() override { disconnect_all(); }
    std::vector<vo::vavo_results> seen;
};

// A summary of the given type fed (x, y); the record after finalize.
vo::vavo_results summary(int type, std::vector<std::pair<double, double>> const& pts) {
    vo::measure_vavo m;
    m.set_name("vavo node out");
    m.results.name = "out";
    m.results.type = type;
    vavo_listener heard;
    vo::sweep_point last;
    for (auto const& [x, y] : pts) {
        // The signal as the expression would leave it: a plain real cell.
        m.signal_cell.set_double(y);
        last = point_at(x);
        EXPECT_EQ(m.evaluate(last).state, 0);
    }
    EXPECT_EQ(m.finalize(last).state, 0);
    EXPECT_EQ(heard.seen.size(), 1U);
    return heard.seen.empty() ? vo::vavo_results() : heard.seen.front();
}

} // namespace

// v = t at 0, 1, 2: mean 1, mean square (0 + 1)/2 + (1 + 4)/2 = 3 over 2.
TEST(measure_vavo, a_ramp_from_zero) {
    auto const r = summary(vo::vavo_results::evNodeVoltage, {{0, 0}, {1, 1}, {2, 2}});
    EXPECT_DOUBLE_EQ(r.avg, 1.0);
    EXPECT_DOUBLE_EQ(r.rms, std::sqrt(1.5));
    EXPECT_EQ(r.max, 2.0);
    EXPECT_EQ(r.max_at, 2.0);
    EXPECT_EQ(r.min, 0.0);
    EXPECT_EQ(r.min_at, 0.0);
    EXPECT_EQ(r.state, vo::vavo_results::evDone);
}

// A sweep from -1 to 1 counts its points below 0: v = x averages 0 with mean square 1/2, and
// a resistor current from -1 mA to 1 mA splits at its zero crossing.
TEST(measure_vavo, the_window_starts_at_the_first_point) {
    auto const node = summary(vo::vavo_results::evNodeVoltage, {{-1, -1}, {0, 0}, {1, 1}});
    EXPECT_DOUBLE_EQ(node.avg, 0.0);
    EXPECT_DOUBLE_EQ(node.rms, std::sqrt(0.5));
    EXPECT_EQ(node.min, -1.0);
    EXPECT_EQ(node.min_at, -1.0);
    EXPECT_EQ(node.max_at, 1.0);
    auto const resistor =
        summary(vo::vavo_results::evResistorCurrent, {{-1, -1e-3}, {0.5, 0.5e-3}, {1, 1e-3}});
    // The positive part: the triangle from the crossing at 0 to 0.5, then the trapezoid to 1,
    // over the width 2; the negative part the triangle from -1 to 0.
    EXPECT_NEAR(resistor.avgpos, (0.5 * 0.5e-3 / 2 + 0.5 * 1.5e-3 / 2) / 2, 1e-15);
    EXPECT_NEAR(resistor.avgneg, (-1e-3 * 1 / 2) / 2, 1e-15);
}
