/*
 * Finds server modules in the host and the preference interfaces they offer. The lookups share
 * GetServerModuleByName, and each returns null when the client, the module or the interface is
 * missing, so callers must test the result.
 */
#include "lumenta/lmse_interfaces.h"

#include "lumenta/host_client.h"
#include "lumenta/lmse_preferences.h"

#include <host/sdk/client.h>
#include <host/sdk/server_module.h>

namespace lumenta::LmseInterfaces {

std::shared_ptr<host::sdk::IServerModule> GetServerModuleByName(std::string_view name) {
    auto client = GetHostClient();
    if (!client) {
        return nullptr;
    }
    auto module = client->GetServerModuleByName(name);
    // A module may be absent only because its server is not running yet, so the server is started
    // once and the lookup repeated.
    if (!module && client->StartServer(name)) {
        module = client->GetServerModuleByName(name);
    }
    return module;
}

std::shared_ptr<host::sdk::IServerModule> GetLmseServerModule() {
    return GetServerModuleByName(csLmseServerName);
}

std::shared_ptr<ILMSEPreferences> GetSimPreferences() {
    if (!GetHostClient()) {
        return nullptr;
    }
    auto module = GetLmseServerModule();
    if (!module) {
        return nullptr;
    }
    // The cast gives null if the returned object does not implement ILMSEPreferences.
    return std::dynamic_pointer_cast<ILMSEPreferences>(
        module->QueryInterface(ILMSEPreferences::csInterfaceId));
}

std::shared_ptr<host::sdk::ISimSupportPreferences> GetSimSupportPreferences() {
    auto module = GetServerModuleByName("SIM");
    if (!module || !module->SupportsService("SimSupportPreferences")) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<host::sdk::ISimSupportPreferences>(module);
}

} // namespace lumenta::LmseInterfaces
