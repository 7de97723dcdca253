// The writers' value text against the C library's "%.15e" and std::to_chars, on tables of the
// values where a short cut would go wrong: the decimal exponent's boundaries, rounding ties and
// the carry into the next power of ten, the ends of the double range and a large random table.
#include "voltaic/csdf_writer/scientific_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

using voltaic::plugin::output::csScientific15Size;
using voltaic::plugin::output::write_scientific_15;

namespace {

std::string ours(double v) {
    char text[csScientific15Size];
    return {text, write_scientific_15(text, v)};
}

std::string printf_text(double v) {
    char text[64];
    int const n = std::snprintf(text, sizeof text, "%.15e", v);
    return {text, static_cast<std::size_t>(n)};
}

std::string to_chars_text(double v) {
    char text[64];
    return {text,
            std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 15).ptr};
}

// Counts the values that differ from either reference, reporting the first few.
int mismatches(std::vector<double> const& values) {
    int bad = 0;
    for (double const v : values) {
        std::string const mine = ours(v);
        std::string const c = printf_text(v);
        std::string const t = to_chars_text(v);
        if (mine != c || mine != t) {
            if (++bad <= 5) {
                ADD_FAILURE() << "bits " << std::hex << std::bit_cast<std::uint64_t>(v) << ": "
                              << mine << " against printf " << c << " and to_chars " << t;
            }
        }
    }
    return bad;
}

double up(double v) {
    return std::nextafter(v, std::numeric_limits<double>::infinity());
}
double down(double v) {
    return std::nextafter(v, -std::numeric_limits<double>::infinity());
}

} // namespace

TEST(scientific_text, special_values_as_the_c_library_writes_them) {
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct row {
        double v;
        char const* text;
        char const* why;
    };
    row const rows[] = {
        {0.0, "0.000000000000000e+00", "zero"},
        {-0.0, "-0.000000000000000e+00", "the sign of a negative zero is kept"},
        {1.0, "1.000000000000000e+00", "a power of ten at exponent 0"},
        {-2.5e-3, "-2.500000000000000e-03", "a negative value with a negative exponent"},
        {9.3, "9.300000000000001e+00", "the double above 9.3: its shortest text would be wrong"},
        {1e100, "1.000000000000000e+100", "three exponent digits"},
        {inf, "inf", "infinity"},
        {-inf, "-inf", "negative infinity"},
        {nan, "nan", "not a number"},
        {-nan, "-nan", "a negative not-a-number keeps its sign"},
        {std::numeric_limits<double>::denorm_min(), "4.940656458412465e-324",
         "the least subnormal"},
        {std::numeric_limits<double>::max(), "1.797693134862316e+308", "the largest double"},
        {0.99999999999999989, "9.999999999999999e-01", "the double below 1 stays below"},
        {1234567890123456.5, "1.234567890123456e+15", "an exact tie rounds to the even digit"},
        {1234567890123457.5, "1.234567890123458e+15", "an exact tie rounds to the even digit, up"},
        {123456789012345.25, "1.234567890123452e+14", "an exact tie below the point, kept even"},
        {123456789012345.75, "1.234567890123458e+14", "an exact tie below the point, up to even"},
        {9007199254740993.0, "9.007199254740992e+15", "2^53: an integer above the sixteenth digit"},
        {1e-12, "1.000000000000000e-12", "the smallest exponent of the integer path"},
        {9.999999999999999e15, "1.000000000000000e+16",
         "this literal reads as 10^16, above the integer path"},
        {1e-11, "9.999999999999999e-12",
         "the double nearest 1e-11 lies below it and rounds up to 10^15 at 10^26"},
        {1e15, "1.000000000000000e+15", "an exact power of ten at the top of the integer path"},
        {9999999999999998.0, "9.999999999999998e+15", "the largest integer path value below 10^16"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(ours(r.v), r.text);
        EXPECT_EQ(ours(r.v), printf_text(r.v));
    }
}

TEST(scientific_text, every_power_of_ten_and_its_neighbours) {
    std::vector<double> values;
    for (int k = -323; k <= 308; ++k) {
        double const p =
            std::strtod(("1e" + std::to_string(k)).c_str(), nullptr); // subnormal at the low end
        for (double const v :
             {p, up(p), down(p), up(up(p)), down(down(p)), 5 * p, up(5 * p), down(5 * p)}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    EXPECT_EQ(mismatches(values), 0);
}

TEST(scientific_text, rounding_ties_and_near_ties) {
    std::mt19937_64 random(20261220);
    std::vector<double> values;
    // D + 0.5 is exact below 2^52: a true tie at the sixteenth digit, and its neighbours.
    std::uniform_int_distribution<std::uint64_t> digits(1'000'000'000'000'000ULL, (1ULL << 52) - 1);
    for (int i = 0; i < 20000; ++i) {
        double const v = static_cast<double>(digits(random)) + 0.5;
        values.insert(values.end(), {v, up(v), down(v), v / 1024, v * 1024, v * 0x1p-60});
    }
    // The doubles nearest to a seventeen-digit decimal ending in 5 at many exponents.
    std::uniform_int_distribution<std::uint64_t> wide(1'000'000'000'000'000ULL,
                                                      9'999'999'999'999'999ULL);
    std::uniform_int_distribution<int> exponent(-40, 40);
    for (int i = 0; i < 20000; ++i) {
        std::string const text =
            std::to_string(wide(random)) + "5e" + std::to_string(exponent(random));
        double const v = std::strtod(text.c_str(), nullptr);
        values.insert(values.end(), {v, up(v), down(v)});
    }
    EXPECT_EQ(mismatches(values), 0);
}

TEST(scientific_text, a_large_random_table) {
    std::mt19937_64 random(42);
    std::vector<double> values;
    // Any bit pattern: every exponent, subnormals, infinities and not-a-numbers included.
    for (int i = 0; i < 200000; ++i) {
        values.push_back(std::bit_cast<double>(random()));
    }
    // The magnitudes a circuit's results have, with random significands.
    std::uniform_real_distribution<double> log_magnitude(-30.0, 30.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 400000; ++i) {
        values.push_back(unit(random) * std::pow(10.0, log_magnitude(random)));
    }
    EXPECT_EQ(mismatches(values), 0);
}

TEST(scientific_text, every_binade_of_the_integer_path_and_beyond) {
    // The integer path guesses the decimal exponent from the binary one and corrects it on
    // the exact integer: random significands in every binade from 2^-45 to 2^56 hit both
    // guesses of each exponent, the hand-over to the other paths at either end included.
    std::mt19937_64 random(7);
    std::vector<double> values;
    for (int binade = -45; binade <= 56; ++binade) {
        for (int i = 0; i < 3000; ++i) {
            std::uint64_t const significand = random() >> 12;
            auto const field = static_cast<std::uint64_t>(binade + 1023);
            double const v = std::bit_cast<double>(field << 52 | significand);
            values.push_back((i & 1) != 0 ? -v : v);
        }
    }
    EXPECT_EQ(mismatches(values), 0);
}
