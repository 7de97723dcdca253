// voltaic::analysis::circuit_link: what the analyses use of the solver circuit beyond what
// the Newton solvers use (voltaic::solver::newton_circuit): the devices' start and end of an
// analysis, the initial-value sets and their Norton circuits, the matrix ordering, the node
// charges, the saved operating point and the circuit's sub-tolerances. The solver circuit
// (voltaic::solver::circuit) derives from it; the analyses' tests also run on small
// circuits of their own that do.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/devices/visitor_returns.h"
#include "voltaic/newton/newton_circuit.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace granite::circuit {
class flattened;
}
namespace voltaic::dbg {
class node_mapping_object;
}
namespace voltaic::matrix {
class matrix;
}
namespace voltaic::solver {
class initial_values;
class op_solution;
class stamp;
class stamps;
} // namespace voltaic::solver

namespace voltaic::analysis {

class subtol;

class VOLTAIC_SOLVER_API circuit_link : public solver::newton_circuit {
public:
    ~circuit_link() override;

    // The devices' start and end of an analysis (group "init_analysis").
    virtual void init_analysis() = 0;
    virtual void end_analysis() = 0;
    // Bias resistors re-evaluated at the present solution; linear stamps reloaded.
    virtual void update_bias_resistors() = 0;
    virtual void reset_device_state() = 0;
    // The devices of group "hdl" accept a DC point at the solution.
    virtual void accept_device_dcpoint(double* solution) = 0;
    [[nodiscard]] virtual bool is_selfheating() const = 0;

    // Initial-value sets: the netlist's node sets (for every analysis, for the kind name and,
    // when not empty, for the extra name, and those read from a file; false when applying
    // the read-in ones failed), the netlist's initial conditions (with device currents when
    // asked), the devices' own, and the Norton entries of a set.
    virtual bool build_netlist_nodeset_list(solver::initial_values& set,
                                            std::string const& kind_name,
                                            std::string const& extra_name) = 0;
    virtual void build_netlist_ic_list(solver::initial_values& set, bool with_currents) = 0;
    virtual void build_device_nodeset_list(solver::initial_values& set) = 0;
    virtual void build_device_ic_list(solver::initial_values& set) = 0;
    virtual void build_initial_value_stamps(solver::initial_values& set) = 0;
    // Norton circuits holding the values of one or two sets; whether any is in place.
    virtual void setup_norton_ckts(solver::stamps& set) = 0;
    virtual void setup_norton_ckts(solver::stamps& first, solver::stamps& second) = 0;
    virtual void clear_norton_ckts() = 0;
    [[nodiscard]] virtual bool has_norton_ckts() const = 0;

    // The compressed Jacobian parts mapped onto the matrix; the matrix ordered anew (false
    // when the ordering fails).
    virtual void map_jacobian(matrix::matrix& m) = 0;
    [[nodiscard]] virtual bool order_matrix(matrix::matrix& m) = 0;
    // The same into a partitioned solver matrix, the parts solved in parallel: false when the
    // circuit cannot be split to advantage (the caller goes on with a flat matrix).
    [[nodiscard]] virtual bool order_partitioned_matrix(matrix::matrix& m);
    // Whether m already holds an ordering of the matrix pattern as it stands, with every
    // compressed part mapped onto it: a new ordering is then due only after a pivot failure.
    [[nodiscard]] virtual bool holds_ordering(matrix::matrix const& m) const = 0;
    // The linear static entries; their value slots are the devices' linear conductances,
    // loaded into linear_conductance.
    [[nodiscard]] virtual std::vector<solver::stamp*> const& get_linear_static_stamps() const = 0;
    // The devices' charge right-hand side into charge_rhs (zeroed first).
    virtual void load_stamps_charge_rhs() = 0;
    // Node values of an initial-guess file into the solution.
    virtual void get_initial_guess(double* solution, std::string file) = 0;
    // The node list into its debug file.
    virtual void print_nodes() const = 0;
    // The circuit's own sparse matrix loaded with the conductances and the capacitances
    // times the factor, written into the file (the matrix's dump form).
    virtual void dump_jacobian(std::string const& file, double capacitance_factor) = 0;
    // The same matrix written through the node mapping of the matrix debugger into its
    // output file; false when the file cannot be written.
    virtual bool write_mapped_jacobian(dbg::node_mapping_object& map,
                                       double capacitance_factor) = 0;

    // Whether the node of the equation is a net of the circuit's topology graph (internal
    // and placeholder nodes are not; the limit check passes over them).
    [[nodiscard]] virtual bool is_circuit_net(std::uint64_t index) const = 0;
    // Node resistances (index -> ohm) a Newton solver fills, and their table.
    virtual std::map<std::int32_t, double>& get_node_resist_map() = 0;
    virtual void output_node_resist(std::string const& title) = 0;
    // The node capacitance table; true when its largest capacitance exceeds "capmax".
    virtual bool output_cap_table(std::string const& title) = 0;

    // Gives subcircuits and models back the global parameter scope a run overrode; false when
    // a device could not take the change.
    virtual bool restore_global_scope(bool temperature_changed) = 0;
    [[nodiscard]] virtual solver::op_solution& get_op_solution() = 0;
    // Rises whenever a value the solution depends on changes (a parameter, the global scope,
    // the temperature, a swept value): a saved operating point of another version is stale.
    [[nodiscard]] virtual std::uint64_t get_value_version() const = 0;
    // Raises the value version for a change made outside the circuit (a swept value set on a
    // device).
    virtual void values_changed() = 0;
    [[nodiscard]] virtual granite::circuit::flattened const* get_flattened() const = 0;
    [[nodiscard]] virtual double get_temperature() const = 0; // K
    [[nodiscard]] virtual subtol& get_subtol() = 0;

    // What the devices ask of the transient step: the smallest bound step of group
    // "boundstep", the smallest step the sources allow from the last accepted time, and the
    // largest rate of change at the solution. The defaults limit nothing (no ids, the largest
    // double not bounded, the largest double, rate 0), as a circuit without such devices.
    [[nodiscard]] virtual devices::boundstep_return get_boundstep();
    // get_boundstep for a client that reads the ids only of a bounded answer: the same step and
    // bound, the same ids when bounded, no ids otherwise (each source without a bound answers
    // the largest double with its own id, and they tied at every time point). The default
    // drops them from get_boundstep's answer; the solver circuit gathers them only for a bound
    // at the largest double.
    [[nodiscard]] virtual devices::boundstep_return get_limiting_boundstep();
    [[nodiscard]] virtual devices::check_step_return check_src_step(double last_time, double step);
    // check_src_step for a client that reads the ids only of a step below the one asked: the
    // same step and ids when the step is below, and otherwise no ids and a step not below
    // (every source that limits nothing answers the asked step with its own id, and holding
    // them all took a heap block at every time point). The default drops them from
    // check_src_step's answer; the solver circuit never gathers them.
    [[nodiscard]] virtual devices::check_step_return check_limiting_src_step(double last_time,
                                                                             double step);
    [[nodiscard]] virtual devices::max_double_return evaluate_dvdt(double* x);
    // evaluate_dvdt for a client that reads the ids only of a rate above 0: the same rate, the
    // same ids above 0, no ids at 0 (where every device without a waveform ties). The default
    // drops them from evaluate_dvdt's answer; the solver circuit never gathers them.
    [[nodiscard]] virtual devices::max_double_return evaluate_limiting_dvdt(double* x);
};

} // namespace voltaic::analysis
