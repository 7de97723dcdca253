// What the analyses ask of the circuit beyond the set-up: the ordering of their solver
// matrix, the debug dumps of the Jacobian, the nets of the topology graph and the
// sub-tolerance settings.
#include "voltaic/solver/circuit.h"

#include "voltaic/circuit/dbg/node_mapping_object.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/p_asmp.h"

#include "granite/circuit/flattened/flattened.h"

namespace voltaic::solver {

// Either sign is enough: a recorded right-hand-side pair, or a nonzero in the Norton store.
bool circuit::has_norton_ckts() const {
    return !norton_rhs_pairs.empty() || ija_norton.nonzeros > 0;
}

// A matrix of another class fails the cast and gives false without any reordering.
bool circuit::order_matrix(matrix::matrix& m) {
    auto* solver = dynamic_cast<matrix::asmp*>(&m);
    return solver != nullptr && reorder_matrix(*solver, false);
}

bool circuit::order_partitioned_matrix(matrix::matrix& m) {
    auto* solver = dynamic_cast<matrix::p_asmp*>(&m);
    return solver != nullptr && reorder_matrix(*solver, true);
}

// True only if the last ordering is still current, was a serial one and belongs to this very
// object, which the stores must also target. The comparison is by address, so an equal copy of the
// matrix does not count, nor does one without rows.
bool circuit::holds_ordering(matrix::matrix const& m) const {
    auto const* solver = static_cast<matrix::matrix const*>(last_solver_);
    return ordering_current_ && !last_parallel_ && solver == &m && stores_target_ == &m &&
           m.rows() > 0;
}

// The dump goes through the circuit's own system_matrix, loaded anew with the given capacitance
// factor, so it is not a read-only operation.
void circuit::dump_jacobian(std::string const& file, double capacitance_factor) {
    map_n_load(system_matrix, capacitance_factor);
    system_matrix.print_matlab(file, false);
}

bool circuit::write_mapped_jacobian(dbg::node_mapping_object& map, double capacitance_factor) {
    map_n_load(system_matrix, capacitance_factor);
    return map.output_xml_file(system_matrix);
}

bool circuit::is_circuit_net(std::uint64_t index) const {
    using granite::circuit::id;
    if (fc == nullptr || index >= num_nodes())
        return false;
    // A node index says nothing about the graph, so the node's name is looked up as a net first; a
    // name that is no net gives the type evNone and the graph is not asked.
    id const& net = fc->get_names().lookup_id(id::evNet, fc->get_nodes().get_id(index).get_name());
    return net.get_type() != id::evNone && fc->get_topology_graph().has_net(net);
}

bool circuit::setup_subtols(analysis::subtols const& statements) {
    return sub_tolerances.setup(statements, fc);
}

} // namespace voltaic::solver
