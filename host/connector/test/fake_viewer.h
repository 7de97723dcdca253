// Fakes of the viewer, the workspace, its projects and documents and the status bar for the
// controller's tests: each records what the controller did to it.
#pragma once

#include "fake_host.h"

#include <host/platform/ini_file.h>
#include <host/sdk/viewer.h>

namespace lumenta_test {

// Stands in for the viewer side of the host and keeps what the code under test does to it in
// public fields that a test reads afterwards. A collection owns charts and a chart owns waves,
// both in vectors, so an index handed out is a position in order of creation. Objects made through
// the interfaces are also kept under their fake types, so the test looks at the same object the
// caller works on. The workspace does likewise with documents, and the run host ties the status
// bar to the client.
class fake_wave : public sdk::ISourceWave {
public:
    std::string Name() const override { return name; }
    // The second number is dropped: AddPoint(1, 0, 2, 3) is kept as x = 1, re = 2, im = 3.
    void AddPoint(double rx, double, double ry, double iy) override {
        points.push_back({rx, ry, iy});
    }
    std::shared_ptr<sdk::ISourceWave> MakeCopy() override {
        // The copy takes over every field, points included, so later changes to it leave the
        // source alone. Only the copy is marked, and it belongs to no chart until it is passed to
        // AddWaveform.
        auto c = std::make_shared<fake_wave>(*this);
        c->copied = true;
        return c;
    }
    void SetProperty_DataType(int t) override { data_type = t; }
    void SetProperty_EquationString(std::string_view e) override { equation = e; }
    void SetProperty_Name(std::string_view n) override { name = n; }
    void SetProperty_Hint(std::string_view h) override { hint = h; }

    struct point {
        double x, re, im;
    };
    std::string name, unit, equation, hint;
    bool hidden = false, complex_y = false, copied = false, new_plot = false;
    int data_type = 0;
    std::vector<point> points;
};

class fake_chart : public sdk::IChart {
public:
    std::string Title() const override { return title; }
    void SetTitle(std::string_view t) override { title = t; }
    // Each call overwrites the previous axis settings, and the second string is not kept.
    void FormatXAxis(std::string_view label, std::string_view, sdk::TSimViewGridType g, double lo,
                     double hi) override {
        x_label = label;
        grid = g;
        x_min = lo;
        x_max = hi;
    }
    // Appends without looking for a duplicate name and returns the position: the first wave gets
    // 0, the third gets 2. Of two waves with equal names, WaveformIndex finds the earlier.
    int NewWaveform(std::string_view n, bool hid, bool, bool cy, std::string_view unit) override {
        auto w = std::make_shared<fake_wave>();
        w->name = n;
        w->hidden = hid;
        w->complex_y = cy;
        w->unit = unit;
        waves.push_back(w);
        return static_cast<int>(waves.size()) - 1;
    }
    // Compares against the current names, so a wave renamed through SetProperty_Name is found
    // under its new name at once. Gives -1 when nothing matches.
    int WaveformIndex(std::string_view n) const override {
        for (std::size_t i = 0; i < waves.size(); ++i) {
            if (host::platform::equal_no_case(waves[i]->name, n)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    std::shared_ptr<sdk::ISourceWave> SourceWave(int i) override {
        // The sign is tested before the cast, because a negative int would turn into a huge
        // unsigned index.
        return i >= 0 && i < static_cast<int>(waves.size()) ? waves[static_cast<std::size_t>(i)]
                                                            : nullptr;
    }
    std::shared_ptr<sdk::IPlottedWave> PlottedWave(int) override { return nullptr; }
    void Update() override { ++updates; }
    // Stores the pointer itself, not a copy, so the caller and the chart share the wave. A null
    // pointer or a wave of another class gives -1 and leaves the chart unchanged.
    int AddWaveform(std::shared_ptr<sdk::ISourceWave> const& w, bool new_plot, bool,
                    bool) override {
        auto f = std::dynamic_pointer_cast<fake_wave>(w);
        if (!f) {
            return -1;
        }
        // The flag is written on the shared wave, so it shows in every chart that holds this wave.
        f->new_plot = new_plot;
        waves.push_back(f);
        return static_cast<int>(waves.size()) - 1;
    }
    // Typed lookup for tests, by the same name rule as WaveformIndex; null when the chart has no
    // such wave.
    std::shared_ptr<fake_wave> wave(std::string const& n) const {
        int i = WaveformIndex(n);
        return i < 0 ? nullptr : waves[static_cast<std::size_t>(i)];
    }

    std::string name, title, x_label;
    sdk::TSimViewGridType grid = sdk::TSimViewGridType::eSimViewGridType_Linear;
    double x_min = 0, x_max = 0;
    bool restore = false;
    int updates = 0;
    std::vector<std::shared_ptr<fake_wave>> waves;
};

class fake_collection : public sdk::IChartCollection {
public:
    int ChartCount() const override { return static_cast<int>(charts.size()); }
    std::shared_ptr<sdk::IChart> Chart(int i) override {
        // The index must lie between 0 and ChartCount() - 1; there is no null result for others as
        // in SourceWave.
        return charts[static_cast<std::size_t>(i)];
    }
    // Keeps the name and the restore flag only. The new chart does not become the active one; that
    // takes a call to SetActiveChart.
    std::shared_ptr<sdk::IChart> CreateChart(std::string_view n, sdk::TSimViewChartType, int,
                                             bool restore) override {
        auto c = std::make_shared<fake_chart>();
        c->name = n;
        c->restore = restore;
        charts.push_back(c);
        return c;
    }
    void SetActiveChart(std::shared_ptr<sdk::IChart> const& c) override { active = c; }
    std::shared_ptr<sdk::IViewManager> ViewManager() override { return nullptr; }
    std::string GetProcessForStopSimulator() const override { return stop_process; }
    void SetProcessForStopSimulator(std::string_view p) override { stop_process = p; }
    // Counts the calls and drops both arguments.
    void DataComplete(bool, std::string_view) override { ++completes; }

    std::vector<std::shared_ptr<fake_chart>> charts;
    std::shared_ptr<sdk::IChart> active;
    std::string stop_process;
    int completes = 0;
};

class fake_document : public sdk::IServerDocument {
public:
    fake_document(std::string path, std::string kind) : path_(std::move(path)), kind_(kind) {}
    std::string FileName() const override { return path_; }
    std::string Kind() const override { return kind_; }
    bool Modified() const override { return false; }
    // Records the kind asked for, which may differ from Kind(), and reports success without
    // writing a file.
    bool DoFileSave(std::string_view kind) override {
        saves.emplace_back(kind);
        return true;
    }
    bool DoFileLoad() override {
        ++loads;
        return true;
    }
    std::vector<std::string> saves;
    int loads = 0;

private:
    std::string path_, kind_;
};

class fake_project : public sdk::IProject {
public:
    std::string DM_ProjectFullPath() const override { return full_path; }
    std::string DM_GetOutputPath() const override { return output_path; }
    std::vector<std::string> DM_LogicalDocumentPaths() const override { return {}; }
    void DM_AddGeneratedDocument(std::string_view p) override { generated.emplace_back(p); }
    std::vector<sdk::TParameter> DM_Parameters() const override { return parameters; }
    std::vector<sdk::TParameter> DM_OutputGeneratorParameters(std::string_view n) const override {
        // Only this exact name yields the parameters; any other generator name gets an empty list.
        return n == "LMSENetlist" ? output_parameters : std::vector<sdk::TParameter>{};
    }
    std::string full_path, output_path;
    std::vector<std::string> generated;
    std::vector<sdk::TParameter> parameters, output_parameters;
};

class fake_workspace : public sdk::IWorkspace {
public:
    std::shared_ptr<sdk::IProject> DM_FocusedProject() override {
        // The first project counts as the focused one, so a test chooses it by the order in which
        // it fills the list.
        return projects.empty() ? nullptr : projects.front();
    }
    std::shared_ptr<sdk::IDXPMessagesManager> DM_MessagesManager() override { return messages; }
    std::shared_ptr<sdk::IServerDocument> GetDocumentByPath(std::string_view p) override {
        for (auto const& d : open) {
            // Paths must match exactly, including case.
            if (d->FileName() == p) {
                return d;
            }
        }
        return nullptr;
    }
    std::shared_ptr<sdk::IServerDocument> OpenDocument(std::string_view kind,
                                                       std::string_view p) override {
        // Logged before the lookup, so repeated requests show. Opening "a.txt" twice as "Text"
        // leaves two "Text a.txt" entries here but one document in the open list.
        opened.emplace_back(std::string(kind) + " " + std::string(p));
        if (auto d = GetDocumentByPath(p)) {
            // A document already open keeps the kind it was first opened with.
            return d;
        }
        auto d = std::make_shared<fake_document>(std::string(p), std::string(kind));
        open.push_back(d);
        return d;
    }
    bool ShowDocument(std::shared_ptr<sdk::IServerDocument> const& d) override {
        // Needs a non-null document, since its path is what gets recorded.
        shown.push_back(d->FileName());
        return true;
    }
    // Does nothing, so a closed document stays in the open list and GetDocumentByPath still finds
    // it.
    void CloseDocument(std::shared_ptr<sdk::IServerDocument> const&) override {}
    std::vector<std::shared_ptr<sdk::IProject>> DM_Projects() override { return projects; }
    void DM_ShowMessageView() override {}

    std::shared_ptr<fake_messages> messages = std::make_shared<fake_messages>();
    std::vector<std::shared_ptr<sdk::IProject>> projects;
    std::vector<std::shared_ptr<fake_document>> open;
    std::vector<std::string> opened, shown;
};

class fake_status_bar : public sdk::IStatusBar {
public:
    void StatusBar_SetState(int panel, std::string_view text) override {
        states.emplace_back(panel, std::string(text));
    }
    void BeginProgress(std::string_view caption, int) override { captions.emplace_back(caption); }
    // Adds up over the life of the bar: steps of 3 and 4 give 7, and BeginProgress does not start
    // again from zero.
    void StepProgress(int steps) override { progress += steps; }
    void EndProgress() override { ++ends; }
    std::vector<std::pair<int, std::string>> states;
    std::vector<std::string> captions;
    int progress = 0, ends = 0;
};

// The whole host: the client answers the viewer library with the collection below.
class fake_run_host : public fake_host_client {
public:
    std::shared_ptr<sdk::IStatusBar> StatusBar() override { return bar; }
    std::shared_ptr<fake_status_bar> bar = std::make_shared<fake_status_bar>();
    // Workspace() returns the inherited workspace pointer, which starts null, and not this object.
    // A test that wants the client to hand this one out must assign it to workspace.
    std::shared_ptr<fake_workspace> space = std::make_shared<fake_workspace>();
};

} // namespace lumenta_test
