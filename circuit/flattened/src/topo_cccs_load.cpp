/*
 * Stores a controlled and a controlling id and warns with both names.
 */
#include "granite/circuit/flattened/topology/topo_cccs_load.h"

#include "topology_channels.h"

namespace granite::circuit::topology {

topo_cccs_load::topo_cccs_load(circuit::id const& controlled, circuit::id const& controlling) {
    add_id(controlled);
    add_id(controlling);
}

void topo_cccs_load::print_warning() const {
    // Throws std::out_of_range without ids; a single id fills both arguments.
    std::string_view const first = ids_.at(0).get_name();
    std::string_view const second = ids_.size() >= 2 ? ids_[1].get_name() : first;
    channels::warn().do_named_packet("TOPOLOGY-9", first, second);
}

} // namespace granite::circuit::topology
