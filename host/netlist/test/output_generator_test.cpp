// The netlist output's generator object: its name, the settings, dialog and file maker its
// factories make, and a run of the output through it on the RC low-pass project.
#include <lumenta/netlist/output_generator.h>

#include "fake_project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace lumenta;
using namespace lumenta_netlist_test;
using lines = std::vector<std::string>;

class output_generator : public ::testing::Test {
protected:
    output_generator() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        project->path = (dir / "rc.PrjPcb").string();
        project->output_path = (dir / "out").string();
        project->document->path = (dir / "rc.SchDoc").string();
        add_rc(*project->document);
    }
    ~output_generator() override { fs::remove_all(dir); }
    output_generator(output_generator const&) = delete;
    output_generator& operator=(output_generator const&) = delete;

    // A generator from the entry, bound to the project.
    std::shared_ptr<TOutputGenerator> entry() {
        std::shared_ptr<TOutputGenerator> made;
        EXPECT_EQ(GetOutputGenerator(&made), 0);
        if (made) {
            made->Project = project;
        }
        return made;
    }

    fs::path dir = fs::temp_directory_path() /
                   ("lumenta_output_" + std::to_string(::getpid()) + "_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    workspace_host host;
    std::shared_ptr<fake_project> project = std::make_shared<fake_project>();
};

// Would catch: a shared generator handed out twice, a wrong name, a factory left empty or one
// that makes its object on something other than what it was given.
TEST_F(output_generator, FactoriesMakeTheOutputsObjects) {
    std::shared_ptr<TOutputGenerator> const first = entry();
    std::shared_ptr<TOutputGenerator> const second = entry();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second) << "each call gives a new generator";
    EXPECT_EQ(first->Name, "Sample SDK XSpiceNetlist");
    EXPECT_EQ(second->Name, "Sample SDK XSpiceNetlist");
    EXPECT_EQ(first->ProjectFullPath(), project->path);
    ASSERT_TRUE(first->CreateOutputSettings && first->CreateOutputPropertiesForm &&
                first->CreateOutputFileMaker);

    std::unique_ptr<TXSpiceNetlistSettings> const settings = first->CreateOutputSettings(first);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->OutputGenerator(), first);
    EXPECT_EQ(settings->GetCfgFilename(), (dir / "rc.cfg").string());

    // The dialog works on those settings and reads the bound project's design.
    std::unique_ptr<TPropertiesForm> const form = first->CreateOutputPropertiesForm(*settings);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->PreProcess());
    EXPECT_TRUE(form->NetlistInfoObtainedWithoutErrors());
    EXPECT_TRUE(settings->NetlistInfo.PartSourceList.Contains("V1"));
    EXPECT_FALSE(fs::exists(dir / "out")) << "reading the design writes nothing";

    std::unique_ptr<TXSpiceNetlistGenerator> const maker =
        first->CreateOutputFileMaker(*settings, project, {});
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(&maker->XSpiceNetlistSettings(), settings.get());
    EXPECT_EQ(maker->GetTargetFileName(""), (dir / "out" / "rc.nti").string());

    std::vector<std::string> files;
    first->PredictOutputFileNames(*settings, files);
    EXPECT_EQ(files, (lines{(dir / "out" / "rc.nti").string()}));
    EXPECT_FALSE(fs::exists(dir / "out")) << "predicting writes nothing";
    EXPECT_EQ(GetOutputGenerator(nullptr), csCreationFailed);
}

// Would catch: the run not reaching the file maker, its status lost, LF line ends.
TEST_F(output_generator, RunThroughTheEntryWritesTheNetlist) {
    std::shared_ptr<TOutputGenerator> const generator = entry();
    ASSERT_NE(generator, nullptr);
    auto settings = generator->CreateOutputSettings(generator);
    settings->Import_FromParameters("Record=XSpiceNetlistView|TRAN_StopTime=0.005|Variable0=OUT");
    settings->SimIncludeLibs.clear();
    ASSERT_TRUE(generator->RunGenerator(*settings));
    std::string const circuit = read_file(dir / "out" / "rc.nti");
    lines const c = crlf_lines(circuit);
    EXPECT_NE(std::find(c.begin(), c.end(), "R1 IN OUT 1k"), c.end()) << circuit;
    EXPECT_EQ(circuit.find("\n"), circuit.find("\r\n") + 1) << "CR LF line ends";
    EXPECT_EQ(std::count(circuit.begin(), circuit.end(), '\n'),
              std::count(circuit.begin(), circuit.end(), '\r'));
    EXPECT_TRUE(fs::exists(dir / "out" / "rc.vlt"));
    EXPECT_EQ(host.client->boxes->shown.size(), 0U);
}

// Would catch: an output error escaping the run, not shown, or a failed run reported as done.
TEST_F(output_generator, FailedRunsGiveFalse) {
    std::shared_ptr<TOutputGenerator> const generator = entry();
    ASSERT_NE(generator, nullptr);
    auto settings = generator->CreateOutputSettings(generator);
    settings->SimIncludeLibs.clear();

    std::string const folder = (dir / "out").string() + "/";
    project->output_path = folder + std::string(256 - folder.size() - 6, 'x');
    EXPECT_FALSE(generator->RunGenerator(*settings));
    lines const errors = host.client->boxes->texts(sdk::et_message_box::error);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_NE(errors[0].find("File name must not exceed 256 characters."), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out"));

    project->output_path = (dir / "out").string();
    project->document->nets.clear(); // no nets: files written, status false
    EXPECT_FALSE(generator->RunGenerator(*settings));
    EXPECT_TRUE(fs::exists(dir / "out" / "rc.nti"));

    generator->CreateOutputFileMaker = nullptr;
    EXPECT_FALSE(generator->RunGenerator(*settings));
}

} // namespace
