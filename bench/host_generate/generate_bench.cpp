// The netlist generator's run (both passes and the copy of the models) over a synthetic
// compiled project: resistors, capacitors and sources on a ladder of nets, a tenth of the
// components subcircuit calls into a 5 MB library. Argument: the number of components (10^3
// and 10^4 show how the time grows). Each run's circuit netlist is checked: one line per
// component and one copied definition per called subcircuit, or the run reports an error.
#include <lumenta/netlist/netlist_generator.h>

#include <host/sdk/client.h>
#include <host/sdk/design_model.h>
#include <host/sdk/output_job.h>
#include <host/sdk/ui.h>
#include <host/sdk/workspace.h>
#include <lumenta/host_client.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace sdk = host::sdk;
using item_list = std::vector<std::shared_ptr<sdk::INetItem>>;

constexpr int csSubcircuits = 1000;
constexpr int csLinesPerSubcircuit = 117;

// The design model in miniature: pins on nets, two-pin parts with one simulation model.
class bench_pin : public sdk::INetItem {
public:
    std::string DM_PinNumber() const override { return number; }
    std::shared_ptr<sdk::INet> DM_OwnerNet() const override { return net; }
    int DM_PartID() const override { return 1; }
    std::string DM_PhysicalPartDesignator() const override { return designator; }

    std::string number;
    std::string designator;
    std::shared_ptr<sdk::INet> net;
};

class bench_label : public sdk::INetItem {
public:
    std::string DM_PinNumber() const override { return {}; }
    std::shared_ptr<sdk::INet> DM_OwnerNet() const override { return nullptr; }
    std::string DM_Id() const override { return text; }
    std::string text;
};

class bench_net : public sdk::INet {
public:
    std::string DM_NetName() const override { return name; }
    bool DM_IsPower() const override { return false; }
    item_list DM_NetLabels() const override { return {label}; }
    item_list DM_Pins() const override {
        item_list out;
        out.reserve(pins.size());
        for (auto const& pin : pins) {
            out.push_back(pin.lock());
        }
        return out;
    }
    int DM_NetNumber() const override { return number; }

    std::string name;
    int number = 0;
    std::shared_ptr<bench_label> label = std::make_shared<bench_label>();
    // Weak: the pins hold their net.
    std::vector<std::weak_ptr<sdk::INetItem>> pins;
};

class bench_model : public sdk::IComponentImplementation {
public:
    std::vector<sdk::TParameter> DM_Parameters() const override { return parameters; }
    std::string DM_ModelType() const override { return "SIM"; }
    std::string DM_ModelName() const override { return name; }
    std::string DM_PortMap() const override { return "(1:1)(2:2)"; }
    bool DM_IsCurrent() const override { return true; }
    std::shared_ptr<sdk::IPart> DM_Part() const override { return part.lock(); }
    std::string DM_DatafileFullPath(int, std::string_view, std::string_view,
                                    std::string& found_in) const override {
        found_in = library.empty() ? "" : "bench library";
        return library;
    }

    std::string name;
    std::string library;
    std::vector<sdk::TParameter> parameters;
    // Weak: the part holds its model.
    std::weak_ptr<sdk::IPart> part;
};

class bench_part : public sdk::IPart {
public:
    std::vector<sdk::TParameter> DM_Parameters() const override { return parameters; }
    std::string DM_PhysicalDesignator() const override { return designator; }
    item_list DM_Pins() const override { return pins; }
    std::string DM_FullPhysicalDesignator() const override { return designator; }
    std::vector<std::shared_ptr<sdk::IComponentImplementation>>
    DM_Implementations() const override {
        return {model};
    }
    int DM_PartID() const override { return 1; }

    std::string designator;
    std::vector<sdk::TParameter> parameters;
    std::shared_ptr<bench_model> model;
    item_list pins;
};

class bench_component : public sdk::IComponent {
public:
    std::string DM_PhysicalDesignator() const override { return part->designator; }
    std::vector<std::shared_ptr<sdk::IPart>> DM_SubParts() const override { return {part}; }
    std::shared_ptr<sdk::IComponentImplementation>
    DM_CurrentImplementation(std::string const& model_kind) const override {
        return model_kind == "SIM" ? part->model : nullptr;
    }
    item_list DM_Pins() const override { return part->pins; }

    std::shared_ptr<bench_part> part;
};

class bench_document : public sdk::IDocument {
public:
    std::string DM_FullPath() const override { return path; }
    std::string DM_FileName() const override { return fs::path(path).filename().string(); }
    std::vector<std::shared_ptr<sdk::IComponent>> DM_Components() const override {
        return {components.begin(), components.end()};
    }
    int DM_NetCount() const override { return static_cast<int>(nets.size()); }

    std::string path;
    std::vector<std::shared_ptr<bench_component>> components;
    std::vector<std::shared_ptr<bench_net>> nets;
};

class bench_project : public sdk::IProject {
public:
    std::string DM_ProjectFullPath() const override { return path; }
    std::string DM_GetOutputPath() const override { return output_path; }
    std::vector<std::string> DM_LogicalDocumentPaths() const override { return {}; }
    void DM_AddGeneratedDocument(std::string_view) override {}
    std::string DM_ProjectFileName() const override { return fs::path(path).filename().string(); }
    std::vector<std::shared_ptr<sdk::IDocument>> DM_PhysicalDocuments() const override {
        return {document};
    }
    std::shared_ptr<sdk::IDocument> DM_DesignLevelDocument() const override { return document; }

    std::string path;
    std::string output_path;
    std::shared_ptr<bench_document> document = std::make_shared<bench_document>();
};

// The host: message boxes answer ok, the messages panel counts what it is given.
class bench_boxes : public sdk::IMessageBoxes {
public:
    sdk::et_answer ShowMessage(sdk::et_message_box, std::string_view, std::string_view) override {
        ++shown;
        return sdk::et_answer::ok;
    }
    int shown = 0;
};

class bench_messages : public sdk::IDXPMessagesManager {
public:
    void AddMessage(sdk::TMessageRecord const& message) override {
        added.push_back(message.message_class + " " + message.text);
    }
    void ClearMessages() override { added.clear(); }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    std::vector<std::string> added;
};

class bench_workspace : public sdk::IWorkspace {
public:
    std::shared_ptr<sdk::IProject> DM_FocusedProject() override { return nullptr; }
    std::shared_ptr<sdk::IDXPMessagesManager> DM_MessagesManager() override { return messages; }
    std::shared_ptr<sdk::IServerDocument> GetDocumentByPath(std::string_view) override {
        return nullptr;
    }
    std::shared_ptr<sdk::IServerDocument> OpenDocument(std::string_view,
                                                       std::string_view) override {
        return nullptr;
    }
    bool ShowDocument(std::shared_ptr<sdk::IServerDocument> const&) override { return false; }
    void CloseDocument(std::shared_ptr<sdk::IServerDocument> const&) override {}
    std::shared_ptr<bench_messages> messages = std::make_shared<bench_messages>();
};

class bench_client : public sdk::IClient {
public:
    std::shared_ptr<sdk::IServerModule> GetServerModuleByName(std::string_view) override {
        return nullptr;
    }
    bool StartServer(std::string_view) override { return false; }
    std::string GetDocumentKindFromDocumentPath(std::string_view) override { return "UNKNOWN"; }
    std::string SpecialFolder_ExportPreferences() override { return {}; }
    std::string PluginFolder(std::string_view) override { return {}; }
    void* LoadHostLibrary(std::string_view) override { return nullptr; }
    void* FindHostEntry(void*, std::string_view) override { return nullptr; }
    void BeginCursor(int) override {}
    void EndCursor() override {}
    std::shared_ptr<sdk::IProcessLauncher> ProcessLauncher() override { return nullptr; }
    std::shared_ptr<sdk::IWorkspace> Workspace() override { return workspace; }
    std::shared_ptr<sdk::IStatusBar> StatusBar() override { return nullptr; }
    std::shared_ptr<sdk::IMessageBoxes> MessageBoxes() override { return boxes; }
    std::shared_ptr<sdk::IOptionsManager> OptionsManager() override { return nullptr; }
    std::shared_ptr<sdk::IOutputJob> OutputJob() override { return nullptr; }

    std::shared_ptr<bench_workspace> workspace = std::make_shared<bench_workspace>();
    std::shared_ptr<bench_boxes> boxes = std::make_shared<bench_boxes>();
};

// The project's folder with the library; removed with everything generated into it.
class bench_folder {
public:
    bench_folder()
        : dir(fs::temp_directory_path() / ("host_generate_bench_" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream out(library(), std::ios::binary);
        for (int s = 0; s < csSubcircuits; ++s) {
            out << ".SUBCKT SUB" << s << " in out\r\n";
            for (int line = 0; line < csLinesPerSubcircuit - 2; ++line) {
                out << "R" << line << " in n" << line << " 1k ; one resistor of the ladder\r\n";
            }
            out << ".ENDS\r\n";
        }
    }
    ~bench_folder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    bench_folder(bench_folder const&) = delete;
    bench_folder& operator=(bench_folder const&) = delete;

    [[nodiscard]] std::string library() const { return (dir / "bench.lib").string(); }

    fs::path dir;
};

// A two-pin component between the nets; its model copied from the library when it has one.
std::shared_ptr<bench_component>
two_pin(std::string designator, std::string prefix, std::string const& netlist_template,
        std::string model_name, std::string library, std::vector<sdk::TParameter> parameters,
        std::shared_ptr<bench_net> const& net1, std::shared_ptr<bench_net> const& net2) {
    auto part = std::make_shared<bench_part>();
    part->designator = std::move(designator);
    part->parameters = std::move(parameters);
    part->model = std::make_shared<bench_model>();
    part->model->name = std::move(model_name);
    part->model->library = std::move(library);
    part->model->parameters = {{"Spice Prefix", std::move(prefix)}, {"Netlist", netlist_template}};
    part->model->part = part;
    int number = 1;
    for (auto const& net : {net1, net2}) {
        auto pin = std::make_shared<bench_pin>();
        pin->number = std::to_string(number++);
        pin->designator = part->designator;
        pin->net = net;
        net->pins.push_back(pin);
        part->pins.push_back(pin);
    }
    auto component = std::make_shared<bench_component>();
    component->part = part;
    return component;
}

// The ladder: component i between net i mod M and net i+1 mod M (net 0 the ground), M half the
// number of components; every tenth component calls a subcircuit, the others cycle R, C, V.
void draw(bench_project& project, int components, std::string const& library) {
    int const nets = components / 2;
    auto& document = *project.document;
    for (int n = 0; n < nets; ++n) {
        auto net = std::make_shared<bench_net>();
        net->name = n == 0 ? "GND" : "N" + std::to_string(n);
        net->number = n + 1;
        net->label->text = net->name;
        document.nets.push_back(net);
    }
    std::string const line = "@DESIGNATOR %1 %2 @VALUE";
    std::string const call = "@DESIGNATOR %1 %2 @MODEL";
    int calls = 0;
    for (int i = 0; i < components; ++i) {
        auto const& a = document.nets[static_cast<std::size_t>(i % nets)];
        auto const& b = document.nets[static_cast<std::size_t>((i + 1) % nets)];
        std::string const number = std::to_string(i + 1);
        if (i % 10 == 9) {
            std::string const sub = "SUB" + std::to_string(calls++ % csSubcircuits);
            document.components.push_back(two_pin("U" + number, "X", call, sub, library, {}, a, b));
        } else if (i % 3 == 0) {
            document.components.push_back(
                two_pin("R" + number, "R", line, "RESISTOR", "", {{"VALUE", "1k"}}, a, b));
        } else if (i % 3 == 1) {
            document.components.push_back(
                two_pin("C" + number, "C", line, "CAP", "", {{"VALUE", "1n"}}, a, b));
        } else {
            document.components.push_back(
                two_pin("V" + number, "V", line, "VSRC", "", {{"VALUE", "DC 1"}}, a, b));
        }
    }
}

std::string read_file(fs::path const& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What is wrong with the circuit netlist, or empty: the component lines between
// "*Schematic Netlist:" and the next empty line, one per component, the subcircuit calls among
// them, and one copied definition per subcircuit called.
std::string check_netlist(std::string const& text, int components, int subcircuits) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    auto const start = std::find(lines.begin(), lines.end(), "*Schematic Netlist:");
    if (start == lines.end()) {
        return "no \"*Schematic Netlist:\" block";
    }
    auto const end = std::find(start, lines.end(), "");
    int calls = 0;
    for (auto l = start + 1; l != end; ++l) {
        calls += l->rfind("XU", 0) == 0 ? 1 : 0;
    }
    int definitions = 0;
    for (auto l = end; l != lines.end(); ++l) {
        definitions += l->rfind(".SUBCKT SUB", 0) == 0 ? 1 : 0;
    }
    std::ostringstream wrong;
    if (end - start - 1 != components) {
        wrong << (end - start - 1) << " component lines, not " << components << "; ";
    }
    if (calls != components / 10) {
        wrong << calls << " subcircuit calls, not " << components / 10 << "; ";
    }
    if (definitions != subcircuits) {
        wrong << definitions << " subcircuit definitions, not " << subcircuits;
    }
    return wrong.str();
}

void BM_Generate(benchmark::State& state) {
    int const components = static_cast<int>(state.range(0));
    int const subcircuits = std::min(components / 10, csSubcircuits);
    bench_folder folder;
    auto client = std::make_shared<bench_client>();
    lumenta::SetHostClient(client);
    auto project = std::make_shared<bench_project>();
    project->path = (folder.dir / "ladder.PrjPcb").string();
    project->output_path = (folder.dir / "out").string();
    project->document->path = (folder.dir / "ladder.SchDoc").string();
    draw(*project, components, folder.library());
    lumenta::TXSpiceNetlistSettings settings;
    settings.Import_FromParameters("Record=XSpiceNetlistView|TRAN_StopTime=0.005|Variable0=N1");
    settings.SimIncludeLibs.clear();

    bool status = true;
    for (auto _ : state) {
        lumenta::TXSpiceNetlistGenerator generator(settings, project);
        generator.Generate();
        status = status && generator.OutputStatus;
    }
    std::string const netlist = read_file(folder.dir / "out" / "ladder.nti");
    std::string const wrong = check_netlist(netlist, components, subcircuits);
    auto const& messages = client->workspace->messages->added;
    if (!status || !wrong.empty() || client->boxes->shown > 0) {
        state.SkipWithError(("the generator failed: " + wrong +
                             (messages.empty() ? std::string() : " first message: " + messages[0]))
                                .c_str());
    }
    state.counters["nti_bytes"] = static_cast<double>(netlist.size());
    state.counters["library_bytes"] = static_cast<double>(fs::file_size(folder.library()));
    lumenta::SetHostClient(nullptr);
}

double minimum(std::vector<double> const& v) {
    return *std::min_element(v.begin(), v.end());
}

} // namespace

BENCHMARK(BM_Generate)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
