// The solver's view of one flattened circuit: the device records, the matrix and
// right-hand-side entries the devices reserve (stamps), the compressed stores those entries
// are gathered in, the system matrix (the union of every store's pattern), the node vectors,
// the partitioning state of the parallel solver and the circuit's own initial values.
//
//   circuit c;                          // empty: no flattened circuit yet
//   c.sim_interface = &task_server;     // the task's co-simulation server (not owned)
//   c.fc = &flattened;                  // after the expansion (not owned)
//   ... the devices reserve their entries in c.entries ...
//   c.check_stamps(); c.stamp_ija(c.entries.linear_static, c.ija_linear_static); ...
//   c.create_gdamp_dial(); c.init_matrix(solver_matrix, false);
//
// Values travel through fixed pointers: a device writes its value slot, the stamp adds it into
// its store entry, the store adds its values into the matrix it is mapped onto. Node 0 is
// ground: every node-indexed vector keeps a slot for it that is not solved.
//
// The circuit never owns the flattened circuit, the co-simulation server or the devices.
// One thread at a time; the matrix set-up's two process-wide counters are not guarded.
#pragma once

#include "voltaic/devices/device_input.h"
#include "voltaic/devices/device_output.h"
#include "voltaic/devices/nodes.h"
#include "voltaic/devices/visitor_returns.h"
#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/hypergraph.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/matrix/part_map.h"
#include "voltaic/matrix/partitioner.h"
#include "voltaic/matrix/pbsmp.h"
#include "voltaic/solver/capacitance_table.h"
#include "voltaic/solver/initial_values.h"
#include "voltaic/solver/matrix_loader.h"
#include "voltaic/solver/node_checker.h"
#include "voltaic/solver/node_dmu.h"
#include "voltaic/solver/stamps.h"
#include "voltaic/solver/vector_loader.h"

#include "granite/circuit/id.h"
#include "granite/language/id.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace osprey {
class mem_info;
}
namespace granite::circuit {
class device;
class flattened;
} // namespace granite::circuit
namespace voltaic::matrix {
class asmp;
class matrix;
} // namespace voltaic::matrix
namespace voltaic::simulation_impl {
class sim_interface_server;
}

namespace voltaic::solver {

class cross;

class circuit {
public:
    circuit();
    circuit(circuit const&) = delete;
    circuit& operator=(circuit const&) = delete;
    virtual ~circuit();

    // Adds the circuit's memory to the report: "stamps", "matrix" ("bsmp", "partitioner",
    // "ija", "loader") and "sim_interface" (0 without a server), and its own bytes.
    void extract_mem_usage(osprey::mem_info& report) const;

    // The node count of the flattened circuit (0 without one); node 0 is ground.
    [[nodiscard]] std::uint64_t num_nodes() const;
    // The node's name, or the placeholder name of an id without one.
    [[nodiscard]] std::string const& get_node_name(std::uint64_t index) const;

    // ---- Assembly of the stores (the device-free steps of the matrix set-up) ----
    // Every node 1..N-1 is a row of some entry: false with "INTERNAL-6" when an entry names a
    // node beyond N, or with one "INTERNAL-7" (index, name) per node no entry reaches.
    bool check_stamps();
    // The set-up's shunts: dangling-node conductances with "allow_dangling_nets", and 1/"rshunt"
    // on every net when "rshunt" is above 0 (0 or below adds none).
    void add_shunts();
    // A gmin conductance to ground on every dangling node (not on hardware-description ones).
    void add_dangling_singletons();
    // 1/"rshunt" to ground on every node that is a net of the topology graph.
    void add_rshunt_singletons();
    // Builds the store from the list's pattern, adds the pattern to the system matrix and
    // binds every entry of the list to its store slots.
    void stamp_ija(std::vector<stamp*> const& list, matrix::ija& store);
    // The diagonal damping store ("diag_damp": 1 the nonlinear non-branch nodes, 2 and above
    // every non-branch node, 0 none); every non-branch node gets a diagonal in the system matrix.
    void create_gdamp_dial();

    // The stores onto a matrix: real parts; the dynamic ones onto the imaginary part.
    void map_jacobian(matrix::matrix& m);
    void map_ac_jacobian(matrix::matrix& m);
    // Loads the static and (factor not 0) the dynamic stores into a cleared matrix.
    void map_n_load(matrix::matrix& m, double factor);

    // The node vectors (N doubles each, zeroed) when they do not exist yet.
    void create_node_vectors();
    // The loaders: the static right-hand side (source singles, source pairs, static pairs),
    // the dynamic right-hand side (dynamic pairs) and the two nonlinear matrix loaders.
    void setup_static_rhs_pairs_loader();
    void setup_dynamic_rhs_pairs_loader();
    void setup_nonlinear_static_loader();
    void setup_nonlinear_dynamic_loader();

    // ---- Loading, at every iteration ----
    // The nonlinear entries (the selected rows in partial mode), then gmin on the damped
    // diagonals.
    void load_stamps_jac();
    // The frequency stores from their entries.
    void load_stamps_freq();
    // DC right-hand side: sources (scaled while source stepping), then the static pairs, with
    // the absolute sums.
    void load_stamps_rhs();
    void load_stamps_charge_rhs();
    // Transient right-hand sides through the loaders (the noise pairs with transient noise).
    void load_stamps_tran_rhs(bool with_abs_sums);
    // Partial loading: the loaders take the mask (the ground entry is cleared in it).
    void set_partial(std::int32_t* mask);
    void unset_partial() { partial_load = false; }
    void setup_selective_loading(bool const* rows);
    // The linear stores from their entries again (after a parameter change).
    void reload_linear_stamps();

    // Norton circuits: the kind-8 entries of one or two initial value sets in their own store,
    // loaded into the system matrix; their current pairs listed for the right-hand side.
    // Entries outside the system matrix's pattern are added to it, and the solver matrix
    // init_matrix last made (which must still live) is made again, so no forcing is lost.
    void setup_norton_ckts(stamps& set);
    void setup_norton_ckts(stamps& first, stamps& second);
    void clear_norton_ckts();
    // Lets the set reserve its Norton entries against the circuit's fixed and forced nodes.
    void build_initial_value_stamps(initial_values& set);

    // ---- Matrix creation and ordering ----
    // Loads the system matrix (kind 6 and dynamic stores only with factors above 0), orders it
    // (serially, or partitioned for the parallel solver) and initialises the solver matrix
    // from it, mapping every store onto it. False when the ordering failed (the messages
    // are sent) or the partitioned ordering is not worth it.
    bool init_matrix(matrix::asmp& solver, bool parallel, double kind6_factor, double dynamic_factor);
    bool init_matrix(matrix::asmp& solver, bool parallel) { return init_matrix(solver, parallel, 0.0, 0.0); }
    // Back to real mode without fill-ins, then init_matrix.
    bool reorder_matrix(matrix::asmp& solver, bool parallel, double kind6_factor, double dynamic_factor);
    bool reorder_matrix(matrix::asmp& solver, bool parallel) { return reorder_matrix(solver, parallel, 0.0, 0.0); }
    // Orders the system matrix (or the given one) as the complex matrix of the small-signal
    // analyses at the device input's frequency.
    bool setup_complex_matrix();
    bool setup_complex_matrix(matrix::bsmp& m);
    // The real matrix in MATLAB form (dynamic entries times 2e11 but at an operating point).
    void output_jacobian(std::string const& file);
    // Scans the static stores for non-finite values; reports nothing.
    void check_jacobian();
    // Writes "vlt4_nodes.dat" in the working directory (print_nodes_to_stream).
    void print_nodes() const;
    // Per node 1..N-1: "Node <i> cur|vol non|lin dyn|sta ---> <name>".
    void print_nodes_to_stream(std::ostream& out) const;

    // ---- Hypergraph partitioning ----
    // Splits the hypergraph into `parts` parts (Zoltan); accepted when the largest part plus
    // the border once per part is at most the node count.
    bool partition_hypergraph(std::int32_t parts);

    // Process-wide counters of the matrix set-up: parallel initialisations (1 at start) and
    // the fill-ins of the last serial ordering.
    static std::uint64_t csNumInvoked;
    static std::int64_t csPrevFills;
    // Test-only: both counters back to their start values.
    static void reset_matrix_counters();

    // ---- Members ----
    devices::device_input input;
    devices::device_output output;
    stamps entries;
    std::vector<rhs_pair*> norton_rhs_pairs; // not owned: the sets' own entries
    matrix::bsmp system_matrix{true};
    matrix::bsmp scratch_matrix{true};
    std::unique_ptr<matrix::hypergraph> graph;
    std::unique_ptr<matrix::partitioner> partitioner;
    std::unique_ptr<matrix::part_map> parts_map;
    std::unique_ptr<matrix::pbsmp> partitioned_matrix;
    matrix::ija ija_linear_static;
    matrix::ija ija_nonlinear_static;
    matrix::ija ija_norton;
    matrix::ija ija_parallel_gmin;
    matrix::ija ija_gdamp;
    matrix::ija ija_freq_static;
    matrix::ija ija_linear_dynamic;
    matrix::ija ija_nonlinear_dynamic;
    matrix::ija ija_freq_dynamic;
    std::unique_ptr<vector_loader> static_rhs_loader;
    std::unique_ptr<vector_loader> dynamic_rhs_loader;
    matrix_loader nonlinear_static_loader;
    matrix_loader nonlinear_dynamic_loader;
    // Node vectors of N doubles, null until the set-up makes them.
    std::unique_ptr<double[]> rhs;
    std::unique_ptr<double[]> tran_rhs;
    std::unique_ptr<double[]> abs_rhs;
    std::unique_ptr<double[]> charge_rhs;
    std::unique_ptr<double[]> tran_rhs2;
    std::map<std::string, granite::circuit::device*> devices_by_name;
    std::map<std::string, std::uint64_t> device_counts;
    std::uint64_t num_full_evals = 0;
    std::uint64_t num_rhs_evals = 0;
    std::uint64_t num_charge_rhs_evals = 0;
    std::uint64_t num_dmu_full_evals = 0;
    std::uint64_t num_dmu_rhs_evals = 0;
    double temperature = 100.0; // K
    bool partial_load = false;
    // Transient noise: the noise sources' pairs enter the transient right-hand side. The
    // device input record carries no such flag, so the analysis sets it here.
    bool tran_noise = false;
    simulation_impl::sim_interface_server* sim_interface = nullptr; // not owned
    granite::circuit::flattened* fc = nullptr;                      // not owned
    std::map<granite::circuit::id, double> fixed_bias;
    std::vector<bool> fixed_mask;
    std::vector<bool> initial_value_mask;
    std::vector<std::unique_ptr<node_dmu>> dmu_nodes;
    std::vector<std::uint64_t> always_update_nodes;
    std::map<std::int32_t, double> node_resistances;
    initial_values ic;
    // The convergence tests' node sets, made when the nodes are classified.
    std::unique_ptr<node_checker> kcl_checker;
    std::unique_ptr<node_checker> node_upd_checker;
    std::unique_ptr<node_checker> branch_upd_checker;
    std::unique_ptr<node_checker> lte_checker;
    devices::device_stats stats;
    capacitance_table capacitances;
    devices::nodes node_classes;
    std::vector<granite::language::et_id> ic_languages;
    double dangling_conductance = 0.0; // S, gmin when the singletons were made
    double shunt_conductance = 0.0;    // S, 1/"rshunt"
    std::vector<std::unique_ptr<cross>> crossings;

private:
    // Serial ordering of the system matrix (or a copy of it, "cml::fs"), with the fill-in
    // retry; then the solver matrix.
    bool order_serial(matrix::asmp& solver);
    bool order_parallel(matrix::asmp& solver);
    bool order_complex(matrix::bsmp& m, bool own);
    // "SOLVER-1", "SOLVER-6" (row, name) for a singular row, and for small circuits the node
    // list and "jac.dat".
    void report_ordering_failure(matrix::bsmp const& m);
    // "SOLVER-15" (count, first row, its name) when the ordering substituted pivots.
    void warn_fallback_pivots(matrix::bsmp const& m);
    // The system matrix with the current values, preordered.
    void load_system_matrix(double kind6_factor, double dynamic_factor);

    matrix::asmp* last_solver_ = nullptr; // the solver matrix init_matrix last made; not owned
    bool last_parallel_ = false;
    double last_kind6_factor_ = 0.0;
    double last_dynamic_factor_ = 0.0;
};

} // namespace voltaic::solver
