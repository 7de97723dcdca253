// The earlier plug-in's feature set: its transient values and statement, its stored keys and
// its PSpice-only top-level netlist, on the RC low-pass project.
#include <lumenta/netlist/netlist_build.h>
#include <lumenta/netlist/netlist_settings.h>
#include <lumenta/netlist/output_generator.h>

#include "fake_project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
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

    fs::path dir = fs::temp_directory_path() / "lumenta_earlier_build";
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

} // namespace
