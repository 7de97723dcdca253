// Numbers appended by number_text against what a standard stream prints for them, byte for
// byte, at the default precision and at others, and the stream states the fast path refuses.
#include "voltaic/testing/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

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
