// Piecewise-linear table models: the flattened point-list and grid forms, table parameters,
// short groups and dimensions that cannot be used.
#include "support/parse_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using voltaic3_testing::parse_statements;

// Checks how a pwl_model table is flattened into a list of numbered named values under its model
// node. head() and entry() build the expected dump text, which is compared exactly, so indentation
// and the order of entries count. One test covers the trees of accepted statements, which must
// give no messages, another the location of the model node, and the last the statements that are
// refused.
std::string entry(std::string const& name, char const* value, char const* type = "evIntegerValue") {
    return "    evNamedValue \"" + name + "\"\n      " + type + " \"" + value + "\"\n";
}
// These two lines are the whole tree when the dimension is not an integer, as in t5.
std::string head(char const* name) {
    return std::string("evModel \"") + name + "\"\n  evSpecialFunction \"pwl_model\"\n";
}

// In the point-list form a group holds dimension + 1 values. For t1, of dimension 1, the values 1
// 2 3 4 make two pairs. For t2, of dimension 2, the values 1 2 3 4 5 make 1 2 3 and the short
// group 4 5, which still counts, so num_points is 2.
TEST(PwlModel, Trees) {
    // In the grid form the values after a marker are taken in threes as start, stop and step: the
    // six after INCR1 in t3 give incr1_num 2. Its data values are numbered singly, so 7 8 gives
    // num_points 2. The dimension in t7 is the largest unsigned 64-bit number, so adding one to it
    // would wrap to 0, and the groups must end where the values do.
    std::pair<std::pair<char const*, char const*>, std::string> const cases[] = {
        {{".model t1 pwl(1) source cards data 1 2 3 4\n",
          "point list of dimension 1: data and val1 in pairs"},
         head("t1") + entry("dimension", "1") +
             "    evNamedValue \"source\"\n      evStringValue \"cards\"\n" + entry("data_0", "1") +
             entry("val1_0", "2") + entry("data_1", "3") + entry("val1_1", "4") +
             entry("num_points", "2")},
        {{".model t2 pwl(2) symmetry no data 1 2 3 4 5\n", "a short last group still counts"},
         head("t2") + entry("dimension", "2") +
             "    evNamedValue \"symmetry\"\n      evStringValue \"no\"\n" + entry("data_0", "1") +
             entry("val1_0", "2") + entry("val2_0", "3") + entry("data_1", "4") +
             entry("val1_1", "5") + entry("num_points", "2")},
        {{".model t3 pwl(2) (symmetry odd 3) INCR1 0 1 0.5 1 2 0.5 incr2 0 4 1 data 7 8\n",
          "grid form: markers in any case, triples per dimension"},
         head("t3") + entry("dimension", "2") +
             "    evNamedValue \"symmetry\"\n      evStringValue \"odd\"\n      evNamedValue "
             "\"odd\"\n"
             "        evIntegerValue \"3\"\n" +
             entry("incr1_start0", "0") + entry("incr1_stop0", "1") +
             entry("incr1_step0", "0.5", "evDoubleValue") + entry("incr1_start1", "1") +
             entry("incr1_stop1", "2") + entry("incr1_step1", "0.5", "evDoubleValue") +
             entry("incr1_num", "2") + entry("incr2_start0", "0") + entry("incr2_stop0", "4") +
             entry("incr2_step0", "1") + entry("incr2_num", "1") + entry("data_0", "7") +
             entry("data_1", "8") + entry("num_points", "2")},
        {{".model t4 pwl(1) symmetry even 2 other 0 1 1 data 5\n",
          "no incr1 first: no increment entries"},
         head("t4") + entry("dimension", "1") +
             "    evNamedValue \"symmetry\"\n      evStringValue \"even\"\n      evNamedValue "
             "\"even\"\n"
             "        evIntegerValue \"2\"\n" +
             entry("data_0", "5") + entry("num_points", "1")},
        {{".model t5 pwl(1.5) source cards data 1 2\n",
          "a dimension that is not an integer leaves the table empty"},
         head("t5")},
        {{".model t6 pwl(3) source cards incr1 0 1 1 data 1\n",
          "a grid with fewer marker groups than dimensions"},
         head("t6") + entry("dimension", "3") +
             "    evNamedValue \"source\"\n      evStringValue \"cards\"\n" +
             entry("incr1_start0", "0") + entry("incr1_stop0", "1") + entry("incr1_step0", "1") +
             entry("incr1_num", "1") + entry("data_0", "1") + entry("num_points", "1")},
        {{".model t7 pwl(18446744073709551615) source cards data 1 2\n",
          "a huge dimension stops with the values"},
         head("t7") + entry("dimension", "18446744073709551615") +
             "    evNamedValue \"source\"\n      evStringValue \"cards\"\n" + entry("data_0", "1") +
             entry("val1_0", "2") + entry("num_points", "1")},
    };
    for (auto const& [c, expected] : cases) {
        SCOPED_TRACE(c.second);
        auto r = parse_statements(c.first);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.tree(), expected);
        // No case here may produce a message, and reporting each one as a failure shows its text.
        for (auto const& m : r.messages)
            ADD_FAILURE() << m;
    }
}

TEST(PwlModel, LocationCoversTheWholeStatement) {
    auto r = parse_statements(".model t1 pwl(1) source cards data 1 2\n");
    EXPECT_TRUE(r.ok);
    // The end column in the tree is one past the last character: the statement has 38 characters
    // and ends at 39.
    EXPECT_EQ(r.tree(true).substr(0, r.tree(true).find('\n')), "evModel \"t1\" [t.vlt[1:1-1:39]]");
}

TEST(PwlModel, Errors) {
    // Unlike the tree, messages give the column of the last character itself: "data" fills columns
    // 18 to 21, and the first statement has 39 characters and ends at 39.
    std::pair<char const*, char const*> const cases[] = {
        {".model t1 pwl(-1) source cards data 1 2\n",
         "granite/parser/error PARSER-4 t.vlt[1:1-1:39] | Invalid PWL model dimension \"-1\""},
        {".model t2 pwl(1) data 1 2\n", "granite/parser/error PARSER-3 t.vlt[1:18-1:21] | "
                                        "\"data\" | (, source, symmetry"},
    };
    for (auto const& [input, expected] : cases) {
        SCOPED_TRACE(input);
        auto r = parse_statements(input);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.tree(), "");
        // Stops here unless there is exactly one message, since the next line reads the first
        // element.
        ASSERT_EQ(r.messages.size(), 1U);
        EXPECT_EQ(r.messages[0], expected);
    }
}

} // namespace
