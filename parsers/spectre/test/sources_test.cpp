// Independent sources: the waveform functions the Spectre types become, and their messages.
#include "support/spectre_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Opens the instance and writes its two pins, but leaves the instance's brace open. Each row adds
// the other children and closes it. The pieces join as adjacent string literals, so a missing or
// doubled blank at a seam makes the comparison fail.
#define HEAD "Instance:v1{Pin{StringValue:a} Pin{StringValue:0} "
// The children that follow the parameters when a source gets no waveform function. It starts with
// a blank but ends without a closing brace, so a row writes TAIL "}".
#define TAIL                                                                                       \
    " InstanceMaster:vsource InstanceMasterType:discover "                                         \
    "NamedValue:granite::unit{StringValue:m}"

// A handled type is removed from the instance, and its parameters move under a SpecialFunction
// node with new names, placed as the last child. In the sine rows delay=1n becomes td; once ampl2
// is present, the same value is also written as td2, and vo2 is added beside vo.
TEST(spectre_sources, waveforms) {
    // Each row gives the input, the tree, the message, whether the parse succeeds, and the reason.
    // The refused parameter is reported but the parse still succeeds, leaving an empty sin
    // function.
    spectre_testing::check_rows({
        {"v1 (a 0) vsource type=dc dc=1\n", HEAD "NamedValue:dc{IntegerValue:1}" TAIL "}", "", true,
         "dc: the type leaves, nothing else changes"},
        {"v1 (a 0) vsource type=sine ampl=1 freq=1k delay=1n\n",
         HEAD "InstanceMaster:vsource InstanceMasterType:discover "
              "NamedValue:granite::unit{StringValue:m} SpecialFunction:sin{NamedValue:va{"
              "IntegerValue:1} NamedValue:freq{DoubleValue:1k} NamedValue:td{DoubleValue:1n} "
              "NamedValue:vo{IntegerValue:0}}}",
         "", true, "sine: the offset 0; no second tone, so no vo2 and td2"},
        {"v1 (a 0) vsource type=sine ampl=1 ampl2=2 delay=1n\n",
         HEAD "InstanceMaster:vsource InstanceMasterType:discover "
              "NamedValue:granite::unit{StringValue:m} SpecialFunction:sin{NamedValue:va{"
              "IntegerValue:1} NamedValue:va2{IntegerValue:2} NamedValue:td{DoubleValue:1n} "
              "NamedValue:vo{IntegerValue:0} NamedValue:td2{DoubleValue:1n} "
              "NamedValue:vo2{IntegerValue:0}}}",
         "", true, "sine with a second tone"},
        {"v1 (a 0) vsource type=sine ammodfreq=1\n",
         HEAD "InstanceMaster:vsource InstanceMasterType:discover "
              "NamedValue:granite::unit{StringValue:m} SpecialFunction:sin}",
         "PARSER-4 parameter ammodfreq is not supported yet!", true, "a refused parameter"},
        {"v1 (a 0) vsource type=pulse val0=0 val1=1 rise=1n width=1u period=2u\n",
         HEAD "InstanceMaster:vsource InstanceMasterType:discover "
              "NamedValue:granite::unit{StringValue:m} SpecialFunction:pulse{NamedValue:v1{"
              "IntegerValue:0} NamedValue:v2{IntegerValue:1} NamedValue:tr{DoubleValue:1n} "
              "NamedValue:pw{DoubleValue:1u} NamedValue:per{DoubleValue:2u}}}",
         "", true, "pulse"},
        {"v1 (a 0) vsource type=noise\n",
         HEAD "NamedValue:type{StringButMightBeExpressionValue:noise}" TAIL "}", "", true,
         "a type outside the table stays"},
    });
}

// Leaves two braces open, the instance's and the function's. That is why the rows end in "}}}":
// the first brace closes the last named value, the other two close these.
#define PWL_HEAD                                                                                   \
    HEAD "InstanceMaster:vsource InstanceMasterType:discover "                                     \
         "NamedValue:granite::unit{StringValue:m} SpecialFunction:pwl_waveform{"
// The wave [0 0 1n 1 2n 0] read as pairs of time and value: (0, 0), (1n, 1), (2n, 0). There is no
// blank at the end, so the row has to supply one before its next child.
#define PWL_POINTS                                                                                 \
    "NamedValue:t0{IntegerValue:0} NamedValue:v0{IntegerValue:0} NamedValue:t1{DoubleValue:1n} "   \
    "NamedValue:v1{IntegerValue:1} NamedValue:t2{DoubleValue:2n} NamedValue:v2{IntegerValue:0}"

// The period is compared with the last time, 2n. With 5n a fourth point is added at 5n with value
// 0, where this wave starts and ends. With 2n the three points stay and only periodic is set. With
// 1n there is a warning and no periodic. num_points comes last and counts the added point.
TEST(spectre_sources, pwl) {
    // The rows for a file and for an empty wave keep an empty pwl_waveform without num_points.
    // Both succeed with a message, so a reader of the tree must expect a function that has no
    // points.
    spectre_testing::check_rows({
        {"v1 (a 0) vsource type=pwl wave=[0 0 1n 1 2n 0]\n",
         PWL_HEAD PWL_POINTS " NamedValue:num_points{IntegerValue:3}}}", "", true, "three points"},
        {"v1 (a 0) vsource type=pwl wave=[0 0 1n 1 2n 0] pwlperiod=5n\n",
         PWL_HEAD PWL_POINTS " NamedValue:t3{DoubleValue:5n} NamedValue:v3{IntegerValue:0} "
                             "NamedValue:periodic{IntegerValue:1} "
                             "NamedValue:num_points{IntegerValue:4}}}",
         "", true, "a period beyond the last time: one more point, periodic"},
        {"v1 (a 0) vsource type=pwl wave=[0 0 1n 1 2n 0] pwlperiod=2n\n",
         PWL_HEAD PWL_POINTS " NamedValue:periodic{IntegerValue:1} "
                             "NamedValue:num_points{IntegerValue:3}}}",
         "", true, "the period at the last time: periodic as it stands"},
        {"v1 (a 0) vsource type=pwl wave=[0 0 1n 1 2n 0] pwlperiod=1n\n",
         PWL_HEAD PWL_POINTS " NamedValue:num_points{IntegerValue:3}}}",
         "PARSER-4 pwlperiod 1n of source v1 is shorter than its wave (last time 2n): the wave is "
         "not repeated.",
         true, "a period shorter than the wave is warned about"},
        {"v1 (a 0) vsource type=pwl file=\"w.txt\"\n",
         HEAD "NamedValue:file{StringValue:w.txt} InstanceMaster:vsource "
              "InstanceMasterType:discover NamedValue:granite::unit{StringValue:m} "
              "SpecialFunction:pwl_waveform}",
         "PARSER-4 PWL file not currently supported.", true, "a wave file"},
        {"v1 (a 0) vsource type=pwl wave=[]\n",
         HEAD "InstanceMaster:vsource InstanceMasterType:discover "
              "NamedValue:granite::unit{StringValue:m} SpecialFunction:pwl_waveform}",
         "PARSER-4 The wave of PWL source v1 holds no points.", true, "an empty wave"},
        {"v1 (a 0) vsource type=pwl wave=[0 1] allbrkpts=yes\n",
         PWL_HEAD "NamedValue:t0{IntegerValue:0} NamedValue:v0{IntegerValue:1} "
                  "NamedValue:num_points{IntegerValue:1}}}",
         "PARSER-4 parameter allbrkpts is ignored!", true, "an ignored parameter"},
    });
}

// The count is the number of extra copies: 101 with rpttimes=2 is written three times, as
// 101101101. A negative count writes the pattern once and sets nonperiodic to 0; no count also
// writes it once but sets nonperiodic to 1. Outside brackets -1 is a minus and an integer, hence
// the expression node in the second row.
TEST(spectre_sources, bit_patterns) {
    spectre_testing::check_rows({
        {"v1 (a 0) vsource type=bit data=101 rpttimes=2\n",
         HEAD "InstanceMaster:vsource InstanceMasterType:discover "
              "NamedValue:granite::unit{StringValue:m} SpecialFunction:pbit{NamedValue:pattern{"
              "IntegerValue:101101101} NamedValue:nonperiodic{IntegerValue:1}}}",
         "", true, "repeated twice more"},
        {"v1 (a 0) vsource type=bit data=101 rpttimes=-1\n",
         HEAD "InstanceMaster:vsource InstanceMasterType:discover "
              "NamedValue:granite::unit{StringValue:m} SpecialFunction:pbit{NamedValue:pattern{"
              "IntegerValue:101} NamedValue:nonperiodic{ExpressionValue:0}}}",
         "", true, "a negative count (an expression: its node keeps its type)"},
        {"v1 (a 0) vsource type=bit data=101\n",
         HEAD "InstanceMaster:vsource InstanceMasterType:discover "
              "NamedValue:granite::unit{StringValue:m} SpecialFunction:pbit{NamedValue:pattern{"
              "IntegerValue:101} NamedValue:nonperiodic{IntegerValue:1}}}",
         "", true, "no count"},
    });
}

// A huge repeat count is capped: the pattern stays within the bound, with a message.
TEST(spectre_sources, a_huge_repeat_count_is_capped) {
    // The result is taken directly instead of through a table row, since the expected tree would
    // be a string of about ten million characters.
    auto const r = spectre_testing::parse_statements(
        "v1 (a 0) vsource type=bit data=10 rpttimes=1000000000\n");
    EXPECT_TRUE(r.ok);
    // Asserted, because the next line reads the first message.
    ASSERT_EQ(r.messages.size(), 1U);
    EXPECT_NE(r.messages[0].find("is repeated 5000000 times"), std::string::npos) << r.messages[0];
    std::string const tree = r.tree();
    // The pattern 10 has two characters, so 5000000 repeats give 10000000. The lower limit shows
    // that the pattern was really built, and the upper one leaves 100000 characters for the rest
    // of the tree.
    EXPECT_LE(tree.size(), 10100000U);
    EXPECT_GE(tree.size(), 10000000U);
}

} // namespace
