// The netlist frame: title, body, .END, sections, rerun and modify blocks, error recovery, and
// the grammar's feedback to the scanner.
#include "support/parse_support.h"
#include "voltaic3_driver.h"

#include <granite/dialect_testing/message_capture.h>
#include <granite/dialect_testing/tree_dump.h>
#include <granite/parser/task.h>
#include <granite/parser_voltaic3/parser_voltaic3.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

using voltaic3_testing::parse_netlist;
using voltaic3_testing::parse_statements;

// Feeds short netlists to the parser and compares the printed tree, the success flag and the
// reported messages, down to the columns. Most tests use parse_netlist, where the first line is a
// title and the body needs its end, or parse_statements, where the first line is already a
// statement. The last ones drive the parser or driver class directly, because they need a task, a
// section name or a trace stream. csR1 and instance() hold expected tree text, so a change in how
// a resistor is printed has to be made in both.
std::string const csR1 = "evInstance \"r1\"\n"
                         "  evPin\n"
                         "    evStringValue \"a\"\n"
                         "  evPin\n"
                         "    evStringValue \"b\"\n"
                         "  evNamedValue \"r\"\n"
                         "    evIntegerValue \"1\"\n"
                         "  evInstanceMaster \"resistor\"\n"
                         "  evInstanceMasterType \"device\"\n";

// Same text as csR1 with name and value left open. The nets stay a and b, so it fits only lines
// such as "R2 a b 2". The name must be given in lower case, as the tree prints it, and the value
// must be an integer, since the node type is fixed.
std::string instance(std::string const& name, std::string const& value) {
    return "evInstance \"" + name +
           "\"\n  evPin\n    evStringValue \"a\"\n  evPin\n    evStringValue \"b\"\n"
           "  evNamedValue \"r\"\n    evIntegerValue \"" +
           value +
           "\"\n  evInstanceMaster \"resistor\"\n"
           "  evInstanceMasterType \"device\"\n";
}

TEST(GrammarFrame, TitleAndEnd) {
    auto const r = parse_netlist("My Title\n.end\n");
    EXPECT_TRUE(r.ok);
    // The title is stored in lower case, and .end leaves no node of its own.
    EXPECT_EQ(r.tree(), "evTitle \"my title\"\n");
    EXPECT_TRUE(r.messages.empty());
}

TEST(GrammarFrame, EndAtTheEndOfTheFile) {
    // No newline follows .END here, so the end of the file has to finish the statement.
    auto const r = parse_netlist("t\nR1 a b 1\n.END");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.tree(), "evTitle \"t\"\n" + csR1);
}

TEST(GrammarFrame, BodyStatementsInOrderWithEmptyLines) {
    // Empty lines and the comment line leave no node, and the empty line after .end is accepted
    // too.
    auto const r = parse_netlist("t\n\nR1 a b 1\n\n* note\n\nR2 a b 2\n.end\n\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.tree(), "evTitle \"t\"\n" + instance("r1", "1") + instance("r2", "2"));
}

TEST(GrammarFrame, MainNetlistWithoutEndGivesUp) {
    auto const r = parse_netlist("t\nR1 a b 1\n");
    EXPECT_FALSE(r.ok);
    // R1 is a sound statement and still does not reach the tree. A false ok alone does not imply
    // this: in FaultyLinesAreReportedAndSkipped the good statements survive.
    EXPECT_EQ(r.tree(), "") << "a netlist that fails at its end adds nothing";
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "granite/parser/error PARSER-2 t.vlt[3:1-3:1] | end-of-file");
}

TEST(GrammarFrame, FirstLineIsTheTitleOfAMainNetlistAndAStatementOfAnInclude) {
    // The same line read both ways: as a title it is only lower-cased text, as a statement it
    // becomes an instance.
    EXPECT_EQ(parse_netlist("R1 a b 1\n.end\n").tree(), "evTitle \"r1 a b 1\"\n");
    EXPECT_EQ(parse_statements("R1 a b 1\n").tree(), csR1);
}

TEST(GrammarFrame, IncludedFileWithoutStatements) {
    // An include needs neither a title nor .end, so having no statements at all is a success with
    // an empty tree.
    auto const r = parse_statements("* only a comment\n\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.tree(), "");
}

TEST(GrammarFrame, RerunBlocks) {
    // What a .end closes depends on where it stands. In the first row the only .end closes the
    // rerun block, and the main body needs none; in the second row the first .end closes the empty
    // body and the second one the block. A modify block closes with .endm instead, and the last
    // row has no .end at all.
    struct row {
        char const* netlist;
        char const* tree;
        char const* why;
    } const rows[] = {
        {"t\n.rerun\n.end\n", "evTitle \"t\"\nevChangeContainer\n  evChangeTypeRerun\n",
         "a title followed at once by a rerun block"},
        {"t\n.end\n.RERUN Second Run\n.param a 1\n\n.temp 27\n.end\n",
         "evTitle \"t\"\nevChangeContainer \"second run\"\n  evChangeTypeRerun\n  evNamedValue "
         "\"a\"\n    evIntegerValue \"1\"\n"
         "  evNamedValue \"granite::temp\"\n    evIntegerValue \"27\"\n",
         "a rerun block after an empty main body, with its text and statements"},
        {"t\nR1 a b 1\n.end\n.rerun x\n.end\n.rerun y\n.end\n",
         "evTitle \"t\"\n"
         "evInstance \"r1\"\n  evPin\n    evStringValue \"a\"\n  evPin\n    evStringValue \"b\"\n  "
         "evNamedValue \"r\"\n"
         "    evIntegerValue \"1\"\n  evInstanceMaster \"resistor\"\n  evInstanceMasterType "
         "\"device\"\n"
         "evChangeContainer \"x\"\n  evChangeTypeRerun\nevChangeContainer \"y\"\n  "
         "evChangeTypeRerun\n",
         "one change container per block, after the body"},
        {"t\n.end\n.modify M\n.param a 1\n.default r 2\n.endm\n",
         "evTitle \"t\"\nevChangeContainer \"m\"\n  evChangeTypeModify\n  evNamedValue \"a\"\n    "
         "evIntegerValue \"1\"\n"
         "  evIgnoreNode \"default\"\n    evNamedValue \"r\"\n      evIntegerValue \"1\"\n    "
         "evIntegerValue \"2\"\n",
         "a modify block"},
        {"t\n.modify\n.endm text\n", "evTitle \"t\"\nevChangeContainer\n  evChangeTypeModify\n",
         "the text after .ENDM is dropped"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        auto const r = parse_netlist(row.netlist);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.tree(), row.tree);
    }
}

TEST(GrammarFrame, RerunBlockLocationRunsToItsEnd) {
    auto const r = parse_netlist("t\n.rerun\n.param a 1\n.end\n");
    EXPECT_EQ(r.tree(true),
              "evTitle \"t\"\nevChangeContainer [t.vlt[2:1-5:1]]\n  evChangeTypeRerun\n"
              "  evNamedValue \"a\" [t.vlt[3:1-3:11]]\n    evIntegerValue \"1\"\n");
}

// Both orders are tried, with and without a .end for the main body, and once without a title.
TEST(GrammarFrame, RerunAndModifyTogetherAreRefused) {
    for (char const* netlist :
         {"t\n.rerun\n.end\n.modify\n.endm\n", "t\n.modify\n.endm\n.rerun\n.end\n",
          ".rerun\n.end\n.modify\n.endm\n", "t\n.end\n.modify\n.endm\n.rerun\n.end\n"}) {
        SCOPED_TRACE(netlist);
        // The text that starts with a dot has no title line; it is the only one to pass true here.
        auto const r = parse_netlist(netlist, netlist[0] == '.');
        EXPECT_FALSE(r.ok);
        // Even the title is gone: the refusal drops the whole netlist, not just the second block.
        EXPECT_EQ(r.tree(), "");
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_NE(r.messages[0].find("PARSER-4"), std::string::npos);
        EXPECT_NE(r.messages[0].find(".MODIFY and .RERUN are not supported together."),
                  std::string::npos);
    }
}

TEST(GrammarFrame, FaultyLinesAreReportedAndSkipped) {
    auto const r = parse_netlist("t\nR1 a b 1\nR2 a\nR3 b\nR4 a b 4\n.end\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.tree(), "evTitle \"t\"\n" + instance("r1", "1") + instance("r4", "4"))
        << "the statements before and after the faulty lines stay";
    ASSERT_EQ(r.messages.size(), 2u) << "two consecutive faulty lines give two reports";
    EXPECT_EQ(r.messages[0], "granite/parser/error PARSER-2 t.vlt[3:5-4:1] | end-of-line");
    EXPECT_EQ(r.messages[1], "granite/parser/error PARSER-2 t.vlt[4:5-5:1] | end-of-line");
}

TEST(GrammarFrame, SyntaxErrorListsWhatWasExpected) {
    auto const r = parse_statements(".width in x\n.temp\n");
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0],
              "granite/parser/error PARSER-3 t.vlt[1:11-1:11] | identifier \"x\" | integer number");
    EXPECT_EQ(r.messages[1], "granite/parser/error PARSER-2 t.vlt[2:6-3:1] | end-of-line")
        << "with more than four tokens possible none is listed";
}

TEST(GrammarFrame, FaultyLineInsideASectionDropsTheSection) {
    // R1 is sound but goes with its section, because the fault in R2 discards what encloses it. R3
    // comes after the section and is an ordinary body statement again.
    auto const r = parse_netlist("t\n.section TT\nR1 a b 1\nR2 x\n.endsection\nR3 a b 3\n.end\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.tree(), "evTitle \"t\"\n" + instance("r3", "3"));
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_NE(r.messages[0].find("t.vlt[4:5-5:1]"), std::string::npos);
    EXPECT_NE(r.messages[1].find("\".endsection\""), std::string::npos)
        << "the section's end is an error of its own";
}

TEST(GrammarFrame, ElementInARerunBlockIsASyntaxError) {
    auto const r = parse_netlist("t\n.end\n.rerun\nR1 a b 1\n.end\n");
    EXPECT_FALSE(r.ok);
    // Guards the index below. Only the first message is pinned down; how many follow is left open.
    ASSERT_FALSE(r.messages.empty());
    // More than four statements may stand in a rerun body, so the message lists none.
    EXPECT_EQ(r.messages[0], "granite/parser/error PARSER-2 t.vlt[4:1-4:2] | resistor \"R1\"");
    EXPECT_EQ(r.tree(), "evTitle \"t\"\n")
        << "the main .END and the rerun block are dropped; the second .END ends the body";
}

// Uses the public parser class instead of the helpers, since the check needs a task and the
// parser's section state. The root and the task are passed by pointer and declared before the
// parser, so they outlive it.
TEST(GrammarFrame, SectionsGoToTheFrameworkParser) {
    granite::parser::task task;
    granite::ast::node root(granite::ast::evLanguage, "voltaic3");
    granite::parser::parser_voltaic3 parser;
    parser.set_ast_node(&root);
    parser.set_task(&task);
    dialect_testing::message_capture capture;
    ASSERT_TRUE(
        parser.parse_string("t\n.SECTION TT\nR1 a b 1\n.endsection Other\n.end\n", "lib.vlt"));
    // The section's own range covers just its opening line, eleven characters ending at column 12,
    // unlike a rerun block, whose range runs to its end.
    EXPECT_EQ(
        dialect_testing::dump_children(root, {true}),
        "evTitle \"t\"\nevSectionContainer \"tt\" [lib.vlt[2:1-2:12]]\n"
        "  evInstance \"r1\" [lib.vlt[3:1-3:9]]\n    evPin\n      evStringValue \"a\"\n    evPin\n"
        "      evStringValue \"b\"\n    evNamedValue \"r\"\n      evIntegerValue \"1\"\n"
        "    evInstanceMaster \"resistor\"\n    evInstanceMasterType \"device\"\n");
    // A wrong name after .endsection is only a warning: the parse succeeds and the section keeps
    // its opening name, tt.
    auto const warnings = capture.with_id("PARSER-26");
    ASSERT_EQ(warnings.size(), 1u) << "the end names another section";
    EXPECT_EQ(warnings[0].args[0], "tt");
    EXPECT_EQ(warnings[0].args[1], "other");
    EXPECT_EQ(warnings[0].args[2], "lib.vlt[4:1-5:1]") << "the location of the whole statement";
    // The section counts as closed even though its end named another one; no name may stay behind
    // in the parser.
    EXPECT_EQ(parser.get_parsing_section(), "");
}

// The scanner's element-keyword flag is set and cleared by reductions that bison takes without
// reading a lookahead (default reductions). The trace shows that the element's head, and the
// statement in the body, are reduced before the next token is read.
TEST(GrammarFrame, DefaultReductionsComeBeforeTheNextTokenIsRead) {
#if !OSPREY_PARSER_TRACE
    GTEST_SKIP() << "the grammar is built without its trace (OSPREY_PARSER_TRACE)";
#endif
    // Set before the driver is built and used. The last argument replaces a value that the
    // environment may already hold.
    ASSERT_EQ(setenv("GRANITE_TRACE_PARSER", "1", 1), 0);
    std::ostringstream trace;
    granite::ast::node root(granite::ast::evLanguage, "voltaic3");
    granite_parser_implementation::voltaic3_driver driver(&root, nullptr);
    // Makes R1 on the first line a statement; otherwise it would be taken as the title.
    driver.set_file_is_include(true);
    driver.set_trace_stream(&trace);
    bool const ok = driver.parse_string("R1 a b 1k\nR2 c d 2k\n", "t.vlt");
    // Comes before the fatal check on ok, which would leave the function and keep the trace
    // switched on for later tests in this process.
    unsetenv("GRANITE_TRACE_PARSER");
    ASSERT_TRUE(ok);
    std::string const text = trace.str();
    auto const head = text.find("-> $$ = nterm res_form_base");
    auto const value = text.find("Next token is token floating point number (t.vlt:1.8-9");
    ASSERT_NE(head, std::string::npos);
    // These checks must come before the comparison: npos is the largest position, so a missing
    // value line would let the order check pass.
    ASSERT_NE(value, std::string::npos);
    EXPECT_LT(head, value) << "the head with its pins is reduced before the value is scanned";
    auto const statement = text.find("-> $$ = nterm circuit_description");
    auto const next = text.find("Next token is token RESISTOR (t.vlt:2.1-2");
    ASSERT_NE(statement, std::string::npos);
    ASSERT_NE(next, std::string::npos);
    EXPECT_LT(statement, next) << "the statement is in the body before the next line is scanned";
    EXPECT_NE(text.find("Starting parse"), std::string::npos);
    EXPECT_NE(text.find("Reducing stack by rule "), std::string::npos);
    EXPECT_NE(text.find("Stack now"), std::string::npos);
}

TEST(GrammarFrame, TraceIsOffUnlessAsked) {
#if !OSPREY_PARSER_TRACE
    GTEST_SKIP() << "the grammar is built without its trace (OSPREY_PARSER_TRACE)";
#endif
    ASSERT_EQ(setenv("GRANITE_TRACE_PARSER", "2", 1), 0);
    // Shared by both drivers. It has to be empty after the first parse, or the final check would
    // say nothing about the second.
    std::ostringstream trace;
    granite::ast::node root(granite::ast::evLanguage, "voltaic3");
    granite_parser_implementation::voltaic3_driver driver(&root, nullptr);
    driver.set_trace_stream(&trace);
    EXPECT_TRUE(driver.parse_string("t\n.end\n", "t.vlt"));
    unsetenv("GRANITE_TRACE_PARSER");
    EXPECT_EQ(trace.str(), "") << "2 is not a true value";

    ASSERT_EQ(setenv("GRANITE_TRACE_PARSER", "YES", 1), 0);
    granite_parser_implementation::voltaic3_driver traced(&root, nullptr);
    traced.set_trace_stream(&trace);
    EXPECT_TRUE(traced.parse_string("t\n.end\n", "t.vlt"));
    unsetenv("GRANITE_TRACE_PARSER");
    EXPECT_NE(trace.str(), "") << "YES in capitals switches the trace on";
}

} // namespace

namespace {

// Lines put together from pieces of every statement in a fixed pseudo-random order: whatever the
// grammar makes of them (statements or syntax errors), reading them must neither throw nor leak
// nor free a value twice (the sanitizer build checks the last two).
TEST(GrammarFrame, MalformedLinesAreRecoveredFrom) {
    // The list mixes unfinished forms such as "tc=" and "bias(" with block openers, stray block
    // ends and a newline, which splits a line in the middle.
    static char const* const pieces[] = {
        "R1",          "C2",       "L3",      "K4",       "a",
        "b",           "1k",       "tc=",     "1",        "2",
        "(",           ")",        "poly(1)", "pwl(2)",   "laplace(1 1)",
        "user(1)",     "value",    "{x}",     "'y'",      "%m%",
        "bias(",       "dc=",      "noise=",  "m=",       "l=",
        "w=",          "x=",       "charge=", ".options", ".param",
        ".temp",       ".warn",    ".width",  "in=",      ".echo",
        "on",          ".default", "r",       "level",    ".section",
        ".endsection", ".rerun",   ".modify", ".endm",    ".end",
        ".global",     "[",        "]",       "a[0:3]",   "*",
        ";c",          "&",        "+",       "num",      "den",
        "\n"};
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps, so the sequence is the same on each run. From 12345 the first
        // state is 3554416254; shifted and masked this gives 21468, and 21468 % 7 is 6, so the
        // first line gets 7 pieces.
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short period, so the upper ones are
        // used.
        return (seed >> 16) & 0x7fff;
    };
    for (int netlist = 0; netlist < 200; ++netlist) {
        std::string text = "title\n";
        for (int line = 0; line < 20; ++line) {
            int const words = 1 + static_cast<int>(next() % 7);
            for (int w = 0; w < words; ++w) {
                text += pieces[next() % (sizeof(pieces) / sizeof(pieces[0]))];
                text += ' ';
            }
            text += '\n';
        }
        text += ".end\n";
        SCOPED_TRACE(text);
        // The result is dropped on purpose, since most outcomes are legitimate. Even and odd
        // rounds differ in the second argument, so both ways of reading are exercised.
        EXPECT_NO_THROW((void)parse_netlist(text, netlist % 2 == 0));
    }
}

} // namespace
