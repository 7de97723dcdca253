// Numbers appended by number_text against what a standard stream prints for them, byte for
// byte, at the default precision and at others, and the stream states the fast path refuses.
#include "voltaic/testing/number_text.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace nt = voltaic::number_text;

std::string streamed(double value, std::streamsize precision) {
    std::ostringstream os;
    os.precision(precision);
    os << value;
    return os.str();
}

TEST(number_text, same_bytes_as_a_stream) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    double const values[] = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        1000.0,
        1e-3,
        1e-9,
        1e-5,
        1e-4,
        0.0001234565,
        123456.0,
        999999.0,
        999999.5,
        9999995.0,
        1e6,
        1234567.0,
        1e15,
        1e16,
        1e100,
        1e-100,
        1e300,
        -1e-300,
        5.674683446e-3,
        1.0 / 3.0,
        2.0 / 3.0,
        0.1,
        0.6 + 0.1 * 3.0 / 10000.0,
        123456789012345.0,
        1234567890123456.0,
        0.999999999999999,
        0.9999999999999995,
        9.99999999999999e14,
        9.999999999999995e14,
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        4.9406564584124654e-320,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::epsilon(),
        inf,
        -inf,
        nan,
        -nan,
    };
    for (std::streamsize const precision : {6, 15, 1, 17, 40}) {
        for (double const v : values) {
            std::string text = "x";
            nt::append(text, v, precision);
            EXPECT_EQ(text, "x" + streamed(v, precision)) << "precision " << precision;
        }
    }
}

// What the C library's "%.<precision>g" gives, the text a plain stream prints.
std::string printed(double value, int precision) {
    std::array<char, 512> buffer{};
    int const n = std::snprintf(buffer.data(), buffer.size(), "%.*g", precision, value);
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// Every precision the integer rounding serves (1 to 17) and one past it, on values of every
// magnitude (random bit patterns), on the magnitudes checks print (1e-16 to 1e7), on exact
// decimal ties (odd multiples of a power of one half, which round to the even neighbour) and
// on the neighbours of powers of ten (where the decimal exponent changes).
TEST(number_text, same_bytes_as_the_c_library_at_every_precision) {
    std::mt19937_64 random(20261231);
    std::vector<double> values;
    for (int k = 0; k < 3000; ++k) {
        double const v = std::bit_cast<double>(random());
        values.push_back(std::isfinite(v) ? v : 1.5);
    }
    std::uniform_real_distribution<double> exponent(-16.0, 7.0);
    for (int k = 0; k < 3000; ++k) {
        values.push_back(std::pow(10.0, exponent(random)) * (k % 2 == 0 ? 1.0 : -1.0));
    }
    for (int j = 1; j <= 30; ++j) {
        std::uint64_t const odd[] = {
            0, 1, 2, 7, 12, 62, 499, 4999, 99999, random() >> 20, random() >> 30};
        for (std::uint64_t const a : odd) {
            values.push_back(std::ldexp(static_cast<double>(2 * a + 1), -j));
        }
    }
    for (int e = -20; e <= 20; ++e) {
        double const p = std::pow(10.0, e);
        values.push_back(p);
        values.push_back(std::nextafter(p, 0.0));
        values.push_back(std::nextafter(p, 1e300));
        for (double const nines : {0.9999995, 0.99999995, 0.999999999999999, 0.9999999999999999}) {
            values.push_back(p * nines);
        }
    }
    int mismatches = 0;
    for (int precision = 1; precision <= 18; ++precision) {
        for (double const v : values) {
            std::array<char, nt::csRoom> buffer{};
            char* const end =
                nt::append(buffer.data(), buffer.data() + buffer.size(), v, precision);
            std::string const got(buffer.data(), end);
            std::string const want = printed(v, precision);
            if (got != want && ++mismatches <= 10) {
                ADD_FAILURE() << std::hexfloat << v << " at precision " << precision << ": " << got
                              << " instead of " << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(number_text, plain_stream_states_only) {
    std::ostringstream os;
    EXPECT_TRUE(nt::plain(os));
    os.precision(15);
    EXPECT_TRUE(nt::plain(os));
    struct row {
        char const* what;
        void (*change)(std::ostringstream&);
    };
    row const rows[] = {
        {"fixed", [](std::ostringstream& s) { s << std::fixed; }},
        {"scientific", [](std::ostringstream& s) { s << std::scientific; }},
        {"hexfloat", [](std::ostringstream& s) { s << std::hexfloat; }},
        {"showpos", [](std::ostringstream& s) { s << std::showpos; }},
        {"showpoint", [](std::ostringstream& s) { s << std::showpoint; }},
        {"uppercase", [](std::ostringstream& s) { s << std::uppercase; }},
        {"width", [](std::ostringstream& s) { s << std::setw(12); }},
        {"precision 0", [](std::ostringstream& s) { s.precision(0); }},
        {"precision 41", [](std::ostringstream& s) { s.precision(41); }},
        {"negative precision", [](std::ostringstream& s) { s.precision(-1); }},
    };
    for (row const& r : rows) {
        std::ostringstream s;
        r.change(s);
        EXPECT_FALSE(nt::plain(s)) << r.what;
    }
    // A locale with its own decimal point is not the classic one.
    struct comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    std::ostringstream s;
    s.imbue(std::locale(std::locale::classic(), new comma));
    EXPECT_FALSE(nt::plain(s));
}

} // namespace
