// Properties: their block on disk, the texts of numbers, and the conversions back.
#include "resdb_test_support.h"
#include "resdbapi/exceptions.h"
#include "resdbapi/property_container.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

using resdb_test::str;
using resdb_test::u64;
using resdbapi::property_container;

// Exercises property_container from both sides: a typed value goes in as text through set_property
// and comes out through get_property_as, and the pairs travel through write_info and read_info as
// one block. The block is an 8-byte count, then names and values, each behind an 8-byte length, so
// the 45 bytes below are 8 + 9 + 9 + 10 + 9. Reading must refuse a block that ends early, while a
// text that doesn't convert gives zero or false instead of an error. A helper class switches the
// process locale to show that number texts don't depend on it.
TEST(resdb_properties, block_bytes) {
    property_container p;
    std::ostringstream empty;
    p.write_info(empty);
    EXPECT_EQ(empty.str(), std::string(8, '\0'));

    p.set_property("bc", "x");
    p.set_property("a", 1);
    std::ostringstream out;
    p.write_info(out);
    // Count 2, then the pairs in name order.
    std::string const expected = u64(2) + str("a") + str("1") + str("bc") + str("x");
    EXPECT_EQ(expected.size(), 45u);
    EXPECT_EQ(out.str(), expected);

    property_container back;
    // A new container starts out dirty, so the flag is lowered first; otherwise a read_info that
    // raised it would go unnoticed.
    back.dirty = false;
    std::istringstream in(out.str());
    back.read_info(in);
    EXPECT_EQ(back.get_properties(), p.get_properties());
    EXPECT_FALSE(back.dirty) << "reading does not change the flag";
}

TEST(resdb_properties, names_in_byte_order) {
    property_container p;
    p.set_property("b", "");
    // As a signed char this byte is negative and would sort first; the expected order puts it
    // last, so names compare as unsigned bytes.
    p.set_property("\xc3", "high byte after ASCII");
    p.set_property("ab", "prefix first");
    p.set_property("a", "");
    std::ostringstream out;
    p.write_info(out);
    EXPECT_EQ(out.str(), u64(4) + str("a") + str("") + str("ab") + str("prefix first") + str("b") +
                             str("") + str("\xc3") + str("high byte after ASCII"));
}

TEST(resdb_properties, repeated_name_keeps_the_first_value) {
    // The count covers pairs in the block, not distinct names, so a container may end up smaller
    // than the count it read.
    std::istringstream in(u64(2) + str("n") + str("first") + str("n") + str("second"));
    property_container p;
    p.read_info(in);
    EXPECT_EQ(p.get_property_as<std::string>("n"), "first");
    EXPECT_EQ(p.get_properties().size(), 1u);
}

namespace {

// Puts a locale with a decimal comma in force while it lives: an installed one, or German
// compiled from the system's locale sources into a scratch directory.
class comma_locale {
public:
    // Tries installed locales first and builds one only when that fails. Failure isn't reported
    // from here; the caller asks has_comma() afterwards. The locale is process-wide, so it affects
    // whatever runs until the destructor.
    comma_locale() {
        for (char const* name : {"de_DE.UTF-8", "de_DE.utf8"})
            if (std::setlocale(LC_ALL, name) != nullptr && has_comma())
                return;
        std::string const dir = (std::filesystem::temp_directory_path() /
                                 ("resdb_locale_" + std::to_string(::getpid())))
                                    .string();
        std::filesystem::create_directories(dir);
        std::string const make =
            "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0)
            return;
        ::setenv("LOCPATH", dir.c_str(), 1);
        // LOCPATH has to be set before this call, as setlocale finds the compiled locale through
        // it. Falling back to "C" makes has_comma() false, and the test is then skipped.
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr || !has_comma())
            std::setlocale(LC_ALL, "C");
        dir_ = dir;
    }
    ~comma_locale() {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }
    // Whether C's own formatting now writes a decimal comma.
    [[nodiscard]] static bool has_comma() {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 0.5);
        return std::string(text) == "0,5";
    }

private:
    std::string dir_;
};

void check_number_texts() {
    struct row {
        double value;
        char const* text;
    };
    // 17 significant digits bring a finite double back exactly, and trailing zeros are dropped:
    // 0.1 becomes 0.10000000000000001 but 2.5 stays 2.5. The sign of a NaN is lost, that of zero
    // is kept.
    row const rows[] = {
        {0.1, "0.10000000000000001"},
        {1e-12, "9.9999999999999998e-13"},
        {2.5, "2.5"},
        {-0.0, "-0"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::denorm_min(), "4.9406564584124654e-324"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.text);
        property_container p;
        p.set_property("x", r.value);
        EXPECT_EQ(p.get_property_as<std::string>("x"), r.text);
        double const back = p.get_property_as<double>("x");
        // NaN is unequal to itself, so EXPECT_EQ would fail even on a right result.
        if (std::isnan(r.value))
            EXPECT_TRUE(std::isnan(back));
        else
            EXPECT_EQ(back, r.value) << "read back exactly";
    }
}

} // namespace

TEST(resdb_properties, double_texts) {
    check_number_texts();
}

TEST(resdb_properties, double_texts_under_a_decimal_comma_locale) {
    // Must be made before has_comma() is asked and stay alive through the checks.
    comma_locale const locale;
    if (!comma_locale::has_comma())
        GTEST_SKIP() << "no German locale can be installed or made here";
    check_number_texts();
}

TEST(resdb_properties, integer_and_bool_texts) {
    property_container p;
    p.set_property("n", 3);
    p.set_property("m", -12);
    // 2^64 - 1, which neither a signed 64-bit integer nor a double can hold exactly.
    p.set_property("u", 18446744073709551615ULL);
    p.set_property("t", true);
    EXPECT_EQ(p.get_property_as<std::string>("n"), "3");
    EXPECT_EQ(p.get_property_as<std::string>("m"), "-12");
    EXPECT_EQ(p.get_property_as<std::string>("u"), "18446744073709551615");
    EXPECT_EQ(p.get_property_as<unsigned long long>("u"), 18446744073709551615ULL);
    EXPECT_EQ(p.get_property_as<int>("m"), -12);
    EXPECT_TRUE(p.get_property_as<bool>("t"));
}

TEST(resdb_properties, conversions_of_stored_texts) {
    struct row {
        char const* text;
        double as_double;
        bool as_bool;
        int as_int;
        char const* why;
    };
    double const inf = std::numeric_limits<double>::infinity();
    // The entire text has to convert: a blank on either side gives 0.0, and +.5e1 is 0.5 * 10 =
    // 5.0 as a double but 0 as an int, not a truncated 5. 2147483648 is 2^31, one more than a
    // 32-bit int holds, so just the double succeeds.
    row const rows[] = {
        {"1", 1.0, true, 1, "one"},
        {"+1", 1.0, true, 1, "a plus sign"},
        {"0", 0.0, false, 0, "zero"},
        {"-0", -0.0, false, 0, "negative zero"},
        {"true", 0.0, false, 0, "words are not numbers or flags"},
        {"abc", 0.0, false, 0, "text"},
        {"", 0.0, false, 0, "empty"},
        {"1.0 ", 0.0, false, 0, "a trailing blank"},
        {" 1.0", 0.0, false, 0, "a leading blank"},
        {"-inf", -inf, false, 0, "negative infinity"},
        {"Infinity", inf, false, 0, "infinity in any case"},
        {"+.5e1", 5.0, false, 0, "a sign, no leading digit, an exponent"},
        {"0x10", 0.0, false, 0, "no hexadecimal"},
        {"nan(1)", 0.0, false, 0, "nan with a payload is not the C form"},
        {"1e400", 0.0, false, 0, "beyond the doubles"},
        {"2147483648", 2147483648.0, false, 0, "beyond int"},
        {"--1", 0.0, false, 0, "two signs"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        property_container p;
        p.set_property("x", r.text);
        double const d = p.get_property_as<double>("x");
        EXPECT_EQ(d, r.as_double);
        // -0.0 == 0.0, so the sign needs its own check.
        EXPECT_EQ(std::signbit(d), std::signbit(r.as_double));
        EXPECT_EQ(p.get_property_as<bool>("x"), r.as_bool);
        EXPECT_EQ(p.get_property_as<int>("x"), r.as_int);
    }
    property_container p;
    EXPECT_EQ(p.get_property_as<double>("missing"), 0.0);
    EXPECT_EQ(p.get_property_as<std::string>("missing"), "");
    EXPECT_FALSE(p.get_property_as<bool>("missing"));
    p.set_property("n", "nan");
    EXPECT_TRUE(std::isnan(p.get_property_as<double>("n")));
}

TEST(resdb_properties, dirty_flag) {
    property_container p;
    EXPECT_TRUE(p.dirty) << "a new container is to be written";
    p.clear();
    EXPECT_FALSE(p.dirty);
    std::ostringstream out;
    p.write_info(out);
    EXPECT_FALSE(p.dirty) << "writing leaves the flag to the owner";
    p.set_property("a", "b");
    EXPECT_TRUE(p.dirty);
    property_container copy(p);
    EXPECT_TRUE(copy.dirty);
}

TEST(resdb_properties, debug_print) {
    property_container p;
    p.set_property("a", "b");
    testing::internal::CaptureStdout();
    // The argument is the indent: 2 blanks on the outer lines and 4 more on the inner ones.
    p.debug("  ");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  property_container: start\n      dirty: 1\n      property(a) = (b)\n  "
              "property_container: done\n");
}

TEST(resdb_properties, truncated_blocks_are_corrupt) {
    std::string const block = u64(2) + str("a") + str("1") + str("bc") + str("x");
    // Cuts at 0 to 44 of the 45 bytes, leaving out the whole block, which is valid. A cut at 8
    // leaves a count of 2 with no pair behind it.
    for (std::size_t cut = 0; cut < block.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::istringstream in(block.substr(0, cut));
        property_container p;
        EXPECT_THROW(p.read_info(in), resdbapi::corrupt_file);
    }
    // Counts and lengths no stream could hold are refused before anything is allocated.
    for (std::string const& bad :
         {u64(1ULL << 40), u64(1) + u64(1ULL << 63) + "a", u64(1) + str("a") + u64(~0ULL)}) {
        // In turn: 2^40 pairs promised, a name length of 2^63 with one byte behind it, and a value
        // length of 2^64 - 1, where adding to the length would wrap around.
        std::istringstream in(bad);
        property_container p;
        EXPECT_THROW(p.read_info(in), resdbapi::corrupt_file);
    }
}
