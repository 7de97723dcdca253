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
    virtual std::shared_ptr<IChart> CreateChart(std::string_view name, TSimViewChartType type,
                                                int visible_plot_count) = 0;
    virtual void SetActiveChart(std::shared_ptr<IChart> const& chart) = 0;
    // none when the document has no view.
    [[nodiscard]] virtual std::shared_ptr<IViewManager> ViewManager() = 0;
};

// The viewer library's entry "SimViewAPI_GetChartCollectionByFilename": the chart collection of
// the waveform document of that (zero-terminated) name, or none.
using TGetChartCollectionByFilename = void (*)(char16_t const* file_name,
                                               std::shared_ptr<IChartCollection>* out);

} // namespace host::sdk
