// The host client: the way into every host service.
#pragma once

#include "host/sdk/interface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace host::platform {
class main_dispatcher;
}

namespace host::sdk {

class IServerModule;
class IProcessLauncher;
class IWorkspace;
class IStatusBar;
class IMessageBoxes;
class IOptionsManager;
class IOptionsDialog;
class IOutputJob;

class IClient : public IInterface {
public:
    // The loaded module of that name, or none.
    [[nodiscard]] virtual std::shared_ptr<IServerModule>
    GetServerModuleByName(std::string_view name) = 0;
    // Loads and starts the module of that name; false when the host has none.
    virtual bool StartServer(std::string_view name) = 0;
    // The document kind of a file by its extension ("SCH", "SIMDATA", "UNKNOWN ...").
    [[nodiscard]] virtual std::string GetDocumentKindFromDocumentPath(std::string_view path) = 0;
    // The folder the host exports preferences to, with its trailing separator.
    [[nodiscard]] virtual std::string SpecialFolder_ExportPreferences() = 0;
    // The plug-in registry folder of a module ("LUMENTA").
    [[nodiscard]] virtual std::string PluginFolder(std::string_view module) = 0;
    // The registry key of an earlier host version's settings by the version's index (a key
    // text such as "Software\Altium\DXP"); empty for a version the host does not know.
    [[nodiscard]] virtual std::string
    GetPrevSettings_SpecialKey_SoftwareAltiumAppDXP(int /*version*/) {
        return {};
    }
    // The root folder of the host's registry, read through host::platform::registry_store;
    // empty when the host keeps none.
    [[nodiscard]] virtual std::string SpecialFolder_Registry() { return {}; }
    // The path with the extension of its file-name part replaced by ext (given without its
    // full stop), or ext added when it has none.
    [[nodiscard]] virtual std::string ForceFileNameExtension(std::string_view path,
                                                             std::string_view ext) {
        std::size_t const part = path.find_last_of("\\/:");
        std::size_t const dot = path.rfind('.');
        bool const has =
            dot != std::string_view::npos && (part == std::string_view::npos || dot > part);
        return std::string(path.substr(0, has ? dot : path.size())) + "." + std::string(ext);
    }
    // The host's library folder; empty when the host has none.
    [[nodiscard]] virtual std::string SpecialFolder_AltiumLibrary() { return {}; }

    // Host libraries loaded by name; each handle stays valid while the host runs. None (a null
    // handle or entry) when the library or the entry is not there.
    [[nodiscard]] virtual void* LoadHostLibrary(std::string_view name) = 0;
    [[nodiscard]] virtual void* FindHostEntry(void* library, std::string_view entry) = 0;

    // Whether links open in the system's browser instead of the host's own.
    [[nodiscard]] virtual bool GetUseExternalWebBrowser() const { return false; }
    virtual void SetUseExternalWebBrowser(bool /*external*/) {}

    // The host's main thread, where plug-ins run calls of their worker threads; none when the
    // host serves none.
    [[nodiscard]] virtual host::platform::main_dispatcher* MainThread() { return nullptr; }

    // The host's open-file dialog with its title and filter ("Text|*.a;*.b"); false when the
    // user cancelled, else the chosen file's full path.
    virtual bool OpenFileDialog(std::string_view /*title*/, std::string_view /*filter*/,
                                std::string& /*file_name*/) {
        return false;
    }

    // The host's main window, and the application's owner window that dialogs are parented to.
    [[nodiscard]] virtual std::intptr_t MainWindowHandle() { return 0; }
    [[nodiscard]] virtual std::intptr_t ApplicationOwnerHandle() { return 0; }
    virtual void SetApplicationOwnerHandle(std::intptr_t /*handle*/) {}

    virtual void BeginCursor(int cursor) = 0;
    virtual void EndCursor() = 0;

    [[nodiscard]] virtual std::shared_ptr<IProcessLauncher> ProcessLauncher() = 0;
    [[nodiscard]] virtual std::shared_ptr<IWorkspace> Workspace() = 0;
    [[nodiscard]] virtual std::shared_ptr<IStatusBar> StatusBar() = 0;
    [[nodiscard]] virtual std::shared_ptr<IMessageBoxes> MessageBoxes() = 0;
    [[nodiscard]] virtual std::shared_ptr<IOptionsManager> OptionsManager() = 0;
    [[nodiscard]] virtual std::shared_ptr<IOutputJob> OutputJob() = 0;
    // The preferences dialog that modules register their pages with; none without one.
    [[nodiscard]] virtual std::shared_ptr<IOptionsDialog> OptionsDialog() { return nullptr; }
};

} // namespace host::sdk
