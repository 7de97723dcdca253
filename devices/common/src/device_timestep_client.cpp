/*
 * Implements a timestep client that holds a circuit link, with a factory that returns it as a raw
 * pointer from new, which the caller must manage.
 */
#include "voltaic/devpack_common/device_timestep_client.h"

namespace voltaic::plugin::device {

device_timestep_client::device_timestep_client(voltaic::analysis::circuit_link const& circuit)
    : circuit_(circuit) {}

device_timestep_client::~device_timestep_client() = default;

voltaic::analysis::timestep_client* device_timestep_client::create_device_timestep_client(
    voltaic::analysis::circuit_link const& circuit) {
    return new device_timestep_client(circuit);
}

} // namespace voltaic::plugin::device
