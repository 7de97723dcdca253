/*
 * Sets up and tears down the solver circuit, publishes its parts to the solvers, answers node
 * queries by index and adds up its memory. The circuit owns its vectors, loaders and checkers,
 * while the solvers' view holds raw pointers to them, so publish_solver_view has to run again
 * whenever one of those objects is replaced. The node queries read the borrowed flattened circuit:
 * num_nodes accepts a null one, but the look-ups by index need it set.
 */
#include "voltaic/solver/circuit.h"

#include "voltaic/base/sim_interface_server.h"
#include "voltaic/circuit/cross.h"

#include "voltaic/matrix/hypergraph.h"
#include "voltaic/matrix/part_map.h"
#include "voltaic/matrix/partitioner.h"
#include "voltaic/matrix/pbsmp.h"

#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/flattened.h"
#include "osprey/mem_info.h"

#include <string>

namespace voltaic::solver {

circuit::circuit()
    : ic_languages{granite::language::evIdVoltaic3, granite::language::evIdPspice,
                   granite::language::evIdIsspice} {
    // The device input carries the address of this object's own flag. A device's store through it
    // is what load_changed_linear_stamps later picks up, so the pointer is valid only while this
    // circuit stays at its address.
    input.linear_values_changed = &linear_values_changed_;
    publish_solver_view();
}

circuit::~circuit() {
    // Crossing conditions first, then what the pointers own, then the embedded members.
    crossings.clear();
    graph.reset();
    partitioner.reset();
    parts_map.reset();
    partitioned_matrix.reset();
    rhs_vector.reset();
    tran_rhs_vector.reset();
    abs_rhs_vector.reset();
    charge_rhs_vector.reset();
    tran_rhs2_vector.reset();
    static_rhs_loader.reset();
    dynamic_rhs_loader.reset();
    dc_static_rhs_loader.reset();
    dmu_nodes.clear();
    dmu_records.clear();
    kcl_nodes.reset();
    node_upd_nodes.reset();
    branch_upd_nodes.reset();
    lte_nodes.reset();
    // The flattened circuit is not ours and its owner (the task) may have released it already:
    // the view left behind counts no equations.
    fc = nullptr;
    // With the owners already reset, publishing once more turns the view's right-hand-side and
    // checker pointers null and empties its lists, so none of them still points at a released
    // object.
    publish_solver_view();
}

// Rebuilds the whole view from the current owners, so it can be repeated at will. The conductance
// and capacitance stores are embedded members with fixed addresses; what the smart pointers own is
// published as null until it exists.
void circuit::publish_solver_view() {
    // This is a snapshot: nodes added or removed later do not show here until the view is
    // published again.
    equation_count = num_nodes();
    linear_conductance = &ija_linear_static;
    nonlinear_conductance = &ija_nonlinear_static;
    norton_conductance = &ija_norton;
    gmin_matrix = &ija_parallel_gmin;
    damping_matrix = &ija_gdamp;
    linear_capacitance = &ija_linear_dynamic;
    nonlinear_capacitance = &ija_nonlinear_dynamic;
    rhs = rhs_vector.get();
    rhs_abs = abs_rhs_vector.get();
    charge_rhs = charge_rhs_vector.get();
    charge_abs = tran_rhs2_vector.get();
    norton_pairs = norton_rhs_pairs;
    kcl_checker = kcl_nodes.get();
    node_upd_checker = node_upd_nodes.get();
    branch_upd_checker = branch_upd_nodes.get();
    lte_checker = lte_nodes.get();
    // The view points into the elements of dmu_records, so growing that vector can move them and
    // leave these pointers stale until the next publishing.
    dmu_nodes.clear();
    dmu_nodes.reserve(dmu_records.size());
    for (auto& d : dmu_records)
        dmu_nodes.push_back(&d);
    crosses.clear();
    for (auto const& c : crossings)
        crosses.push_back(c.get());
    cosim = sim_interface;
}

// Zero stands for no flattened circuit, which lets the view be published without one.
std::uint64_t circuit::num_nodes() const {
    return fc == nullptr ? 0 : fc->get_nodes().get_num_nodes();
}

// Needs a flattened circuit. Valid indexes run from 0 to the node count less one: with 5 nodes,
// index 4 is the last and index 5 throws with the text "node 5".
granite::circuit::node const& circuit::node_at(std::uint64_t index) const {
    auto const& nodes = fc->get_nodes();
    if (index >= nodes.get_num_nodes())
        throw granite::circuit::invalid_id("node " + std::to_string(index));
    // The table's index list holds the record of each index: no hashed look-up of its id.
    return *nodes.get_node_at(index);
}

std::string circuit::get_node_name(std::uint64_t index) const {
    return std::string(node_at(index).get_id().get_name());
}

// Packs the type set into an integer with type bit k at value 2 to the power k, so bits 5 and 9
// together give 32 + 512 = 544. The cast keeps only the low 32 bits.
std::uint32_t circuit::get_node_flags(std::uint64_t index) const {
    return static_cast<std::uint32_t>(node_at(index).get_types().to_ulong());
}

void circuit::extract_mem_usage(osprey::mem_info& report) const {
    auto& st = report.get_member("stamps");
    // The pointer slots are counted here by capacity, and the loop below adds each pair's own
    // report.
    st.add_size(entries.get_mem_usage() + norton_rhs_pairs.capacity() * sizeof(rhs_pair*));
    for (auto const* p : norton_rhs_pairs)
        st.add_size(p->get_mem_usage());

    auto& mx = report.get_member("matrix");
    mx.get_member("bsmp").add_size(system_matrix.get_mem_usage() + scratch_matrix.get_mem_usage());
    auto& part = mx.get_member("partitioner");
    if (graph)
        part.add_size(graph->get_mem_usage());
    if (partitioner)
        part.add_size(partitioner->get_mem_usage());
    if (parts_map)
        part.add_size(parts_map->get_mem_usage());
    if (partitioned_matrix)
        part.add_size(partitioned_matrix->get_mem_usage());
    auto& stores = mx.get_member("ija");
    // The two frequency stores are counted here although the published view leaves them out.
    for (auto const* s :
         {&ija_linear_static, &ija_nonlinear_static, &ija_norton, &ija_parallel_gmin, &ija_gdamp,
          &ija_freq_static, &ija_linear_dynamic, &ija_nonlinear_dynamic, &ija_freq_dynamic})
        stores.add_size(s->get_mem_usage());
    auto& loaders = mx.get_member("loader");
    if (static_rhs_loader)
        loaders.add_size(static_rhs_loader->get_mem_usage());
    if (dynamic_rhs_loader)
        loaders.add_size(dynamic_rhs_loader->get_mem_usage());
    if (dc_static_rhs_loader)
        loaders.add_size(dc_static_rhs_loader->get_mem_usage());
    loaders.add_size(nonlinear_static_loader.get_mem_usage() +
                     nonlinear_dynamic_loader.get_mem_usage());

    report.get_member("sim_interface")
        .add_size(sim_interface == nullptr ? 0 : sim_interface->get_mem_usage());

    std::uint64_t own = sizeof(*this);
    std::uint64_t const n = num_nodes();
    // Each allocated vector counts as one double per node, as the pointers carry no length: with
    // 1000 nodes and all five present this adds 40000 bytes.
    for (auto const* v :
         {&rhs_vector, &tran_rhs_vector, &abs_rhs_vector, &charge_rhs_vector, &tran_rhs2_vector})
        if (*v)
            own += n * sizeof(double);
    // The container sums are estimates: each entry counts its key, its value and a fixed 32 bytes,
    // and text a string keeps outside its own object is not included.
    own += devices_by_name.size() * (sizeof(std::string) + sizeof(void*) + 32);
    own += device_counts.size() * (sizeof(std::string) + sizeof(std::uint64_t) + 32);
    own += fixed_bias.size() * (sizeof(granite::circuit::id) + sizeof(double) + 32);
    // The masks are counted as one bit per entry, so capacities of 64 and 64 add 16 bytes.
    own += (fixed_mask.capacity() + initial_value_mask.capacity()) / 8;
    own += always_update_nodes.capacity() * sizeof(std::uint64_t);
    own += node_resistances.size() * (sizeof(std::int32_t) + sizeof(double) + 32);
    own += dmu_records.capacity() * sizeof(node_dmu);
    for (auto const& d : dmu_records)
        own += (d.links.capacity() + d.coupled.capacity()) * sizeof(std::uint64_t);
    own += ic.get_mem_usage();
    // The checkers live outside this object, so their own size is added along with their arrays.
    for (auto const* c : {&kcl_nodes, &node_upd_nodes, &branch_upd_nodes, &lte_nodes})
        if (*c)
            own += sizeof(node_checker) +
                   ((*c)->tolerance.capacity() + (*c)->abstol.capacity() + (*c)->reltol.capacity() +
                    (*c)->history_max.capacity()) *
                       sizeof(double) +
                   (*c)->nodes.capacity() * sizeof(std::uint64_t);
    // The settings count their map object, which sizeof(*this) holds already.
    own += sub_tolerances.get_mem_usage() - sizeof(sub_tolerances.nodes);
    report.add_size(own);
}

} // namespace voltaic::solver
