/*
 * Drives the server module as the host would: through its command launcher, its notifications, its
 * preferences page and the open-file dialog. The fixture builds a temporary project folder, a fake
 * host with workspace and project, and the module itself, then registers the commands before
 * making the launcher. Results are read from what the fakes recorded (message boxes, sent
 * messages, opened documents) and from files in the output folder. The run state is shared by the
 * process, so the tests set it back.
 */
#include "lumenta/voltaic_module.h"

#include "lumenta/host_client.h"
#include "lumenta/main_voltaic.h"
#include "lumenta/sim_util.h"

#include "fake_viewer.h"

#include <host/platform/main_dispatcher.h>
#include <host/sdk/controls.h>
#include <host/sdk/options.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace lumenta_test;

// Joins process and parameters with a blank, so a test compares a message as one text. Posted
// messages are dropped and leave no trace in sent.
class fake_launcher : public sdk::IProcessLauncher {
public:
    int SendMessage(std::string_view process, std::string_view parameters) override {
        sent.emplace_back(std::string(process) + " " + std::string(parameters));
        return 0;
    }
    void PostMessage(std::string_view, std::string_view) override {}
    std::vector<std::string> sent;
};

// The preferences dialog keeps every registration.
class fake_options_dialog : public sdk::IOptionsDialog {
public:
    void RegisterOptionsPage(std::string_view name, sdk::TOptionsPageFactory factory) override {
        pages.emplace_back(std::string(name), std::move(factory));
    }
    // A list and not a map, so that a second registration under the same name would show.
    std::vector<std::pair<std::string, sdk::TOptionsPageFactory>> pages;
};

// A control whose value a test reads and writes directly, as a user would by clicking.
class named_control : public sdk::IControl {
public:
    explicit named_control(std::string name) : name_(std::move(name)) {}
    std::string Name() const override { return name_; }
    std::string Value() const override { return value; }
    void SetValue(std::string_view v) override { value = v; }
    bool Enabled() const override { return true; }
    void SetEnabled(bool) override {}
    bool Visible() const override { return visible; }
    void SetVisible(bool v) override { visible = v; }
    // The handler is dropped, so a page tested with this control can notice an edit only by
    // reading the values.
    void OnChange(std::function<void()>) override {}
    std::string value;
    bool visible = true;

private:
    std::string name_;
};

// A host with scripted answers. It records the owner window and the browser setting over time,
// because the tests care about what held during a call as well as after it.
class module_host : public fake_run_host {
public:
    std::shared_ptr<sdk::IOptionsDialog> OptionsDialog() override { return dialog; }
    // The dialog answers from the script; it may throw, as a host's dialog may.
    bool OpenFileDialog(std::string_view, std::string_view, std::string& file) override {
        // Recorded before the throw, so a failing dialog also leaves the owner it was shown with.
        owners_seen.push_back(owner);
        if (dialog_throws) {
            throw std::runtime_error("dialog failed");
        }
        // Overwrites the caller's text even on a cancel, when the choice is empty. The code under
        // test has to keep that from reaching its own caller.
        file = dialog_choice;
        return !dialog_choice.empty();
    }
    // Differs from the normal owner, 5, so a test can tell which of the two was in force.
    std::intptr_t MainWindowHandle() override { return 77; }
    std::intptr_t ApplicationOwnerHandle() override { return owner; }
    void SetApplicationOwnerHandle(std::intptr_t h) override { owner = h; }
    std::shared_ptr<fake_options_dialog> dialog = std::make_shared<fake_options_dialog>();
    std::intptr_t owner = 5;
    std::vector<std::intptr_t> owners_seen;
    std::string dialog_choice;
    bool dialog_throws = false;
    std::shared_ptr<sdk::IProcessLauncher> ProcessLauncher() override { return launcher; }
    bool GetUseExternalWebBrowser() const override { return external; }
    void SetUseExternalWebBrowser(bool e) override {
        external = e;
        // Keeps each setting in order; the final value alone could not show that it was changed
        // and put back.
        browser_settings.push_back(e);
    }
    std::shared_ptr<fake_launcher> launcher = std::make_shared<fake_launcher>();
    bool external = false;
    std::vector<bool> browser_settings;
};

// Lets a test choose the document that has the focus; null means that none has it.
class focused_workspace : public fake_workspace {
public:
    std::shared_ptr<sdk::IServerDocument> DM_FocusedDocument() override { return focused; }
    std::shared_ptr<sdk::IServerDocument> focused;
};

struct module_fixture : ::testing::Test {
    // The process id and the test name keep runs at the same time out of each other's folders.
    fs::path root = fs::temp_directory_path() /
                    ("lumenta_module_" + std::to_string(getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path out = root / "out";
    std::shared_ptr<module_host> host = std::make_shared<module_host>();
    std::shared_ptr<focused_workspace> space = std::make_shared<focused_workspace>();
    std::shared_ptr<fake_project> project = std::make_shared<fake_project>();
    // Given to the module when it is created. It is declared before the module, so it is destroyed
    // after it.
    host::platform::main_dispatcher main;
    std::shared_ptr<lumenta::TVoltaicServerModule> module;

    // The folders, workspace and project are filled in before the module is created from the host.
    void SetUp() override {
        fs::create_directories(out);
        host->plugin_folder = (root / "plugin").string();
        host->workspace = space;
        project->full_path = (root / "rc.PrjPcb").string();
        project->output_path = out.string();
        space->projects.push_back(project);
        // An earlier test in the same process may have left this set, and the run command would
        // then refuse.
        lumenta::RunState().RunInProgress = false;
        module = lumenta::CreateVoltaicModule(host, main);
        ASSERT_TRUE(module);
        module->RegisterModuleCommands();
        module->MakeCommandLauncher();
    }
    // The module is shut down and released before the libraries and the client go. The folder is
    // removed last, since a run writes into it.
    void TearDown() override {
        module->ModuleShutdown();
        module.reset();
        lumenta::SimUtil::ReleaseLibraries();
        lumenta::SetHostClient(nullptr);
        fs::remove_all(root);
    }
    // The result says whether the command is known, not whether it did its work: a refused run
    // still returns true.
    bool launch(std::string_view command, std::string_view params = "") {
        return module->CommandLauncher()->LaunchCommand(command, params);
    }
    // Keeps the second part of each entry, which is the message text.
    std::vector<std::string> boxes() const {
        std::vector<std::string> t;
        for (auto const& b : host->boxes->shown) {
            t.push_back(b.second);
        }
        return t;
    }
};

// The parameters are Name=Value pairs split by a bar. Without files among them the focused
// document decides: a.SchDoc leads to a.nti in the project's output folder, while b.vlt leads to
// b.nti in its own folder.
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
        // The boxes add up over the rows, and each row expects exactly one.
        host->boxes->shown.clear();
        space->focused =
            r.focused.empty() ? nullptr : std::make_shared<fake_document>(r.focused, "SCH");
        EXPECT_TRUE(launch("RunSimulator", r.params));
        // The name is kept even though the run is then refused, and y.NTI keeps its own case.
        EXPECT_EQ(module->Simulator().NtiFilename, (root / r.netlist).string());
        // None of these netlists exists: refused, and idle again.
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].rfind("Could not find Lumenta netlist file: ", 0), 0u);
        EXPECT_FALSE(lumenta::RunState().RunInProgress.load());
    }
}

// None of these files exists, yet the box names another reason, so these checks come before the
// search for the file. More than one box for a row would fail the comparison.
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
        // A refusal must leave the flag as it was: clearing it in the busy row would let a second
        // run start beside the first.
        EXPECT_EQ(lumenta::RunState().RunInProgress.load(), r.busy);
        lumenta::RunState().RunInProgress = false;
    }
    EXPECT_FALSE(launch("NoSuchCommand"));
}

TEST_F(module_fixture, closing_the_runs_waveform_document_stops_it_and_no_other_does) {
    // The module looks for the simulator in this place below the plugin folder.
    fs::create_directories(root / "plugin" / "LMSE" / "bin" / "l64");
    fs::path const launcher = root / "plugin" / "LMSE" / "bin" / "l64" / "osprey";
    // The script prints a line and then sleeps for ten minutes, so within the test the run ends by
    // being stopped. exec puts sleep in the shell's own process, which leaves no child behind. The
    // unnamed stream closes at the end of the statement, as Linux will not run a file that is
    // still open for writing.
    std::ofstream(launcher) << "#!/bin/sh\necho started\nexec sleep 600\n";
    fs::permissions(launcher, fs::perms::owner_all);
    // The netlist has to exist this time, or the run would be refused.
    std::ofstream(out / "rc.nti") << "R1 a 0 1\r\n";
    std::ofstream(out / "rc.log");
    EXPECT_TRUE(launch("RunSimulator", "File1=" + (out / "rc.nti").string()));
    auto& sim = module->Simulator();
    // The command returns before the simulator is running, so the test lets the dispatcher work in
    // slices of 10 ms until the flag is set.
    while (!sim.LmseRunning.load()) {
        main.run_for(std::chrono::milliseconds(10));
    }
    module->OnHostNotification({sdk::et_notification::document_closing, (out / "x.sdf").string()});
    EXPECT_FALSE(sim.SimulationFinalised()) << "another document";
    // The run's waveform document is rc.sdf beside the netlist, and the names match without regard
    // to case.
    module->OnHostNotification({sdk::et_notification::document_closing, (out / "RC.SDF").string()});
    EXPECT_TRUE(sim.SimulationFinalised());
    // Shut down first, so that the status file is read after the run has come to its end.
    sim.Shutdown();
    std::ifstream status(out / "rc.status", std::ios::binary);
    std::string line;
    std::getline(status, line);
    // getline removes the line feed and leaves the carriage return, so the file's lines end in
    // both.
    EXPECT_EQ(line, "Simulation: ABORT\r");
}

TEST_F(module_fixture, links_open_only_from_an_address) {
    // The command is known and returns true, but without an address there is nothing to open.
    EXPECT_TRUE(launch("GotoLumentaUrl", "Mode=Go"));
    EXPECT_TRUE(host->launcher->sent.empty());
    host->external = false;
    ASSERT_EQ(module->Preferences()->SetuseExtBrowser(true), sdk::et_status::ok);
    // The blanks around the text are dropped, the name matches in lower case, and the value is
    // split off at the first equals sign, so a=b survives. Mode=Go is added although it was not
    // given.
    EXPECT_TRUE(launch("GotoLumentaUrl", "  address=https://example.org/a=b "));
    EXPECT_EQ(
        host->launcher->sent,
        (std::vector<std::string>{"Client:Navigate Mode=Go|Address=https://example.org/a=b"}));
    // The preference applies while navigating; the host's own setting comes back.
    EXPECT_EQ(host->browser_settings, (std::vector<bool>{true, false}));
}

TEST_F(module_fixture, the_viewers_find_the_runs_files_or_say_where_they_looked) {
    // The document lies in root, not in out, so the folder named in the box comes from the
    // project's output path.
    space->focused = std::make_shared<fake_document>((root / "rc.SchDoc").string(), "SCH");
    EXPECT_TRUE(launch("ViewWaveforms"));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Result File does not exist at " + out.string()}));
    EXPECT_TRUE(launch("ViewLog"));
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_NE(boxes()[1].find((out / "rc.log").string()), std::string::npos);
    // The waveform file is found in this subfolder of the output folder, while the log is expected
    // directly in the output folder.
    fs::create_directories(out / "AdvSim Output");
    std::ofstream(out / "AdvSim Output" / "rc.sdf");
    std::ofstream(out / "rc.log");
    EXPECT_TRUE(launch("ViewWaveforms"));
    // One message in all: the failed attempt sent nothing. The log is opened through the workspace
    // and so does not appear here.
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
    // Both sides are brought to the same base type, because the comparison is between pointers to
    // one object.
    EXPECT_EQ(module->QueryInterface(lumenta::ILMSEPreferences::csInterfaceId),
              std::static_pointer_cast<sdk::IInterface>(module->Preferences()));
    EXPECT_EQ(module->QueryInterface("other"), nullptr);
    // The order counts as well, since whole lists are compared.
    EXPECT_EQ(module->Commands(),
              (std::vector<std::string>{"ShowHelp", "RunSimulator", "ViewLog", "ViewWaveforms",
                                        "StopSimulator", "ImportLumentaXML", "ImportLumentaXML_URL",
                                        "GotoLumentaUrl", "RegRun"}));
}

// Would catch: a page registered under another name or twice, a page made without the host's
// controls or with "Interactively plot waveforms" shown, a page that edits other preferences
// than the module's, a page without its data manager.
TEST_F(module_fixture, the_preferences_page_is_registered_under_LMSE) {
    module->RegisterOptionsPage();
    ASSERT_EQ(host->dialog->pages.size(), 1u);
    EXPECT_EQ(host->dialog->pages[0].first, "LMSE");
    std::map<std::string, std::shared_ptr<named_control>> controls;
    // The page asks for its controls by name while it is made. They are kept in a map by name, so
    // the count of seven is of different names.
    auto page = host->dialog->pages[0].second([&controls](std::string_view name) {
        auto c = std::make_shared<named_control>(std::string(name));
        controls[std::string(name)] = c;
        return c;
    });
    ASSERT_TRUE(page);
    EXPECT_EQ(controls.size(), 7u);
    EXPECT_FALSE(controls.at("CheckBox_InteractivelyPlot")->visible);
    // Copies the preferences into the controls; GetStateControls goes the other way. The page
    // counts as modified while the two differ.
    page->SetStateControls();
    EXPECT_EQ(controls.at("CheckBox_AlwaysLoadErrorFiles")->value, "False");
    EXPECT_EQ(controls.at("CheckBox_ShowHints")->value, "True");
    EXPECT_FALSE(page->GetModified());
    controls.at("CheckBox_ShowHints")->value = "False";
    EXPECT_TRUE(page->GetModified());
    page->GetStateControls();
    // Starts as true, so the false checked below must have come from the preferences.
    bool hints = true;
    module->Preferences()->GetShowHints(hints);
    EXPECT_FALSE(hints);
    EXPECT_FALSE(page->GetModified());
    EXPECT_TRUE(page->OptionsFormDataManager());

    // Without a preferences dialog nothing is registered and nothing fails.
    host->dialog.reset();
    module->RegisterOptionsPage();
}

// Would catch: a dialog not parented to the main window, an owner left changed after a cancel,
// a failed dialog or a chosen file that does not exist, a missing file reported as chosen.
TEST_F(module_fixture, the_open_file_dialog_belongs_to_the_main_window_while_it_shows) {
    std::ofstream(root / "d.LMQ") << "x";
    struct row {
        char const* what;
        std::string choice;
        bool throws;
        bool chosen;
    };
    // The missing file is the case where the dialog itself says yes and the caller still has to
    // answer no.
    for (row const& r : {row{"cancelled", "", false, false},
                         row{"a missing file", (root / "gone.LMQ").string(), false, false},
                         row{"an existing file", (root / "d.LMQ").string(), false, true},
                         row{"a failing dialog", "", true, false}}) {
        SCOPED_TRACE(r.what);
        host->owners_seen.clear();
        host->dialog_choice = r.choice;
        host->dialog_throws = r.throws;
        // A text that no row chooses, so any change without a chosen file is seen.
        std::string file = "before";
        bool chosen = false;
        if (r.throws) {
            EXPECT_THROW(chosen = lumenta::Main_Voltaic::OpenFileDialog("T", "F|*.x", file),
                         std::runtime_error);
        } else {
            chosen = lumenta::Main_Voltaic::OpenFileDialog("T", "F|*.x", file);
        }
        EXPECT_EQ(chosen, r.chosen);
        EXPECT_EQ(file, r.chosen ? r.choice : "before");
        // One entry means one dialog, shown while the main window was the owner.
        EXPECT_EQ(host->owners_seen, std::vector<std::intptr_t>{77});
        // Holds after the throwing row too, so the owner must be put back while the exception
        // passes through.
        EXPECT_EQ(host->owner, 5);
    }
}

} // namespace
