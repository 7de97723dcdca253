// A solver circuit for the analyses' tests: the Newton tests' small circuit (test devices on
// the engine's stamps, loaders and solver matrix) behind the interface the analyses use,
// with counters of what the analyses asked of it.
#pragma once

#include "voltaic/analyses/circuit_link.h"
#include "voltaic/analyses/op_solution.h"
#include "voltaic/analyses/subtol.h"
#include "voltaic/devices/device.h"

#include "fixture_circuit.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace analyses_test {

// A swept source: a sweep sets the current of a fixture current source (A); from break_at
// on, the given cubic reports currents that are no number.
class swept_current : public voltaic::devices::device {
public:
    // Keeps only the address, so the source must outlive this object.
    explicit swept_current(newton_test::current_source& s) : source(&s) {}
    std::int32_t get_num_nodes() override { return 0; }
    void allocate_nodes() override {}
    granite::circuit::parameter_table const* get_parameter_table() override { return nullptr; }
    // Writes the value straight into the source, where the next evaluation picks it up. With
    // breaks set, the flag is worked out anew on each call, so a later value below the limit
    // clears it. With break_at at 1e-3, 0.0 gives false and 1e-3 gives true, as the comparison
    // includes the limit.
    void set_dc_sweep_param(double value) override {
        source->i_ = value;
        if (breaks != nullptr)
            breaks->nan_current = value >= break_at;
    }
    [[nodiscard]] std::string get_sweep_units() const override { return "A"; }
    newton_test::current_source* source;
    // Null leaves the cubic alone and makes break_at meaningless.
    newton_test::cubic* breaks = nullptr;
    double break_at = 0.0;
};

// Answers the analyses in three ways: calls that need real numbers go to the inner circuit, calls
// a test may want to see are counted or logged, and the rest return a fixed answer. Devices are
// added first, then build() is called, and only then do the tests hand the circuit to an analysis
// or a flow.
class dc_circuit : public voltaic::analysis::circuit_link {
public:
    // Unknowns are numbered from 1 in list order, since 0 is ground: with {"in", "out",
    // "v1#branch"}, "out" is 2. The same numbers index the solution arrays and internal_nodes.
    explicit dc_circuit(std::vector<newton_test::node_info> nodes) : inner(std::move(nodes)) {}

    // Returns a reference to the device, so a test can keep its address and change it between
    // solves, as the sweep fixture does with its current source.
    template <class D, class... A> D& add(A&&... args) {
        return inner.add<D>(std::forward<A>(args)...);
    }
    // Builds the inner circuit and takes over what it owns for the solvers.
    void build();

    // newton_circuit: forwarded to the inner circuit.
    void evaluate(double* x, bool limiting) override;
    void evaluate_all(double* x, bool limiting) override;
    void evaluate_rhs(double* x) override { inner.evaluate_rhs(x); }
    void evaluate_dmu(double* x, double* dx, std::uint8_t* l) override {
        inner.evaluate_dmu(x, dx, l);
    }
    void evaluate_rhs_dmu(double* x, double* dx, std::uint8_t* l) override {
        inner.evaluate_rhs_dmu(x, dx, l);
    }
    void evaluate_discrete(double* x) override { inner.evaluate_discrete(x); }
    void create_id_flag_map() override { inner.create_id_flag_map(); }
    bool create_dmu_nodes() override { return inner.create_dmu_nodes(); }
    // Counts the call and changes nothing: in the sweep tests a source current is moved by the
    // sweep writing i_, not by this hook.
    void update_sources() override { ++source_updates; }
    void evaluate_devices(std::vector<granite::circuit::device*> const& list, device_pass pass,
                          double* x, double* dx, std::uint8_t* latency) override {
        inner.evaluate_devices(list, pass, x, dx, latency);
    }
    [[nodiscard]] bool is_partial_device(granite::circuit::device const* d) const override {
        return inner.is_partial_device(d);
    }
    void set_partial_device(granite::circuit::device* d, bool member) override {
        inner.set_partial_device(d, member);
    }
    void load_stamps_rhs() override { inner.load_stamps_rhs(); }
    void load_stamps_jac() override { inner.load_stamps_jac(); }
    void load_stamps_tran_rhs(bool with_abs) override { inner.load_stamps_tran_rhs(with_abs); }
    void check_jacobian() override { inner.check_jacobian(); }
    void mark_kcl_nodes(bool flag) override { inner.mark_kcl_nodes(flag); }
    void reorder_matrix(voltaic::matrix::asmp* m, bool flag, double g, double t) override {
        inner.reorder_matrix(m, flag, g, t);
    }
    bool set_partial(std::int32_t* mask) override { return inner.set_partial(mask); }
    [[nodiscard]] std::string get_node_name(std::uint64_t index) const override {
        return inner.get_node_name(index);
    }
    [[nodiscard]] std::uint32_t get_node_flags(std::uint64_t index) const override {
        return inner.get_node_flags(index);
    }
    void check_pin_currents(std::uint64_t index) const override { inner.check_pin_currents(index); }
    // Hands out the inner circuit's own input by reference, so the position and phase written
    // through it are the ones that update_bias_resistors() records.
    voltaic::devices::device_input& get_device_input() override { return inner.input; }
    voltaic::devices::device_output& get_device_output() override { return inner.output; }

    // circuit_link.
    void init_analysis() override { ++analysis_starts; }
    void end_analysis() override { ++analysis_ends; }
    // Called once per DC flow run: records where in the sweep family the run is.
    void update_bias_resistors() override {
        // Entries stand in the order of the flow runs. Reporting a handed-over point adds none,
        // which is how a test tells that nothing was solved.
        solves.emplace_back(inner.input.step_position, inner.input.phase);
    }
    void reset_device_state() override { ++state_resets; }
    void accept_device_dcpoint(double*) override { ++accepted_points; }
    [[nodiscard]] bool is_selfheating() const override { return selfheating; }
    bool build_netlist_nodeset_list(voltaic::solver::initial_values&, std::string const& kind,
                                    std::string const& extra) override {
        nodeset_requests.push_back(kind + "|" + extra);
        return true;
    }
    void build_netlist_ic_list(voltaic::solver::initial_values&, bool) override { ++ic_requests; }
    void build_device_nodeset_list(voltaic::solver::initial_values&) override {}
    void build_device_ic_list(voltaic::solver::initial_values&) override {}
    void build_initial_value_stamps(voltaic::solver::initial_values&) override {}
    void setup_norton_ckts(voltaic::solver::stamps&) override { ++norton_setups; }
    // Shares its counter with the one-argument form, so norton_setups gives the sum of both.
    void setup_norton_ckts(voltaic::solver::stamps&, voltaic::solver::stamps&) override {
        ++norton_setups;
    }
    void clear_norton_ckts() override { ++norton_clears; }
    [[nodiscard]] bool has_norton_ckts() const override { return false; }
    void map_jacobian(voltaic::matrix::matrix& m) override;
    // Counts the request and reports success, leaving the matrix as it is. As holds_ordering()
    // answers false whatever the matrix, a caller is never told that an earlier ordering still
    // stands.
    [[nodiscard]] bool order_matrix(voltaic::matrix::matrix&) override {
        ++orderings;
        return true;
    }
    [[nodiscard]] bool holds_ordering(voltaic::matrix::matrix const&) const override {
        return false;
    }
    [[nodiscard]] std::vector<voltaic::solver::stamp*> const&
    get_linear_static_stamps() const override {
        return inner.stamp_store.linear_static;
    }
    void load_stamps_charge_rhs() override;
    void get_initial_guess(double* solution, std::string file) override;
    void print_nodes() const override {}
    void dump_jacobian(std::string const& file, double) override { dumps.push_back(file); }
    bool write_mapped_jacobian(voltaic::dbg::node_mapping_object&, double) override {
        return false;
    }
    // An unknown is a net unless a test lists it, so the empty default set makes all of them nets.
    // With internal_nodes = {1, 2} the flow's limit check passes over 1 and 2.
    [[nodiscard]] bool is_circuit_net(std::uint64_t index) const override {
        return internal_nodes.count(index) == 0;
    }
    std::map<std::int32_t, double>& get_node_resist_map() override { return node_resist; }
    void output_node_resist(std::string const&) override {}
    bool output_cap_table(std::string const&) override { return false; }
    bool restore_global_scope(bool temperature_changed) override {
        scope_restores.push_back(temperature_changed);
        return true;
    }
    // Returned by reference, so a point saved in it outlives a single run and can be reused by the
    // next one on this circuit.
    [[nodiscard]] voltaic::solver::op_solution& get_op_solution() override { return op; }
    [[nodiscard]] std::uint64_t get_value_version() const override { return version; }
    // A new number marks a saved operating point as out of date, so the next flow run solves
    // again. The flow tests get the same effect by setting version themselves.
    void values_changed() override { ++version; }
    [[nodiscard]] granite::circuit::flattened const* get_flattened() const override {
        return nullptr;
    }
    [[nodiscard]] double get_temperature() const override { return 300.15; }
    [[nodiscard]] voltaic::analysis::subtol& get_subtol() override { return subtols; }

    newton_test::fixture_circuit inner;
    voltaic::solver::op_solution op;
    voltaic::analysis::subtol subtols;
    std::map<std::int32_t, double> node_resist;
    std::set<std::uint64_t> internal_nodes;
    std::map<std::uint64_t, double> guess;
    std::vector<std::string> nodeset_requests;
    std::vector<std::string> dumps;
    std::vector<bool> scope_restores;
    std::vector<std::pair<std::int32_t, std::int32_t>>
        solves; // (sweep position, phase) per flow run
    std::uint64_t version = 0;
    bool selfheating = false;
    // Running totals over the runs on this circuit. A test that wants the share of one run notes
    // the value first and compares afterwards, as the flow tests do with full_evaluations.
    int full_evaluations = 0, analysis_starts = 0, analysis_ends = 0, state_resets = 0,
        ic_requests = 0, norton_setups = 0, norton_clears = 0, accepted_points = 0, orderings = 0,
        mappings = 0, source_updates = 0;
};

} // namespace analyses_test
