// The base class of every simulated device. Device plug-ins derive their models from it and
// override what their device groups need; the engine reaches devices only through device
// visitors (voltaic/devices/visitors.h), which call the operations below per device group.
//
// A device's life:
//   1. its container constructs it (with its exact stamp counts), sets type name, id, shared
//      set and language, and calls init: init_set_model, init_set_parameters, set_nodes,
//      set_functions, extra_setup, error_check; a failure raises the status to 2;
//   2. the solver circuit's set-up: preprocess (temperature in kelvin), create_internal_nodes
//      (find_node replaces the placeholders set_nodes made), get_stamp (reserve, then
//      fix_stamps as the last step), check_nodes, remove_invalid_stamps, ...;
//   3. the analyses: evaluate_dc / evaluate_all / evaluate_rhs / ..., each writing the device's
//      value slots and then applying the multiplicity once (apply_multiplicity_*).
//
// Multiplicity m: a device model evaluates one instance and never folds m in; the base scales
// what it wrote, once per value slot, so m = k behaves as k identical instances in parallel
// (stamps, charges, currents into the circuit, noise densities; transient noise samples by
// sqrt(m)). Nothing is scaled when m is exactly 1. preprocess rewrites every linear slot it
// owns, so apply_multiplicity_linear after a parameter change gives m, never m^2.
//
// Devices never move once they hold stamps (the stamps point at their value slots): copying or
// assigning a device that holds stamps throws device_copied_after_stamping. Containers compact
// and prune before stamping.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/devices/inline_list.h"
#include "voltaic/devices/scope_slot.h"
#include "voltaic/devices/side_slot.h"
#include "voltaic/devices/visitor_returns.h"

#include <voltaic/output/device_extractor.h>

#include <granite/circuit/flattened/device.h>
#include <granite/circuit/flattened/id.h>
#include <granite/circuit/flattened/node.h>
#include <granite/params/scope.h>

#include <boost/any.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace granite {
class expression;
}

namespace granite::circuit {
class model;
class parameter;
class parameter_table;
namespace device_info {
class manifest;
}
namespace expansion {
class full_device;
}
} // namespace granite::circuit

namespace voltaic {
class save_restore;
}

namespace voltaic::analysis {
class breakpoints;
}

namespace voltaic::solver {
class capacitance_node;
class capacitance_table;
class initial_values;
class results;
class rhs_pair;
class stamp;
class stamps;
} // namespace voltaic::solver

namespace voltaic::devices {

class device_input;
class device_output;
class dst_config;
class exact_sum;
class function;
class noise_data;
class nodes;

// A device holding stamps was copied or assigned: its value slots would move under them.
class VOLTAIC_SOLVER_API device_copied_after_stamping : public std::logic_error {
public:
    explicit device_copied_after_stamping(std::string const& device_name);
};

class VOLTAIC_SOLVER_API device : public granite::circuit::device {
public:
    // Bits of `flags`.
    enum et_flag : std::uint32_t {
        evNPolarity = 1U << 0,       // n-type (cleared by a p-type model)
        evOutOfEvaluation = 1U << 1, // taken out of normal evaluation (e.g. both ends on one node)
        evBasicLinear = 1U << 2,     // resistor, capacitor, inductor, independent sources
        evPartialNewton = 1U << 3,   // attached to an active node of the partial Newton
        evPartialCapable = 1U << 4,  // takes part in partial (mask-driven) evaluation
        evAlwaysEvaluate = 1U << 5,  // evaluated in full whatever the update mask
    };
    // The second node position that stands for ground in the noise calls.
    static constexpr std::uint64_t csGroundPosition = 1234567;

    using id_flag_map =
        std::map<granite::circuit::id, bool, granite::circuit::id::less_than_value_type>;
    // The node lists keep their first slots inside the device: the common kinds have at most
    // four, and their indices are read at every noise point without a trip to the heap. The
    // indices are kept in 32 bits (written through index_list's checked operations).
    static constexpr std::size_t csInlineNodes = 4;
    using node_list = inline_list<granite::circuit::node*, csInlineNodes>;
    using index_list = voltaic::devices::index_list;
    static_assert(index_list::csInline == csInlineNodes);
    // The linear stamps: R, C, L and the sources make one, kept inside the device.
    using stamp_list = inline_list<solver::stamp*, 1>;
    using parameter_map = std::map<std::string, boost::any>;
    // Type text -> device (or model) name -> parameter map.
    using parameter_report = std::map<std::string, std::map<std::string, parameter_map>>;

    // No stamp room reserved; flags N polarity and always evaluate (33).
    device();
    // Reserves (capacity only) the linear, nonlinear static, nonlinear dynamic,
    // right-hand-side and charge right-hand-side lists, and the four value lists for the last
    // four counts; pass the exact numbers get_stamp will reserve.
    device(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
           std::uint64_t n_rhs, std::uint64_t n_charge_rhs);
    // Member by member; throws device_copied_after_stamping when either side holds stamps.
    device(device const& other);
    device& operator=(device const& other);
    // Deletes the noise data; nodes, stamps, pairs and the model are not owned.
    ~device() override;

    // ---- virtual operations, in slot order after those of granite::circuit::device ---------

    void init(granite::circuit::expansion::device const& expanded, granite::status& status,
              granite::circuit::flattened& circuit) override;
    void extract_mem_usage(osprey::mem_info& report) const override;

    [[nodiscard]] virtual std::string get_sweep_units() const;
    virtual double get_multiplicity();
    virtual void set_multiplicity(double m);
    virtual std::int32_t get_num_nodes() = 0;
    // Appends one empty slot per pin and internal node to both node lists.
    virtual void allocate_nodes() = 0;
    virtual double* get_sweep_param_ptr();
    virtual void set_dc_sweep_param(double value);
    [[nodiscard]] virtual granite::circuit::parameter_table const* get_parameter_table() = 0;
    [[nodiscard]] virtual granite::circuit::parameter_table const* get_model_table();
    // Re-reads the expression values of the instance scope: (some value changed, all valid).
    virtual std::pair<bool, bool> reset_instance_parameters(granite::circuit::flattened& circuit);
    virtual void reset_shared_param(granite::circuit::flattened& circuit);
    virtual void set_instance_unit(double unit);
    [[nodiscard]] virtual bool is_constant_source_on_net(granite::circuit::id const& net) const;
    [[nodiscard]] virtual double get_constant_source_value() const;
    virtual void get_stats(device_stats& stats) const;
    // Prepares a source for the source-only preview; the index of the node it keeps (0: none).
    virtual std::uint64_t source_preview(granite::circuit::flattened* circuit);
    // Takes ownership of the device's accepted source function; the base deletes it (a kind
    // that keeps its function overrides this).
    virtual void set_function_ptr(function* f);
    virtual void set_scope(granite::scope const& scope);
    virtual bool set_nodes(granite::circuit::expansion::device const& expanded,
                           granite::circuit::flattened& circuit);
    virtual bool set_functions(granite::circuit::expansion::device const& expanded,
                               granite::circuit::flattened& circuit);
    virtual void init_set_model(granite::circuit::expansion::full_device const* expanded,
                                granite::circuit::flattened& circuit);
    virtual bool init_set_parameters(granite::circuit::expansion::full_device const* expanded,
                                     granite::circuit::flattened& circuit);
    virtual void extra_setup(granite::circuit::expansion::device const& expanded,
                             granite::status& status, granite::circuit::flattened& circuit);
    virtual bool error_check();
    virtual void check_pnjunc(std::map<granite::circuit::id, double>& junctions);
    virtual bool has_remove_warning(std::string& text);
    virtual all_true_return preprocess(double temperature, granite::circuit::flattened* circuit);
    virtual all_true_return check_fatal();
    virtual void create_internal_nodes(granite::circuit::flattened* circuit);
    virtual void create_id_flag_map(id_flag_map& flags_by_id);
    virtual void evaluate_discrete(double* x, device_input const& input, id_flag_map& flags_by_id);
    virtual void init_analysis(device_input const& input);
    virtual void end_analysis(device_input const& input);
    virtual check_src_tran_init_return check_src_tran_init(device_input const& input);
    virtual void get_nodes(nodes& marks);
    virtual double get_value(std::uint64_t id);
    virtual double get_netlist_value(std::uint64_t id);
    virtual std::int32_t get_value_int(std::uint64_t id);
    virtual std::string get_value_str(std::uint64_t id);
    [[nodiscard]] virtual bool is_sweepable() const;
    virtual bool is_current_available();
    virtual bool is_given(std::uint64_t id);
    virtual bool is_given_int(std::uint64_t id);
    virtual bool is_given_str(std::uint64_t id);
    virtual void set_value(std::uint64_t id, double value, bool given);
    virtual void set_value(std::uint64_t id, std::int32_t value, bool given);
    virtual void set_value(std::uint64_t id, std::string const& value, bool given);
    virtual double get_state(std::uint64_t id);
    virtual double get_par(std::uint64_t id);
    virtual std::int32_t get_par_int(std::uint64_t id);
    virtual std::string get_par_str(std::uint64_t id);
    virtual all_true_return get_stamp(solver::stamps& store, granite::circuit::flattened* circuit);
    // Erases null stamps and stamps without all their matrix positions from the three matrix
    // lists (order kept); frequency stamps, pairs and value lists stay.
    virtual void remove_invalid_stamps();
    virtual void get_initial_conditions(solver::initial_values& values);
    virtual void dst_device(double* x, device_input const& input, std::uint64_t selector);
    // Warns (print_node_without_stamp) about the device's non-ground nodes no matrix stamp uses.
    virtual void check_nodes();
    // "DEVICE-36" (node name, device name) on "vlt/warning" per entry, in index order.
    virtual void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused);
    virtual solver::capacitance_table build_capacitance_table();
    virtual void get_shorted_cap_nodes(solver::capacitance_node& node, std::uint64_t position);
    [[nodiscard]] virtual std::int64_t get_dev_mem_usage() const;
    virtual void clear_memory();
    virtual void evaluate_dc(double* x, device_input const& input);
    virtual void evaluate_ac(double* x, device_input const& input);
    virtual void evaluate_all(double* x, device_input const& input);
    // evaluate_all of a run of `count` devices of this one's class lying `stride` bytes apart
    // from this one (side by side in their container), each followed by its update_status
    // when a status is given. The base calls both on each device in turn; a class of many
    // small devices may do the run in one call, without a call through each device's table.
    virtual void evaluate_all_run(std::uint64_t count, std::uint64_t stride, double* x,
                                  device_input const& input, device_output* status);
    virtual void evaluate_rhs(double* x, device_input const& input);
    // The base: the device's own id with 0.0 (no derivative limit).
    virtual max_double_return evaluate_dvdt(double* x, device_input const& input);
    virtual void evaluate_charge_rhs(double* x, device_input const& input);
    virtual void check_event(double* x, device_input const& input);
    virtual void update_status(device_output& status);
    virtual void accept_timepoint(double* x, device_input const& input,
                                  analysis::breakpoints& breakpoints);
    // Whether accept_timepoint has anything to do at this point: false only where it would
    // return without any effect, so that a walk may pass the device by. The base: true.
    [[nodiscard]] virtual bool has_timepoint_work(device_input const& input) const;
    // The part of accept_timepoint that touches only the device's own state, called from a
    // parallel walk beside the other devices of its container: true when accept_timepoint
    // must still be called at this point (in device order), which then does the whole accept
    // again, this part included. The base does nothing here: has_timepoint_work.
    [[nodiscard]] virtual bool accept_own_timepoint(device_input const& input);
    // Whether the device has nothing to do at any accepted point of this transient after its
    // start (t > 0, a kept solution): accept_own_timepoint answers false there without any
    // effect, and so does has_timepoint_work. Fixed once the device is set up and the
    // transient has begun, so that a walk may ask once per transient. The base: false.
    [[nodiscard]] virtual bool passes_running_points(device_input const& input) const;
    // Commits an accepted point that the device passed by (has_timepoint_work false where its
    // next evaluation commits it from input.accepted_solution), for a reader of its state
    // outside an evaluation. The base: nothing.
    virtual void catch_up_timepoint(device_input const& input);
    virtual void accept_dcpoint(double* x, device_input const& input);
    virtual void update_source_value(device_input const& input);
    virtual void update_ac(double* x);
    virtual void count_ac(std::set<granite::circuit::id>& sources);
    // The base: the device's own id with the largest double (no step limit).
    virtual check_step_return check_step(double a, double b, device_input const& input);
    virtual void load_dvdt(device_input const& input, double* x);
    virtual bool is_selfheating();
    virtual void get_breakpoints(analysis::breakpoints& breakpoints, device_input const& input);
    virtual boundstep_return get_boundstep(device_input const& input);
    virtual void get_max(double& value);
    virtual void reset_state();
    virtual void set_initial_condition(double value);
    virtual void reset_initial_condition();
    virtual double f_newton(double x);
    virtual double df_newton();
    // Appends (node index, the device's id) once per distinct node index of its non-empty
    // slots, in slot order.
    virtual void link_device(std::vector<std::pair<std::uint64_t, granite::circuit::id>>& links);
    virtual void get_fixed_bias(std::map<granite::circuit::id, double>& bias, std::int32_t& count);
    // The generic partial update through the static and dynamic update maps.
    virtual void update_dmu(double* dx);
    [[nodiscard]] virtual unneeded_pins_return get_unneeded_pins() const;
    // Replace the noise data by a new small-signal (no argument) or transient record built
    // from the type's manifest; the transient form then calls stamp_tran_noise.
    virtual void init_noise();
    virtual void init_noise(solver::stamps& store);
    virtual void evaluate_noise(solver::results const& results, device_input const& input);
    virtual void stamp_tran_noise(solver::stamps& store);
    virtual void xf_output(std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>& outputs,
                           std::map<std::string, std::string>& names);
    [[nodiscard]] virtual std::string const& get_device_type_string() const;
    virtual std::string const& get_model_type_string();
    virtual void get_additional_device_parameters(parameter_map& parameters);
    virtual void get_model_name_parm(parameter_map& parameters);
    virtual void get_terminal_name_parms(parameter_map& parameters);
    virtual void init_variable_table();
    [[nodiscard]] virtual granite::circuit::device_info::manifest const&
    get_device_info_manifest() const;
    // The base keeps no restart state: "RESTART-3" (device name) on "vlt/warning" and not ok.
    virtual save_restore_return save_restart_data();
    // The base: "RESTART-3" (device name) on "vlt/error" and false.
    virtual bool restore_restart_data(save_restore& store);
    virtual void debug_check_eval_state(device_input const& input);

    // ---- names --------------------------------------------------------------------------------

    // The model's readable name, or "undefined" without a model.
    [[nodiscard]] std::string model_name() const;
    // The model's name as get_real_name gives it, or "undefined".
    [[nodiscard]] std::string real_model_name() const;
    // The terminal name of the pin at the index (its name when the terminal name is empty);
    // "undefined" beyond the pin table. Never throws.
    [[nodiscard]] std::string get_device_terminal_name(std::uint64_t index) const;

    // ---- node and value helpers ----------------------------------------------------------------

    // The id of the node at the position; the empty id beyond the list or for an empty slot.
    [[nodiscard]] granite::circuit::id node_id(std::uint64_t position) const;
    // Its name; "" for a node without a name, "undefined" beyond the list.
    [[nodiscard]] std::string_view node_name(std::uint64_t position) const;
    // The node index at the position; std::out_of_range beyond the list.
    [[nodiscard]] std::uint64_t node(std::uint64_t position) const {
        return node_indices.at(position);
    }
    [[nodiscard]] static bool is_ground(granite::circuit::id const& node_id);
    // Sets the flag on the node at the position (nothing beyond the list or for an empty slot);
    // a flag above 15 throws std::out_of_range.
    void set_node_type(std::uint64_t position, granite::circuit::node::et_type type);
    // True for a value not above 0; otherwise, below the minimum (the option "rmin" unless
    // `use_given_minimum`), "DEVICE-40" (device, text, value, minimum) on "vlt/warning" and true.
    bool is_small_resistor(double value, double minimum, bool use_given_minimum,
                           std::string const& text);

    // ---- limiting and scalar Newton -------------------------------------------------------------

    // pn-junction limiting of the new junction voltage; sets `limited` (never clears it).
    static void limit_pnj(double& v_new, double v_old, double v_t, double v_crit, bool& limited);
    // Gate-voltage limiting; the threshold takes no part.
    static void limit_fet(double& v_new, double v_old, double v_threshold, double v_t,
                          bool& limited);
    // Newton iteration on f_newton / df_newton from *x; true when converged.
    bool loop_newton(double* x, double abs_tol_x, double abs_tol_f, double rel_tol,
                     std::uint32_t max_iterations);

    // ---- set-up helpers
    // ---------------------------------------------------------------------------

    // Binds slot k to the node named by the local name and qualifier (see the set-up rules):
    // a placeholder is renamed when the name is new, replaced by the existing node otherwise.
    void find_node(std::string const& local, std::string_view qualifier, std::uint64_t slot,
                   granite::circuit::flattened* circuit, bool qualifier_is_full_name);
    // Placeholder nodes "<device>__node_holder__<k>" (flag 0x100) for slots first .. first+count-1.
    void prealloc_dummy_node(std::uint64_t first, std::uint64_t count,
                             granite::circuit::flattened* circuit);
    // "<parent instance>.<local>", or the local name at the top level.
    [[nodiscard]] std::string get_expanded_name(std::string const& local) const;
    // The flattened name of a node written inside the device's subcircuit instance: "0" stays,
    // a pin of the instance gives the net outside, any other name "<instance>.<name>".
    [[nodiscard]] std::string get_expanded_node_name(std::string const& local,
                                                     granite::circuit::flattened* circuit) const;

    // ---- instance parameters and checks
    // -----------------------------------------------------------

    bool set_instance_parameters();
    bool set_default_parameter(granite::circuit::parameter const& p);
    bool set_given_parameter(granite::circuit::parameter const& p);
    bool check_instance_parameters();
    // The same against a table the caller has at hand (the kind's instance table or null).
    bool check_instance_parameters(granite::circuit::parameter_table const* table);
    all_true_return apply_param_change(granite::circuit::flattened& circuit, double temperature,
                                       bool force);
    // A warning only: "DEVICE-19" (with a model) or "DEVICE-20" when v lies outside [lo, hi].
    void range_check(double value, double lo, double hi, std::string const& name);
    // A value against a limit the caller has already found broken ("capacitance", -1e-12,
    // "<", "0.0"): "DEVICE-19" (model, device, name, value, relation, limit) with a model,
    // "DEVICE-20" (device, name, value, relation, limit) without; on "vlt/warning" or
    // "vlt/error".
    void range_warn(std::string const& name, double value, std::string const& relation,
                    std::string const& limit);
    void range_error(std::string const& name, double value, std::string const& relation,
                     std::string const& limit);
    // The same error with the limit's value: "DEVICE-19.1" (model, device, name, value,
    // relation, limit, limit value) with a model, "DEVICE-20.1" (device, name, value,
    // relation, limit, limit value) without.
    void range_error(std::string const& name, double value, std::string const& relation,
                     std::string const& limit, double limit_value);
    bool check_min_max_mos_dim(double w, double l, double pd, double ps, double ad, double as);
    bool check_control_source(granite::circuit::flattened* circuit,
                              std::vector<std::string> const& names, bool names_are_full);

    // ---- stamps and multiplicity
    // -------------------------------------------------------------------

    // Collects the value slots to scale (nothing when m is exactly 1); the last step of get_stamp.
    void fix_stamps();
    // Tells the circuit that an evaluation changed the value behind a linear stamp (a
    // conductance that follows the step): its linear store is loaded again after the walk.
    static void note_linear_change(device_input const& input);
    void apply_multiplicity_all();
    void apply_multiplicity_rhs();
    void apply_multiplicity_charge_rhs();
    // Scale the linear (frequency) stamps' slots, each slot once; return m. A kind whose m
    // enters its linear stamps through a slot of its own (a branch-current column carrying m)
    // replaces the linear form, so that a parameter change never scales that slot again.
    virtual double apply_multiplicity_linear();
    double apply_multiplicity_ac();
    // Takes the linear, nonlinear static and nonlinear dynamic stamps' values out of the matrix.
    void unload_jacobian();
    void print_stamps() const;
    // The values behind the right-hand-side pairs, then behind the charge pairs.
    void get_rhs_stamp_values(std::vector<double>& values) const;

    // ---- partial update
    // --------------------------------------------------------------------------

    [[nodiscard]] bool is_active(bool const* mask) const;
    void evaluate_all_dmu(double* x, double* dx, bool const* mask, device_input const& input);
    // evaluate_all_dmu of a run of devices, as evaluate_all_run.
    virtual void evaluate_all_dmu_run(std::uint64_t count, std::uint64_t stride, double* x,
                                      double* dx, bool const* mask, device_input const& input);
    void evaluate_rhs_dmu(double* x, double* dx, bool const* mask, device_input const& input);
    void update_status_dmu(device_output& status, bool const* mask);
    [[nodiscard]] bool check_dmu_rules() const;

    // ---- noise
    // --------------------------------------------------------------------------------------

    void setup_noise(device_input const& input);
    void stamp_white_noise(solver::stamps& store, std::uint64_t index, std::uint64_t a,
                           std::uint64_t b);
    void stamp_flicker_noise(solver::stamps& store, std::uint64_t index, std::uint64_t a,
                             std::uint64_t b);
    void white_noise(double density, std::uint64_t index, std::uint64_t a, std::uint64_t b,
                     solver::results const& results);
    void white_noise(double density, std::uint64_t index, double weight,
                     solver::results const& results);
    void white_noise(double density, std::uint64_t index, std::uint64_t a, std::uint64_t b,
                     std::uint64_t c, std::uint64_t d, solver::results const& results);
    void thermal_noise(double g, double temperature, std::uint64_t index, std::uint64_t a,
                       std::uint64_t b, solver::results const& results);
    void thermal_noise(double g1, std::uint64_t a, std::uint64_t b, double g2, std::uint64_t c,
                       std::uint64_t d, double theta, double temperature, std::uint64_t index,
                       solver::results const& results);
    void shot_noise(double current, std::uint64_t index, std::uint64_t a, std::uint64_t b,
                    solver::results const& results);
    void flicker_noise(double current, double kf, double af, double ef, std::uint64_t index,
                       std::uint64_t a, std::uint64_t b, solver::results const& results);
    void flicker_noise(double current, double ef, std::uint64_t index, double weight,
                       solver::results const& results);
    void flicker_noise(double current, double ef, std::uint64_t index, std::uint64_t a,
                       std::uint64_t b, solver::results const& results);
    // Adds the device's total output noise; nothing without noise data.
    void sum_total_noise(double& sum) const;
    void sum_total_noise(exact_sum& sum) const;

    // ---- reports
    // --------------------------------------------------------------------------------------

    void get_instance_parameter_map(std::map<std::string, parameter_map>& by_device);
    void output_parameters(parameter_report& report);
    void get_model_parameter_map(std::map<std::string, parameter_map>& by_model);
    void build_model_map(parameter_report& report);
    void print_nodes() const;

    // ---- derivative self-check
    // ------------------------------------------------------------------------

    void dst_rhs(double* x, device_input const& input, dst_config const& config);
    void dst_jac(double* x, device_input const& input, dst_config const& config);
    void dst_dmu(double* x, device_input const& input, dst_config const& config);
    void dst_report_error(dst_config const& config, double const* x,
                          std::string const& message) const;
    void dst_load_rhs(double* static_rhs, double* dynamic_rhs) const;
    void dst_rhs_sum(double const* dx, double* static_rhs, double* dynamic_rhs) const;
    [[nodiscard]] std::uint64_t dst_max_node_index() const;

    // ---- polynomial control expressions
    // ---------------------------------------------------------------

    [[nodiscard]] static std::string get_poly_expression(granite::scope const& scope);
    static void poly_next_power(std::vector<std::uint32_t>& exponents, std::uint64_t count);
    static void get_ctrl_info_from_expression(granite::expression const& e,
                                              std::vector<std::string>& first,
                                              std::vector<std::string>& second);

    // ---- model check harness hooks
    // ----------------------------------------------------------------------

    void unittest_init(granite::scope const& scope, granite::circuit::model const* model);
    void unittest_set_scope(granite::scope const& scope);
    void unittest_extra_setup();
    bool unittest_set_parameters(std::string const& name, double value);
    void unittest_set_nodes(std::uint64_t slot, std::uint64_t index);

    // ---- data
    // ----------------------------------------------------------------------------------------------

    static std::string const csUndefinedStr;                          // "undefined"
    static granite::circuit::parameter_table const csDummyModelTable; // empty

    // The enclosing subcircuit instance; the empty id at the top.
    [[nodiscard]] granite::circuit::id parent_id() const {
        return parent_name_ != nullptr
                   ? granite::circuit::id(parent_name_, granite::circuit::id::evSubcircuit)
                   : granite::circuit::id();
    }
    // Only a subcircuit instance's id (std::invalid_argument for another kind) or the empty id.
    void set_parent_id(granite::circuit::id const& parent);

    // The instance parameters. A device that has released them (release_instance_scope)
    // gets an empty scope again, whose parent is the one the released scope had.
    [[nodiscard]] granite::scope& instance_scope();
    // Whether the device holds its scope (false after release_instance_scope, and before the
    // first instance_scope()).
    [[nodiscard]] bool holds_instance_scope() const { return scope_.held() != nullptr; }
    // The parent of the instance scope, held or released.
    [[nodiscard]] granite::scope const* instance_scope_parent() const;
    // Drops the scope and its entries and keeps its parent: for a device that read all its
    // values at init and reads none again (a basic linear kind without expressions or model).
    void release_instance_scope();

private:
    // Subcircuit instance ids differ only in their name: the name alone is kept.
    granite::circuit::name_text const* parent_name_ = nullptr;
    // The scope lives on the heap: most devices of a large circuit release it after init, and
    // then only its parent stays, in the same word.
    scope_slot scope_;

public:
    // The model card (not owned; null without a model). The plain elements of a large
    // circuit have none, so the link lies in the side block.
    [[nodiscard]] granite::circuit::model* model_card() const noexcept { return side_.model(); }
    void set_model_card(granite::circuit::model* card);
    // The node indices lie in the padding after the node list's size word, the flag word in
    // the padding after the stamp list's.
    [[no_unique_address]] node_list pin_nodes;      // pins in pin order, then internal nodes
    index_list node_indices;                        // matrix index of each pin_nodes entry
    [[no_unique_address]] stamp_list linear_stamps; // kinds 0 and 1
    std::uint32_t flags = evNPolarity | evAlwaysEvaluate;
    // The entry lists beyond the linear one, and what the multiplicity and the partial update
    // keep of them. The linear kinds (most devices of a large circuit) fill none of them, so a
    // device keeps them behind one pointer, made when first filled.
    struct nonlinear_lists {
        std::vector<solver::stamp*> nl_static_stamps;    // kind 2
        std::vector<solver::stamp*> nl_dynamic_stamps;   // kind 3
        std::vector<solver::stamp*> freq_stamps;         // kinds 4 and 5
        std::vector<solver::rhs_pair*> rhs_pairs;        // kind 2
        std::vector<solver::rhs_pair*> charge_rhs_pairs; // kind 3
        std::vector<double*> nl_static_values;           // slots scaled by the multiplicity
        std::vector<double*> nl_dynamic_values;
        std::vector<double*> rhs_values;
        std::vector<double*> charge_values;
        std::vector<std::int32_t> static_update_map; // per nonlinear static stamp: rhs_values index
        std::vector<std::int32_t>
            dynamic_update_map; // per nonlinear dynamic stamp: charge_values index
    };
    // The lists to read: an empty set, shared by all, while the device has made none.
    [[nodiscard]] nonlinear_lists const& lists() const {
        nonlinear_lists const* const l = side_.lists();
        return l != nullptr ? *l : csNoLists;
    }
    // The lists to fill, made at the first call.
    nonlinear_lists& own_lists();
    // Whether the device has made its lists.
    [[nodiscard]] bool has_lists() const { return side_.lists() != nullptr; }
    // The noise data: null until init_noise. Only the devices of a noise analysis hold it,
    // so it lies in the side block.
    [[nodiscard]] noise_data* noise() const noexcept { return side_.noise(); }
    // Replaces the noise data (null: drops it); the old data is freed first.
    void set_noise(std::unique_ptr<noise_data> data);
    // The output extractors of the analyses' points and of the operating-point outputs, made
    // with the first call; a copy of a device starts with none. Few devices of a large
    // circuit have outputs, so both sets lie behind one pointer.
    output::device_extractors& extractors();
    output::device_extractors& init_extractors();
    // The same sets while they exist, else null: for the walks over every device, which must
    // not make them.
    [[nodiscard]] output::device_extractors* held_extractors() const noexcept {
        extractor_sets* const sets = side_.sets();
        return sets != nullptr ? &sets->per_point : nullptr;
    }
    [[nodiscard]] output::device_extractors* held_init_extractors() const noexcept {
        extractor_sets* const sets = side_.sets();
        return sets != nullptr ? &sets->init : nullptr;
    }

protected:
    // Whether any stamp or right-hand-side pair is held.
    [[nodiscard]] bool holds_stamps() const;

private:
    static nonlinear_lists const csNoLists;

    void copy_members(device const& other);
    // Stores a real given for an integer parameter, truncated toward zero; a value no 32-bit
    // integer holds (or NaN) sends "DEVICE-20.2" and is not stored.
    bool set_integer_from_real(granite::circuit::parameter const& p, double value);

    struct extractor_sets {
        output::device_extractors per_point;
        output::device_extractors init;
    };
    // The lists (made by own_lists), the extractor sets (made by extractors or
    // init_extractors), the noise data (given by set_noise) and the model link in one word.
    side_slot<nonlinear_lists, extractor_sets, noise_data, granite::circuit::model> side_;
};

// The range test of a real or integer instance value against the last parameter of the
// parameter's chain; a failure sends "DEVICE-20.2" and gives false. A NaN real fails.
template <typename T>
VOLTAIC_SOLVER_API bool param_range_check(granite::circuit::parameter const& p,
                                          std::string const& device_name, T value);
extern template bool param_range_check<double>(granite::circuit::parameter const&,
                                               std::string const&, double);
extern template bool param_range_check<std::int32_t>(granite::circuit::parameter const&,
                                                     std::string const&, std::int32_t);

// The scope of default instance values of a device kind (its instance table's defaults and
// aliases), cached per kind for the process; a copy.
VOLTAIC_SOLVER_API granite::scope get_default_scope(std::string const& kind);

} // namespace voltaic::devices
