// How any unit reaches the plug-in's own server module, its preferences and the host's
// simulation-support preferences. Each gives none without a host client or module.
#pragma once

#include <memory>
#include <string_view>

namespace host::sdk {
class IServerModule;
class ISimSupportPreferences;
} // namespace host::sdk

namespace lumenta {

class ILMSEPreferences;

namespace LmseInterfaces {

inline constexpr std::string_view csLmseServerName = "LMSE";

// The host's module of that name, started when the host has not loaded it yet.
[[nodiscard]] std::shared_ptr<host::sdk::IServerModule>
GetServerModuleByName(std::string_view name);
[[nodiscard]] std::shared_ptr<host::sdk::IServerModule> GetLmseServerModule();
// The preferences object the plug-in's module answers for their interface identifier.
[[nodiscard]] std::shared_ptr<ILMSEPreferences> GetSimPreferences();
// The "SIM" module when it offers "SimSupportPreferences".
[[nodiscard]] std::shared_ptr<host::sdk::ISimSupportPreferences> GetSimSupportPreferences();

} // namespace LmseInterfaces
} // namespace lumenta
