// The frequency alias and the noise weighting tables the noise measures use.
#include "voltaic/smallsignal/freq_alias.h"
#include "voltaic/smallsignal/noise_weight_table.h"

#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using voltaic::output::freq_alias;
using voltaic::output::noise_weight_table;

// Each row gives an input frequency and the fields expected from it. The offset is a whole number
// of sampling periods, and folds counts those periods plus one half when the frequency lies in the
// upper, mirrored half of its period. At fs = 1000, 2700 Hz has offset 2000 and folds 2.5, and its
// alias is 3000 - 2700 = 300 Hz.
TEST(freq_alias, folds_into_the_first_nyquist_band) {
    double const fs = 1000.0;
    struct row {
        double f;
        double alias;
        double offset;
        double folds;
        bool mirrored;
        char const* what;
    };
    row const rows[] = {
        {0.5 * fs, 0.5 * fs, 0.0, 0.0, false, "fs/2 exactly is not folded"},
        {0.3 * fs, 0.3 * fs, 0.0, 0.0, false, "inside the band"},
        {2.5 * fs, 0.5 * fs, 2.0 * fs, 2.0, false, "2.5 fs lands on fs/2"},
        {2.7 * fs, 0.3 * fs, 2.0 * fs, 2.5, true, "2.7 fs is mirrored to 0.3 fs"},
        {1.2 * fs, 0.2 * fs, fs, 1.0, false, "one fold"},
        {0.8 * fs, 0.2 * fs, 0.0, 0.5, true, "mirrored in the first period"},
    };
    for (row const& r : rows) {
        freq_alias const a(r.f, fs);
        EXPECT_DOUBLE_EQ(a.frequency, r.f) << r.what;
        EXPECT_NEAR(a.alias, r.alias, 1e-9) << r.what;
        EXPECT_DOUBLE_EQ(a.offset, r.offset) << r.what;
        EXPECT_DOUBLE_EQ(a.folds, r.folds) << r.what;
        EXPECT_EQ(a.mirrored, r.mirrored) << r.what;
        // The invariant that ties the fields together.
        double const back = a.mirrored ? a.offset + fs - a.alias : a.offset + a.alias;
        // The mirrored branch counts down from the end of the period: 2700 = 2000 + 1000 - 300 and
        // 800 = 0 + 1000 - 200. The plain branch counts up: 1200 = 1000 + 200.
        EXPECT_NEAR(back, r.f, 1e-9) << r.what;
    }
}

// Zero and negative rates mean there is no sampling, so the alias is the input itself. Zero
// matters most here, as a division by the rate would leave infinities or NaN in the fields.
TEST(freq_alias, an_unsampled_or_empty_rate_folds_nothing) {
    for (double const fs : {-1.0, -5.0, 0.0, -0.5}) {
        freq_alias a;
        a.init(12345.0, fs);
        EXPECT_DOUBLE_EQ(a.alias, 12345.0) << fs;
        EXPECT_DOUBLE_EQ(a.offset, 0.0) << fs;
        EXPECT_DOUBLE_EQ(a.folds, 0.0) << fs;
        EXPECT_FALSE(a.mirrored) << fs;
    }
}

TEST(noise_weight_table, codes_zero_to_six_are_valid_and_listed) {
    // The codes just outside both ends are refused; code 0 is valid although it stands for no
    // weighting.
    EXPECT_FALSE(voltaic::output::is_valid_weight_code(-1));
    EXPECT_FALSE(voltaic::output::is_valid_weight_code(7));
    for (int code = 0; code <= 6; ++code)
        EXPECT_TRUE(voltaic::output::is_valid_weight_code(code)) << code;
    // The capture has to exist before the list is printed, since the text is compared whole,
    // including line order and line ends.
    voltaic_test::stdout_capture out;
    voltaic::output::print_valid_weight_codes();
    EXPECT_EQ(out.text(), "Valid weight values are:\n"
                          "  0 (default) for no weighting\n"
                          "  1 for \"Audio A-weighting ANSI S1.4A-1985\"\n"
                          "  2 for \"C-message weighting (CCITT recommendation)\"\n"
                          "  3 for \"Psophometric weighting (CCITT recommendation)\"\n"
                          "  4 for \"old Dravik weighting (combination of A-weighting above 1kHz "
                          "and B-weighting below 1kHz)\"\n"
                          "  5 for \"Dravik multi-media weighting\"\n"
                          "  6 for \"Dravik high performance weighting\"\n");
}

TEST(noise_weight_table, a_weighting_is_unity_at_one_kilohertz_and_follows_ln_f) {
    noise_weight_table t;
    // A negative second argument loads the whole table; a positive one cuts it off at that
    // frequency, as the 1000 Hz case below shows with 21 rows instead of 41.
    t.init(1, -1.0);
    ASSERT_EQ(t.count, 41U);
    EXPECT_EQ(t.mode, 1);
    EXPECT_EQ(t.get_weight_at_freq(1000.0), 1.0);
    EXPECT_NEAR(t.get_weight_at_freq(2500.0), std::pow(10.0, 0.05 * 1.3), 1e-12);
    // Between 1000 and 1250 Hz the dB value moves linearly with ln f from 0 to 0.6.
    double const f = std::sqrt(1000.0 * 1250.0);
    // The geometric mean, about 1118 Hz, is halfway in ln f, so it gets half of 0.6 dB, a factor
    // of about 1.035. Interpolating in f itself would give about 0.28 dB and miss the tolerance.
    EXPECT_NEAR(t.get_weight_at_freq(f), std::pow(10.0, 0.05 * 0.3), 1e-12);
    noise_weight_table low;
    low.init(1, 1000.0);
    EXPECT_EQ(low.count, 21U);
    // Index 20 is the last of the 21 rows, so the row at the limit itself is kept.
    EXPECT_DOUBLE_EQ(low.get_table_freq(20), 1000.0);
}

TEST(noise_weight_table, codes_four_and_six_load_the_tables_of_their_labels) {
    // Below 1 kHz the old weighting is B-weighting: -5.6 dB at 100 Hz; the high-performance
    // table has -28.2 dB flat below 10 Hz.
    noise_weight_table old_weighting;
    old_weighting.init(4, -1.0);
    // Code 1 also has 41 rows, so the count cannot tell the two tables apart; the weight at 100 Hz
    // does, with 10^-0.28, about 0.525.
    EXPECT_EQ(old_weighting.count, 41U);
    EXPECT_NEAR(old_weighting.get_weight_at_freq(100.0), std::pow(10.0, 0.05 * -5.6), 1e-12);
    noise_weight_table high;
    high.init(6, -1.0);
    EXPECT_EQ(high.count, 32U);
    EXPECT_NEAR(high.get_weight_at_freq(5.0), std::pow(10.0, 0.05 * -28.2), 1e-12);
}

TEST(noise_weight_table, flat_ends_hold_their_value_beyond_the_table) {
    noise_weight_table mm;
    mm.init(5, -1.0);
    EXPECT_EQ(mm.count, 45U);
    EXPECT_NEAR(mm.get_weight_at_freq(0.1), std::pow(10.0, 0.05 * -44.2), 1e-12);
    EXPECT_NEAR(mm.get_weight_at_freq(1e6), std::pow(10.0, 0.05 * -40.7), 1e-12);
    noise_weight_table hp;
    hp.init(6, -1.0);
    EXPECT_NEAR(hp.get_weight_at_freq(1e6), std::pow(10.0, 0.05 * -24.7), 1e-12);
    // A frequency of 0 sits at ln f = -500 on the first, flat, segment.
    EXPECT_NEAR(hp.get_weight_at_freq(0.0), std::pow(10.0, 0.05 * -28.2), 1e-12);
}

TEST(noise_weight_table, table_sizes_and_out_of_range_rows) {
    struct row {
        int code;
        unsigned rows;
    };
    for (row const r : {row{1, 41}, row{2, 24}, row{3, 25}, row{4, 41}, row{5, 45}, row{6, 32}}) {
        noise_weight_table t;
        t.init(r.code, -1.0);
        EXPECT_EQ(t.count, r.rows) << r.code;
        // Starting at 1 keeps i - 1 from wrapping round. Strict order matters because two equal
        // neighbours would make an interpolation interval of zero width.
        for (std::uint64_t i = 1; i < t.count; ++i)
            EXPECT_LT(t.get_table_freq(i - 1), t.get_table_freq(i)) << r.code;
    }
    // Code 0 is accepted but loads no rows.
    noise_weight_table none;
    none.init(0, -1.0);
    EXPECT_EQ(none.count, 0U);
    noise_weight_table c;
    c.init(2, -1.0);
    voltaic_test::stdout_capture out;
    // Code 2 has rows 0 to 23, so 24 is the first index past the end. It returns 0.0 and prints a
    // message to standard output instead of reading beyond the array.
    EXPECT_EQ(c.get_table_freq(24), 0.0);
    EXPECT_EQ(out.text(), "*** ERROR *** Out of bounds index in get_table_freq() = 24\n");
}

// The table is filled by hand with weights in dB, and mode 0 interpolates them linearly in f. 200
// Hz is halfway between the rows and gives -10 dB, a factor of 0.316, where ln f would give about
// -7.4 dB. Outside the rows the end values hold: extending the line would put 50 Hz at -25 dB
// instead of -20.
TEST(noise_weight_table, linear_mode_holds_the_end_values) {
    noise_weight_table t;
    t.count = 2;
    t.mode = 0;
    t.frequency = std::make_unique<double[]>(2);
    t.weight = std::make_unique<double[]>(2);
    t.frequency[0] = 100.0;
    t.frequency[1] = 300.0;
    t.weight[0] = -20.0;
    t.weight[1] = 0.0;
    EXPECT_NEAR(t.get_weight_at_freq(50.0), 0.1, 1e-15);
    EXPECT_NEAR(t.get_weight_at_freq(200.0), std::pow(10.0, -0.5), 1e-15);
    EXPECT_NEAR(t.get_weight_at_freq(1000.0), 1.0, 1e-15);
}

} // namespace
