// The plug-in's server module: what the host talks to while the plug-in is loaded. It owns the
// simulation controller and the preferences, registers the plug-in's commands and runs them.
//
// Recipe: the factory (CreateVoltaicModule) builds the module for the host's client; the host
// calls RegisterModuleCommands and MakeCommandLauncher, then launches commands by name;
// ModuleShutdown saves the preferences and ends a run before the host unloads the plug-in.
#pragma once

#include "lumenta/lmse_preferences.h"
#include "lumenta/reg_run.h"
#include "lumenta/sim_interface.h"

#include <host/sdk/command_launcher.h>
#include <host/sdk/notifications.h>
#include <host/sdk/server_module.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host::sdk {
class IClient;
}

namespace lumenta {

class TVoltaicServerModule;

// Runs the module's commands; no exception leaves it (a failing command reports false).
class TVoltaicCommandLauncher : public host::sdk::ICommandLauncher {
public:
    explicit TVoltaicCommandLauncher(TVoltaicServerModule& module) : module_(module) {}
    bool LaunchCommand(std::string_view command, std::string_view parameters) override;

private:
    TVoltaicServerModule& module_;
};

class TVoltaicServerModule : public host::sdk::IServerModule,
                             public host::sdk::INotificationHandler {
public:
    static constexpr std::string_view csDocumentKind = "LUMENTAXML";

    // The dispatcher is the host's main thread; the module loads its preferences.
    TVoltaicServerModule(std::shared_ptr<host::sdk::IClient> client,
                         host::platform::main_dispatcher& dispatcher);
    ~TVoltaicServerModule() override;

    std::string ModuleName() const override { return "LMSE"; }
    std::shared_ptr<host::sdk::IInterface> QueryInterface(std::string_view iid) override;
    bool SupportsService(std::string_view) const override { return false; }
    std::shared_ptr<host::sdk::ICommandLauncher> CommandLauncher() override { return launcher_; }

    // Closing the run's waveform document stops the run.
    void OnHostNotification(host::sdk::TNotification const& notification) override;

    void RegisterModuleCommands();
    void MakeCommandLauncher();
    // Registers the preferences page under "LMSE" with the host's preferences dialog.
    void RegisterOptionsPage() override;
    [[nodiscard]] std::vector<std::string> const& Commands() const { return commands_; }
    host::sdk::et_status StoreModuleOptions() { return SaveOptions(); }
    host::sdk::et_status ReloadModuleOptions() { return LoadOptions(); }
    // Saves the preferences, stops a run and waits for its threads.
    void ModuleShutdown() override;
    // A document of the kind "LUMENTAXML" (any case) imports the file as a design; the module
    // makes no document itself.
    std::shared_ptr<host::sdk::IServerDocument> CreateDocument(std::string_view kind,
                                                               std::string_view path) override;

    host::sdk::et_status LoadOptions();
    host::sdk::et_status SaveOptions();

    // The commands; parameters are the host's parameter text.
    void RunSimulator(std::string_view parameters);
    void StopSimulator() { simulator_.Stop(); }
    void ViewLog();
    void ViewWaveforms();
    void ShowHelp();
    void GotoLumentaUrl(std::string_view parameters);
    // "RegInput" names the list file; a list with entries replaces the current batch.
    void RegRun(std::string_view parameters);
    bool RunCommand(std::string_view command, std::string_view parameters);

    [[nodiscard]] TSimulator& Simulator() { return simulator_; }
    [[nodiscard]] std::shared_ptr<ILMSEPreferences> Preferences() const { return prefs_; }
    // The current batch regression run; none when no batch is going.
    [[nodiscard]] TRegRun const* CurrentBatch() const { return batch_.get(); }
    // What follows every finalised run: a running batch goes on; a batch that has finished
    // is ended (freed, its status file "DONE").
    void BatchContinuation();

private:
    std::shared_ptr<host::sdk::IClient> client_;
    TSimulator simulator_;
    std::shared_ptr<ILMSEPreferences> prefs_;
    std::shared_ptr<TVoltaicCommandLauncher> launcher_;
    std::vector<std::string> commands_;
    bool shut_down_ = false;
    std::unique_ptr<TRegRun> batch_;
    // Set while a new batch starts (its first run may end before the batch is current).
    bool batch_starting_ = false;
    // Calls queued on the main thread hold this weakly: a module gone by then is not called.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    void PostBatchContinuation();
};

// The factory's work: the module for the client, made the plug-in's host client; the
// environment's "LUMENTA_ALTIUM_APP_VERBOSITY" and "LUMENTA_ALTIUM_APP_SILENTMODE" applied and
// logged. None when the module cannot be made.
[[nodiscard]] std::shared_ptr<TVoltaicServerModule>
CreateVoltaicModule(std::shared_ptr<host::sdk::IClient> client,
                    host::platform::main_dispatcher& dispatcher);

} // namespace lumenta
