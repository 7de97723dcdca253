// The legacy settings file of the host's earlier simulation set-up.
#include <lumenta/netlist/netlist_settings.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace lumenta;

// Each test gets a folder and settings of its own. The member dir is initialised before the
// constructor's body runs, so the body can create it, and the destructor removes it with whatever
// the test wrote.
struct legacy_cfg : ::testing::Test {
    legacy_cfg() { std::filesystem::create_directories(dir); }
    ~legacy_cfg() override { std::filesystem::remove_all(dir); }
    legacy_cfg(legacy_cfg const&) = delete;
    legacy_cfg& operator=(legacy_cfg const&) = delete;

    // Binary mode keeps the line ends exactly as the test gives them. The stream is a temporary
    // that closes at the end of its statement, so the file is complete before its path is
    // returned.
    std::string write(std::string const& text, std::string const& name = "p.cfg") {
        std::string const path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The process id and the test's name keep tests running side by side out of each other's
    // folders. The name can be asked for here because the fixture is built while its test is
    // already current.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("lumenta_legacy_cfg_" + std::to_string(::getpid()) + "_" +
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    TXSpiceNetlistSettings settings;
};

// One key is given, yet the transient analysis and the operating point come out enabled: a key the
// file lacks takes the file's own default, which is not always off.
TEST_F(legacy_cfg, AcAloneGivesTheFileDefaultsEverywhereElse) {
    settings.Import_FromFile(write("[Analyses Setup]\nACAnalysis=TRUE\n"));
    EXPECT_TRUE(settings.ACAnalysis.Enabled);
    EXPECT_EQ(settings.ACAnalysis.SweepType, TSweepType::eDecadeSweep);
    EXPECT_DOUBLE_EQ(settings.ACAnalysis.StartFreq, 1);
    EXPECT_DOUBLE_EQ(settings.ACAnalysis.StopFreq, 1e6);
    EXPECT_EQ(settings.ACAnalysis.TestPoints, 100);
    EXPECT_TRUE(settings.Transient.Enabled);
    EXPECT_DOUBLE_EQ(settings.Transient.StartTime, 0);
    EXPECT_DOUBLE_EQ(settings.Transient.StopTime, 0.001);
    EXPECT_TRUE(settings.OpPoint.Enabled);
    EXPECT_FALSE(settings.DCSweep.Enabled);
    EXPECT_FALSE(settings.MonteCarlo.Enabled);
    EXPECT_TRUE(settings.SimViewKeepLastSetup);
    EXPECT_EQ(settings.PoleZero.TfType, TPzTransferFunctionType::ePzCurrent)
        << "a missing TfType is current";
    // The export has to carry the mark as well, since the exported text is what a later import
    // would see.
    std::string text;
    settings.Export_ToParameters(text);
    EXPECT_NE(text.find("|OldCfgLoaded=True"), std::string::npos);
}

TEST_F(legacy_cfg, ValuesAreReadByTheirReaders) {
    // Set before the import, so that the check below shows the value outliving the index in the
    // file.
    settings.SaveDataFor = TSaveDataFor::eSaveNodeVoltageSupplyCurrent;
    settings.Import_FromFile(write("[AC Analysis Setup]\nSweepType=dec\n"
                                   "[Transient Analysis Setup]\nOptStep=untrue\nStopTime=2e-3\n"
                                   "[Monte Carlo Setup]\nResistorTolerance=5%\nSpecificTol0=R1 1%\n"
                                   "[Probe Setup]\nVariable0=OUT\nVariable1=\nVariable2=IN\n"
                                   "[Analog Options]\nAnalysesDataSavedIndex=2\nRELTOL=1e-3\n"
                                   "METHOD=gear 2\nNUMCPUS=AUTO\n"));
    // The text "dec" is present but not recognised, which gives linear; a sweep type left out
    // altogether gives decade, as the test above shows.
    EXPECT_EQ(settings.ACAnalysis.SweepType, TSweepType::eLinearSweep) << "exact comparison";
    EXPECT_TRUE(settings.Transient.OptStep) << "the value contains TRUE";
    EXPECT_DOUBLE_EQ(settings.Transient.StopTime, 2e-3);
    // The percent sign scales the value, 5% to 0.05, while the capacitor tolerance, not in the
    // file, takes its default of 0.1.
    EXPECT_DOUBLE_EQ(settings.MonteCarlo.ResTol, 0.05);
    EXPECT_DOUBLE_EQ(settings.MonteCarlo.CapTol, 0.1);
    EXPECT_EQ(settings.MonteCarlo.SpecificTol, std::vector<std::string>{"R1 1%"});
    // The empty Variable1 ends the list, so IN under Variable2 is not read.
    EXPECT_EQ(settings.ActivePlotVariables.Items(), std::vector<std::string>{"OUT"});
    EXPECT_EQ(settings.SaveDataFor, TSaveDataFor::eSaveNodeVoltageSupplyCurrent)
        << "index 2 leaves the choice";
    // Options are stored in a normal form and not as typed: 1e-3 becomes 1.000m, and AUTO becomes
    // -1.
    EXPECT_EQ(settings.SpiceOptions.Option(9).Value, "1.000m");
    EXPECT_EQ(settings.SpiceOptions.Option(6).Value, "-1");
    EXPECT_EQ(settings.SpiceOptions.IntegrationMethod, TIntegrationMethod::eGear2);
}

TEST_F(legacy_cfg, LongPathsReadTheirOwnFile) {
    // A name far beyond the host's 257-character buffer must not read another file.
    std::filesystem::path deep = dir;
    // Six folders of 50 characters with their separators make 306, so the path passes 300 whatever
    // the length of the temporary folder's own path.
    for (int i = 0; i < 6; ++i) {
        deep /= std::string(50, static_cast<char>('a' + i));
    }
    std::filesystem::create_directories(deep);
    std::string const path = (deep / "p.cfg").string();
    // Stops the test here if the path is not long enough, as the checks after it would then prove
    // nothing.
    ASSERT_GT(path.size(), 300u);
    std::ofstream(path) << "[Analyses Setup]\nDCAnalysis=TRUE\n";
    settings.Import_FromFile(path);
    EXPECT_TRUE(settings.DCSweep.Enabled);
}

TEST_F(legacy_cfg, AMissingFileGivesTheFileDefaults) {
    // Enabled beforehand to show that a file which cannot be found still resets the settings and
    // does not leave them as they were.
    settings.ACAnalysis.Enabled = true;
    settings.Import_FromFile((dir / "none.cfg").string());
    EXPECT_FALSE(settings.ACAnalysis.Enabled);
    EXPECT_TRUE(settings.OldCfgLoaded());
}

} // namespace
