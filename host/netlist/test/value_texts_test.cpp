// The value texts and the parameter data list.
#include <lumenta/netlist/xspice_util.h>

#include <host/platform/decimal_separator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

using namespace lumenta;
using namespace lumenta::XSpice_Util;

TEST(ValueTexts, EngToFloatReadsSuffixesAndStopsAtOtherText) {
    struct row {
        char const* text;
        double expected;
        char const* why;
    };
    // The longer MEG has to be recognised before the single M, or "2.2MEG" would read as 0.0022.
    // In "10uF" only the first letter scales, 10 * 1e-6 = 1e-5; the F after it does not count as
    // femto.
    row const rows[] = {
        {"1,5k", 1500, "a decimal comma is read once"},
        {"2.2MEG", 2.2e6, "MEG is mega"},
        {"2.2meg", 2.2e6, "in any case"},
        {"2.2M", 0.0022, "M alone is milli"},
        {"1Meg", 1e6, "mixed case MEG"},
        {"3f", 3e-15, "femto"},
        {"k5", 0, "no number before the suffix"},
        {"", 0, "empty text"},
        {"10uF", 1e-5, "text after the suffix is ignored"},
        {"5V", 5, "an unknown letter gives no factor"},
        {"1m", 0.001, "milli"},
        {"1.000e-15", 1e-15, "the writer's exponent form reads back"},
        {"1.000t", 1e12, "tera"},
        {"-4.7n", -4.7e-9, "sign"},
        {"1e", 1, "an exponent without digits is not read"},
        {"abc", 0, "no number at all"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_DOUBLE_EQ(EngToFloat(r.text), r.expected) << r.text;
    }
}

TEST(ValueTexts, FloatToEngWritesFourDigitsAndTheSuffix) {
    struct row {
        double value;
        char const* expected;
        char const* why;
    };
    // Rounding to four digits comes before the choice of suffix and decimals. 999.96 becomes 1000
    // and so "1.000k"; 9.9996 becomes 10 and so takes two decimals, "10.00", not three.
    row const rows[] = {
        {1500, "1.500k", "kilo"},
        {0.0047, "4.700m", "milli"},
        {2.2e-12, "2.200p", "pico"},
        {-3.3, "-3.300", "sign, no suffix"},
        {0, "0.000", "zero"},
        {999.96, "1.000k", "rounding up reaches the next suffix"},
        {999.4, "999.4", "one decimal above 100"},
        {47, "47.00", "two decimals above 10"},
        {9.9996, "10.00", "rounded before the decimals are chosen"},
        {1e-15, "1.000e-15", "femto is written as an exponent"},
        {3e-16, "300.0e-18", "atto"},
        {1e6, "1.000meg", "mega"},
        {1e-30, "0.000", "below the last bound"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(FloatToEng(r.value), r.expected);
    }
    // Only the presence of an exponent is fixed here, not the exact text.
    EXPECT_NE(FloatToEng(1e21).find('e'), std::string::npos) << "scientific from 1e21 on";
}

TEST(ValueTexts, FloatToEngIgnoresTheProcessSeparator) {
    // The comma holds until the end of this test, when the destructor restores the earlier
    // separator for the tests that follow.
    host::platform::scoped_decimal_separator comma(',');
    EXPECT_EQ(FloatToEng(1500), "1.500k");
}

TEST(ValueTexts, EngRoundTripKeepsTheFourDigitValue) {
    // The fixed seed repeats the same sequence on each run, so a failing value can be found again.
    std::mt19937_64 random(20261231);
    // Drawing the exponent instead of the value spreads the samples evenly over the decades; a
    // uniform value would almost never be small.
    std::uniform_real_distribution<double> exponent(-24.0, 21.0);
    for (int i = 0; i < 10000; ++i) {
        double const value = std::pow(10.0, exponent(random));
        // Outside this range the writer gives "0.000" or scientific text. pow() can round onto a
        // bound, so such a sample is skipped.
        if (!(value >= 1e-24 && value < 1e21)) {
            continue;
        }
        char buffer[32];
        // One digit before the point and three after it make four significant digits, as
        // FloatToEng writes: 1234.56 gives 1.235e+03, so 1235 is the value expected back.
        std::snprintf(buffer, sizeof buffer, "%.3e", value);
        double const rounded = std::strtod(buffer, nullptr);
        double const back = EngToFloat(FloatToEng(value));
        // The distance to the next double above. Two such steps are allowed because scaling by a
        // suffix can round differently from strtod reading the exponent form.
        double const ulp = std::nextafter(rounded, HUGE_VAL) - rounded;
        ASSERT_LE(std::fabs(back - rounded), 2 * ulp) << value << " " << FloatToEng(value);
    }
}

TEST(ValueTexts, IntegerTexts) {
    // The smallest int is built by subtraction because 2147483648 does not fit an int before the
    // minus is applied.
    EXPECT_EQ(IntToText(-2147483647 - 1), "-2147483648");
    struct row {
        char const* text;
        int expected;
    };
    // The leading integer is read and the rest ignored, so "3k" is 3 and not 3000 as in
    // EngToFloat. A number too large for int gives 0, not the nearest limit.
    row const rows[] = {{"12.5", 12}, {"3k", 3},   {"abc", 0},        {"", 0},
                        {" 42", 42},  {"-7 ", -7}, {"99999999999", 0}};
    for (row const& r : rows) {
        EXPECT_EQ(TextToInt(r.text), r.expected) << r.text;
    }
}

TEST(ValueTexts, PercentTexts) {
    EXPECT_DOUBLE_EQ(PercentTextToFraction("5%"), 0.05);
    // The percent sign is optional and the minus is dropped: "-10" gives 0.1.
    EXPECT_DOUBLE_EQ(PercentTextToFraction("-10"), 0.1);
    EXPECT_DOUBLE_EQ(PercentTextToFraction(""), 0);
    EXPECT_DOUBLE_EQ(PercentTextToFraction("x"), 0);
    EXPECT_EQ(FractionToPercentText(0.05), "5%");
    // A negative fraction gives empty text, which reads back as 0.
    EXPECT_EQ(FractionToPercentText(-0.05), "");
}

TEST(ValueTexts, CharacterTests) {
    // Empty text passes, so a caller that needs a name must test for emptiness itself.
    EXPECT_TRUE(IsAlphanumeric(""));
    EXPECT_TRUE(IsAlphanumeric("R_12a"));
    EXPECT_FALSE(IsAlphanumeric("R-1"));
    EXPECT_TRUE(IsBlankChar(' '));
    EXPECT_TRUE(IsBlankChar('\t'));
    EXPECT_FALSE(IsBlankChar('!'));
}

TEST(ValueTexts, GeneralFormOfStoredNumbers) {
    struct row {
        double value;
        char const* expected;
    };
    // Four significant digits without trailing zeros. Rounding comes first, so 99999 becomes 1E5.
    // 9999 stays plain while 10000 turns to 1E4, and the exponent has no plus sign or leading
    // zero, unlike printf's %G.
    row const rows[] = {{0.00123456, "0.001235"},
                        {0.01, "0.01"},
                        {20, "20"},
                        {1234, "1234"},
                        {1e-8, "1E-8"},
                        {1e6, "1E6"},
                        {1.5e-12, "1.5E-12"},
                        {0, "0"},
                        {-2.5, "-2.5"},
                        {0.0001, "0.0001"},
                        {9999, "9999"},
                        {10000, "1E4"},
                        {99999, "1E5"}};
    for (row const& r : rows) {
        EXPECT_EQ(FormatG4(r.value), r.expected) << r.value;
    }
}

TEST(ValueTexts, DecimalReaderTakesACommaAndRefusesText) {
    EXPECT_DOUBLE_EQ(ReadDecimal("1,5e-3"), 0.0015);
    EXPECT_DOUBLE_EQ(ReadDecimal("0.001235"), 0.001235);
    // Unreadable text throws here, where EngToFloat would return 0.
    EXPECT_THROW((void)ReadDecimal("abc"), std::exception);
}

TEST(ParameterDataList, NamesAreKeptOnceInAnyCase) {
    TParameterDataList list;
    EXPECT_EQ(list.AddParameter("a", "1"), 0);
    EXPECT_EQ(list.AddParameter("A", "2"), -1);
    ASSERT_NE(list.GetByName("A"), nullptr);
    EXPECT_EQ(list.GetByName("A")->Value, "1");
    EXPECT_EQ(list.GetByName("a"), list.Get(0));
    EXPECT_EQ(list.Get(-1), nullptr);
    // Count() is the first index past the end; it gives null just as a negative index does.
    EXPECT_EQ(list.Get(list.Count()), nullptr);

    auto entry = std::make_unique<TParameterData>();
    entry->Name = "a";
    // The pointer is passed as an lvalue, and a refused duplicate must leave it set so the caller
    // still owns the entry.
    EXPECT_EQ(list.AddParameter(entry), -1);
    EXPECT_NE(entry, nullptr) << "a refused entry stays with the caller";

    TParameterDataList other;
    other.AddParameter("b", "3", TParameterType::eParameterType_Float,
                       TParameter_ReadOnlyState::eReadOnly_Value);
    other.AddParameter("A", "4");
    // "b" is added with its type and read-only state. "A" is already held as "a", so it is skipped
    // and keeps the value "1", which leaves two entries.
    list.AddParameterCopies(&other);
    // A null source is accepted and changes nothing.
    list.AddParameterCopies(nullptr);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(1)->ParameterType, TParameterType::eParameterType_Float);
    EXPECT_EQ(list.Get(1)->ReadOnlyState, TParameter_ReadOnlyState::eReadOnly_Value);
    EXPECT_EQ(list.GetUsingName("A"), "1");
    // Setting a name that is not in the list adds it.
    list.SetUsingName("c", "5");
    EXPECT_EQ(list.GetUsingName("C"), "5");
}

} // namespace
