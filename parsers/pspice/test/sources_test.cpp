// Independent sources with their values and waveforms, and the names of piecewise-linear
// points and blocks.
#include "support/pspice_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pspice_testing::check_rows;
using pspice_testing::parse_statements;

// Builds the opening of an expected instance: two pins, the master and its type. The instance's
// brace stays open, so each caller appends its own children, each after a blank, and the final
// brace; a source with no value, such as v2 below, appends the brace alone.
std::string head(char const* name, char const* p, char const* n, char const* kind) {
    return std::string("Instance:") + name + "{Pin{StringValue:" + p + "} Pin{StringValue:" + n +
           "} InstanceMaster:" + kind + " InstanceMasterType:device";
}

TEST(pspice_sources, values_and_waveforms) {
    std::string const v1 = head("v1", "a", "0", "vsource");
    // AC 1 0 splits into acmag 1 and acphase 0. The seven pulse numbers then take the names v1,
    // v2, td, tr, tf, pw and per in that order, so 5n lands on pw and 10n on per. The three
    // closing braces end per, the pulse and the instance.
    std::string const pulse =
        v1 +
        " NamedValue:dc{IntegerValue:1} NamedValue:acmag{IntegerValue:1} "
        "NamedValue:acphase{IntegerValue:0} SpecialFunction:pulse{NamedValue:v1{IntegerValue:0} "
        "NamedValue:v2{IntegerValue:5} NamedValue:td{DoubleValue:1n} NamedValue:tr{DoubleValue:1n} "
        "NamedValue:tf{DoubleValue:1n} NamedValue:pw{DoubleValue:5n} "
        "NamedValue:per{DoubleValue:10n}}}";
    // The waveform stands before acmag and dc because the line writes SIN, AC, DC; in the V1 pulse
    // row dc comes first for the same reason.
    std::string const v5 = head("v5", "a", "b", "vsource") +
                           " SpecialFunction:sin{NamedValue:vo{IntegerValue:0} "
                           "NamedValue:va{IntegerValue:1} NamedValue:freq{DoubleValue:1k}} "
                           "NamedValue:acmag{IntegerValue:1} NamedValue:dc{IntegerValue:2}}";
    // I1 and I2 become v1 and v2 while TD keeps its name, so a current source gives the same pulse
    // tree as a voltage source. The parameters not written are left out, not filled with defaults.
    std::string const ibias = head("ibias", "a", "b", "isource") +
                              " SpecialFunction:pulse{NamedValue:v1{IntegerValue:0} "
                              "NamedValue:v2{DoubleValue:1m} NamedValue:td{DoubleValue:1n}}}";
    std::string const i1 = head("i1", "in", "out", "isource") + " NamedValue:dc{DoubleValue:1m}}";
    std::string const v2 = head("v2", "a", "b", "vsource") + "}";
    // The bare 1 and DC 2 give two dc children in source order; neither replaces the other.
    std::string const v3 = head("v3", "a", "b", "vsource") +
                           " NamedValue:dc{IntegerValue:1} NamedValue:dc{IntegerValue:2}}";
    std::string const v4 = head("v4", "a", "b", "vsource") + " NamedValue:acmag{IntegerValue:1}}";
    // Six names take 0 1 1k 0 0 90. The 7 that follows in the source has no name left and vanishes
    // without failing the line.
    std::string const sine = head("v1", "a", "0", "vsource") +
                             " SpecialFunction:sin{NamedValue:vo{IntegerValue:0} "
                             "NamedValue:va{IntegerValue:1} NamedValue:freq{DoubleValue:1k} "
                             "NamedValue:td{IntegerValue:0} NamedValue:theta{IntegerValue:0} "
                             "NamedValue:phase{IntegerValue:90}}}";
    // The source writes eight numbers: 0 to 100n fill v1 to tper, and the trailing 5 is dropped
    // like the extra sine value.
    std::string const exp = head("v1", "a", "0", "vsource") +
                            " SpecialFunction:exp{NamedValue:v1{IntegerValue:0} "
                            "NamedValue:v2{IntegerValue:1} NamedValue:td1{DoubleValue:1n} "
                            "NamedValue:tau1{DoubleValue:10n} NamedValue:td2{DoubleValue:50n} "
                            "NamedValue:tau2{DoubleValue:10n} NamedValue:tper{DoubleValue:100n}}}";
    std::string const fm = head("v1", "a", "0", "vsource") +
                           " SpecialFunction:sffm{NamedValue:vo{IntegerValue:0} "
                           "NamedValue:va{IntegerValue:1} NamedValue:fc{DoubleValue:1meg} "
                           "NamedValue:mdi{IntegerValue:5} NamedValue:fs{DoubleValue:1k}}}";
    // V1=1 stands after the closing parenthesis yet still becomes a child of the pulse, giving v1
    // twice: 0 by position, then 1 by keyword.
    std::string const twice = head("v1", "a", "0", "vsource") +
                              " SpecialFunction:pulse{NamedValue:v1{IntegerValue:0} "
                              "NamedValue:v2{IntegerValue:5} NamedValue:v1{IntegerValue:1}}}";
    // The rows hold raw pointers into the strings above, so those strings must outlive this call.
    check_rows({
        {"V1 a 0 DC 1 AC 1 0 PULSE(0 5 1n 1n 1n 5n 10n)\n", pulse.c_str(), "", true,
         "dc, magnitude and phase, and the pulse's seven values by position"},
        {"V5 a b SIN(0 1 1k) AC 1 DC 2\n", v5.c_str(), "", true, "the order written is kept"},
        {"Ibias a b PULSE I1=0 I2=1m TD=1n\n", ibias.c_str(), "", true,
         "current words name the voltage parameters"},
        {"I1 (in out) 1m\n", i1.c_str(), "", true, "a bare value is the dc value"},
        {"V2 a b\n", v2.c_str(), "", true, "no value at all"},
        {"V3 a b 1 DC 2\n", v3.c_str(), "", true, "a bare value and DC: both kept"},
        {"V4 a b AC 1\n", v4.c_str(), "", true, "no phase is invented"},
        {"V1 a 0 SIN(0 1 1k 0 0 90 7)\n", sine.c_str(), "", true,
         "a seventh sine value is dropped"},
        {"V1 a 0 EXP(0 1 1n 10n 50n 10n 100n 5)\n", exp.c_str(), "", true,
         "the exponential's seven values"},
        {"V1 a 0 SFFM(0 1 1meg 5 1k)\n", fm.c_str(), "", true, "the FM wave's five values"},
        {"V1 a 0 PULSE(0 5) V1=1\n", twice.c_str(), "", true,
         "a positional and a keyword value of one name both stay"},
        {"V1 a 0 AC\n", "", "PARSER-2", false, "AC needs a value"},
    });
}

TEST(pspice_sources, piecewise_linear_names) {
    // Leaves two braces open, the instance's and the waveform's, so each string built on it must
    // close both after its last value.
    std::string const head_v =
        head("v1", "a", "0", "vsource") + " SpecialFunction:pspice_pwl_waveform{";
    std::string const plain =
        head_v + "NamedValue:r0b0_t000{IntegerValue:0} NamedValue:r0b0_v000{IntegerValue:0} "
                 "NamedValue:r0b0_t001{DoubleValue:1n} NamedValue:r0b0_v001{IntegerValue:5}}}";
    // Block numbers count the blocks in the order they open, over the whole waveform: r1b1, then
    // r2b2, then r3b3 inside r2b2. A name carries the path of enclosing blocks, point numbers
    // restart at 000 in each block, and all values stay flat siblings. The repeat count is stored
    // under the block's own name before its contents: 3 for REPEAT FOR 3, -1 for REPEAT FOREVER.
    std::string const worked =
        head_v +
        "NamedValue:xscale{IntegerValue:2} NamedValue:r0b0_r1b1{IntegerValue:3} "
        "NamedValue:r0b0_r1b1_t000{IntegerValue:0} NamedValue:r0b0_r1b1_v000{IntegerValue:0} "
        "NamedValue:r0b0_r1b1_t001{DoubleValue:1n} NamedValue:r0b0_r1b1_v001{IntegerValue:5} "
        "NamedValue:r0b0_r2b2{IntegerValue:-1} NamedValue:r0b0_r2b2_t000{DoubleValue:2n} "
        "NamedValue:r0b0_r2b2_v000{IntegerValue:0} NamedValue:r0b0_r2b2_r3b3{IntegerValue:2} "
        "NamedValue:r0b0_r2b2_r3b3_t000{DoubleValue:3n} "
        "NamedValue:r0b0_r2b2_r3b3_v000{IntegerValue:1}}}";
    std::string const file = head_v + "NamedValue:r0b0_r1b1{IntegerValue:2} "
                                      "NamedValue:r0b0_r1b1_file{StringValue:wave.txt}}}";
    std::string const nested =
        head_v + "NamedValue:r0b0_r1b1{IntegerValue:2} NamedValue:r0b0_r1b1_r2b2{IntegerValue:3} "
                 "NamedValue:r0b0_r1b1_r2b2_t000{IntegerValue:0} "
                 "NamedValue:r0b0_r1b1_r2b2_v000{IntegerValue:0}}}";
    // VALUE_SCALE_FACTOR becomes yscale and TIME_SCALE_FACTOR xscale; both stand before the
    // points.
    std::string const scales =
        head_v + "NamedValue:yscale{IntegerValue:2} NamedValue:xscale{IntegerValue:3} "
                 "NamedValue:r0b0_t000{IntegerValue:0} NamedValue:r0b0_v000{IntegerValue:1}}}";
    // Built without head_v because a node with no children is printed without braces.
    std::string const empty =
        head("v1", "a", "0", "vsource") + " SpecialFunction:pspice_pwl_waveform}";
    check_rows({
        {"V1 a 0 PWL 0 0 1n 5\n", plain.c_str(), "", true, "a plain list of points"},
        {"V1 a 0 PWL (0 0) (1n 5)\n", plain.c_str(), "", true, "points in parentheses"},
        {"V1 a 0 PWL(0 0 1n 5)\n", plain.c_str(), "", true,
         "the usual spelling with the list in parentheses reads the same"},
        {"V1 a 0 PWL TIME_SCALE_FACTOR=2 REPEAT FOR 3 (0,0) (1n,5) ENDREPEAT REPEAT FOREVER (2n,0) "
         "REPEAT FOR 2 (3n,1) ENDREPEAT ENDREPEAT\n",
         worked.c_str(), "", true, "blocks after and inside blocks, numbered in the order written"},
        {"V1 a 0 PWL REPEAT FOR 2 FILE \"wave.txt\" ENDREPEAT\n", file.c_str(), "", true,
         "a data file of a block loses its quotes"},
        {"V1 a 0 PWL REPEAT FOR 2 REPEAT FOR 3 0 0 ENDREPEAT ENDREPEAT\n", nested.c_str(), "", true,
         "a block directly inside a block"},
        {"V1 a 0 PWL VALUE_SCALE_FACTOR=2 TIME_SCALE_FACTOR=3 0 1\n", scales.c_str(), "", true,
         "the scale factors in the order written"},
        {"V1 a 0 PWL\n", empty.c_str(), "", true, "no points"},
        {"V1 a 0 PWL 0 0 TIME_SCALE_FACTOR=2\n", "", "PARSER-2", false,
         "a scale factor after the points"},
        {"V1 a 0 PWL FILE \"w.txt\"\n", "", "PARSER-2", false, "a data file outside a block"},
    });
}

// The point number has at least three digits: the tenth and eleventh points are _t009 and
// _t010, the 101st _t100, the 1001st _t1000.
TEST(pspice_sources, point_numbers) {
    // Makes 1001 points with times 0 to 1000 and value 0, enough to pass from three digits to
    // four.
    std::string text = "V1 a 0 PWL";
    for (int i = 0; i <= 1000; ++i)
        text += " " + std::to_string(i) + " 0";
    auto const r = parse_statements(text + "\n");
    ASSERT_TRUE(r.ok);
    // The first child of the root is the instance; its children 0 to 3 are the two pins, the
    // master and its type, so child 4 is the waveform.
    auto const& points = *(*(*r.root)[0])[4];
    // Each point gives a time and then a value, 2 * 1001 = 2002 children. Stopping here on a wrong
    // count keeps the indexes below, up to 2001, within the list.
    ASSERT_EQ(points.get_children().size(), 2002U);
    // The time of point i sits at index 2 * i and its value at 2 * i + 1, so index 18 is the time
    // of point 9.
    EXPECT_EQ(points[18]->get_value(), "r0b0_t009");
    EXPECT_EQ(points[20]->get_value(), "r0b0_t010");
    EXPECT_EQ(points[200]->get_value(), "r0b0_t100");
    EXPECT_EQ(points[1998]->get_value(), "r0b0_t999");
    // Three digits are a minimum width, not a limit: point 1000 at index 2000 gets a fourth digit.
    EXPECT_EQ(points[2000]->get_value(), "r0b0_t1000");
    EXPECT_EQ(points[2001]->get_value(), "r0b0_v1000");
}

} // namespace
