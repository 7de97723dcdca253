// Waveform summaries: time-weighted means by the trapezoid rule, extremes, the split of a
// resistor current into its positive and negative part, the window states.
#include "voltaic/output/vavo_results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using voltaic::output::vavo_results;

namespace {
// Absolute slack for values that pass through sums and divisions; values stored unchanged, such as
// extremes and their positions, are compared exactly instead.
constexpr double csTol = 1e-14;
}

TEST(vavo, a_single_sample_gives_its_value_as_mean_and_its_magnitude_as_rms) {
    for (double y : {3.0, -2.5}) {
        vavo_results r;
        r.add_node_value(1.0, y);
        // Until this call rms holds the mean square (a lone 0.5 prints as rms=0.25 in
        // printed_form); finalizing takes the root, so -2.5 yields 2.5.
        r.finalize_results();
        EXPECT_NEAR(r.avg, y, csTol);
        EXPECT_NEAR(r.rms, std::fabs(y), csTol);
        EXPECT_EQ(r.state, vavo_results::evDone);
    }
}

TEST(vavo, a_ramp_on_a_net) {
    vavo_results r;
    r.add_node_value(0.0, 0.0);
    r.add_node_value(2.0, 2.0);
    r.finalize_results();
    EXPECT_NEAR(r.avg, 1.0, csTol);
    // The trapezoid of y^2 between the samples: (0 + 4) / 2 = 2.
    EXPECT_NEAR(r.rms, std::sqrt(2.0), csTol);
    EXPECT_EQ(r.max, 2.0);
    EXPECT_EQ(r.max_at, 2.0);
    EXPECT_EQ(r.min, 0.0);
    EXPECT_EQ(r.min_at, 0.0);
}

TEST(vavo, unequal_steps_weigh_by_their_length) {
    // A square wave: 1 on [0, 1], then a jump, -1 on [1.000001, 4]; the mean tends to -0.5.
    vavo_results r;
    r.add_node_value(0.0, 1.0);
    r.add_node_value(1.0, 1.0);
    r.add_node_value(1.000001, -1.0);
    r.add_node_value(4.0, -1.0);
    // The mean is already divided by the elapsed time after each sample, so it can be read before
    // finalizing. The jump adds no area and the last segment adds -2.999999, giving -0.49999975;
    // hence the wider tolerance.
    EXPECT_NEAR(r.avg, (1.0 - 3.0) / 4.0, 1e-6);
    r.finalize_results();
    EXPECT_NEAR(r.rms, 1.0, 1e-12);
}

TEST(vavo, a_resistor_current_crossing_zero_splits_at_the_crossing) {
    vavo_results r;
    r.type = vavo_results::evResistorCurrent;
    // With no interval yet, the first sample itself seeds the part matching its sign, and the
    // other part stays 0.
    r.add_resistor_value(0.0, -1.0);
    EXPECT_EQ(r.avgneg, -1.0);
    EXPECT_EQ(r.avgpos, 0.0);
    // The line crosses zero at 1, leaving triangles of -0.5 and +0.5; each is divided by the full
    // length 2, not by the time spent at its sign.
    r.add_resistor_value(2.0, 1.0);
    EXPECT_NEAR(r.avg, 0.0, csTol);
    EXPECT_NEAR(r.avgneg, -0.25, csTol);
    EXPECT_NEAR(r.avgpos, 0.25, csTol);
    EXPECT_EQ(r.min, std::numeric_limits<double>::max()); // not tracked for resistors
    EXPECT_EQ(r.max, 1.0);

    // Falling through zero the other way.
    vavo_results f;
    // The type is left at its default here: the split comes from calling add_resistor_value.
    f.add_resistor_value(0.0, 3.0);
    f.add_resistor_value(4.0, -1.0); // crossing at 3: +4.5 before, -0.5 after
    EXPECT_NEAR(f.avgpos, 4.5 / 4.0, csTol);
    EXPECT_NEAR(f.avgneg, -0.5 / 4.0, csTol);
    EXPECT_NEAR(f.avg, 1.0, csTol);
}

TEST(vavo, resistor_segments_of_one_sign) {
    vavo_results r;
    r.add_resistor_value(0.0, 1.0);
    r.add_resistor_value(1.0, 3.0); // area 2
    EXPECT_NEAR(r.avgpos, 2.0, csTol);
    EXPECT_NEAR(r.avgneg, 0.0, csTol);
    r.add_resistor_value(2.0, -0.0); // a zero counts as positive: area 1.5
    r.add_resistor_value(3.0, -2.0); // negative segment: area -1
    EXPECT_NEAR(r.avgpos, 3.5 / 3.0, csTol);
    EXPECT_NEAR(r.avgneg, -1.0 / 3.0, csTol);

    vavo_results z;
    z.add_resistor_value(0.0, 0.0);
    EXPECT_EQ(z.avgpos, 0.0);
    EXPECT_EQ(z.avgneg, 0.0);
    EXPECT_EQ(z.state, vavo_results::evAccumulating);
}

TEST(vavo, the_window_bounds_which_samples_count) {
    vavo_results r;
    r.startx = 1.0;
    r.endx = 3.0;
    r.add_node_value(0.5, 100.0); // before the window: ignored entirely
    EXPECT_EQ(r.state, vavo_results::evWaiting);
    EXPECT_EQ(r.max, -std::numeric_limits<double>::max());
    r.add_node_value(1.0, 2.0);
    // Both bounds are inclusive: the sample at startx opens the mean and the one at endx closes
    // it, so the area 4 over a length of 2 gives 2.
    r.add_node_value(3.0, 2.0); // reaches the end: counted, then done
    EXPECT_EQ(r.state, vavo_results::evDone);
    r.add_node_value(4.0, 50.0);
    EXPECT_NEAR(r.avg, 2.0, csTol);
    EXPECT_EQ(r.max, 2.0);
}

TEST(vavo, a_finalised_summary_ignores_further_samples) {
    vavo_results r;
    r.add_node_value(0.0, 1.0);
    r.finalize_results();
    r.add_node_value(1.0, 9.0);
    r.add_resistor_value(2.0, 9.0);
    EXPECT_EQ(r.avg, 1.0);
    EXPECT_EQ(r.max, 1.0);
    // Even the previous position stays put, so a late sample leaves no trace in the running state.
    EXPECT_EQ(r.prevx, 0.0);
}

TEST(vavo, a_repeated_first_position_keeps_the_means_finite) {
    vavo_results r;
    r.add_node_value(0.0, 1.0);
    // The elapsed time is still zero here, so dividing the area by it would give NaN; the extremes
    // must take the second value all the same.
    r.add_node_value(0.0, 3.0);
    EXPECT_TRUE(std::isfinite(r.avg));
    EXPECT_TRUE(std::isfinite(r.rms));
    EXPECT_EQ(r.max, 3.0);
}

TEST(vavo, printed_form) {
    vavo_results r;
    r.name = "n1";
    r.add_node_value(0.0, 0.5);
    std::ostringstream os;
    os << r;
    // Printed without finalizing, so state is the accumulating one and rms is still the square
    // 0.25. The default window end is the largest double, shortened by the stream's six digits.
    EXPECT_EQ(os.str(), "vavo_results(name=n1,type=0,state=2,pos=,neg=,rms=0.25,avg=0.5,max=0.5,"
                        "max@=0,min=0.5,min@=0,avgpos=0,avgneg=0,startx=0,endx=1.79769e+308,"
                        "prevrms=0.25,prevx=0,prevy=0.5)");
}
