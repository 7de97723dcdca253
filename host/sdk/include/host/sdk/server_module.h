// A server module: one plug-in (or host part) as the host knows it, found by its name.
#pragma once

#include "host/sdk/interface.h"

#include <memory>
#include <string>
#include <string_view>

namespace host::sdk {

class ICommandLauncher;
class IServerDocument;

class IServerModule : public IInterface {
public:
    [[nodiscard]] virtual std::string ModuleName() const = 0;
    // The object that answers the interface identifier, or none.
    [[nodiscard]] virtual std::shared_ptr<IInterface> QueryInterface(std::string_view iid) = 0;
    // The module's support-service answer: whether it offers the named service.
    [[nodiscard]] virtual bool SupportsService(std::string_view service) const = 0;
    [[nodiscard]] virtual std::shared_ptr<ICommandLauncher> CommandLauncher() = 0;
    // Registers the module's pages with the host's preferences dialog (none by default).
    virtual void RegisterOptionsPage() {}
    // Called before the host unloads the module.
    virtual void ModuleShutdown() {}
    // A new document of the module's kind ("SCH") for the file; none when it makes none.
    virtual std::shared_ptr<IServerDocument> CreateDocument(std::string_view /*kind*/,
                                                            std::string_view /*path*/) {
        return nullptr;
    }
};

// The simulation-support module's preferences ("SIM" offers the service "SimSupportPreferences").
class ISimSupportPreferences : public IInterface {
public:
    // The folder of the host's simulation models.
    [[nodiscard]] virtual std::string GetModelPath() const = 0;
};

} // namespace host::sdk
