// voltaic::solver::newton_circuit: what the Newton solvers use of the solver circuit, so
// that they run over any circuit that provides it: the device passes, the loads of the
// Jacobian and right-hand sides, the node records, the matrices and vectors it owns, and the
// device input and gathered device output records that a Newton iteration reads and sets.
#pragma once

// The solver circuit derives from this class, points the data members at what it owns when
// it marks its nodes (after its matrices are set up), and implements the operations over its
// device groups ("nonlinear" for the evaluations, "stick_slip" for the discrete pass).
//
// Vectors are indexed by equation, 1..n, with entry 0 the ground; equation_count = n + 1.
// Node lookups of an index without a node throw granite::circuit::invalid_id.

#include "voltaic/base/export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace granite::circuit {
class device;
}
namespace voltaic::devices {
class device_input;
class device_output;
} // namespace voltaic::devices
namespace voltaic::matrix {
class asmp;
class ija;
} // namespace voltaic::matrix
namespace voltaic::simulation_impl {
class sim_interface_server;
}

namespace voltaic::solver {

class cross;
class node_checker;
class node_dmu;
class rhs_pair;

class VOLTAIC_SOLVER_API newton_circuit {
public:
    // Node flags read by the solvers.
    enum et_node_flag : std::uint32_t {
        node_nonlinear = 2,
        node_branch = 8,
        node_excluded_from_guess = 0x88, // kinds the initial-guess threshold leaves alone
        node_temperature_scaled = 0x2000,
    };
    // How a listed device of the partial region is evaluated.
    enum class device_pass { rhs, all, rhs_dmu, all_dmu };

    newton_circuit() = default;
    newton_circuit(newton_circuit const&) = delete;
    newton_circuit& operator=(newton_circuit const&) = delete;
    virtual ~newton_circuit();

    // Device passes over the group "nonlinear" at the solution x, gathering the devices'
    // status into the device output (reset first). `limiting` sets mode flag 0.
    virtual void evaluate(double* x, bool limiting) = 0;
    virtual void evaluate_all(double* x, bool limiting) = 0;
    virtual void evaluate_rhs(double* x) = 0;
    // Partial-update passes: devices whose nodes are all latent (latency 0) only refresh
    // their stored contributions from the update dx.
    virtual void evaluate_dmu(double* x, double* dx, std::uint8_t* latency) = 0;
    virtual void evaluate_rhs_dmu(double* x, double* dx, std::uint8_t* latency) = 0;
    // The discrete state of the group "stick_slip".
    virtual void evaluate_discrete(double* x) = 0;
    virtual void create_id_flag_map() = 0;
    // Builds the dmu node records; false when there are none.
    virtual bool create_dmu_nodes() = 0;
    // Source values at the present time and sweep value.
    virtual void update_sources() = 0;
    // The listed devices only (the partial region), and device flag 8 that marks them.
    virtual void evaluate_devices(std::vector<granite::circuit::device*> const& devices,
                                  device_pass pass, double* x, double* dx,
                                  std::uint8_t* latency) = 0;
    [[nodiscard]] virtual bool is_partial_device(granite::circuit::device const* d) const = 0;
    virtual void set_partial_device(granite::circuit::device* d, bool member) = 0;

    // Loads: rhs and rhs_abs zeroed and loaded from the right-hand-side stamps; the nonlinear
    // Jacobian parts from their value slots; the transient right-hand side (rhs and
    // charge_rhs, with rhs_abs and charge_abs when with_abs).
    virtual void load_stamps_rhs() = 0;
    virtual void load_stamps_jac() = 0;
    // load_stamps_jac without its raise of the damped diagonals to gmin, for a caller that
    // clears the matrix next and raises them on the values it loads.
    virtual void load_stamps_jac_unraised() { load_stamps_jac(); }
    virtual void load_stamps_tran_rhs(bool with_abs) = 0;
    // Whether load_stamps_tran_rhs(with_abs) is load_stamps_tran_rhs_rows over any split of
    // the rows into ranges (each row cleared and loaded on its own), so that a caller's own
    // parallel pass over the rows can take it: no circuit needs to say so.
    [[nodiscard]] virtual bool loads_tran_rhs_by_rows() const { return false; }
    // Called before each pass of load_stamps_tran_rhs_rows over the rows, once the devices
    // were evaluated: what the ranges read in common is made ready here.
    virtual void start_tran_rhs_rows() {}
    // Rows first .. last-1 of load_stamps_tran_rhs(with_abs), when loads_tran_rhs_by_rows().
    virtual void load_stamps_tran_rhs_rows(bool with_abs, std::uint64_t first, std::uint64_t last) {
        (void)with_abs;
        (void)first;
        (void)last;
    }
    virtual void check_jacobian() = 0;
    // Whether check_jacobian only looks at the values of linear_conductance and
    // nonlinear_conductance and does nothing when they are all finite: a caller that found them
    // finite may leave it out.
    [[nodiscard]] virtual bool checks_conductances_only() const { return false; }
    virtual void mark_kcl_nodes(bool flag) = 0;
    // Orders the real solver matrix again (m may be null), the first threshold loaded as a
    // parallel gmin during the pivot search.
    virtual void reorder_matrix(matrix::asmp* m, bool flag, double gmin, double threshold) = 0;
    // Hands the partial-load row mask to the loaders.
    virtual bool set_partial(std::int32_t* mask) = 0;

    [[nodiscard]] virtual std::string get_node_name(std::uint64_t index) const = 0;
    [[nodiscard]] virtual std::uint32_t get_node_flags(std::uint64_t index) const = 0;
    // Looks up the pin-current output of every device on the node's net (a device kind
    // without one throws granite::circuit::device_info::invalid_pin_current).
    virtual void check_pin_currents(std::uint64_t index) const = 0;

    // The device input handed to every device operation (the solvers set its mode flags,
    // iteration, source ratio, time and, for Gmin stepping, its first further value) and the
    // status the devices reported in the last pass (evNonConvergence: still limiting).
    virtual devices::device_input& get_device_input() = 0;
    virtual devices::device_output& get_device_output() = 0;

    // What the circuit owns for the solvers (null or empty when it has none).
    std::uint64_t equation_count = 0;   // n + 1, the length of every vector
    std::uint64_t evaluation_count = 0; // reset at each Newton run
    matrix::ija* linear_conductance = nullptr;
    matrix::ija* nonlinear_conductance = nullptr;
    matrix::ija* norton_conductance = nullptr;
    matrix::ija* gmin_matrix = nullptr;    // gmin stamps across the outputs of nonlinear devices
    matrix::ija* damping_matrix = nullptr; // diagonal, the nodes chosen by "diag_damp"
    matrix::ija* linear_capacitance = nullptr;
    matrix::ija* nonlinear_capacitance = nullptr;
    double* rhs = nullptr;
    double* rhs_abs = nullptr;
    double* charge_rhs = nullptr;
    double* charge_abs = nullptr;
    std::vector<rhs_pair*> norton_pairs; // value slot, from-row (row1), to-row (row2)
    node_checker* kcl_checker = nullptr;
    node_checker* node_upd_checker = nullptr;
    node_checker* branch_upd_checker = nullptr;
    node_checker* lte_checker = nullptr;
    std::vector<node_dmu*> dmu_nodes;
    std::vector<std::uint64_t> always_latent;
    std::vector<cross*> crosses;
    simulation_impl::sim_interface_server* cosim = nullptr;
};

} // namespace voltaic::solver
