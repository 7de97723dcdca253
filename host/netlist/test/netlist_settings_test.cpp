// The settings store: the stored text, the analysis section, the set-up checks and the
// signal-saving block.
#include "fakes.h"

#include <lumenta/netlist/netlist_settings.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace lumenta;
using lumenta_netlist_test::fake_generator;
using lumenta_netlist_test::fake_host;
namespace sdk = host::sdk;

// The expected prefix pins both key order and default values, since a stored text is compared and
// read back as one string of Key=Value pairs joined by "|".
TEST(NetlistSettings, FreshExportBeginsWithTheRecordAndGeneralPairs) {
    TXSpiceNetlistSettings settings;
    std::string text;
    settings.Export_ToParameters(text);
    // A search with rfind from position 0 can match only at the start, so a result of 0 means
    // "begins with"; the same pairs further on would give npos.
    EXPECT_EQ(text.rfind("Record=XSpiceNetlistView|SheetsToNetlist=1|NetlistType=1|"
                         "AnalysesDataSavedIndex=4|SimView_KeepLastSetup=False|Simulator=isspice|"
                         "SimIncludeLibs=isspice|DC_Analysis=False",
                         0),
              0u)
        << text;
    // The mark is left out until it is set; the legacy file test further down shows it being
    // written once the old file has been read.
    EXPECT_EQ(text.find("OldCfgLoaded"), std::string::npos);
    EXPECT_NE(text.find("|DC_PrimarySource= |"), std::string::npos) << "empty values are a blank";
}

// Exporting, importing and exporting again lets one text comparison cover all the exported keys.
// The direct checks after it make sure that the values arrived in the object too, and not just in
// the text.
TEST(NetlistSettings, RoundTripKeepsEverySetting) {
    TXSpiceNetlistSettings settings;
    settings.ActivePlotVariables.Add("OUT");
    settings.ActivePlotVariables.Add("R1[i]");
    settings.SetSheetsToNetlist(TSheetsToNetlist::eActiveSheet);
    settings.Transient.StopTime = 5e-3;
    settings.ACAnalysis.Enabled = true;
    settings.ACAnalysis.SweepType = TSweepType::eOctaveSweep;
    settings.DCSweep.PrimaryName = "V1";
    settings.GlobalParameters.AddParameter("RLOAD", "1k");
    // The two spellings stay two entries, so the count below is 2, but the lookup ignores case and
    // returns the later one, 2k.
    settings.GlobalParameters.AddParameter("rload", "2k");
    settings.SpiceOptions.SetOptionValueByName("GMIN", "1p");
    settings.MonteCarlo.SpecificTol = {"R1 5%"};
    std::string text;
    settings.Export_ToParameters(text);

    TXSpiceNetlistSettings back;
    back.Import_FromParameters(text);
    std::string again;
    back.Export_ToParameters(again);
    EXPECT_EQ(again, text);
    EXPECT_EQ(back.SheetsToNetlist(), TSheetsToNetlist::eActiveSheet);
    EXPECT_EQ(back.ActivePlotVariables.Items(), (std::vector<std::string>{"OUT", "R1[i]"}));
    // An ASSERT, because the next check dereferences the pointer that the lookup returns.
    ASSERT_EQ(back.GlobalParameters.Count(), 2u);
    EXPECT_EQ(back.GlobalParameters.GetParameterByName("RLOAD")->ParameterValue, "2k")
        << "the last of equal names";
}

TEST(NetlistSettings, ImportReadsOnlyItsOwnRecordAndStopsAtABadNumber) {
    // The fake host is not passed to the settings, yet it receives their message boxes:
    // constructing it puts it in place, so it has to exist before an import that may report.
    fake_host host;
    TXSpiceNetlistSettings settings;
    // The lower-case record name is accepted, as the import gets as far as the stop time. There
    // "2m" fails, because a stored number takes no unit suffix, and the error box appears.
    settings.Import_FromParameters("Record=xspicenetlistview|TRAN_StopTime=2m");
    EXPECT_EQ(host.boxes().texts(sdk::et_message_box::error),
              std::vector<std::string>{"Error loading simulation setup parameters"});
    EXPECT_TRUE(settings.Transient.Enabled);

    TXSpiceNetlistSettings partial;
    // The bad stop time ends the import without undoing it: the start time before it is kept,
    // while Tres stays at its default 1e-8 instead of taking 1e-9.
    partial.Import_FromParameters(
        "Record=XSpiceNetlistView|TRAN_StartTime=1e-4|TRAN_StopTime=abc|TRAN_Tres=1e-9");
    EXPECT_DOUBLE_EQ(partial.Transient.StartTime, 1e-4) << "values before the bad one stay";
    EXPECT_DOUBLE_EQ(partial.Transient.Tres, 1e-8) << "values after it are not read";

    TXSpiceNetlistSettings other;
    // A foreign record leaves the settings alone, so the stop time stays 0, but the OldCfgLoaded
    // mark is picked up whatever the record is called.
    other.Import_FromParameters("Record=Other|TRAN_StopTime=1|OldCfgLoaded=True");
    EXPECT_DOUBLE_EQ(other.Transient.StopTime, 0);
    EXPECT_TRUE(other.OldCfgLoaded());

    TXSpiceNetlistSettings older;
    older.Import_FromParameters("Record=XSpiceNetlistView|SomeOldKey=1|TRAN_StopTime=0.005");
    EXPECT_DOUBLE_EQ(older.Transient.StopTime, 0.005) << "extra keys are ignored";
}

TEST(NetlistSettings, NumcpusAutoInAStoredTextIsTheAutomaticCount) {
    TXSpiceNetlistSettings settings;
    settings.Import_FromParameters("Record=XSpiceNetlistView|OPTION_NUMCPUS=AUTO");
    // Setting 7 after the import shows who resets the count: building the analysis section does,
    // and leaves -1 for automatic. The count is shared by the whole program and not held in the
    // settings object.
    SetRequestedCpuCount(7);
    std::vector<std::string> section;
    settings.GetState_AnalysesStrings(section);
    for (std::string const& line : section) {
        EXPECT_EQ(line.find("NUMCPUS"), std::string::npos);
    }
    EXPECT_EQ(GetRequestedCpuCount(), -1);
}

TEST(NetlistSettings, NetlistInformationDropsGroundAndAddsGlobalParameters) {
    TXSpiceNetlistSettings settings;
    settings.GlobalParameters.AddParameter("RLOAD", "1k");
    TSortedNames nodes;
    for (char const* n : {"0", "IN", "OUT"}) {
        nodes.Add(n);
    }
    // The lists handed over do not contain RLOAD; it reaches ParamSweepVarList from the global
    // parameters added above, and is then found in any case. Node "0" is ground and is dropped
    // from the voltage nodes.
    settings.SetState_NetlistInfo(1, 2, 1, {}, {}, {}, nodes, {}, {}, {}, {});
    EXPECT_EQ(settings.NetlistInfo.VoltageNodeNameList.Items(),
              (std::vector<std::string>{"IN", "OUT"}));
    EXPECT_TRUE(settings.NetlistInfo.ParamSweepVarList.Contains("rload"));
}

TEST(NetlistSettings, AnalysisSectionOfATransientOnlySetup) {
    TXSpiceNetlistSettings settings;
    // The operating point is enabled by default and would add its own .OP statement to the
    // section, so it is turned off here.
    settings.OpPoint.Enabled = false;
    settings.Transient.StopTime = 1e-3;
    settings.GlobalParameters.AddParameter("RLOAD", "1k");
    std::vector<std::string> section;
    settings.GetState_AnalysesStrings(section);
    // The size counts entries, not lines: .OPTIONS and .TRAN are single strings with CR LF inside
    // them. It is an ASSERT because the checks below index up to 9.
    ASSERT_EQ(section.size(), 10u);
    EXPECT_EQ(section[0], "");
    EXPECT_EQ(section[1], "*Global Options");
    EXPECT_EQ(section[2].rfind(".OPTIONS\r\n", 0), 0u);
    EXPECT_EQ(section[3], "");
    EXPECT_EQ(section[4], "*Selected Circuit Analyses:");
    // Only the beginning is compared, as further continuation lines follow TSTOP. The stop time
    // 1e-3 is written in plain decimals as 0.001.
    EXPECT_EQ(section[5].rfind(".TRAN \r\n+ TSTOP=0.001\r\n", 0), 0u);
    EXPECT_EQ(section[6], "");
    EXPECT_EQ(section[7], "");
    EXPECT_EQ(section[8], "*Global Parameters:");
    EXPECT_EQ(section[9], ".PARAM RLOAD=1k");
}

TEST(NetlistSettings, OutputExpressionsAndTheSignalBlock) {
    EXPECT_EQ(GetOutputExpression("R1[i]"), "I(R1)");
    EXPECT_EQ(GetOutputExpression("R1#branch"), "I(R1)");
    EXPECT_EQ(GetOutputExpression("OUT"), "V(OUT)");
    // An empty expression means the name cannot be saved as a signal, which is why Q1[ib] is
    // missing from the signal text below.
    EXPECT_EQ(GetOutputExpression("Q1[ib]"), "");

    TXSpiceNetlistSettings settings;
    settings.ActivePlotVariables.Add("OUT");
    settings.ActivePlotVariables.Add("Q1[ib]");
    // Each signal brings its own leading blank. Put after ".PUNCH AC ", it gives the two blanks
    // seen in the statements below.
    EXPECT_EQ(settings.GetState_SignalsText(), " V(OUT)");
    // Transient and operating point are on by default, so enabling AC gives three .PUNCH lines, in
    // the order AC, TRAN, OP.
    settings.ACAnalysis.Enabled = true;
    std::ostringstream file;
    settings.WriteVoltaicPunchStrings(file, settings.GetState_SignalsText());
    EXPECT_EQ(file.str(), "\r\n*Save Signals\r\n.PUNCH AC  V(OUT)\r\n.PUNCH TRAN  V(OUT)\r\n"
                          ".PUNCH OP  V(OUT)\r\n\r\n");
}

TEST(NetlistSettings, LineBreaksInStoredValuesNeverBreakAStatementLine) {
    TXSpiceNetlistSettings settings;
    // Left as they are, these breaks would put .END on a line of its own, where a simulator takes
    // it as the end of the netlist. Each break character becomes one blank, so "\n" gives one and
    // "\r\n" gives two.
    settings.Import_FromParameters("Record=XSpiceNetlistView|TRAN_StopTime=0.005|"
                                   "Variable0=OUT\n.END\r\nX|ParamName0=A\nB|ParamValue0=1k");
    ASSERT_EQ(settings.ActivePlotVariables.Count(), 1u);
    EXPECT_EQ(settings.ActivePlotVariables[0], "OUT .END  X");
    std::string const blocks = settings.GetState_StatementBlocks(settings.GetState_SignalsText());
    EXPECT_NE(blocks.find(".PUNCH TRAN  V(OUT .END  X)\r\n"), std::string::npos) << blocks;
    for (std::size_t i = blocks.find('\n'); i != std::string::npos; i = blocks.find('\n', i + 1)) {
        ASSERT_EQ(blocks[i - 1], '\r') << "every line ends with CR LF";
    }
}

TEST(NetlistSettings, SetupChecksAskToEnableTheTransientAnalysis) {
    fake_host host;
    TXSpiceNetlistSettings settings;
    settings.OpPoint.Enabled = false;
    settings.Transient.Enabled = false;
    TErrorList errors;
    // No answer is queued, so the question does not count as accepted: the error is added and the
    // transient analysis stays off.
    settings.GetState_SetupErrors(&errors);
    EXPECT_EQ(errors, TErrorList{"Error: No Analyses have been enabled."});
    EXPECT_EQ(host.boxes().texts(sdk::et_message_box::confirmation),
              std::vector<std::string>{
                  "No Analyses have been enabled.\r\nEnable default Transient Analysis?"});

    // The queued yes serves one box. It enables the transient analysis in place of adding the
    // error; the third call below finds the queue used up and reports again.
    host.boxes().answers.push_back(sdk::et_answer::yes);
    errors.clear();
    settings.Transient.StopTime = 1e-3;
    settings.GetState_SetupErrors(&errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(settings.Transient.Enabled);

    settings.Transient.Enabled = false;
    // Pole-zero counts as an enabled analysis, so the first check passes, but it is not among
    // those Monte Carlo can run on. This reaches the second question, which is joined with a blank
    // and not a line break.
    settings.PoleZero.Enabled = true;
    settings.MonteCarlo.Enabled = true;
    // The fake keeps the boxes from earlier calls, so they are cleared to let the comparison see
    // only the new one.
    host.boxes().shown.clear();
    errors.clear();
    settings.GetState_SetupErrors(&errors);
    std::string const m = "Transient, AC Small Signal, DC Sweep, Noise, Transfer Function or "
                          "Operating Point must be enabled to run Monte Carlo.";
    EXPECT_EQ(host.boxes().texts(sdk::et_message_box::confirmation),
              std::vector<std::string>{m + " Enable default Transient Analysis?"});
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "Error: " + m);

    settings.GetState_SetupErrors(nullptr); // no list: nothing to do
}

TEST(NetlistSettings, AcWithoutAcSourcesIsReported) {
    TXSpiceNetlistSettings settings;
    settings.ACAnalysis.Enabled = true;
    // Without a stop time the transient analysis, on by default, could add to the list; here the
    // missing AC source is to be the single error.
    settings.Transient.StopTime = 1e-3;
    TErrorList errors;
    settings.GetState_SetupErrors(&errors);
    EXPECT_EQ(errors, TErrorList{"Error: No source specified in AC Small Signal"});
}

TEST(NetlistSettings, LegacyFileIsReadOnceThroughTheStoredText) {
    auto const dir = std::filesystem::temp_directory_path() / "lumenta_netlist_cfg_once";
    std::filesystem::create_directories(dir);
    std::string const project = (dir / "Board.PrjPcb").string();
    {
        // The inner scope closes the stream, so the text is on disk before the settings look for
        // the file.
        std::ofstream cfg(dir / "Board.cfg");
        cfg << "[Analyses Setup]\r\nACAnalysis=TRUE\r\n";
    }
    TXSpiceNetlistSettings settings(std::make_shared<fake_generator>(project));
    EXPECT_EQ(settings.GetCfgFilename(), (dir / "Board.cfg").string());
    // The stored text says False and carries no mark, so the old file beside the project is read
    // and its TRUE is the value that remains.
    settings.Import_FromParameters("Record=XSpiceNetlistView|AC_Analysis=False");
    EXPECT_TRUE(settings.ACAnalysis.Enabled) << "the file wins over a text without the mark";
    std::string text;
    settings.Export_ToParameters(text);
    EXPECT_NE(text.find("|OldCfgLoaded=True"), std::string::npos);

    // The file is still there for this second object, so only the mark in the text can keep AC
    // off.
    TXSpiceNetlistSettings next(std::make_shared<fake_generator>(project));
    next.Import_FromParameters("Record=XSpiceNetlistView|AC_Analysis=False|OldCfgLoaded=True");
    EXPECT_FALSE(next.ACAnalysis.Enabled) << "marked texts are read, not the file";
    std::filesystem::remove_all(dir);

    // Without a generator there is no project path to derive the name from, so it is empty and no
    // file is found.
    TXSpiceNetlistSettings none;
    EXPECT_EQ(none.GetCfgFilename(), "");
    EXPECT_FALSE(none.OldCfgFileExists());
}

TEST(NetlistSettings, StatementBlocksAsTheTopLevelNetlistHoldsThem) {
    TXSpiceNetlistSettings settings;
    settings.Import_FromParameters("Record=XSpiceNetlistView|TRAN_StopTime=0.005|Variable0=OUT");
    // The signal block comes first, then the analysis section with CR LF after each entry: its
    // entries "" and "*Global Options" become the blank line and heading expected below.
    std::string const blocks = settings.GetState_StatementBlocks(settings.GetState_SignalsText());
    EXPECT_EQ(blocks.rfind("\r\n*Save Signals\r\n.PUNCH TRAN  V(OUT)\r\n.PUNCH OP  V(OUT)\r\n\r\n"
                           "\r\n*Global Options\r\n.OPTIONS\r\n",
                           0),
              0u)
        << blocks;
    EXPECT_NE(blocks.find("*Selected Circuit Analyses:\r\n.OP \r\n+ IABSTOL=1E-8"),
              std::string::npos);
    // The first LF at index 1 also means that blocks[i - 1] in the loop does not reach before the
    // start of the text.
    EXPECT_EQ(blocks.find('\n', 0), 1u);
    for (std::size_t i = blocks.find('\n'); i != std::string::npos; i = blocks.find('\n', i + 1)) {
        ASSERT_EQ(blocks[i - 1], '\r') << "every line ends with CR LF";
    }
}

} // namespace
