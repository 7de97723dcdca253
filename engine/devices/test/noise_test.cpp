// Noise sources: small-signal densities against their closed forms (thermal 4kTg, shot 2q|I|,
// flicker KF |I|^AF / f^EF) with their transfer weights, the pink-noise filter stages,
// transient samples whose variance is density / (2 step) times m, and the device calls'
// node positions with the ground sentinel.
#include "device_fixture.h"

#include "voltaic/base/device_input.h"
#include "voltaic/devices/noise_data.h"

#include "voltaic/circuit/results.h"
#include "voltaic/circuit/stamps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace devices_test;
using voltaic::devices::noise_data;

namespace {

// Exercises noise_data directly, then through a cubic device. A point starts with setup, which
// clears the value slots; the source calls then fill a slot by index. In small-signal mode they
// also add density times weight to the total, while in transient mode they yield random samples
// and the flicker states carry over from point to point. The device test adds the mapping from
// node positions to solution entries.
TEST(noise, small_signal_densities_weights_and_totals) {
    noise_data n(2, 2, false);
    ASSERT_EQ(n.white.size(), 2U);
    ASSERT_EQ(n.flicker_out.size(), 2U);
    n.setup(1e-9);
    EXPECT_EQ(n.total, 0.0) << "small signal: the step is no scale";
    n.thermal_noise(1e-3, 300.0, 0.5, 0);
    EXPECT_NEAR(n.white[0], 1.65674712e-23, 1e-31);
    // A negative conductance leaves the slot as it was, so the value is still that of the first
    // call.
    n.thermal_noise(-1e-3, 300.0, 0.5, 0);
    EXPECT_NEAR(n.white[0], 1.65674712e-23, 1e-31) << "g <= 0 adds nothing";
    n.shot_noise(-1e-3, 2.0, 1);
    EXPECT_NEAR(n.white[1], 3.2043836e-22, 1e-30) << "2q|I|";
    n.white_noise(-4e-20, 1.0, 1);
    EXPECT_NEAR(n.white[1], 3.2043836e-22 + 4e-20, 1e-30)
        << "the density's magnitude; two calls add";
    double const f = 1e3;
    // The slot keeps the bare density, while the return value and the total carry the weight of
    // 0.25.
    double const weighted = n.flicker_noise(2e-3, 1e-14, 1.5, f, 1.0, 0.25, 0);
    double const flicker = 1e-14 * std::pow(2e-3, 1.5) / f;
    EXPECT_NEAR(n.flicker[0], flicker, 1e-12 * flicker);
    EXPECT_NEAR(weighted, 0.25 * flicker, 1e-12 * flicker);
    // This overload takes no separate exponent for the current: 4e-3 is divided by 100 squared,
    // which gives 4e-7, again from the magnitude.
    n.flicker_noise(-4e-3, 100.0, 2.0, 1.0, 1);
    EXPECT_NEAR(n.flicker[1], 4e-3 / 1e4, 1e-18);
    // Each term is a density times its weight. The thermal term appears once, since the call with
    // negative g contributed nothing.
    double const total = 0.5 * 1.65674712e-23 + 2.0 * 3.2043836e-22 + 4e-20 + 0.25 * flicker + 4e-7;
    EXPECT_NEAR(n.total, total, 1e-12 * total);
    n.setup(1e-9);
    EXPECT_EQ(n.total, 0.0);
    EXPECT_EQ(n.white_out[0], 0.0);
}

TEST(noise, a_new_point_clears_every_source_of_any_count) {
    // Short lists are cleared by plain stores and long ones by a fill: every count from none
    // to beyond the short forms, in both modes. A transient keeps its filter states.
    for (bool const transient : {false, true}) {
        for (std::uint64_t count = 0; count <= 4; ++count) {
            SCOPED_TRACE(testing::Message() << (transient ? "transient" : "small signal") << ", "
                                            << count << " sources of each kind");
            noise_data n(count, count, transient);
            // A nonzero filler makes a skipped entry visible after setup, and shows in transient
            // mode that the filter states were left alone.
            for (auto* list : {&n.white, &n.flicker, &n.white_out, &n.flicker_out})
                std::fill(list->begin(), list->end(), 3.0);
            n.setup(1e-9);
            EXPECT_EQ(n.white, std::vector<double>(count, 0.0));
            EXPECT_EQ(n.flicker, std::vector<double>(count, 0.0));
            if (transient) {
                // Each flicker source has seven filter states, so the list is seven times as long
                // as the source count.
                EXPECT_EQ(n.flicker_out, std::vector<double>(7 * count, 3.0));
            } else {
                EXPECT_EQ(n.white_out, std::vector<double>(count, 0.0));
                EXPECT_EQ(n.flicker_out, std::vector<double>(count, 0.0));
            }
        }
    }
}

TEST(noise, pink_filter_stages) {
    noise_data n(0, 1, true);
    ASSERT_EQ(n.flicker_out.size(), 7U);
    n.setup(1e-9);
    // One call draws a single normal number, advances all seven stages with it and returns their
    // sum.
    double const p1 = n.flicker_factor(0);
    // From zero states every stage holds gain_k N for the one normal number N.
    double const first = n.flicker_out[0] / noise_data::csPinkGain[0];
    double sum = 0.0;
    for (int k = 0; k < 7; ++k) {
        EXPECT_NEAR(n.flicker_out[static_cast<std::size_t>(k)] / noise_data::csPinkGain[k], first,
                    1e-12 * std::fabs(first));
        sum += noise_data::csPinkGain[k];
    }
    EXPECT_NEAR(p1, first * sum, 1e-12 * std::fabs(p1));
    // A copy is needed because the next call overwrites the states in place.
    std::vector<double> const before(n.flicker_out.begin(), n.flicker_out.end());
    n.setup(1e-9);
    EXPECT_EQ(std::vector<double>(n.flicker_out.begin(), n.flicker_out.end()), before)
        << "states persist";
    static_cast<void>(n.flicker_factor(0));
    // Each stage becomes pole times old state plus gain times N. Solving stage 0 for N gives the
    // number drawn, and the other stages must yield the same one.
    double const second =
        (n.flicker_out[0] - noise_data::csPinkPole[0] * before[0]) / noise_data::csPinkGain[0];
    for (int k = 1; k < 7; ++k) {
        auto const i = static_cast<std::size_t>(k);
        // The subtraction loses digits, and the 1e-3 keeps the tolerance above zero when the drawn
        // number is close to zero.
        EXPECT_NEAR((n.flicker_out[i] - noise_data::csPinkPole[k] * before[i]) /
                        noise_data::csPinkGain[k],
                    second, 1e-9 * (std::fabs(second) + 1e-3));
    }
}

TEST(noise, transient_sample_variance_is_density_over_twice_the_step_times_m) {
    constexpr int csDraws = 20000; // relative deviation of the mean square about 1 %
    double const step = 1e-9;
    double const density = 1.65674712e-23;
    for (double m : {1.0, 4.0}) {
        SCOPED_TRACE(m);
        noise_data n(1, 0, true);
        n.multiplicity = m;
        double squares = 0.0;
        for (int k = 0; k < csDraws; ++k) {
            // Each draw needs its own setup, as for a new time point, so that the slot holds this
            // sample alone.
            n.setup(step);
            double const s = n.thermal_noise(1e-3, 300.0, 0);
            EXPECT_EQ(n.white[0], s) << "the sample is the pair's value slot";
            squares += s * s;
        }
        // For m = 1 this is 1.65674712e-23 / 2e-9, about 8.28e-15; m = 4 gives four times that, so
        // the samples are twice as large. The 6 % tolerance is about six standard deviations of
        // the mean square.
        double const expected = m * density / (2.0 * step);
        EXPECT_NEAR(squares / csDraws, expected, 0.06 * expected);
        n.setup(step);
        EXPECT_EQ(n.thermal_noise(0.0, 300.0, 0), 0.0) << "g = 0: a zero sample";
        // In transient mode total holds the step instead of a sum of densities.
        EXPECT_EQ(n.total, step);
    }
}

class device_noise : public circuit_fixture {};

TEST_F(device_noise, node_positions_weights_and_the_ground_sentinel) {
    cubic_device d;
    d.set_type_name(cubic_device::csType);
    // Noise calls take positions in this list, not node numbers: position 0 is node 1 and position
    // 1 is node 2.
    d.node_indices = {1, 2};
    d.init_noise();
    voltaic::solver::results ac(1, 2);
    // Three entries cover ground and two nodes. Complex values lie as real and imaginary pairs, so
    // node n starts at index 2n.
    ac.size = 3;
    ac.allocate_solution_mem();
    // V(1) = 3 + 4j, V(2) = 1 + 1j.
    ac.solutions[0][2] = 3.0;
    ac.solutions[0][3] = 4.0;
    ac.solutions[0][4] = 1.0;
    ac.solutions[0][5] = 1.0;
    voltaic::devices::device_input input;
    // Setup clears the total before each call, so every expectation below stands for one call
    // alone. Here V(1) - V(2) is 2 + 3j.
    d.setup_noise(input);
    d.white_noise(1.0, 0, 0, 1, ac);
    EXPECT_EQ(d.noise()->total, 4.0 + 9.0) << "|V(1) - V(2)|^2";
    d.setup_noise(input);
    d.white_noise(1.0, 0, 0, voltaic::devices::device::csGroundPosition, ac);
    EXPECT_EQ(d.noise()->total, 25.0) << "|V(1)|^2 against ground";
    d.setup_noise(input);
    d.white_noise(1.0, 0, 0, 1, 0, 1, ac);
    EXPECT_EQ(d.noise()->total, 2.0 * 13.0) << "2 Re((V1 - V2) conj(V1 - V2))";
    d.setup_noise(input);
    // sqrt(1) (V1 - V2) + sqrt(4) e^{j pi} (V1 - V2) = -(V1 - V2): weight 13, density 4kT.
    d.thermal_noise(1.0, 0, 1, 4.0, 0, 1, std::numbers::pi, 300.0, 0, ac);
    EXPECT_NEAR(d.noise()->total, 13.0 * noise_data::csFourK * 300.0,
                1e-12 * 13.0 * noise_data::csFourK * 300.0);
    // The list has two nodes, so position 2 is one past the end; only the sentinel stands for
    // ground.
    EXPECT_THROW(d.white_noise(1.0, 0, 0, 2, ac), std::out_of_range) << "position 2 is no node";

    // Transient: the sentinel reserves a pair to row 0; the correlated form draws nothing.
    voltaic::solver::stamps store;
    // Passing the stamps switches the device to transient noise and reserves its own pair first,
    // which is why the next one is pairs[1].
    d.init_noise(store);
    ASSERT_EQ(d.noise()->pairs.size(), 1U);
    d.stamp_white_noise(store, 0, 0, voltaic::devices::device::csGroundPosition);
    ASSERT_EQ(d.noise()->pairs.size(), 2U);
    EXPECT_EQ(d.noise()->pairs[1]->row1, 1U);
    EXPECT_EQ(d.noise()->pairs[1]->row2, 0U);
    d.setup_noise(input);
    d.thermal_noise(1.0, 0, 1, 4.0, 0, 1, 0.0, 300.0, 0, ac);
    EXPECT_EQ(d.noise()->white[0], 0.0);

    double sum = 1.0;
    cubic_device quiet;
    // The sum starts at 1 so that a call that overwrote it with zero would be noticed.
    quiet.sum_total_noise(sum);
    EXPECT_EQ(sum, 1.0) << "no noise data, nothing added";
}

} // namespace
