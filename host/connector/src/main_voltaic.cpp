/*
 * Connects the plug-in with the host's services: file locations, the message panel, message boxes,
 * the file dialog and the registered design importer. The functions fetch the client anew through
 * GetHostClient and fall back to a quiet default when it or one of its services is absent. Imports
 * go through a function pointer that SetDesignImporter must set before ImportLumentaFile is
 * called.
 */
#include "lumenta/main_voltaic.h"

#include "lumenta/errors.h"
#include "lumenta/host_client.h"
#include "lumenta/misc_util.h"

#include <host/sdk/client.h>
#include <host/sdk/workspace.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace lumenta {

TRunState& RunState() {
    // Constructed on the first call, which the language makes thread-safe; every caller shares
    // this one object.
    static TRunState state;
    return state;
}

namespace Main_Voltaic {

std::string FindPluginFolder() {
    auto client = GetHostClient();
    return client ? client->PluginFolder(csPluginId) : std::string();
}

namespace {

std::string in_plugin_folder(std::string_view tail) {
    return FindPluginFolder() + std::string(tail);
}

} // namespace

std::string GetLauncherPath() {
    std::string const bin = FindPluginFolder() + "/LMSE/bin/";
    std::error_code ec;
    // Chooses l64 only if the processor is 64-bit and the folder exists; a 64-bit machine without
    // it gets ".../LMSE/bin/l32/osprey". With the error_code overload, a missing folder gives
    // false instead of an exception.
    bool const l64 = MiscUtil::Is64BitProcessor() && std::filesystem::is_directory(bin + "l64", ec);
    return bin + (l64 ? "l64" : "l32") + "/osprey";
}

std::string GetConfigDirectory() {
    return in_plugin_folder("/LMSE/etc/");
}

std::string GetBinDirectory() {
    return in_plugin_folder("/LMSE/bin");
}

std::string GetHelpFileName() {
    return in_plugin_folder("/LMSE/help/Lumenta_Altium_Connector_User_Guide.pdf");
}

std::string GetLogoFileName() {
    return in_plugin_folder("/Lumenta_logo.bmp");
}

// Drops the text silently if any link from client to message panel is missing, so it can be called
// before a client is set.
void LogInfo(std::string const& document, std::string const& text) {
    auto client = GetHostClient();
    auto workspace = client ? client->Workspace() : nullptr;
    auto messages = workspace ? workspace->DM_MessagesManager() : nullptr;
    if (!messages) {
        return;
    }
    host::sdk::TMessageRecord record;
    record.message_class = "[Info]";
    record.text = text;
    record.source = std::string(csSource);
    record.document = document;
    record.image_index = 73;
    messages->AddMessage(record);
}

void LogDebug(std::string const& document, std::string const& text) {
    if (RunState().Verbosity.load() > 1) {
        LogInfo(document, text);
    }
}

bool IsLumentaExportedDesign() {
    auto client = GetHostClient();
    auto workspace = client ? client->Workspace() : nullptr;
    auto project = workspace ? workspace->DM_FocusedProject() : nullptr;
    if (!project) {
        return false;
    }
    for (auto const& p : project->DM_Parameters()) {
        if (p.name == "isLumentaExportedDesign") {
            // The first parameter with this name decides, and only the exact value "YES" counts.
            // AddImportedDocuments writes it.
            return p.value == "YES";
        }
    }
    return false;
}

host::sdk::et_answer ShowMessage(host::sdk::et_message_box kind, std::string const& text,
                                 std::string_view caption) {
    auto client = GetHostClient();
    auto boxes = client ? client->MessageBoxes() : nullptr;
    if (!boxes) {
        // With nobody to ask, a confirmation counts as no, so an import from an older export tool
        // is refused rather than run unasked.
        return kind == host::sdk::et_message_box::confirmation ? host::sdk::et_answer::no
                                                               : host::sdk::et_answer::ok;
    }
    return boxes->ShowMessage(kind, caption, text);
}

// Changes file_name only when it returns true, that is, when the user chose an existing regular
// file.
bool OpenFileDialog(std::string const& title, std::string const& filter, std::string& file_name) {
    auto client = GetHostClient();
    if (!client) {
        return false;
    }
    // The dialog belongs to the host's main window while it shows; the owner the application
    // had is put back however the dialog ends.
    struct owner_guard {
        host::sdk::IClient& client;
        // Members are initialised in declaration order, so client must stay above saved, which
        // reads through it.
        std::intptr_t const saved = client.ApplicationOwnerHandle();
        ~owner_guard() { client.SetApplicationOwnerHandle(saved); }
    } guard{*client};
    client->SetApplicationOwnerHandle(client->MainWindowHandle());
    std::string chosen;
    if (!client->OpenFileDialog(title, filter, chosen)) {
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(chosen, ec)) {
        return false;
    }
    file_name = chosen;
    return true;
}

namespace {

std::atomic<TDesignImporter> glDesignImporter{nullptr};

} // namespace

void SetDesignImporter(TDesignImporter importer) {
    glDesignImporter = importer;
}

void ImportLumentaFile(std::string const& file_name) {
    // Loaded once into a local so that the null test and the call use the same pointer even if
    // SetDesignImporter runs in between.
    TDesignImporter const importer = glDesignImporter.load();
    if (importer == nullptr) {
        throw import_error("This build has no design importer");
    }
    // If ImportDesign is registered, the two values are its Reserved and KeepHostStyles arguments.
    importer(file_name, true, true);
}

} // namespace Main_Voltaic
} // namespace lumenta
