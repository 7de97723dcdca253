// The netlist frame and the driver: title and body, error recovery line by line, .END, the
// locations of messages, the traces, and the scanner's line structure on large comment blocks.
#include "support/pspice_support.h"

#include "pspice_driver.h"

#include <granite/ast/node.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

using pspice_testing::parse_netlist;
using pspice_testing::parse_statements;

TEST(pspice_frame, title_and_body) {
    auto const empty = parse_netlist("\n");
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(dialect_testing::one_line_children(*empty.root), "Title NetlistContainer")
        << "an empty title line: an empty title and an empty body";

    auto const text = parse_netlist("");
    EXPECT_TRUE(text.ok);
    EXPECT_EQ(dialect_testing::one_line_children(*text.root), "NetlistContainer")
        << "an empty text: the body alone";

    auto const titled = parse_netlist("My RC Circuit\nR1 a b 1\n.end\n\n");
    EXPECT_TRUE(titled.ok);
    EXPECT_EQ(dialect_testing::one_line_children(*titled.root),
              "Title:my rc circuit NetlistContainer{Instance:r1{Pin{StringValue:a} "
              "Pin{StringValue:b} NamedValue:r{IntegerValue:1} InstanceMaster:resistor "
              "InstanceMasterType:device}}")
        << "the title lower-cased, the statements in the body; empty lines after .END";

    auto const include = parse_netlist("R1 a b 1\n", true);
    EXPECT_EQ(dialect_testing::one_line_children(*include.root),
              "NetlistContainer{Instance:r1{Pin{StringValue:a} Pin{StringValue:b} "
              "NamedValue:r{IntegerValue:1} InstanceMaster:resistor InstanceMasterType:device}}")
        << "an included file has no title";
}

// Every faulty line is reported (the error rule resets the recovery), and the lines after it
// are read.
TEST(pspice_frame, each_faulty_line_is_reported_and_skipped) {
    auto const r = parse_statements("R1 a b\nC1 a\nR2 a b 1\n");
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.messages.size(), 2U);
    EXPECT_EQ(r.messages[0], "granite/parser/error PARSER-2 t.cir[1:7-2:1] | end-of-line")
        << "the line end's location ends at column 1 of the next line, not 0";
    EXPECT_EQ(dialect_testing::one_line_children(*r.root),
              "Instance:r2{Pin{StringValue:a} Pin{StringValue:b} NamedValue:r{IntegerValue:1} "
              "InstanceMaster:resistor InstanceMasterType:device}");
}

// Only .END lines and empty lines may follow .END: a statement there ends the parse; what came
// before .END stays.
TEST(pspice_frame, a_statement_after_end_aborts_the_parse) {
    auto const r = parse_netlist("t\nR1 a b 1\n.end\nR2 a b 2\n.end\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(dialect_testing::one_line_children(*r.root),
              "Title:t NetlistContainer{Instance:r1{Pin{StringValue:a} Pin{StringValue:b} "
              "NamedValue:r{IntegerValue:1} InstanceMaster:resistor InstanceMasterType:device}}");
    EXPECT_EQ(r.messages.size(), 1U);
}

TEST(pspice_frame, warnings_alone_leave_the_parse_good) {
    auto const r = parse_statements(".PRINT TRAN V(1)\n.PLOT AC V(1)\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.messages.size(), 2U);
}

#if OSPREY_PARSER_TRACE
// The parser trace goes where the driver is told, when GRANITE_TRACE_PARSER reads as true.
TEST(pspice_frame, parser_trace_follows_the_environment) {
    for (char const* setting : {"Yes", "0"}) {
        SCOPED_TRACE(setting);
        ::setenv("GRANITE_TRACE_PARSER", setting, 1);
        granite::ast::node root(granite::ast::evLanguage, "pspice");
        granite_parser_implementation::pspice_driver driver(&root, nullptr);
        driver.set_file_is_include(true);
        std::ostringstream trace;
        driver.set_trace_stream(&trace);
        EXPECT_TRUE(driver.parse_string("R1 a b 1\n", "t.cir"));
        if (setting[0] == 'Y') {
            EXPECT_EQ(trace.str().rfind("Starting parse\n", 0), 0U) << trace.str();
            EXPECT_NE(trace.str().find("Reducing stack by rule "), std::string::npos);
        } else {
            EXPECT_EQ(trace.str(), "");
        }
    }
    ::unsetenv("GRANITE_TRACE_PARSER");
}
#endif

TEST(pspice_frame, scanner_trace_names_the_rules) {
    ::setenv("GRANITE_TRACE_LEXER", "true", 1);
    testing::internal::CaptureStderr();
    auto const r = parse_statements("R1 a b 1\n");
    std::string const trace = testing::internal::GetCapturedStderr();
    ::unsetenv("GRANITE_TRACE_LEXER");
    EXPECT_TRUE(r.ok);
    std::istringstream lines(trace);
    bool named_r1 = false;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("--accepting rule at line ", 0) == 0 && line.ends_with("(\"R1\")"))
            named_r1 = true;
    EXPECT_TRUE(named_r1) << trace;
}

// Comment lines before a "+" line are decided a line at a time: a block of 200 000 comment
// lines (far more than the scanner's buffer holds; a match over the whole block would take
// hours) leaves the statement one statement, with its continuation's value; without the "+"
// line the statement ends before the block. bench/parser measures the time per line.
TEST(pspice_frame, long_comment_blocks_before_a_continuation) {
    std::string block;
    for (int i = 0; i < 200000; ++i)
        block += "* comment line number " + std::to_string(i) + "\n";
    auto const continued = parse_statements("R1 a b\n" + block + "+ 1k\n");
    EXPECT_TRUE(continued.ok);
    EXPECT_EQ(dialect_testing::one_line_children(*continued.root),
              "Instance:r1{Pin{StringValue:a} Pin{StringValue:b} NamedValue:r{DoubleValue:1k} "
              "InstanceMaster:resistor InstanceMasterType:device}");

    auto const ended = parse_statements("R1 a b 2k\n" + block + "R2 c d 3k\n");
    EXPECT_TRUE(ended.ok);
    EXPECT_EQ(ended.root->get_children().size(), 2U);
}

// The fixtures (also the fuzz target's seeds) read without a message, each statement kept.
TEST(pspice_frame, fixtures_parse_cleanly) {
    struct row {
        char const* file;
        std::size_t statements;
    } const rows[] = {{"passives.cir", 10}, {"sources.cir", 8}, {"statements.cir", 13}};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.file);
        std::ifstream in(std::string(OSPREY_TEST_SOURCE_DIR) + "/data/" + r.file);
        std::string const text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        auto const parsed = parse_netlist(text);
        EXPECT_TRUE(parsed.ok);
        EXPECT_TRUE(parsed.messages.empty()) << parsed.messages.front();
        ASSERT_EQ(parsed.root->get_children().size(), 2U);
        EXPECT_EQ((*parsed.root)[1]->get_children().size(), r.statements);
    }
}

} // namespace
