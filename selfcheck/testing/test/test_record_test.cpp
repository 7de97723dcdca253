// The check record: pair lines into the maps, golden files line by line, and the three-band
// comparison with its printed reasons.
#include "voltaic/testing/test.h"

#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <list>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using voltaic::test;
using voltaic_test::stdout_capture;

TEST(test_record, pair_lines) {
    struct row {
        char const* line;
        std::map<std::string, double> golden;
        std::map<std::string, double> parameters;
    };
    row const rows[] = {
        {"TEMP = 27 vd=0.7", {{"temp", 27.0}, {"vd", 0.7}}, {{"temp", 27.0}, {"vd", 0.7}}},
        {"temp=27   vd = 0.7 ", {{"temp", 27.0}, {"vd", 0.7}}, {{"temp", 27.0}, {"vd", 0.7}}},
        {"i=1d-3", {{"i", 1e-3}}, {{"i", 1e-3}}},
        {"r=1k", {{"r", 1000.0}}, {{"r", 1000.0}}},
        {"\t c=2p \r", {{"c", 2e-12}}, {{"c", 2e-12}}},
        // Capitals in several fields, values too: each field lower-cased on its own.
        {"TEMP=27 vd=7E-1 I=1D-3 R=1K",
         {{"temp", 27.0}, {"vd", 0.7}, {"i", 1e-3}, {"r", 1000.0}},
         {{"temp", 27.0}, {"vd", 0.7}, {"i", 1e-3}, {"r", 1000.0}}},
        // A tab before "=" stays in a golden key and goes in a parameter key.
        {"a\t=1", {{"a\t", 1.0}}, {{"a", 1.0}}},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.line);
        test t;
        t.add_golden(r.line);
        EXPECT_EQ(t.golden, r.golden);
        EXPECT_EQ(t.golden_state, test::evGoldenLoaded);
        t.add_parameters(r.line);
        EXPECT_EQ(t.parameters, r.parameters);
    }
}

TEST(test_record, bad_pair_lines) {
    test t;
    // An odd field count stores the earlier pairs, then fails; the golden state is unchanged.
    EXPECT_THROW(t.add_golden("a=1 b"), std::out_of_range);
    EXPECT_EQ(t.golden, (std::map<std::string, double>{{"a", 1.0}}));
    EXPECT_EQ(t.golden_state, test::evGoldenNone);
    EXPECT_THROW(t.add_parameters("x=1 y=2 z"), std::out_of_range);
    EXPECT_EQ(t.parameters, (std::map<std::string, double>{{"x", 1.0}, {"y", 2.0}}));
    EXPECT_THROW(t.add_golden(""), std::out_of_range);
    EXPECT_THROW(t.add_parameters("   "), std::out_of_range);
    try {
        t.add_golden("v=abc");
        ADD_FAILURE() << "no conversion error";
    } catch (std::runtime_error const& e) {
        EXPECT_EQ(std::string(e.what()), "string_to_double(\"abc\")");
    }
    EXPECT_EQ(t.golden.count("v"), 0U);
}

// Separators at the ends and in runs: a leading "=" gives an empty first name, a trailing one
// an empty last value; a name given twice (in any case) keeps its last value.
TEST(test_record, separator_edges) {
    enum et_outcome { evStored, evOutOfRange, evNotANumber };
    struct row {
        char const* line;
        std::map<std::string, double> golden;
        et_outcome outcome;
    };
    row const rows[] = {
        {"a==1  ==b=2", {{"a", 1.0}, {"b", 2.0}}, evStored},
        {"=1", {{"", 1.0}}, evStored},
        {"A=1 a=2", {{"a", 2.0}}, evStored},
        {"a=1=", {{"a", 1.0}}, evOutOfRange},
        {" = a=1", {}, evNotANumber},
        {"=", {}, evNotANumber},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.line);
        test t;
        et_outcome got = evStored;
        try {
            t.add_golden(r.line);
        } catch (std::out_of_range const&) {
            got = evOutOfRange;
        } catch (std::runtime_error const&) {
            got = evNotANumber;
        }
        EXPECT_EQ(got, r.outcome);
        EXPECT_EQ(t.golden, r.golden);
    }
}

TEST(test_record, comparison_bands) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct row {
        double golden;
        double found;
        double abs_tol;
        bool match;
        char const* printed;
    };
    row const rows[] = {
        {0.0, 1e-16, 1e-9, true, ""},
        {0.0, 3e-16, 1e-9, false,
         "\nSmall number but abs error is above tolerance. Error = 3e-16, tol =2.2e-16\n"},
        {1.0, 1.0000001, 1e-9, false,
         "\nAbs error is above tolerance. Error = 1e-07, tol =1e-09\n"},
        {1.0, 1.0000001, 1e-6, true, ""},
        {1000.0, 1000.0000001, 1e-9, false,
         "\nAbs error is above tolerance. Error = 1e-07, tol =1e-09\n"},
        {2e5, 2e5 + 0.1, 1e-9, true, ""},
        {2e5, 2e5 + 1.0, 1e-9, false,
         "\nLarge number but rel error is above tolerance. Error = 5e-06, tol =1e-6\n"},
        {1e-3, 1.2e-3, 1.0, false,
         "\nRelative error is above tolerance. Error = 0.2, tol =0.0001\n"},
        {1e-3, 1e-3 * (1 + 5e-5), 1.0, true, ""},
        {1.0, nan, 1.0, false, "\nAbs error is above tolerance. Error = nan, tol =1\n"},
        {nan, 1.0, 1.0, false, "\nAbs error is above tolerance. Error = nan, tol =1\n"},
        {1e6, nan, 1.0, false,
         "\nLarge number but rel error is above tolerance. Error = nan, tol =1e-6\n"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(std::to_string(r.golden) + " against " + std::to_string(r.found));
        test t;
        t.abs_tol = r.abs_tol;
        stdout_capture out;
        EXPECT_EQ(t.is_value_match(r.golden, r.found), r.match);
        EXPECT_EQ(out.text(), r.printed);
    }
}

TEST(test_record, run_reports_every_value) {
    test t("r1");
    {
        stdout_capture out;
        t.run();
        EXPECT_TRUE(t.failed);
        EXPECT_EQ(out.text(), "Golden map is empty\n");
    }
    t.add_golden("r=1k g=1m");
    {
        stdout_capture out;
        t.run();
        EXPECT_TRUE(t.failed);
        EXPECT_EQ(out.text(), "Parameter map is empty\n");
    }
    t.parameters = {{"r", 1000.0}, {"g", 1.5e-3}, {"G", 1e-3}};
    {
        stdout_capture out;
        t.run();
        EXPECT_TRUE(t.failed);
        // Key order: "G" < "g" < "r"; the mismatch line carries 15 digits, later lines 6 again.
        EXPECT_EQ(out.text(), "cannot find parameter G in golden\n"
                              "\nAbs error is above tolerance. Error = 0.0005, tol =1e-09\n"
                              "Error! Parameter NOT match -->   g   Golden_expectation = 0.001, "
                              "found = 0.0015\n"
                              "parameter r = 1000 OK!\n");
    }
    t.parameters = {{"g", 1.0 / 3.0 * 3e-3 + 2e-9}};
    {
        stdout_capture out;
        t.run();
        EXPECT_TRUE(t.failed);
        EXPECT_NE(out.text().find("found = 0.001000002\n"), std::string::npos) << out.text();
    }
    t.parameters = {{"r", 1000.0}};
    {
        stdout_capture out;
        t.run();
        EXPECT_FALSE(t.failed) << "the outcome of the last run only";
        EXPECT_EQ(out.text(), "parameter r = 1000 OK!\n");
    }
}

// Every produced value is looked up by its own name, in a golden set of a few names and in
// one of many: names of one length that differ in a byte, and a name that is another's prefix.
TEST(test_record, run_finds_each_name) {
    for (int const count : {3, 12}) {
        SCOPED_TRACE(count);
        test t("n");
        std::string expected;
        for (int k = 0; k < count; ++k) {
            t.golden["n" + std::to_string(k)] = k;
        }
        // Parameters in key order: n0 n1 n10 n11 n12 n2 ... for 12, n0 n1 n12 n2 n3 for 3.
        for (int k = 0; k <= 12; ++k) {
            if (k >= count && k != 12) {
                continue;
            }
            t.parameters["n" + std::to_string(k)] = k;
        }
        t.parameters["m1"] = 1.0;
        for (auto const& [name, value] : t.parameters) {
            expected += t.golden.count(name) != 0
                            ? "parameter " + name + " = " +
                                  std::to_string(static_cast<int>(value)) + " OK!\n"
                            : "cannot find parameter " + name + " in golden\n";
        }
        stdout_capture out;
        t.run();
        EXPECT_TRUE(t.failed);
        EXPECT_EQ(out.text(), expected);
    }
}

TEST(test_record, golden_files) {
    std::string const path = testing::TempDir() + "golden_" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream f(path);
        f << "temp=27 g=1m\n\nx\nr=2k\n";
    }
    test t;
    std::list<std::string> lines{"kept"};
    EXPECT_TRUE(t.read_file(path, lines));
    EXPECT_EQ(lines, (std::list<std::string>{"kept", "temp=27 g=1m", "", "x", "r=2k", ""}));
    {
        std::ofstream f(path);
        f << "a=1";
    }
    lines.clear();
    EXPECT_TRUE(t.read_file(path, lines));
    EXPECT_EQ(lines, (std::list<std::string>{"a=1"}));
    std::remove(path.c_str());
    stdout_capture out;
    EXPECT_FALSE(t.read_file(path, lines));
    EXPECT_EQ(out.text(), "Error! Cannot open file " + path + "\n");
    EXPECT_EQ(lines.size(), 1U);
}

} // namespace
