// Statement trees: .MODEL forms (devices, code models and their tables), semiconductors and
// lines, switches and controlled sources, subcircuits and their instances, code-model (A)
// instances, and the forms of these that are syntax errors.
#include "support/isspice_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using isspice_testing::check_rows;
using isspice_testing::parse_statements;

// The locations of the top-level statements, one "type value [location]" a line.
std::string statement_locations(std::string const& text) {
    // The text is parsed as a whole, so line numbers in the locations count from the start of
    // text, not from the start of each statement.
    auto const r = parse_statements(text);
    // Stays empty when the tree has no top-level line, so a text that yields no statement gives an
    // empty string rather than a failure here.
    std::string out;
    // Passing true makes the dump carry the locations that the expected strings below spell out.
    // The dump is kept in one string because the offsets at and end must refer to the same text
    // throughout the loop.
    std::string const tree = r.tree(true);
    // Walks the dump line by line. The header has no step of its own: at is moved at the bottom of
    // the body, so a continue added in between would repeat the same line forever.
    for (std::size_t at = 0; at < tree.size();) {
        // Gives npos for a last line without a newline, a case that both the next line and the
        // step at the bottom have to cope with.
        std::size_t const end = tree.find('\n', at);
        // With end at npos the length is far too large, but substr cuts it at the end of the
        // string. The loop condition keeps at below tree.size(), so substr cannot throw.
        std::string const line = tree.substr(at, end - at);
        // Nested nodes are indented by a space, so a line that starts in column one is a top-level
        // statement. The empty check comes first because line[0] of an empty string is a null
        // character, not a space, and a blank line would otherwise be added to the result.
        if (!line.empty() && line[0] != ' ')
            out += line + "\n";
        // Without the npos case, end + 1 would wrap round to 0 and the loop would start again at
        // the first line and never end.
        at = end == std::string::npos ? tree.size() : end + 1;
    }
    // Each kept line has had its newline added back, so the expected text of a test must end in a
    // newline too, even after its last statement.
    return out;
}

// The type word decides both the master and the polarity: NMOS gives mosfet with ModelType n, PMOS
// the same master with p, LPNP gives bjt with lp, and NJF gives jfet with n. LEVEL becomes a
// ModelLevel node and not a NamedValue. For capacitors and inductors the coefficients choose the
// master as well: VC1=0 stays capacitor, while VC1=0.0 or a nonzero IL1 gives nonlinear_capacitor.
// The three rows that end in an error expect an empty tree, so a failing .MODEL leaves no partial
// node.
TEST(isspice_models, device_models) {
    // A row holds the input, the expected tree, the expected diagnostic, whether the text reads
    // without error, and a note on the case. The flag is false in the rows with PARSER-2 or
    // PARSER-3 and stays true beside a PARSER-4 warning. Values keep their spelling in lower case:
    // 1MEG is expected as 1meg and 1E-14 as 1e-14, not as computed numbers. A point, an exponent
    // or a scale suffix makes a DoubleValue, while 27 or -2 is an IntegerValue, so changing how a
    // number is written in the input changes its expected node type.
    check_rows({
        {".MODEL RM RES TC1=0.01\n",
         "Model:rm{ModelMaster:resistor NamedValue:tc1{DoubleValue:0.01}}", "", true,
         "a resistor model"},
        {".MODEL RM R (TC1=0.01)\n",
         "Model:rm{ModelMaster:resistor NamedValue:tc1{DoubleValue:0.01}}", "", true, "R is RES"},
        {".MODEL CX CAP VC1=0 VC2=0\n",
         "Model:cx{ModelMaster:capacitor NamedValue:vc1{IntegerValue:0} "
         "NamedValue:vc2{IntegerValue:0}}",
         "", true, "zero coefficients keep the linear capacitor"},
        {".MODEL CX CAP VC1=0.0\n",
         "Model:cx{ModelMaster:nonlinear_capacitor NamedValue:vc1{DoubleValue:0.0}}", "", true,
         "the text decides: 0.0 is not 0"},
        {".MODEL CX CAP IL1=1m\n",
         "Model:cx{ModelMaster:nonlinear_capacitor NamedValue:il1{DoubleValue:1m}}", "", true,
         "an inductor coefficient counts on a capacitor"},
        {".MODEL LX IND IL2=2\n",
         "Model:lx{ModelMaster:nonlinear_inductor NamedValue:il2{IntegerValue:2}}", "", true,
         "a nonlinear inductor"},
        {".MODEL CX C VC1=1\n", "Model:cx{ModelMaster:c NamedValue:vc1{IntegerValue:1}}", "", true,
         "C is no model keyword: an identifier type, not examined"},
        {".MODEL RM RES LEVEL=2 3\n", "Model:rm{ModelMaster:resistor ModelLevel:2}", "", true,
         "level takes the first of its values"},
        {".MODEL M1 NMOS LEVEL=3 VERSION=3.1 CHARGEM\n",
         "Model:m1{ModelMaster:mosfet ModelType:n ModelLevel:3 "
         "NamedValue:version{DoubleValue:3.1} NamedValue:chargem{IntegerValue:1}}",
         "", true, "MOS keywords and a flag"},
        {".MODEL M1 NMOS CHARGE\n", "", "PARSER-2", false, "CHARGE is ESDMOD, no model's"},
        {".MODEL M2 PMOS (LEVEL=1 T_MEASURED=27 T_ABS=50 LINLINS SCALEPN)\n",
         "Model:m2{ModelMaster:mosfet ModelType:p ModelLevel:1 NamedValue:tnom{IntegerValue:27} "
         "NamedValue:temp{IntegerValue:50} NamedValue:linlins{IntegerValue:1} "
         "NamedValue:scalepn{IntegerValue:1}}",
         "", true, "MOS temperatures renamed, flags"},
        {".MODEL Q1 NPN LEVEL=2 BF=100\n",
         "Model:q1{ModelMaster:bjt ModelType:n ModelLevel:2 NamedValue:bf{IntegerValue:100}}", "",
         true, "a bipolar level"},
        {".MODEL Q2 LPNP (BF=50)\n",
         "Model:q2{ModelMaster:bjt ModelType:lp NamedValue:bf{IntegerValue:50}}", "", true,
         "a lateral PNP"},
        {".MODEL D1 D (IS=1E-14 N=1.2)\n",
         "Model:d1{ModelMaster:diode NamedValue:is{DoubleValue:1e-14} "
         "NamedValue:n{DoubleValue:1.2}}",
         "", true, "a diode, its parentheses leave nothing"},
        {".MODEL D2 D LEVEL 2 IS=1E-14\n",
         "Model:d2{ModelMaster:diode ModelLevel:2 NamedValue:is{DoubleValue:1e-14}}", "", true,
         "a diode's LEVEL without ="},
        {".MODEL J1 NJF VTO=-2\n",
         "Model:j1{ModelMaster:jfet ModelType:n NamedValue:vto{IntegerValue:-2}}", "", true,
         "an n JFET"},
        {".MODEL S1 SW (RON=1 ROFF=1MEG)\n",
         "Model:s1{ModelMaster:vswitch NamedValue:ron{IntegerValue:1} "
         "NamedValue:roff{DoubleValue:1meg}}",
         "", true, "SW is the built-in switch"},
        {".MODEL W1 ISWITCH IT=1m\n", "Model:w1{ModelMaster:iswitch NamedValue:it{DoubleValue:1m}}",
         "", true, "a current switch"},
        {".MODEL T1 TRN Z0=50\n", "Model:t1{ModelMaster:tline NamedValue:z0{IntegerValue:50}}", "",
         true, "a line model"},
        {".MODEL WL W MODELTYPE=RLGC N=2\n",
         "Model:wl{NamedValue:w{NamedValue:modeltype{StringValue:rlgc} "
         "NamedValue:n{IntegerValue:2}}}",
         "", true, "a W line model"},
        {".MODEL M1 FOO A=1\n", "Model:m1{ModelMaster:foo NamedValue:a{IntegerValue:1}}", "", true,
         "an unknown type"},
        {".MODEL X1 VBIC (IS=1 BF=2 T_ABS=3)\n",
         "Model:x1{ModelMaster:vbic NamedValue:is{IntegerValue:1} "
         "NamedValue:bf{IntegerValue:2} NamedValue:temp{IntegerValue:3}}",
         "", true, "each parameter of an unknown type keeps its name"},
        {".MODEL E1 RES\n", "Model:e1{ModelMaster:resistor}", "", true, "no parameters"},
        {".MODEL X2 FOO [A=1 B=2\n",
         "Model:x2{ModelMaster:foo NamedValue:a{IntegerValue:1} NamedValue:b{IntegerValue:2}}", "",
         true, "a bracket after the type leaves nothing"},
        {".MODEL Q3 NPN LATERAL\n", "", "PARSER-3", false, "LATERAL is no model's keyword"},
        {".MODEL M3 NMH\n", "", "PARSER-2", false, "NMH has no model form"},
    });
}

// A code-model word gives a Paramset whose master is that word with cm_ in front, instead of a
// Model node. Types with a table give two statements inside one NetlistContainer: the Paramset,
// and a Model that holds the points. They are tied together by name, so the pwl_model value in the
// first must equal the name of the second. That name follows the type and not the statement: p1
// and p3 are both pwl and both expect pwl_basic_model.
TEST(isspice_models, code_models) {
    // Array values are spread over numbered names, and the direction depends on the parameter. For
    // num_coeff=[1 2 3] the numbers run 2, 1, 0, whereas cntl_pw_array=[1 2] runs 0, 1. Tables are
    // read in pairs: [0 0 1 2 2 3] gives the points (0,0), (1,2) and (2,3), with num_points 3. An
    // odd count rounds up, so [0 0 1] has num_points 2 and no data_1. In the PWL2 row the limits 0
    // and 3 are the data of the first and last points, and they are written as DoubleValue
    // although the table holds integers.
    check_rows({
        {".MODEL h1 hyst (in_low=0 in_high=1 hyst=0.1)\n",
         "Paramset:h1{InstanceMaster:cm_hyst NamedValue:in_low{IntegerValue:0} "
         "NamedValue:in_high{IntegerValue:1} NamedValue:hyst{DoubleValue:0.1}}",
         "", true, "a code model's parameter set"},
        {".MODEL G1 D_AND(rise_delay=1n)\n",
         "Paramset:g1{InstanceMaster:cm_d_and NamedValue:rise_delay{DoubleValue:1n}}", "", true,
         "an upper-case code-model word"},
        {".MODEL S1 VSWITCH (cntl_on=1)\n",
         "Paramset:s1{InstanceMaster:cm_vswitch NamedValue:cntl_on{IntegerValue:1}}", "", true,
         "VSWITCH is a code model"},
        {".MODEL s1 s_xfer num_coeff=[1] den_coeff=[1 1]\n",
         "Paramset:s1{InstanceMaster:cm_s_xfer NamedValue:num_coeff_0{IntegerValue:1} "
         "NamedValue:den_coeff_1{IntegerValue:1} NamedValue:den_coeff_0{IntegerValue:1}}",
         "", true, "coefficients numbered down to 0"},
        {".MODEL s2 s_xfer num_coeff=[1 2 3]\n",
         "Paramset:s2{InstanceMaster:cm_s_xfer NamedValue:num_coeff_2{IntegerValue:1} "
         "NamedValue:num_coeff_1{IntegerValue:2} NamedValue:num_coeff_0{IntegerValue:3}}",
         "", true, "the first coefficient has the highest number"},
        {".MODEL o2 oneshot cntl_pw_array=[1 2] cntl_pw_array=[3]\n",
         "Paramset:o2{InstanceMaster:cm_oneshot NamedValue:cntl_pw_array_0{IntegerValue:1} "
         "NamedValue:cntl_pw_array_1{IntegerValue:2} NamedValue:cntl_pw_array_0{IntegerValue:3}}",
         "", true, "pulse widths numbered up, from 0 for each"},
        {".MODEL p1 pwl xy_array=[0 0 1 2 2 3] fraction=TRUE\n",
         "NetlistContainer{Paramset:p1{InstanceMaster:cm_pwl "
         "NamedValue:pwl_model{StringValue:pwl_basic_model} "
         "NamedValue:fraction{StringButMightBeExpressionValue:true}} "
         "Model:pwl_basic_model{SpecialFunction:pwl_model{NamedValue:dimension{IntegerValue:1} "
         "NamedValue:symmetry{StringValue:no} NamedValue:source{StringValue:cards} "
         "NamedValue:val1_0{IntegerValue:0} NamedValue:data_0{IntegerValue:0} "
         "NamedValue:val1_1{IntegerValue:1} NamedValue:data_1{IntegerValue:2} "
         "NamedValue:val1_2{IntegerValue:2} NamedValue:data_2{IntegerValue:3} "
         "NamedValue:num_points{IntegerValue:3}}}}",
         "", true, "a table model: its parameter set and piecewise-linear model"},
        {".MODEL p2 pwl2 (xy_array=[0 0 1 2 2 3] fraction=TRUE)\n",
         "NetlistContainer{Paramset:p2{InstanceMaster:cm_pwl2 "
         "NamedValue:pwl_model{StringValue:pwl2_model} NamedValue:lower_limit{DoubleValue:0} "
         "NamedValue:upper_limit{DoubleValue:3} "
         "NamedValue:fraction{StringButMightBeExpressionValue:true}} "
         "Model:pwl2_model{SpecialFunction:pwl_model{NamedValue:dimension{IntegerValue:1} "
         "NamedValue:symmetry{StringValue:no} NamedValue:source{StringValue:cards} "
         "NamedValue:val1_0{IntegerValue:0} NamedValue:data_0{IntegerValue:0} "
         "NamedValue:val1_1{IntegerValue:1} NamedValue:data_1{IntegerValue:2} "
         "NamedValue:val1_2{IntegerValue:2} NamedValue:data_2{IntegerValue:3} "
         "NamedValue:num_points{IntegerValue:3}}}}",
         "", true, "PWL2's limits where its table stood"},
        {".MODEL o1 d_osc cntl_freq_array=[0 1k 1 2k]\n",
         "NetlistContainer{Paramset:o1{InstanceMaster:cm_d_osc "
         "NamedValue:pwl_model{StringValue:pwl_d_osc_model}} "
         "Model:pwl_d_osc_model{SpecialFunction:pwl_model{NamedValue:dimension{IntegerValue:1} "
         "NamedValue:symmetry{StringValue:no} NamedValue:source{StringValue:cards} "
         "NamedValue:val1_0{IntegerValue:0} NamedValue:data_0{DoubleValue:1k} "
         "NamedValue:val1_1{IntegerValue:1} NamedValue:data_1{DoubleValue:2k} "
         "NamedValue:num_points{IntegerValue:2}}}}",
         "", true, "an oscillator's frequency table"},
        {".MODEL q1 square cntl_freq_array=[0 1k 1 2k] duty_cycle=0.5\n",
         "NetlistContainer{Paramset:q1{InstanceMaster:cm_square "
         "NamedValue:pwl_model{StringValue:pwl_square_model} "
         "NamedValue:duty_cycle{DoubleValue:0.5} NamedValue:max_freq{DoubleValue:2k}} "
         "Model:pwl_square_model{SpecialFunction:pwl_model{NamedValue:dimension{IntegerValue:1} "
         "NamedValue:symmetry{StringValue:no} NamedValue:source{StringValue:cards} "
         "NamedValue:val1_0{IntegerValue:0} NamedValue:data_0{DoubleValue:1k} "
         "NamedValue:val1_1{IntegerValue:1} NamedValue:data_1{DoubleValue:2k} "
         "NamedValue:num_points{IntegerValue:2}}}}",
         "", true, "SQUARE ends with its highest frequency"},
        {".MODEL p3 pwl xy_array=[0 0 1]\n",
         "NetlistContainer{Paramset:p3{InstanceMaster:cm_pwl "
         "NamedValue:pwl_model{StringValue:pwl_basic_model}} "
         "Model:pwl_basic_model{SpecialFunction:pwl_model{NamedValue:dimension{IntegerValue:1} "
         "NamedValue:symmetry{StringValue:no} NamedValue:source{StringValue:cards} "
         "NamedValue:val1_0{IntegerValue:0} NamedValue:data_0{IntegerValue:0} "
         "NamedValue:val1_1{IntegerValue:1} NamedValue:num_points{IntegerValue:2}}}}",
         "", true, "a last value without its partner"},
    });
}

// PWL2 limits need whole pairs given once, SQUARE its frequency table: otherwise the value is
// left out with a warning (the statement still reads).
TEST(isspice_models, incomplete_tables_are_warned_about) {
// One message serves all four pwl2 rows, whichever condition fails: an odd count, a repeated table
// or no table. The pieces are joined into a single string, so the space at the end of the first
// piece is part of the text.
#define PWL2_WARNING                                                                               \
    "PARSER-4 pwl2 needs xy_array once, with an even number of at least two values: no "           \
    "lower_limit or upper_limit."
// This has to be a macro, since the rows put another literal right behind it and only literals are
// joined that way; a string constant would not compile there. It leaves the brace of the Paramset
// open on purpose. A row either closes it at once with "} Model:..." or first adds further values,
// as the gain=2 row does. Macros ignore the scope of the function, which is why both names are
// undefined at its end.
#define BARE_PWL2                                                                                  \
    "NetlistContainer{Paramset:p{InstanceMaster:cm_pwl2 "                                          \
    "NamedValue:pwl_model{StringValue:pwl2_model}"
    // The Model is still expected in every row; only the limits or max_freq are missing from the
    // Paramset. The point count rounds up: one value gives num_points 1 without data_0, three
    // values give 2 without data_1, and no table gives 0. Two tables [0 1] and [2 3] are joined
    // into the points (0,1) and (2,3), yet get no limits, although four values in a single table
    // would be an even count. That row therefore tests the repetition and not the number of
    // values.
    check_rows({
        {".MODEL p pwl2 xy_array=[1]\n",
         BARE_PWL2 "} Model:pwl2_model{SpecialFunction:pwl_model{"
                   "NamedValue:dimension{IntegerValue:1} NamedValue:symmetry{StringValue:no} "
                   "NamedValue:source{StringValue:cards} NamedValue:val1_0{IntegerValue:1} "
                   "NamedValue:num_points{IntegerValue:1}}}}",
         PWL2_WARNING, true, "one value"},
        {".MODEL p pwl2 xy_array=[0 1 2]\n",
         BARE_PWL2 "} Model:pwl2_model{SpecialFunction:pwl_model{"
                   "NamedValue:dimension{IntegerValue:1} NamedValue:symmetry{StringValue:no} "
                   "NamedValue:source{StringValue:cards} NamedValue:val1_0{IntegerValue:0} "
                   "NamedValue:data_0{IntegerValue:1} NamedValue:val1_1{IntegerValue:2} "
                   "NamedValue:num_points{IntegerValue:2}}}}",
         PWL2_WARNING, true, "three values"},
        {".MODEL p pwl2 xy_array=[0 1] xy_array=[2 3]\n",
         BARE_PWL2 "} Model:pwl2_model{SpecialFunction:pwl_model{"
                   "NamedValue:dimension{IntegerValue:1} NamedValue:symmetry{StringValue:no} "
                   "NamedValue:source{StringValue:cards} NamedValue:val1_0{IntegerValue:0} "
                   "NamedValue:data_0{IntegerValue:1} NamedValue:val1_1{IntegerValue:2} "
                   "NamedValue:data_1{IntegerValue:3} NamedValue:num_points{IntegerValue:2}}}}",
         PWL2_WARNING, true, "the table twice"},
        {".MODEL p pwl2 gain=2\n",
         BARE_PWL2 " NamedValue:gain{IntegerValue:2}} Model:pwl2_model{SpecialFunction:"
                   "pwl_model{NamedValue:dimension{IntegerValue:1} "
                   "NamedValue:symmetry{StringValue:no} NamedValue:source{StringValue:cards} "
                   "NamedValue:num_points{IntegerValue:0}}}}",
         PWL2_WARNING, true, "no table"},
        {".MODEL q square duty_cycle=0.5\n",
         "NetlistContainer{Paramset:q{InstanceMaster:cm_square "
         "NamedValue:pwl_model{StringValue:pwl_square_model} "
         "NamedValue:duty_cycle{DoubleValue:0.5}} "
         "Model:pwl_square_model{SpecialFunction:pwl_model{NamedValue:dimension{IntegerValue:1} "
         "NamedValue:symmetry{StringValue:no} NamedValue:source{StringValue:cards} "
         "NamedValue:num_points{IntegerValue:0}}}}",
         "PARSER-4 square without cntl_freq_array: no max_freq.", true,
         "a square wave without its frequency table"},
    });
#undef BARE_PWL2
#undef PWL2_WARNING
}

// The first letter of the name fixes how many words are pins before the model is looked for: four
// for M, two for D, three for J, four for T, and three or four for Q. A word's meaning thus
// depends on its place. OFF is an ordinary node name among the pins of a bipolar but an error
// behind its model, and a name behind the model is an area for a diode yet turns the earlier model
// word into a pin for a bipolar.
TEST(isspice_devices, semiconductors_and_lines) {
    // The place of the master differs within the T rows. With a model name, InstanceMaster follows
    // the pins and has no type; without one, the built-in tline comes after the parameters,
    // together with InstanceMasterType:device. Z0 is expected as zo, and IC=1 2 0 0 is dealt out
    // in the order icv1=1, ici1=2, icv2=0, ici2=0, voltage and current by turns. The last row is
    // the one here that expects both a tree and an error: Z0=50 comes too late and is dropped,
    // while the instance with its length is kept.
    check_rows({
        {"M1 d g s b NMOD L=1u W=10u\n",
         "Instance:m1{Pin{StringValue:d} Pin{StringValue:g} Pin{StringValue:s} "
         "Pin{StringValue:b} InstanceMaster:nmod NamedValue:l{DoubleValue:1u} "
         "NamedValue:w{DoubleValue:10u} NamedValue:granite::unit{StringValue:m}}",
         "", true, "a MOSFET ends with its unit mark"},
        {"M1 d g s b %mname%\n",
         "Instance:m1{Pin{StringValue:d} Pin{StringValue:g} Pin{StringValue:s} "
         "Pin{StringValue:b} InstanceMasterAlias:mname NamedValue:granite::unit{StringValue:m}}",
         "", true, "a model alias"},
        {"M1 d g s b NMOD TEMP=50\n", "", "PARSER-2", false, "TEMP is no MOSFET's"},
        {"Q1 C B OFF QMOD\n",
         "Instance:q1{Pin{StringValue:c} Pin{StringValue:b} Pin{StringValue:off} "
         "InstanceMaster:qmod}",
         "", true, "OFF as the third pin of a bipolar"},
        {"Q1 C B E QMOD OFF\n", "", "PARSER-3", false, "OFF after the model"},
        {"Q1 C B E QMOD 2 M=3\n",
         "Instance:q1{Pin{StringValue:c} Pin{StringValue:b} Pin{StringValue:e} "
         "InstanceMaster:qmod NamedValue:area{IntegerValue:2} NamedValue:m{IntegerValue:3}}",
         "", true, "area and multiplier"},
        {"Q1 C B E QMOD QX\n",
         "Instance:q1{Pin{StringValue:c} Pin{StringValue:b} Pin{StringValue:e} "
         "Pin{StringValue:qmod} InstanceMaster:qx}",
         "", true, "a further name: the model becomes the fourth pin"},
        {"D1 a k DMOD 2 TEMP=50 IC=0.7\n",
         "Instance:d1{Pin{StringValue:a} Pin{StringValue:k} InstanceMaster:dmod "
         "NamedValue:area{IntegerValue:2} NamedValue:temp{IntegerValue:50} "
         "NamedValue:ic{DoubleValue:0.7}}",
         "", true, "a diode's area, temperature and initial voltage"},
        {"D1 a k DMOD OFF\n", "", "PARSER-2", false, "no OFF on a diode"},
        {"D1 a k dmod xarea\n",
         "Instance:d1{Pin{StringValue:a} Pin{StringValue:k} InstanceMaster:dmod "
         "NamedValue:area{StringButMightBeExpressionValue:xarea}}",
         "", true, "a bare name after a diode's model is its area"},
        {"J1 d g s JMOD AREA=2\n",
         "Instance:j1{Pin{StringValue:d} Pin{StringValue:g} Pin{StringValue:s} "
         "InstanceMaster:jmod NamedValue:area{IntegerValue:2}}",
         "", true, "a JFET"},
        {"T1 a 0 b 0 Z0=50 TD=1N\n",
         "Instance:t1{Pin{StringValue:a} Pin{StringValue:0} Pin{StringValue:b} "
         "Pin{StringValue:0} NamedValue:zo{IntegerValue:50} NamedValue:td{DoubleValue:1n} "
         "InstanceMaster:tline InstanceMasterType:device}",
         "", true, "a built-in line"},
        {"T1 a 0 b 0 Z0=50 IC=1 2 0 0\n",
         "Instance:t1{Pin{StringValue:a} Pin{StringValue:0} Pin{StringValue:b} "
         "Pin{StringValue:0} NamedValue:zo{IntegerValue:50} NamedValue:icv1{IntegerValue:1} "
         "NamedValue:ici1{IntegerValue:2} NamedValue:icv2{IntegerValue:0} "
         "NamedValue:ici2{IntegerValue:0} InstanceMaster:tline InstanceMasterType:device}",
         "", true, "a line's four initial values"},
        {"T1 a 0 b 0 tmod 0.5\n",
         "Instance:t1{Pin{StringValue:a} Pin{StringValue:0} Pin{StringValue:b} "
         "Pin{StringValue:0} InstanceMaster:tmod NamedValue:len{DoubleValue:0.5}}",
         "", true, "a model and a length"},
        {"T1 a 0 b 0 tmod 0.5 Z0=50\n",
         "Instance:t1{Pin{StringValue:a} Pin{StringValue:0} Pin{StringValue:b} "
         "Pin{StringValue:0} InstanceMaster:tmod NamedValue:len{DoubleValue:0.5}}",
         "PARSER-2", false, "after the length the line is complete: one error, the line stays"},
    });
}

// A diode line that fails behind its model leaves the words after the pins as names again,
// so the next diode may have a node named off.
TEST(isspice_devices, a_failed_line_leaves_no_keywords_behind) {
    // Both diodes must stay in one input, because the row tests what the first line leaves behind
    // for the second. If the words were still taken as keywords after the failure, off would not
    // be accepted as a pin of D2 and a second error would follow. The tree holds d2 alone, and the
    // flag is false for the whole input although its second statement reads well.
    check_rows({
        {"D1 a k DMOD OFF\nD2 off 0 DMOD\n",
         "Instance:d2{Pin{StringValue:off} Pin{StringValue:0} InstanceMaster:dmod}", "PARSER-2",
         false, "one error, the second diode is read"},
    });
}

// The count of numbers after the controlling nodes or source selects the form. One number is a
// gain and gives a linear master with coeff: vccs, cccs, ccvs or vcvs. Two numbers are offset and
// gain and become an equation, so 0.5 2 on a G turns into 0.5+2*v(2,3), and the controlling nodes
// are no longer pins. In that form F uses nonlinear_vccs and H nonlinear_vcvs, because the
// controlling current is read inside the equation as i(vsense); the POLY form of F keeps
// nonlinear_cccs.
TEST(isspice_devices, switches_and_controlled_sources) {
    // The number in POLY(n) says how many controls to take before the coefficients begin. For
    // POLY(2) a 0 b 0 1 2 3, two node pairs are taken, so the 0 after b is still a node, and 1 2 3
    // become p0 to p2 with num_coeff 3. An F takes one source name per control, ctrl1, where an E
    // takes a pair, ctrl1p and ctrl1n. The F and the E share one input so that a setting left over
    // from the F would show in the E. The double space in the ERROR warning belongs to the
    // expected text.
    check_rows({
        {"G1 1 0 2 3 0.5\n",
         "Instance:g1{Pin{StringValue:1} Pin{StringValue:0} Pin{StringValue:2} "
         "Pin{StringValue:3} NamedValue:coeff{DoubleValue:0.5} InstanceMaster:vccs "
         "InstanceMasterType:device}",
         "", true, "a linear G"},
        {"G1 1 0 2 3 0.5 2\n",
         "Instance:g1{Pin{StringValue:1} Pin{StringValue:0} "
         "SpecialFunction:equation{NamedValue:equation{ExpressionValue:0.5+2*v(2,3)}} "
         "InstanceMaster:nonlinear_vccs InstanceMasterType:device}",
         "", true, "offset and gain of a G"},
        {"F1 1 0 VSENSE 0.5 2\n",
         "Instance:f1{Pin{StringValue:1} Pin{StringValue:0} "
         "SpecialFunction:equation{NamedValue:equation{ExpressionValue:0.5+2*i(vsense)}} "
         "InstanceMaster:nonlinear_vccs InstanceMasterType:device}",
         "", true, "offset and gain of an F"},
        {"H1 1 0 VSENSE 0.5 2\n",
         "Instance:h1{Pin{StringValue:1} Pin{StringValue:0} "
         "SpecialFunction:equation{NamedValue:equation{ExpressionValue:0.5+2*i(vsense)}} "
         "InstanceMaster:nonlinear_vcvs InstanceMasterType:device}",
         "", true, "offset and gain of an H"},
        {"F1 1 0 VSENSE 2\n",
         "Instance:f1{Pin{StringValue:1} Pin{StringValue:0} "
         "NamedValue:vctrl{StringValue:vsense} NamedValue:coeff{IntegerValue:2} "
         "InstanceMaster:cccs InstanceMasterType:device}",
         "", true, "a linear F"},
        {"H1 (1 0) VSENSE 2\n",
         "Instance:h1{Pin{StringValue:1} Pin{StringValue:0} "
         "NamedValue:vctrl{StringValue:vsense} NamedValue:coeff{IntegerValue:2} "
         "InstanceMaster:ccvs InstanceMasterType:device}",
         "", true, "output pins in parentheses"},
        {"E1 1 0 TRANSFORMER 2 3 N1=10 N2=1\n",
         "Instance:e1{Pin{StringValue:1} Pin{StringValue:0} Pin{StringValue:2} "
         "Pin{StringValue:3} NamedValue:n1{IntegerValue:10} NamedValue:n2{IntegerValue:1} "
         "InstanceMaster:transformer InstanceMasterType:device}",
         "", true, "a transformer"},
        {"E1 1 0 2 3 1 M=2 IC=0\n",
         "Instance:e1{Pin{StringValue:1} Pin{StringValue:0} Pin{StringValue:2} "
         "Pin{StringValue:3} NamedValue:coeff{IntegerValue:1} NamedValue:m{IntegerValue:2} "
         "NamedValue:ic{IntegerValue:0} InstanceMaster:vcvs InstanceMasterType:device}",
         "", true, "parameters after the gain"},
        {"E1 out 0 POLY(2) a 0 b 0 1 2 3\n",
         "Instance:e1{Pin{StringValue:out} Pin{StringValue:0} "
         "SpecialFunction:poly{NamedValue:dimension{IntegerValue:2} "
         "NamedValue:ctrl1p{StringValue:a} NamedValue:ctrl1n{StringValue:0} "
         "NamedValue:ctrl2p{StringValue:b} NamedValue:ctrl2n{StringValue:0} "
         "NamedValue:p0{IntegerValue:1} NamedValue:p1{IntegerValue:2} "
         "NamedValue:p2{IntegerValue:3} NamedValue:num_coeff{IntegerValue:3}} "
         "InstanceMaster:nonlinear_vcvs InstanceMasterType:device}",
         "", true, "a polynomial of two node pairs"},
        {"F1 1 0 POLY(1) VSENSE 0 1\nE1 2 0 POLY(1) a b 0 1\n",
         "Instance:f1{Pin{StringValue:1} Pin{StringValue:0} "
         "SpecialFunction:poly{NamedValue:dimension{IntegerValue:1} "
         "NamedValue:ctrl1{StringValue:vsense} NamedValue:p0{IntegerValue:0} "
         "NamedValue:p1{IntegerValue:1} NamedValue:num_coeff{IntegerValue:2}} "
         "InstanceMaster:nonlinear_cccs InstanceMasterType:device} "
         "Instance:e1{Pin{StringValue:2} Pin{StringValue:0} "
         "SpecialFunction:poly{NamedValue:dimension{IntegerValue:1} "
         "NamedValue:ctrl1p{StringValue:a} NamedValue:ctrl1n{StringValue:b} "
         "NamedValue:p0{IntegerValue:0} NamedValue:p1{IntegerValue:1} "
         "NamedValue:num_coeff{IntegerValue:2}} InstanceMaster:nonlinear_vcvs "
         "InstanceMasterType:device}",
         "", true, "after an F, node pairs again"},
        {"G1 1 0 2 3 1 ERROR {x}\n",
         "Instance:g1{Pin{StringValue:1} Pin{StringValue:0} Pin{StringValue:2} "
         "Pin{StringValue:3} NamedValue:coeff{IntegerValue:1} "
         "NamedValue:error{ExpressionValue:0} InstanceMaster:vccs InstanceMasterType:device}",
         "PARSER-4  ERROR Function is not supported.", true, "ERROR is read and dropped"},
        {"E1 (1 0) 2 3 1\n", "", "PARSER-2", false, "no parentheses around E's pins"},
        {"S1 1 2 3 4 SMOD\n",
         "Instance:s1{Pin{StringValue:1} Pin{StringValue:2} Pin{StringValue:3} "
         "Pin{StringValue:4} InstanceMaster:smod}",
         "", true, "a voltage switch"},
        {"W1 1 2 VSENSE WMOD\n",
         "Instance:w1{Pin{StringValue:1} Pin{StringValue:2} "
         "NamedValue:vctrl{StringValue:vsense} InstanceMaster:wmod}",
         "", true, "a current switch"},
        {"S1 1 2 3 4 SMOD ON\n",
         "Instance:s1{Pin{StringValue:1} Pin{StringValue:2} Pin{StringValue:3} "
         "Pin{StringValue:4} InstanceMaster:smod}",
         "PARSER-2", false, "the line ends with a switch's model: the rest is an error"},
    });
}

// A definition nests its body inside the Subcircuit node: pins first, then parameters, then the
// statements up to the matching .ENDS. With nested definitions each .ENDS closes the innermost one
// still open, so inner ends up as a child of outer and not beside it. An error inside a body costs
// only its own line: .TRAN is reported, and R1 behind it is still expected within the same
// subcircuit.
TEST(isspice_subcircuits, definitions_and_instances) {
    // The section words sort what follows them: OPTIONAL: gives an OptionalPin whose value is its
    // default node, TEXT: a NamedValue with a StringValue, and PARAMS: plain named values. On an X
    // line the master has no mark of its own; it is the last name before the parameters, so a b
    // amp means two pins and the master amp, and a lone amp2 is a master with no pins. The range
    // d[0:1] opens into the two pins d[0] and d[1], although bracketed or parenthesised port
    // vectors are not taken here.
    check_rows({
        {".SUBCKT amp in out PARAMS: gain=10\nR1 in out 1k\n.ENDS amp\n",
         "Subcircuit:amp{Pin{StringValue:in} Pin{StringValue:out} "
         "NamedValue:gain{IntegerValue:10} Instance:r1{Pin{StringValue:in} "
         "Pin{StringValue:out} NamedValue:r{DoubleValue:1k} InstanceMaster:resistor "
         "InstanceMasterType:device}}",
         "", true, "pins, a parameter, the body"},
        {".SUBCKT buf a b OPTIONAL: vdd=vcc TEXT: label=fast\n.ENDS other\n",
         "Subcircuit:buf{Pin{StringValue:a} Pin{StringValue:b} "
         "OptionalPin:vdd{StringValue:vcc} NamedValue:label{StringValue:fast}}",
         "", true, "an optional pin, a text; .ENDS names are not compared"},
        {".SUBCKT s1 PARAMS: PARAMS: r=1\n.PARAM a=1 b=2\n.ENDS\n",
         "Subcircuit:s1{NamedValue:r{IntegerValue:1} NamedValue:a{IntegerValue:1} "
         "NamedValue:b{IntegerValue:2}}",
         "", true, "the keyword twice; a .PARAM's entries directly"},
        {".SUBCKT outer a\n.SUBCKT inner b\n.ENDS\n.ENDS\n",
         "Subcircuit:outer{Pin{StringValue:a} Subcircuit:inner{Pin{StringValue:b}}}", "", true,
         "a definition inside a definition"},
        {".SUBCKT s a\n.TRAN 1n 1u\nR1 a 0 1\n.ENDS\n",
         "Subcircuit:s{Pin{StringValue:a} Instance:r1{Pin{StringValue:a} Pin{StringValue:0} "
         "NamedValue:r{IntegerValue:1} InstanceMaster:resistor InstanceMasterType:device}}",
         "PARSER-2", false, "an analysis in a body: one error, the body goes on"},
        {"X1 a b amp PARAMS: gain=5\n",
         "Instance:x1{Pin{StringValue:a} Pin{StringValue:b} InstanceMaster:amp "
         "NamedValue:gain{IntegerValue:5}}",
         "", true, "an instance with a parameter"},
        {"X2 amp2\n", "Instance:x2{InstanceMaster:amp2}", "", true, "an instance without pins"},
        {"X3 (a b) amp\n", "", "PARSER-2", false, "no port vectors on an X line"},
        {"X4 d[0:1] sub\n",
         "Instance:x4{Pin{StringValue:d[0]} Pin{StringValue:d[1]} InstanceMaster:sub}", "", true,
         "a bus pin is still a bus"},
    });
}

// A code model's parameter set (or the collector of a table model) runs to the end of its line
// end; an A line with plain ports or a differential one to its parameters (one past the last
// character); vector forms and switches have none.
TEST(isspice_code_models, statement_locations) {
    // Columns count from 1 and the end lies one past the last character: the A1 line has 19
    // characters and ends at 2:20, the A3 line has 24 and ends at 3:25. The two .MODEL statements
    // include their newline, so they end at column 1 of the next line, 2:1 and 6:1. The pwl model
    // gives one line only, as its Paramset and Model are indented children that the helper leaves
    // out. Adding a statement in front shifts every later line number, and changing a word shifts
    // the end column.
    EXPECT_EQ(statement_locations(".MODEL h1 hyst in_low=0\nA1 in out h1 gain=2\n"
                                  "A3 in %id [p n] g gain=2\nA4 [a] [y] g\n"
                                  ".MODEL p1 pwl xy_array=[0 1]\nS1 1 2 3 4 SMOD\n"),
              "evParamset \"h1\" [t.cir[1:1-2:1]]\n"
              "evInstance \"a1\" [t.cir[2:1-2:20]]\n"
              "evInstance \"a3\" [t.cir[3:1-3:25]]\n"
              "evInstance \"a4\"\n"
              "evNetlistContainer [t.cir[5:1-6:1]]\n"
              "evInstance \"s1\"\n");
}

// Three port styles lead to different trees. Plain ports add a ground pin after the first port and
// one inversion flag for each pin, a %id port gives two pins and v_or_i, and vectors give
// filled-up pins and num_pins. Parameters written on the line survive in the %id row but are
// dropped without a diagnostic in the plain one.
TEST(isspice_code_models, instances) {
    // Plain ports in ~out give the pins in, 0 and out, so the flag of the inverted port is inv_2
    // and not inv_1. Vectors are filled with 0 up to four pins and never cut: [a b] gains two, [a
    // b c d e] stays at five. With two vectors num_pins is the size of the second, 1 for [a b] [y]
    // and 2 for [a b c d e] [y ~z]; with one vector and a plain port it is the size of that
    // vector, 3 for [a b c] y. Inside a vector ~z remains the pin's name and no inversion flags
    // are written.
    check_rows({
        {"A1 in ~out myhyst\n",
         "Instance:a1{Pin{StringValue:in} Pin{StringValue:0} Pin{StringValue:out} "
         "InstanceMaster:myhyst NamedValue:inv_0{IntegerValue:0} "
         "NamedValue:inv_1{IntegerValue:0} NamedValue:inv_2{IntegerValue:1}}",
         "", true, "plain ports, a ground pin, the inversion flags"},
        {"A2 in myhyst gain=2\n",
         "Instance:a2{Pin{StringValue:in} Pin{StringValue:0} InstanceMaster:myhyst "
         "NamedValue:inv_0{IntegerValue:0}}",
         "", true, "one port; the parameters are dropped"},
        {"A3 in %id [p n] mygain gain=2\n",
         "Instance:a3{Pin{StringValue:in} Pin{StringValue:p} Pin{StringValue:n} "
         "InstanceMaster:mygain NamedValue:v_or_i{IntegerValue:1} "
         "NamedValue:gain{IntegerValue:2}}",
         "", true, "a differential port keeps its parameters"},
        {"A4 [a b] [y] mygate\n",
         "Instance:a4{Pin{StringValue:a} Pin{StringValue:b} Pin{StringValue:0} "
         "Pin{StringValue:0} Pin{StringValue:y} Pin{StringValue:0} Pin{StringValue:0} "
         "Pin{StringValue:0} InstanceMaster:mygate NamedValue:num_pins{IntegerValue:1}}",
         "", true, "two port vectors, each filled to four"},
        {"A6 (a b) (y) mygate\n",
         "Instance:a6{Pin{StringValue:a} Pin{StringValue:b} Pin{StringValue:0} "
         "Pin{StringValue:0} Pin{StringValue:y} Pin{StringValue:0} Pin{StringValue:0} "
         "Pin{StringValue:0} InstanceMaster:mygate NamedValue:num_pins{IntegerValue:1}}",
         "", true, "parentheses are port vectors"},
        {"A5 [a b c] y mygate\n",
         "Instance:a5{Pin{StringValue:a} Pin{StringValue:b} Pin{StringValue:c} "
         "Pin{StringValue:0} Pin{StringValue:y} InstanceMaster:mygate "
         "NamedValue:num_pins{IntegerValue:3}}",
         "", true, "a vector, then a plain port"},
        {"A7 [a b c d e] [y ~z] mygate\n",
         "Instance:a7{Pin{StringValue:a} Pin{StringValue:b} Pin{StringValue:c} "
         "Pin{StringValue:d} Pin{StringValue:e} Pin{StringValue:y} Pin{StringValue:~z} "
         "Pin{StringValue:0} Pin{StringValue:0} InstanceMaster:mygate "
         "NamedValue:num_pins{IntegerValue:2}}",
         "", true, "a full vector gets no ground pin; a ~ stays in a vector"},
        {"A8 in\n", "", "PARSER-2", false, "no master"},
    });
}

} // namespace
