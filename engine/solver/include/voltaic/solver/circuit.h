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
//
// The analyses and the Newton solvers reach it through the interfaces it implements
// (voltaic::analysis::circuit_link, which extends voltaic::solver::newton_circuit).
#pragma once

#include "voltaic/analyses/circuit_link.h"
#include "voltaic/analyses/op_solution.h"
#include "voltaic/analyses/subtol.h"
#include "voltaic/base/device_input.h"
#include "voltaic/base/export.h"
#include "voltaic/circuit/capacitance_table.h"
#include "voltaic/circuit/initial_values.h"
#include "voltaic/circuit/node_dmu.h"
#include "voltaic/circuit/stamps.h"
#include "voltaic/devices/device_output.h"
#include "voltaic/devices/dst.h"
#include "voltaic/devices/nodes.h"
#include "voltaic/devices/visitor_returns.h"
#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/hypergraph.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/matrix/part_map.h"
#include "voltaic/matrix/partitioner.h"
#include "voltaic/matrix/pbsmp.h"
#include "voltaic/newton/matrix_loader.h"
#include "voltaic/newton/newton_circuit.h"
#include "voltaic/newton/node_checker.h"
#include "voltaic/newton/vector_loader.h"
#include "voltaic/output/listing_records.h"

#include "granite/circuit/flattened/id.h"
#include "granite/language/id.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace osprey {
class mem_info;
}
namespace granite::circuit {
class device;
class device_visitor;
class flattened;
class node;
namespace names_impl {
class map;
}
namespace topology {
class graph;
}
namespace devices_impl {
class container_base;
}
} // namespace granite::circuit
namespace voltaic::matrix {
class asmp;
class matrix;
} // namespace voltaic::matrix
namespace voltaic::simulation_impl {
class sim_interface_server;
}
namespace voltaic::analysis {
class breakpoints;
}
namespace voltaic {
class save_restore;
}
namespace granite {
class scope;
}

namespace voltaic::devices {
class device;
}

namespace voltaic::solver {

class cross;
class results;

class VOLTAIC_SOLVER_API circuit : public analysis::circuit_link {
public:
    circuit();
    circuit(circuit const&) = delete;
    circuit& operator=(circuit const&) = delete;
    ~circuit() override;

    // Adds the circuit's memory to the report: "stamps", "matrix" ("bsmp", "partitioner",
    // "ija", "loader") and "sim_interface" (0 without a server), and its own bytes.
    void extract_mem_usage(osprey::mem_info& report) const;

    // The node count of the flattened circuit (0 without one); node 0 is ground.
    [[nodiscard]] std::uint64_t num_nodes() const;
    // The node's name, or the placeholder name of an id without one; a node the flattened
    // circuit does not have throws granite::circuit::invalid_id.
    [[nodiscard]] std::string get_node_name(std::uint64_t index) const override;
    // The node's type bits (granite::circuit::node::et_type as 1 << type).
    [[nodiscard]] std::uint32_t get_node_flags(std::uint64_t index) const override;

    // ---- Set-up: preprocessing to stamping (in the order the task calls them) ----
    // Every device of "granite::all_devices" preprocesses (all are visited); then the
    // co-simulation clients; when all succeeded, the fixed-bias pass and the statistics.
    bool preprocess();
    // "fixed_biased_dev" not 0: the voltage sources enter the nodes they fix until a pass adds
    // none, then the diodes count the fixed-biased ones ("DIODE-3" with the count).
    void check_fixed_bias_diode();
    // The fixed-bias node mask from the voltage sources' fixed nodes (bits set stay set).
    void check_fixed_bias_flags();
    // True when no device of "check_fatal" reports a fatal condition.
    bool post_expansion_check_fatal();
    // Devices and co-simulation clients add their internal nodes.
    void create_internal_nodes();
    // Removes the pins devices report unneeded, then runs the topology checker with the
    // fixed-bias map; 1 when it found an error. "cml::stats" prints its counters.
    std::int32_t topology_check();
    // Every device reserves its entries (all are visited), then the co-simulation clients.
    bool stamp_devices();
    // The matrix set-up: shunts, the stamp check (false stops here), the stores, the
    // invalid-stamp visit, the node classes, damping, the system matrix pattern with the
    // initial values' entries, node vectors, loaders and (with "cap") the capacitance table.
    bool stamp_matrices();
    // The bias resistors evaluate at DC and the linear static store is loaded again.
    void update_bias_resistors() override;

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
    // stamp_ija of the seven stamp lists into their stores (linear static, parallel gmin,
    // nonlinear static, linear dynamic, nonlinear dynamic, frequency static and dynamic), in
    // that order, the stores built side by side.
    void stamp_all_ija();
    // The diagonal damping store ("diag_damp": 1 the nonlinear non-branch nodes, 2 and above
    // every non-branch node, 0 none); every non-branch node gets a diagonal in the system matrix.
    // In three steps: the diagonals inserted (before the nodes are marked: they read the branch
    // marks), the system matrix assembled, the store filled (after the nodes are marked).
    void create_gdamp_dial();
    void insert_damped_diagonals();
    void fill_gdamp_store();
    // After the stores are bound: the node marks, the damping store, the system matrix's
    // pattern with the static stores and the damping mapped onto it and the forced entries
    // added, its preorder, and the node vectors. It writes no stamp and no store's values.
    void assemble_system_matrix();

    // The stores onto a matrix: real parts; the dynamic ones onto the imaginary part.
    void map_jacobian(matrix::matrix& m) override;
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
    // Splits the two nonlinear loaders' full loads by the parts of the device walks that write
    // their slots (matrix_loader::set_parts).
    void set_loader_parts();

    // ---- Loading, at every iteration ----
    // The nonlinear entries (the selected rows in partial mode), then gmin on the damped
    // diagonals.
    void load_stamps_jac() override;
    void load_stamps_jac_unraised() override;
    // The frequency stores from their entries.
    void load_stamps_freq();
    // DC right-hand side: sources (scaled while source stepping), then the static pairs, with
    // the absolute sums.
    void load_stamps_rhs() override;
    void load_stamps_charge_rhs() override;
    [[nodiscard]] std::vector<stamp*> const& get_linear_static_stamps() const override {
        return entries.linear_static;
    }
    // Transient right-hand sides through the loaders (the noise pairs with transient noise).
    void load_stamps_tran_rhs(bool with_abs_sums) override;
    // A long system without partial loading or transient noise loads its rows apart.
    [[nodiscard]] bool loads_tran_rhs_by_rows() const override;
    // The loaders' copies of the device slots, each part's on its home thread; when the
    // evaluation just before made them in its walk, only the slots outside the devices.
    void start_tran_rhs_rows() override;
    void load_stamps_tran_rhs_rows(bool with_abs_sums, std::uint64_t first,
                                   std::uint64_t last) override;
    // Partial loading: the loaders take the mask (the ground entry is cleared in it).
    bool set_partial(std::int32_t* mask) override;
    void unset_partial() { partial_load = false; }
    void setup_selective_loading(bool const* rows);
    // The linear stores from their entries again (after a parameter change).
    void reload_linear_stamps();

    // Norton circuits: the kind-8 entries of one or two initial value sets in their own store,
    // loaded into the system matrix; their current pairs listed for the right-hand side.
    // Entries outside the system matrix's pattern are added to it, and the solver matrix
    // init_matrix last made (which must still live) is made again, so no forcing is lost.
    void setup_norton_ckts(stamps& set) override;
    void setup_norton_ckts(stamps& first, stamps& second) override;
    void clear_norton_ckts() override;
    // Whether Norton circuits of some set are in place.
    [[nodiscard]] bool has_norton_ckts() const override;
    // Lets the set reserve its Norton entries against the circuit's fixed and forced nodes.
    void build_initial_value_stamps(initial_values& set) override;

    // ---- Matrix creation and ordering ----
    // Loads the system matrix (kind 6 and dynamic stores only with factors above 0), orders it
    // (serially, or partitioned for the parallel solver) and initialises the solver matrix
    // from it, mapping every store onto it. False when the ordering failed (the messages
    // are sent) or the partitioned ordering is not worth it.
    bool init_matrix(matrix::asmp& solver, bool parallel, double kind6_factor,
                     double dynamic_factor);
    bool init_matrix(matrix::asmp& solver, bool parallel) {
        return init_matrix(solver, parallel, 0.0, 0.0);
    }
    // Back to real mode without fill-ins, then init_matrix.
    bool reorder_matrix(matrix::asmp& solver, bool parallel, double kind6_factor,
                        double dynamic_factor);
    bool reorder_matrix(matrix::asmp& solver, bool parallel) {
        return reorder_matrix(solver, parallel, 0.0, 0.0);
    }
    // The Newton solvers' form: orders again into m (the solver matrix init_matrix last made
    // when m is null), with the kind-6 entries loaded at `gmin` during the pivot search.
    void reorder_matrix(matrix::asmp* m, bool parallel, double gmin, double threshold) override;
    // Orders the system matrix (or the given one) as the complex matrix of the small-signal
    // analyses at the device input's frequency.
    bool setup_complex_matrix();
    bool setup_complex_matrix(matrix::bsmp& m);
    // The real matrix in MATLAB form (dynamic entries times 2e11 but at an operating point).
    void output_jacobian(std::string const& file);
    // Scans the static stores for non-finite values; reports nothing.
    void check_jacobian() override;
    [[nodiscard]] bool checks_conductances_only() const override { return true; }
    // Whether every value of the two static stores is finite: check_jacobian's look.
    [[nodiscard]] bool jacobian_finite() const;
    // The analyses' form of reorder_matrix: a static-pattern solver matrix ordered again
    // (false for any other kind of matrix, or when the ordering fails).
    [[nodiscard]] bool order_matrix(matrix::matrix& m) override;
    [[nodiscard]] bool order_partitioned_matrix(matrix::matrix& m) override;
    // True when m is the serial solver matrix init_matrix last ordered, that ordering is of the
    // system matrix's pattern as it stands (no set-up, Norton entries outside it, capacitance
    // floor or complex ordering since, and the Norton entries it was made with, if any, still
    // in place) and every real store is mapped onto m.
    [[nodiscard]] bool holds_ordering(matrix::matrix const& m) const override;
    // The system matrix loaded through map_n_load (the capacitances times the factor) and
    // written to the file in MATLAB form, or through the debugger's node mapping. The stores
    // stay mapped onto the system matrix until the solver matrix is ordered again.
    void dump_jacobian(std::string const& file, double capacitance_factor) override;
    bool write_mapped_jacobian(dbg::node_mapping_object& map, double capacitance_factor) override;
    // Writes "vlt4_nodes.dat" in the working directory (print_nodes_to_stream).
    void print_nodes() const override;
    // Per node 1..N-1: "Node <i> cur|vol non|lin dyn|sta ---> <name>".
    void print_nodes_to_stream(std::ostream& out) const;

    // ---- Hypergraph partitioning ----
    // Splits the hypergraph into `parts` parts (Zoltan); accepted when the largest part plus
    // the border once per part is at most the node count.
    bool partition_hypergraph(std::int32_t parts);

    // ---- Node classes and partial-update nodes ----
    // Device node classes, the nonlinear and dynamic node types from the stores, and the four
    // checkers: update checkers (nonlinear nodes by branch or not), the KCL checker by
    // "kcl_node_list" ("none" "SOLVER-9"; "full"; "selective"; anything else "OPTIONS-2" and
    // "selective"), an empty truncation-error checker.
    void mark_nodes();
    [[nodiscard]] bool is_kcl_node(std::uint64_t index) const;
    [[nodiscard]] bool is_branch_node(std::uint64_t index) const;
    [[nodiscard]] bool is_nonlinear_node(std::uint64_t index) const;
    // "selective" only: the KCL nodes without a conductance above iabstol / (3.55296e-15 x
    // the largest source value) (with_nonlinear: the nonlinear static ones count too).
    void mark_kcl_nodes(bool with_nonlinear) override;
    // The truncation-error nodes (only_dynamic: the dynamic ones, else every voltage node).
    void mark_lte_nodes(bool only_dynamic);
    // The partial-update records of the update checkers' nodes; the number of device links.
    std::uint64_t build_dmu_nodes();
    // The Newton solvers' form: builds the records; false when there are none.
    bool create_dmu_nodes() override;

    // ---- Initial conditions, node sets, initial guess ----
    // The node sets of the analysis (always true).
    bool build_netlist_nodeset_list(initial_values& values, std::string const& analysis);
    // Every analysis's, the analysis's, the second name's (when not empty), then the read-in
    // node sets; the answer of the read-in ones (true without any).
    bool build_netlist_nodeset_list(initial_values& values, std::string const& analysis,
                                    std::string const& alternate) override;
    // The netlist's node-voltage initial conditions; with `currents` also the device currents.
    void build_netlist_ic_list(initial_values& values, bool currents) override;
    // Device currents by device name ("IC-2" for a name that is no device when warning).
    void setup_device_ic_current(granite::scope const& scope, bool warn);
    void build_device_ic_list(initial_values& values) override;
    void build_device_nodeset_list(initial_values& values) override;
    // Builds the circuit's own set ("CANT_FORCE-1" per node it cannot force) and returns its
    // matrix entries.
    std::vector<stamp*>& get_all_ic_stamps();
    // Lines holding "+ " of the file: "+ <node> <value>", the first value of a node wins. A
    // missing file sends "IC-8" (file), an unknown node "IC-9" (name); both go on.
    void get_initial_guess(double* x, std::string file) override;
    // Raises the linear dynamic store's diagonal of every voltage node to at least the value.
    void fix_cl_diag(double value);

    // ---- Parameter changes, device look-up, restart records ----
    // Devices reset their parameters (and preprocess when changed, forced or at a new
    // temperature); when all succeed the linear stores are loaded again.
    // Every call raises the value version, whatever the devices answer: a saved operating
    // point no longer stands for the circuit.
    bool apply_param_change(bool force);
    // The same, and with `cards_changed` every device bound to a model card preprocesses too.
    bool apply_param_change(bool force, bool cards_changed);
    // A new global scope: the subcircuits and model cards are resolved and extracted again
    // (false, with the preprocessor's messages, when a card is now refused), then every
    // device bound to a card preprocesses again, the others when their values changed.
    bool override_global_scope(granite::scope const* scope, bool force);
    bool restore_global_scope(bool force) override;
    // The device of the name among the device names (null when none).
    [[nodiscard]] granite::circuit::device* find_device(std::string const& name) const;
    // The same through the cache of found devices.
    granite::circuit::device* search_device(std::string const& name);
    bool save_device_restart(save_restore& store);
    bool restore_device_restart(save_restore& store);
    // The netlist's sub-tolerance statements into the sub-tolerance settings ("SUBTOL-1" and
    // false at the first refused one, else "SUBTOL-5" with the entry count; nothing without
    // statements).
    bool setup_subtols(analysis::subtols const& statements);

    // ---- Circuit tables and debug output ----
    // Each with its option ("list", "mod", "subckt", "node"): the table, published for the
    // parameter output plug-in (loaded when it is not) with the change flag and number.
    void output_parameters(bool is_change, std::uint64_t change);
    void output_model_parameters(bool is_change, std::uint64_t change);
    void output_subckt_parameters(bool is_change, std::uint64_t change);
    void output_node_table(bool is_change, std::uint64_t change);
    // With "cap": the node capacitances; true (and "ANAL-14") when one exceeds "capmax".
    bool output_cap_table(std::string const& title) override;
    // The node resistances the solver filled; "SOLVER-10" when one exceeds "resmax".
    void output_node_resist(std::string const& title) override;
    // Node name and the names of its devices, for every node that is a net of the graph.
    [[nodiscard]] output::node_table_listing get_node_map() const;
    // The node-resistance cache, made (every net node at 0.0) when empty.
    std::map<std::int32_t, double>& get_node_resist_map() override;
    // Up to 29 nodes with their kinds and values on the engine's standard-output channel.
    void output(double const* x) const;
    void output(double const* x, double const* y) const;
    // "cml::node_debug" names a node: its right-hand side and its static pairs.
    void node_debug() const;
    void print_device_count_map() const;

    // ---- Device-group operations ----
    void reset_device_state() override;
    void evaluate_uic(double* x);
    void evaluate_ac(double* x);
    void init_tran_noise();
    void evaluate_noise(results const& r);
    void get_xf_output(std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>& outputs,
                       std::map<std::string, std::string>& names);
    void evaluate_charge_rhs(double* x);
    void init_analysis() override;
    // The devices of "init_analysis" at the start of the time stepping (the input's phase
    // already 2): those that build their stepping state from the operating point do so now.
    // False when one of them cannot step; it has said why.
    bool start_stepping();
    void end_analysis() override;
    void update_device_status() {}
    void load_src_dvdt(double* x);
    void update_sources() override;
    void update_ac_sources(double* x);
    void count_ac_sources(std::set<granite::circuit::id>& ids);
    [[nodiscard]] bool is_selfheating() const override;
    void create_breakpoint_list(analysis::breakpoints& breakpoints);
    [[nodiscard]] devices::check_src_tran_init_return check_src_tran_init();
    void create_id_flag_map() override;
    void evaluate_discrete(double* x) override;
    void collect_device_stats();
    void clear_device_param_scope();
    [[nodiscard]] devices::boundstep_return get_boundstep() override;
    [[nodiscard]] devices::boundstep_return get_limiting_boundstep() override;
    [[nodiscard]] devices::check_step_return check_src_step(double last_time, double step) override;
    [[nodiscard]] devices::check_step_return check_limiting_src_step(double last_time,
                                                                     double step) override;
    [[nodiscard]] devices::max_double_return evaluate_dvdt(double* x) override;
    [[nodiscard]] devices::max_double_return evaluate_limiting_dvdt(double* x) override;
    // Evaluations with status gathering: "nonlinear" in parallel, then the status group
    // serially ("nonlinear" for evaluate, "event_source" for the others).
    void evaluate(double* x, bool limiting) override;
    void evaluate_all(double* x, bool limiting) override;
    void evaluate_rhs(double* x) override;
    void check_event(double* x);
    void evaluate_dmu(double* x, double* dx, bool const* mask);
    void evaluate_rhs_dmu(double* x, double* dx, bool const* mask);
    // The Newton solvers' forms: latency 0 marks a latent node.
    void evaluate_dmu(double* x, double* dx, std::uint8_t* latency) override;
    void evaluate_rhs_dmu(double* x, double* dx, std::uint8_t* latency) override;
    void accept_device_timepoint(double* x, analysis::breakpoints& breakpoints);
    void accept_device_dcpoint(double* x) override;
    [[nodiscard]] double sum_total_noise();
    // evaluate_noise and then sum_total_noise in one walk of the devices: the same total.
    [[nodiscard]] double evaluate_total_noise(results const& r);
    void reset_timer();
    // "#EvalAll = ..", "#EvalDmuAll = .." and the four stores' entry counts on standard output.
    void print_timer() const;
    void print_timer(std::ostream& out) const;

    // ---- The rest of the Newton solvers' interface ----
    void evaluate_devices(std::vector<granite::circuit::device*> const& list, device_pass pass,
                          double* x, double* dx, std::uint8_t* latency) override;
    [[nodiscard]] bool is_partial_device(granite::circuit::device const* d) const override;
    void set_partial_device(granite::circuit::device* d, bool member) override;
    void check_pin_currents(std::uint64_t index) const override;
    devices::device_input& get_device_input() override { return input; }
    devices::device_output& get_device_output() override { return status_record; }

    // ---- The rest of the analyses' interface ----
    // Whether the node is a net of the flattened circuit's topology graph (internal and
    // placeholder nodes are not).
    [[nodiscard]] bool is_circuit_net(std::uint64_t index) const override;
    [[nodiscard]] op_solution& get_op_solution() override { return op_point; }
    [[nodiscard]] std::uint64_t get_value_version() const override { return value_version_; }
    // Raises the value version: what the solution depends on changed outside the circuit
    // (a swept value set on a device).
    void values_changed() override { ++value_version_; }
    [[nodiscard]] granite::circuit::flattened const* get_flattened() const override { return fc; }
    [[nodiscard]] double get_temperature() const override { return temperature; }
    [[nodiscard]] analysis::subtol& get_subtol() override { return sub_tolerances; }

    // ---- RC network reduction ----
    // Reduces the flattened circuit's pure RC networks (fixed settings, voltaic_reducer_config)
    // and applies the report, timed as "Reducer: Run".
    void run_network_reduction();
    // The four reducer profiles ("Reducer: Init", "Run", "Print", "Report") reset or printed
    // between two rule lines.
    void reset_reduction_timer();
    void print_reduction_timer() const;
    void print_reduction_timer(std::ostream& out) const;

    // Process-wide counters of the matrix set-up: parallel initialisations (1 at start) and
    // the fill-ins of the last serial ordering.
    static std::uint64_t csNumInvoked;
    static std::int64_t csPrevFills;
    // Test-only: both counters back to their start values.
    static void reset_matrix_counters();

    // What the matrix set-up visited, counted in its own loops: the work a test bounds as the
    // circuit grows (every count is added to by each stamp_matrices and stamp_ija).
    struct setup_work {
        std::uint64_t stamps = 0;  // stamps walked to insert and to bind their entries
        std::uint64_t entries = 0; // matrix entries inserted, sorted into stores and mapped
        std::uint64_t probes = 0;  // store places read while binding entries
        std::uint64_t nodes = 0;   // node records read by the damping and the node classes
    };

    // ---- Members ----
    setup_work work;
    devices::device_input input;
    devices::device_output status_record; // what the devices reported at the last evaluation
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
    // The static pairs alone, for the DC right-hand side (which loads the sources apart):
    // loaded row by row, in parallel on a long system.
    std::unique_ptr<vector_loader> dc_static_rhs_loader;
    matrix_loader nonlinear_static_loader;
    matrix_loader nonlinear_dynamic_loader;
    // Node vectors of N doubles, null until the set-up makes them; the Newton solvers reach
    // them through rhs, rhs_abs, charge_rhs and charge_abs (the third transient vector).
    std::unique_ptr<double[]> rhs_vector;
    std::unique_ptr<double[]> tran_rhs_vector;
    std::unique_ptr<double[]> abs_rhs_vector;
    std::unique_ptr<double[]> charge_rhs_vector;
    std::unique_ptr<double[]> tran_rhs2_vector;
    std::map<std::string, granite::circuit::device*> devices_by_name;
    std::map<std::string, std::uint64_t> device_counts;
    std::uint64_t num_full_evals = 0;
    std::uint64_t num_rhs_evals = 0;
    std::uint64_t num_charge_rhs_evals = 0;
    std::uint64_t num_dmu_full_evals = 0;
    std::uint64_t num_dmu_rhs_evals = 0;
    double temperature = 100.0; // K
    bool partial_load = false;
    simulation_impl::sim_interface_server* sim_interface = nullptr; // not owned
    // The operating point kept for reuse; stamp_matrices gives it the node count.
    op_solution op_point;
    granite::circuit::flattened* fc = nullptr; // not owned
    std::map<granite::circuit::id, double> fixed_bias;
    std::vector<bool> fixed_mask;
    std::vector<bool> initial_value_mask;
    // In one block, listed for the solvers in dmu_nodes: the latency marking walks them all at
    // every Newton iteration.
    std::vector<node_dmu> dmu_records;
    std::vector<std::uint64_t> always_update_nodes;
    std::map<std::int32_t, double> node_resistances;
    initial_values ic;
    // The convergence tests' node sets, made when the nodes are classified; the solvers
    // reach them through kcl_checker, node_upd_checker, branch_upd_checker and lte_checker.
    std::unique_ptr<node_checker> kcl_nodes;
    std::unique_ptr<node_checker> node_upd_nodes;
    std::unique_ptr<node_checker> branch_upd_nodes;
    std::unique_ptr<node_checker> lte_nodes;
    // Node tolerances of their own, filled once by setup_subtols.
    analysis::subtol sub_tolerances;
    devices::device_stats stats;
    capacitance_table capacitances;
    devices::nodes node_classes;
    std::vector<granite::language::et_id> ic_languages;
    double dangling_conductance = 0.0; // S, gmin when the singletons were made
    double shunt_conductance = 0.0;    // S, 1/"rshunt"
    std::vector<std::unique_ptr<cross>> crossings;
    // The device stress report settings.
    devices::dst_config dst;

private:
    // Whether the transient right-hand sides take the noise pairs (transient noise runs).
    [[nodiscard]] bool loads_noise() const;
    // The classes devices declared for the node (0 when none).
    [[nodiscard]] std::uint32_t declared_classes(std::uint64_t index) const;
    // The latency flags (0 latent) as the mask the devices read.
    bool const* latency_as_mask(std::uint8_t const* latency);
    // The node sets of the key, language by language; the last populate's answer (true when
    // none); `populated` set when one ran.
    bool populate_nodesets(initial_values& values, std::string const& key, std::string const& kind,
                           bool& populated);
    // The netlist's node-voltage initial conditions, language by language.
    void populate_netlist_ics(initial_values& values);
    // The set's forcing conductances from "geq", "geq_pspice" and "geq_isspice".
    static void take_forcing_conductances(initial_values& values);

    // The node record at an index; granite::circuit::invalid_id when there is none.
    [[nodiscard]] granite::circuit::node const& node_at(std::uint64_t index) const;
    // is_kcl_node with the net names and the graph fetched by the caller (the test only reads
    // them, so it may run on several nodes at once).
    [[nodiscard]] bool is_kcl_node(std::uint64_t index,
                                   granite::circuit::names_impl::map const& nets,
                                   granite::circuit::topology::graph const& g) const;
    // The nodes 1 to N-1 that is_kcl_node takes, ascending; with marks, only those whose mark
    // is 0.
    [[nodiscard]] std::vector<std::uint64_t>
    kcl_candidates(std::vector<std::uint64_t> const* marks) const;
    // Points the solvers' view (newton_circuit's members) at what the circuit owns.
    void publish_solver_view();
    // Empties the checker and lists the nodes, in order.
    static void refill(node_checker& checker, std::vector<std::uint64_t> const& list);
    // Mode flag 0 (limiting) of the device input.
    void set_limiting(bool limiting);
    struct cached_group;
    // The status of the group's devices added to the device output (partial: the mask's).
    void gather_status(cached_group& group, bool const* mask);
    // Loads the linear store again when a device of the last walk changed a linear value.
    void load_changed_linear_stamps();
    // For a Newton evaluation's walk of the nonlinear group: the hook after each part of its
    // last container that copies the part's slots for the transient right-hand side's range
    // loads (vector_loader::copy_home_part), or none when no such loads follow, no loader
    // reads copies, one cannot take them in the walk, or a co-simulation client's load_post
    // may still change the slots. Clears rhs_copies_walked_.
    [[nodiscard]] std::function<void(std::size_t)> rhs_copies_in_walk();
    // Fills passing_ for the entries of accept_group_.
    void find_passing_entries(
        std::vector<std::pair<std::string, granite::circuit::devices_impl::container_base*>> const&
            accepting);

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
    // An ordering made with Norton entries loaded stops serving when they are cleared or
    // replaced.
    void forget_norton_ordering();

    // A group walked at every Newton iteration or time point (the evaluations, the status
    // gathered after them, the step clients' limits), found again only when the registry or
    // its group table changed.
    struct cached_group {
        std::string name;
        void const* registry = nullptr;
        std::uint64_t stamp = 0;
        std::vector<std::pair<std::string, granite::circuit::devices_impl::container_base*>> const*
            entries = nullptr;
        // The group's devices in walk order, listed by init_analysis and dropped by
        // end_analysis: no device is added, removed or moved while an analysis runs (set-up
        // does that), and a direct call per device costs the step query a fraction of the
        // container walk. Valid while listed and the registry and its stamp are the ones above.
        std::vector<devices::device*> devices{};
        bool listed = false;
    };
    // The group's entries in the current registry and group table (null: no entry).
    std::vector<std::pair<std::string, granite::circuit::devices_impl::container_base*>> const*
    entries_of(cached_group& group);
    // Walks the group's devices serially, as the registry's foreach_group does.
    void foreach_cached(cached_group& group, granite::circuit::device_visitor& visitor);
    // Lists the group's devices for the analysis that starts (see cached_group).
    void list_cached(cached_group& group);
    // The listed devices of the group, or null when they are not listed for the current
    // registry and group table (the caller walks the group then).
    [[nodiscard]] std::vector<devices::device*> const*
    listed_devices(cached_group const& group) const;

    cached_group boundstep_group_{"boundstep"};
    cached_group source_step_group_{"source"};
    cached_group nonlinear_group_{"nonlinear"};
    cached_group event_source_group_{"event_source"};
    cached_group accept_group_{"accept_timepoint"};
    // Which entries of accept_group_ (by place) are long containers whose devices all pass
    // every accepted point of the running transient after its start: asked at its first such
    // point, asked again after a point without a kept solution (a transient's start, a
    // restored point) or when the entries changed.
    struct passing_entries {
        void const* entries = nullptr; // what the answer is for (null: not asked)
        std::uint64_t stamp = 0;
        std::vector<bool> all_pass;
    };
    passing_entries passing_;
    // What the device input's linear_values_changed points at; taken after every evaluation
    // walk (load_changed_linear_stamps).
    std::atomic<bool> linear_values_changed_{false};
    // Whether the last evaluation made the right-hand side loaders' copies in its walk: set by
    // the Newton evaluations, taken by start_tran_rhs_rows, which the iteration calls next
    // (nothing writes the slots in between).
    bool rhs_copies_walked_ = false;
    // Whether the linear stamps are bound to the linear store (its values are taken from the
    // slots when the store is built: a change before then needs no load).
    bool linear_store_bound_ = false;
    cached_group all_devices_group_{"granite::all_devices"};
    cached_group hdl_group_{"hdl"};
    matrix::asmp* last_solver_ = nullptr; // the solver matrix init_matrix last made; not owned
    // Whether last_solver_ holds an ordering of the system matrix's current pattern (cleared by
    // whatever changes the pattern or orders the system matrix otherwise), and the matrix all
    // the real stores are mapped onto (null while they are split or on an imaginary part).
    bool ordering_current_ = false;
    matrix::matrix const* stores_target_ = nullptr;
    bool ordered_with_norton_ = false; // Norton entries were loaded for that ordering
    bool last_parallel_ = false;
    double last_kind6_factor_ = 0.0;
    double last_dynamic_factor_ = 0.0;
    std::uint64_t dmu_links_ = 0;
    std::unique_ptr<bool[]> latency_mask_; // the Newton solvers' latency flags as a device mask
    std::uint64_t latency_mask_size_ = 0;
    devices::device_output gathered_status_; // one status walk's record, kept for the next
    std::uint64_t value_version_ =
        0; // raised at every change of the values the solution depends on
};

} // namespace voltaic::solver
