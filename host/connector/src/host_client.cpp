/*
 * Keeps the one shared host client behind a mutex; callers get their own shared_ptr, so a client
 * in use survives its replacement by SetHostClient.
 */
#include "lumenta/host_client.h"

#include <host/sdk/client.h>

#include <mutex>

namespace lumenta {

namespace {

std::mutex glClientMutex;
std::shared_ptr<host::sdk::IClient> glClient;

} // namespace

std::shared_ptr<host::sdk::IClient> GetHostClient() {
    std::lock_guard lock(glClientMutex);
    return glClient;
}

void SetHostClient(std::shared_ptr<host::sdk::IClient> client) {
    std::lock_guard lock(glClientMutex);
    glClient = std::move(client);
}

} // namespace lumenta
