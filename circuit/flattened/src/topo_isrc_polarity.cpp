/*
 * Stores one source id and warns with its name.
 */
#include "granite/circuit/flattened/topology/topo_isrc_polarity.h"

#include "topology_channels.h"

namespace granite::circuit::topology {

topo_isrc_polarity::topo_isrc_polarity(circuit::id const& source) {
    add_id(source);
}

void topo_isrc_polarity::print_warning() const {
    // Without an id, at(0) throws before anything is sent.
    channels::warn().do_named_packet("TOPOLOGY-10", ids_.at(0).get_name());
}

} // namespace granite::circuit::topology
