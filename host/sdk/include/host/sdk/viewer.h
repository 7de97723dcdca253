// The waveform viewer: the charts of one waveform document and their waves.
#pragma once

#include "host/sdk/interface.h"

#include <memory>
#include <string>
#include <string_view>

namespace host::sdk {

enum class TSimViewChartType {
    eSimViewChartType_XYscatter,
    eSimViewChartType_Table,
    eSimViewChartType_PoleZero
};
enum class TSimViewGridType {
    eSimViewGridType_Linear,
    eSimViewGridType_Logarithmic,
    eSimViewGridType_Octave
};
enum class TSimViewPZType { eSimViewPZType_Pole, eSimViewPZType_Zero };

class ISourceWave : public IInterface {
public:
    [[nodiscard]] virtual std::string Name() const = 0;
    virtual void AddPoint(double real_x, double imag_x, double real_y, double imag_y) = 0;
    // A new wave with this wave's data, not yet in a chart; none when the viewer cannot copy.
    [[nodiscard]] virtual std::shared_ptr<ISourceWave> MakeCopy() { return nullptr; }
    // The viewer's data-type number of a derived wave (3 magnitude in dB, 4 phase).
    virtual void SetProperty_DataType(int /*data_type*/) {}
    virtual void SetProperty_EquationString(std::string_view /*equation*/) {}
    virtual void SetProperty_Name(std::string_view /*name*/) {}
    virtual void SetProperty_Hint(std::string_view /*hint*/) {}
};

class IPlottedWave : public IInterface {
public:
    [[nodiscard]] virtual std::string Name() const = 0;
    [[nodiscard]] virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;
};

class IChart : public IInterface {
public:
    [[nodiscard]] virtual std::string Title() const = 0;
    virtual void SetTitle(std::string_view title) = 0;
    virtual void FormatXAxis(std::string_view label, std::string_view unit, TSimViewGridType grid,
                             double min_x, double max_x) = 0;
    // The index of a new source wave.
    virtual int NewWaveform(std::string_view name, bool hidden, bool complex_x, bool complex_y,
                            std::string_view y_unit) = 0;
    // The index of the wave of that name (without regard to case), or -1.
    [[nodiscard]] virtual int WaveformIndex(std::string_view name) const = 0;
    [[nodiscard]] virtual std::shared_ptr<ISourceWave> SourceWave(int index) = 0;
    [[nodiscard]] virtual std::shared_ptr<IPlottedWave> PlottedWave(int index) = 0;
    virtual void Update() = 0;
    // A point of the source wave at the index; nothing for an index the chart does not have.
    virtual void NewDataPoint(int index, double real_x, double imag_x, double real_y,
                              double imag_y) {
        if (auto wave = SourceWave(index)) {
            wave->AddPoint(real_x, imag_x, real_y, imag_y);
        }
    }
    virtual void FormatYAxis(std::string_view /*find_plot_wave*/, std::string_view /*label*/) {}
    virtual void SetFourierFlag(bool /*flag*/) {}
    // The index of a new pole or zero; -1 when the chart takes none.
    virtual int NewPoleZeroRoot(std::string_view /*name*/, std::string_view /*find_plot_wave*/,
                                double /*real*/, double /*imag*/, TSimViewPZType /*type*/,
                                std::string_view /*y_unit*/) {
        return -1;
    }
    // Adds a wave made by MakeCopy, in a new plot or the last one; the two flags are the
    // viewer's own. The wave's index, -1 when not added.
    virtual int AddWaveform(std::shared_ptr<ISourceWave> const& /*wave*/, bool /*new_plot*/,
                            bool /*flag2*/, bool /*flag3*/) {
        return -1;
    }
};

class IViewManager : public IInterface {
public:
    virtual void BeginSimViewBusy() = 0;
    virtual void EndSimViewBusy() = 0;
};

class IChartCollection : public IInterface {
public:
    [[nodiscard]] virtual int ChartCount() const = 0;
    [[nodiscard]] virtual std::shared_ptr<IChart> Chart(int index) = 0;
    // restore_setups: the new chart takes the document's last viewer set-up.
    virtual std::shared_ptr<IChart> CreateChart(std::string_view name, TSimViewChartType type,
                                                int visible_plot_count, bool restore_setups) = 0;
    virtual void SetActiveChart(std::shared_ptr<IChart> const& chart) = 0;
    // none when the document has no view.
    [[nodiscard]] virtual std::shared_ptr<IViewManager> ViewManager() = 0;
    // The host process the viewer's stop button sends ("LMSE:StopSimulator"); empty for none.
    [[nodiscard]] virtual std::string GetProcessForStopSimulator() const { return {}; }
    virtual void SetProcessForStopSimulator(std::string_view /*process*/) {}
    // The run's data is complete; the chart named is the one to show.
    virtual void DataComplete(bool /*flag*/, std::string_view /*chart_name*/) {}
};

// The viewer library's entry "SimViewAPI_GetChartCollectionByFilename": the chart collection of
// the waveform document of that (zero-terminated) name, or none.
using TGetChartCollectionByFilename = void (*)(char16_t const* file_name,
                                               std::shared_ptr<IChartCollection>* out);

} // namespace host::sdk
