// The schematic builder over the headless host's schematic server: the input is a design file.
// A file is either refused with a design_file_error or drawn by every step (a component that
// fails is reported and skipped), its simulation set-up transferred, and the document's dump
// and nets written; nothing else may escape.
#include <host/headless/sch_server.h>
#include <host/sdk/client.h>
#include <lumenta/errors.h>
#include <lumenta/host_client.h>
#include <lumenta/sch_builder.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace sdk = host::sdk;

// The schematic server and nothing else: message boxes answer by default.
class fuzz_client : public sdk::IClient {
public:
    std::shared_ptr<sdk::IServerModule> GetServerModuleByName(std::string_view name) override {
        return name == "SCH" ? server : nullptr;
    }
    bool StartServer(std::string_view) override { return false; }
    std::string GetDocumentKindFromDocumentPath(std::string_view) override { return "UNKNOWN"; }
    std::string SpecialFolder_ExportPreferences() override { return {}; }
    std::string PluginFolder(std::string_view) override { return "/plugins"; }
    void* LoadHostLibrary(std::string_view) override { return nullptr; }
    void* FindHostEntry(void*, std::string_view) override { return nullptr; }
    void BeginCursor(int) override {}
    void EndCursor() override {}
    std::shared_ptr<sdk::IProcessLauncher> ProcessLauncher() override { return nullptr; }
    std::shared_ptr<sdk::IWorkspace> Workspace() override { return nullptr; }
    std::shared_ptr<sdk::IStatusBar> StatusBar() override { return nullptr; }
    std::shared_ptr<sdk::IMessageBoxes> MessageBoxes() override { return nullptr; }
    std::shared_ptr<sdk::IOptionsManager> OptionsManager() override { return nullptr; }
    std::shared_ptr<sdk::IOutputJob> OutputJob() override { return nullptr; }

    std::shared_ptr<host::headless::sch_server> server;
};

std::size_t sink = 0;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static auto const client = [] {
        auto c = std::make_shared<fuzz_client>();
        lumenta::SetHostClient(c);
        return c;
    }();
    std::string const text(reinterpret_cast<char const*>(data), size);
    lumenta::TXMLSchematicType design;
    try {
        design = lumenta::LoadSchematicText(text, "fuzz.xml");
    } catch (lumenta::design_file_error const&) {
        return 0;
    }
    client->server = std::make_shared<host::headless::sch_server>();
    auto document = client->server->NewDocument("fuzz.SchDoc");
    std::vector<std::string> plot_variables;
    lumenta::ImportWires(*document, design);
    lumenta::ImportComponents(*document, design, {}, plot_variables);
    lumenta::ImportSheetParameters(*document, design);
    lumenta::PlaceTitleTexts(*document, design);
    lumenta::PlaceLogo(*document);
    lumenta::FitSheetToDrawing(*document);
    lumenta::AlignToGrid(*document);
    lumenta::JoinWiresToPins(*document);
    document->ZoomToDocument();
    sink += document->dump().size() + document->compile().size();
    sink += lumenta::TransferSimulationSettings("", design, plot_variables).size();
    client->server.reset();
    return 0;
}
