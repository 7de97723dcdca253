// lumenta_host: the schematic host's services on this machine, without a screen. It loads the
// connector plug-in through its factory and drives one command: the project comes from an XML
// project file, message boxes answer from a list, the messages panel goes to a log file and the
// waveform viewer records its charts into "<run>.charts" beside the waveform document.
//
//   lumenta_host --plugin-folder DIR --config DIR [--project FILE] [--answers yes,no,...]
//                [--open-files FILE|cancel|...] [--preferences SCRIPT]
//                --command NAME [--params TEXT] [--log FILE]
//   lumenta_host --project FILE --setup OUTPUT --controls FILE [--answers yes,no,...]
//   lumenta_host --plugin-folder DIR --config DIR [--project FILE] [--command NAME ...]
//                --generate OUTPUT [--netlist-module FILE]
//   lumenta_host --statements TEXT
//   lumenta_host --dump-schematic DESIGN [--plugin-folder DIR]
//   lumenta_host --dump-schematic DOCUMENT.SchDoc
//
// --open-files answers the open-file dialogs in order (a file name, or "cancel"), then cancels;
// each dialog is printed. --preferences runs the lines of the script on the preferences dialog
// (see host/headless/options_dialog.h) after the plug-in registered its pages and before the
// command; --command is then optional. The options store is "<config>/Voltaic.ini", exported
// preferences go to the config folder, the registry is the folder "<config>/registry" and
// "<config>/PreviousVersions.ini" (section "PreviousVersions") names the registry key of each
// earlier version by its index.
//
// Without --project no project is open until a command makes one: the design import
// ("ImportLumentaXML") makes a new project, which the workspace then focuses; saving it writes
// the project file (an XML project as --project reads), compiling it fills the components and
// nets of its schematic documents from the schematic server.
//
// --setup runs the analysis set-up dialog of the project's netlist output OUTPUT on its stored
// settings text, acting as the user by the lines of the control script ("page.control =
// value", "click name", "click OK", "click Cancel"), and after OK stores the settings text
// back into the project file.
//
// --generate runs the netlist output OUTPUT of the focused project (the one a command of the
// same run made, else --project) on its stored settings: the output generator of the plug-in
// (or of the module FILE) writes the netlists of the design model of the project's schematic
// documents: those drawn in this run (by the design import), else those of the project that
// this host saved (".SchDoc" files of its saved schematic text, read back when --project or
// the plug-in opens the project; a file that is missing is no schematic, one that cannot be
// read is exit 2 for --project and a project that does not open for the plug-in).
//
// --dump-schematic draws a Lumenta design file into a new schematic document with the
// schematic builder (wires, components, sheet parameters, title texts, logo, sheet fitting,
// grid, joining wires, the simulation models of the components) and prints the document's dump
// with its nets; message boxes go to the error stream. Exit 2 for a design file that cannot be
// read. A ".SchDoc" saved by this host is read back and its dump printed (exit 2, with the
// line and the fault, for a file that is no such schematic).
//
// Exit codes: 0 the command ran, or the dialog closed with OK and the settings were stored;
// 1 the plug-in has no such command; 2 bad arguments, an unreadable project or control script,
// no such output or a plug-in that cannot be loaded; 3 the dialog closed with Cancel or was not
// shown; 4 a line of the control script names no control or its control refuses it; 5 the
// script ended with the dialog still open (an OK that the checks refused, or no OK or Cancel);
// 6 the project file could not be written (by --setup, or by a command such as the design
// import); 7 the netlist generation failed (its messages are in
// the message boxes); 8 an export or import of the preferences dialog failed (a line of its
// script that the dialog cannot follow is exit 4); 9 a batch regression run ("RegRun")
// stopped before its end (its status file was not written). Only exit 0 of --setup changes
// the project file.
//
// "RegRun" runs the whole batch: the host serves the plug-in until its last entry is done.
// The host processes a batch sends are served here: "WorkspaceManager:OpenObject" of a
// project opens and focuses it, "WorkspaceManager:GenerateReport" runs the netlist output
// named by "Kind" as --generate does and, with "Action=Run", then the plug-in's
// "RunSimulator" on the written netlist.
#include "host/headless/options_dialog.h"
#include "host/headless/project_file.h"
#include "host/headless/sch_design.h"
#include "host/headless/sch_server.h"

#include <host/platform/ini_file.h>
#include <host/platform/main_dispatcher.h>
#include <host/sdk/client.h>
#include <host/sdk/command_launcher.h>
#include <host/sdk/notifications.h>
#include <host/sdk/options.h>
#include <host/sdk/server_module.h>
#include <host/sdk/ui.h>
#include <host/sdk/viewer.h>
#include <host/sdk/workspace.h>
#include <lumenta/errors.h>
#include <lumenta/host_client.h>
#include <lumenta/netlist/netlist_settings.h>
#include <lumenta/netlist/output_generator.h>
#include <lumenta/netlist/properties_form.h>
#include <lumenta/netlist/sorted_names.h>
#include <lumenta/parameter_list.h>
#include <lumenta/sch_builder.h>
#include <lumenta/sch_sim_import.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;
namespace sdk = host::sdk;
using host::platform::equal_no_case;

std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// The recording viewer: every call becomes a line of the document's ".charts" file.
class recorder {
public:
    explicit recorder(std::string const& path) : out_(path, std::ios::binary | std::ios::trunc) {}
    void line(std::string const& text) { out_ << text << "\n"; }
    // "point\t<index>\t<x>\t<re>\t<im>": the shortest texts that read back to the values.
    void point(int index, double x, double re, double im) {
        char buffer[128];
        char* p = buffer;
        char* const end = buffer + sizeof buffer;
        std::memcpy(p, "point\t", 6);
        p += 6;
        p = std::to_chars(p, end, index).ptr;
        for (double v : {x, re, im}) {
            *p++ = '\t';
            p = std::to_chars(p, end, v).ptr;
        }
        *p++ = '\n';
        out_.write(buffer, p - buffer);
    }
    void flush() { out_.flush(); }

private:
    std::ofstream out_;
};

class host_wave : public sdk::ISourceWave {
public:
    host_wave(std::shared_ptr<recorder> rec, int index, std::string name)
        : rec_(std::move(rec)), index_(index), name_(std::move(name)) {}
    std::string Name() const override { return name_; }
    void AddPoint(double rx, double, double ry, double iy) override {
        rec_->point(index_, rx, ry, iy);
    }
    std::shared_ptr<sdk::ISourceWave> MakeCopy() override {
        auto copy = std::make_shared<host_wave>(rec_, -1, name_);
        copy->equation_ = equation_;
        return copy;
    }
    void SetProperty_DataType(int t) override { data_type_ = t; }
    void SetProperty_EquationString(std::string_view e) override { equation_ = e; }
    void SetProperty_Name(std::string_view n) override { name_ = n; }
    void set_index(int i) { index_ = i; }
    [[nodiscard]] std::string const& equation() const { return equation_; }
    [[nodiscard]] int data_type() const { return data_type_; }

private:
    std::shared_ptr<recorder> rec_;
    int index_;
    std::string name_;
    std::string equation_;
    int data_type_ = 0;
};

class host_chart : public sdk::IChart {
public:
    host_chart(std::shared_ptr<recorder> rec, std::string name)
        : rec_(std::move(rec)), name_(std::move(name)) {
        rec_->line("chart\t" + name_);
    }
    std::string Title() const override { return title_; }
    void SetTitle(std::string_view t) override { title_ = t; }
    void FormatXAxis(std::string_view label, std::string_view unit, sdk::TSimViewGridType grid,
                     double lo, double hi) override {
        static char const* const grids[] = {"linear", "logarithmic", "octave"};
        rec_->line("axis\t" + std::string(label) + "\t" + std::string(unit) + "\t" +
                   grids[static_cast<int>(grid)] + "\t" + number(lo) + "\t" + number(hi));
    }
    int NewWaveform(std::string_view name, bool hidden, bool, bool complex_y,
                    std::string_view unit) override {
        int const index = static_cast<int>(waves_.size());
        waves_.push_back(std::make_shared<host_wave>(rec_, index, std::string(name)));
        rec_->line("wave\t" + std::to_string(index) + "\t" + std::string(name) + "\t" +
                   (hidden ? "hidden" : "visible") + "\t" + std::string(unit) +
                   (complex_y ? "\tcomplex" : ""));
        return index;
    }
    int WaveformIndex(std::string_view name) const override {
        for (std::size_t i = 0; i < waves_.size(); ++i) {
            if (equal_no_case(waves_[i]->Name(), name)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    std::shared_ptr<sdk::ISourceWave> SourceWave(int i) override {
        return i >= 0 && i < static_cast<int>(waves_.size()) ? waves_[static_cast<std::size_t>(i)]
                                                             : nullptr;
    }
    std::shared_ptr<sdk::IPlottedWave> PlottedWave(int) override { return nullptr; }
    void Update() override {}
    int AddWaveform(std::shared_ptr<sdk::ISourceWave> const& wave, bool new_plot, bool,
                    bool) override {
        auto w = std::dynamic_pointer_cast<host_wave>(wave);
        if (!w) {
            return -1;
        }
        int const index = static_cast<int>(waves_.size());
        w->set_index(index);
        waves_.push_back(w);
        rec_->line("derived\t" + std::to_string(index) + "\t" + w->Name() + "\t" + w->equation() +
                   "\t" + std::to_string(w->data_type()) + (new_plot ? "\tnew plot" : ""));
        return index;
    }

private:
    std::shared_ptr<recorder> rec_;
    std::string name_;
    std::string title_;
    std::vector<std::shared_ptr<host_wave>> waves_;
};

class host_charts : public sdk::IChartCollection {
public:
    explicit host_charts(std::string const& sdf)
        : rec_(std::make_shared<recorder>(fs::path(sdf).replace_extension(".charts").string())) {}
    int ChartCount() const override { return static_cast<int>(charts_.size()); }
    std::shared_ptr<sdk::IChart> Chart(int i) override {
        return i >= 0 && i < ChartCount() ? charts_[static_cast<std::size_t>(i)] : nullptr;
    }
    std::shared_ptr<sdk::IChart> CreateChart(std::string_view name, sdk::TSimViewChartType, int,
                                             bool) override {
        charts_.push_back(std::make_shared<host_chart>(rec_, std::string(name)));
        return charts_.back();
    }
    void SetActiveChart(std::shared_ptr<sdk::IChart> const&) override {}
    std::shared_ptr<sdk::IViewManager> ViewManager() override { return nullptr; }
    std::string GetProcessForStopSimulator() const override { return stop_; }
    void SetProcessForStopSimulator(std::string_view p) override { stop_ = p; }
    void DataComplete(bool, std::string_view) override {
        rec_->line("complete");
        rec_->flush();
    }

private:
    std::shared_ptr<recorder> rec_;
    std::vector<std::shared_ptr<sdk::IChart>> charts_;
    std::string stop_;
};

// The viewer library's entry: one collection per waveform document.
std::map<std::string, std::shared_ptr<host_charts>> glCharts;
void get_chart_collection(char16_t const* name, std::shared_ptr<sdk::IChartCollection>* out) {
    std::string path;
    for (char16_t const* c = name; *c; ++c) {
        path += static_cast<char>(*c);
    }
    auto& charts = glCharts[path];
    if (!charts) {
        charts = std::make_shared<host_charts>(path);
    }
    *out = charts;
}

// Project files the host could not write in this run (the schematic server counts its
// documents'): a command whose work was not saved does not end as a success.
int glFailedSaves = 0;

class host_document : public sdk::IServerDocument {
public:
    host_document(std::string path, std::string kind)
        : path_(std::move(path)), kind_(std::move(kind)) {}
    std::string FileName() const override { return path_; }
    std::string Kind() const override { return kind_; }
    bool Modified() const override { return false; }
    bool DoFileSave(std::string_view) override { return true; }
    bool DoFileLoad() override { return true; }

private:
    std::string path_, kind_;
};

class host_project : public sdk::IProject {
public:
    // The schematic server gives the documents a compile reads; none compiles nothing.
    explicit host_project(host::headless::project_file file,
                          std::shared_ptr<host::headless::sch_server> schematic = nullptr)
        : file_(std::move(file)), schematic_(std::move(schematic)) {}
    std::string DM_ProjectFullPath() const override { return file_.path; }
    std::string DM_ProjectFileName() const override {
        return fs::path(file_.path).filename().string();
    }
    std::string DM_GetOutputPath() const override { return file_.output_dir; }
    std::vector<std::string> DM_LogicalDocumentPaths() const override {
        std::vector<std::string> paths;
        for (auto const& d : file_.documents) {
            paths.push_back(document_path(d.name));
        }
        return paths;
    }
    void DM_AddGeneratedDocument(std::string_view) override {}
    // A document already in the project is not added twice.
    void DM_AddSourceDocument(std::string_view path) override {
        std::string const full = document_path(std::string(path));
        for (auto const& d : file_.documents) {
            if (document_path(d.name) == full) {
                return;
            }
        }
        file_.documents.push_back({full, {}, {}});
    }
    // Each schematic document of the project gives its components with the nets on their pins
    // and its nets; other documents (model files) keep nothing to compile.
    void DM_Compile() override {
        if (!schematic_) {
            return;
        }
        for (auto& d : file_.documents) {
            auto const document = schematic_->FindDocument(document_path(d.name));
            if (document) {
                compile(*document, d);
            }
        }
    }
    // Reads back each schematic (".SchDoc") of the project that exists, as this host saved it;
    // throws sch_file_error for one that cannot be read.
    void load_schematics() {
        if (!schematic_) {
            return;
        }
        for (auto const& d : file_.documents) {
            std::string const path = document_path(d.name);
            if (equal_no_case(fs::path(path).extension().string(), ".SchDoc") &&
                fs::is_regular_file(path)) {
                (void)schematic_->LoadDocument(path);
            }
        }
    }
    // The design models of the schematic documents the server holds, in project order.
    std::vector<std::shared_ptr<sdk::IDocument>> DM_PhysicalDocuments() const override {
        std::vector<std::shared_ptr<sdk::IDocument>> designs;
        if (!schematic_) {
            return designs;
        }
        for (auto const& d : file_.documents) {
            if (auto const document = schematic_->FindDocument(document_path(d.name))) {
                designs.push_back(std::make_shared<host::headless::sch_design>(*document));
            }
        }
        return designs;
    }
    std::vector<std::shared_ptr<sdk::IDocument>> DM_LogicalDocuments() const override {
        return DM_PhysicalDocuments();
    }
    std::shared_ptr<sdk::IDocument> DM_DesignLevelDocument() const override {
        auto const designs = DM_PhysicalDocuments();
        return designs.empty() ? nullptr : designs.front();
    }
    std::vector<sdk::TParameter> DM_Parameters() const override {
        std::vector<sdk::TParameter> parameters;
        for (auto const& [name, value] : file_.parameters) {
            parameters.push_back({name, value});
        }
        return parameters;
    }
    // A parameter of that name (any case) takes the new value.
    void DM_AddParameter(std::string_view name, std::string_view value) override {
        for (auto& p : file_.parameters) {
            if (equal_no_case(p.first, name)) {
                p.second = value;
                return;
            }
        }
        file_.parameters.emplace_back(name, value);
    }
    bool DM_HasOutputGenerator(std::string_view name) const override {
        return std::any_of(file_.outputs.begin(), file_.outputs.end(),
                           [name](auto const& o) { return equal_no_case(o.name, name); });
    }
    // The parameters of an output are "OutputConfigurationParameter<N>", N from 1: the
    // project file's "parameter<N>".
    bool DM_SetOutputGeneratorParameter(std::string_view output_name, std::string_view name,
                                        std::string_view value) override {
        std::string_view constexpr key = "OutputConfigurationParameter";
        if (name.size() <= key.size() || !equal_no_case(name.substr(0, key.size()), key)) {
            return false;
        }
        std::size_t index = 0;
        std::string_view const digits = name.substr(key.size());
        auto const [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (error != std::errc() || end != digits.data() + digits.size() || index == 0 ||
            index > 64) {
            return false;
        }
        for (auto& o : file_.outputs) {
            if (equal_no_case(o.name, output_name)) {
                if (o.parameters.size() < index) {
                    o.parameters.resize(index);
                }
                o.parameters[index - 1] = value;
                return true;
            }
        }
        return false;
    }
    std::vector<sdk::TParameter>
    DM_OutputGeneratorParameters(std::string_view name) const override {
        std::vector<sdk::TParameter> parameters;
        for (auto const& o : file_.outputs) {
            if (equal_no_case(o.name, name)) {
                for (std::size_t i = 0; i < o.parameters.size(); ++i) {
                    parameters.push_back(
                        {"OutputConfigurationParameter" + std::to_string(i + 1), o.parameters[i]});
                }
            }
        }
        return parameters;
    }

    // The project file moves to the path; its name follows the file, and an output folder
    // that was the project's folder stays the project's folder.
    void set_path(std::string_view path) {
        fs::path const folder = fs::path(file_.path).parent_path();
        bool const own_folder = fs::path(file_.output_dir).lexically_normal() == folder;
        std::vector<std::string> documents;
        for (auto const& d : file_.documents) {
            documents.push_back(document_path(d.name));
        }
        file_.path = fs::absolute(path).lexically_normal().string();
        file_.name = fs::path(file_.path).stem().string();
        if (own_folder) {
            file_.output_dir = fs::path(file_.path).parent_path().string();
        }
        for (std::size_t i = 0; i < documents.size(); ++i) {
            file_.documents[i].name = documents[i];
        }
    }
    // Writes the project file; false, with the reason on the error stream, when it cannot.
    bool save() const {
        try {
            host::headless::write_project_file(file_);
            return true;
        } catch (host::headless::project_error const& e) {
            std::cerr << "lumenta_host: " << e.what() << "\n";
            ++glFailedSaves;
            return false;
        }
    }

private:
    [[nodiscard]] std::string document_path(std::string const& name) const {
        return (fs::path(file_.path).parent_path() / name).lexically_normal().string();
    }

    static void compile(host::headless::sch_document const& document,
                        host::headless::project_document& into) {
        std::map<std::string, std::string> net_of; // "<designator>-<pin>" to its net
        into.components.clear();
        into.nets.clear();
        std::vector<std::string> powers;
        for (auto const& object : document.GetState_SchObjects()) {
            if (auto const power = std::dynamic_pointer_cast<sdk::ISch_PowerObject>(object)) {
                powers.push_back(power->GetState_Text());
            }
        }
        for (auto const& net : document.compile()) {
            for (auto const& member : net.members) {
                net_of.emplace(member, net.name);
            }
            bool const power = std::find(powers.begin(), powers.end(), net.name) != powers.end();
            into.nets.push_back({net.name, power});
        }
        for (auto const& object : document.GetState_SchObjects()) {
            auto const component = std::dynamic_pointer_cast<sdk::ISch_Component>(object);
            if (!component) {
                continue;
            }
            host::headless::project_component c;
            c.designator = component->GetState_DesignatorText();
            auto const letters = std::find_if(c.designator.begin(), c.designator.end(), [](char l) {
                return !((l >= 'A' && l <= 'Z') || (l >= 'a' && l <= 'z'));
            });
            c.prefix.assign(c.designator.begin(), letters);
            for (auto const& child : component->GetState_SchObjects()) {
                if (auto const pin = std::dynamic_pointer_cast<sdk::ISch_Pin>(child)) {
                    std::string const number = pin->GetState_Designator();
                    auto const net = net_of.find(c.designator + "-" + number);
                    c.pins.push_back({number, net == net_of.end() ? std::string() : net->second});
                }
            }
            into.components.push_back(std::move(c));
        }
    }

    host::headless::project_file file_;
    std::shared_ptr<host::headless::sch_server> schematic_;
};

// A project as a document of the workspace ("PCBPROJECT"): its file name is the project
// file's, and saving writes the project file.
class host_project_document : public sdk::IServerDocument {
public:
    explicit host_project_document(std::shared_ptr<host_project> project)
        : project_(std::move(project)) {}
    std::string FileName() const override { return project_->DM_ProjectFullPath(); }
    std::string Kind() const override { return "PCBPROJECT"; }
    bool Modified() const override { return false; }
    bool DoFileSave(std::string_view) override { return project_->save(); }
    bool DoFileLoad() override { return false; }
    void SetFileName(std::string_view path) override { project_->set_path(path); }
    [[nodiscard]] std::shared_ptr<host_project> const& project() const { return project_; }

private:
    std::shared_ptr<host_project> project_;
};

class host_messages : public sdk::IDXPMessagesManager {
public:
    explicit host_messages(std::string const& path) {
        if (!path.empty()) {
            out_.open(path, std::ios::binary | std::ios::trunc);
        }
    }
    void AddMessage(sdk::TMessageRecord const& m) override {
        if (out_) {
            out_ << m.message_class << "\t" << m.source << "\t" << m.document << "\t" << m.callback
                 << "\t" << m.image_index << "\t" << m.text << "\n";
            out_.flush();
        }
    }
    void ClearMessages() override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}

private:
    std::ofstream out_;
};

class host_workspace : public sdk::IWorkspace {
public:
    host_workspace(std::shared_ptr<sdk::IProject> project, std::string const& log,
                   std::shared_ptr<host::headless::sch_server> schematic = nullptr)
        : project_(std::move(project)), messages_(std::make_shared<host_messages>(log)),
          schematic_(std::move(schematic)) {}
    // The project made last in this run, else the one the host was started with (or none).
    std::shared_ptr<sdk::IProject> DM_FocusedProject() override {
        return projects_.empty() ? project_ : projects_.back()->project();
    }
    std::shared_ptr<sdk::IDXPMessagesManager> DM_MessagesManager() override { return messages_; }
    std::shared_ptr<sdk::IServerDocument> GetDocumentByPath(std::string_view path) override {
        auto it = documents_.find(std::string(path));
        if (it != documents_.end()) {
            return it->second;
        }
        for (auto const& p : projects_) {
            if (same_file(p->FileName(), path)) {
                return p;
            }
        }
        return nullptr;
    }
    // A text document is a file's: none when the file is not there.
    std::shared_ptr<sdk::IServerDocument> OpenDocument(std::string_view kind,
                                                       std::string_view path) override {
        std::error_code ec;
        if (equal_no_case(kind, "Text") && !fs::is_regular_file(path, ec)) {
            return nullptr;
        }
        auto& d = documents_[std::string(path)];
        if (!d) {
            d = std::make_shared<host_document>(std::string(path), std::string(kind));
        }
        return d;
    }
    bool ShowDocument(std::shared_ptr<sdk::IServerDocument> const&) override { return true; }
    void CloseDocument(std::shared_ptr<sdk::IServerDocument> const& d) override {
        if (!d) {
            return;
        }
        documents_.erase(d->FileName());
        projects_.erase(std::remove(projects_.begin(), projects_.end(), d), projects_.end());
    }
    std::vector<std::shared_ptr<sdk::IProject>> DM_Projects() override {
        std::vector<std::shared_ptr<sdk::IProject>> projects;
        if (project_) {
            projects.push_back(project_);
        }
        for (auto const& p : projects_) {
            projects.push_back(p->project());
        }
        return projects;
    }
    // Only projects ("PCBPROJECT") are made new here. A new project offers the plug-in's
    // netlist output, as every project of a host with the plug-in installed does; it is
    // written only when it is saved.
    std::shared_ptr<sdk::IServerDocument> OpenNewDocument(std::string_view kind,
                                                          std::string_view name,
                                                          std::string_view new_name,
                                                          bool reuse) override {
        if (!equal_no_case(kind, "PCBPROJECT")) {
            return nullptr;
        }
        std::string const file = std::string(new_name.empty() ? name : new_name);
        if (reuse) {
            for (auto const& p : projects_) {
                if (equal_no_case(fs::path(p->FileName()).filename().string(), file)) {
                    return p;
                }
            }
        }
        host::headless::project_file project;
        project.path = fs::absolute(file).lexically_normal().string();
        project.name = fs::path(project.path).stem().string();
        project.output_dir = fs::path(project.path).parent_path().string();
        project.outputs.push_back({"LMSENetlist", {}});
        projects_.push_back(std::make_shared<host_project_document>(
            std::make_shared<host_project>(std::move(project), schematic_)));
        return projects_.back();
    }
    // Opens the project file as the focused project (a project already open is focused
    // again); false, with the reason on the error stream, when it cannot be read.
    bool open_project(std::string_view path) {
        for (auto it = projects_.begin(); it != projects_.end(); ++it) {
            if (same_file((*it)->FileName(), path)) {
                auto const open = *it;
                projects_.erase(it);
                projects_.push_back(open);
                return true;
            }
        }
        try {
            auto project = std::make_shared<host_project>(
                host::headless::read_project_file(std::string(path)), schematic_);
            project->load_schematics();
            projects_.push_back(std::make_shared<host_project_document>(std::move(project)));
            return true;
        } catch (host::headless::project_error const& e) {
            std::cerr << "lumenta_host: " << e.what() << "\n";
            return false;
        } catch (host::headless::sch_file_error const& e) {
            std::cerr << "lumenta_host: " << e.what() << "\n";
            return false;
        }
    }
    std::shared_ptr<sdk::IProject> DM_GetProjectFromPath(std::string_view path) override {
        for (auto const& p : projects_) {
            if (same_file(p->FileName(), path)) {
                return p->project();
            }
        }
        if (project_ && same_file(project_->DM_ProjectFullPath(), path)) {
            return project_;
        }
        return nullptr;
    }

private:
    static bool same_file(std::string const& a, std::string_view b) {
        return fs::absolute(a).lexically_normal() == fs::absolute(b).lexically_normal();
    }

    std::shared_ptr<sdk::IProject> project_;
    std::shared_ptr<host_messages> messages_;
    std::shared_ptr<host::headless::sch_server> schematic_;
    std::map<std::string, std::shared_ptr<sdk::IServerDocument>> documents_;
    std::vector<std::shared_ptr<host_project_document>> projects_;
};

// Answers boxes from the list, then with the default; each box is printed.
class host_boxes : public sdk::IMessageBoxes {
public:
    explicit host_boxes(std::deque<sdk::et_answer> answers, std::ostream& out = std::cout)
        : answers_(std::move(answers)), out_(out) {}
    sdk::et_answer ShowMessage(sdk::et_message_box kind, std::string_view,
                               std::string_view text) override {
        static char const* const kinds[] = {"information", "warning", "error", "confirmation"};
        out_ << "box " << kinds[static_cast<int>(kind)] << ": " << text << std::endl;
        if (answers_.empty()) {
            return kind == sdk::et_message_box::confirmation ? sdk::et_answer::no
                                                             : sdk::et_answer::ok;
        }
        auto const a = answers_.front();
        answers_.pop_front();
        return a;
    }

private:
    std::deque<sdk::et_answer> answers_;
    std::ostream& out_;
};

// The status bar: a run begins with state -3 and ends with state -4.
class host_status : public sdk::IStatusBar {
public:
    void StatusBar_SetState(int panel, std::string_view) override {
        if (panel == -3) {
            ++begun;
        } else if (panel == -4) {
            ++ended;
        }
    }
    int begun = 0;
    int ended = 0;
};

class host_options_reader : public sdk::IOptionsReader {
public:
    explicit host_options_reader(host::platform::ini_file ini) : ini_(std::move(ini)) {}
    std::string ReadString(std::string_view s, std::string_view k, std::string_view d) override {
        return ini_.read_string(s, k, d);
    }
    bool ReadBoolean(std::string_view s, std::string_view k, bool d) override {
        if (!ini_.has_key(s, k)) {
            return d;
        }
        // A value that is no Boolean keeps the default.
        std::string const v = ini_.read_string(s, k, "");
        if (equal_no_case(v, "true") || v == "1") {
            return true;
        }
        return equal_no_case(v, "false") || v == "0" ? false : d;
    }
    int ReadInteger(std::string_view s, std::string_view k, int d) override {
        try {
            return ini_.has_key(s, k) ? std::stoi(ini_.read_string(s, k, "")) : d;
        } catch (std::exception const&) {
            return d;
        }
    }

private:
    host::platform::ini_file ini_;
};

class host_options_writer : public sdk::IOptionsWriter {
public:
    explicit host_options_writer(std::string path)
        : path_(std::move(path)), ini_(host::platform::ini_file::load(path_)) {}
    ~host_options_writer() override { (void)ini_.save(path_); }
    void EraseSection(std::string_view s) override { ini_.erase_section(s); }
    void WriteString(std::string_view s, std::string_view k, std::string_view v) override {
        ini_.write_string(s, k, v);
    }
    void WriteBoolean(std::string_view s, std::string_view k, bool v) override {
        ini_.write_string(s, k, v ? "True" : "False");
    }
    void WriteInteger(std::string_view s, std::string_view k, int v) override {
        ini_.write_string(s, k, std::to_string(v));
    }

private:
    std::string path_;
    host::platform::ini_file ini_;
};

class host_options : public sdk::IOptionsManager {
public:
    explicit host_options(std::string config) : config_(std::move(config)) {}
    std::shared_ptr<sdk::IOptionsReader> GetOptionsReader(std::string_view,
                                                          std::string_view) override {
        return std::make_shared<host_options_reader>(host::platform::ini_file::load(file()));
    }
    std::shared_ptr<sdk::IOptionsWriter> GetOptionsWriter(std::string_view) override {
        return std::make_shared<host_options_writer>(file());
    }

private:
    [[nodiscard]] std::string file() const { return config_ + "/Voltaic.ini"; }
    std::string config_;
};

class host_client : public sdk::IClient {
public:
    std::shared_ptr<sdk::IServerModule> GetServerModuleByName(std::string_view name) override {
        if (equal_no_case(name, "SCH")) {
            return schematic;
        }
        return module && equal_no_case(module->ModuleName(), name) ? module : nullptr;
    }
    bool StartServer(std::string_view) override { return false; }
    std::string GetDocumentKindFromDocumentPath(std::string_view) override { return "UNKNOWN"; }
    std::string SpecialFolder_ExportPreferences() override { return config + "/"; }
    std::string SpecialFolder_Registry() override { return config + "/registry"; }
    // The keys of earlier versions are listed in "<config>/PreviousVersions.ini", section
    // "PreviousVersions", one key per version index.
    std::string GetPrevSettings_SpecialKey_SoftwareAltiumAppDXP(int version) override {
        return host::platform::ini_file::load(config + "/PreviousVersions.ini")
            .read_string("PreviousVersions", std::to_string(version), "");
    }
    std::shared_ptr<sdk::IOptionsDialog> OptionsDialog() override { return options_dialog; }
    // Answers from "--open-files" in order ("cancel" cancels), then cancel; the dialog is
    // printed with its owner, which must be the main window while it shows.
    bool OpenFileDialog(std::string_view title, std::string_view filter,
                        std::string& file_name) override {
        std::cout << "dialog open: " << title << " [" << filter << "]"
                  << (owner == csMainWindow ? " owned by the main window" : "") << std::endl;
        if (open_files.empty()) {
            return false;
        }
        std::string const answer = open_files.front();
        open_files.pop_front();
        if (answer == "cancel") {
            return false;
        }
        file_name = fs::absolute(answer).lexically_normal().string();
        return true;
    }
    std::intptr_t MainWindowHandle() override { return csMainWindow; }
    std::intptr_t ApplicationOwnerHandle() override { return owner; }
    void SetApplicationOwnerHandle(std::intptr_t handle) override { owner = handle; }
    std::string PluginFolder(std::string_view) override { return plugin_folder; }
    void* LoadHostLibrary(std::string_view name) override {
        return name == "SimView.dll" ? &viewer_entries : nullptr;
    }
    void* FindHostEntry(void* library, std::string_view entry) override {
        if (library == &viewer_entries && entry == "SimViewAPI_GetChartCollectionByFilename") {
            return reinterpret_cast<void*>(&get_chart_collection);
        }
        return nullptr;
    }
    void BeginCursor(int) override {}
    void EndCursor() override {}
    std::shared_ptr<sdk::IProcessLauncher> ProcessLauncher() override { return launcher; }
    std::shared_ptr<sdk::IWorkspace> Workspace() override { return workspace; }
    std::shared_ptr<sdk::IStatusBar> StatusBar() override { return status; }
    std::shared_ptr<sdk::IMessageBoxes> MessageBoxes() override { return boxes; }
    std::shared_ptr<sdk::IOptionsManager> OptionsManager() override { return options; }
    std::shared_ptr<sdk::IOutputJob> OutputJob() override { return nullptr; }
    host::platform::main_dispatcher* MainThread() override { return &dispatcher; }

    static constexpr std::intptr_t csMainWindow = 1;
    host::platform::main_dispatcher dispatcher;
    std::string plugin_folder, config;
    std::deque<std::string> open_files;
    std::intptr_t owner = 0;
    std::shared_ptr<host::headless::options_dialog> options_dialog =
        std::make_shared<host::headless::options_dialog>();
    std::shared_ptr<sdk::IServerModule> module;
    std::shared_ptr<host::headless::sch_server> schematic =
        std::make_shared<host::headless::sch_server>();
    std::shared_ptr<sdk::IWorkspace> workspace;
    std::shared_ptr<host_status> status = std::make_shared<host_status>();
    std::shared_ptr<sdk::IMessageBoxes> boxes;
    std::shared_ptr<sdk::IOptionsManager> options;
    int viewer_entries = 0;
    std::shared_ptr<sdk::IProcessLauncher> launcher;
    // The loaded plug-in, whose output generator the host's output jobs run.
    void* loaded_library = nullptr;
    std::string loaded_library_name;
};

using plugin_factory = int (*)(std::shared_ptr<sdk::IClient> const*,
                               std::shared_ptr<sdk::IServerModule>*);

int usage(std::string const& why) {
    std::cerr << "lumenta_host: " << why
              << "\nusage: lumenta_host --plugin-folder DIR --config DIR [--project FILE] "
                 "[--answers yes,no,...] [--open-files FILE|cancel|...] [--preferences SCRIPT] "
                 "--command NAME [--params TEXT] [--log FILE]\n"
                 "       lumenta_host --project FILE --setup OUTPUT --controls FILE "
                 "[--answers yes,no,...]\n"
                 "       lumenta_host --plugin-folder DIR --config DIR [--project FILE] "
                 "[--command NAME ...] --generate OUTPUT [--netlist-module FILE]\n"
                 "       lumenta_host --statements TEXT\n"
                 "       lumenta_host --dump-schematic DESIGN [--plugin-folder DIR]\n"
                 "       lumenta_host --dump-schematic DOCUMENT.SchDoc\n";
    return 2;
}

// The answers of "--answers": false for an unknown word, which is left in bad.
bool read_answers(std::string const& list_text, std::deque<sdk::et_answer>& answers,
                  std::string& bad) {
    std::stringstream list(list_text);
    for (std::string a; std::getline(list, a, ',');) {
        if (equal_no_case(a, "yes")) {
            answers.push_back(sdk::et_answer::yes);
        } else if (equal_no_case(a, "no")) {
            answers.push_back(sdk::et_answer::no);
        } else if (equal_no_case(a, "ok")) {
            answers.push_back(sdk::et_answer::ok);
        } else if (equal_no_case(a, "cancel")) {
            answers.push_back(sdk::et_answer::cancel);
        } else {
            bad = a;
            return false;
        }
    }
    return true;
}

// What the dialog needs to know of the design, read from the project file: the nets (the
// reference net as "0") and the independent sources (prefix V or I). The pages keep only plot
// variables and sweep sources the design has. A design without nets counts as read with errors.
bool read_design(host::headless::project_file const& project,
                 lumenta::TXSpiceNetlistSettings& settings) {
    lumenta::TSortedNames sources;
    lumenta::TSortedNames nodes;
    auto add_node = [&](std::string const& net) {
        if (!net.empty()) {
            nodes.Add(equal_no_case(net, settings.SpiceOptions.ReferenceNode) ? "0" : net);
        }
    };
    for (auto const& document : project.documents) {
        for (auto const& component : document.components) {
            if (equal_no_case(component.prefix, "V") || equal_no_case(component.prefix, "I")) {
                sources.Add(component.designator);
            }
            for (auto const& pin : component.pins) {
                add_node(pin.net);
            }
        }
        for (auto const& net : document.nets) {
            add_node(net.name);
        }
    }
    bool const has_nets = !nodes.Empty();
    settings.SetState_NetlistInfo(-1, -1, 0, sources, {}, {}, nodes, {}, {}, {}, {});
    return has_nets;
}

// The set-up dialog of a netlist output, run by a control script; see the head of the file for
// what the exit codes mean.
int run_setup(std::map<std::string, std::string>& args) {
    for (char const* required : {"--project", "--controls"}) {
        if (args.count(required) == 0) {
            return usage(std::string("missing ") + required);
        }
    }
    std::deque<sdk::et_answer> answers;
    if (std::string bad; !read_answers(args["--answers"], answers, bad)) {
        return usage("bad answer: " + bad);
    }
    std::string const& project_path = args["--project"];
    host::headless::project_file project;
    try {
        project = host::headless::read_project_file(project_path);
    } catch (host::headless::project_error const& e) {
        std::cerr << "lumenta_host: " << e.what() << "\n";
        return 2;
    }
    auto const output =
        std::find_if(project.outputs.begin(), project.outputs.end(),
                     [&args](auto const& o) { return equal_no_case(o.name, args["--setup"]); });
    if (output == project.outputs.end()) {
        std::cerr << "lumenta_host: " << project_path << " has no output " << args["--setup"]
                  << "\n";
        return 2;
    }
    std::vector<std::string> script;
    {
        std::ifstream in(args["--controls"], std::ios::binary);
        if (!in) {
            std::cerr << "lumenta_host: cannot open the control script " << args["--controls"]
                      << "\n";
            return 2;
        }
        for (std::string line; std::getline(in, line);) {
            script.push_back(line);
        }
    }

    // The dialog's message boxes are the host's, answered from the list.
    auto client = std::make_shared<host_client>();
    client->boxes = std::make_shared<host_boxes>(std::move(answers));
    lumenta::SetHostClient(client);
    lumenta::ClearAnalysisPageRegistry();
    lumenta::RegisterStandardAnalysisPages();
    int code = 0;
    std::string text;
    {
        lumenta::TXSpiceNetlistSettings settings;
        settings.Import_FromParameters(output->parameters.empty() ? std::string()
                                                                  : output->parameters[0]);
        settings.NetlistInfoReader = [&project](lumenta::TXSpiceNetlistSettings& s) {
            return read_design(project, s);
        };
        auto form = lumenta::CreatePropertiesForm(settings);
        if (!form->PreProcess()) {
            std::cerr << "lumenta_host: the set-up dialog was not shown; nothing stored\n";
            code = 3;
        } else {
            form->SetState_Controls();
            for (std::size_t i = 0;
                 i < script.size() && form->ModalResult() == lumenta::et_modal_result::none; ++i) {
                std::string why;
                if (!form->RunControlScriptLine(script[i], why)) {
                    std::cerr << "lumenta_host: " << args["--controls"] << ":" << (i + 1) << ": "
                              << why << "; nothing stored\n";
                    code = 4;
                    break;
                }
            }
            if (code == 0 && form->ModalResult() == lumenta::et_modal_result::cancel) {
                std::cerr << "lumenta_host: the set-up dialog was cancelled; nothing stored\n";
                code = 3;
            } else if (code == 0 && form->ModalResult() != lumenta::et_modal_result::ok) {
                std::cerr << "lumenta_host: the control script ended with the set-up dialog "
                             "open; nothing stored\n";
                code = 5;
            } else if (code == 0) {
                form->GetState_Controls();
                settings.Export_ToParameters(text);
            }
        }
    }
    lumenta::ClearAnalysisPageRegistry();
    lumenta::SetHostClient(nullptr);
    if (code != 0) {
        return code;
    }
    try {
        host::headless::store_output_parameter(project_path, output->name, 1, text);
    } catch (host::headless::project_error const& e) {
        std::cerr << "lumenta_host: " << e.what() << "\n";
        return 6;
    }
    std::cout << "lumenta_host: the settings of " << output->name << " stored in " << project_path
              << "\n";
    return 0;
}

// The plug-in: in the plug-in folder, else beside this program's plug-ins.
std::string plugin_library(std::string const& folder) {
    fs::path const in_folder = fs::path(folder) / "libLUMENTA.so";
    std::error_code ec;
    if (fs::exists(in_folder, ec)) {
        return in_folder.string();
    }
    fs::path const self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / ".." / ".." / "plugins" / "libLUMENTA.so")
        .lexically_normal()
        .string();
}

using output_generator_entry = int (*)(std::shared_ptr<lumenta::TOutputGenerator>*);

// Runs the netlist output of the focused project through the output generator entry of the
// library; see the head of the file for the exit codes.
int generate(host_client& client, void* library, std::string const& library_name,
             std::string const& output) {
    auto const entry =
        reinterpret_cast<output_generator_entry>(dlsym(library, "GetOutputGenerator_Plugin"));
    if (!entry) {
        std::cerr << "lumenta_host: " << library_name << " has no GetOutputGenerator_Plugin\n";
        return 2;
    }
    auto const project = client.workspace->DM_FocusedProject();
    if (!project || !project->DM_HasOutputGenerator(output)) {
        std::cerr << "lumenta_host: the project has no output " << output << "\n";
        return 2;
    }
    std::string stored;
    for (auto const& p : project->DM_OutputGeneratorParameters(output)) {
        if (equal_no_case(p.name, "OutputConfigurationParameter1")) {
            stored = p.value;
        }
    }
    std::shared_ptr<lumenta::TOutputGenerator> generator;
    if (entry(&generator) != 0 || !generator || !generator->CreateOutputSettings) {
        std::cerr << "lumenta_host: " << library_name << " made no output generator\n";
        return 7;
    }
    generator->Project = project;
    auto settings = generator->CreateOutputSettings(generator);
    if (!settings) {
        std::cerr << "lumenta_host: the output " << output << " made no settings\n";
        return 7;
    }
    settings->Import_FromParameters(stored);
    if (!generator->RunGenerator(*settings)) {
        std::cerr << "lumenta_host: the output " << output << " failed\n";
        return 7;
    }
    return 0;
}

// The host processes a plug-in sends: opening a project, saving documents and running an
// output job of the focused project ("Action=Run" then runs the simulation on the written
// netlist through the plug-in's "RunSimulator"). Other processes are not served (result -1).
class host_launcher : public sdk::IProcessLauncher {
public:
    explicit host_launcher(host_client& client) : client_(client) {}
    int SendMessage(std::string_view process, std::string_view parameters) override {
        lumenta::TParameterList const params(parameters);
        auto const value = [&params](char const* name) {
            return params.GetString(name).value_or("");
        };
        if (equal_no_case(process, "WorkspaceManager:OpenObject")) {
            auto ws = std::dynamic_pointer_cast<host_workspace>(client_.workspace);
            if (equal_no_case(value("ObjectKind"), "Project") && ws) {
                return ws->open_project(value("FileName")) ? 0 : 1;
            }
            return -1;
        }
        if (equal_no_case(process, "WorkspaceManager:SaveObject")) {
            // This host keeps no unsaved changes: what a plug-in changes is saved when it
            // saves it.
            return 0;
        }
        if (equal_no_case(process, "WorkspaceManager:GenerateReport")) {
            return generate_report(value("Kind"), equal_no_case(value("Action"), "Run"));
        }
        return -1;
    }
    void PostMessage(std::string_view process, std::string_view parameters) override {
        (void)SendMessage(process, parameters);
    }

private:
    int generate_report(std::string const& output, bool run) {
        if (!client_.loaded_library) {
            return 2;
        }
        int const code =
            generate(client_, client_.loaded_library, client_.loaded_library_name, output);
        if (code != 0 || !run) {
            return code;
        }
        auto const project = client_.workspace->DM_FocusedProject();
        auto launcher = client_.module ? client_.module->CommandLauncher() : nullptr;
        if (!project || !launcher) {
            return 2;
        }
        std::string const netlist =
            (fs::path(project->DM_GetOutputPath()) / fs::path(project->DM_ProjectFullPath()).stem())
                .string() +
            ".nti";
        lumenta::TParameterList run_parameters;
        run_parameters.SetString("File1", netlist);
        return launcher->LaunchCommand("RunSimulator", run_parameters.Text()) ? 0 : 1;
    }

    host_client& client_;
};

// After "RegRun": 0 when no batch started (no entries) or the batch ended (its status file
// holds "DONE"); 9 when a batch started (its log exists) and stopped before its end.
int batch_outcome(std::string const& parameters) {
    std::string const list = lumenta::TParameterList(parameters).GetString("RegInput").value_or("");
    if (list.empty()) {
        return 0;
    }
    fs::path const log = fs::path(list).replace_extension(".log");
    fs::path const status = fs::path(list).replace_extension(".status");
    std::error_code ec;
    if (!fs::exists(log, ec)) {
        return 0;
    }
    std::ifstream in(status, std::ios::binary);
    std::string word;
    std::getline(in, word);
    if (word == "DONE\r" || word == "DONE") {
        return 0;
    }
    std::cerr << "lumenta_host: the batch " << list << " stopped before its end\n";
    return 9;
}

// Reads back a schematic document this host saved, or draws a design into a new schematic,
// and prints the document's dump.
int dump_schematic(std::map<std::string, std::string>& args) {
    std::string const& path = args["--dump-schematic"];
    if (equal_no_case(fs::path(path).extension().string(), ".SchDoc")) {
        try {
            host::headless::sch_server server;
            std::cout << server.LoadDocument(path)->dump() << std::flush;
            return 0;
        } catch (host::headless::sch_file_error const& e) {
            std::cerr << "lumenta_host: " << e.what() << "\n";
            return 2;
        }
    }
    auto client = std::make_shared<host_client>();
    client->plugin_folder = args["--plugin-folder"];
    client->boxes = std::make_shared<host_boxes>(std::deque<sdk::et_answer>{}, std::cerr);
    lumenta::SetHostClient(client);
    int code = 0;
    // The model step writes subcircuit files beside the schematic: here into a folder of this
    // run that goes again, so that a dump changes no file.
    std::error_code ec;
    fs::path const models =
        fs::temp_directory_path(ec) / ("lumenta_host_models_" + std::to_string(::getpid()));
    try {
        auto const design = lumenta::LoadSchematic(path);
        std::string const name = fs::path(path).replace_extension(".SchDoc").filename().string();
        auto document = client->schematic->NewDocument(name);
        fs::create_directories(models, ec);
        lumenta::TSchSimImporter importer((models / name).string());
        std::vector<std::string> plot_variables;
        lumenta::ImportWires(*document, design);
        lumenta::ImportComponents(
            *document, design,
            [&importer](sdk::ISch_Component& component, lumenta::TXMLComponentType const& element,
                        std::vector<std::string>& plots) {
                std::string value;
                importer.CreateSimModel(component, element, value, plots);
            },
            plot_variables);
        lumenta::ImportSheetParameters(*document, design);
        lumenta::PlaceTitleTexts(*document, design);
        lumenta::PlaceLogo(*document);
        lumenta::FitSheetToDrawing(*document);
        lumenta::AlignToGrid(*document);
        lumenta::JoinWiresToPins(*document);
        std::cout << document->dump() << std::flush;
    } catch (lumenta::design_file_error const& e) {
        std::cerr << "lumenta_host: " << e.what() << "\n";
        code = 2;
    }
    fs::remove_all(models, ec);
    lumenta::SetHostClient(nullptr);
    return code;
}

} // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string const a = argv[i];
        if (a.rfind("--", 0) != 0 || i + 1 >= argc) {
            return usage("bad argument: " + a);
        }
        static char const* const known[] = {
            "--plugin-folder",  "--config",   "--project",        "--answers",     "--command",
            "--params",         "--log",      "--statements",     "--setup",       "--controls",
            "--dump-schematic", "--generate", "--netlist-module", "--preferences", "--open-files"};
        if (std::find(std::begin(known), std::end(known), a) == std::end(known)) {
            return usage("unknown option: " + a);
        }
        args[a] = argv[++i];
    }
    if (args.count("--statements") != 0) {
        // The signal, options and analysis blocks of a stored settings text, as the top-level
        // netlist holds them (CR LF lines).
        lumenta::TXSpiceNetlistSettings settings;
        settings.Import_FromParameters(args["--statements"]);
        std::cout << settings.GetState_StatementBlocks(settings.GetState_SignalsText())
                  << std::flush;
        return 0;
    }
    if (args.count("--setup") != 0) {
        return run_setup(args);
    }
    if (args.count("--dump-schematic") != 0) {
        return dump_schematic(args);
    }
    for (char const* required : {"--plugin-folder", "--config"}) {
        if (args.count(required) == 0) {
            return usage(std::string("missing ") + required);
        }
    }
    if (args.count("--command") == 0 && args.count("--generate") == 0 &&
        args.count("--preferences") == 0) {
        return usage("missing --command");
    }
    if (args.count("--netlist-module") != 0 && args.count("--generate") == 0) {
        return usage("--netlist-module without --generate");
    }
    std::deque<sdk::et_answer> answers;
    if (std::string bad; !read_answers(args["--answers"], answers, bad)) {
        return usage("bad answer: " + bad);
    }
    auto client = std::make_shared<host_client>();
    client->plugin_folder = args["--plugin-folder"];
    client->config = args["--config"];
    try {
        std::shared_ptr<host_project> project;
        if (args.count("--project") != 0) {
            project = std::make_shared<host_project>(
                host::headless::read_project_file(args["--project"]), client->schematic);
            project->load_schematics();
        }
        client->workspace =
            std::make_shared<host_workspace>(project, args["--log"], client->schematic);
    } catch (host::headless::project_error const& e) {
        std::cerr << "lumenta_host: " << e.what() << "\n";
        return 2;
    } catch (host::headless::sch_file_error const& e) {
        std::cerr << "lumenta_host: " << e.what() << "\n";
        return 2;
    }
    client->boxes = std::make_shared<host_boxes>(std::move(answers));
    client->options = std::make_shared<host_options>(client->config);
    std::string preferences_script;
    if (args.count("--preferences") != 0) {
        std::ifstream in(args["--preferences"], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in) {
            std::cerr << "lumenta_host: cannot open the preferences script "
                      << args["--preferences"] << "\n";
            return 2;
        }
        preferences_script = text.str();
    }
    if (args.count("--open-files") != 0) {
        std::string const& list = args["--open-files"];
        for (std::size_t begin = 0; begin <= list.size();) {
            std::size_t const end = std::min(list.find('|', begin), list.size());
            client->open_files.push_back(list.substr(begin, end - begin));
            begin = end + 1;
        }
    }

    std::string const library = plugin_library(client->plugin_folder);
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::cerr << "lumenta_host: cannot load " << library << ": " << dlerror() << "\n";
        return 2;
    }
    auto factory = reinterpret_cast<plugin_factory>(dlsym(handle, "PluginFactory"));
    int code = 2;
    if (!factory) {
        std::cerr << "lumenta_host: " << library << " has no PluginFactory\n";
    } else {
        std::shared_ptr<sdk::IClient> const as_client = client;
        std::shared_ptr<sdk::IServerModule> module;
        if (factory(&as_client, &module) != 0 || !module) {
            std::cerr << "lumenta_host: the plug-in's factory failed\n";
        } else {
            client->module = module;
            client->loaded_library = handle;
            client->loaded_library_name = library;
            client->launcher = std::make_shared<host_launcher>(*client);
            code = 0;
            module->RegisterOptionsPage();
            if (args.count("--preferences") != 0) {
                try {
                    client->options_dialog->run(preferences_script, client->config, std::cout);
                } catch (host::headless::options_script_error const& e) {
                    std::cerr << "lumenta_host: " << args["--preferences"] << ": " << e.what()
                              << "\n";
                    code = 4;
                } catch (host::headless::options_operation_error const& e) {
                    std::cerr << "lumenta_host: " << args["--preferences"] << ": " << e.what()
                              << "\n";
                    code = 8;
                }
            }
            if (code == 0 && args.count("--command") != 0) {
                auto launcher = module->CommandLauncher();
                code = launcher && launcher->LaunchCommand(args["--command"], args["--params"]) ? 0
                                                                                                : 1;
                if (code == 1) {
                    std::cerr << "lumenta_host: no command " << args["--command"] << "\n";
                }
            }
            if (code == 0 && (glFailedSaves > 0 || client->schematic->failed_saves() > 0)) {
                code = 6;
            }
            // A run the command started ends with its finalisation, and what the plug-in
            // queued after it (a batch's next entry) runs too; the host serves the plug-in's
            // threads until nothing is left.
            while (client->status->begun > client->status->ended ||
                   client->dispatcher.queued() > 0) {
                client->dispatcher.run_for(std::chrono::milliseconds(20));
            }
            if (code == 0 && equal_no_case(args["--command"], "RegRun")) {
                code = batch_outcome(args["--params"]);
            }
            if (code == 0 && args.count("--generate") != 0) {
                std::string netlist_library = library;
                void* netlist_module = handle;
                if (args.count("--netlist-module") != 0) {
                    netlist_library = args["--netlist-module"];
                    netlist_module = dlopen(netlist_library.c_str(), RTLD_NOW | RTLD_LOCAL);
                }
                if (!netlist_module) {
                    std::cerr << "lumenta_host: cannot load " << netlist_library << ": "
                              << dlerror() << "\n";
                    code = 2;
                } else {
                    code = generate(*client, netlist_module, netlist_library, args["--generate"]);
                }
            }
            client->options_dialog->clear();
            module->ModuleShutdown();
            client->module.reset();
            module.reset();
        }
    }
    client->launcher.reset();
    client->workspace.reset();
    glCharts.clear();
    // The plug-in stays loaded: objects it made may still be released by the host's statics.
    return code;
}
