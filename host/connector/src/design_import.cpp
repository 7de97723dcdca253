/*
 * Turns an exported XML design into a host project and schematic beside the XML file. ImportDesign
 * drives the whole sequence: it checks the root element and the export tool version, creates and
 * saves the two documents, draws wires and components, then adds model files, simulation settings
 * and macro files to the project. The order matters, because the component pass collects the model
 * files and plot variables that the later steps consume. Missing host services end the import
 * quietly, while failed saves and unreadable macros throw import_error.
 */
#include "lumenta/design_import.h"

#include "lumenta/errors.h"
#include "lumenta/host_client.h"
#include "lumenta/main_voltaic.h"
#include "lumenta/sch_builder.h"
#include "lumenta/sch_sim_import.h"
#include "lumenta/sim_util.h"
#include "lumenta/text_patterns.h"
#include "text_util.h"

#include <host/sdk/client.h>
#include <host/sdk/command_launcher.h>
#include <host/sdk/server_module.h>
#include <host/sdk/ui.h>
#include <host/sdk/workspace.h>

#include <libxml/tree.h>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <regex>
#include <system_error>

namespace lumenta {

namespace {

namespace fs = std::filesystem;
namespace sdk = host::sdk;
using text_util::lower;
using text_util::trim;
using text_util::upper;

// Holds the Reserved argument of the latest import and is not reset when that import ends. It is
// atomic because ImportReservedFlag may be called from another thread.
std::atomic<bool> glImportReserved{false};

constexpr std::string_view csOldExportToolWarning =
    "WARNING :\r\nThe xml you are trying to import is generated using older version of Lumenta® "
    "export tool.\r\nFew data sections might not be compatible with the current version of "
    "Lumenta® App you are using, and hence the design might not be imported correctly.\r\nWe "
    "strongly recommend you to re-do the export of your design from Lumenta® Designer.\r\n\r\nDo "
    "you wish to proceed with this import anyways?";

void error_box(std::string const& text) {
    Main_Voltaic::ShowMessage(sdk::et_message_box::error, text, "Error");
}

// A version text as a single-precision number; a text that is not one counts as 0.
float version_number(std::string const& text) {
    std::string const t = trim(text);
    float value = 0;
    // from_chars expects a decimal point whatever the locale. The pointer test demands that the
    // whole text is used up, so "1.55" gives 1.55 while "1.55b" gives 0.
    auto const r = std::from_chars(t.data(), t.data() + t.size(), value);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() ? value : 0.0f;
}

std::string with_extension(std::string const& file, char const* extension) {
    return fs::path(file).replace_extension(extension).string();
}

// Cuts the file name off the full path so that the separator stays as the host wrote it:
// "/work/amp.PrjPcb" without "amp.PrjPcb" leaves "/work/". If the path does not end in that name,
// the parent folder plus "/" is used. An empty folder stays empty, since adding "/" would point at
// the root.
std::string project_folder(sdk::IProject const& project) {
    std::string const full = project.DM_ProjectFullPath();
    std::string const name = project.DM_ProjectFileName();
    if (!name.empty() && full.size() >= name.size() &&
        full.compare(full.size() - name.size(), name.size(), name) == 0) {
        return full.substr(0, full.size() - name.size());
    }
    std::string folder = fs::path(full).parent_path().string();
    return folder.empty() ? folder : folder + "/";
}

// The text of the element's first child when that child is a character-data section.
// A document the import cannot save ends the import: what follows builds on the saved file, and
// a project that exists only in the host would be lost silently.
void Save(sdk::IServerDocument& document, char const* kind) {
    if (!document.DoFileSave(kind)) {
        throw import_error("Could not save the document '" + document.FileName() + "'");
    }
}

// Looks at the first child only. If another node comes first, the result is empty, which
// WriteMacroFiles treats as an unreadable macro.
std::string first_cdata(xmlNode const* element) {
    xmlNode const* child = element->children;
    if (child == nullptr || child->type != XML_CDATA_SECTION_NODE || child->content == nullptr) {
        return {};
    }
    return reinterpret_cast<char const*>(child->content);
}

} // namespace

bool ImportReservedFlag() {
    return glImportReserved.load();
}

void ImportDesign(std::string const& FileName, bool Reserved, bool KeepHostStyles) {
    glImportReserved = Reserved;
    SimUtil::SetKeepHostStyles(KeepHostStyles);
    // Both documents take the path of the XML file with another extension: "amp.LMQ" leads to
    // "amp.PrjPcb" and "amp.SchDoc".
    std::string const project_path = with_extension(FileName, ".PrjPcb");
    std::string const schematic_path = with_extension(FileName, ".SchDoc");

    TXMLElement const root = LoadXmlRoot(FileName);
    auto client = GetHostClient();
    auto workspace = client ? client->Workspace() : nullptr;
    // XML with another root element is not a design; it is only shown to the user as text, and no
    // project is created.
    if (lower(root.Name()) != "schematic") {
        Main_Voltaic::LogInfo("", "Opening xml as text document");
        if (workspace) {
            if (auto document = workspace->OpenDocument("Text", FileName)) {
                workspace->ShowDocument(document);
            }
        }
        return;
    }
    TXMLSchematicType const design(root.Document(), root.Node());
    // The version question comes before any document is closed or created, so answering no leaves
    // the workspace as it was.
    if (!CheckExportToolVersion(design) || !client || !workspace) {
        return;
    }

    (void)client->StartServer("SCH");
    // A project already open under this path is closed first, because the new document is about to
    // take over the same path.
    if (auto open = workspace->GetDocumentByPath(project_path)) {
        workspace->CloseDocument(open);
    }
    std::string const project_name = fs::path(project_path).filename().string();
    auto project_document =
        workspace->OpenNewDocument("PCBPROJECT", project_name, project_name, false);
    if (!project_document) {
        return;
    }
    project_document->SetFileName(project_path);
    Save(*project_document, "ASCII");

    auto sch_module = client->GetServerModuleByName("SCH");
    auto schematic = sch_module ? sch_module->CreateDocument("SCH", schematic_path) : nullptr;
    if (!schematic) {
        return;
    }
    Save(*schematic, "BINARY");
    Save(*project_document, "ASCII");
    (void)workspace->ShowDocument(schematic);
    // GetCurrentSchDocument returns whichever schematic is current, so the new one has to be shown
    // before this point or the drawing could land in another document.
    auto server = SimUtil::GetSchServer();
    // The drawing target is held for this import only: nothing of the host outlives it here.
    auto const target = server ? server->GetCurrentSchDocument() : nullptr;
    if (!target) {
        return;
    }
    sdk::ISch_Document& document = *target;

    std::vector<std::string> plot_variables;
    ImportWires(document, design);
    TSchSimImporter importer(schematic_path);
    // The callback runs inside ImportComponents and borrows the importer by reference. The
    // importer gathers the model files across components, and the plot names end up in
    // plot_variables; the value text is dropped after each call.
    ImportComponents(
        document, design,
        [&importer](sdk::ISch_Component& component, TXMLComponentType const& element,
                    std::vector<std::string>& plots) {
            std::string value;
            importer.CreateSimModel(component, element, value, plots);
        },
        plot_variables);
    ImportSheetParameters(document, design);
    PlaceTitleTexts(document, design);
    PlaceLogo(document);
    FitSheetToDrawing(document);
    AlignToGrid(document);

    auto project = workspace->DM_GetProjectFromPath(project_path);
    if (!project) {
        return;
    }
    // GetModelFileList is complete only after ImportComponents has returned, so this step cannot
    // move up.
    AddImportedDocuments(*project, schematic_path, importer.GetModelFileList());
    TransferSimulationSettings(*project, design, plot_variables);
    WriteMacroFiles(*project, design);

    Save(*project_document, "ASCII");
    if (auto launcher = client->ProcessLauncher()) {
        (void)launcher->SendMessage("Sch:Zoom", "Action=Document");
    }
    document.ZoomToDocument();
    JoinWiresToPins(document);
    // The earlier save stored the schematic before anything was drawn, so this one puts the
    // drawing, including the joined wires, on disk.
    Save(*schematic, "BINARY");
}

// Searches the circuits for text elements with the id "T_123456" and reads both version numbers
// from them. If several match, the last one wins. If none does, the result stays "1.0" and "1.0",
// which makes CheckExportToolVersion ask the user.
std::pair<std::string, std::string> ExportToolVersions(TXMLSchematicType const& Design) {
    std::pair<std::string, std::string> versions{"1.0", "1.0"};
    TXMLCircuitTypeList const circuits = Design.Circuits();
    for (std::size_t c = 0; c < circuits.Count(); ++c) {
        TXMLCircuitType const circuit = circuits.Items(c);
        for (xmlNode* node : circuit.Children("text")) {
            TXMLElement const text(circuit.Document(), node);
            if (text.Text("id") != "T_123456") {
                continue;
            }
            std::string const value = TitleElementText(text);
            std::smatch m;
            if (!value.empty() &&
                TextPatterns::Search(value, m, TextPatterns::ExportToolVersion())) {
                versions = {m[1].str(), m[2].str()};
            }
        }
    }
    return versions;
}

bool CheckExportToolVersion(TXMLSchematicType const& Design) {
    auto const [first, second] = ExportToolVersions(Design);
    if (first == "1.30" && second == "1.55") {
        return true;
    }
    // Each number must reach its own minimum: 1.40 with 1.60 passes, but 2.00 with 1.50 does not,
    // because 1.50 is below 1.55. A version that is not a number counts as 0 and leads to the
    // question as well.
    if (version_number(first) >= 1.30f && version_number(second) >= 1.55f) {
        return true;
    }
    return Main_Voltaic::ShowMessage(sdk::et_message_box::confirmation,
                                     std::string(csOldExportToolWarning)) == sdk::et_answer::yes;
}

// All source documents are added before the compile so that it covers them. The parameter set
// afterwards is what IsLumentaExportedDesign looks for, so its name and the value "YES" must match
// there exactly.
void AddImportedDocuments(sdk::IProject& Project, std::string const& SchematicPath,
                          std::vector<std::string> const& ModelFiles) {
    Project.DM_AddSourceDocument(SchematicPath);
    for (std::string const& file : ModelFiles) {
        Project.DM_AddSourceDocument(file);
    }
    Project.DM_Compile();
    Project.DM_AddParameter("isLumentaExportedDesign", "YES");
}

void WriteMacroFiles(sdk::IProject& Project, TXMLSchematicType const& Design) {
    std::string const folder = project_folder(Project);
    std::vector<xmlNode*> const sections = Design.Children("encrypt_macros");
    if (sections.empty()) {
        return;
    }
    // Only the first encrypt_macros section is used.
    TXMLElement const section(Design.Document(), sections.front());
    for (xmlNode* node : section.Children("macro")) {
        TXMLElement const macro(Design.Document(), node);
        if (!macro.HasAttribute("filename")) {
            continue;
        }
        std::string const name = macro.Text("filename");
        // The name is appended directly to the project folder, so it has to be a bare file name. A
        // rejected name costs only that macro: the user is told and the loop goes on.
        if (!IsPlainFileName(name)) {
            error_box("The macro file name '" + name +
                      "' is not a plain file name (letters, digits and _ . $ -); the macro is "
                      "not written");
            continue;
        }
        std::string const target = folder + name;
        std::string const content = first_cdata(node);
        // Unlike a bad name, empty content ends the whole import; macros written earlier in the
        // loop stay on disk.
        if (content.empty()) {
            throw import_error("Could not read macro for '" + target + "'");
        }
        WriteFileReplacing(target, content + "\r\n");
        Project.DM_AddGeneratedDocument(target);
    }
}

} // namespace lumenta
