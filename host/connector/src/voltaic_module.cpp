/*
 * Connects the host to the simulator: it runs named commands, imports files, keeps the preferences
 * and drives batch runs. The factory at the end sets the global client, builds the module and
 * applies environment settings. Commands arrive through the launcher and are dispatched by name in
 * RunCommand. In a batch, each finalised run posts a continuation to the main dispatcher, which
 * starts the next run or ends the batch. Shutdown drops the batch before the simulator, so that no
 * further run is started.
 */
#include "lumenta/voltaic_module.h"

#include "text_util.h"

#include "lumenta/errors.h"
#include "lumenta/host_client.h"
#include "lumenta/import_command.h"
#include "lumenta/main_voltaic.h"
#include "lumenta/parameter_list.h"
#include "lumenta/prefs_page.h"
#include "lumenta/voltaic_preferences.h"

#include <host/platform/decimal_separator.h>
#include <host/platform/ini_file.h>
#include <host/platform/main_dispatcher.h>
#include <host/sdk/client.h>
#include <host/sdk/options.h>
#include <host/sdk/ui.h>
#include <host/sdk/workspace.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace lumenta {

namespace sdk = host::sdk;

namespace {

using text_util::lower;
using text_util::trim;

// The error_code overload reports a file system failure through its argument instead of throwing,
// so an unreadable path simply counts as no file.
bool file_exists(std::string const& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool dir_exists(std::string const& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

std::string with_separator(std::string folder) {
    // An empty folder stays empty; adding a slash would turn a relative name into one at the file
    // system root.
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

void error_box(std::string const& text) {
    Main_Voltaic::ShowMessage(sdk::et_message_box::error, text);
}

} // namespace

// An exception ends here and gives the host the same answer as an unknown command.
bool TVoltaicCommandLauncher::LaunchCommand(std::string_view command, std::string_view parameters) {
    try {
        return module_.RunCommand(command, parameters);
    } catch (std::exception const&) {
        return false;
    }
}

TVoltaicServerModule::TVoltaicServerModule(std::shared_ptr<sdk::IClient> client,
                                           host::platform::main_dispatcher& dispatcher)
    : client_(std::move(client)), simulator_(dispatcher),
      prefs_(std::make_shared<TVoltaicPreferences>()) {
    // Defaults come before loading because the import uses the current values for keys it does not
    // find. If loading fails, the defaults stay in force.
    prefs_->SetState_Default();
    (void)LoadOptions();
    simulator_.OnRunFinalised = [this] {
        // During RegRun the batch object is still being constructed when its first run may finish,
        // and batch_ is null until then. The starting flag covers that gap. Runs outside a batch
        // post nothing.
        if (batch_ || batch_starting_) {
            PostBatchContinuation();
        }
    };
}

TVoltaicServerModule::~TVoltaicServerModule() {
    // The callback captures this module, so it is removed first; a run finalised by the shutdown
    // below then cannot post a continuation.
    simulator_.OnRunFinalised = nullptr;
    batch_.reset();
    simulator_.Shutdown();
    // The client belongs to the host that is unloading the plug-in.
    if (GetHostClient() == client_) {
        // Clears the global client only while it is still this module's own; one set later by
        // another module stays.
        SetHostClient(nullptr);
    }
}

std::shared_ptr<sdk::IInterface> TVoltaicServerModule::QueryInterface(std::string_view iid) {
    if (iid == ILMSEPreferences::csInterfaceId) {
        // The host gets the same preferences object that the options page edits, so changes on
        // either side are seen by both.
        return prefs_;
    }
    return nullptr;
}

void TVoltaicServerModule::OnHostNotification(sdk::TNotification const& notification) {
    try {
        if (notification.code != sdk::et_notification::document_closing ||
            simulator_.NtiFilename.empty()) {
            return;
        }
        // Closing the result document of the current netlist stops the simulator. Paths are
        // compared without regard to case, and other documents have no effect.
        if (host::platform::equal_no_case(notification.document_path,
                                          simulator_.GetSdfFileName())) {
            simulator_.Stop();
        }
    } catch (std::exception const&) {
        // The host's notification must return whatever happened.
    }
}

void TVoltaicServerModule::RegisterModuleCommands() {
    // Each name here needs a matching branch in RunCommand, which answers false for names it does
    // not know.
    commands_ = {"ShowHelp",
                 "RunSimulator",
                 "ViewLog",
                 "ViewWaveforms",
                 "StopSimulator",
                 "ImportLumentaXML",
                 "ImportLumentaXML_URL",
                 "GotoLumentaUrl",
                 "RegRun"};
}

void TVoltaicServerModule::MakeCommandLauncher() {
    launcher_ = std::make_shared<TVoltaicCommandLauncher>(*this);
}

void TVoltaicServerModule::RegisterOptionsPage() {
    try {
        auto dialog = client_ ? client_->OptionsDialog() : nullptr;
        if (!dialog) {
            return;
        }
        // The page factory holds its own shared pointer to the preferences, not the module, so it
        // stays usable whenever the host creates the page.
        dialog->RegisterOptionsPage(TSimPrefsForm_Voltaic::csPageName,
                                    [prefs = prefs_](sdk::TControlFactory const& make)
                                        -> std::shared_ptr<sdk::IOptionsPage> {
                                        return std::make_shared<TSimPrefsForm_Voltaic>(
                                            prefs, TSimPrefsForm_Voltaic::MakeControls(make));
                                    });
    } catch (std::exception const&) {
        // The host's registration call must return whatever happened.
    }
}

// A missing client, options manager or reader gives a failed status and leaves the preferences as
// they were.
sdk::et_status TVoltaicServerModule::LoadOptions() {
    try {
        auto options = client_ ? client_->OptionsManager() : nullptr;
        auto reader = options ? options->GetOptionsReader("LMSE", "Voltaic.ini") : nullptr;
        if (!reader) {
            return sdk::et_status::failed;
        }
        return prefs_->Import_FromIniFile(*reader);
    } catch (std::exception const&) {
        return sdk::et_status::failed;
    }
}

sdk::et_status TVoltaicServerModule::SaveOptions() {
    try {
        auto options = client_ ? client_->OptionsManager() : nullptr;
        auto writer = options ? options->GetOptionsWriter("LMSE") : nullptr;
        if (!writer) {
            return sdk::et_status::failed;
        }
        return prefs_->Export_ToIniFile(*writer);
    } catch (std::exception const&) {
        return sdk::et_status::failed;
    }
}

void TVoltaicServerModule::ModuleShutdown() {
    if (shut_down_) {
        return;
    }
    // Set before the work, so a second call returns at once and the options are saved only once.
    // The destructor still calls the simulator's Shutdown afterwards, which therefore has to
    // accept being called again.
    shut_down_ = true;
    (void)SaveOptions();
    // A batch does not go on into an unloading plug-in.
    batch_.reset();
    simulator_.Shutdown();
}

// Opening a document of this kind means importing it: the import runs as a side effect and no
// document is returned, whether it succeeds or not. Errors are shown to the user and not passed to
// the host.
std::shared_ptr<sdk::IServerDocument> TVoltaicServerModule::CreateDocument(std::string_view kind,
                                                                           std::string_view path) {
    if (host::platform::equal_no_case(kind, csDocumentKind)) {
        try {
            Main_Voltaic::ImportLumentaFile(std::string(path));
        } catch (import_error const& e) {
            error_box(e.message());
        } catch (std::exception const& e) {
            error_box(e.what());
        }
    }
    return nullptr;
}

// The result says only that the name was recognised. A command that fails or gives up early still
// returns true, having shown its own message where it has one.
bool TVoltaicServerModule::RunCommand(std::string_view command, std::string_view parameters) {
    auto is = [command](std::string_view name) {
        return host::platform::equal_no_case(command, name);
    };
    if (is("RunSimulator")) {
        RunSimulator(parameters);
    } else if (is("StopSimulator")) {
        StopSimulator();
    } else if (is("ViewLog")) {
        ViewLog();
    } else if (is("ViewWaveforms")) {
        ViewWaveforms();
    } else if (is("ShowHelp")) {
        ShowHelp();
    } else if (is("ImportLumentaXML") || is("ImportLumentaXML_URL")) {
        ImportCommand(parameters);
    } else if (is("GotoLumentaUrl")) {
        GotoLumentaUrl(parameters);
    } else if (is("RegRun")) {
        RegRun(parameters);
    } else {
        return false;
    }
    return true;
}

void TVoltaicServerModule::RunSimulator(std::string_view parameters) {
    TRunState& state = RunState();
    if (state.RunInProgress.load()) {
        Main_Voltaic::ShowMessage(sdk::et_message_box::information,
                                  "A simulation is currently in progress.\nStop the simulation "
                                  "and try again.");
        return;
    }
    TParameterList const params(parameters);
    // From here on a second RunSimulator is refused. The error returns below must therefore clear
    // the flag, or no later simulation could start.
    state.RunInProgress = true;
    state.RegressionRun = false;
    // Keeps the decimal separator at a point for the rest of this method, whatever the user's
    // locale; the previous one returns when the scope ends.
    host::platform::scoped_decimal_separator const dot('.');
    if (auto regression = params.GetString("RegressionTest")) {
        state.RegressionRun = host::platform::equal_no_case(*regression, "True");
    }
    std::string project_path = params.GetString("ProjectFullPath").value_or("");
    bool const project_given = params.GetString("ProjectFullPath").has_value();
    std::string netlist;
    // Looks through File1, File2 and so on, stopping at the first missing number. The first
    // netlist wins: File1=a.vlt with File2=b.NTI selects b.NTI.
    for (int i = 1;; ++i) {
        auto file = params.GetString("File" + std::to_string(i));
        if (!file) {
            break;
        }
        if (lower(std::filesystem::path(*file).extension().string()) == ".nti") {
            netlist = *file;
            break;
        }
    }
    auto workspace = client_ ? client_->Workspace() : nullptr;
    auto focused = workspace ? workspace->DM_FocusedProject() : nullptr;
    // The focused project is used only when the parameter is absent. A parameter that is present
    // but empty is not replaced and ends in the error below.
    if (!project_given && focused) {
        project_path = focused->DM_ProjectFullPath();
    }
    // "Free Documents" is what the host reports for files outside a project. The order of the
    // tests keeps SetProject from being called with it or with an empty path.
    if (project_path.empty() || project_path == "Free Documents" ||
        !simulator_.SetProject(project_path)) {
        error_box("File not associated with any project. Please add this file to a project and "
                  "then simulate");
        state.RunInProgress = false;
        return;
    }
    // Without a netlist among the parameters, one is derived from File1 or, failing that, from the
    // focused document.
    if (netlist.empty()) {
        std::string file = params.GetString("File1").value_or("");
        if (file.empty() && workspace) {
            if (auto doc = workspace->DM_FocusedDocument()) {
                file = doc->FileName();
            }
        }
        std::filesystem::path const p(file);
        std::string const ext = lower(p.extension().string());
        if (ext == ".nti") {
            netlist = file;
        } else if (ext == ".vlt") {
            // The netlist is expected beside the source file: dir/amp.vlt gives dir/amp.nti.
            netlist = std::filesystem::path(file).replace_extension(".nti").string();
        } else if (ext == ".schdoc" && focused) {
            // A schematic's netlist lies in the project's output folder instead: Amp.SchDoc with
            // output folder "out" gives out/Amp.nti. This needs a focused project even when a
            // project path was passed in.
            netlist = with_separator(focused->DM_GetOutputPath()) + p.stem().string() + ".nti";
        } else {
            error_box("Simulations can only be run on SPICE netlists\nwith the .nti or .vlt file "
                      "extension.");
            state.RunInProgress = false;
            return;
        }
    }
    // Run takes no arguments, so the netlist has to be set before it. The name also switches on
    // the check for closing documents in OnHostNotification.
    simulator_.NtiFilename = netlist;
    simulator_.Run();
}

void TVoltaicServerModule::ViewWaveforms() {
    auto workspace = client_ ? client_->Workspace() : nullptr;
    auto project = workspace ? workspace->DM_FocusedProject() : nullptr;
    if (!project) {
        error_box("The result file cannot be located: the host has no workspace manager.");
        return;
    }
    auto doc = workspace->DM_FocusedDocument();
    std::string const folder = project->DM_GetOutputPath();
    std::string const base = doc ? std::filesystem::path(doc->FileName()).stem().string() : "";
    std::string file = with_separator(folder) + base + ".sdf";
    if (!file_exists(file)) {
        // Second place to look: a subfolder of the output folder. If that folder is missing, the
        // name becomes empty and the next check fails.
        std::string const adv = with_separator(folder) + "AdvSim Output";
        file = dir_exists(adv) ? adv + "/" + base + ".sdf" : std::string();
        if (!file_exists(file)) {
            Main_Voltaic::ShowMessage(sdk::et_message_box::information,
                                      "Result File does not exist at " + folder);
            return;
        }
    }
    project->DM_AddGeneratedDocument(file);
    // The client needs no null check here, because a project could only have been obtained through
    // it.
    if (auto launcher = client_->ProcessLauncher()) {
        TParameterList open;
        open.SetString("ObjectKind", "Document");
        open.SetString("FileName", file);
        launcher->SendMessage("WorkspaceManager:OpenObject", open.Text());
    }
}

void TVoltaicServerModule::ViewLog() {
    auto workspace = client_ ? client_->Workspace() : nullptr;
    auto project = workspace ? workspace->DM_FocusedProject() : nullptr;
    if (!project) {
        error_box("The log file cannot be located: the host has no workspace manager.");
        return;
    }
    auto doc = workspace->DM_FocusedDocument();
    std::string const folder = with_separator(project->DM_GetOutputPath());
    std::string const base = doc ? std::filesystem::path(doc->FileName()).stem().string() : "";
    std::string const project_base =
        std::filesystem::path(project->DM_ProjectFullPath()).stem().string();
    // Order of preference: the focused document's log before the project's, and for each the
    // output folder before its subfolder. The error message at the end names the third entry.
    std::string const candidates[] = {
        folder + base + ".log", folder + "AdvSim Output/" + base + ".log",
        folder + project_base + ".log", folder + "AdvSim Output/" + project_base + ".log"};
    for (std::string const& c : candidates) {
        if (file_exists(c)) {
            if (auto log = workspace->OpenDocument("Text", c)) {
                workspace->ShowDocument(log);
            }
            // The first log that exists ends the search, even if the host could not open it.
            return;
        }
    }
    error_box("Please check if there are any errors in the Messages window as simulation did not "
              "run and log file does not exist at " +
              candidates[2]);
}

void TVoltaicServerModule::ShowHelp() {
    std::string const help = Main_Voltaic::GetHelpFileName();
    if (!file_exists(help)) {
        error_box("Sorry, there is no help available.");
        return;
    }
    if (auto launcher = client_ ? client_->ProcessLauncher() : nullptr) {
        launcher->SendMessage("Client:ShellOpen", "Verb=open|FileName=" + help);
    }
}

void TVoltaicServerModule::GotoLumentaUrl(std::string_view parameters) {
    std::string const text = trim(parameters);
    // "Address=" is eight characters long and its letter case is ignored; parameters without it
    // are dropped silently.
    if (text.size() < 8 || !host::platform::equal_no_case(text.substr(0, 8), "Address=")) {
        return;
    }
    // Cuts at the first equals sign, which belongs to the prefix, so later ones survive:
    // "Address=page?a=1" gives "page?a=1".
    std::string const address = text.substr(text.find('=') + 1);
    auto launcher = client_ ? client_->ProcessLauncher() : nullptr;
    if (!launcher) {
        return;
    }
    // The browser choice belongs to the whole client, so it is remembered, replaced by the user's
    // preference for this one message and then put back.
    bool const remembered = client_->GetUseExternalWebBrowser();
    bool external = false;
    (void)prefs_->GetuseExtBrowser(external);
    client_->SetUseExternalWebBrowser(external);
    launcher->SendMessage("Client:Navigate", "Mode=Go|Address=" + address);
    client_->SetUseExternalWebBrowser(remembered);
}

void TVoltaicServerModule::PostBatchContinuation() {
    // Queued, not called: a finalisation may run inside a worker's call to the main thread,
    // and the next run must not start before that worker is released.
    std::weak_ptr<int> const alive = alive_;
    (void)simulator_.Dispatcher().post([this, alive] {
        // The posted call can outlive the module. The weak pointer expires with the module's
        // member, and the call then does nothing instead of using a destroyed object.
        if (!alive.expired()) {
            BatchContinuation();
        }
    });
}

void TVoltaicServerModule::RegRun(std::string_view parameters) {
    TParameterList const params(parameters);
    std::string const list = params.GetString("RegInput").value_or("");
    if (!file_exists(list)) {
        return;
    }
    std::vector<std::string> entries = TRegRun::ReadRegList(list);
    if (entries.empty()) {
        return;
    }
    // A batch still under way is dropped before the new one starts.
    batch_.reset();
    batch_starting_ = true;
    try {
        batch_ = std::make_unique<TRegRun>(list, std::move(entries),
                                           [this] { PostBatchContinuation(); });
    } catch (std::exception const& e) {
        // Left set, the flag would make every later single run post a continuation.
        batch_starting_ = false;
        error_box(std::string("The batch run could not start: ") + e.what());
        return;
    }
    batch_starting_ = false;
}

void TVoltaicServerModule::BatchContinuation() {
    // A continuation may still be queued after shutdown or a new RegRun has dropped its batch.
    if (!batch_) {
        return;
    }
    try {
        if (batch_->RegRunning()) {
            batch_->ContinueReg();
        }
        // Asked again because ContinueReg may have found nothing more to run. The pointer is
        // tested again too, since that call may have led to the batch being dropped.
        if (batch_ && !batch_->RegRunning()) {
            // Moved out first, so that batch_ is already null while EndBatch runs and the batch
            // cannot be ended twice.
            std::unique_ptr<TRegRun> const ended = std::move(batch_);
            ended->EndBatch();
        }
    } catch (std::exception const& e) {
        // The batch stops where it is; its status file is not written.
        error_box(std::string("The batch run stopped: ") + e.what());
    }
}

// An exception during creation gives the host a null module instead of crossing into it.
std::shared_ptr<TVoltaicServerModule>
CreateVoltaicModule(std::shared_ptr<sdk::IClient> client,
                    host::platform::main_dispatcher& dispatcher) {
    try {
        SetHostClient(client);
        auto module = std::make_shared<TVoltaicServerModule>(client, dispatcher);
        TRunState& state = RunState();
        if (char const* v = std::getenv("LUMENTA_ALTIUM_APP_VERBOSITY")) {
            char* end = nullptr;
            long const n = std::strtol(v, &end, 10);
            // The whole value must be a number that fits an int: "3" is taken, while "3x" or an
            // empty value leaves the verbosity unchanged. The log line then shows the level in
            // force.
            if (end != v && *end == '\0' && n >= INT32_MIN && n <= INT32_MAX) {
                state.Verbosity = static_cast<int>(n);
            }
            Main_Voltaic::LogInfo("", "Verbosity set to " + std::to_string(state.Verbosity));
        }
        if (char const* s = std::getenv("LUMENTA_ALTIUM_APP_SILENTMODE")) {
            std::string const t = trim(s);
            // Any other value, such as "0" or "no", sets silent mode to false.
            state.SilentMode = host::platform::equal_no_case(t, "True") || t == "1" ||
                               host::platform::equal_no_case(t, "Yes");
            Main_Voltaic::LogInfo("", "Running in silent mode.");
        }
        return module;
    } catch (std::exception const&) {
        return nullptr;
    }
}

} // namespace lumenta
