// Conditional blocks: the branch trees of small netlists and their error recovery.
#include "support/parse_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using voltaic3_testing::parse_statements;

// The dump of the statement "R1 a b 1" as it looks at the top level. The trees below splice it in
// at various depths, so a change in how a resistor is dumped is made here once. Each of its lines
// ends with a line feed, which indented relies on.
std::string const r1 =
    "evInstance \"r1\"\n  evPin\n    evStringValue \"a\"\n  evPin\n    evStringValue \"b\"\n"
    "  evNamedValue \"r\"\n    evIntegerValue \"1\"\n  evInstanceMaster \"resistor\"\n"
    "  evInstanceMasterType \"device\"\n";

// The dump of r1 indented by depth levels.
std::string indented(std::string const& dump, int depth) {
    // A level is two spaces, the same step as in the dump itself, so that the shifted text lines
    // up with the tree around it.
    std::string const indent(static_cast<std::size_t>(depth) * 2, ' ');
    std::string result;
    std::size_t start = 0;
    while (start < dump.size()) {
        // The last line needs its line feed too. Without one, find gives npos, end + 1 wraps
        // around to 0 and the loop starts over without end.
        auto const end = dump.find('\n', start);
        // The + 1 takes the line feed along: for "ab\ncd\n" the first round copies 3 characters
        // from 0, and the next one starts at 3.
        result += indent + dump.substr(start, end - start + 1);
        start = end + 1;
    }
    return result;
}

// Each .ELSEIF becomes a new conditional inside the false branch of the one before, which adds two
// levels.
TEST(ConditionalBlocks, Trees) {
    struct tree_case {
        std::string input;
        std::string expected;
        std::string why;
    };
    // The depth given to indented counts the nodes above the statement. In a plain .IF body these
    // are evConditional and evConditionalTrue, so r1 stands at 2; in the first .ELSEIF they are
    // evConditional, evConditionalFalse, evConditional and evConditionalTrue, so it stands at 4.
    std::vector<tree_case> const cases{
        {".IF {a == 1}\n.ENDIF\n", "evConditional \"a==1\"\n  evConditionalTrue\n",
         "an empty body: one empty true branch; the condition prepared"},
        {".if {x}\n\n* comment\nR1 a b 1\n.else\n.param p=2\n.endif\n",
         "evConditional \"x\"\n  evConditionalTrue\n" + indented(r1, 2) +
             "  evConditionalFalse\n    evNamedValue \"p\"\n      evIntegerValue \"2\"\n",
         "the else body becomes the false branch; blank and comment lines add nothing"},
        {".if {a}\n.elseif {b}\nR1 a b 1\n.elseif {c}\n.endif\n",
         "evConditional \"a\"\n  evConditionalTrue\n  evConditionalFalse\n    evConditional \"b\"\n"
         "      evConditionalTrue\n" +
             indented(r1, 4) +
             "      evConditionalFalse\n        evConditional \"c\"\n          evConditionalTrue\n",
         "two .ELSEIF parts without .ELSE nest three conditionals; the innermost has only its true "
         "branch"},
        {".if {a}\n.elseif {b}\n.else\nR1 a b 1\n.endif\n",
         "evConditional \"a\"\n  evConditionalTrue\n  evConditionalFalse\n    evConditional \"b\"\n"
         "      evConditionalTrue\n      evConditionalFalse\n" +
             indented(r1, 4),
         ".ELSEIF then .ELSE: the else body is the false branch of the nested conditional"},
        {".if {a}\n.if {b}\nR1 a b 1\n.endif\n.endif\n",
         "evConditional \"a\"\n  evConditionalTrue\n    evConditional \"b\"\n      "
         "evConditionalTrue\n" +
             indented(r1, 4),
         "a conditional nests in a body as an ordinary statement"},
        {".subckt s\n.if {a}\nX1 n amp\n.endif\n.ends\n",
         "evSubcircuit \"s\"\n  evConditional \"a\"\n    evConditionalTrue\n      evInstance "
         "\"x1\"\n        evPin\n"
         "          evStringValue \"n\"\n        evInstanceMaster \"amp\"\n",
         "a conditional stands in a subcircuit body"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        auto const r = parse_statements(c.input);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.tree(), c.expected);
        // A warning would leave ok true, so any message at all is reported as a failure of its
        // own.
        for (auto const& m : r.messages)
            ADD_FAILURE() << m;
    }
}

TEST(ConditionalBlocks, Locations) {
    // The outer conditional spans the block to the end of the .ENDIF line; the nested one made
    // from .ELSEIF keeps the span of its condition.
    auto const r = parse_statements(".if {a}\n.elseif {bb}\n.endif\n\n");
    EXPECT_TRUE(r.ok);
    // Passing true adds the locations to the dump. The outer span ends at 3:7, just past the six
    // characters of .endif, and leaves out the blank line. The nested span begins at column 8,
    // right after .elseif, and ends one past the closing brace in column 12.
    EXPECT_EQ(r.tree(true),
              "evConditional \"a\" [t.vlt[1:1-3:7]]\n  evConditionalTrue\n  evConditionalFalse\n"
              "    evConditional \"bb\" [t.vlt[2:8-2:13]]\n      evConditionalTrue\n");
}

// A bad line inside a block costs only that line, while a block that never closes fails at the end
// of the input.
TEST(ConditionalBlocks, Errors) {
    struct error_case {
        std::string input;
        std::vector<std::string> messages;
        std::string tree_part;
        std::string why;
    };
    std::vector<error_case> const cases{
        {".if {a}\nR1 a\nR1 a b 1\n.options x\n.endif\n",
         {"granite/parser/error PARSER-2 t.vlt[2:5-3:1] | end-of-line",
          "granite/parser/error PARSER-2 t.vlt[4:1-4:8] | \".options\""},
         "evConditional \"a\"\n  evConditionalTrue\n" + indented(r1, 2),
         "bad lines and statements a body does not take are reported each and skipped; the body "
         "goes on"},
        {".if {a}\nR1 a b 1\n",
         {"granite/parser/error PARSER-2 t.vlt[3:1-3:1] | end-of-file"},
         "",
         "a missing .ENDIF is a syntax error"},
        {".endif\n",
         {"granite/parser/error PARSER-2 t.vlt[1:1-1:6] | \".endif\""},
         "",
         "a stray .ENDIF"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        auto const r = parse_statements(c.input);
        EXPECT_FALSE(r.ok);
        // The whole list is compared, so a follow-up error caused by poor recovery would fail the
        // row as well.
        EXPECT_EQ(r.messages, c.messages);
        // Rows without a tree part check just the result and the messages.
        if (!c.tree_part.empty()) {
            EXPECT_NE(r.tree().find(c.tree_part), std::string::npos) << r.tree();
        }
    }
}

} // namespace
