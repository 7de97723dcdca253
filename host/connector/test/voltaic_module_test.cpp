#include "lumenta/voltaic_module.h"

#include "lumenta/host_client.h"
#include "lumenta/main_voltaic.h"
#include "lumenta/sim_util.h"

#include "fake_viewer.h"

#include <host/platform/main_dispatcher.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace lumenta_test;

class fake_launcher : public sdk::IProcessLauncher {
public:
    int SendMessage(std::string_view process, std::string_view parameters) override {
        sent.emplace_back(std::string(process) + " " + std::string(parameters));
        return 0;
    }
    void PostMessage(std::string_view, std::string_view) override {}
    std::vector<std::string> sent;
};

class module_host : public fake_run_host {
public:
    std::shared_ptr<sdk::IProcessLauncher> ProcessLauncher() override { return launcher; }
    bool GetUseExternalWebBrowser() const override { return external; }
    void SetUseExternalWebBrowser(bool e) override {
        external = e;
        browser_settings.push_back(e);
    }
    std::shared_ptr<fake_launcher> launcher = std::make_shared<fake_launcher>();
    bool external = false;
    std::vector<bool> browser_settings;
};

class focused_workspace : public fake_workspace {
public:
    std::shared_ptr<sdk::IServerDocument> DM_FocusedDocument() override { return focused; }
    std::shared_ptr<sdk::IServerDocument> focused;
};

struct module_fixture : ::testing::Test {
    fs::path root = fs::temp_directory_path() /
                    ("lumenta_module_" + std::to_string(getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path out = root / "out";
    std::shared_ptr<module_host> host = std::make_shared<module_host>();
    std::shared_ptr<focused_workspace> space = std::make_shared<focused_workspace>();
    std::shared_ptr<fake_project> project = std::make_shared<fake_project>();
    host::platform::main_dispatcher main;
    std::shared_ptr<lumenta::TVoltaicServerModule> module;

    void SetUp() override {
        fs::create_directories(out);
        host->plugin_folder = (root / "plugin").string();
        host->workspace = space;
        project->full_path = (root / "rc.PrjPcb").string();
        project->output_path = out.string();
        space->projects.push_back(project);
        lumenta::RunState().RunInProgress = false;
        module = lumenta::CreateVoltaicModule(host, main);
        ASSERT_TRUE(module);
        module->RegisterModuleCommands();
        module->MakeCommandLauncher();
    }
    void TearDown() override {
        module->ModuleShutdown();
        module.reset();
        lumenta::SimUtil::ReleaseLibraries();
        lumenta::SetHostClient(nullptr);
        fs::remove_all(root);
    }
    bool launch(std::string_view command, std::string_view params = "") {
        return module->CommandLauncher()->LaunchCommand(command, params);
    }
    std::vector<std::string> boxes() const {
        std::vector<std::string> t;
        for (auto const& b : host->boxes->shown) {
            t.push_back(b.second);
        }
        return t;
    }
};

TEST_F(module_fixture, the_run_command_finds_its_netlist_from_the_parameters_or_the_document) {
    struct row {
        std::string params;
        std::string focused; // the context document
        std::string netlist; // expected, relative to root
        char const* why;
    } const rows[] = {
        {"File1=" + (root / "x.sch").string() + "|File2=" + (root / "y.NTI").string(), "", "y.NTI",
         "the first .nti among the files, in any case"},
        {"", (root / "a.SchDoc").string(), "out/a.nti", "a schematic runs its output's netlist"},
        {"File1=" + (root / "b.vlt").string(), "", "b.nti", "a top-level netlist runs its .nti"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        host->boxes->shown.clear();
        space->focused =
            r.focused.empty() ? nullptr : std::make_shared<fake_document>(r.focused, "SCH");
        EXPECT_TRUE(launch("RunSimulator", r.params));
        EXPECT_EQ(module->Simulator().NtiFilename, (root / r.netlist).string());
        // None of these netlists exists: refused, and idle again.
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].rfind("Could not find Lumenta netlist file: ", 0), 0u);
        EXPECT_FALSE(lumenta::RunState().RunInProgress.load());
    }
}

TEST_F(module_fixture, the_run_command_refuses_what_it_cannot_run) {
    struct row {
        std::string params;
        bool busy;
        char const* box;
        char const* why;
    } const rows[] = {
        {"File1=/p/a.nti", true,
         "A simulation is currently in progress.\nStop the simulation and try again.",
         "a run in progress"},
        {"File1=/p/a.txt", false,
         "Simulations can only be run on SPICE netlists\nwith the .nti or .vlt file extension.",
         "another extension"},
        {"ProjectFullPath=Free Documents|File1=/p/a.nti", false,
         "File not associated with any project. Please add this file to a project and then "
         "simulate",
         "no project"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        host->boxes->shown.clear();
        lumenta::RunState().RunInProgress = r.busy;
        EXPECT_TRUE(launch("RunSimulator", r.params));
        EXPECT_EQ(boxes(), (std::vector<std::string>{r.box}));
        EXPECT_EQ(lumenta::RunState().RunInProgress.load(), r.busy);
        lumenta::RunState().RunInProgress = false;
    }
    EXPECT_FALSE(launch("NoSuchCommand"));
}

TEST_F(module_fixture, closing_the_runs_waveform_document_stops_it_and_no_other_does) {
    fs::create_directories(root / "plugin" / "LMSE" / "bin" / "l64");
    fs::path const launcher = root / "plugin" / "LMSE" / "bin" / "l64" / "osprey";
    std::ofstream(launcher) << "#!/bin/sh\necho started\nexec sleep 600\n";
    fs::permissions(launcher, fs::perms::owner_all);
    std::ofstream(out / "rc.nti") << "R1 a 0 1\r\n";
    std::ofstream(out / "rc.log");
    EXPECT_TRUE(launch("RunSimulator", "File1=" + (out / "rc.nti").string()));
    auto& sim = module->Simulator();
    while (!sim.LmseRunning.load()) {
        main.run_for(std::chrono::milliseconds(10));
    }
    module->OnHostNotification({sdk::et_notification::document_closing, (out / "x.sdf").string()});
    EXPECT_FALSE(sim.SimulationFinalised()) << "another document";
    module->OnHostNotification({sdk::et_notification::document_closing, (out / "RC.SDF").string()});
    EXPECT_TRUE(sim.SimulationFinalised());
    sim.Shutdown();
    std::ifstream status(out / "rc.status", std::ios::binary);
    std::string line;
    std::getline(status, line);
    EXPECT_EQ(line, "Simulation: ABORT\r");
}

TEST_F(module_fixture, links_open_only_from_an_address) {
    EXPECT_TRUE(launch("GotoLumentaUrl", "Mode=Go"));
    EXPECT_TRUE(host->launcher->sent.empty());
    host->external = false;
    ASSERT_EQ(module->Preferences()->SetuseExtBrowser(true), sdk::et_status::ok);
    EXPECT_TRUE(launch("GotoLumentaUrl", "  address=https://example.org/a=b "));
    EXPECT_EQ(
        host->launcher->sent,
        (std::vector<std::string>{"Client:Navigate Mode=Go|Address=https://example.org/a=b"}));
    // The preference applies while navigating; the host's own setting comes back.
    EXPECT_EQ(host->browser_settings, (std::vector<bool>{true, false}));
}

TEST_F(module_fixture, the_viewers_find_the_runs_files_or_say_where_they_looked) {
    space->focused = std::make_shared<fake_document>((root / "rc.SchDoc").string(), "SCH");
    EXPECT_TRUE(launch("ViewWaveforms"));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Result File does not exist at " + out.string()}));
    EXPECT_TRUE(launch("ViewLog"));
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_NE(boxes()[1].find((out / "rc.log").string()), std::string::npos);
    fs::create_directories(out / "AdvSim Output");
    std::ofstream(out / "AdvSim Output" / "rc.sdf");
    std::ofstream(out / "rc.log");
    EXPECT_TRUE(launch("ViewWaveforms"));
    EXPECT_EQ(
        host->launcher->sent,
        (std::vector<std::string>{"WorkspaceManager:OpenObject ObjectKind=Document|FileName=" +
                                  (out / "AdvSim Output" / "rc.sdf").string()}));
    EXPECT_TRUE(launch("ViewLog"));
    EXPECT_EQ(space->opened.back(), "Text " + (out / "rc.log").string());
    EXPECT_TRUE(launch("ShowHelp"));
    EXPECT_EQ(boxes().back(), "Sorry, there is no help available.");
}

TEST_F(module_fixture, the_module_answers_for_its_preferences) {
    EXPECT_EQ(module->ModuleName(), "LMSE");
    EXPECT_EQ(module->QueryInterface(lumenta::ILMSEPreferences::csInterfaceId),
              std::static_pointer_cast<sdk::IInterface>(module->Preferences()));
    EXPECT_EQ(module->QueryInterface("other"), nullptr);
    EXPECT_EQ(module->Commands(),
              (std::vector<std::string>{"ShowHelp", "RunSimulator", "ViewLog", "ViewWaveforms",
                                        "StopSimulator", "ImportLumentaXML", "ImportLumentaXML_URL",
                                        "GotoLumentaUrl"}));
}

} // namespace
