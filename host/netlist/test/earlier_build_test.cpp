// The earlier plug-in's feature set: its transient values and statement, its stored keys and
// its PSpice-only top-level netlist, on the RC low-pass project.
#include <lumenta/main_voltaic.h>
#include <lumenta/netlist/netlist_build.h>
#include <lumenta/netlist/netlist_settings.h>
#include <lumenta/netlist/output_generator.h>
#include <lumenta/netlist/output_parameters.h>
#include <lumenta/netlist/spice_options.h>

#include "fake_project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace lumenta;
using namespace lumenta_netlist_test;
using lines = std::vector<std::string>;

// Selects the earlier set for one test and restores the full one after it.
class earlier_build : public ::testing::Test {
protected:
    earlier_build() { glNetlistBuild.Earlier = true; }
    ~earlier_build() override { glNetlistBuild.Earlier = false; }
    earlier_build(earlier_build const&) = delete;
    earlier_build& operator=(earlier_build const&) = delete;
};

// Would catch: a default of the full build (unset step, no limiting) leaking into the earlier
// one, or the earlier values into the full build.
TEST_F(earlier_build, TransientDefaults) {
    TXSpiceNetlistSettings settings;
    settings.Transient.SetState_Default();
    TTransientAnalysis const& t = settings.Transient;
    EXPECT_TRUE(t.Enabled);
    EXPECT_EQ(t.StartTime, 0);
    EXPECT_EQ(t.StopTime, 0.001);
    EXPECT_EQ(t.StepTime, 1e-6);
    EXPECT_EQ(t.MaxStepTime, 1e-6);
    EXPECT_EQ(t.Tres, 1e-8);
    EXPECT_EQ(t.MaxIters, 40);
    EXPECT_EQ(t.MaxLimitingIters, 200);
    EXPECT_EQ(t.LteRatio, 20);
    EXPECT_EQ(t.LteRelRatio, 20);
    EXPECT_FALSE(t.OptStep);
    EXPECT_FALSE(t.UseInitialConditions);
    EXPECT_TRUE(t.TranLimiting);

    glNetlistBuild.Earlier = false;
    TXSpiceNetlistSettings full;
    full.Transient.SetState_Default();
    EXPECT_EQ(full.Transient.StepTime, -1) << "the full build keeps the unset step";
    EXPECT_FALSE(full.Transient.TranLimiting);
}

// Would catch: the tolerance keys still stored, the limiting key missing, or a set-up of the
// full build (no limiting key) switching limiting off.
TEST_F(earlier_build, StoredKeys) {
    TXSpiceNetlistSettings settings;
    settings.Transient.SetState_Default();
    settings.Transient.TranLimiting = false;
    std::string stored;
    settings.Export_ToParameters(stored);
    EXPECT_NE(stored.find("TRAN_TranLimiting=False"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("TRAN_Reltol"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("TRAN_additionalParams"), std::string::npos) << stored;

    TXSpiceNetlistSettings loaded;
    loaded.Transient.SetState_Default();
    loaded.Import_FromParameters(stored);
    EXPECT_FALSE(loaded.Transient.TranLimiting);
    loaded.Transient.TranLimiting = true;
    loaded.Import_FromParameters("Record=XSpiceNetlistView|TRAN_StopTime=0.005|TRAN_Reltol=0.5");
    EXPECT_TRUE(loaded.Transient.TranLimiting) << "a missing key leaves limiting as it was";
    EXPECT_EQ(loaded.Transient.StopTime, 0.005);
}

// Would catch: the step not first, a value left out, the options block missing, one written
// when nothing applies, or a line in the wrong place.
TEST_F(earlier_build, TransientStatementAndOptionsBlock) {
    struct row {
        bool uic;
        bool limiting;
        lines tail; // after the statement's empty line
    };
    std::vector<row> const rows = {
        {false,
         true,
         {"*Transient Analysis Specific Options", ".OPTIONS \r\n+ TRAN_LIMITING=TRUE"}},
        {true,
         true,
         {"*Transient Analysis Specific Options",
          ".OPTIONS \r\n+ SKIP_TRANOP=TRUE\r\n+ TRAN_LIMITING=TRUE"}},
        {true, false, {"*Transient Analysis Specific Options", ".OPTIONS \r\n+ SKIP_TRANOP=TRUE"}},
        {false, false, {"*Transient Analysis Specific Options"}},
    };
    for (row const& r : rows) {
        TXSpiceNetlistSettings settings;
        settings.Transient.SetState_Default();
        settings.Transient.UseInitialConditions = r.uic;
        settings.Transient.TranLimiting = r.limiting;
        std::vector<std::string> strings;
        settings.Transient.GetState_NetlistStrings(strings);
        ASSERT_EQ(strings.size(), 2 + r.tail.size()) << r.uic << r.limiting;
        lines expected = {".TRAN ",
                          "+ TSTEP=1E-6",
                          "+ TSTOP=0.001",
                          "+ TSTART=0",
                          "+ TMAX=1E-6",
                          "+ TRES=1E-8",
                          "+ MAX_LIMITING_ITERS=200",
                          "+ MAXITERS=40",
                          "+ LTERATIO=20",
                          "+ LTERELRATIO=20",
                          "+ OPTSTEP=OFF"};
        if (r.uic) {
            expected.emplace_back("+ UIC=1");
        }
        std::string statement;
        for (std::string const& line : expected) {
            statement += line + "\r\n";
        }
        EXPECT_EQ(strings[0], statement);
        EXPECT_EQ(strings[1], "");
        EXPECT_EQ(lines(strings.begin() + 2, strings.end()), r.tail);
    }
}

// Would catch: an option of the full table in the earlier build, a description or default
// changed (the double blank of CHECK_DCMAX's included), a fixed line missing or moved, the
// yes/no value rewritten, or the processor count treated specially in this build.
TEST_F(earlier_build, SimulatorOptions) {
    struct row {
        char const* name;
        char const* description;
        char const* default_value;
        TSpiceOptionDataType kind;
    };
    row const table[] = {
        {"IABSTOL", "Absolute current error tolerance", "10.00n",
         TSpiceOptionDataType::eOption_PositiveEng},
        {"VABSTOL", "Absolute voltage error tolerance", "10.00u",
         TSpiceOptionDataType::eOption_PositiveEng},
        {"RELTOL", "Relative error tolerance", "1.000m", TSpiceOptionDataType::eOption_PositiveEng},
        {"GMIN", "Min. allowed branch conductance", "1.000p",
         TSpiceOptionDataType::eOption_PositiveEng},
        {"CHECK_DCMAX",
         "Check values of voltage and currents  at DC OP to be below CURMAX and VOLTMAX", "0",
         TSpiceOptionDataType::eOption_YesNo},
    };
    TSpiceOptions options;
    options.SetState_Default();
    ASSERT_EQ(options.Options.size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        TSpiceOption const& option = options.Option(i);
        EXPECT_EQ(option.Option(), table[i].name);
        EXPECT_EQ(option.Description(), table[i].description);
        EXPECT_EQ(option.DefaultValue(), table[i].default_value) << table[i].name;
        EXPECT_EQ(option.Value, option.DefaultValue());
        EXPECT_EQ(option.DataType(), table[i].kind);
    }
    EXPECT_EQ(options.FindOption("NUMCPUS"), nullptr);

    std::vector<std::string> strings;
    options.GetState_NetlistStrings(strings);
    EXPECT_EQ(strings, (lines{"*Global Options",
                              ".OPTIONS\r\n+ IABSTOL=1E-8\r\n+ VABSTOL=1E-5\r\n+ RELTOL=0.001"
                              "\r\n+ GMIN=1E-12\r\n+ CHECK_DCMAX=0\r\n+ ROUND_ABSTOL=1"
                              "\r\n+ ROUND_RELTOL=1\r\n+ MAXMOS_DIM=1000000000"}));

    options.SetOptionValueByName("reltol", "2.5m");
    options.SetOptionValue(4, " yes ");
    options.additionalOptions = "TNOM=27";
    strings.clear();
    options.GetState_NetlistStrings(strings);
    ASSERT_EQ(strings.size(), 2U);
    EXPECT_NE(strings[1].find("\r\n+ RELTOL=0.0025\r\n"), std::string::npos) << strings[1];
    EXPECT_NE(strings[1].find("\r\n+ CHECK_DCMAX=yes\r\n"), std::string::npos) << strings[1];
    EXPECT_EQ(strings[1].find("TNOM"), std::string::npos) << "no additional options text";
    std::string params = "x";
    options.GetState_cNetlistParamString(params);
    EXPECT_EQ(params, "") << "the statements carry no tolerance lines";

    TOutputParameters stored;
    options.Export_ToParameters(stored);
    std::string const text = stored.GetState_ParameterText();
    EXPECT_EQ(text.find("additionalOptions"), std::string::npos) << text;
    EXPECT_NE(text.find("OPTION_RELTOL=2.500m"), std::string::npos) << text;
    EXPECT_EQ(text.find("OPTION_IABSTOL"), std::string::npos) << "defaults are not stored";

    TSpiceOptions loaded;
    loaded.SetState_Default();
    loaded.Import_FromParameters(TOutputParameters::FromText(
        "OPTION_additionalOptions=TNOM=27|OPTION_NUMCPUS=4|OPTION_GMIN=1e-9"));
    EXPECT_EQ(loaded.additionalOptions, "");
    EXPECT_EQ(loaded.Option(3).Value, "1.000n");
}

// Would catch: the operating point's other fields stored or checked, accuracy or additional
// lines on the AC and DC statements, their keys still written or read.
TEST_F(earlier_build, OperatingPointAcAndDcStatements) {
    TXSpiceNetlistSettings settings;
    settings.SetState_Default();
    EXPECT_TRUE(settings.OpPoint.Enabled) << "a new set-up runs the operating point";
    settings.OpPoint.InitError = "bad";
    settings.ACAnalysis.Enabled = true;
    settings.ACAnalysis.AdditionalParams = "X=1";
    settings.DCSweep.Enabled = true;
    settings.DCSweep.PrimaryName = "V1";
    settings.DCSweep.PrimaryStop = 5;
    settings.DCSweep.PrimaryStep = 0.1;
    settings.DCSweep.AdditionalParams = "Y=2";
    EXPECT_TRUE(settings.OpPoint.CheckState_AnalysisSetup(nullptr));

    std::vector<std::string> strings;
    settings.OpPoint.GetState_NetlistStrings(strings);
    settings.ACAnalysis.GetState_NetlistStrings(strings);
    settings.DCSweep.GetState_NetlistStrings(strings);
    EXPECT_EQ(strings, (lines{".OP", ".AC DEC 100 1 1E6", ".DC V1 0 5 0.1\r\n"}));
    std::ostringstream file;
    settings.OpPoint.Print_VoltaicNetlistStrings(file);
    settings.ACAnalysis.Print_VoltaicNetlistStrings(file);
    EXPECT_EQ(file.str(), ".OP\r\n.AC DEC 100 1 1E6\r\n");

    std::string stored;
    settings.Export_ToParameters(stored);
    for (char const* key :
         {"Op_InitError", "Op_RdInit", "Op_WrInit", "Op_additionalParams", "AC_AdditionalParams",
          "DC_AdditionalParams", "Simulator=", "SimIncludeLibs", "additionalOptions"}) {
        EXPECT_EQ(stored.find(key), std::string::npos) << key << " in " << stored;
    }
    EXPECT_NE(stored.find("Op_Analysis=True"), std::string::npos) << stored;

    TXSpiceNetlistSettings loaded;
    loaded.SetState_Default();
    loaded.Import_FromParameters("Record=XSpiceNetlistView|Op_Analysis=False|Op_InitError=ERROR|"
                                 "AC_AdditionalParams=X=1|DC_AdditionalParams=Y=2|"
                                 "Simulator=pspice|SimIncludeLibs=isspice,pspice");
    EXPECT_FALSE(loaded.OpPoint.Enabled);
    EXPECT_EQ(loaded.OpPoint.InitError, "WARN");
    EXPECT_EQ(loaded.ACAnalysis.AdditionalParams, "");
    EXPECT_EQ(loaded.DCSweep.AdditionalParams, "");
    EXPECT_EQ(loaded.Simulator, "isspice") << "left at its default, never read";
}

// Would catch: a set-up of the full build refused or misread, or its missing limiting key
// switching limiting off.
TEST_F(earlier_build, LaterBuildSetupLoads) {
    glNetlistBuild.Earlier = false;
    std::string stored;
    {
        TXSpiceNetlistSettings full;
        full.SetState_Default();
        full.Transient.StopTime = 0.004;
        full.Transient.StepTime = 2e-6;
        full.Transient.additionalParams = "X=1";
        full.SpiceOptions.SetOptionValueByName("NUMCPUS", "4");
        full.SpiceOptions.SetOptionValueByName("RELTOL", "1e-4");
        full.Export_ToParameters(stored);
    }
    glNetlistBuild.Earlier = true;
    TXSpiceNetlistSettings settings;
    settings.SetState_Default();
    ASSERT_TRUE(settings.Transient.TranLimiting);
    settings.Import_FromParameters(stored);
    EXPECT_TRUE(settings.Transient.TranLimiting);
    EXPECT_EQ(settings.Transient.StopTime, 0.004);
    EXPECT_EQ(settings.Transient.StepTime, 2e-6);
    EXPECT_EQ(settings.SpiceOptions.Options.size(), TSpiceOptions::csEarlierOptionCount);
    EXPECT_EQ(settings.SpiceOptions.FindOption("RELTOL")->Value, "100.0u");
    EXPECT_EQ(settings.Transient.additionalParams, "");
}

// Would catch: the second writer in upper case, in the full build's order, or with the
// options block.
TEST_F(earlier_build, TransientTextFileWriter) {
    TXSpiceNetlistSettings settings;
    settings.Transient.SetState_Default();
    settings.Transient.OptStep = true;
    settings.Transient.UseInitialConditions = true;
    std::ostringstream file;
    settings.Transient.Print_VoltaicNetlistStrings(file);
    EXPECT_EQ(file.str(), ".TRAN \r\n+ tstep=1E-6\r\n+ tstop=0.001\r\n+ tstart=0\r\n"
                          "+ tmax=1E-6\r\n+ tres=1E-8\r\n+ max_limiting_iters=200\r\n"
                          "+ maxiters=40\r\n+ lteratio=20\r\n+ lterelratio=20\r\n"
                          "+ optstep=on\r\n+ uic=1\r\n");
}

// Would catch: the full build's missing-key values or tolerance keys in the earlier build's
// import, the limiting key not read or off when missing, the simulator keys read.
TEST_F(earlier_build, LegacySettingsFile) {
    fs::path const dir = fs::temp_directory_path() / "lumenta_earlier_cfg";
    fs::create_directories(dir);
    struct row {
        char const* file;
        double start, stop, step, max_step, tres;
        int max_iters, max_limiting, lte, lte_rel;
        bool opt_step, uic, limiting;
    };
    row const rows[] = {
        {"[Transient Analysis Setup]\n", 0, 0, 0, 0, 1, 10, 5, 50, 50, false, false, true},
        {"[Transient Analysis Setup]\nStartTime=1e-3\nStopTime=2e-3\nStepTime=1e-6\n"
         "MaxStepTime=2e-6\nTres=1e-9\nMaxIters=12abc\nMaxLimitingIters=300\nLteRatio=7\n"
         "LteRelRatio=8\nOptStep=TRUE\nUseInitialConditions=true\nTranLimiting=False\n"
         "Reltol=0.5\nIc=NODE\nadditionalParams=X=1\n"
         "[Netlist Options]\nSimulator=isspice\nSimIncludeLibs=pspice\n",
         1e-3, 2e-3, 1e-6, 2e-6, 1e-9, 12, 300, 7, 8, true, true, false},
    };
    for (row const& r : rows) {
        std::string const path = (dir / "p.cfg").string();
        std::ofstream(path, std::ios::binary) << r.file;
        TXSpiceNetlistSettings settings;
        settings.SetState_Default();
        settings.Simulator = "pspice";
        settings.Import_FromFile(path);
        TTransientAnalysis const& t = settings.Transient;
        EXPECT_EQ(t.StartTime, r.start);
        EXPECT_EQ(t.StopTime, r.stop);
        EXPECT_EQ(t.StepTime, r.step);
        EXPECT_EQ(t.MaxStepTime, r.max_step);
        EXPECT_EQ(t.Tres, r.tres);
        EXPECT_EQ(t.MaxIters, r.max_iters) << "leading digits of 12abc";
        EXPECT_EQ(t.MaxLimitingIters, r.max_limiting);
        EXPECT_EQ(t.LteRatio, r.lte);
        EXPECT_EQ(t.LteRelRatio, r.lte_rel);
        EXPECT_EQ(t.OptStep, r.opt_step);
        EXPECT_EQ(t.UseInitialConditions, r.uic);
        EXPECT_EQ(t.TranLimiting, r.limiting);
        EXPECT_EQ(t.Ic, "ALL");
        EXPECT_EQ(t.additionalParams, "");
        EXPECT_EQ(settings.Simulator, "pspice") << "the simulator keys are not read";
    }
    fs::remove_all(dir);
}

class earlier_generator : public earlier_build {
protected:
    earlier_generator() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        project->path = (dir / "rc.PrjPcb").string();
        project->output_path = (dir / "out").string();
        project->document->path = (dir / "rc.SchDoc").string();
        add_rc(*project->document);
    }
    ~earlier_generator() override { fs::remove_all(dir); }
    earlier_generator(earlier_generator const&) = delete;
    earlier_generator& operator=(earlier_generator const&) = delete;

    // One folder per test and process: the suite runs the tests of this file as parallel
    // processes, and another checkout may run the same test at once.
    fs::path dir = fs::temp_directory_path() /
                   ("lumenta_earlier_build_" + std::to_string(::getpid()) + "_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    workspace_host host;
    std::shared_ptr<fake_project> project = std::make_shared<fake_project>();
};

// Would catch: the full build's header, simulator line or libraries in the earlier netlist,
// or a prefix other than "pspice://" (the full build's default set-up takes isspice).
TEST_F(earlier_generator, HeaderAndIncludePrefix) {
    std::shared_ptr<TOutputGenerator> generator;
    ASSERT_EQ(GetOutputGenerator(&generator), 0);
    generator->Project = project;
    auto settings = generator->CreateOutputSettings(generator);
    settings->Import_FromParameters("Record=XSpiceNetlistView|Variable0=OUT");
    ASSERT_TRUE(generator->RunGenerator(*settings));

    lines const top = crlf_lines(read_file(dir / "out" / "rc.vlt"));
    ASSERT_GE(top.size(), 5U);
    EXPECT_EQ(
        top[0].rfind("*Lumenta Simulation Engine Netlist generated by Advanced Sim server on ", 0),
        0U)
        << top[0];
    EXPECT_EQ(top[1], "*Version=0.1");
    EXPECT_EQ(top[2], "");
    EXPECT_EQ(top[3], "*Netlist file");
    EXPECT_EQ(top[4], ".INCLUDE \"pspice://" + (dir / "out" / "rc.nti").string() + "\"");
    EXPECT_EQ(std::count_if(top.begin(), top.end(),
                            [](std::string const& l) { return l.rfind(".INCLUDE", 0) == 0; }),
              1);
    // A new set-up runs the transient with device limiting, so its options block follows.
    auto const comment = std::find(top.begin(), top.end(), "*Transient Analysis Specific Options");
    ASSERT_NE(comment, top.end());
    ASSERT_GE(top.end() - comment, 3);
    EXPECT_EQ(comment[1], ".OPTIONS ");
    EXPECT_EQ(comment[2], "+ TRAN_LIMITING=TRUE");
    EXPECT_NE(std::find(top.begin(), top.end(), ".OP"), top.end()) << "a new set-up holds .OP";
    EXPECT_NE(std::find(top.begin(), top.end(), "+ MAXMOS_DIM=1000000000"), top.end());
    auto const statement = std::find(top.begin(), comment, ".TRAN ");
    ASSERT_LT(statement + 1, comment);
    EXPECT_EQ(statement[1], "+ TSTEP=1E-6") << "step first";

    lines const circuit = crlf_lines(read_file(dir / "out" / "rc.nti"));
    ASSERT_GE(circuit.size(), 3U);
    EXPECT_EQ(circuit[0], "*rc");
    EXPECT_EQ(circuit[1].rfind(
                  "*Lumenta Simulation Engine Netlist generated by Advanced Sim server on ", 0),
              0U)
        << circuit[1];
    EXPECT_EQ(circuit[2], "");
}

// Would catch: the status file of silent runs written by the earlier build, or its error box
// left out there.
TEST_F(earlier_generator, ErrorsAreAlwaysShown) {
    project->document = std::make_shared<fake_document>(); // no nets
    project->document->path = (dir / "rc.SchDoc").string();
    std::shared_ptr<TOutputGenerator> generator;
    ASSERT_EQ(GetOutputGenerator(&generator), 0);
    generator->Project = project;
    auto settings = generator->CreateOutputSettings(generator);
    RunState().SilentMode = true;
    bool const status = generator->RunGenerator(*settings);
    RunState().SilentMode = false;
    EXPECT_FALSE(status);
    EXPECT_FALSE(fs::exists(dir / "out" / "rc.status"));
    EXPECT_EQ(host.client->boxes->texts(sdk::et_message_box::error),
              lines{"Errors occurred during netlist generation"});
}

} // namespace
