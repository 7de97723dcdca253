// The analysis of netlist lines: the design information gathered by element letter, the source
// counts and frequencies, the model registrations, and piecewise-linear data read from a file.
#include <lumenta/netlist/line_analysis.h>

#include <lumenta/netlist/model_writer.h>

#include "fake_design.h"
#include "fake_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace lumenta;
using lumenta_netlist_test::fake_run;
namespace fs = std::filesystem;

// Returns a reference into the names, so their owner must outlive its use.
std::vector<std::string> const& items(TSortedNames const& names) {
    return names.Items();
}
using names = std::vector<std::string>;

// A simulation model whose template copies its model name.
std::shared_ptr<lumenta_netlist_test::fake_implementation>
sim_model(std::string name, std::string prefix, std::vector<host::sdk::TParameter> more = {}) {
    // The two fixed parameters come first and the extra ones are appended. The tests hand the raw
    // pointer to the analysis, so they must hold the returned pointer until the call is over.
    auto model = std::make_shared<lumenta_netlist_test::fake_implementation>();
    model->name = std::move(name);
    model->parameters = {{"Spice Prefix", std::move(prefix)},
                         {"Netlist", "@DESIGNATOR %1 %2 @MODEL"}};
    model->parameters.insert(model->parameters.end(), more.begin(), more.end());
    return model;
}

// The run is declared before the analysis because the analysis is constructed from it and from its
// registrations; swapping the two members would pass on objects not yet built. The run starts in
// the initialisation pass, and a test that needs the other one sets the mode itself.
class line_analysis : public ::testing::Test {
protected:
    line_analysis() { fs::create_directories(dir); }
    ~line_analysis() override { fs::remove_all(dir); }
    line_analysis(line_analysis const&) = delete;
    line_analysis& operator=(line_analysis const&) = delete;

    // Runs the lines through the analysis in the run's pass and returns them as stored back.
    TTemplateStrings process(TTemplateStrings lines) {
        // No implementation is passed, so these lines are analysed for their own contents only.
        // The lines are changed in place, which is why the helper takes them by value and returns
        // them.
        analysis.ProcessNetlistLines(lines, nullptr);
        return lines;
    }
    void write(std::string const& name, std::string const& text) {
        // Binary mode matters here, as some tests write CR LF and others a bare LF and expect the
        // reader to meet exactly those bytes.
        std::ofstream(dir / name, std::ios::binary) << text;
    }

    // The process id and the test's name keep parallel runs apart; the destructor deletes the
    // whole folder.
    fs::path dir = fs::temp_directory_path() /
                   ("lumenta_line_analysis_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fake_run run;
    TNetlistLineAnalysis analysis{run, run.registrations};
};

// The same implementation is offered for every row, so the model column tells whether the element
// letter itself leads to a registration, not whether a model was at hand.
TEST_F(line_analysis, ElementLettersGiveTheirOutputsAndSweeps) {
    struct row {
        char const* line;
        names currents;
        names powers;
        names sweeps;
        bool model;
        char const* why;
    };
    row const rows[] = {
        {"R1 N1 N2 1k", {"R1[i]"}, {"R1[p]"}, {"R1[resistance]"}, true, "resistor"},
        {"r2 N1 N2 1k",
         {"r2[i]"},
         {"r2[p]"},
         {"r2[resistance]"},
         true,
         "a lower-case letter is handled like its upper case"},
        {"C1 N1 0 1u", {"C1[i]"}, {"C1[p]"}, {"C1[capacitance]"}, true, "capacitor"},
        {"Q1 C B E QN",
         {"Q1[ib]", "Q1[ic]", "Q1[ie]"},
         {"Q1[p]"},
         {"Q1[bf]"},
         true,
         "three currents of a bipolar transistor"},
        {"M1 D G S B NM", {"M1[id]", "M1[ig]", "M1[is]"}, {"M1[p]"}, {"M1[kp]"}, true, "MOSFET"},
        {"E1 O 0 I 0 10", {}, {"E1[p]"}, {"E1[gain]"}, false, "controlled sources name no model"},
        {"S1 A B C D SW", {}, {"S1[p]"}, {"S1[roff]", "S1[ron]"}, true, "switch"},
        {"K1 L1 L2 0.9", {}, {}, {"K1[k]"}, false, "coupling: a sweep only"},
        {"T1 A 0 B 0 Z0=50", {}, {"T1[p]"}, {}, false, "line: a power only"},
        {"B1 A 0 V=1", {}, {}, {}, false, "B: the name only"},
        {"N1 A B", {}, {}, {}, false, "N: nothing"},
        {"*R1 A B 1k", {}, {}, {}, false, "a comment"},
        {"1 A B", {}, {}, {}, false, "a digit"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // A new run for each row lets the lists be compared whole and the counts start at zero.
        fake_run fresh;
        TNetlistLineAnalysis a(fresh, fresh.registrations);
        auto const model = sim_model("MOD", "R");
        std::string line = r.line;
        a.ProcessNetlistLine(line, model.get(), {line});
        EXPECT_EQ(line, r.line) << "the line is left as it is";
        EXPECT_EQ(items(fresh.info.CurrentNodeNameList), r.currents);
        EXPECT_EQ(items(fresh.info.PowerNodeNameList), r.powers);
        EXPECT_EQ(items(fresh.info.ParamSweepVarList), r.sweeps);
        char const first = r.line[0];
        // Only the N element, the comment and the digit leave no designator. B1 is named although
        // it gives no outputs and no sweeps.
        bool const named = first != 'N' && first != '*' && first != '1';
        EXPECT_EQ(fresh.info.DesignatorParamList.Count(), named ? 1U : 0U);
        EXPECT_EQ(fresh.models.Count(), r.model ? 1U : 0U);
        if (named) {
            // The instance is looked up under the name as it was gathered, so r2 must be found in
            // its lower-case spelling. For a row without a model the lookup must give null.
            std::string const name = fresh.info.DesignatorParamList[0];
            EXPECT_EQ(fresh.models.GetModelInstance("MOD", name) != nullptr, r.model);
        }
    }
}

TEST_F(line_analysis, TheGenerationPassGathersNothing) {
    // The same kinds of line that fill the lists in the first pass must leave them empty here. The
    // minimum frequency stays at -1, the value that stands for nothing registered.
    run.mode = TParseMode::eNetlistGenerationPass;
    auto const model = sim_model("RMOD", "R");
    TTemplateStrings lines{"R1 N1 N2 1k", "V1 IN 0 DC 0 AC 1 SIN(0 1 1k)", "C1 A 0 1u"};
    analysis.ProcessNetlistLines(lines, model.get());
    EXPECT_TRUE(run.info.DesignatorParamList.Empty());
    EXPECT_TRUE(run.info.PowerNodeNameList.Empty());
    EXPECT_EQ(run.info.AcSources, 0);
    EXPECT_EQ(run.info.MinFrequency, -1);
    EXPECT_EQ(run.models.Count(), 0U) << "device models are registered in the first pass only";
}

// Names are compared without regard to case, and the spelling met first is kept: r1 adds nothing
// to the R1 already there.
TEST_F(line_analysis, TwoLinesOfOneNameGiveOneEntry) {
    (void)process({"R1 N1 N2 1k", "r1 N3 N4 2k"});
    EXPECT_EQ(items(run.info.DesignatorParamList), names{"R1"});
    EXPECT_EQ(items(run.info.CurrentNodeNameList), names{"R1[i]"});
}

// The lists come back sorted and not in line order, so I1 stands before V1 although its line is
// second. A voltage source gives its branch as the supply entry, a current source its voltage.
TEST_F(line_analysis, SourcesGiveSupplyImpedanceAndSourceEntries) {
    (void)process({"V1 IN 0 DC 0 AC 1 SIN(0 1 1k)", "I1 0 N1 DC 1m"});
    EXPECT_EQ(items(run.info.PartSourceList), (names{"I1", "V1"}));
    EXPECT_EQ(items(run.info.SupplyNodeNameList), (names{"I1[v]", "V1#branch"}));
    EXPECT_EQ(items(run.info.ImpedanceNodeNameList), names{"V1[z]"});
    EXPECT_EQ(items(run.info.PowerNodeNameList), (names{"I1[p]", "V1[p]"}));
    EXPECT_EQ(items(run.info.ParamSweepVarList), (names{"I1[dc]", "V1[dc]"}));
    // Only V1 has an AC part. Its sine supplies the only frequency, 1k, which therefore is both
    // ends of the range.
    EXPECT_EQ(run.info.AcSources, 1);
    EXPECT_DOUBLE_EQ(run.info.MinFrequency, 1000);
    EXPECT_DOUBLE_EQ(run.info.MaxFrequency, 1000);
}

// Numbers carry their unit suffixes into the result: a pulse period of 10u gives 1 / 1e-5 = 1e5,
// and one of 20u gives 5e4. In the row with both functions the sine's 1000 must not appear, since
// it would widen the range to two different ends.
TEST_F(line_analysis, SourceFunctionsGiveFrequenciesAndAcSources) {
    struct row {
        char const* line;
        int ac_sources;
        double frequency; // -1: none registered
        char const* why;
    };
    row const rows[] = {
        {"V1 IN 0 DC 0 AC 1 SIN(0 1 1k)", 1, 1000, "the sine's third value"},
        {"V1 IN 0 AC 0 SIN(0 1 1k)", 0, 1000, "an AC magnitude of 0 is no AC source"},
        {"V1 IN 0 AC {AMP}", 1, -1, "a brace expression counts"},
        {"V1 IN 0 PULSE(0 5 0 1u 1u 4u 10u)", 0, 1e5, "1 over the period"},
        {"V1 IN 0 PULSE(0 5 0 1u 1u 4u 0)", 0, -1, "a period of 0 registers nothing"},
        {"V1 IN 0 PULSE(0 5)", 0, -1, "a period left out registers nothing"},
        {"I1 0 N1 PWL(0 0 1m 1 3m 0)", 0, 3e-3, "the last time point"},
        {"V1 IN 0 SFFM(0 1 10k 5 1k)", 0, 1e4, "the carrier"},
        {"V1 IN 0 EXP(0 1 2u 3u 10u 1u)", 0, 5e-6, "the first delay and time constant"},
        {"v1 in 0 pulse(0 5 0 1u 1u 4u 20u) sin(0 1 1k)", 0, 5e4,
         "in any case; the pulse is taken before the sine"},
        {"V1 IN 0 DC 5", 0, -1, "a plain DC source"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        fake_run fresh;
        TNetlistLineAnalysis a(fresh, fresh.registrations);
        std::string line = r.line;
        a.ProcessNetlistLine(line, nullptr, {line});
        EXPECT_EQ(fresh.info.AcSources, r.ac_sources);
        // Each line registers at most one frequency, so both ends must equal it, or both stay at
        // -1.
        EXPECT_DOUBLE_EQ(fresh.info.MinFrequency, r.frequency);
        EXPECT_DOUBLE_EQ(fresh.info.MaxFrequency, r.frequency);
    }
}

// The first value sets both ends, 10 then lowers the minimum and 1e6 raises the maximum, while 50
// lies between them and changes nothing. Zero and negative values are ignored; if -5 were taken,
// the minimum would be wrong.
TEST_F(line_analysis, FrequencyRangeWidensBothWays) {
    for (double x : {1e3, 10.0, -5.0, 0.0, 1e6, 50.0}) {
        analysis.RegisterFrequency(x);
    }
    EXPECT_DOUBLE_EQ(run.info.MinFrequency, 10);
    EXPECT_DOUBLE_EQ(run.info.MaxFrequency, 1e6);
}

// The three kinds of line go through both passes of one run, so that a model registered again in
// the second pass would show as a count above three.
TEST_F(line_analysis, LinesRegisterTheirModels) {
    auto const gate = sim_model("BUF", "A", {{"Propagation", "MIN"}});
    auto const amplifier = sim_model("OPA", "X");
    auto const diode = sim_model("DMOD", "D");
    for (TParseMode mode : {TParseMode::eInitialisationPass, TParseMode::eNetlistGenerationPass}) {
        SCOPED_TRACE(mode == TParseMode::eInitialisationPass ? "first pass" : "second pass");
        run.mode = mode;
        // The lines are made anew in each pass because the gate's line is rewritten. The second
        // pass must arrive at BUF$0 again, or the netlist would name a copy other than the one
        // registered.
        TTemplateStrings a{"A1 [in] [out] BUF"};
        analysis.ProcessNetlistLines(a, gate.get());
        EXPECT_EQ(a[0], "A1 [in] [out] BUF$0") << "the gate's own copy, the same in both passes";
        TTemplateStrings x{"X1 A B OPA"};
        analysis.ProcessNetlistLines(x, amplifier.get());
        EXPECT_EQ(x[0], "X1 A B OPA");
        TTemplateStrings d{"D1 A B DMOD"};
        analysis.ProcessNetlistLines(d, diode.get());
    }
    // The checks below index into the models, so a wrong count has to end the test first.
    ASSERT_EQ(run.models.Count(), 3U);
    EXPECT_EQ(run.models.GetModel(0)->CompleteModel(), "BUF$0");
    // The gate's Propagation parameter, MIN, reaches the model as the instance parameter TP=0.
    EXPECT_EQ(run.models.GetModel(0)->InstanceParams, "MNTYMX=\"TP=0\"");
    EXPECT_NE(run.models.GetModelInstance("OPA", "X1"), nullptr);
    EXPECT_NE(run.models.GetModelInstance("DMOD", "D1"), nullptr);
    EXPECT_EQ(items(run.info.DesignatorParamList), (names{"A1", "D1"}))
        << "a call is no designator";

    // An implementation with an empty model name registers nothing, so the count stays at three,
    // and the error goes to the writer used by the registrations and not to the run's own
    // messages.
    auto const nameless = sim_model("", "R");
    run.mode = TParseMode::eInitialisationPass;
    TTemplateStrings r{"R2 A B 1k"};
    analysis.ProcessNetlistLines(r, nameless.get());
    EXPECT_EQ(run.models.Count(), 3U);
    EXPECT_EQ(run.model_messages.Count(et_netlist_message::error), 1)
        << "Model name not specified in SIM implementation";
}

// The file's name has no folder and is found beside the project file. Its lines are joined by one
// blank, without the leading + and without the comment line, and the result takes the place of
// FILE= and the name.
TEST_F(line_analysis, PwlFileIsInlined) {
    write("ramp.txt", "0 0\n+ 1m 1\n* c\n");
    run.project = (dir / "p.PrjPcb").string();
    for (TParseMode mode : {TParseMode::eInitialisationPass, TParseMode::eNetlistGenerationPass}) {
        run.mode = mode;
        EXPECT_EQ(process({"I1 0 N1 PWL(FILE=ramp.txt)"})[0], "I1 0 N1 PWL(0 0 1m 1)");
    }
    EXPECT_TRUE(run.messages.empty());
    // The data have to be put into the line before the source functions are scanned; in the other
    // order the scan would meet only a file name.
    EXPECT_DOUBLE_EQ(run.info.MinFrequency, 1e-3) << "the inlined points are scanned";
}

TEST_F(line_analysis, PwlFileForms) {
    // Of these lines the empty ones and the two comment lines vanish, the text after the semicolon
    // is cut, and the outer blanks go. The tab inside the last line is kept, giving "0 0 1m 1
    // 2m\t0".
    write("data.txt", "\r\n  0 0 ; start\r\n+1m 1\r\n;note\r\n\r\n* end\r\n2m\t0\r\n");
    write("empty.txt", "");
    // The two folders hold different points, "0 1" in sub and "0 2" in plugin, so the resulting
    // line shows which file was read. The name p.txt exists only in plugin, which makes the search
    // go on from the model path to the plug-in's folder.
    fs::create_directories(dir / "sub");
    write("sub/s.txt", "0 1\n");
    fs::create_directories(dir / "plugin");
    write("plugin/p.txt", "0 2\n");
    std::string const d = dir.string();
    run.project = d + "/p.PrjPcb";
    run.paths.ModelPath = d + "/sub";
    run.paths.PluginSimLibraryFolder = d + "/plugin";
    struct row {
        std::string line;
        std::string expected;
        char const* why;
    };
    // What stands outside the parentheses must survive, such as the R after the first row's data,
    // and pwl keeps the case it was typed in.
    row const rows[] = {
        {"V1 A 0 PWL(FILE=data.txt) R", "V1 A 0 PWL(0 0 1m 1 2m\t0) R",
         "CR LF, comments, empty lines and a leading + without a blank"},
        {"V1 A 0 pwl( file= data.txt )", "V1 A 0 pwl(0 0 1m 1 2m\t0)",
         "keywords in any case, blanks around the name"},
        {"V1 A 0 PWL(FILE=" + d + "/sub/s.txt)", "V1 A 0 PWL(0 1)", "a name with its folder"},
        {"V1 A 0 PWL(FILE={MODEL_PATH}/s.txt)", "V1 A 0 PWL(0 1)", "the model path"},
        {"V1 A 0 PWL(FILE={model_path}\\s.txt)", "V1 A 0 PWL(0 1)",
         "the model path in any case, with a backslash"},
        {"V1 A 0 PWL(FILE={MODEL_PATH}/p.txt)", "V1 A 0 PWL(0 2)",
         "the plug-in's library when the model path lacks the file"},
        {"V1 A 0 PWL(FILE=empty.txt)", "V1 A 0 PWL()", "an empty file"},
        {"V1 A 0 PWL(0 0 1 1)", "V1 A 0 PWL(0 0 1 1)", "points without a file"},
        {"V1 A 0 DC 1 ; FILE=x", "V1 A 0 DC 1 ; FILE=x", "no PWL("},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(process({r.line})[0], r.expected);
    }
    // None of the forms is a fault, not even the empty file, so no message may have been recorded.
    EXPECT_TRUE(run.messages.empty());
}

// When the file is not found the line keeps its FILE= form, but with the full path that was tried,
// and the same path stands in the message. Each pass starts from the line as typed, so the error
// is recorded twice.
TEST_F(line_analysis, MissingPwlFileIsReportedInEachPass) {
    run.project = (dir / "p.PrjPcb").string();
    std::string const full = (dir / "ramp.txt").string();
    for (TParseMode mode : {TParseMode::eInitialisationPass, TParseMode::eNetlistGenerationPass}) {
        run.mode = mode;
        EXPECT_EQ(process({"I1 0 N1 PWL(FILE=ramp.txt)"})[0], "I1 0 N1 PWL(FILE=" + full + ")");
    }
    fake_run::message const missing{et_netlist_message::error,
                                    "could not locate PWL data file: " + full};
    EXPECT_EQ(run.messages, (std::vector<fake_run::message>{missing, missing}));

    // Cleared so that the count below covers the folder case alone. The path exists, so a mere
    // test for existence would accept it.
    run.messages.clear();
    fs::create_directories(dir / "folder.txt");
    EXPECT_EQ(process({"V1 A 0 PWL(FILE=folder.txt)"})[0],
              "V1 A 0 PWL(FILE=" + (dir / "folder.txt").string() + ")")
        << "a folder is no data file";
    EXPECT_EQ(run.messages.size(), 1U);
}

// The name runs to the end of the line, its trailing blank is dropped, and the data are still
// inlined with the parenthesis added. It is a warning and not an error, and it quotes the line as
// it was before the change.
TEST_F(line_analysis, PwlFileWithoutClosingBrace) {
    write("ramp.txt", "0 0 1m 1\n");
    run.project = (dir / "p.PrjPcb").string();
    EXPECT_EQ(process({"V1 A 0 PWL(FILE=ramp.txt "})[0], "V1 A 0 PWL(0 0 1m 1)");
    EXPECT_EQ(run.messages,
              (std::vector<fake_run::message>{
                  {et_netlist_message::warning,
                   "Closing brace missing after PWL filename: V1 A 0 PWL(FILE=ramp.txt "}}));
}

// A source inside a library's subcircuit does not pass through ProcessNetlistLines. The model
// writer hands the lines it copies to the function given to it, and that function calls the same
// expansion as for the design's own lines.
TEST_F(line_analysis, CopiedSubcircuitsGetTheirPwlFilesInlined) {
    write("ramp.txt", "0 0\n+ 1m 1\n");
    std::string const library = (dir / "sub.lib").string();
    write("sub.lib", ".SUBCKT SRC A B\nV1 A B PWL(FILE=ramp.txt)\n.ENDS\n");
    run.project = (dir / "p.PrjPcb").string();
    run.mode = TParseMode::eNetlistGenerationPass;
    // Nothing would be written without a registered instance, so a null result ends the test
    // before the writer runs.
    ASSERT_NE(run.models.AddModelInstance("X1", "SRC", library, library, "", nullptr), nullptr);
    std::ostringstream netlist;
    TNetlistLineWriter writer(&netlist, nullptr, nullptr);
    TModelWriter models(
        run.models, writer, run.paths,
        [this](std::string& line) { analysis.ExpandPwlFile(line, nullptr); }, false);
    models.WriteModels();
    // The line ends on both sides are part of the search, so the source must stand as a line of
    // its own and end in CR LF although the library uses LF.
    EXPECT_NE(netlist.str().find("\r\nV1 A B PWL(0 0 1m 1)\r\n"), std::string::npos)
        << netlist.str();
    EXPECT_TRUE(run.messages.empty());
}

// Puts every byte value through the reader, each followed by its complement: 0 and 255, 1 and 254,
// and so on. The content of the result is not fixed, only two properties that hold for whatever
// was read.
TEST(PwlData, AnyBytesReadWithoutFault) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
        bytes += static_cast<char>(255 - i);
    }
    std::istringstream in(bytes + "\n+\n;\n+*x\n\0 1");
    std::string const data = ReadPwlData(in);
    // A semicolon starts a comment, so none may be left in the data.
    EXPECT_EQ(data.find(';'), std::string::npos);
    // The cast matters where char is signed: bytes from 128 up would be negative there and fail
    // the comparison. Blanks and control characters must have been stripped from the front.
    EXPECT_TRUE(data.empty() || static_cast<unsigned char>(data.front()) > 32);
}

// Both readers return a token and cut it from their argument, one from the front and one from the
// back. Without skip the blanks next to the token still go but the comma stays: "R1 , A" leaves ",
// A" at the front and "R1 ," at the back.
TEST(LineTokens, FirstAndLastTokens) {
    struct row {
        char const* text;
        bool skip;
        char const* token;
        char const* rest;
        char const* last;
        char const* before_last;
    };
    row const rows[] = {
        {"  (R1, A) = B  ", true, "R1", "A) = B  ", "B", "  (R1, A)"},
        {"R1 , A", false, "R1", ", A", "A", "R1 ,"},
        {"R1 , A", true, "R1", "A", "A", "R1"},
        {"", true, "", "", "", ""},
        {"(,)", true, "", "", "", ""},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.text);
        // Each reader gets its own copy, since the first would otherwise shorten the text for the
        // second.
        std::string front = r.text;
        EXPECT_EQ(ReadToken(front, r.skip), r.token);
        EXPECT_EQ(front, r.rest);
        std::string back = r.text;
        EXPECT_EQ(ReadLastToken(back, r.skip), r.last);
        EXPECT_EQ(back, r.before_last);
    }
}

// The two tests differ. The implementation form finds both halves anywhere in the text but in
// exact case; the template form must begin with the first half and ignores case. Hence the rows
// where only one of them holds.
TEST(Potentiometer, TemplateForms) {
    // The text holds a backslash followed by an n between the halves, not a line break, as the
    // string literal escapes the backslash.
    std::string const pot = "@\"DESIGNATOR\"A %1 %3 @R1\\n@\"DESIGNATOR\"B %3 %2 @R2";
    struct row {
        char const* prefix;
        std::string text;
        bool implementation;
        bool template_form;
        char const* why;
    };
    row const rows[] = {
        {"R", pot, true, true, "the two halves"},
        {"r", pot, true, true, "a lower-case prefix"},
        {"C", pot, false, false, "not a resistor"},
        {"", pot, false, false, "no prefix"},
        {"R", "@\"designator\"A %1 %3 @R1\\n@\"designator\"B %3 %2 @R2", false, true,
         "the template form ignores case"},
        {"R", "R%1 %2 \\n@\"DESIGNATOR\"A %1 %3\\n@\"DESIGNATOR\"B %3 %2", true, false,
         "the template form must start with the first half"},
        {"R", "@\"DESIGNATOR\"A %1 %3", false, false, "one half only"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(IsPotentiometerImplementation(r.prefix, r.text), r.implementation);
        EXPECT_EQ(IsPotentiometerTemplate(r.prefix, r.text), r.template_form);
    }
}

TEST(Potentiometer, ImplementationForms) {
    using namespace lumenta_netlist_test;
    // The implementation has no prefix of its own at first: the part's counts for the first test.
    auto const part = part_with_model("R1", "");
    auto const model = part->implementations.front();
    part->parameters = {{"Spice Prefix", "R"}};
    // Assigning the whole list leaves the implementation with its Netlist parameter only, so the
    // prefix R can come from nowhere but the part.
    model->parameters = {{"Netlist", "@\"DESIGNATOR\"A %1 %3\\n@\"DESIGNATOR\"B %3 %2 @R2"}};
    EXPECT_TRUE(IsPotentiometerImplementation(model.get()));
    EXPECT_FALSE(IsPotentiometerTemplate(model.get(), "@\"DESIGNATOR\"A x\\n@\"DESIGNATOR\"B y"))
        << "the template form takes the implementation's own prefix only";
    // Now the implementation has the prefix itself, and the same template text that was refused
    // above is accepted.
    model->parameters.push_back({"Spice Prefix", "R"});
    EXPECT_TRUE(IsPotentiometerTemplate(model.get(), "@\"DESIGNATOR\"A x\\n@\"DESIGNATOR\"B y"));
    // A null implementation is a valid argument and gives false in both tests, even with a text
    // that has both halves.
    EXPECT_FALSE(IsPotentiometerImplementation(nullptr));
    EXPECT_FALSE(IsPotentiometerTemplate(nullptr, "@\"DESIGNATOR\"A x\\n@\"DESIGNATOR\"B y"));
}

} // namespace
