// The driver's token preparation, its locations and reports, and reading files.
#include "support/spectre_support.h"

#include "spectre_driver.h"

#include <granite/dialect_testing/message_capture.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using granite_parser_implementation::spectre_driver;

// The text is edited in place: blanks and enclosing quotes, braces or percent signs go. An opening
// brace without its partner stays ("{a"), but a lone trailing quote is removed ("x'"). A w between
// ? or + and a colon gets parentheses; one at the start, after a colon, or at the end of a longer
// name does not, so "a?w:w:b" becomes "a?(w):w:b".
TEST(spectre_driver, prepare_expression) {
    struct row {
        char const* in;
        char const* out;
    } const rows[] = {
        {" {a + b} ", "a+b"}, {"'x*2'", "x*2"}, {"{a", "{a"},
        {"c?w:d", "c?(w):d"}, {"w:1", "w:1"},   {"a?w:w:b", "a?(w):w:b"},
        {"x+w:y", "x+(w):y"}, {"aw:b", "aw:b"}, {"\"s\"", "s"},
        {"%p%", "p"},         {"x'", "x"},      {"", ""},
    };
    spectre_driver driver;
    for (auto const& r : rows) {
        std::string text = r.in;
        driver.prepare_expression(text);
        EXPECT_EQ(text, r.out) << r.in;
    }
}

// The unit after a number is cut off and a scale letter is kept; the return value tells whether
// there was one. "2.5mV" becomes "2.5m" and returns true, "3V" becomes "3" and returns false. A
// percent sign counts as a scale.
TEST(spectre_driver, prepare_numbers) {
    struct row {
        char const* in;
        char const* out;
        bool scaled;
    } const rows[] = {
        {"10kOhm", "10k", true}, {"1.5", "1.5", false},   {"3V", "3", false},  {"47u", "47u", true},
        {"2.2%", "2.2%", true},  {"2.5mV", "2.5m", true}, {"-4", "-4", false},
    };
    spectre_driver driver;
    for (auto const& r : rows) {
        std::string text = r.in;
        EXPECT_EQ(driver.prepare_number(text), r.scaled) << r.in;
        EXPECT_EQ(text, r.out) << r.in;
    }
    // The e of the exponent is not taken for the start of a unit, so only the F is cut. In "1e3a"
    // the trailing a is a scale letter and stays.
    std::string exponent = "4.7e-9F";
    driver.prepare_exp_number(exponent);
    EXPECT_EQ(exponent, "4.7e-9");
    std::string scaled = "1e3a";
    driver.prepare_exp_number(scaled);
    EXPECT_EQ(scaled, "1e3a") << "the scale letter is found first";
}

// The lookup is case-sensitive: "tran" is an analysis, but "Tran" falls through to "discover", the
// same answer as for an ordinary master like resistor.
TEST(spectre_driver, master_classes) {
    EXPECT_EQ(spectre_driver::check_for_master_variant("tran"), "analysis");
    EXPECT_EQ(spectre_driver::check_for_master_variant("pz"), "analysis");
    EXPECT_EQ(spectre_driver::check_for_master_variant("sweep"), "analysis");
    EXPECT_EQ(spectre_driver::check_for_master_variant("options"), "control");
    EXPECT_EQ(spectre_driver::check_for_master_variant("save"), "control");
    EXPECT_EQ(spectre_driver::check_for_master_variant("analogmodel"), "analogmodel");
    EXPECT_EQ(spectre_driver::check_for_master_variant("Tran"), "discover");
    EXPECT_EQ(spectre_driver::check_for_master_variant("resistor"), "discover");
}

// A syntax error names the unexpected token and, when there are at most four, the expected
// ones; the location's last column is the one of the last character.
TEST(spectre_driver, syntax_error_messages) {
    // The unclosed parenthesis is noticed only at the line break. The statement has 16 characters,
    // so the unexpected end-of-line is at column 17 and its location reaches to 2:1.
    auto const open = spectre_testing::parse_statements("R1 (a b resistor\n");
    EXPECT_FALSE(open.ok);
    ASSERT_EQ(open.messages.size(), 1U);
    EXPECT_EQ(open.messages[0], "granite/parser/error PARSER-2 net.scs[1:17-2:1] | end-of-line")
        << "more than four terminals could follow: none is named";

    auto const stray = spectre_testing::parse_statements("]\nR1 (a b) resistor r=1\n");
    EXPECT_FALSE(stray.ok);
    ASSERT_EQ(stray.messages.size(), 1U);
    EXPECT_EQ(stray.messages[0], "granite/parser/error PARSER-2 net.scs[1:1-1:1] | ]");
    EXPECT_NE(dialect_testing::one_line_children(*stray.root).find("Instance:R1"),
              std::string::npos)
        << "the statement after the stray bracket is read";

    // The # is at column 21. Here the set of expected tokens is small enough to be listed, and the
    // report carries the code PARSER-3 instead of PARSER-2.
    auto const undefined = spectre_testing::parse_statements("R1 a b resistor r=1 #\n");
    ASSERT_EQ(undefined.messages.size(), 1U);
    EXPECT_EQ(undefined.messages[0],
              "granite/parser/error PARSER-3 net.scs[1:21-1:21] | char | end-of-line, ID_FIELD_EQ");
}

TEST(spectre_driver, errors_and_warnings_decide_the_result) {
    auto const warned = spectre_testing::parse_statements("parameters a=1 b\n");
    EXPECT_TRUE(warned.ok) << "a warning alone leaves the parse good";
    ASSERT_EQ(warned.messages.size(), 1U);
    // The location points at the name without a value, the b at column 16, and not at the start of
    // the statement.
    EXPECT_EQ(warned.messages[0], "granite/parser/warn PARSER-4 net.scs[1:16-1:16] | Invalid "
                                  "parameter (a name without a value), "
                                  "ignoring parameter: b");

    // Two faulty lines in a row: two messages; the line after them is read.
    auto const two = spectre_testing::parse_statements("R1 (a b\nR2 (c d\nR3 (e f) resistor\n");
    EXPECT_FALSE(two.ok);
    EXPECT_EQ(two.messages.size(), 2U);
    // The tree holds R3 alone, so neither faulty line has left a partial instance behind.
    EXPECT_EQ(dialect_testing::one_line_children(*two.root),
              "Instance:R3{Pin{StringValue:e} Pin{StringValue:f} InstanceMaster:resistor "
              "InstanceMasterType:discover NamedValue:granite::unit{StringValue:m}}");

    // Two faults within three tokens of a recovery: one message.
    auto const close = spectre_testing::parse_statements("R1 ( ( ( (\n");
    EXPECT_EQ(close.messages.size(), 1U);
}

TEST(spectre_driver, an_unreadable_file_is_an_error) {
    granite::ast::node root;
    spectre_driver driver(&root, nullptr);
    // The capture has to exist before parse_file runs, since the report is read back from it
    // afterwards.
    dialect_testing::message_capture capture;
    EXPECT_FALSE(driver.parse_file("/nonexistent/dir/net.scs"));
    ASSERT_EQ(capture.all().size(), 1U);
    // Nothing has been read, so the location is the first position of the file that was asked for.
    // The path appears twice, once in the location and once in the text.
    EXPECT_EQ(capture.lines()[0],
              "granite/parser/error PARSER-4 /nonexistent/dir/net.scs[1:1-1:1] | "
              "cannot read the netlist file: /nonexistent/dir/net.scs");
    EXPECT_FALSE(root.has_children());
}

// A long expression is joined and prepared in work linear in its length.
TEST(spectre_driver, expression_work_is_linear) {
    // Builds one sum of the given number of terms and returns the work the driver counted for it.
    // The i % 10 keeps the names at two characters, so each further term adds the same five
    // characters and the length grows evenly.
    auto const work = [](int terms) {
        std::string text = "parameters p=x0";
        for (int i = 1; i < terms; ++i)
            text += " + x" + std::to_string(i % 10);
        text += "\n";
        granite::ast::node root;
        spectre_driver driver(&root, nullptr);
        // An include has no title line. Otherwise the first line, which holds the whole
        // expression, would be taken as the title.
        driver.set_file_is_include(true);
        EXPECT_TRUE(driver.parse_string(text, "net.scs"));
        return driver.expression_work();
    };
    auto const small = work(1000);
    auto const large = work(10000);
    // Shows that the work is counted at all, so that the ratio below has a meaning.
    EXPECT_GT(small, 0U);
    // Ten times the terms may cost less than eleven times the work. Work growing with the square
    // of the length would come to about a hundred times.
    EXPECT_LT(large, small * 11) << small << " then " << large;
}

} // namespace
