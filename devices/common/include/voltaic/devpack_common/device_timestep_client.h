// A time-step client bound to a solver circuit: an extension point for device-driven step
// control. It answers every question of the time-step server with the base's neutral answers
// (no step limit, no backup, output and transient noise allowed, not the last step). Nothing
// registers its factory: a transient analysis makes one only if a component registers
// create_device_timestep_client with the server.
#pragma once

#include "voltaic/devpack_common/export.h"

#include <voltaic/transient/timestep_client.h>

namespace voltaic::analysis {
class circuit_link;
}

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API device_timestep_client : public voltaic::analysis::timestep_client {
public:
    explicit device_timestep_client(voltaic::analysis::circuit_link const& circuit);
    ~device_timestep_client() override;

    // The factory the server takes: a new client for the circuit, owned by the caller.
    static voltaic::analysis::timestep_client*
    create_device_timestep_client(voltaic::analysis::circuit_link const& circuit);

    [[nodiscard]] voltaic::analysis::circuit_link const& get_circuit() const { return circuit_; }

private:
    voltaic::analysis::circuit_link const& circuit_; // not owned
};

} // namespace voltaic::plugin::device
