// The library's helpers: float narrowing, names, stamps, length-prefixed strings, escapes and
// readable numbers.
#include "wavxapi/utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace {

int count_of(std::string const& text, std::string const& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(wavx_utils, double_to_float_clamps_and_reports_overflow_once) {
    float const largest = std::numeric_limits<float>::max();
    struct row {
        double in;
        float out;
        int overflow_lines;
        char const* why;
    } const rows[] = {
        {0.0, 0.0f, 0, "zero"},
        {std::nan(""), 0.0f, 0, "NaN must not become a float NaN"},
        {1e-40, 0.0f, 0, "a denormal float is never produced"},
        {-1e-40, 0.0f, 0, "negative denormals too"},
        {1e39, largest, 1, "overflow clamps to the largest float"},
        {-1e39, -largest, 1, "negative overflow clamps to its negative"},
        {0.1, 0.1f, 0, "ordinary values are rounded to nearest"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        testing::internal::CaptureStderr();
        float const got = wavxapi::double_to_float(r.in);
        std::string const err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, r.out);
        EXPECT_EQ(count_of(err, "Overflow in float value: truncated to "), r.overflow_lines);
    }
    EXPECT_EQ(wavxapi::double_to_float(-1e39), -3.4028235e+38f);
}

TEST(wavx_utils, format_and_unit_names_are_exact) {
    EXPECT_EQ(wavxapi::map_format_to_type("BINARY"), wavxapi::format_binary);
    EXPECT_EQ(wavxapi::map_format_to_type("binary"), wavxapi::format_text); // exact name only
    EXPECT_EQ(wavxapi::map_format_to_type("TEXT"), wavxapi::format_text);
    EXPECT_EQ(wavxapi::map_type_to_format(0), "TEXT");
    EXPECT_EQ(wavxapi::map_type_to_format(1), "BINARY");
    EXPECT_EQ(wavxapi::map_type_to_format(7), "BINARY");
    EXPECT_EQ(wavxapi::map_id_to_units('V'), "Volts");
    EXPECT_EQ(wavxapi::map_id_to_units('C'), "Coulombs");
    EXPECT_EQ(wavxapi::map_id_to_units('v'), ""); // case matters
}

TEST(wavx_utils, date_is_the_compact_iso_form) {
    std::string const date = wavxapi::get_current_date();
    ASSERT_EQ(date.size(), 15u);
    EXPECT_EQ(date[8], 'T');
    for (std::size_t i = 0; i < date.size(); ++i) {
        if (i != 8) {
            EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;
        }
    }
}

TEST(wavx_utils, length_prefixed_strings_keep_blanks_and_refuse_bad_lengths) {
    struct row {
        char const* text;
        bool ok;
        char const* value;
        char const* why;
    } const rows[] = {
        {"3 a b", true, "a b", "only the first blank after the length separates"},
        {"  0 ", true, "", "leading white space and an empty string"},
        {"5 a\nb\nc", true, "a\nb\nc", "line feeds inside"},
        {"-1 x", false, "", "a negative length"},
        {"10 abc", false, "", "a length beyond the end of the stream"},
        {"99999999999999999999 x", false, "", "a length no integer holds"},
        {"x abc", false, "", "no length at all"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::istringstream in(r.text);
        std::string const got = wavxapi::read_string_from_stream(in);
        EXPECT_EQ(!in.fail(), r.ok);
        EXPECT_EQ(got, r.value);
    }
}

TEST(wavx_utils, escape_slash_doubles_backslashes_before_escaping_slashes) {
    EXPECT_EQ(wavxapi::escape_slash("a/b"), "a\\/b");
    EXPECT_EQ(wavxapi::escape_slash("\\/"), "\\\\\\/"); // three characters more
    EXPECT_EQ(wavxapi::escape_slash("plain"), "plain");
}

TEST(wavx_utils, decimal_texts) {
    EXPECT_EQ(wavxapi::int2string(std::int32_t{-42}), "-42");
    EXPECT_EQ(wavxapi::int2string(std::uint32_t{4294967295u}), "4294967295");
    EXPECT_EQ(wavxapi::to_string(std::int64_t{-9000000000}), "-9000000000");
    EXPECT_EQ(wavxapi::to_string(std::string("a b")), "a b");
}

TEST(wavx_utils, readable_numbers_have_four_digits_and_a_prefix) {
    struct row {
        double value;
        char const* text;
        char const* why;
    } const rows[] = {
        {1234.0, "1.234k", "kilo"},
        {0.001234, "1.234m", "milli"},
        {-0.05678, "-56.78m", "negative, two whole digits"},
        {999.96, "1.000k", "a rounding carry moves to the next prefix"},
        {123.456, "123.5", "no prefix"},
        {2.2e-12, "2.200p", "pico"},
        {1e20, "1.000e+20", "beyond tera: scientific"},
        {0.0, "0", "zero"},
        {std::numeric_limits<double>::infinity(), "Infinite", "the infinities are words"},
        {-std::numeric_limits<double>::infinity(), "-Infinite", "negative infinity"},
        {std::nan(""), "NaN", "not a number"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(wavxapi::get_readable_units(r.value, 4), r.text);
    }
}

TEST(wavx_utils, text_formats_change_only_notation_and_precision) {
    std::ostringstream out;
    out.setf(std::ios_base::uppercase | std::ios_base::showpoint);
    wavxapi::set_text_format_double(out);
    out << 0.5 << ' ';
    wavxapi::set_text_format_normal(out);
    out << 0.5;
    EXPECT_EQ(out.str(), "5.0000000E-01 0.500");
}

} // namespace
