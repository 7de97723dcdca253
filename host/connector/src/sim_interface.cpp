/*
 * Runs a simulation of a netlist and feeds its results to the host's charts, status bar and
 * message view. SetActiveNti checks and saves the document and clears the project, so SetProject
 * belongs after it; Run then prepares the charts and starts a runner. Results come back through
 * HandleSimDataMessage, where code 20 creates the chart that codes 30 and 10 fill and code 40 ends
 * the run. HandOff carries the data between reader and simulator under its lock. The flag
 * finalised_ tells whether a run is over, and Stop waits for it, so each way a run ends has to set
 * it.
 */
#include "lumenta/sim_interface.h"
#include "text_util.h"

#include "lumenta/errors.h"
#include "lumenta/host_client.h"
#include "lumenta/lmse_interfaces.h"
#include "lumenta/lmse_preferences.h"
#include "lumenta/main_voltaic.h"
#include "lumenta/misc_util.h"
#include "lumenta/parameter_list.h"
#include "lumenta/plot_variables.h"
#include "lumenta/run_lmse_thread.h"
#include "lumenta/sim_util.h"

#include <host/platform/ini_file.h>
#include <host/platform/main_dispatcher.h>
#include <host/sdk/client.h>
#include <host/sdk/server_module.h>
#include <host/sdk/ui.h>
#include <host/sdk/workspace.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace lumenta {

namespace sdk = host::sdk;

namespace {

using text_util::trim;
using text_util::upper;

// Removes the first occurrence of what (without regard to case).
std::string remove_first_no_case(std::string const& text, std::string const& what) {
    // The match is found in upper-case copies but cut from the original, so upper has to keep the
    // length of both strings. Text without a match comes back unchanged.
    auto const at = upper(text).find(upper(what));
    if (at == std::string::npos) {
        return text;
    }
    return text.substr(0, at) + text.substr(at + what.size());
}

// The error_code form makes a path that cannot be examined count as missing instead of throwing. A
// folder of that name counts as existing.
bool file_exists(std::string const& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

// Both slash and backslash end the folder part, whatever the platform. A path ending in one of
// them gives an empty name.
std::string file_name_part(std::string const& path) {
    auto const at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// Null when there is no host client, so callers test the result before use.
std::shared_ptr<sdk::IWorkspace> workspace() {
    auto client = GetHostClient();
    return client ? client->Workspace() : nullptr;
}

std::shared_ptr<sdk::IStatusBar> status_bar() {
    auto client = GetHostClient();
    return client ? client->StatusBar() : nullptr;
}

// Opens a file of the run as a host document and shows it.
std::shared_ptr<sdk::IServerDocument> open_and_show(std::string_view kind,
                                                    std::string const& path) {
    // Without a workspace or document this quietly returns null. The callers here ignore the
    // result, because a run goes on even if a file cannot be shown.
    auto ws = workspace();
    if (!ws) {
        return nullptr;
    }
    auto doc = ws->OpenDocument(kind, path);
    if (doc) {
        ws->ShowDocument(doc);
    }
    return doc;
}

// Both tables are indexed by the analysis kind 0 to 2, so their entries must stay in the same
// order.
constexpr char const* csChartNames[] = {"LMSE: Transient Analysis", "LMSE: AC Analysis",
                                        "LMSE: DC Sweep"};
constexpr char const* csProgressCaptions[] = {"Running Transient Analysis", "Running AC Analysis",
                                              "Running DC Analysis"};

} // namespace

TSimulator::TSimulator(host::platform::main_dispatcher& dispatcher)
    : TAbstractSimulator(dispatcher) {}

// The runner holds a reference to this object, so it must have ended before the members are
// destroyed.
TSimulator::~TSimulator() {
    Shutdown();
}

// Searches backwards and stops at a separator, so a dot in a folder name is not taken for an
// extension. "amp.nti" with "log" gives "amp.log", and "/a.b/amp" with "log" gives "/a.b/amp.log".
// The extension is passed without its dot; an empty one removes the dot as well.
std::string TSimulator::ReplaceExtension(std::string const& name, std::string const& ext) {
    for (std::size_t i = name.size(); i-- > 0;) {
        char const c = name[i];
        if (c == '/' || c == '\\' || c == ':') {
            break;
        }
        if (c == '.') {
            return ext.empty() ? name.substr(0, i) : name.substr(0, i + 1) + ext;
        }
    }
    return ext.empty() ? name : name + "." + ext;
}

// The old project is dropped before the search, so when nothing matches the run has no project and
// the steps that test FProject are skipped. Paths are compared without regard to case and the
// first match wins.
bool TSimulator::SetProject(std::string const& project_full_path) {
    FProject.reset();
    auto ws = workspace();
    if (!ws) {
        return false;
    }
    for (auto const& p : ws->DM_Projects()) {
        if (p && host::platform::equal_no_case(p->DM_ProjectFullPath(), project_full_path)) {
            FProject = p;
            return true;
        }
    }
    return false;
}

void TSimulator::Run() {
    // The previous run's runner may still be ending (a stopped run finalises before its child
    // is gone, and its reader's end then calls once more): it ends before this run is under
    // way, so that late call finds the previous run finalised instead of ending this one.
    if (runner_) {
        // Serving the dispatcher while waiting lets calls still queued by the ending run be
        // handled.
        while (!runner_->Finished()) {
            Dispatcher().run_for(std::chrono::milliseconds(10));
        }
        runner_.reset();
    }
    // Must be cleared before StartRun: if initialising fails there, FinaliseRun would otherwise
    // take the run for finished and do nothing.
    finalised_ = false;
    SetSimulationResult(eSimInProgress);
    StartRun();
}

// Ends a run that never started. Unlike FinaliseRun it writes no status file, does not count the
// run and does not call OnRunFinalised.
void TSimulator::ReturnToIdle() {
    finalised_ = true;
    RunState().RunInProgress.store(false);
    RunState().RegressionRun.store(false);
}

void TSimulator::StartRun() {
    // Failure is the starting value, so a run that ends before anything records another result is
    // reported as failed.
    SetSimulationResult(eSimFail);
    if (!file_exists(NtiFilename)) {
        Main_Voltaic::ShowMessage(sdk::et_message_box::error,
                                  "Could not find Lumenta netlist file: \r\n\"" + NtiFilename +
                                      "\"");
        // Nothing was started: the run is over, so a Stop returns and a new run may start.
        ReturnToIdle();
        return;
    }
    if (FProject) {
        FProject->DM_AddGeneratedDocument(GetSdfFileName());
    }
    // Opened before InitialiseSimulation asks for the chart collection of the same file name.
    open_and_show("SimData", GetSdfFileName());
    if (!InitialiseSimulation()) {
        SetSimulationResult(eSimFailedToInitialise);
        // No runner exists yet that could send code 40, so the run is finalised here directly.
        FinaliseRun();
        return;
    }
    if (FProject && file_exists(GetLogFileName())) {
        FProject->DM_AddGeneratedDocument(GetLogFileName());
    }
    // The runner stays in this member after the run is finalised; Run or Shutdown release it once
    // it reports Finished.
    runner_ = std::make_unique<TRunLmseThrd>(*this, NtiFilename, GetCsdFileName(), GetVltFileName(),
                                             GetLogFileName());
    runner_->Start();
}

// The part before the colon names the server that is running a simulation: "LMSE:StopSimulator"
// gives "LMSE" and counts as free. Text without a colon, such as the empty text set after a run,
// also counts as free. The server argument may be null; it is filled whenever there is a colon,
// even if the answer is false.
bool TSimulator::ChartsBusyWithOtherServer(std::string* server) const {
    if (!FSimViewCharts) {
        return false;
    }
    std::string const process = FSimViewCharts->GetProcessForStopSimulator();
    auto const colon = process.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    std::string const name = process.substr(0, colon);
    if (server) {
        *server = name;
    }
    return !host::platform::equal_no_case(name, "LMSE");
}

// Fails only when another server holds the charts. A missing chart collection is accepted, and the
// run then goes on without charts.
bool TSimulator::InitialiseSimulation() {
    FPlotVars = MiscUtil::LoadPlotVariables(FProject.get(), FSimViewRestoreSetups);
    std::string const sdf = GetSdfFileName();
    FSimViewCharts = SimUtil::GetChartCollection(std::u16string(sdf.begin(), sdf.end()));
    if (auto bar = status_bar()) {
        bar->StatusBar_SetState(-3, "");
    }
    // A request left from the last run would make FinaliseSimulation report this one as aborted.
    StopRequested.store(false);
    // The event is manual-reset: the last run's stop must not end this run's wait.
    fStopSimEvent.reset();
    bool ok = true;
    if (FSimViewCharts) {
        std::string server;
        if (ChartsBusyWithOtherServer(&server)) {
            ok = false;
            OutputMessage(eMessage_Error,
                          "A simulation is already being run by %s, please stop this and try "
                          "again.",
                          {server}, -1);
            Main_Voltaic::ShowMessage(sdk::et_message_box::error,
                                      "A simulation is already being run by " + server +
                                          ", please stop this and try again.");
        } else {
            // Marks the charts as in use by this simulator. FinaliseSimulation clears the mark
            // again.
            FSimViewCharts->SetProcessForStopSimulator("LMSE:StopSimulator");
            try {
                MiscUtil::ClearTextFile(GetLogFileName());
            } catch (io_error const&) {
                // The runner's final rewrite reports the same folder problem as a failed run.
            }
        }
    }
    return ok;
}

// Returns only when the run is finalised. While the simulator process is running, the run is
// finalised here at once; otherwise the loop waits for the run to end by itself. The runner may
// still be alive afterwards, which is why Run and Shutdown wait for it separately.
void TSimulator::Stop() {
    // Set before code 40 is handled, because FinaliseSimulation reads it to report the run as
    // aborted.
    StopRequested.store(true);
    if (LmseRunning.load()) {
        fStopSimEvent.set();
        HandleSimDataMessage(csSimDataMessage, 40);
    }
    while (!finalised_) {
        Dispatcher().run_for(std::chrono::milliseconds(10));
    }
}

// Takes two steps, since a finalised run may still have a live runner: first end the run, then
// wait until the runner has finished before destroying it. A second call finds nothing left to do.
void TSimulator::Shutdown() {
    if (!finalised_) {
        Stop();
    }
    if (runner_) {
        while (!runner_->Finished()) {
            Dispatcher().run_for(std::chrono::milliseconds(10));
        }
        runner_.reset();
    }
}

void TSimulator::FinaliseRun() {
    // One finalisation per run: a stop finalises at once, the reader's end then finds it done.
    if (finalised_ || finalising_) {
        return;
    }
    // Turns away a second call that arrives while FinaliseSimulation is still at work; finalised_
    // is set only after it.
    finalising_ = true;
    FinaliseSimulation();
    finalising_ = false;
    finalised_ = true;
    CsdParsingStarted.store(false);
    ++RunState().RunsFinalised;
    // Called after the flags are settled, so the callback already sees the run as over.
    if (OnRunFinalised) {
        OnRunFinalised();
    }
}

// Reports the result and then releases what the run held. The order matters: the charts, the
// project and the regression flag are all used here before they are cleared.
void TSimulator::FinaliseSimulation() {
    // A stop overrides any result already recorded, even success.
    if (StopRequested.load()) {
        SetSimulationResult(eSimInterrupted);
    }
    TSimulationResult const result = SimulationResult();
    // Remains FAIL for a failed start and for everything that reaches the default case.
    std::string word = "Simulation: FAIL";
    switch (result) {
    case eSimSuccess:
        ShowStatus("Simulation Completed Successfully.");
        word = "Simulation: PASS";
        break;
    case eSimInterrupted:
        ShowStatus("Simulation Aborted by User.");
        word = "Simulation: ABORT";
        break;
    case eSimFailedToInitialise:
        ShowStatus("Simulation failed to initialise.");
        break;
    default: {
        if (FProject && file_exists(GetLogFileName())) {
            open_and_show("Text", GetLogFileName());
        }
        ShowStatus("Simulation Failed. Check log file.");
        // A regression run gets no question box and does not open the error file.
        if (!RunState().RegressionRun.load()) {
            bool always = false;
            if (auto prefs = LmseInterfaces::GetSimPreferences()) {
                (void)prefs->GetAlwaysLoadErrorFile(always);
            }
            std::string const err = GetErrFileName();
            // With the preference set, the error file is opened without a question or a check that
            // it exists. Otherwise the user is asked, but only if the file is there. Without
            // preferences the value stays false.
            if (always ||
                (file_exists(err) &&
                 Main_Voltaic::ShowMessage(sdk::et_message_box::confirmation,
                                           "Errors occured during simulation. Do you want to "
                                           "view the errors now?") == sdk::et_answer::yes)) {
                auto ws = workspace();
                auto doc = ws ? ws->GetDocumentByPath(err) : nullptr;
                if (doc) {
                    // A document that is already open may show the errors of an earlier run, so it
                    // is loaded again before it is shown.
                    doc->DoFileLoad();
                    ws->ShowDocument(doc);
                } else {
                    open_and_show("TEXT", err);
                }
            }
        }
        break;
    }
    }
    // When initialising failed because another server was running, the mark belongs to that server
    // and must stay.
    if (FSimViewCharts && !ChartsBusyWithOtherServer(nullptr)) {
        FSimViewCharts->SetProcessForStopSimulator("");
    }
    if (FProject && file_exists(GetLogFileName())) {
        FProject->DM_AddGeneratedDocument(GetLogFileName());
    }
    {
        // Binary mode keeps the line end exactly as written, and the block closes the file before
        // the run is marked as over. A successful run leaves "Simulation: PASS" and a line end,
        // replacing any earlier content.
        std::ofstream status(GetStatusFileName(), std::ios::binary | std::ios::trunc);
        status << word << "\r\n";
    }
    if (auto bar = status_bar()) {
        bar->StatusBar_SetState(-4, "");
    }
    // Needs FSimViewCharts, so it has to come before the reset below.
    SimViewDataComplete();
    FSimViewCharts.reset();
    {
        std::lock_guard lock(HandOff.Lock);
        // Data arriving late then finds a null chart, which the SimView methods ignore.
        HandOff.CurrentChart.reset();
    }
    FProject.reset();
    RunState().RunInProgress.store(false);
    RunState().RegressionRun.store(false);
    // The data file is saved for complete and aborted runs only; a failed run leaves it unsaved.
    if (result == eSimSuccess || result == eSimInterrupted) {
        auto ws = workspace();
        if (auto doc = ws ? ws->GetDocumentByPath(GetSdfFileName()) : nullptr) {
            doc->DoFileSave("SDF");
        }
    }
}

// The pending class applies to one message: it is taken and set back to Info under the lock. The
// lock is released before the host is called.
void TSimulator::ShowStatus(std::string const& text) {
    TMessageClass message_class = eMessage_Info;
    {
        std::lock_guard lock(HandOff.Lock);
        message_class = HandOff.PendingClass;
        HandOff.PendingClass = eMessage_Info;
    }
    if (auto bar = status_bar()) {
        bar->StatusBar_SetState(2, text);
    }
    OutputMessage(message_class, text, -1);
}

// Syntax errors become one record with a callback that carries the netlist and line; other
// messages become one record for each line that is not blank. Without a message manager nothing is
// output.
void TSimulator::OutputMessage(TMessageClass message_class, std::string const& message,
                               int /*line_number*/) {
    auto ws = workspace();
    auto messages = ws ? ws->DM_MessagesManager() : nullptr;
    if (!messages) {
        return;
    }
    if (message_class == eMessage_SyntaxError) {
        // Traced for "* ERROR * amp.vlt[12]: Syntax error. Bad value": removing the mark leaves
        // "amp.vlt" before the bracket, the digits after it give line "12", and the text after the
        // phrase gives "Bad value". Without a bracket the netlist is the run's own .vlt file.
        std::string const t = remove_first_no_case(message, "* ERROR *");
        auto const bracket = t.find('[');
        std::string const netlist =
            bracket == std::string::npos ? GetVltFileName() : trim(t.substr(0, bracket));
        std::string line;
        if (bracket != std::string::npos && t.find(':') != std::string::npos) {
            // isdigit is defined only for unsigned char values and EOF, hence the cast. Reading
            // stops at the first character that is not a digit, so the line may remain empty.
            for (std::size_t i = bracket + 1;
                 i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
                line += t[i];
            }
        }
        auto const phrase = upper(t).find("SYNTAX ERROR.");
        // A message without the phrase is dropped, and the message view is not brought up for it.
        if (phrase == std::string::npos) {
            return;
        }
        std::string const detail = trim(remove_first_no_case(t.substr(phrase), "Syntax error."));
        TParameterList callback;
        callback.SetString("NetListFilename", netlist);
        // The callback gets the whole message, while the record shows only the detail.
        callback.SetString("ErrorString", message);
        if (!line.empty()) {
            callback.SetString("LineNumber", line);
        }
        sdk::TMessageRecord record;
        record.message_class = "[Syntax Error]";
        record.text = detail;
        record.source = "LMSE";
        record.document = file_name_part(netlist);
        record.callback = "EditSim:ShowSimulatorErrors";
        record.callback_parameters = callback.Text();
        record.image_index = 74;
        messages->AddMessage(record);
    } else {
        // Leading blanks and empty lines are skipped, so "a", two line breaks and "  b" give the
        // records "a" and "b". A message of blanks alone adds no record.
        std::size_t i = 0;
        while (i < message.size()) {
            while (i < message.size() && (message[i] == '\t' || message[i] == '\n' ||
                                          message[i] == '\r' || message[i] == ' ')) {
                ++i;
            }
            if (i >= message.size()) {
                break;
            }
            auto const end = message.find_first_of("\r\n", i);
            std::string const line =
                message.substr(i, end == std::string::npos ? std::string::npos : end - i);
            sdk::TMessageRecord record;
            record.message_class = MessageClassText(message_class);
            record.text = line;
            record.source = "LMSE";
            record.document = file_name_part(GetVltFileName());
            record.image_index = MessageClassImage(message_class);
            messages->AddMessage(record);
            if (end == std::string::npos) {
                break;
            }
            // Points at the line break itself, which the skipping loop consumes in the next pass.
            i = end;
        }
    }
    ws->DM_ShowMessageView();
}

// True means the signal was not asked for and is to be hidden. With no list, or an empty one, that
// holds for every signal. The name is tried as given first and then in the shorter form the list
// may use, without regard to case.
bool TSimulator::IsNotPlotVariable(std::string const& name) const {
    if (!FPlotVars || FPlotVars->empty()) {
        return true;
    }
    auto found = [this](std::string const& n) {
        return std::any_of(FPlotVars->begin(), FPlotVars->end(), [&n](std::string const& v) {
            return host::platform::equal_no_case(v, n);
        });
    };
    if (found(name)) {
        return false;
    }
    std::string const u = upper(name);
    // "V(OUT)" has 6 characters, so 3 are taken from index 2 and "OUT" is looked up.
    if (u.rfind("V(", 0) == 0 && name.size() >= 3) {
        return !found(name.substr(2, name.size() - 3));
    }
    if (u.rfind("I(", 0) == 0 && name.size() >= 5) {
        return !found(name.substr(2, name.size() - 5) + "#branch");
    }
    return true;
}

// Without a chart collection the result is null. The SimView methods below accept a null chart and
// do nothing or return -1, so callers need no test of their own.
std::shared_ptr<sdk::IChart> TSimulator::SimView_ChartCreate(std::string const& name,
                                                             sdk::TSimViewChartType type,
                                                             int visible_plot_count) {
    if (!FSimViewCharts) {
        return nullptr;
    }
    return FSimViewCharts->CreateChart(name, type, visible_plot_count, FSimViewRestoreSetups);
}

void TSimulator::SimViewSetActiveChart(std::shared_ptr<sdk::IChart> const& chart) {
    if (FSimViewCharts && chart) {
        FSimViewCharts->SetActiveChart(chart);
    }
}

void TSimulator::SimView_ChartFormatXAxis(std::shared_ptr<sdk::IChart> const& chart,
                                          std::string const& label, std::string const& unit,
                                          sdk::TSimViewGridType grid, double min_x, double max_x) {
    if (chart) {
        chart->FormatXAxis(label, unit, grid, min_x, max_x);
    }
}

void TSimulator::SimView_ChartFormatYAxis(std::shared_ptr<sdk::IChart> const& chart,
                                          std::string const& find_plot_wave,
                                          std::string const& label) {
    if (chart) {
        chart->FormatYAxis(find_plot_wave, label);
    }
}

void TSimulator::SimViewChartUpdate(std::shared_ptr<sdk::IChart> const& chart) {
    if (chart) {
        chart->Update();
    }
}

void TSimulator::SimViewSetChartTitle(std::shared_ptr<sdk::IChart> const& chart,
                                      std::string const& title) {
    if (chart) {
        chart->SetTitle(title);
    }
}

int TSimulator::SimViewNewWaveform(std::shared_ptr<sdk::IChart> const& chart,
                                   std::string const& wave_name, std::string const&, bool hidden,
                                   bool complex_x, bool complex_y, std::string const& y_unit) {
    return chart ? chart->NewWaveform(wave_name, hidden, complex_x, complex_y, y_unit) : -1;
}

int TSimulator::SimViewNewPoleZeroRoot(std::shared_ptr<sdk::IChart> const& chart,
                                       std::string const& wave_name,
                                       std::string const& find_plot_wave, double real, double imag,
                                       sdk::TSimViewPZType root_type, std::string const& y_unit) {
    return chart ? chart->NewPoleZeroRoot(wave_name, find_plot_wave, real, imag, root_type, y_unit)
                 : -1;
}

void TSimulator::SimViewNewDataPoint(std::shared_ptr<sdk::IChart> const& chart, int wave_index,
                                     double real_x, double imag_x, double real_y, double imag_y) {
    if (chart) {
        chart->NewDataPoint(wave_index, real_x, imag_x, real_y, imag_y);
    }
}

void TSimulator::SimViewSetWaveHint(std::shared_ptr<sdk::IChart> const& chart, int wave_index,
                                    std::string const& hint) {
    if (chart) {
        // The index may have no wave behind it, for example the -1 that stands for a missing
        // chart.
        if (auto wave = chart->SourceWave(wave_index)) {
            wave->SetProperty_Hint(hint);
        }
    }
}

int TSimulator::SimViewGetWaveformIndex(std::shared_ptr<sdk::IChart> const& chart,
                                        std::string const& wave_name) {
    return chart ? chart->WaveformIndex(wave_name) : -1;
}

void TSimulator::SimViewSetFourierFlag(std::shared_ptr<sdk::IChart> const& chart, bool flag) {
    if (chart) {
        chart->SetFourierFlag(flag);
    }
}

void TSimulator::SimViewDataComplete() {
    if (FSimViewCharts) {
        FSimViewCharts->DataComplete(false, "LMSE: Transient Analysis");
    }
}

// Adds a waveform for each node name and, for complex data, a gain and a phase copy. It takes no
// lock itself: the handler of code 30 holds HandOff.Lock during the call.
void TSimulator::CreateWaveforms() {
    auto& h = HandOff;
    h.WaveIndices.clear();
    bool const exported = Main_Voltaic::IsLumentaExportedDesign();
    auto const chart = h.CurrentChart;
    for (std::size_t i = 0; i < h.NodeNames.size(); ++i) {
        std::string const& name = h.NodeNames[i];
        // The unit list may be shorter than the name list; the remaining signals get no unit.
        std::string const unit = i < h.NodeUnits.size() ? h.NodeUnits[i] : std::string();
        bool const hidden_signal = IsNotPlotVariable(name);
        // Complex source waves are always created hidden, since the gain and phase copies made
        // below present them.
        int const index =
            SimViewNewWaveform(chart, name, "", hidden_signal || h.Complex, false, h.Complex, unit);
        // Stored before any continue, so entry i always belongs to node name i, even when the
        // index is -1.
        h.WaveIndices.push_back(index);
        std::string const u = upper(name);
        // Copies are made only for complex data of a requested signal. In an exported design the
        // name must also contain OUT, in any case.
        if (!chart || !h.Complex || hidden_signal ||
            (exported && u.find("OUT") == std::string::npos)) {
            continue;
        }
        auto const source = chart->SourceWave(index);
        if (!source) {
            continue;
        }
        // The output voltage gets the short names Gain and Phase. Another signal such as V(N1)
        // gets "Gain(V(N1))" and "Phase(V(N1))".
        bool const vout = u == "V(VOUT)";
        if (auto gain = source->MakeCopy()) {
            gain->SetProperty_DataType(3);
            gain->SetProperty_EquationString("dB(" + name + ")");
            gain->SetProperty_Name(vout ? "Gain" : "Gain(" + name + ")");
            chart->AddWaveform(gain, true, false, false);
        }
        if (auto phase = source->MakeCopy()) {
            phase->SetProperty_DataType(4);
            phase->SetProperty_EquationString("PHASE(" + name + ")");
            phase->SetProperty_Name(vout ? "Phase" : "Phase(" + name + ")");
            chart->AddWaveform(phase, false, true, false);
        }
    }
    // One update after the loop covers all waves added.
    SimViewChartUpdate(chart);
}

// Messages with another number and unknown codes are ignored. Code 40 can come twice for one run,
// from Stop and from the reader's end; FinaliseRun lets only the first through.
void TSimulator::HandleSimDataMessage(unsigned message, int code) {
    if (message != csSimDataMessage) {
        return;
    }
    switch (code) {
    case 10: {
        // The reader waits in this call: the buffer is not written meanwhile.
        auto const chart = HandOff.CurrentChart;
        for (std::int32_t i = 0; i < HandOff.Points.Count(); ++i) {
            auto const& r = HandOff.Points.At(i);
            SimViewNewDataPoint(chart, r.WaveIndex, r.X, 0, r.Re, r.Im);
        }
        break;
    }
    case 20: {
        std::lock_guard lock(HandOff.Lock);
        auto const& a = HandOff.Analysis;
        // A kind outside 0 to 2 is treated as 0, which keeps the lookups in both caption tables
        // within bounds. Kind 5, for example, gives a transient chart.
        int const kind = a.Kind >= 0 && a.Kind <= 2 ? a.Kind : 0;
        auto chart = SimView_ChartCreate(csChartNames[kind],
                                         sdk::TSimViewChartType::eSimViewChartType_XYscatter, 4);
        HandOff.CurrentChart = chart;
        SimViewSetActiveChart(chart);
        // Sweep mode 1 gives a logarithmic axis, 2 an octave axis, and any other value stays
        // linear.
        auto grid = sdk::TSimViewGridType::eSimViewGridType_Linear;
        if (a.SweepMode == 1) {
            grid = sdk::TSimViewGridType::eSimViewGridType_Logarithmic;
        } else if (a.SweepMode == 2) {
            grid = sdk::TSimViewGridType::eSimViewGridType_Octave;
        }
        // A limit the analysis did not supply becomes 0.
        SimView_ChartFormatXAxis(chart, a.SweepVariable, "", grid, a.XStart.value_or(0.0),
                                 a.XEnd.value_or(0.0));
        if (auto bar = status_bar()) {
            bar->BeginProgress(csProgressCaptions[kind], 100);
        }
        break;
    }
    case 30: {
        // Held during the whole call, because CreateWaveforms reads the names and units and
        // rewrites the wave indices in HandOff.
        std::lock_guard lock(HandOff.Lock);
        CreateWaveforms();
        break;
    }
    case 40:
        FinaliseRun();
        break;
    case 50:
        if (auto bar = status_bar()) {
            bar->StepProgress(HandOff.PercentPending);
        }
        break;
    case 60:
        if (auto bar = status_bar()) {
            bar->EndProgress();
        }
        break;
    case 70: {
        std::string text;
        {
            std::lock_guard lock(HandOff.Lock);
            // The swap takes the text and empties the pending one in one step. The inner block
            // ends the lock before ShowStatus, which takes the same lock.
            text.swap(HandOff.PendingStatus);
        }
        ShowStatus(text);
        break;
    }
    case 80:
    case 90: {
        // The chart view shows the busy state if there is one; otherwise the host's cursor does.
        // Code 80 begins it and code 90 ends it.
        auto view = FSimViewCharts ? FSimViewCharts->ViewManager() : nullptr;
        auto client = GetHostClient();
        if (view) {
            code == 80 ? view->BeginSimViewBusy() : view->EndSimViewBusy();
        } else if (client) {
            code == 80 ? client->BeginCursor(-11) : client->EndCursor();
        }
        break;
    }
    default:
        break;
    }
}

// Chooses the netlist for the next run from the active view. The project is cleared too, so it has
// to be set again afterwards. On false a message has been shown, except when the view, its
// document, its editor or the host client is missing.
bool TSimulator::SetActiveNti(sdk::IServerDocumentView const* view) {
    NtiFilename.clear();
    FProject.reset();
    auto const document = view ? view->OwnerDocument() : nullptr;
    auto const editor = view ? view->EditorModule() : nullptr;
    auto client = GetHostClient();
    if (!document || !editor || !client) {
        return false;
    }
    std::string const module = editor->ModuleName();
    if (!host::platform::equal_no_case(module, "EditSim") &&
        !host::platform::equal_no_case(module, "TextEdit")) {
        Main_Voltaic::ShowMessage(sdk::et_message_box::error,
                                  "Cannot run simulation\rWrong editor: " + module);
        return false;
    }
    std::string const file = document->FileName();
    std::string const name = file_name_part(file);
    std::size_t const dot = name.rfind('.');
    // Keeps the dot, as the comparisons below expect: "amp.v2.vlt" gives ".vlt". A name without a
    // dot gives an empty extension and is refused.
    std::string const extension = dot == std::string::npos ? "" : name.substr(dot);
    if (!host::platform::equal_no_case(extension, ".nti") &&
        !host::platform::equal_no_case(extension, ".vlt")) {
        Main_Voltaic::ShowMessage(sdk::et_message_box::error,
                                  "Simulations can only be run on SPICE netlists\nwith the .nti or "
                                  ".vlt file extension.");
        return false;
    }
    auto workspace = client->Workspace();
    auto messages = workspace ? workspace->DM_MessagesManager() : nullptr;
    if (messages) {
        // Cleared only after the editor and extension checks, so a refused document leaves the
        // earlier messages in place.
        messages->ClearMessages();
    }
    // The run works from the .nti name even when the active document is the .vlt file; StartRun
    // checks that this file exists.
    NtiFilename = client->ForceFileNameExtension(file, "nti");
    // A run on a netlist whose edits were not saved would simulate the old file.
    if (document->Modified() && !document->DoSafeFileSave("NTI")) {
        Main_Voltaic::ShowMessage(sdk::et_message_box::error,
                                  "Could not save the document '" + file + "'");
        return false;
    }
    return true;
}

// Opens a file that lies beside the current netlist and shares its base name: with "/work/amp.nti"
// and "log" it opens "/work/amp.log". NtiFilename must already be set, and the extension comes
// without a dot. A missing client, workspace or document all lead to the same message.
bool TSimulator::OpenDesignDocumentWithExtension(std::string const& ext) {
    std::string const file = ReplaceExtension(NtiFilename, ext);
    auto client = GetHostClient();
    auto workspace = client ? client->Workspace() : nullptr;
    auto document = workspace ? workspace->OpenDocument("Text", file) : nullptr;
    if (!document) {
        Main_Voltaic::ShowMessage(sdk::et_message_box::error,
                                  "Cannot locate file : " + file_name_part(file));
        return false;
    }
    workspace->ShowDocument(document);
    return true;
}

} // namespace lumenta
