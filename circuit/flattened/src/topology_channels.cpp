/*
 * Provides two shared output channels for warnings and errors.
 */
#include "topology_channels.h"

namespace granite::circuit::topology::channels {

osprey::output::proxy const& warn() {
    // Built on the first call, then reused by later ones.
    static osprey::output::proxy const fsChannel("granite/topology/warn");
    return fsChannel;
}

osprey::output::proxy const& error() {
    static osprey::output::proxy const fsChannel("granite/topology/error");
    return fsChannel;
}

} // namespace granite::circuit::topology::channels
