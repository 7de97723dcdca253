/*
 * Sets up and tears down the circuit, looks up nodes and reports memory. The node count comes from
 * the flattened circuit and also sizes the node vectors in the memory report. That report files
 * stamps, matrix stores and the co-simulation server under members of their own, then adds the
 * circuit's remaining bytes at the top level.
 */
#include "voltaic/solver/circuit.h"

#include "voltaic/simulation_impl/sim_interface_server.h"
#include "voltaic/solver/cross.h"

#include "voltaic/matrix/hypergraph.h"
#include "voltaic/matrix/part_map.h"
#include "voltaic/matrix/partitioner.h"
#include "voltaic/matrix/pbsmp.h"

#include "granite/circuit/flattened.h"
#include "osprey/mem_info.h"

namespace voltaic::solver {

circuit::circuit()
    : ic_languages{granite::language::evIdVoltaic3, granite::language::evIdPspice, granite::language::evIdIsspice} {}

circuit::~circuit() {
    // Crossing conditions first, then what the pointers own, then the embedded members.
    crossings.clear();
    // These resets follow declaration order; the implicit teardown would release the same pointers
    // in reverse.
    graph.reset();
    partitioner.reset();
    parts_map.reset();
    partitioned_matrix.reset();
    rhs.reset();
    tran_rhs.reset();
    abs_rhs.reset();
    charge_rhs.reset();
    tran_rhs2.reset();
    dmu_nodes.clear();
}

std::uint64_t circuit::num_nodes() const { return fc == nullptr ? 0 : fc->get_nodes().get_num_nodes(); }

// Call it only with fc set, since the pointer is used without the null test num_nodes makes. The
// index is first turned into an id, and the id then finds the node.
std::string const& circuit::get_node_name(std::uint64_t index) const {
    auto const& nodes = fc->get_nodes();
    return nodes.get_node(nodes.get_id(index))->get_id().get_name();
}

void circuit::extract_mem_usage(osprey::mem_info& report) const {
    auto& st = report.get_member("stamps");
    st.add_size(entries.get_mem_usage() + norton_rhs_pairs.capacity() * sizeof(rhs_pair*));
    // The initial value sets own these pairs, so the sets must still be alive when the report is
    // taken.
    for (auto const* p : norton_rhs_pairs) st.add_size(p->get_mem_usage());

    auto& mx = report.get_member("matrix");
    mx.get_member("bsmp").add_size(system_matrix.get_mem_usage() + scratch_matrix.get_mem_usage());
    auto& part = mx.get_member("partitioner");
    if (graph) part.add_size(graph->get_mem_usage());
    if (partitioner) part.add_size(partitioner->get_mem_usage());
    if (parts_map) part.add_size(parts_map->get_mem_usage());
    if (partitioned_matrix) part.add_size(partitioned_matrix->get_mem_usage());
    auto& stores = mx.get_member("ija");
    for (auto const* s : {&ija_linear_static, &ija_nonlinear_static, &ija_norton, &ija_parallel_gmin, &ija_gdamp,
                          &ija_freq_static, &ija_linear_dynamic, &ija_nonlinear_dynamic, &ija_freq_dynamic})
        stores.add_size(s->get_mem_usage());
    mx.get_member("loader"); // the loaders come with the matrix set-up's loading step

    report.get_member("sim_interface").add_size(sim_interface == nullptr ? 0 : sim_interface->get_mem_usage());

    // sizeof counts the embedded members' own bytes; the lines below add storage held outside the
    // object.
    std::uint64_t own = sizeof(*this);
    std::uint64_t const n = num_nodes();
    // A vector not made yet adds nothing; with 1000 nodes, two existing vectors add 16000 bytes.
    for (auto const* v : {&rhs, &tran_rhs, &abs_rhs, &charge_rhs, &tran_rhs2})
        if (*v) own += n * sizeof(double);
    // An estimate per map entry: key, value and a flat 32 bytes. Characters a string stores
    // outside its own object are not counted.
    own += devices_by_name.size() * (sizeof(std::string) + sizeof(void*) + 32);
    own += device_counts.size() * (sizeof(std::string) + sizeof(std::uint64_t) + 32);
    own += fixed_bias.size() * (sizeof(granite::circuit::id) + sizeof(double) + 32);
    // Counted as one bit per flag, so a joint capacity of 1024 gives 128 bytes.
    own += (fixed_mask.capacity() + initial_value_mask.capacity()) / 8;
    own += always_update_nodes.capacity() * sizeof(std::uint64_t);
    own += node_resistances.size() * (sizeof(std::int32_t) + sizeof(double) + 32);
    own += dmu_nodes.capacity() * sizeof(void*) + dmu_nodes.size() * sizeof(node_dmu);
    own += ic.get_mem_usage();
    report.add_size(own);
}

} // namespace voltaic::solver
