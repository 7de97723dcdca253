// The simulation controller: one object of the plug-in owns a run from the run command until its
// finalisation. It ties the run to a host project, names the run's files after the netlist,
// opens the waveform document, starts the process runner, serves the workers' calls on the
// host's main thread (drawing the viewer's charts) and reports the outcome on the status bar,
// in the messages panel and in the run's ".status" file.
//
// Recipe: NtiFilename = the netlist; SetProject(path); Run(). The run ends by itself (the
// workers' code 40) or by Stop(); SimulationFinalised() tells when. Shutdown() (module unload)
// stops a run and joins its threads.
#pragma once

#include "lumenta/abstract_simulator.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host::sdk {
class IChartCollection;
class IProject;
class IServerDocumentView;
} // namespace host::sdk

namespace lumenta {

class TRunLmseThrd;

class TSimulator : public TAbstractSimulator {
public:
    explicit TSimulator(host::platform::main_dispatcher& dispatcher);
    ~TSimulator() override;

    std::string NtiFilename;
    // Called on the main thread after each run's finalisation, as its last step (the batch
    // regression continuation hooks in here).
    std::function<void()> OnRunFinalised;

    // The workspace's project of that full path (case-insensitive); false when none.
    bool SetProject(std::string const& project_full_path);
    [[nodiscard]] std::shared_ptr<host::sdk::IProject> Project() const { return FProject; }
    void Run();
    // Ends a run now ("Simulation: ABORT") and waits, serving the main thread's calls, until it
    // is finalised; returns at once when idle.
    void Stop();
    // Stops a run and waits for both worker threads to end.
    void Shutdown();
    [[nodiscard]] bool SimulationFinalised() const { return finalised_; }

    // Takes the netlist the view shows as the run's netlist: clears the netlist and the
    // project; the view's editor must be "EditSim" or "TextEdit" and its document a ".nti" or
    // ".vlt" file (else the error box); then the messages panel is cleared, the netlist is the
    // document with the extension "nti", and a modified document is saved as "NTI" (a failed
    // save is the error box and false).
    bool SetActiveNti(host::sdk::IServerDocumentView const* view);
    // Opens the netlist's file of that extension as a text document and shows it; false, with
    // the error box "Cannot locate file : " and the file's name, when the host cannot open it.
    bool OpenDesignDocumentWithExtension(std::string const& ext);

    // The name with its extension replaced: the extension starts at the last "." after the
    // last "/", "\" or ":"; an empty extension removes it.
    [[nodiscard]] static std::string ReplaceExtension(std::string const& name,
                                                      std::string const& ext);
    [[nodiscard]] std::string GetErrFileName() const {
        return ReplaceExtension(NtiFilename, "err");
    }
    [[nodiscard]] std::string GetSdfFileName() const {
        return ReplaceExtension(NtiFilename, "sdf");
    }
    [[nodiscard]] std::string GetCsdFileName() const {
        return ReplaceExtension(NtiFilename, "csd");
    }
    [[nodiscard]] std::string GetVltFileName() const {
        return ReplaceExtension(NtiFilename, "vlt");
    }
    [[nodiscard]] std::string GetLogFileName() const {
        return ReplaceExtension(NtiFilename, "log");
    }
    [[nodiscard]] std::string GetStatusFileName() const {
        return ReplaceExtension(GetLogFileName(), "status");
    }

    // True when the signal is not among the probed ones (a signal "V(x)" also matches "x",
    // "I(x...)" matches "x#branch"); true for every signal without a probe set-up.
    [[nodiscard]] bool IsNotPlotVariable(std::string const& name) const;
    void SetPlotVariables(std::optional<std::vector<std::string>> names) {
        FPlotVars = std::move(names);
    }

    bool InitialiseSimulation();
    void FinaliseSimulation() override;
    void ShowStatus(std::string const& text);
    void OutputMessage(TMessageClass message_class, std::string const& message,
                       int line_number) override;
    using TAbstractSimulator::OutputMessage;

    std::shared_ptr<host::sdk::IChart> SimView_ChartCreate(std::string const& name,
                                                           host::sdk::TSimViewChartType type,
                                                           int visible_plot_count) override;
    void SimView_ChartFormatXAxis(std::shared_ptr<host::sdk::IChart> const& chart,
                                  std::string const& label, std::string const& unit,
                                  host::sdk::TSimViewGridType grid, double min_x,
                                  double max_x) override;
    void SimView_ChartFormatYAxis(std::shared_ptr<host::sdk::IChart> const& chart,
                                  std::string const& find_plot_wave,
                                  std::string const& label) override;
    void SimViewChartUpdate(std::shared_ptr<host::sdk::IChart> const& chart) override;
    void SimViewSetActiveChart(std::shared_ptr<host::sdk::IChart> const& chart) override;
    void SimViewSetChartTitle(std::shared_ptr<host::sdk::IChart> const& chart,
                              std::string const& title) override;
    int SimViewNewWaveform(std::shared_ptr<host::sdk::IChart> const& chart,
                           std::string const& wave_name, std::string const& find_cell_wave,
                           bool hidden, bool complex_x, bool complex_y,
                           std::string const& y_unit) override;
    int SimViewNewPoleZeroRoot(std::shared_ptr<host::sdk::IChart> const& chart,
                               std::string const& wave_name, std::string const& find_plot_wave,
                               double real, double imag, host::sdk::TSimViewPZType root_type,
                               std::string const& y_unit) override;
    void SimViewNewDataPoint(std::shared_ptr<host::sdk::IChart> const& chart, int wave_index,
                             double real_x, double imag_x, double real_y, double imag_y) override;
    void SimViewSetWaveHint(std::shared_ptr<host::sdk::IChart> const& chart, int wave_index,
                            std::string const& hint) override;
    int SimViewGetWaveformIndex(std::shared_ptr<host::sdk::IChart> const& chart,
                                std::string const& wave_name) override;
    void SimViewSetFourierFlag(std::shared_ptr<host::sdk::IChart> const& chart, bool flag) override;
    void SimViewDataComplete() override;
    std::shared_ptr<host::sdk::IChart> GetCurrentChart() override { return nullptr; }
    void HandleSimDataMessage(unsigned message, int code) override;

private:
    void StartRun();
    void FinaliseRun();
    [[nodiscard]] bool ChartsBusyWithOtherServer(std::string* server) const;
    void CreateWaveforms();
    void ReturnToIdle();

    std::shared_ptr<host::sdk::IProject> FProject;
    std::shared_ptr<host::sdk::IChartCollection> FSimViewCharts;
    std::optional<std::vector<std::string>> FPlotVars;
    bool FSimViewRestoreSetups = false;
    bool finalised_ = true;
    bool finalising_ = false;
    std::unique_ptr<TRunLmseThrd> runner_;
};

} // namespace lumenta
