// Result headers as values, and the analysis banner byte for byte.
#include "voltaic/output/header.h"

#include <osprey/event/tracker.h>
#include <osprey/event/transmitter.h>

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <string>
#include <vector>

using namespace voltaic::output;

namespace {

// Every piece sent on "vlt/stdout_string" while it lives.
class stdout_pieces : public osprey::event::tracker {
public:
    // The handler captures this, so the object must stay at one address while the connection is
    // open. any_cast throws if a sender puts anything but a std::string into the signal.
    stdout_pieces() {
        track(osprey::event::connect("vlt/stdout_string", [this](boost::any& a) {
            pieces.push_back(boost::any_cast<std::string>(a));
        }));
    }
    // Joins the pieces in order of arrival, so a test can compare the whole output however the
    // banner splits its sends. Tests that look at pieces directly also pin that split.
    [[nodiscard]] std::string text() const {
        std::string t;
        for (auto const& p : pieces)
            t += p;
        return t;
    }
    std::vector<std::string> pieces;
};

// 78 characters and a newline: 1 + 76 + 1, the same width as the title line.
std::string const csRule = "+" + std::string(76, '-') + "+\n";

} // namespace

TEST(result_header, made_headers_are_unknown_signals_and_copies_are_deep) {
    result_header h;
    EXPECT_EQ(h.kind, evUnknownSignal);
    EXPECT_EQ(h.value_type, evNoValue);
    EXPECT_EQ(h.flags, 0u);
    h.serial = 3;
    h.sub = 2;
    h.name = "out";
    h.attributes["scale"] = 2.0;
    result_header c(h);
    // Assigning through the copy must leave h at 2.0; a shared attribute table would show 5.0
    // there.
    c.attributes["scale"] = 5.0;
    EXPECT_EQ(boost::any_cast<double>(h.attributes.at("scale")), 2.0);
    EXPECT_EQ(c.serial, 3u);
    EXPECT_EQ(c.sub, 2u);

    header a;
    a.results.push_back(h);
    header b(a);
    b.results[0].name = "in";
    EXPECT_EQ(a.results[0].name, "out");
    EXPECT_GT(a.get_mem_usage(), sizeof(header) + sizeof(result_header));
    voltaic::output::signal const s;
    EXPECT_EQ(s.kind, evUnknownSignal);
}

TEST(analysis_header, the_operating_point_banner_byte_for_byte) {
    // Has to exist before print() runs, since text sent earlier is not collected.
    stdout_pieces out;
    analysis_header("Operating Point")
        .option("reltol", 0.001)
        .option("vabstol", 1e-06)
        .option("iabstol", 1e-12)
        .print();
    // One option takes 14 columns of name, 3 for " = " and 8 of value, so 25. Three of them with a
    // space between make 3 * 25 + 2 = 77, and a fourth would need 103, more than the 78 of the
    // rule.
    std::string const options = "reltol         = 0.001    vabstol        = 1e-06    "
                                "iabstol        = 1e-12   ";
    EXPECT_EQ(options.size(), 77u);
    // The title has 24 characters, which leaves 74 - 24 = 50 spaces, 25 on each side. Of the last
    // two newlines the first closes the option line and the second leaves a blank line.
    EXPECT_EQ(out.text(), "\n" + csRule + "| " + std::string(25, ' ') + "Operating Point Analysis" +
                              std::string(25, ' ') + " |\n" + csRule + options + "\n" + "\n");
    // The title line is 78 characters wide.
    EXPECT_EQ(out.pieces[2].size(), 79u);
}

TEST(analysis_header, lines_hold_as_many_options_as_fit) {
    stdout_pieces out;
    analysis_header h("Transient");
    for (int i = 0; i < 4; ++i)
        h.option("n" + std::to_string(i), i);
    h.print();
    // Four options, three to a line: the fourth stands alone and its line is closed.
    std::string const want = "n0             = 0        n1             = 1        "
                             "n2             = 2       \n"
                             "n3             = 3       \n\n";
    // Only the tail is compared in full here. The size is asserted first because substr throws
    // when the start, an unsigned difference, lies beyond the end.
    auto const text = out.text();
    ASSERT_GE(text.size(), want.size());
    EXPECT_EQ(text.substr(text.size() - want.size()), want);
    EXPECT_EQ(text.substr(0, 1), "\n");
    EXPECT_NE(text.find("| " + std::string(28, ' ') + "Transient Analysis" + std::string(28, ' ') +
                        " |\n"),
              std::string::npos);
}

TEST(analysis_header, a_banner_without_options) {
    stdout_pieces out;
    analysis_header("DC").print();
    // Newline, rule, title, rule and closing newline: without options no option piece is sent, not
    // even an empty one.
    EXPECT_EQ(out.pieces.size(), 5u);
    // "DC Analysis" has 11 characters, so 63 spaces remain. An odd remainder puts the extra space
    // on the right: 31 before, 32 after.
    EXPECT_EQ(out.text(), "\n" + csRule + "| " + std::string(31, ' ') + "DC Analysis" +
                              std::string(32, ' ') + " |\n" + csRule + "\n");
}

TEST(analysis_header, text_values_widen_the_value_column_numbers_do_not) {
    analysis_header h("x");
    h.option("temp", 27.123456789); // "27.12" fits 8
    // "method" fits the 14 name columns, so only the value width changes, from 8 to the 20
    // characters of this text.
    h.option("method", std::string(20, 'g'));
    EXPECT_EQ(h.name_width, 14u);
    EXPECT_EQ(h.value_width, 20u);
    h.option("a_very_long_option_name", 1.0);
    EXPECT_EQ(h.name_width, 23u);
    EXPECT_EQ(h.value_width, 20u);
    h.option("big", 123456789);
    EXPECT_EQ(h.options.back().second, "123456789");
    EXPECT_EQ(h.value_width, 20u);
    // The stored text keeps the padding to 8 it got when it was added. Widening the column later
    // does not rewrite it, so print() has to pad to the final width.
    EXPECT_EQ(h.options[0].second, "27.12   ");

    stdout_pieces out;
    h.print(); // 23 + 20 + 3 = 46: one option a line
    auto const text = out.text();
    EXPECT_NE(text.find("big                     = 123456789           \n"), std::string::npos);
}

TEST(analysis_header, numbers_take_four_significant_digits_in_eight_columns) {
    struct row {
        double value;
        char const* text;
    };
    // Four significant digits switch to an exponent once the decimal exponent reaches 4: 12345.678
    // becomes 1.235e+04, nine characters, kept whole. 99995 rounds up to 1e+05, and negative zero
    // keeps its sign.
    row const rows[] = {
        {0.5, "0.5     "},
        {-2.5, "-2.5    "},
        {100.0, "100     "},
        {12345.678, "1.235e+04"},
        {1.23456789e-7, "1.235e-07"},
        {1e-15, "1e-15   "},
        {1e100, "1e+100  "},
        {0.0, "0       "},
        {-0.0, "-0      "},
        {99995.0, "1e+05   "},
        {std::numeric_limits<double>::infinity(), "inf     "},
        {-std::numeric_limits<double>::infinity(), "-inf    "},
    };
    analysis_header h("x");
    for (auto const& r : rows)
        h.option("v", r.value);
    // The same name is added for each row, so this also shows that option() appends and never
    // replaces an earlier entry. Were it to replace, the indexing below would run past the end.
    ASSERT_EQ(h.options.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(h.options[i].second, rows[i].text) << i;

    analysis_header n("x");
    // Integers keep all their digits instead of being rounded to four: 2147483647 stays ten
    // characters long.
    n.option("a", -7).option("b", 2147483647).option("c", 0);
    EXPECT_EQ(n.options[0].second, "-7      ");
    EXPECT_EQ(n.options[1].second, "2147483647");
    EXPECT_EQ(n.options[2].second, "0       ");
    // A value wider than its column is kept whole and pushes the line on.
    stdout_pieces out;
    n.print();
    // A one-letter name and 13 spaces fill the 14 name columns.
    std::string const pad(13, ' ');
    EXPECT_NE(out.text().find("a" + pad + " = -7       b" + pad + " = 2147483647 c" + pad +
                              " = 0       \n"),
              std::string::npos)
        << out.text();
}
