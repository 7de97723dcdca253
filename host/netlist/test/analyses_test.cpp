// The analyses' statements, checks and stored forms.
#include "fakes.h"

#include <lumenta/netlist/netlist_build.h>
#include <lumenta/netlist/netlist_settings.h>
#include <lumenta/netlist/output_parameters.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace lumenta;
using lumenta_netlist_test::fake_host;

// Splits at CR LF and drops the separators. Text that ends with a line break yields a last empty
// element, so a comparison also shows whether that break is there.
std::vector<std::string> lines_of(std::string const& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The comparison includes the size itself: after a final break start equals text.size(), find
    // returns npos and the empty remainder is added. With a plain less-than it would be lost.
    while (start <= text.size()) {
        std::size_t const end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Only the stop time is set, so the remaining lines show the defaults and their order. The
// statement comes as one string followed by an empty one, and small numbers appear in the short
// form with a capital E, such as 1E-8.
TEST(AnalysisStatements, TransientDefaultsGiveTheirLinesInOrder) {
    TXSpiceNetlistSettings settings;
    settings.Transient.StopTime = 0.001;
    std::vector<std::string> strings;
    settings.Transient.GetState_NetlistStrings(strings);
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[1], "");
    // The first line keeps the blank after .TRAN, and the closing empty element stands for the
    // line break after OPTSTEP.
    std::vector<std::string> const expected = {
        ".TRAN ",         "+ TSTOP=0.001",    "+ TSTART=0",     "+ TRES=1E-8",
        "+ LTERATIO=20",  "+ LTERELRATIO=20", "+ IABSTOL=1E-8", "+ RELTOL=0.01",
        "+ VABSTOL=1E-5", "+ KCLTOL=1E-8",    "+ OPTSTEP=OFF",  ""};
    EXPECT_EQ(lines_of(strings[0]), expected);
}

// Lines that the default statement leaves out appear once their fields are set, at fixed places
// among the others.
TEST(AnalysisStatements, TransientOptionalLines) {
    TXSpiceNetlistSettings settings;
    TTransientAnalysis& t = settings.Transient;
    t.StopTime = 1e-3;
    // Captures t by reference and starts from an empty vector on each call, so a call shows the
    // statement for the fields as they are at that moment.
    auto text = [&t]() {
        std::vector<std::string> strings;
        t.GetState_NetlistStrings(strings);
        return strings.at(0);
    };
    // To four significant digits 1.0001e-12 is 1E-12, so no GMIN line is expected; 1.001e-12
    // differs in the fourth digit and gets one.
    t.Gmin = 1.0001e-12;
    EXPECT_EQ(text().find("GMIN"), std::string::npos) << "rounds to the default";
    t.Gmin = 1.001e-12;
    EXPECT_NE(text().find("\r\n+ GMIN=1.001E-12\r\n"), std::string::npos);
    t.Ic = "node";
    t.StepTime = 1e-6;
    t.MaxStepTime = 2e-6;
    t.MaxIters = 30;
    t.UseInitialConditions = true;
    t.OptStep = true;
    // The blanks around the text must be gone in the statement, where it forms a line of its own.
    t.additionalParams = "  FOO=1 ";
    std::string const s = text();
    // Searching for a run of lines pins their order and also that nothing stands between them.
    EXPECT_NE(s.find("+ KCLTOL=1E-8\r\n+ TMAX=2E-6\r\n+ TSTEP=1E-6\r\n+ MAXITERS=30\r\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("+ IC=node\r\n+ OPTSTEP=ON\r\n+ UIC=1\r\n+ FOO=1\r\n"), std::string::npos)
        << s;
    // The lower-case node was written as entered, yet the check accepts it. Null will do for the
    // error list, as nothing is to be reported.
    EXPECT_TRUE(t.CheckState_AnalysisSetup(nullptr)) << "the check upper-cases IC";
}

// AC and OP carry the same four tolerance lines after their statement. For DC only the statement
// line itself is compared.
TEST(AnalysisStatements, AcDcAndOpCarryTheToleranceLines) {
    TXSpiceNetlistSettings settings;
    settings.ACAnalysis.Enabled = true;
    std::vector<std::string> strings;
    settings.ACAnalysis.GetState_NetlistStrings(strings);
    ASSERT_EQ(strings.size(), 1u);
    // The decade sweep, the 100 points and the range from 1 to 1E6 are defaults, as the test does
    // no more than enable the analysis.
    EXPECT_EQ(strings[0], ".AC DEC 100 1 1E6 \r\n+ IABSTOL=1E-8\r\n+ VABSTOL=1E-5\r\n+ RELTOL=0.01"
                          "\r\n+ GMIN=1E-9\r\n");

    settings.OpPoint.RdInit = "ic.txt";
    settings.OpPoint.InitError = "ERROR";
    // Emptied so that at(0) is the statement of this analysis and not that of the one before.
    strings.clear();
    settings.OpPoint.GetState_NetlistStrings(strings);
    EXPECT_EQ(strings.at(0), ".OP \r\n+ IABSTOL=1E-8\r\n+ VABSTOL=1E-5\r\n+ RELTOL=0.01\r\n"
                             "+ GMIN=1E-9\r\n+ RDINIT=ic.txt\r\n+ INITERROR=ERROR\r\n");

    TDCSweepAnalysis& dc = settings.DCSweep;
    dc.Enabled = true;
    dc.PrimaryName = "V1";
    dc.PrimaryStart = 0;
    dc.PrimaryStop = 5;
    dc.PrimaryStep = 0.5;
    dc.SecondaryName = "V2";
    dc.SecondaryEnabled = true;
    dc.SecondaryStart = 1;
    dc.SecondaryStop = 2;
    dc.SecondaryStep = 1;
    strings.clear();
    dc.GetState_NetlistStrings(strings);
    // With the secondary sweep enabled, its source, start, stop and step follow the primary's on
    // the same line.
    EXPECT_EQ(lines_of(strings.at(0)).at(0), ".DC V1 0 5 0.5 V2 1 2 1 ");
}

// Expects one statement per voltage node, in sorted order although OUT was added before IN, and
// none for node 0. With a reference node, V takes both names and the reference gets no statement
// of its own.
TEST(AnalysisStatements, TransferFunctionOverTheVoltageNodes) {
    TXSpiceNetlistSettings settings;
    TSortedNames nodes;
    nodes.Add("OUT");
    nodes.Add("IN");
    nodes.Add("0");
    // The lists are told apart by position alone; here the seventh argument carries the nodes.
    settings.SetState_NetlistInfo(-1, -1, 0, {}, {}, {}, nodes, {}, {}, {}, {});
    settings.TransFunc.Enabled = true;
    settings.TransFunc.SourceName = "V1";
    std::vector<std::string> strings;
    settings.TransFunc.GetState_NetlistStrings(strings);
    EXPECT_EQ(strings, (std::vector<std::string>{".TF V(IN) V1", ".TF V(OUT) V1"}));
    settings.TransFunc.ReferenceNode = "IN";
    strings.clear();
    settings.TransFunc.GetState_NetlistStrings(strings);
    EXPECT_EQ(strings, (std::vector<std::string>{".TF V(OUT,IN) V1"}));
}

// The vector is not emptied between the analyses. back() picks the string added last, so an
// analysis that added nothing would be compared with its predecessor's text and fail.
TEST(AnalysisStatements, OtherAnalysesStatements) {
    TXSpiceNetlistSettings settings;
    std::vector<std::string> strings;
    TNoiseAnalysis& noise = settings.NoiseAnalysis;
    noise.Enabled = true;
    noise.OutputNode = "OUT";
    noise.SourceName = "V1";
    noise.SweepType = TSweepType::eDecadeSweep;
    noise.TestPoints = 10;
    noise.StartFreq = 1;
    noise.StopFreq = 1e3;
    noise.PointsPerSummary = 5;
    noise.GetState_NetlistStrings(strings);
    EXPECT_EQ(strings.back(), ".NOISE V(OUT) V1 DEC 10 1 1000 5");

    settings.PoleZero.Enabled = true;
    // Node2 and Node4 are left unset and appear as 0, which gives IN 0 OUT 0.
    settings.PoleZero.Node1 = "IN";
    settings.PoleZero.Node3 = "OUT";
    settings.PoleZero.GetState_NetlistStrings(strings);
    EXPECT_EQ(strings.back(), ".PZ IN 0 OUT 0 VOL PZ");

    settings.TempSweep.Enabled = true;
    // The start is left at its default, which shows up as the 0 in the statement.
    settings.TempSweep.StopTemp = 100;
    settings.TempSweep.StepTemp = 25;
    settings.TempSweep.GetState_NetlistStrings(strings);
    EXPECT_EQ(strings.back(), "SWEEP OPTION[TEMP] 0 100 25");

    // This output carries a netlist comment in place of the statement, although the analysis is
    // enabled.
    std::ostringstream file;
    settings.NoiseAnalysis.Print_VoltaicNetlistStrings(file);
    EXPECT_EQ(file.str(), "*Noise Analysis is not supported currently.\r\n");
}

// Specific tolerances come first, in the order given, then the general ones by sorted designator,
// then the run line. C1 has both, so a specific entry does not take away the general one. X1 gets
// no line, and Q1 only its specific one.
TEST(AnalysisStatements, MonteCarloTolerances) {
    TXSpiceNetlistSettings settings;
    TSortedNames designators;
    designators.Add("R1");
    designators.Add("Q1");
    designators.Add("C1");
    designators.Add("X1");
    settings.SetState_NetlistInfo(-1, -1, 0, {}, designators, {}, {}, {}, {}, {}, {});
    TMonteCarloAnalysis& mc = settings.MonteCarlo;
    mc.Enabled = true;
    // Only the resistor tolerance is set: R1 gets 5%, while C1 shows the default of 10%.
    mc.ResTol = 0.05;
    // The first entry names no parameter and has extra blanks; its statement gains [BF] and a
    // single blank. The second names C itself and is kept as given.
    mc.SpecificTol = {"Q1   DEV=20%", "C1[C] 3%"};
    std::vector<std::string> strings;
    mc.GetState_NetlistStrings(strings);
    std::vector<std::string> const expected = {"TOL Q1[BF] DEV=20%", "TOL C1[C] 3%",
                                               "TOL C1 DEV=10% Uniform", "TOL R1 DEV=5% Uniform",
                                               "MC 5 SEED=-1"};
    EXPECT_EQ(strings, expected);
    // The type letter may be in lower case. There is no tolerance for x, so the text is empty,
    // while r gives the 5% set above.
    EXPECT_EQ(mc.GetToleranceForDeviceType("x"), "");
    EXPECT_EQ(mc.GetToleranceForDeviceType("r"), "5%");
}

// Runs all rows on one shared settings object. The error list must equal the expected one exactly,
// so a check that went on after its first failure and added a second message would fail its row.
TEST(AnalysisChecks, EachAnalysisReportsItsFirstFailure) {
    TXSpiceNetlistSettings settings;
    TSortedNames sources;
    sources.Add("V1");
    // V1 is the one known source, here in the fourth argument. The rows use it also as v1, and V9
    // as a name that is not known.
    settings.SetState_NetlistInfo(-1, -1, 1, sources, {}, {}, {}, {}, {}, {}, {});
    // The setup changes the settings it is given, and analysis points at the member of those same
    // settings that is then checked. An empty expected text means that the check passes.
    struct row {
        std::function<void(TXSpiceNetlistSettings&)> setup;
        TAnalysis* analysis;
        std::string expected;
    };
    auto& s = settings;
    row const rows[] = {
        {[](auto& x) {
             x.Transient.StopTime = 1e-3;
             x.Transient.StepTime = 0;
         },
         &s.Transient, "Error: STEP time must be greater than zero in Transient"},
        {[](auto& x) {
             // A negative step passes, while the 0 of the row above is refused.
             x.Transient.StopTime = 1e-3;
             x.Transient.StepTime = -1;
         },
         &s.Transient, ""},
        {[](auto& x) { x.Transient.StopTime = 0; }, &s.Transient,
         "Error: STOP time must be greater than START time in Transient"},
        {[](auto& x) {
             // The largest step of 1 is longer than the whole run, which stops at 0.001.
             x.Transient.StopTime = 1e-3;
             x.Transient.MaxStepTime = 1;
         },
         &s.Transient, "Error: Max STEP time is too large in Transient"},
        {[](auto& x) {
             x.Transient.StopTime = 1e-3;
             x.Transient.Ic = "SOME";
         },
         &s.Transient,
         "Error: IC value should be among \"ALL\", \"NODE\", \"DEV\", \"NONE\" in Transient"},
        {[](auto& x) {
             // From 5 down to 1 the step has to be negative, so 1 is refused for its sign.
             x.DCSweep.PrimaryName = "V1";
             x.DCSweep.PrimaryStart = 5;
             x.DCSweep.PrimaryStop = 1;
             x.DCSweep.PrimaryStep = 1;
         },
         &s.DCSweep, "Error: The PRIMARY STEP value must be less than zero in DC Transfer"},
        {[](auto& x) {
             // The sign is right this time, but the step of 5 is longer than the distance of 4
             // between 5 and 1.
             x.DCSweep.PrimaryName = "V1";
             x.DCSweep.PrimaryStart = 5;
             x.DCSweep.PrimaryStop = 1;
             x.DCSweep.PrimaryStep = -5;
         },
         &s.DCSweep, "Error: The PRIMARY STEP value is too large in DC Transfer"},
        {[](auto& x) {
             // The temperature option passes in lower case and without being among the sources.
             x.DCSweep.PrimaryName = "option[temp]";
             x.DCSweep.PrimaryStart = 0;
             x.DCSweep.PrimaryStop = 100;
             x.DCSweep.PrimaryStep = 10;
         },
         &s.DCSweep, ""},
        {[](auto& x) {
             x.DCSweep.PrimaryName = "V9";
             x.DCSweep.PrimaryStop = 1;
             x.DCSweep.PrimaryStep = 1;
         },
         &s.DCSweep, "Error: Invalid PRIMARY SOURCE specified in DC Transfer"},
        {[](auto& x) {
             // The two names differ only in case and count as the same source.
             x.DCSweep.PrimaryName = "V1";
             x.DCSweep.PrimaryStop = 1;
             x.DCSweep.PrimaryStep = 1;
             x.DCSweep.SecondaryEnabled = true;
             x.DCSweep.SecondaryName = "v1";
         },
         &s.DCSweep, "Error: The SECONDARY And PRIMARY SOURCES must be different in DC Transfer"},
        {[](auto& x) { x.ACAnalysis.TestPoints = 2; }, &s.ACAnalysis,
         "Error: Number of test points must be greater than two in AC Small Signal"},
        {[](auto& x) { x.ACAnalysis.StopFreq = 1; }, &s.ACAnalysis,
         "Error: Stop frequency must be greater than start frequency in AC Small Signal"},
        {[](auto& x) { x.OpPoint.InitError = "warn"; }, &s.OpPoint,
         "Error: INITERROR-Method to handle invalid names should be among IGNORE,WARN and ERROR"},
        {[](auto& x) {
             x.TransFunc.SourceName = "V1";
             x.TransFunc.ReferenceNode = "N9";
         },
         &s.TransFunc, "Error: Invalid REFRENCE specified in Transfer Function"},
        {[](auto& x) { x.PoleZero.Node3 = "N9"; }, &s.PoleZero,
         "Error: Invalid Output Node specified in Pole-Zero"},
        {[](auto& x) {
             x.TempSweep.StartTemp = 1;
             x.TempSweep.StopTemp = 1;
         },
         &s.TempSweep, "Error: START And STOP values must be different in Temperature Sweep"},
        {[](auto& x) {
             // Both unknown parts go into one message, reduced to their designators: R7 from R7 5%
             // and C3 from C3[C] 1%.
             x.MonteCarlo.SpecificTol = {"R7 5%", "C3[C] 1%"};
         },
         &s.MonteCarlo, "Error: Invalid SPECIFIC TOLERANCE for R7, C3 in Monte Carlo"},
        {[](auto& x) {
             // The reference node is left at its default, which counts as node 0 and so clashes
             // with the output.
             x.NoiseAnalysis.SourceName = "V1";
             x.NoiseAnalysis.OutputNode = "0";
         },
         &s.NoiseAnalysis, "Error: OUTPUT And REFERENCE nodes must be different in Noise"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.expected);
        // Undoes what earlier rows did to the same analysis. It does not reset everything: the
        // stored form test below pins that the transient keeps its start time. The Transient rows
        // set the stop time they need themselves.
        r.analysis->SetState_Default();
        r.setup(settings);
        r.analysis->Enabled = true;
        TErrorList errors;
        bool const ok = r.analysis->CheckState_AnalysisSetup(&errors);
        EXPECT_EQ(ok, r.expected.empty());
        EXPECT_EQ(errors, r.expected.empty() ? TErrorList{} : TErrorList{r.expected});
        // The values of the row are still in place, so the second check shows that a disabled
        // analysis passes whatever it holds.
        r.analysis->Enabled = false;
        EXPECT_TRUE(r.analysis->CheckState_AnalysisSetup(&errors)) << "disabled passes";
    }
}

// A sweep variable may name a part or a global parameter. RV1[Position] is accepted though the
// only designator is RV1A, and rload finds RLOAD regardless of case.
TEST(AnalysisChecks, SweepVariablesByDesignatorOrGlobalParameter) {
    TXSpiceNetlistSettings settings;
    TSortedNames designators;
    designators.Add("RV1A");
    settings.SetState_NetlistInfo(-1, -1, 0, {}, designators, {}, {}, {}, {}, {}, {});
    settings.GlobalParameters.AddParameter("RLOAD", "1k");
    TParameterSweepAnalysis& p = settings.ParamSweep;
    p.Enabled = true;
    p.PrimarySweepVar = "RV1[Position]";
    p.PrimaryStop = 1;
    p.PrimaryStep = 0.1;
    EXPECT_TRUE(p.CheckState_AnalysisSetup(nullptr));
    p.SecondaryEnabled = true;
    p.SecondarySweepVar = "rload";
    // From 2 down to 1 with a step of 1 the sign is wrong. The error is about the step, which
    // shows that the variable name was accepted.
    p.SecondaryStart = 2;
    p.SecondaryStop = 1;
    p.SecondaryStep = 1;
    TErrorList errors;
    EXPECT_FALSE(p.CheckState_AnalysisSetup(&errors));
    EXPECT_EQ(
        errors,
        TErrorList{"Error: The secondary STEP value must be less than zero in Parameter Sweep"});
    // The secondary step is still wrong, but only the primary error is expected, because the check
    // ends at its first failure.
    p.PrimarySweepVar = "RV2[Position]";
    errors.clear();
    EXPECT_FALSE(p.CheckState_AnalysisSetup(&errors));
    EXPECT_EQ(errors,
              TErrorList{"Error: Invalid or missing PRIMARY sweep variable in Parameter Sweep"});
}

// Without an error list the same text goes to an error box. The fake host is created first because
// the box is looked up in what it recorded.
TEST(AnalysisChecks, ACheckWithoutAListShowsTheErrorBox) {
    fake_host host;
    TXSpiceNetlistSettings settings;
    settings.Transient.StopTime = 1e-3;
    settings.Transient.StepTime = 0;
    EXPECT_FALSE(settings.Transient.CheckState_AnalysisSetup(nullptr));
    EXPECT_EQ(host.boxes().texts(host::sdk::et_message_box::error),
              std::vector<std::string>{"Error: STEP time must be greater than zero in Transient"});
}

// Pins how single values are written and which spellings are understood when they are read.
TEST(AnalysisStoredForm, NumbersEnumerationsAndSpellings) {
    TXSpiceNetlistSettings settings;
    // The stored text has four significant digits, so 0.00123456 is written 0.001235, and reading
    // it back moves the setting to that rounded value.
    settings.Transient.StopTime = 0.00123456;
    TOutputParameters P;
    settings.Transient.Export_ToParameters(P);
    EXPECT_EQ(P.GetState_ParameterAsString("TRAN_StopTime"), "0.001235");
    settings.Transient.Import_FromParameters(P);
    EXPECT_DOUBLE_EQ(settings.Transient.StopTime, 0.001235);

    // Offers one text to five analyses, so a call can carry keys for several of them, separated by
    // a bar.
    auto import = [&settings](std::string const& text) {
        TOutputParameters const list = TOutputParameters::FromText(text);
        for (TAnalysis* a : std::initializer_list<TAnalysis*>{
                 &settings.Transient, &settings.ACAnalysis, &settings.NoiseAnalysis,
                 &settings.PoleZero, &settings.MonteCarlo}) {
            a->Import_FromParameters(list);
        }
    };
    import("TRAN_StopTime=1,5e-3");
    // The text had a comma as decimal separator: 1,5e-3 is read as 0.0015.
    EXPECT_DOUBLE_EQ(settings.Transient.StopTime, 0.0015);
    // Starts from a type other than decade, so that reading dec would show. The lower-case short
    // form is passed over and the setting kept, while the full word Decade is understood.
    settings.ACAnalysis.SweepType = TSweepType::eLinearSweep;
    import("AC_SweepType=dec");
    EXPECT_EQ(settings.ACAnalysis.SweepType, TSweepType::eLinearSweep);
    import("AC_SweepType=Decade");
    EXPECT_EQ(settings.ACAnalysis.SweepType, TSweepType::eDecadeSweep);
    import("Noise_Source=V1|PZ_AnalType=xyz|PZ_TfType=cur");
    EXPECT_EQ(settings.NoiseAnalysis.SourceName, "V1");
    // An unknown text leaves the analysis at poles and zeros. The lower-case cur is understood, so
    // case does not matter here as it does for the sweep type above.
    EXPECT_EQ(settings.PoleZero.AnalType, TPzAnalysisType::ePolesAndZeros);
    EXPECT_EQ(settings.PoleZero.TfType, TPzTransferFunctionType::ePzCurrent);

    // The empty entry in the middle is not stored, but its number is not reused either, which
    // leaves keys 0 and 2.
    settings.MonteCarlo.SpecificTol = {"R1 5%", "", "C1 1%"};
    TOutputParameters mc;
    settings.MonteCarlo.Export_ToParameters(mc);
    EXPECT_TRUE(mc.GetState_ParameterAsString("MonteCarlo_SpecificTol0"));
    EXPECT_FALSE(mc.GetState_ParameterAsString("MonteCarlo_SpecificTol1"));
    EXPECT_TRUE(mc.GetState_ParameterAsString("MonteCarlo_SpecificTol2"));
    EXPECT_EQ(mc.GetState_ParameterAsString("MonteCarlo_ResistorTolerance"), "10%");
    // Reading ends at the first missing number. Key 1 is absent, so C1 1% under key 2 is not
    // reached and R1 5% alone comes back.
    settings.MonteCarlo.Import_FromParameters(mc);
    EXPECT_EQ(settings.MonteCarlo.SpecificTol, std::vector<std::string>{"R1 5%"});

    // Going back to the defaults must leave the start time and the additional parameters as they
    // are.
    settings.Transient.StartTime = 2e-3;
    settings.Transient.additionalParams = "X=1";
    settings.Transient.SetState_Default();
    EXPECT_DOUBLE_EQ(settings.Transient.StartTime, 2e-3) << "defaults keep the times";
    EXPECT_EQ(settings.Transient.additionalParams, "X=1");
}

// Would catch: a key written under one name and read under another, a key dropped or moved in
// the stored order, an enumeration written or read by another text, a build's keys mixed up.
TEST(AnalysisStoredForm, EveryKeyInItsOrderAndBack) {
    // Sets the fields so that a forgotten or exchanged key changes the stored text. Some values
    // also show the conversion: 20e3 is expected as 2E4, eOctaveSweep as OCT and eDiscrete as Z.
    auto fill = [](TXSpiceNetlistSettings& s) {
        s.OpPoint.Enabled = false;
        s.OpPoint.InitError = "ERROR";
        s.OpPoint.RdInit = "R.ic";
        s.OpPoint.WrInit = "W.ic";
        s.OpPoint.additionalParams = "OP=1";
        TTransientAnalysis& t = s.Transient;
        t.Enabled = false;
        t.StartTime = 1e-3;
        t.StopTime = 2e-3;
        t.StepTime = 3e-6;
        t.MaxStepTime = 4e-6;
        t.UseInitialConditions = true;
        t.Tres = 5e-9;
        t.MaxIters = 11;
        t.MaxLimitingIters = 12;
        t.LteRatio = 13;
        t.LteRelRatio = 14;
        t.OptStep = true;
        // Appears only in the expected text of the earlier build.
        t.TranLimiting = false;
        // From here to additionalParams the transient fields appear only in the full build's text.
        t.Iabstol = 1e-9;
        t.Reltol = 0.02;
        t.Vabstol = 2e-5;
        t.Gmin = 3e-12;
        t.Kcltol = 4e-8;
        t.Cmin = 5e-15;
        t.Ic = "NODE";
        t.additionalParams = "T=1";
        s.ACAnalysis.Enabled = true;
        s.ACAnalysis.SweepType = TSweepType::eOctaveSweep;
        s.ACAnalysis.StartFreq = 10;
        s.ACAnalysis.StopFreq = 20e3;
        s.ACAnalysis.TestPoints = 7;
        s.ACAnalysis.FreqDomain = TFreqDomain::eDiscrete;
        s.ACAnalysis.AdditionalParams = "A=1";
        TNoiseAnalysis& n = s.NoiseAnalysis;
        n.Enabled = true;
        n.SourceName = "V1";
        n.OutputNode = "OUT";
        n.ReferenceNode = "REF";
        n.StartFreq = 1;
        n.StopFreq = 2e6;
        n.TestPoints = 9;
        n.PointsPerSummary = 3;
        n.SweepType = TSweepType::eDecadeSweep;
        TParameterSweepAnalysis& p = s.ParamSweep;
        p.Enabled = true;
        p.PrimarySweepVar = "R1";
        p.PrimaryStart = 1;
        p.PrimaryStop = 2;
        p.PrimaryStep = 0.5;
        p.PrimaryRelative = true;
        p.SecondaryEnabled = true;
        p.SecondarySweepVar = "C1";
        p.SecondaryStart = 3;
        p.SecondaryStop = 4;
        p.SecondaryStep = 0.25;
        p.SecondaryRelative = false;
        TDCSweepAnalysis& d = s.DCSweep;
        d.Enabled = true;
        d.PrimaryName = "V1";
        d.PrimaryStart = -1;
        d.PrimaryStop = 1;
        d.PrimaryStep = 0.1;
        d.SecondaryEnabled = true;
        d.SecondaryName = "V2";
        d.SecondaryStart = 0;
        d.SecondaryStop = 5;
        d.SecondaryStep = 1;
        d.AdditionalParams = "D=1";
        s.TempSweep.Enabled = true;
        s.TempSweep.StartTemp = -40;
        s.TempSweep.StopTemp = 125;
        s.TempSweep.StepTemp = 5;
        s.TransFunc.Enabled = true;
        s.TransFunc.SourceName = "V3";
        s.TransFunc.ReferenceNode = "N2";
        TPoleZeroAnalysis& z = s.PoleZero;
        z.Enabled = true;
        z.Node1 = "A";
        z.Node2 = "B";
        z.Node3 = "C";
        z.Node4 = "D";
        z.TfType = TPzTransferFunctionType::ePzCurrent;
        z.AnalType = TPzAnalysisType::eZerosOnly;
        TMonteCarloAnalysis& m = s.MonteCarlo;
        m.Enabled = true;
        m.Seed = 42;
        m.DistType = TDistributionType::eWorstCase;
        m.NoRuns = 8;
        // The six tolerances run from 1% to 6% without a repeat, so two exchanged keys would show.
        m.ResTol = 0.01;
        m.IndTol = 0.02;
        m.TranTol = 0.03;
        m.CapTol = 0.04;
        m.SourceTol = 0.05;
        m.TPTol = 0.06;
    };
    // Exports the ten analyses into one list, so the order in the braces is the order of the key
    // groups in the expected texts.
    auto stored = [](TXSpiceNetlistSettings const& s) {
        TOutputParameters P;
        for (TAnalysis const* a : std::initializer_list<TAnalysis const*>{
                 &s.OpPoint, &s.Transient, &s.ACAnalysis, &s.NoiseAnalysis, &s.ParamSweep,
                 &s.DCSweep, &s.TempSweep, &s.TransFunc, &s.PoleZero, &s.MonteCarlo}) {
            a->Export_ToParameters(P);
        }
        return P.GetState_ParameterText();
    };
    // One expected text per build; earlier is copied to glNetlistBuild.Earlier before anything is
    // written or read.
    struct row {
        bool earlier;
        char const* text;
    };
    // The full text has the additional parameters of OP, transient, AC and DC, the keys
    // Op_InitError, Op_RdInit and Op_WrInit, and the transient tolerances, and it lacks
    // TRAN_TranLimiting. For the earlier build it is the other way round. The remaining keys
    // agree, in the same order.
    row const rows[] = {
        {false,
         "Op_Analysis=False|Op_InitError=ERROR|Op_RdInit=R.ic|Op_WrInit=W.ic|"
         "Op_additionalParams=OP=1|TRAN_Analysis=False|TRAN_StartTime=0.001|TRAN_StopTime=0.002|"
         "TRAN_StepTime=3E-6|TRAN_MaxStepTime=4E-6|TRAN_UseInitialConditions=True|"
         "TRAN_Tres=5E-9|TRAN_MaxIters=11|TRAN_MaxLimitingIters=12|TRAN_LteRatio=13|"
         "TRAN_LteRelRatio=14|TRAN_OptStep=True|TRAN_Iabstol=1E-9|TRAN_Reltol=0.02|"
         "TRAN_Vabstol=2E-5|TRAN_Gmin=3E-12|TRAN_Kcltol=4E-8|TRAN_Cmin=5E-15|TRAN_Ic=NODE|"
         "TRAN_additionalParams=T=1|AC_Analysis=True|AC_SweepType=OCT|AC_StartFrequency=10|"
         "AC_StopFrequency=2E4|AC_TestPoints=7|AC_AdditionalParams=A=1|AC_FreqDomain=Z|"
         "Noise_Analysis=True|Noise_Source=V1|Noise_Output=OUT|Noise_Reference=REF|"
         "Noise_Start=1|Noise_Stop=2E6|Noise_TestPoints=9|Noise_PointsPerSummary=3|"
         "Noise_SweepType=DEC|ParamSweep_Analysis=True|ParamSweep_Parameter1=R1|"
         "ParamSweep_Start1=1|ParamSweep_Stop1=2|ParamSweep_Step1=0.5|"
         "ParamSweep_SweepType1=True|ParamSweep_SecondaryEnabled=True|ParamSweep_Parameter2=C1|"
         "ParamSweep_Start2=3|ParamSweep_Stop2=4|ParamSweep_Step2=0.25|"
         "ParamSweep_SweepType2=False|DC_Analysis=True|DC_PrimarySource=V1|DC_PrimaryStart=-1|"
         "DC_PrimaryStop=1|DC_PrimaryStep=0.1|DC_EnableSecondary=True|DC_SecondarySource=V2|"
         "DC_SecondaryStart=0|DC_SecondaryStop=5|DC_SecondaryStep=1|DC_AdditionalParams=D=1|"
         "TempSweep_Analysis=True|TempSweep_Start=-40|TempSweep_Stop=125|TempSweep_Step=5|"
         "TF_Analysis=True|TF_Source=V3|TF_Reference=N2|PZ_Analysis=True|PZ_Node1=A|PZ_Node2=B|"
         "PZ_Node3=C|PZ_Node4=D|PZ_TfType=CUR|PZ_AnalType=ZER|MonteCarlo_Analysis=True|"
         "MonteCarlo_Seed=42|MonteCarlo_DistributionType=WORST|MonteCarlo_NumberOfRuns=8|"
         "MonteCarlo_ResistorTolerance=1%|MonteCarlo_InductorTolerance=2%|"
         "MonteCarlo_TransistorTolerance=3%|MonteCarlo_CapacitorTolerance=4%|"
         "MonteCarlo_DCSourceTolerance=5%|MonteCarlo_DigitalTpTolerance=6%"},
        {true,
         "Op_Analysis=False|TRAN_Analysis=False|TRAN_StartTime=0.001|TRAN_StopTime=0.002|"
         "TRAN_StepTime=3E-6|TRAN_MaxStepTime=4E-6|TRAN_UseInitialConditions=True|"
         "TRAN_Tres=5E-9|TRAN_MaxIters=11|TRAN_MaxLimitingIters=12|TRAN_LteRatio=13|"
         "TRAN_LteRelRatio=14|TRAN_OptStep=True|TRAN_TranLimiting=False|AC_Analysis=True|"
         "AC_SweepType=OCT|AC_StartFrequency=10|AC_StopFrequency=2E4|AC_TestPoints=7|"
         "AC_FreqDomain=Z|Noise_Analysis=True|Noise_Source=V1|Noise_Output=OUT|"
         "Noise_Reference=REF|Noise_Start=1|Noise_Stop=2E6|Noise_TestPoints=9|"
         "Noise_PointsPerSummary=3|Noise_SweepType=DEC|ParamSweep_Analysis=True|"
         "ParamSweep_Parameter1=R1|ParamSweep_Start1=1|ParamSweep_Stop1=2|ParamSweep_Step1=0.5|"
         "ParamSweep_SweepType1=True|ParamSweep_SecondaryEnabled=True|ParamSweep_Parameter2=C1|"
         "ParamSweep_Start2=3|ParamSweep_Stop2=4|ParamSweep_Step2=0.25|"
         "ParamSweep_SweepType2=False|DC_Analysis=True|DC_PrimarySource=V1|DC_PrimaryStart=-1|"
         "DC_PrimaryStop=1|DC_PrimaryStep=0.1|DC_EnableSecondary=True|DC_SecondarySource=V2|"
         "DC_SecondaryStart=0|DC_SecondaryStop=5|DC_SecondaryStep=1|TempSweep_Analysis=True|"
         "TempSweep_Start=-40|TempSweep_Stop=125|TempSweep_Step=5|TF_Analysis=True|TF_Source=V3|"
         "TF_Reference=N2|PZ_Analysis=True|PZ_Node1=A|PZ_Node2=B|PZ_Node3=C|PZ_Node4=D|"
         "PZ_TfType=CUR|PZ_AnalType=ZER|MonteCarlo_Analysis=True|MonteCarlo_Seed=42|"
         "MonteCarlo_DistributionType=WORST|MonteCarlo_NumberOfRuns=8|"
         "MonteCarlo_ResistorTolerance=1%|MonteCarlo_InductorTolerance=2%|"
         "MonteCarlo_TransistorTolerance=3%|MonteCarlo_CapacitorTolerance=4%|"
         "MonteCarlo_DCSourceTolerance=5%|MonteCarlo_DigitalTpTolerance=6%"},
    };
    for (row const& r : rows) {
        // Global state that decides which keys are used. It is set before the export and stays the
        // same through the import, so that both sides work with one set of keys.
        glNetlistBuild.Earlier = r.earlier;
        TXSpiceNetlistSettings written;
        fill(written);
        std::string const text = stored(written);
        EXPECT_EQ(text, r.text);
        // A fresh object, so a value that the import misses stays at its default and shows up in
        // the second text.
        TXSpiceNetlistSettings read;
        TOutputParameters const list = TOutputParameters::FromText(text);
        for (TAnalysis* a : std::initializer_list<TAnalysis*>{
                 &read.OpPoint, &read.Transient, &read.ACAnalysis, &read.NoiseAnalysis,
                 &read.ParamSweep, &read.DCSweep, &read.TempSweep, &read.TransFunc, &read.PoleZero,
                 &read.MonteCarlo}) {
            a->Import_FromParameters(list);
        }
        // Compares the stored text and not the fields. That covers the keys this build has and
        // leaves out fields it does not store, such as Gmin in the earlier one.
        EXPECT_EQ(stored(read), text) << (r.earlier ? "earlier build" : "full build");
    }
    // The flag outlives this test, so it is put back for the others. The loop uses only EXPECT
    // checks, which do not leave the test on failure, so a mismatch still gets here.
    glNetlistBuild.Earlier = false;
}

} // namespace
