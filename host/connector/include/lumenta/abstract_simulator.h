// The simulation controller as the run's two worker threads see it (the process runner and the
// live CSDF reader), and the data they hand to the host's main thread.
//
// Recipe: a worker fills the hand-over data under HandOff.Lock, then calls SendSimData(code);
// the call runs HandleSimDataMessage(csSimDataMessage, code) on the main thread through the
// dispatcher and returns when it has run, so the main thread reads the point buffer while the
// reader that writes it waits.
#pragma once

#include <host/platform/stop_event.h>
#include <host/sdk/viewer.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host::platform {
class main_dispatcher;
}

namespace lumenta {

enum TSimulationResult : int {
    eSimSuccess,
    eSimInterrupted,
    eSimFail,
    eSimFailedToInitialise,
    eSimInProgress,
    eSimErrors
};

enum TMessageClass : int {
    eMessage_Error,
    eMessage_SyntaxError,
    eMessage_FatalError,
    eMessage_Warning,
    eMessage_Hint,
    eMessage_Info
};

// "[Error]", "[Syntax Error]", ... and the messages panel's image index of the class.
[[nodiscard]] std::string MessageClassText(TMessageClass message_class);
[[nodiscard]] int MessageClassImage(TMessageClass message_class);

// One buffered result point: the viewer's waveform index, x and the complex y.
struct TPointRecord {
    std::int32_t WaveIndex = 0;
    double X = 0;
    double Re = 0;
    double Im = 0;
};

// The reader's point buffer: records are drawn in batches, at the latest when csCapacity are
// held. Storage grows in chunks as points arrive and shrinks back to one chunk when emptied, so
// a small run holds a small buffer.
class TPointBuffer {
public:
    static constexpr std::int32_t csCapacity = 10'000'000;
    static constexpr std::size_t csChunk = 1u << 16;

    [[nodiscard]] std::int32_t Count() const { return count_; }
    void Add(TPointRecord const& record);
    [[nodiscard]] TPointRecord const& At(std::int32_t index) const;
    void Clear();
    // Records the storage can take without a new chunk (for the memory checks).
    [[nodiscard]] std::size_t Reserved() const;

private:
    std::vector<std::vector<TPointRecord>> chunks_;
    std::int32_t count_ = 0;
};

// What the reader tells the main thread of the analysis being read.
struct TAnalysisDescription {
    int Kind = 0;      // 0 transient, 1 AC, 2 DC
    int SweepMode = 0; // 0 linear, 1 decade, 2 octave
    std::string SweepVariable;
    std::optional<double> XStart;
    std::optional<double> XEnd;
};

// The data handed between the worker threads and the main thread; Lock guards all of it. The
// main thread reads Points without the lock only inside code 10, while the reader waits.
struct TSimHandOff {
    std::mutex Lock;
    std::string PendingStatus;
    TMessageClass PendingClass = eMessage_Info;
    TPointBuffer Points;
    std::int32_t PercentPending = 0;
    TAnalysisDescription Analysis;
    std::vector<std::string> NodeNames;
    std::vector<std::string> NodeUnits;
    bool Complex = false;
    std::vector<int> WaveIndices; // filled by the main thread in code 30
    std::shared_ptr<host::sdk::IChart> CurrentChart;
};

class TAbstractSimulator {
public:
    static constexpr unsigned csSimDataMessage = 1145;

    // The dispatcher is the host's main thread; it must outlive the simulator.
    explicit TAbstractSimulator(host::platform::main_dispatcher& dispatcher);
    virtual ~TAbstractSimulator() = default;
    TAbstractSimulator(TAbstractSimulator const&) = delete;
    TAbstractSimulator& operator=(TAbstractSimulator const&) = delete;

    [[nodiscard]] TSimulationResult SimulationResult() const { return result_.load(); }
    virtual void SetSimulationResult(TSimulationResult result) { result_.store(result); }

    // Runs the call on the main thread and waits for it; false when the main thread no longer
    // serves calls (the call did not run).
    bool Synchronize(std::function<void()> call);
    // Synchronize of HandleSimDataMessage(csSimDataMessage, code).
    bool SendSimData(int code);
    // Sets the pending status text under the lock and has the main thread show it (code 70).
    void PostStatus(std::string const& text);

    [[nodiscard]] host::platform::main_dispatcher& Dispatcher() { return dispatcher_; }

    virtual void OutputMessage(TMessageClass message_class, std::string const& message,
                               int line_number) = 0;
    // The format's "%s" and "%d" take the arguments in order.
    void OutputMessage(TMessageClass message_class, std::string const& format,
                       std::vector<std::string> const& args, int line_number);
    virtual void FinaliseSimulation() = 0;
    virtual std::shared_ptr<host::sdk::IChart>
    SimView_ChartCreate(std::string const& name, host::sdk::TSimViewChartType type,
                        int visible_plot_count) = 0;
    virtual void SimView_ChartFormatXAxis(std::shared_ptr<host::sdk::IChart> const& chart,
                                          std::string const& label, std::string const& unit,
                                          host::sdk::TSimViewGridType grid, double min_x,
                                          double max_x) = 0;
    virtual void SimView_ChartFormatYAxis(std::shared_ptr<host::sdk::IChart> const& chart,
                                          std::string const& find_plot_wave,
                                          std::string const& label) = 0;
    virtual void SimViewChartUpdate(std::shared_ptr<host::sdk::IChart> const& chart) = 0;
    virtual void SimViewSetActiveChart(std::shared_ptr<host::sdk::IChart> const& chart) = 0;
    virtual void SimViewSetChartTitle(std::shared_ptr<host::sdk::IChart> const& chart,
                                      std::string const& title) = 0;
    virtual int SimViewNewWaveform(std::shared_ptr<host::sdk::IChart> const& chart,
                                   std::string const& wave_name, std::string const& find_cell_wave,
                                   bool hidden, bool complex_x, bool complex_y,
                                   std::string const& y_unit) = 0;
    virtual int SimViewNewPoleZeroRoot(std::shared_ptr<host::sdk::IChart> const& chart,
                                       std::string const& wave_name,
                                       std::string const& find_plot_wave, double real, double imag,
                                       host::sdk::TSimViewPZType root_type,
                                       std::string const& y_unit) = 0;
    virtual void SimViewNewDataPoint(std::shared_ptr<host::sdk::IChart> const& chart,
                                     int wave_index, double real_x, double imag_x, double real_y,
                                     double imag_y) = 0;
    virtual void SimViewSetWaveHint(std::shared_ptr<host::sdk::IChart> const& chart, int wave_index,
                                    std::string const& hint) = 0;
    virtual int SimViewGetWaveformIndex(std::shared_ptr<host::sdk::IChart> const& chart,
                                        std::string const& wave_name) = 0;
    virtual void SimViewSetFourierFlag(std::shared_ptr<host::sdk::IChart> const& chart,
                                       bool flag) = 0;
    virtual void SimViewDataComplete() = 0;
    [[nodiscard]] virtual std::shared_ptr<host::sdk::IChart> GetCurrentChart() = 0;
    virtual void HandleSimDataMessage(unsigned message, int code) = 0;

    // Set by the main thread: ends the runner's wait for the child.
    host::platform::stop_event fStopSimEvent;
    std::atomic<bool> LmseRunning{false};
    std::atomic<bool> CsdParsingStarted{false};
    // The user's stop: the runner's and the reader's loops test it.
    std::atomic<bool> StopRequested{false};
    TSimHandOff HandOff;

private:
    host::platform::main_dispatcher& dispatcher_;
    std::atomic<TSimulationResult> result_{eSimFail};
};

} // namespace lumenta
