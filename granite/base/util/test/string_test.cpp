/*
 * Tests conversion between text and numbers: reading doubles with scale suffixes and unit words,
 * truncating to 32-bit integers, and printing with scale letters. Many tests walk a table whose
 * rows hold the input, the expected result and often a reason that SCOPED_TRACE adds to a failure.
 * The reader is checked against literals, against std::from_chars, and against itself with a
 * leading blank added. Fixed-point output is compared with the general formatter in the same way,
 * so each pair of routines must keep agreeing when either changes.
 */
#include "granite/util/string.h"

#include <boost/format.hpp>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace gus = granite::util::string;

// Row shared by the to_double and scale_to_double tables; in the latter, text is only the word
// after a number and expected is its factor.
struct number_case {
    char const* text;
    double expected;
    char const* why;
};

TEST(to_double, reads_numbers_with_every_suffix) {
    number_case const cases[] = {
        {"1", 1.0, "plain integer"},
        {"-1.5e-3", -1.5e-3, "sign, fraction and exponent"},
        {"+2", 2.0, "explicit plus sign"},
        {".5", 0.5, "no integer digits"},
        {"5.", 5.0, "no fraction digits"},
        {"  4", 4.0, "leading blanks are skipped as stream extraction does"},
        {"1f", 1e-15, "femto; a library reading hex floats would swallow the f"},
        {"1F", 1e-15, "suffixes ignore case"},
        {"10p", 10e-12, "pico; a library reading hex floats would swallow the p"},
        {"2.5n", 2.5e-9, "nano"},
        {"1u", 1e-6, "micro"},
        {"3m", 3e-3, "milli"},
        {"1M", 1e-3, "capital M is milli as in SPICE, not mega"},
        {"1k", 1e3, "kilo"},
        {"3meg", 3e6, "meg must win over m"},
        {"3MEG", 3e6, "meg in capitals"},
        {"2x", 2e6, "x is mega too"},
        {"1g", 1e9, "giga"},
        {"1t", 1e12, "tera"},
        {"1mil", 25.4e-6, "mil must win over m"},
        {"10pF", 10e-12, "unit letters after the suffix are ignored"},
        {"1kohm", 1e3, "unit word after kilo"},
        {"1megohm", 1e6, "unit word after meg"},
        {"7volt", 7.0, "a word that starts with no suffix scales by 1"},
        {"1e3k", 1e6, "exponent and suffix together"},
        {"0x1", 0.0, "no hexadecimal: 0 followed by the suffix x"},
        {"1d3", 1e3, "the first lower-case d is the exponent letter"},
        {"1D3", 1.0, "an upper-case D stays a (non-scaling) word"},
        {"1e", 1.0, "an exponent letter without digits is a word"},
        {"1nan", 1e-9, "no NaN spelling: 1 followed by the suffix n"},
        {"1inf", 1.0, "no infinity spelling: 1 followed by a plain word"},
        {"10 k", 10e3, "the word may follow after blanks"},
        {"1e-400", 0.0, "underflow reads as zero"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text) + ": " + c.why);
        double const got = gus::to_double(c.text);
        // The margin is relative because multiplying by a factor may round once more. It shrinks
        // to nothing for an expected 0, so "0x1" and "1e-400" must read as exactly 0.
        EXPECT_NEAR(got, c.expected, std::fabs(c.expected) * 1e-15);
    }
}

// Integers of every length up to past a double's exact range, signed and not, with and without
// a suffix: each reads as the correctly rounded value (std::from_chars on the same digits), bit
// for bit, and "-0" keeps its sign. Catches an integer read digit by digit beyond the range
// where that is exact, or a lost sign.
TEST(to_double, integers_read_exactly_as_rounded_at_every_length) {
    // Grows by one digit per round, running 0, 7, 4, 1, 8, 5, 2, 9, 6, 3 and then repeating. The
    // leading zero means that length 19 has 18 significant digits, well past the 2^53 limit (16
    // digits) up to which each integer is exact.
    std::string digits;
    for (int length = 1; length <= 19; ++length) {
        digits += static_cast<char>('0' + (length * 7 + 3) % 10);
        for (std::string const sign : {"", "-", "+"}) {
            for (std::string const suffix : {"", "k"}) {
                std::string const text = sign + digits + suffix;
                SCOPED_TRACE(text);
                double expected = 0.0;
                // std::from_chars accepts a minus but no leading plus, so the plus is left out of
                // the reference text.
                std::string const plain = (sign == "-" ? "-" : "") + digits;
                (void)std::from_chars(plain.data(), plain.data() + plain.size(), expected);
                if (!suffix.empty()) {
                    // The digits are rounded to a double first and scaled afterwards. Reading "k"
                    // as three more digits could round differently in the last bit.
                    expected *= 1e3;
                }
                double const got = gus::to_double(text);
                // Comparing bytes tells -0 from +0, which == treats as equal; the first round,
                // "-0", depends on it.
                EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " " << expected;
            }
        }
    }
    EXPECT_TRUE(std::signbit(gus::to_double("-0")));
    EXPECT_FALSE(std::signbit(gus::to_double("+0")));
    // Fifteen digits stay below 2^53, about 9.007e15, so no rounding takes place.
    EXPECT_EQ(gus::to_double("999999999999999"), 999999999999999.0);
    EXPECT_EQ(gus::to_double("9007199254740993"), 9007199254740992.0) << "2^53 + 1 rounds to even";
}

// A leading blank sends a text past the short reading of plain values ("1k", "-20") into the
// general one; both must give the same double, bit for bit, or both refuse the text. The table
// crosses signs, digit counts around the 15 the short reading takes, and every byte after the
// digits (letters of both cases with the exponent letters among them, a second letter, points,
// signs, digits of an exponent). Catches a letter whose factor differs from the scale table's,
// a lost sign of zero, or a text the short reading takes that the general one reads otherwise.
TEST(to_double, plain_values_read_as_the_general_reading_does) {
    // Tails longer than one character, or with a special role after digits. "me" is an unfinished
    // "meg", "e3" and "d3" are exponents, and "D3" is a plain word.
    std::vector<std::string> tails = {"",   "kk", "meg", "mil", "me", "e3", "d3", "E3",
                                      "D3", ".",  ".5",  "+",   "-",  "k ", "_",  "%"};
    for (int c = 0; c < 256; ++c) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') {
            // The count-and-character form also stores byte 0 as a real one-character tail, which
            // a C string could not carry.
            tails.emplace_back(1, static_cast<char>(c));
        }
    }
    // Counts the texts that both readings accept, so the test cannot pass merely because nearly
    // everything is refused.
    int compared = 0;
    for (std::string const sign : {"", "-", "+"}) {
        // The digit runs straddle the limit with 15, 16 and 17 digits. The last one has 17 digits
        // but a value of 1, which separates counting digits from judging size. The empty run
        // leaves the tail to supply the number, as in ".5".
        for (std::string const digits :
             {"", "0", "1", "7", "10", "123", "999999999999999", "1234567890123456",
              "12345678901234567", "00000000000000001"}) {
            for (auto const& tail : tails) {
                std::string const text = sign + digits + tail;
                SCOPED_TRACE("'" + text + "'");
                double general = 0.0;
                bool general_reads = true;
                try {
                    // The added blank is skipped as leading space, so the value must be that of
                    // text itself.
                    general = gus::to_double(" " + text);
                } catch (std::runtime_error const&) {
                    general_reads = false;
                }
                try {
                    double const got = gus::to_double(text);
                    // Reaching this line means the text was accepted, which is wrong if the
                    // blank-led form was refused; the catch below checks the opposite case.
                    ASSERT_TRUE(general_reads) << "read as " << got;
                    EXPECT_EQ(std::memcmp(&got, &general, sizeof got), 0) << got << " " << general;
                    ++compared;
                } catch (std::runtime_error const&) {
                    EXPECT_FALSE(general_reads);
                }
            }
        }
    }
    // Three signs, ten digit runs and 266 tails make 7980 texts, so this minimum demands that a
    // good part of them be read.
    EXPECT_GT(compared, 3000);
    EXPECT_TRUE(std::signbit(gus::to_double("-0k")));
    // Products are used because a literal such as -2e-12 may differ in the last bit from the
    // number multiplied by its factor.
    EXPECT_EQ(gus::to_double("-2p"), -2.0 * 1e-12);
    EXPECT_EQ(gus::to_double("3M"), 3.0 * 1e-3);
}

// The message has its own field because it need not quote the input as given: "d5" is reported as
// "e5".
struct error_case {
    char const* text;
    char const* message;
    char const* why;
};

TEST(to_double, rejects_malformed_texts_with_the_changed_copy) {
    error_case const cases[] = {
        {"", "string_to_double(\"\")", "empty text"},
        {"abc", "string_to_double(\"abc\")", "no number"},
        {"-", "string_to_double(\"-\")", "sign alone"},
        {".", "string_to_double(\".\")", "point alone"},
        {"k10", "string_to_double(\"k10\")", "suffix before the number"},
        {"e5", "string_to_double(\"e5\")", "exponent without mantissa"},
        {"d5", "string_to_double(\"e5\")", "the message quotes the copy with d replaced"},
        {"nan", "string_to_double(\"nan\")", "NaN spelling is not a number"},
        {"inf", "string_to_double(\"inf\")", "infinity spelling is not a number"},
        {"1 ", "string_to_double(\"1 \")", "blanks after the number are not a word"},
        {"1e999", "string_to_double(\"1e999\")", "overflow"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "': " + c.why);
        // A try block is used in place of EXPECT_THROW because the exact message is checked along
        // with the type.
        try {
            (void)gus::to_double(c.text);
            ADD_FAILURE() << "no exception";
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Decimal numbers in every form a reading in one pass must delimit as the general reading
// does: a point at either end, a sign before the point, exponents in either case with and
// without sign or digits, long digit runs, -0 and underflow; the value bit for bit, and the
// texts the general reading refuses refused with the same message.
TEST(to_double, delimits_every_decimal_form) {
    // No margin is kept in this table, since each row must match to the last bit. The rows with a
    // suffix have products that come out exact, such as "1.5e+3meg" as 1500 * 1e6, or go through
    // the same rounding as their literal.
    struct {
        char const* text;
        double expected;
    } const cases[] = {
        {"5.", 5.0},
        {"5.k", 5e3},
        {"-.5", -0.5},
        {".5e3", 500.0},
        {"1.e3", 1e3},
        {"-0.", -0.0},
        {"-0.0e7", -0.0},
        {"00.0100", 0.01},
        {"1E3", 1e3},
        {"2.5E-3k", 2.5},
        {"1e+", 1.0},
        {"1e-", 1.0},
        {"1ex", 1.0},
        {"1.5e+3meg", 1.5e9},
        {"0.60000999999999998", 0.60000999999999998},
        {"0.00060000999999999997", 0.00060000999999999997},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"0.1234567890123456789012345678901234567890", 0.1234567890123456789012345678901234567890},
        {"-1e-400", -0.0},
        {"2.2250738585072014e-308", 2.2250738585072014e-308},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"-3.25 u", -3.25e-6},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        double const got = gus::to_double(c.text);
        EXPECT_EQ(got, c.expected);
        // The comparison above accepts 0.0 for -0.0, so the sign is checked separately for "-0.",
        // "-0.0e7" and the underflowing "-1e-400".
        EXPECT_EQ(std::signbit(got), std::signbit(c.expected));
    }
    // No text here contains a lower-case d, so each message quotes its input unchanged. "5. "
    // fails for the blank with no word after it, "- 5" for the blank after the sign, and "1.8e308"
    // lies just above the largest double.
    for (char const* text : {"5. ", "-", "-.", ".e5", "-e5", "1.8e308", "-1e999k", "- 5"}) {
        SCOPED_TRACE(text);
        try {
            (void)gus::to_double(text);
            ADD_FAILURE() << "no exception";
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(std::string(e.what()), "string_to_double(\"" + std::string(text) + "\")");
        }
    }
}

// A view into a longer text reads only its own characters: what follows it in memory (a digit,
// a "d", a suffix, no terminating zero) changes neither the number nor the error's text.
TEST(to_double, reads_a_view_alone) {
    // Only the first length characters belong to the input. "1e5" with length 2 is read as "1e"
    // and gives 1, while reading on to the 5 would give 100000.
    struct {
        char const* buffer;
        std::size_t length;
        double expected;
        char const* why;
    } const cases[] = {
        {"2.5e3xyz", 5, 2500.0, "the word after the view is not a suffix"},
        {"1d3", 1, 1.0, "a d after the view is no exponent"},
        {"1e5", 2, 1.0, "an exponent cut by the view reads as a word"},
        {"4.25meg", 4, 4.25, "the suffix after the view is not read"},
        {"7k5", 2, 7e3, "one-letter plain value inside a longer text"},
        {"12345678901234567", 15, 123456789012345.0, "a longer digit run cut at 15"},
        {"0.60000999999999998 i=1", 19, 0.60000999999999998, "a golden line's first value"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.buffer) + ": " + c.why);
        // The view has no terminating zero at its end, so a reader relying on one would run into
        // the rest of the buffer.
        EXPECT_EQ(gus::to_double(std::string_view(c.buffer, c.length)), c.expected);
    }
    std::string const text = "d5 and more";
    try {
        (void)gus::to_double(std::string_view(text).substr(0, 2));
        ADD_FAILURE() << "no exception";
    } catch (std::runtime_error const& e) {
        // The quoted copy must end where the view ends, with the d replaced and " and more"
        // absent.
        EXPECT_STREQ(e.what(), "string_to_double(\"e5\")");
    }
    try {
        (void)gus::to_double(std::string_view("3 k").substr(0, 2));
        // The whole text would read as 3000, but the view stops after the blank. That leaves a
        // number followed by a blank and no word, which is refused.
        ADD_FAILURE() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "string_to_double(\"3 \")");
    }
}

// The longer "meg" and "mil" must be tried before "m", or "megHz" would give 1e-3 where 1e6 is
// due. A word that begins with no known suffix gives 1, leaving the number unchanged.
TEST(scale_to_double, takes_the_longest_suffix_the_word_begins_with) {
    number_case const cases[] = {
        {"", 1.0, "empty word"},
        {"meg", 1e6, "meg"},
        {"MiL", 25.4e-6, "mil, any case"},
        {"m", 1e-3, "milli"},
        {"Mohm", 1e-3, "milli with a unit"},
        {"megHz", 1e6, "meg with a unit"},
        {"me", 1e-3, "an incomplete meg is milli"},
        {"a", 1.0, "atto is not a netlist suffix"},
        {"z", 1.0, "unknown letter"},
        {"ohm", 1.0, "unit without suffix"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text) + ": " + c.why);
        EXPECT_DOUBLE_EQ(gus::scale_to_double(c.text), c.expected);
    }
}

TEST(to_int, truncates_toward_zero_and_maps_out_of_range_to_the_smallest_int) {
    // Also the result for values outside the range on either side, so a caller cannot tell "3e9"
    // from "-2147483648" by the result alone.
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    struct {
        char const* text;
        std::int32_t expected;
        char const* why;
    } const cases[] = {
        {"3.9", 3, "truncation, not rounding"},
        {"-3.9", -3, "truncation toward zero for negatives"},
        {"2.5k", 2500, "suffix applies before truncation"},
        {"2147483647", highest, "largest value"},
        {"2147483647.9", highest, "truncates into range"},
        {"-2147483648", lowest, "smallest value"},
        {"3e9", lowest, "above the range"},
        {"-3e9", lowest, "below the range"},
    };
    // The range applies to the truncated value: 2147483647.9 exceeds the largest int as a double,
    // yet becomes 2147483647 and is accepted.
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text) + ": " + c.why);
        EXPECT_EQ(gus::to_int(c.text), c.expected);
    }
    // Malformed text is different from an out-of-range value and throws, as it does in to_double.
    EXPECT_THROW((void)gus::to_int("x"), std::runtime_error);
}

// With 17 digits, 0.1 would print as 0.10000000000000001. The price of 16 is that some doubles do
// not read back to the same bits.
TEST(to_string, uses_sixteen_significant_digits) {
    struct {
        double value;
        char const* expected;
    } const cases[] = {
        {1.0, "1"},
        {0.0, "0"},
        {10.0, "10"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1e-9, "1e-09"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456789012345678.0, "1.234567890123457e+17"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(gus::to_string(c.value), c.expected);
    }
}

TEST(to_scaled_string, scales_by_powers_of_1000_with_letters) {
    // number_format prints the scaled number and unit_format receives the scale letter, so "%ss"
    // turns the letter n into "ns" for 1e-9. Without scaling the letter is empty. Eight steps
    // reach 1e24 or 1e-24, which is why 1e27 prints as 1000Y and 1e-30 as 1e-06y.
    struct {
        double value;
        char const* number_format;
        char const* unit_format;
        char const* expected;
        char const* why;
    } const cases[] = {
        {1e-9, "%g", "%ss", "1ns", "the transient label example"},
        {0.0, "%g", "%s", "0", "zero stays unscaled"},
        {1.5e3, "%g", "%s", "1.5k", "one step up"},
        {-2.2e-6, "%g", "%s", "-2.2u", "sign kept"},
        {999.0, "%g", "%s", "999", "just below a step"},
        {1000.0, "%g", "%s", "1k", "exactly a power of 1000"},
        {1e-3, "%g", "%s", "1m", "exactly a negative power of 1000"},
        {4.7e15, "%g", "%s", "4.7P", "peta"},
        {1e27, "%g", "%s", "1000Y", "at most eight steps up"},
        {1e-30, "%g", "%s", "1e-06y", "at most eight steps down"},
        {1.0, "%8f", "%s", "1.000000", "fixed format of the statistics"},
        {2.5e-3, "%8f", "%s", "2.500000m", "fixed format with a letter"},
        {3e-12, "%11.6f", "%s", "   3.000000p", "width and precision"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        std::string out = "old text";
        // The text is returned as well as stored in out, so both are checked. The old content of
        // out must not survive as a prefix.
        EXPECT_EQ(gus::to_scaled_string(out, c.value, c.number_format, c.unit_format), c.expected);
        EXPECT_EQ(out, c.expected) << "the output text is replaced";
    }
}

// The progress lines' fixed-point form gives the text of the general one with the same directive,
// at the edges of the scales too: rounding up to 1000.000000 inside a scale, the last letters,
// values beyond them, zero's sign, the non-finite values and a field narrower than the text.
TEST(to_scaled_fixed, writes_what_to_scaled_string_writes_with_the_same_directive) {
    // With six decimals, 999.9999996 rounds up to 1000.000000 and keeps its scale, while
    // 999.9999994 prints as 999.999999. The product with 1e-3 repeats the upward case one scale
    // lower.
    double const values[] = {0.0,
                             -0.0,
                             1e-9,
                             1.5e3,
                             -2.2e-6,
                             999.9999996,
                             999.9999994,
                             1e-3 * 999.9999996,
                             1e24,
                             3.7e26,
                             1e30,
                             -4e300,
                             1e-24,
                             2.5e-30,
                             5e-324,
                             1.0 / 3.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    // Each pair becomes a directive such as "%11.6f". In {0, 2} the 0 of "%0.2f" is taken as a
    // flag with no width, so nothing is padded.
    struct {
        int width;
        int precision;
    } const directives[] = {{11, 6}, {0, 2}, {3, 0}, {20, 12}};
    for (auto const& d : directives) {
        std::string const format =
            "%" + std::to_string(d.width) + "." + std::to_string(d.precision) + "f";
        for (double v : values) {
            std::string general;
            gus::to_scaled_string(general, v, format, "%s");
            // The two take the same value and must agree to the character, padding and scale
            // letter included.
            EXPECT_EQ(gus::to_scaled_fixed(v, d.width, d.precision), general)
                << format << " of " << v;
        }
    }
    // The width covers the number alone: three blanks and "1.000000" fill the 11 places, and the
    // letter makes a twelfth character.
    EXPECT_EQ(gus::to_scaled_fixed(1e-9, 11, 6), "   1.000000n");
    EXPECT_EQ(gus::to_scaled_fixed(-2.5e4, 11, 6), " -25.000000k");
}

TEST(to_scaled_string, rejects_formats_that_do_not_take_one_argument) {
    std::string out;
    // Exactly one value is fed to each format. "%g %g" asks for two and "s" for none, and
    // Boost.Format reports either mismatch by throwing.
    EXPECT_THROW(gus::to_scaled_string(out, 1.0, "%g %g", "%s"), boost::io::format_error);
    EXPECT_THROW(gus::to_scaled_string(out, 1.0, "%g", "s"), boost::io::format_error);
}

// The same function serves a vector and a list. It returns whether something was removed, and
// without a match the container stays as it was.
TEST(remove_string_element, removes_only_the_first_match) {
    std::vector<std::string> v{"a", "b", "a"};
    EXPECT_TRUE(gus::remove_string_element(v, "a"));
    EXPECT_EQ(v, (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(gus::remove_string_element(v, "z"));
    EXPECT_EQ(v, (std::vector<std::string>{"b", "a"}));

    std::list<std::string> l{"x", "y"};
    EXPECT_TRUE(gus::remove_string_element(l, "y"));
    EXPECT_EQ(l, (std::list<std::string>{"x"}));
}

} // namespace
