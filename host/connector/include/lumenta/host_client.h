// The host client the plug-in was given when the host loaded it; none outside the host.
#pragma once

#include <memory>

namespace host::sdk {
class IClient;
}

namespace lumenta {

[[nodiscard]] std::shared_ptr<host::sdk::IClient> GetHostClient();
// Set by the module's factory, cleared (none) at unload.
void SetHostClient(std::shared_ptr<host::sdk::IClient> client);

} // namespace lumenta
