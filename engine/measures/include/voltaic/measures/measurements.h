// The measurement store of one output collection: it owns the measures handed to it, keeps
// them under unique names with their dependency tree, evaluates them level by level at every
// point (each level in parallel) and publishes their per-point values, finalises them, asks
// them for their header columns and restart data, and gathers their time-step requirements.
//
//   store.save_measure(m);                       // owned from now on; duplicate names throw
//   store.build_measure_dependencies();          // before the first point
//   auto s = store.evaluate_measures(run, oid, point);   // per point
//   auto f = store.finalize_measures(run);       // at the end
//
// Measures read results through value cells the store owns, one cell per distinct result and
// shared by every reader: a measure binds its signal while it is saved (resolve_storage calls
// fetch_storage or resolve_expression), the store writes the node voltage cells when the point's
// node results arrive, and the device extractors write the device cells before the measures
// are evaluated.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure.h"
#include "voltaic/measures/measure_tree.h"
#include "voltaic/measures/measurement_owner.h"
#include "voltaic/output/exceptions.h"
#include "voltaic/output/types.h"

#include <granite/circuit/flattened/id.h>
#include <granite/util/status.h>

#include <atomic>
#include <complex>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace granite {
class expression;
class expression_value;
class scope;
} // namespace granite
namespace granite::circuit {
class flattened;
}

namespace voltaic::solver {
class results;
}

namespace voltaic::output {

class analysis_results;
class node_results;
class signal;
class node_voltage_watch;

// A second measure under a name already held.
class VOLTAIC_SOLVER_API duplicate_measure : public duplicate {
public:
    // "voltaic::output::duplicate_measure: Duplicate measure found: " + name.
    explicit duplicate_measure(std::string const& name);
    ~duplicate_measure() override;
};

class VOLTAIC_SOLVER_API measurements {
public:
    using td_parallel_measure_list = measure_tree::level_list;

    // Levels with fewer measures run on the evaluating thread, larger ones in tasks of this
    // many (bench/measures_levels times both sides; the results do not depend on it).
    static inline std::size_t csSerialLevelSize = 256;
    // Off, every measure evaluates itself at every point (the batched states of the plain
    // measures give the same results and records to the bit; tests compare both ways).
    static inline bool csBatchLevels = true;

    explicit measurements(measurement_owner& owner_collection);
    // Copies share the measures of their source.
    measurements(measurements const&) = default;
    measurements& operator=(measurements const&) = default;
    virtual ~measurements();

    // Registers under the measure's name and lets it bind its storage; a name held already
    // sends MEASUREMENT-6 and throws duplicate_measure (the earlier measure stays). A binding
    // failure frees the name again and passes the failure on.
    void save_measure(measure* m);
    // The evaluation levels from the dependency tree. A cycle leaves no level and fails the
    // analysis output (state 3, code 37); each used name that no measure holds is warned about
    // once (MEASUREMENT-18), as its readers see 0.
    [[nodiscard]] granite::status build_measure_dependencies();
    // A measure that throws is reported (MEASUREMENT-16 / 17) and counts as failed (state 2,
    // code 37); the others of its level go on. A measure publishes its point record unless its
    // own status failed. A failed result always carries a code, 37 when no measure gave one.
    [[nodiscard]] granite::status evaluate_measures(osprey::id const& run, output_id const& oid,
                                                    sweep_point const& point);
    [[nodiscard]] granite::status finalize_measures(osprey::id const& run);
    void get_headers(header& h, osprey::id const& run);
    void get_static_measure_requirements(std::vector<measure_requirements>& out) const;
    [[nodiscard]] measure_requirements get_dynamic_measure_requirements() const;
    [[nodiscard]] bool save_measure_data(save_restore& store) const;
    [[nodiscard]] bool restore_measure_data(save_restore& store);

    // Hierarchical pin currents and powers (measure_hier_pin_current), named after the pin
    // or instance in ":" form (x1:in): makes sure the measure exists and writes a column
    // under the identifier; a measure of that name made before (for a reader) is switched to
    // output with it, nothing else.
    void add_hier_pin_current(granite::circuit::id const& pin, result_id const& id);
    void add_hier_power(granite::circuit::id const& instance, result_id const& id);
    // The result cell of a pin's current or an instance's power by name in ":" form, its
    // measure made (with the measures of inner pins or instances) on the first request. A pin
    // the circuit does not know sends MEASUREMENT-8 and throws invalid_pin_current, an
    // unknown instance MEASUREMENT-11 and invalid_power.
    [[nodiscard]] granite::expression_value* get_hier_pin_current_storage(std::string const& name);
    [[nodiscard]] granite::expression_value* get_hier_power_storage(std::string const& name);
    // Builds and registers the summing measure: a pin's current from the device pins and
    // inner pins connected to it inside, an instance's power from its devices and inner
    // instances. A component that cannot be read throws with its own message; the measure is
    // then not registered.
    void generate_hier_pin_current(granite::circuit::id const& pin, result_id const& id,
                                   bool output);
    void generate_hier_power(granite::circuit::id const& instance, result_id const& id,
                             bool output);
    // The node cells of the current point, filled from the solution set the record refers to
    // (the measures read their nets there); the record's own list of saved values is not
    // kept.
    void extract_node_results(node_results const& results);
    // Whether a measure reads a node's voltage or charge (a node cell was made).
    [[nodiscard]] bool reads_nodes() const {
        return !node_voltage_cells_.empty() || !node_charge_cells_.empty();
    }
    // Node voltages and charges straight from a solution set (its present level); complex
    // voltages from interleaved real and imaginary parts.
    void set_node_values(solver::results const& results);
    void set_complex_node_values(solver::results const& results);
    // Each fills one node table from the array *values points to, by the stored node index;
    // nothing when either pointer is null.
    void set_node_voltage_values(double const* const* values);
    // Whether a point group tests its node voltages in that fill now.
    [[nodiscard]] bool voltage_fill_watched() const;
    void set_node_charge_values(double const* const* values);
    void set_complex_node_voltage_values(double const* const* values);
    void extract_analysis_results(analysis_results const& results);
    // A named analysis result the analysis declared, with its result identifier.
    void add_analysis_result(std::string const& name, result_id const& id);
    // The analysis results of the current point by result identifier.
    [[nodiscard]] std::map<result_id, double> const& get_point_values() const {
        return point_values_;
    }
    [[nodiscard]] std::map<result_id, std::complex<double>> const&
    get_point_complex_values() const {
        return point_complex_values_;
    }
    [[nodiscard]] std::map<std::string, result_id> const& get_analysis_results() const {
        return analysis_results_;
    }

    // The cell of an analysis value by name ("an:" in expressions), made on first request and
    // written from the point's analysis results under the identifier add_analysis_result
    // recorded; needs_analysis_output tells the analysis that a measure reads the value.
    granite::expression_value* get_analysis_storage(std::string const& name);
    [[nodiscard]] bool needs_analysis_output(std::string const& name) const;
    // The cell of a parameter the analysis scope (or the task's root scope) itself defines as
    // a number or an expression, set once to its value; null without the scope or the
    // parameter (a parameter only a parent scope defines is not taken).
    [[nodiscard]] granite::expression_value* get_analysis_param_storage(std::string const& name);
    [[nodiscard]] granite::expression_value* get_global_param_storage(std::string const& name);

    // ---- signals and value cells ----
    // A reference text as written in a measure ("out", "r1:o:i", "a:temp", ...) at top level.
    // A single piece that names no node becomes a global parameter. A requested kind other
    // than evUnknownSignal replaces the kind the text gives. A wrong letter piece sends
    // MEASUREMENT-3, a wrong piece count MEASUREMENT-2; both throw
    // invalid_measure_expression_var_scope.
    [[nodiscard]] signal parse_signal(std::string const& text,
                                      et_signal_type requested = evUnknownSignal) const;
    // The signal a measure scope reads: the net itself in a net scope, the text otherwise
    // (device and subcircuit scopes are not read yet: invalid_measure_scope).
    [[nodiscard]] signal parse_signal(measure_scope const& where, std::string const& text,
                                      et_signal_type requested = evUnknownSignal) const;
    // References written inside a subcircuit-scoped measure: "d:p:pin" and the like name the
    // instance's device d (prefixed with the instance), "p:pin", "w:" and "i:param" the
    // instance itself, "a:" and "g:" parameters; a single piece is a node as written (or, with
    // evHierPinCurrent requested, a pin of the instance).
    [[nodiscard]] signal
    parse_signal_scope_subcircuit(std::string const& instance, std::string const& text,
                                  et_signal_type requested = evUnknownSignal) const;
    // References written inside a device-scoped measure: "p:pin", "w:", "o:out", "i:param",
    // "m:param" of the device, "a:" and "g:" parameters; a single piece is an output of the
    // device's kind, else a node (or, with evDevicePinCurrent requested, a pin). An unknown
    // device sends MEASUREMENT-4 and throws invalid_assert_instance; a kind without a table of
    // the collection's type OUTPUT-5 with invalid_output_table_type.
    [[nodiscard]] signal
    parse_signal_scope_device(std::string const& device_name, std::string const& text,
                              et_signal_type requested = evUnknownSignal) const;
    // A signal still to be parsed (kind evUnparsedSignal, the text in its name, or
    // evUnparsedDeviceSignal, the device in its name and the text as member) replaced by its
    // parsed form; other signals stay as they are.
    void clarify_signal(signal& s) const;
    // The cell of a signal and whether its value stays fixed over the analysis (parameters);
    // writes the units where they are known. A measure's result, read on behalf of
    // measure_name, makes that measure depend on it. A signal without a cell sends
    // MEASUREMENT-2 and throws invalid_measure_initialization (the kinds no reference text
    // gives throw it without a message).
    [[nodiscard]] std::pair<granite::expression_value*, bool>
    fetch_storage(signal const& s, std::string& units, std::string const& measure_name);
    [[nodiscard]] std::pair<granite::expression_value*, bool>
    fetch_storage(signal const& s, std::string const& measure_name);
    // The cell of a subcircuit instance's parameter (evSubcircuitParameter), set once to the
    // value its scope defines; an unknown instance MEASUREMENT-4, an unknown parameter
    // MEASUREMENT-5.4, an output parameter MEASUREMENT-5.1, with their exceptions; other kinds
    // have no cell (null).
    [[nodiscard]] granite::expression_value* get_subcircuit_storage(std::string const& name,
                                                                    et_signal_type kind,
                                                                    std::string const& part,
                                                                    std::string& units);
    // The voltage cell of a node reference; null when it names no node of the circuit.
    [[nodiscard]] granite::expression_value* get_node_voltage_storage(std::string const& reference);
    // The charge cell of a node named exactly so (no parsing); null when no node has the
    // name. The cell stays real in every analysis.
    [[nodiscard]] granite::expression_value* get_node_charge_storage(std::string const& name);
    // The result cell of a measure by name, made on first request.
    [[nodiscard]] granite::expression_value* get_measure_storage(std::string const& name);
    // The cell of a device output parameter (evDeviceParameter), pin current
    // (evDevicePinCurrent; an empty pin is the kind's default) or power (evDevicePower),
    // registered with the device's extractor so that it is written at every point, or of a
    // model or instance parameter, set once. A name that is no device but a subcircuit
    // instance goes to get_subcircuit_storage. An unknown name sends MEASUREMENT-4 and throws
    // invalid_assert_instance (with the option "punch_select" "warning": MEASUREMENT-4.1 and
    // invalid_assert_instance_notfatal); an unknown parameter, pin, model or instance
    // parameter MEASUREMENT-5.1 / 5.2 / 5.3 / 5.4, a kind that declares no power MEASUREMENT-5.5,
    // each with its exception; a kind without a table of the collection's type OUTPUT-5.
    // Other kinds have no cell here (null).
    [[nodiscard]] granite::expression_value* get_device_storage(std::string const& name,
                                                                et_signal_type kind,
                                                                std::string const& part,
                                                                std::string& units);
    // Binds every variable of the expression to its cell: I(d) to the device's pin current,
    // V(n) and Q(n) to the node's voltage and charge, MEAS(m) to the measure's result (the
    // measure measure_name then depends on m), ANALYSIS(a) to the analysis value, and other
    // names (d:o:p, d:p:pin, a:p, g:p, a node, a global parameter) as parse_signal reads them.
    // Each variable without a cell sends MEASUREMENT-1; then invalid_measure_expression_var is
    // thrown. Returns true when every bound value is fixed (also when there is none).
    bool resolve_expression(granite::expression& e, std::string const& measure_name);
    // The same inside a device scope (I(x) and other names in the device's forms, V and Q as
    // written) and a subcircuit scope (names in the instance's forms, V and Q under the
    // instance's prefix); an empty scope name binds at top level. ANALYSIS (and XI in a device)
    // are refused with invalid_measure_expression_var; the first variable without a cell
    // sends MEASUREMENT-1 and throws invalid_measure_expression at once.
    bool resolve_expression_scope_device(std::string const& device_name, granite::expression& e,
                                         std::string const& measure_name);
    bool resolve_expression_scope_subcircuit(std::string const& instance, granite::expression& e,
                                             std::string const& measure_name);
    // By the scope's kind: top level, subcircuit or device; a net scope throws
    // invalid_measure_scope; another kind binds nothing (false).
    bool resolve_expression(measure_scope const& where, granite::expression& e,
                            std::string const& measure_name);

    [[nodiscard]] std::uint64_t get_mem_usage() const;
    // A debugging aid: the levels on "vlt/stdout_string".
    static void dump_measure_list(td_parallel_measure_list const& levels);
    // One level's measure lines alone.
    static void dump_measure_list(std::vector<measure*> const& level);
    // Gives an unnumbered result the owner collection's next number.
    void set_next_result_id(result_id& id) { owner->set_next_result_id(id); }

    [[nodiscard]] td_parallel_measure_list const& get_levels() const { return levels_; }
    [[nodiscard]] measure_tree& get_tree() { return tree_; }
    [[nodiscard]] sweep_point const& get_current_point() const { return current_point_; }
    [[nodiscard]] bool is_pruned() const { return pruned_; }
    // How many measures advance from batched states now (0 while every measure evaluates
    // itself).
    [[nodiscard]] std::size_t batched_measures() const;

    measurement_owner* owner;
    // Where the measures resolve their names: the task's flattened circuit, the analysis'
    // parameter scope and the task's root scope (not owned; null until the controller sets them).
    granite::circuit::flattened* circuit = nullptr;
    granite::scope const* analysis_scope = nullptr;
    granite::scope const* task_scope = nullptr;

private:
    void prune_measure_list();
    // The measures of the levels whose kind asks for dynamic steps, in level order; made
    // again whenever the levels are.
    void list_step_askers();
    // The plain measures of every level advance from small states side by side (see
    // measure_batch in the sources), made at the first point after the levels are pruned.
    // The states keep the cells that point records read up to date; before anything else
    // reads the measures (final results, restart data) or the levels change, the states are
    // written back and dropped.
    struct batches;
    void build_batches();
    void unbatch() const;
    void publish_level(osprey::id const& run, output_id const& oid, sweep_point const& point,
                       std::vector<measure*> const& publishers, std::vector<measure*> const& failed,
                       bool& point_copied);
    // add_hier_pin_current and add_hier_power: an existing measure switched to output, else
    // a new one generated.
    void add_hier(granite::circuit::id const& which, result_id const& id, bool power);
    // get_hier_pin_current_storage and get_hier_power_storage.
    granite::expression_value* get_hier_storage(std::string const& name, bool power);
    // The binding loop of both scoped forms: signals and pin currents (pin true) parsed in the
    // scope, V and Q names under node_prefix; XI bound only where hier_currents.
    bool resolve_scoped(granite::expression& e, std::string const& measure_name,
                        std::function<signal(std::string const&, bool)> const& parse,
                        std::string const& node_prefix, bool hier_currents);
    // Whether the name is a subcircuit instance and no device.
    [[nodiscard]] bool names_instance(std::string const& name) const;
    // One piece at top level: a node by its canonical name, or a global parameter.
    [[nodiscard]] signal node_or_global(std::string const& piece) const;
    // One piece in a device scope: an output of the device's kind, or a node.
    [[nodiscard]] signal device_piece(std::string const& device_name,
                                      std::string const& piece) const;
    granite::expression_value*
    scope_param_cell(granite::scope const* where,
                     std::map<std::string, granite::expression_value*>& table,
                     std::string const& name);
    // Each sends its message and returns the exception to throw (MEASUREMENT-3, -2, OUTPUT-5);
    // missing_instance throws the non-fatal one itself.
    [[nodiscard]] static invalid_measure_expression_var_scope
    unknown_letter(std::string const& letter, std::string const& text);
    [[nodiscard]] static invalid_measure_expression_var_scope
    wrong_piece_count(std::string const& text);
    [[nodiscard]] invalid_output_table_type wrong_table_type(std::string const& device_type) const;
    [[nodiscard]] invalid_assert_instance missing_instance(std::string const& name) const;
    [[nodiscard]] static invalid_measure_expression_var
    unsupported_variable(std::string const& name);
    [[nodiscard]] static invalid_measure_expression unbound_variable(std::string const& name,
                                                                     granite::expression const& e);
    granite::expression_value* new_cell();
    // The value cells and the tables that lead to them.
    [[nodiscard]] std::uint64_t get_storage_mem_usage() const;

    // A node whose voltage a measure reads: its solution index and its cell.
    struct node_cell {
        std::uint64_t index = 0;
        granite::expression_value* cell = nullptr;
        std::uint32_t position = 0; // in the voltage watch
    };
    // A device value a measure reads: the reader's return type and the cell.
    struct device_cell {
        std::uint32_t return_type = 0;
        granite::expression_value* cell = nullptr;
    };
    using device_parts = std::map<std::string, device_cell>;

    // Owns every cell at a fixed address; copies of the store share the cells.
    struct value_pool;
    std::shared_ptr<value_pool> value_pool_;
    std::map<std::string, node_cell> node_voltage_storage_;
    std::map<std::string, node_cell> node_charge_storage_;
    // The same entries in one array each, which the per-point fill walks.
    std::vector<node_cell> node_voltage_cells_;
    // The same voltage cells, which a point group may watch while the fill writes them
    // (shared by copies of the store, as the cells and the batches are).
    std::shared_ptr<node_voltage_watch> voltage_watch_;
    // The measure save_measure is binding: the watch learns who reads each voltage cell (a
    // cell handed out at any other time has a reader nobody can name).
    measure const* resolving_ = nullptr;
    std::vector<node_cell> node_charge_cells_;
    std::map<std::string, granite::expression_value*> measure_storage_;
    std::map<granite::circuit::id, std::map<et_signal_type, device_parts>> device_storage_;
    std::map<granite::circuit::id, std::map<et_signal_type, device_parts>> subcircuit_storage_;

    measure_tree tree_;
    td_parallel_measure_list levels_;
    std::vector<measure*> step_askers_;
    std::vector<std::shared_ptr<measure>> owned_;
    std::map<std::string, granite::expression_value*> analysis_storage_;
    std::map<std::string, granite::expression_value*> analysis_param_storage_;
    std::map<std::string, granite::expression_value*> global_param_storage_;
    std::map<result_id, double> point_values_;
    std::map<result_id, std::complex<double>> point_complex_values_;
    std::map<std::string, result_id> analysis_results_;
    sweep_point current_point_;
    // The subscribers of the per-point records, counted live (a connection made while an
    // output runs is seen from the next point on).
    std::atomic<std::size_t> const* record_readers_;
    bool pruned_ = false;
    mutable std::shared_ptr<batches> batches_; // null while the measures hold their own state
};

} // namespace voltaic::output
