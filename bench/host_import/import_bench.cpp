// The import of a design of N components (two pins, a label and a path shape each; a resistor
// model) and 10 N wires: the project, the drawn schematic with the models, the netlist
// output's settings and the saves, then the compile of the schematic's nets. The dump of the
// imported schematic must be the same on every run.
#include <host/headless/sch_server.h>
#include <host/sdk/client.h>
#include <host/sdk/ui.h>
#include <host/sdk/workspace.h>
#include <lumenta/design_import.h>
#include <lumenta/host_client.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace sdk = host::sdk;

class document : public sdk::IServerDocument {
public:
    explicit document(std::string kind) : kind_(std::move(kind)) {}
    std::string FileName() const override { return file_; }
    std::string Kind() const override { return kind_; }
    bool Modified() const override { return false; }
    void SetFileName(std::string_view p) override { file_ = p; }
    bool DoFileSave(std::string_view) override {
        std::ofstream(file_) << "project\n";
        return true;
    }

private:
    std::string kind_;
    std::string file_;
};

class project : public sdk::IProject {
public:
    std::string DM_ProjectFullPath() const override { return path; }
    std::string DM_GetOutputPath() const override { return {}; }
    std::vector<std::string> DM_LogicalDocumentPaths() const override { return sources; }
    void DM_AddGeneratedDocument(std::string_view) override {}
    void DM_AddSourceDocument(std::string_view p) override { sources.emplace_back(p); }
    std::string path;
    std::vector<std::string> sources;
};

class workspace : public sdk::IWorkspace {
public:
    std::shared_ptr<sdk::IProject> DM_FocusedProject() override { return the_project; }
    std::shared_ptr<sdk::IDXPMessagesManager> DM_MessagesManager() override { return nullptr; }
    std::shared_ptr<sdk::IServerDocument> GetDocumentByPath(std::string_view) override {
        return nullptr;
    }
    std::shared_ptr<sdk::IServerDocument> OpenDocument(std::string_view,
                                                       std::string_view) override {
        return nullptr;
    }
    bool ShowDocument(std::shared_ptr<sdk::IServerDocument> const&) override { return true; }
    void CloseDocument(std::shared_ptr<sdk::IServerDocument> const&) override {}
    std::shared_ptr<sdk::IServerDocument> OpenNewDocument(std::string_view kind, std::string_view,
                                                          std::string_view, bool) override {
        project_document = std::make_shared<document>(std::string(kind));
        return project_document;
    }
    std::shared_ptr<sdk::IProject> DM_GetProjectFromPath(std::string_view p) override {
        the_project = std::make_shared<project>();
        the_project->path = std::string(p);
        return the_project;
    }
    std::shared_ptr<document> project_document;
    std::shared_ptr<project> the_project;
};

class client : public sdk::IClient {
public:
    std::shared_ptr<sdk::IServerModule> GetServerModuleByName(std::string_view name) override {
        return name == "SCH" ? server : nullptr;
    }
    bool StartServer(std::string_view name) override { return name == "SCH"; }
    std::string GetDocumentKindFromDocumentPath(std::string_view) override { return "UNKNOWN"; }
    std::string SpecialFolder_ExportPreferences() override { return {}; }
    std::string PluginFolder(std::string_view) override { return {}; }
    void* LoadHostLibrary(std::string_view) override { return nullptr; }
    void* FindHostEntry(void*, std::string_view) override { return nullptr; }
    void BeginCursor(int) override {}
    void EndCursor() override {}
    std::shared_ptr<sdk::IProcessLauncher> ProcessLauncher() override { return nullptr; }
    std::shared_ptr<sdk::IWorkspace> Workspace() override { return space; }
    std::shared_ptr<sdk::IStatusBar> StatusBar() override { return nullptr; }
    std::shared_ptr<sdk::IMessageBoxes> MessageBoxes() override { return nullptr; }
    std::shared_ptr<sdk::IOptionsManager> OptionsManager() override { return nullptr; }
    std::shared_ptr<sdk::IOutputJob> OutputJob() override { return nullptr; }
    std::shared_ptr<host::headless::sch_server> server =
        std::make_shared<host::headless::sch_server>();
    std::shared_ptr<workspace> space = std::make_shared<workspace>();
};

// Components in a row of columns, each with its wires running off its two pins.
std::string design(int components) {
    std::string xml = "<schematic><circuit><text id=\"T_123456\">Export Tool Version 2 "
                      "E1.30-X1.55</text>";
    for (int i = 0; i < components; ++i) {
        int const x = 40 * (i % 100);
        int const y = 40 * (i / 100);
        std::string const name = "R" + std::to_string(i + 1);
        xml += "<component type=\"" + name + "\" typeid=\"1\" position=\"" + std::to_string(x) +
               "," + std::to_string(y) +
               "\"><image><pin text=\"1\" position=\"0,0\" length=\"1\" dir=\"0\"/>"
               "<pin text=\"2\" position=\"10,0\" length=\"1\" dir=\"2\"/>"
               "<shape type=\"path\" d=\"M0,0L10,0,10,5,0,0\"/><label text=\"" +
               name +
               "\" position=\"2,-3\"/></image><parameter idx=\"0\" value=\"1k\"/>"
               "</component>";
        for (int w = 0; w < 10; ++w) {
            int const yw = -y + w;
            xml += "<wire points=\"" + std::to_string(x - 1) + "," + std::to_string(yw) + "," +
                   std::to_string(x + 11) + "," + std::to_string(yw) + "\"/>";
        }
    }
    return xml + "</circuit></schematic>";
}

void BM_ImportDesign(benchmark::State& state) {
    int const components = static_cast<int>(state.range(0));
    fs::path const folder =
        fs::temp_directory_path() / ("host_import_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::string const file = (folder / "big.LMQ").string();
    std::ofstream(file) << design(components);
    std::string first_dump;
    std::size_t nets = 0;
    for (auto _ : state) {
        auto host = std::make_shared<client>();
        lumenta::SetHostClient(host);
        lumenta::ImportDesign(file, true, true);
        auto const& drawn = host->server->current();
        if (!drawn) {
            state.SkipWithError("no schematic was made");
            break;
        }
        nets = drawn->compile().size();
        state.PauseTiming();
        std::string const dump = drawn->dump();
        if (first_dump.empty()) {
            first_dump = dump;
        } else if (dump != first_dump) {
            state.SkipWithError("the dump differs between runs");
        }
        lumenta::SetHostClient(nullptr);
        state.ResumeTiming();
    }
    state.counters["nets"] = static_cast<double>(nets);
    state.counters["dump_bytes"] = static_cast<double>(first_dump.size());
    fs::remove_all(folder);
}
BENCHMARK(BM_ImportDesign)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
