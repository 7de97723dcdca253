// The driver's own parts: the expression preparation, locations as messages show them, the
// names of the piecewise-linear blocks, the expression clean-up of the scanner, the title line
// and the start of an included file.
#include "support/isspice_support.h"

#include "isspice_driver.h"

#include <granite/dialect_support/text.h>
#include <granite/dialect_testing/tree_dump.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using granite_parser_implementation::isspice_driver;

// The rows cover the outer braces or quotes being removed, spaces dropped, letters lower-cased and
// "^" rewritten. The last row shows that an existing "**" stays as it is.
TEST(isspice_driver, prepare_expression_writes_the_power_operator) {
    isspice_driver driver;
    struct row {
        char const* text;
        char const* prepared;
    } const rows[] = {
        {"{2^x}", "2**x"},
        {"{A ^ B ^ 2}", "a**b**2"},
        {"'X*2'", "x*2"},
        {"v(1)**2", "v(1)**2"},
    };
    for (auto const& r : rows) {
        std::string text = r.text;
        driver.prepare_expression(text);
        EXPECT_EQ(text, r.prepared) << r.text;
    }
}

TEST(isspice_driver, location_text_ends_at_the_last_character) {
    isspice_driver driver;
    std::string const file = "a.cir";
    // The end column of a location is one past the last character, so an end of 9 is shown as 8.
    // An end of 1 would give 0 and is held at 1 instead.
    granite_parser_implementation::location where(&file, 3, 5);
    where.end.column = 9;
    EXPECT_EQ(driver.location_to_string(where), "a.cir[3:5-3:8]");
    where.end.column = 1;
    EXPECT_EQ(driver.location_to_string(where), "a.cir[3:5-3:1]") << "never before column 1";
    EXPECT_EQ(driver.get_dimension_source_count(), 2U);
}

// Point numbers are padded to at least three digits and simply grow wider beyond 999. The loops
// add up without a reset in between: 10 points, then 90 more to reach 100, then 900 more to reach
// 1000.
TEST(isspice_driver, piecewise_linear_names) {
    isspice_driver driver;
    driver.prepare_pwl_stack();
    EXPECT_EQ(driver.get_pwl_tname(), "r0b0_t000");
    EXPECT_EQ(driver.get_pwl_vname(), "r0b0_v000");
    for (int i = 0; i < 10; ++i)
        driver.new_pwl_data_point();
    EXPECT_EQ(driver.get_pwl_tname(), "r0b0_t010");
    for (int i = 10; i < 100; ++i)
        driver.new_pwl_data_point();
    EXPECT_EQ(driver.get_pwl_vname(), "r0b0_v100");
    for (int i = 100; i < 1000; ++i)
        driver.new_pwl_data_point();
    EXPECT_EQ(driver.get_pwl_tname(), "r0b0_t1000");

    // Each repeat entered appends a part to the name, and leaving one removes the last part again.
    driver.prepare_pwl_stack();
    driver.enter_pwl_repeat();
    driver.enter_pwl_repeat();
    EXPECT_EQ(driver.get_pwl_repeat_name(), "r0b0_r1b1_r2b2");
    driver.leave_pwl_repeat();
    EXPECT_EQ(driver.get_pwl_repeat_name(), "r0b0_r1b1");

    // The two numbers of a part count separately. A new data block raises only the block number
    // (r0b1), while a repeat entered after it raises both (r1b2).
    driver.prepare_pwl_stack();
    driver.new_pwl_data_block();
    EXPECT_EQ(driver.get_pwl_repeat_name(), "r0b0_r0b1");
    driver.enter_pwl_repeat();
    EXPECT_EQ(driver.get_pwl_repeat_name(), "r0b0_r0b1_r1b2");
    // The repeat is still open here, so this shows that preparing the stack discards whatever the
    // previous waveform left on it.
    driver.prepare_pwl_stack();
    EXPECT_EQ(driver.get_pwl_tname(), "r0b0_t000") << "a new waveform starts afresh";
}

TEST(isspice_driver, expression_clean_up) {
    // The outer braces go but inner ones become parentheses, so grouping survives. A "+" that
    // starts a line is a continuation mark, while one at the end of a line is an operator: "{a
    // +\n+ {b * 2}}" gives "a+(b*2)". A "*" that starts a line makes it a comment, but after a
    // continuation mark it multiplies. Quotes stay, unlike in prepare_expression, and so does a
    // carriage return without a line feed.
    struct row {
        char const* text;
        char const* cleaned;
    } const rows[] = {
        {"{A + B}", "a+b"},
        {"{a +\n+ {b * 2}}", "a+(b*2)"},
        {"{x\n* a comment\n+ *y}", "x*y"},
        {"V(1)\t*\t2", "v(1)*2"},
        {"\n* only\n  \n", ""},
        {"a\n+\nb", "ab"},
        {"'A+B'", "'a+b'"},
        {"a\rb", "a\rb"},
    };
    for (auto const& r : rows) {
        std::string text = r.text;
        granite_parser_implementation::clean_expression(text);
        EXPECT_EQ(text, r.cleaned) << r.text;
    }
}

// A main netlist's first line is its title, whatever it holds (lower-cased, a carriage return
// kept); an included file's first line is a statement.
TEST(isspice_driver, title_line_and_included_files) {
    // The include flag decides how the first line is read: the same kind of "R1" line is an
    // instance only when it is true. ".END" as a title does not act as a statement, and empty
    // input gives no title node at all.
    struct row {
        char const* text;
        bool include;
        char const* tree;
    } const rows[] = {
        {"Amplifier Test\nR1 1 0 1k\n", false,
         "Title:amplifier test NetlistContainer{Instance:r1{Pin{StringValue:1} "
         "Pin{StringValue:0} NamedValue:r{DoubleValue:1k} InstanceMaster:resistor "
         "InstanceMasterType:device}}"},
        {"* comment\n", false, "Title:* comment NetlistContainer"},
        {".END\n", false, "Title:.end NetlistContainer"},
        {"Title\r\n", false, "Title:title\r NetlistContainer"},
        {"", false, "NetlistContainer"},
        {"R1 1 0 1k\n", true,
         "NetlistContainer{Instance:r1{Pin{StringValue:1} Pin{StringValue:0} "
         "NamedValue:r{DoubleValue:1k} InstanceMaster:resistor InstanceMasterType:device}}"},
    };
    for (auto const& r : rows) {
        auto const result = isspice_testing::parse_netlist(r.text, r.include);
        EXPECT_TRUE(result.ok) << r.text;
        EXPECT_EQ(dialect_testing::one_line_children(*result.root), r.tree) << r.text;
    }
}

// LF and CR LF files give the same tree.
TEST(isspice_driver, line_ends_do_not_change_the_tree) {
    // The text mixes elements, values taken to the end of the statement, a ";" comment, a comment
    // directive and an analysis, since line ends are handled in each of these.
    std::string const lf = "t\nV1 in 0 PULSE 0 1 0 1N 1N 1 2\nR1 in out R=2*1k ; two\n"
                           "C1 out 0 C=1u\nB1 o 0 V=v(out)*2\n*#SAVE V(out)\n.TRAN 10U 5M\n"
                           ".PRINT TRAN V(out) V(o)\n.END\n";
    std::string crlf;
    for (char const c : lf) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    auto const a = isspice_testing::parse_netlist(lf);
    auto const b = isspice_testing::parse_netlist(crlf);
    ASSERT_TRUE(a.ok) << a.messages.front();
    ASSERT_TRUE(b.ok) << b.messages.front();
    std::string tree = dialect_testing::one_line_children(*a.root);
    // The title keeps its carriage return, so it is the one expected difference. The check makes
    // sure that the seven characters replaced below really are "Title:t".
    ASSERT_EQ(tree.rfind("Title:t ", 0), 0U) << tree;
    tree.replace(0, 7, "Title:t\r");
    EXPECT_EQ(dialect_testing::one_line_children(*b.root), tree);
    // Two trees could also be equal because both had lost the same statement, so the presence of
    // an output for the analysis "all" is checked as well.
    EXPECT_NE(tree.find("NamedValue:anal{StringValue:all}"), std::string::npos) << tree;
}

} // namespace
