// Model statements (the native kinds, levels, renamed temperatures, the MOS flags, W line
// models, the promotion of nonlinear capacitor and inductor models) and the behavioural
// functions of controlled sources and nonlinear resistors.
#include "support/pspice_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pspice_testing::check_rows;

// A row holds the source lines, the expected trees as one-line text, the expected message or an
// empty string for none, whether the parse succeeds, and a note on what the row shows. A row with
// two .MODEL lines expects two trees in source order. Names are expected in lower case and numbers
// as text, so 1MEG becomes 1meg and is a DoubleValue, while 100 is an IntegerValue.
TEST(pspice_models, kinds_and_parameters) {
    // The kind word gives the master and, for transistors, a type: NPN is bjt with n, LPNP is bjt
    // with lp, D is diode alone. An unknown word such as FOO becomes the master itself. LEVEL=7
    // turns into ModelLevel:7 instead of a named value, and a bare flag such as CHARGEM gets the
    // value 1. In LEVEL=3 4 the 4 leaves no trace. T_MEASURED and T_ABS turn into tnom and temp,
    // except in a W model, which has no master and keeps t_abs inside its value w.
    check_rows({
        {".MODEL DMOD D\n", "Model:dmod{ModelMaster:diode}", "", true, "a diode model"},
        {".model Dfast d(IS=1e-14 N=1.05)\n",
         "Model:dfast{ModelMaster:diode NamedValue:is{DoubleValue:1e-14} "
         "NamedValue:n{DoubleValue:1.05}}",
         "", true, "a parenthesised list"},
        {".MODEL D2 D LEVEL=2\n", "Model:d2{ModelMaster:diode ModelLevel:2}", "", true,
         "the level of a diode"},
        {".MODEL Q1 NPN(BF=100)\n",
         "Model:q1{ModelMaster:bjt ModelType:n NamedValue:bf{IntegerValue:100}}", "", true,
         "a bipolar model"},
        {".MODEL Q2 PNP\n.MODEL Q3 LPNP LEVEL=2\n",
         "Model:q2{ModelMaster:bjt ModelType:p} Model:q3{ModelMaster:bjt ModelType:lp "
         "ModelLevel:2}",
         "", true, "PNP and the lateral PNP"},
        {".MODEL J1 NJF(VTO=-2)\n.MODEL J2 PJF\n",
         "Model:j1{ModelMaster:jfet ModelType:n NamedValue:vto{IntegerValue:-2}} "
         "Model:j2{ModelMaster:jfet ModelType:p}",
         "", true, "JFET models"},
        {".MODEL M1 NMOS LEVEL=7 VERSION=3.3 CHARGEM\n",
         "Model:m1{ModelMaster:mosfet ModelType:n ModelLevel:7 "
         "NamedValue:version{DoubleValue:3.3} NamedValue:chargem{IntegerValue:1}}",
         "", true, "a BSIM3 model with its version and a flag"},
        {".MODEL M2 PMOS(LEVEL=3 VTO=-0.7 LINLINS SCALEPN)\n",
         "Model:m2{ModelMaster:mosfet ModelType:p ModelLevel:3 "
         "NamedValue:vto{DoubleValue:-0.7} NamedValue:linlins{IntegerValue:1} "
         "NamedValue:scalepn{IntegerValue:1}}",
         "", true, "the other flags"},
        {".MODEL R1 RES LEVEL=3 4\n", "Model:r1{ModelMaster:resistor ModelLevel:3}", "", true,
         "LEVEL as a parameter name: the first value is the level"},
        {".MODEL DT D T_MEASURED=27 T_ABS=300\n",
         "Model:dt{ModelMaster:diode NamedValue:tnom{IntegerValue:27} "
         "NamedValue:temp{IntegerValue:300}}",
         "", true, "temperatures take their native names"},
        {".MODEL MT NMOS T_MEASURED=27 T_ABS=300\n",
         "Model:mt{ModelMaster:mosfet ModelType:n NamedValue:tnom{IntegerValue:27} "
         "NamedValue:temp{IntegerValue:300}}",
         "", true, "also in a MOS model"},
        {".MODEL X1 FOO A=1\n.MODEL X2 RESX B=2\n",
         "Model:x1{ModelMaster:foo NamedValue:a{IntegerValue:1}} "
         "Model:x2{ModelMaster:resx NamedValue:b{IntegerValue:2}}",
         "", true, "any other kind word is the master, unchecked"},
        {".MODEL Q1 VBIC (IS=1)\n", "Model:q1{ModelMaster:vbic NamedValue:is{IntegerValue:1}}", "",
         true, "a kind by name with a parenthesised list"},
        {".MODEL TL W MODELTYPE=RLGC N=2 T_ABS=300\n",
         "Model:tl{NamedValue:w{NamedValue:modeltype{StringValue:rlgc} "
         "NamedValue:n{IntegerValue:2} NamedValue:t_abs{IntegerValue:300}}}",
         "", true, "a W line model: one named value w, names kept"},
        {".MODEL TL W(MODELTYPE=RLGC N=2)\n",
         "Model:tl{NamedValue:w{NamedValue:modeltype{StringValue:rlgc} "
         "NamedValue:n{IntegerValue:2}}}",
         "", true, "a W line model's list in parentheses"},
        {".MODEL S1 VSWITCH(RON=1 ROFF=1MEG VON=1 VOFF=0)\n.MODEL W1 ISWITCH(ION=1m)\n",
         "Model:s1{ModelMaster:vswitch NamedValue:ron{IntegerValue:1} "
         "NamedValue:roff{DoubleValue:1meg} NamedValue:von{IntegerValue:1} "
         "NamedValue:voff{IntegerValue:0}} Model:w1{ModelMaster:iswitch "
         "NamedValue:ion{DoubleValue:1m}}",
         "", true, "switch models"},
        {".MODEL T1 TRN\n.MODEL T2 LTRA(R=1)\n",
         "Model:t1{ModelMaster:tline} Model:t2{ModelMaster:transmission_line_lossy "
         "NamedValue:r{IntegerValue:1}}",
         "", true, "line models"},
    });
}

// A capacitor or inductor model gets the nonlinear master as soon as one of its coefficients, VC1,
// VC2, IL1 or IL2 in these rows, has a text other than 0. The promotion changes the master alone:
// the coefficients stay in the tree, in their order and with their text, whether or not they
// caused it.
TEST(pspice_models, nonlinear_promotion) {
    // C=1 VC1=0 VC2=0 stays a capacitor because both coefficients read exactly 0. VC2=0.0 has the
    // same numeric value but another text, so it promotes; comparing numbers instead of text would
    // break that row. IL1=1 promotes a capacitor although it is a current coefficient. The last
    // two rows bound the rule: RES with VC1=1 keeps its master, and CAPX is a word of its own, not
    // a spelling of CAP.
    check_rows({
        {".MODEL CX CAP(C=1 VC1=0 VC2=0)\n",
         "Model:cx{ModelMaster:capacitor NamedValue:c{IntegerValue:1} "
         "NamedValue:vc1{IntegerValue:0} NamedValue:vc2{IntegerValue:0}}",
         "", true, "zero coefficients keep the capacitor"},
        {".MODEL CX CAP(C=1 VC1=0.01)\n",
         "Model:cx{ModelMaster:nonlinear_capacitor NamedValue:c{IntegerValue:1} "
         "NamedValue:vc1{DoubleValue:0.01}}",
         "", true, "a voltage coefficient makes it nonlinear"},
        {".MODEL CX CAP(VC2=0.0)\n",
         "Model:cx{ModelMaster:nonlinear_capacitor NamedValue:vc2{DoubleValue:0.0}}", "", true,
         "the text decides: 0.0 is not 0"},
        {".MODEL CX CAP IL1=1\n",
         "Model:cx{ModelMaster:nonlinear_capacitor NamedValue:il1{IntegerValue:1}}", "", true,
         "a current coefficient counts for a capacitor too"},
        {".MODEL LX IND(L=1 IL2=0.5)\n",
         "Model:lx{ModelMaster:nonlinear_inductor NamedValue:l{IntegerValue:1} "
         "NamedValue:il2{DoubleValue:0.5}}",
         "", true, "a nonlinear inductor"},
        {".MODEL RX RES(R=1 VC1=1)\n",
         "Model:rx{ModelMaster:resistor NamedValue:r{IntegerValue:1} "
         "NamedValue:vc1{IntegerValue:1}}",
         "", true, "a resistor is never promoted"},
        {".MODEL XC CAPX VC1=1\n", "Model:xc{ModelMaster:capx NamedValue:vc1{IntegerValue:1}}", "",
         true, "nor a kind by name"},
    });
}

// The message column gives just the identifier here, and the tree is empty because a refused
// statement leaves no node. Many rows have an accepted neighbour in the tables above, which shows
// how narrow the rule is: CHARGEM may stand bare but ESDMOD may not, LPNP takes LEVEL=2 but NPN
// does not take LEVEL=x, and FOO A=1 is read while FOO(A=1) is refused.
TEST(pspice_models, refused_forms) {
    // For a kind by name the blank before the parenthesis matters. VBIC (IS=1) is accepted above,
    // but in FOO(A=1) the word touches its parenthesis and the scanner hands it over as
    // ID_FIELD_PAR, as scanner_test.cpp shows. The last row covers the recovery: the NMH line adds
    // nothing, D1 on the next line is still read into the tree, and the result as a whole remains
    // a failure because of the first line.
    check_rows({
        {".MODEL X NMH\n", "", "PARSER-2", false, "NMH is not a kind"},
        {".MODEL X PMH(VTO=1)\n", "", "PARSER-2", false, "nor PMH"},
        {".MODEL X PWL(1 2)\n", "", "PARSER-2", false, "nor PWL with a group"},
        {".MODEL M1 NMOS ESDMOD\n", "", "PARSER-2", false, "a bare ESDMOD"},
        {".MODEL Q1 NPN LATERAL\n", "", "PARSER-3", false, "a bare LATERAL"},
        {".MODEL X1 FOO(A=1)\n", "", "PARSER-2", false, "a kind by name against its parenthesis"},
        {".MODEL X1 A=1\n", "", "PARSER-2", false, "a parameter without a kind"},
        {".MODEL X1 VA MYMOD\n", "", "PARSER-3", false, "a bare word in a parameter list"},
        {".MODEL Q1 NPN LEVEL=x\n", "", "PARSER-3", false, "a level that is not an integer"},
        {".MODEL X NMH\n.MODEL D1 D\n", "Model:d1{ModelMaster:diode}", "PARSER-2", false,
         "the next line is read"},
    });
}

// The fields after POLY(n) are split by position: first the controls of n dimensions, then the
// coefficients p0, p1 and so on, counted in num_coeff. E and G sources use two nodes a dimension,
// F sources one source name. For POLY(2) (a,0) (b,0) 0 1 1.5 the parentheses and commas vanish,
// four of the seven fields are controls, and the other three become p0 to p2. A resistor uses
// either form, depending on whether its control starts with v.
TEST(pspice_functions, polynomials) {
    // Too few fields are no error: POLY(2) a 0 b fills three of four controls and ends with
    // num_coeff 0. With -1 the count wraps, so a, b and 1 are all controls and none is left as a
    // coefficient. A dimension of 2.0 gives an empty function without a message. One of 21 digits
    // exceeds 64 bits, whose largest value has 20, and is reported as PARSER-4; unlike the
    // PARSER-2 row at the end, it fails the parse but still leaves the instance in the tree.
    check_rows({
        {"E1 out 0 POLY(2) (a,0) (b,0) 0 1 1.5\n",
         "Instance:e1{Pin{StringValue:out} Pin{StringValue:0} SpecialFunction:poly{"
         "NamedValue:dimension{IntegerValue:2} NamedValue:ctrl1p{StringValue:a} "
         "NamedValue:ctrl1n{StringValue:0} NamedValue:ctrl2p{StringValue:b} "
         "NamedValue:ctrl2n{StringValue:0} NamedValue:p0{IntegerValue:0} "
         "NamedValue:p1{IntegerValue:1} NamedValue:p2{DoubleValue:1.5} "
         "NamedValue:num_coeff{IntegerValue:3}} InstanceMaster:nonlinear_vcvs "
         "InstanceMasterType:device}",
         "", true, "two control node pairs, three coefficients"},
        {"F1 out 0 POLY(1) Va 0 k1 2m\n",
         "Instance:f1{Pin{StringValue:out} Pin{StringValue:0} SpecialFunction:poly{"
         "NamedValue:dimension{IntegerValue:1} NamedValue:ctrl1{StringValue:va} "
         "NamedValue:p0{IntegerValue:0} NamedValue:p1{ExpressionValue:k1} "
         "NamedValue:p2{DoubleValue:2m} NamedValue:num_coeff{IntegerValue:3}} "
         "InstanceMaster:nonlinear_cccs InstanceMasterType:device}",
         "", true, "one controlling source a dimension; a name as coefficient is an expression"},
        {"G1 out 0 POLY(0) 1 2\n",
         "Instance:g1{Pin{StringValue:out} Pin{StringValue:0} SpecialFunction:poly{"
         "NamedValue:dimension{IntegerValue:0} NamedValue:p0{IntegerValue:1} "
         "NamedValue:p1{IntegerValue:2} NamedValue:num_coeff{IntegerValue:2}} "
         "InstanceMaster:nonlinear_vccs InstanceMasterType:device}",
         "", true, "no dimension: only coefficients"},
        {"G1 out 0 POLY(2) a 0 b\n",
         "Instance:g1{Pin{StringValue:out} Pin{StringValue:0} SpecialFunction:poly{"
         "NamedValue:dimension{IntegerValue:2} NamedValue:ctrl1p{StringValue:a} "
         "NamedValue:ctrl1n{StringValue:0} NamedValue:ctrl2p{StringValue:b} "
         "NamedValue:num_coeff{IntegerValue:0}} InstanceMaster:nonlinear_vccs "
         "InstanceMasterType:device}",
         "", true, "too few fields: the controls end with them"},
        {"E1 out 0 POLY(-1) a b 1\n",
         "Instance:e1{Pin{StringValue:out} Pin{StringValue:0} SpecialFunction:poly{"
         "NamedValue:dimension{IntegerValue:-1} NamedValue:ctrl1p{StringValue:a} "
         "NamedValue:ctrl1n{StringValue:b} NamedValue:ctrl2p{StringValue:1} "
         "NamedValue:num_coeff{IntegerValue:0}} InstanceMaster:nonlinear_vcvs "
         "InstanceMasterType:device}",
         "", true, "-1 wraps to the largest count: every field is a control"},
        {"E1 out 0 POLY(2.0) a 0 1\n",
         "Instance:e1{Pin{StringValue:out} Pin{StringValue:0} SpecialFunction:poly "
         "InstanceMaster:nonlinear_vcvs InstanceMasterType:device}",
         "", true, "a dimension that is not a plain integer: an empty function"},
        {"E1 out 0 POLY(123456789012345678901) a 0 1\n",
         "Instance:e1{Pin{StringValue:out} Pin{StringValue:0} SpecialFunction:poly "
         "InstanceMaster:nonlinear_vcvs InstanceMasterType:device}",
         "PARSER-4 The dimension 123456789012345678901 of POLY does not fit a count.", false,
         "a dimension beyond 64 bits: reported, an empty function"},
        {"E1 out 0 PWL(99999999999999999999999) a 0 m\n",
         "Instance:e1{Pin{StringValue:out} Pin{StringValue:0} SpecialFunction:pwl "
         "InstanceMaster:nonlinear_vcvs InstanceMasterType:device}",
         "PARSER-4 The dimension 99999999999999999999999 of PWL does not fit a count.", false,
         "the same for PWL"},
        {"R1 a b POLY(1) Vsense 0 1\n",
         "Instance:r1{Pin{StringValue:a} Pin{StringValue:b} SpecialFunction:poly{"
         "NamedValue:dimension{IntegerValue:1} NamedValue:ctrl1{StringValue:vsense} "
         "NamedValue:p0{IntegerValue:0} NamedValue:p1{IntegerValue:1} "
         "NamedValue:num_coeff{IntegerValue:2}} InstanceMaster:nonlinear_resistor "
         "InstanceMasterType:device}",
         "", true, "a resistor's control starting with v is a source"},
        {"R2 a b POLY(1) c d 0 1 TEMP=27\n",
         "Instance:r2{Pin{StringValue:a} Pin{StringValue:b} SpecialFunction:poly{"
         "NamedValue:dimension{IntegerValue:1} NamedValue:ctrl1p{StringValue:c} "
         "NamedValue:ctrl1n{StringValue:d} NamedValue:p0{IntegerValue:0} "
         "NamedValue:p1{IntegerValue:1} NamedValue:num_coeff{IntegerValue:2}} "
         "NamedValue:temp{IntegerValue:27} InstanceMaster:nonlinear_resistor "
         "InstanceMasterType:device}",
         "", true, "otherwise a node pair; TEMP after a function"},
        {"R2 a b POLY(1) c d 0 1 R=1\n", "", "PARSER-2", false, "no R= after a function"},
    });
}

// PWL takes its controls as POLY does, but what follows them is a model and an optional scale
// instead of coefficients. In PWL(1) in 0 %mytab% 2 3 the pair in and 0 is the control, the
// percent signs mark mytab as a model_alias and are dropped, 2 is the scale and 3 is discarded.
// Without the percent signs the same word is stored as model.
TEST(pspice_functions, tables_laplace_equations_and_model_references) {
    // Table values are paired by position and numbered from 0, so the grouping in the source does
    // not matter: (0,0) (1,5) and ((0,0),(1,5)) give the same tree. In (0,{a}) 2 3 the values 0
    // and a are val1_0 and data_0, 2 and 3 are val1_1 and data_1. All of them are DoubleValue
    // nodes, even 0 and a, which POLY would store as an integer and an expression. Equations and
    // transfer functions lose their braces and blanks and are lower-cased.
    check_rows({
        {"E2 out 0 PWL(1) in 0 %mytab% 2 3\n",
         "Instance:e2{Pin{StringValue:out} Pin{StringValue:0} SpecialFunction:pwl{"
         "NamedValue:dimension{IntegerValue:1} NamedValue:ctrl1p{StringValue:in} "
         "NamedValue:ctrl1n{StringValue:0} NamedValue:model_alias{StringValue:mytab} "
         "NamedValue:scale{IntegerValue:2}} InstanceMaster:nonlinear_vcvs "
         "InstanceMasterType:device}",
         "", true, "a model alias and a scale; surplus fields dropped"},
        {"E2 out 0 PWL(1) in 0 mytab\n",
         "Instance:e2{Pin{StringValue:out} Pin{StringValue:0} SpecialFunction:pwl{"
         "NamedValue:dimension{IntegerValue:1} NamedValue:ctrl1p{StringValue:in} "
         "NamedValue:ctrl1n{StringValue:0} NamedValue:model{StringValue:mytab}} "
         "InstanceMaster:nonlinear_vcvs InstanceMasterType:device}",
         "", true, "a model by name, no scale"},
        {"G1 out 0 LAPLACE {V(in)} = {1/(1+s)}\n",
         "Instance:g1{Pin{StringValue:out} Pin{StringValue:0} SpecialFunction:laplace{"
         "NamedValue:lhs{ExpressionValue:v(in)} NamedValue:rhs{ExpressionValue:1/(1+s)}} "
         "InstanceMaster:nonlinear_vccs InstanceMasterType:device}",
         "", true, "a transfer function"},
        {"E3 out 0 VALUE = {2 * V(A)}\n",
         "Instance:e3{Pin{StringValue:out} Pin{StringValue:0} SpecialFunction:equation{"
         "NamedValue:equation{ExpressionValue:2*v(a)}} InstanceMaster:nonlinear_vcvs "
         "InstanceMasterType:device}",
         "", true, "an equation, prepared"},
        {"E4 out 0 TABLE {V(a)} = (0,0) (1,5)\n",
         "Instance:e4{Pin{StringValue:out} Pin{StringValue:0} SpecialFunction:table{"
         "NamedValue:input{ExpressionValue:v(a)} NamedValue:val1_0{DoubleValue:0} "
         "NamedValue:data_0{DoubleValue:0} NamedValue:val1_1{DoubleValue:1} "
         "NamedValue:data_1{DoubleValue:5}} InstanceMaster:nonlinear_vcvs "
         "InstanceMasterType:device}",
         "", true, "a lookup table"},
        {"E4 out 0 TABLE {V(a)} = ((0,0),(1,5))\n",
         "Instance:e4{Pin{StringValue:out} Pin{StringValue:0} SpecialFunction:table{"
         "NamedValue:input{ExpressionValue:v(a)} NamedValue:val1_0{DoubleValue:0} "
         "NamedValue:data_0{DoubleValue:0} NamedValue:val1_1{DoubleValue:1} "
         "NamedValue:data_1{DoubleValue:5}} InstanceMaster:nonlinear_vcvs "
         "InstanceMasterType:device}",
         "", true, "the pairs in one group"},
        {"E4 out 0 TABLE {x} = (0,{a}) 2 3\n",
         "Instance:e4{Pin{StringValue:out} Pin{StringValue:0} SpecialFunction:table{"
         "NamedValue:input{ExpressionValue:x} NamedValue:val1_0{DoubleValue:0} "
         "NamedValue:data_0{DoubleValue:a} NamedValue:val1_1{DoubleValue:2} "
         "NamedValue:data_1{DoubleValue:3}} InstanceMaster:nonlinear_vcvs "
         "InstanceMasterType:device}",
         "", true, "every table value a double, also an expression; pairs without parentheses"},
        {"E4 out 0 TABLE {x}\n",
         "Instance:e4{Pin{StringValue:out} Pin{StringValue:0} SpecialFunction:table{"
         "NamedValue:input{ExpressionValue:x}} InstanceMaster:nonlinear_vcvs "
         "InstanceMasterType:device}",
         "", true, "no pairs"},
    });
}

} // namespace
