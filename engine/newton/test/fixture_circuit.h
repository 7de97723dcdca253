// A small solver circuit for the Newton tests: test devices reserve their entries in the
// engine's stamp store, the fixture builds the compressed-row parts, the loaders and the
// Sparse-based solver matrix from them, and runs the device passes itself.
#pragma once

#include "voltaic/base/device_input.h"
#include "voltaic/circuit/node_dmu.h"
#include "voltaic/circuit/results.h"
#include "voltaic/circuit/stamps.h"
#include "voltaic/devices/device_output.h"
#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/newton/linsys.h"
#include "voltaic/newton/matrix_loader.h"
#include "voltaic/newton/newton_circuit.h"
#include "voltaic/newton/node_checker.h"
#include "voltaic/newton/vector_loader.h"

#include "granite/circuit/flattened/device.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace newton_test {

namespace stamp_id = voltaic::stamp_id;
using voltaic::devices::device_input;
using voltaic::devices::device_output;
using voltaic::solver::newton_circuit;

// Registers the engine's options and gives the ones the solvers read their standard values,
// with the debug switches off.
void register_solver_options();
// Registers the engine's options where they are not yet registered; set values stay. True.
bool register_engine_options();

// What a device sees of the device input when it is evaluated.
struct eval_inputs {
    double const* x;
    std::uint32_t mode;
    double source_ratio;
};

class test_device : public granite::circuit::device {
public:
    void init(granite::circuit::expansion::device const&, granite::status&,
              granite::circuit::flattened&) override {}
    virtual void reserve(voltaic::solver::stamps& st) = 0;
    // Writes the value slots at the solution; with rhs_only only the right-hand-side slots.
    virtual void evaluate(eval_inputs const& in, bool rhs_only) = 0;
    [[nodiscard]] virtual std::vector<std::uint64_t> pins() const = 0;
    // Whether a latency pass may skip it when all its pins are latent.
    [[nodiscard]] virtual bool latency_capable() const { return false; }

    std::uint32_t report = 0; // status flags of the last evaluation
    int full_evaluations = 0;
    int rhs_evaluations = 0;
    int dmu_updates = 0;
    bool partial_member = false;
};

// A conductance g between a and b.
class resistor : public test_device {
public:
    resistor(std::uint64_t a, std::uint64_t b, double g) : a_(a), b_(b), g_(g) {}
    void reserve(voltaic::solver::stamps& st) override {
        st.get_quartet(a_, b_, a_, b_, &g_, stamp_id::linear_static);
    }
    void evaluate(eval_inputs const&, bool) override {}
    [[nodiscard]] std::vector<std::uint64_t> pins() const override { return {a_, b_}; }

private:
    std::uint64_t a_, b_;
    double g_;
};

// A linear capacitance c between a and b.
class capacitor : public test_device {
public:
    capacitor(std::uint64_t a, std::uint64_t b, double c) : a_(a), b_(b), c_(c) {}
    void reserve(voltaic::solver::stamps& st) override {
        st.get_quartet(a_, b_, a_, b_, &c_, stamp_id::linear_dynamic);
    }
    void evaluate(eval_inputs const&, bool) override {}
    [[nodiscard]] std::vector<std::uint64_t> pins() const override { return {a_, b_}; }

private:
    std::uint64_t a_, b_;
    double c_;
};

// A current i flowing through the source from `from` into `to`; scaled by the source ratio
// while source scaling (mode flag 5) is on.
class current_source : public test_device {
public:
    current_source(std::uint64_t from, std::uint64_t to, double i) : i_(i), from_(from), to_(to) {}
    void reserve(voltaic::solver::stamps& st) override {
        st.get_rhs_pair(from_, to_, &slot_, stamp_id::source);
    }
    void evaluate(eval_inputs const& in, bool) override {
        slot_ = (in.mode & device_input::evSourceScale) != 0 ? i_ * in.source_ratio : i_;
    }
    [[nodiscard]] std::vector<std::uint64_t> pins() const override { return {from_, to_}; }
    double i_;

private:
    std::uint64_t from_, to_;
    double slot_ = 0.0;
};

// A voltage v at node a against ground with its branch current as unknown k; scaled by the
// source ratio while source scaling is on.
class voltage_source : public test_device {
public:
    voltage_source(std::uint64_t a, std::uint64_t k, double v) : a_(a), k_(k), v_(v) {}
    void reserve(voltaic::solver::stamps& st) override {
        st.get_singleton(a_, k_, &one_, stamp_id::linear_static);
        st.get_singleton(k_, a_, &one_, stamp_id::linear_static);
        st.get_rhs_single(k_, &slot_, stamp_id::source);
    }
    void evaluate(eval_inputs const& in, bool) override {
        slot_ = (in.mode & device_input::evSourceScale) != 0 ? v_ * in.source_ratio : v_;
    }
    [[nodiscard]] std::vector<std::uint64_t> pins() const override { return {a_, k_}; }

private:
    std::uint64_t a_, k_;
    double v_;
    double one_ = 1.0;
    double slot_ = 0.0;
};

// i = k v^3 from a to ground, with a parallel-gmin stamp across it. It can report limiting
// (evLimited and evNonConvergence) for its first `limiting_evaluations` evaluations.
class cubic : public test_device {
public:
    cubic(std::uint64_t a, double k, bool with_gmin = true) : a_(a), k_(k), gmin_(with_gmin) {}
    void reserve(voltaic::solver::stamps& st) override {
        st.get_singleton(a_, a_, &g_, stamp_id::nonlinear_static);
        st.get_rhs_pair(a_, 0, &i_, stamp_id::nonlinear_static);
        if (gmin_)
            st.get_singleton(a_, a_, &one_, stamp_id::parallel_gmin);
    }
    void evaluate(eval_inputs const& in, bool rhs_only) override {
        double const v = in.x[a_];
        i_ = nan_current ? std::nan("") : k_ * v * v * v;
        if (!rhs_only)
            g_ = 3.0 * k_ * v * v;
        report = limiting_evaluations > 0
                     ? (device_output::evLimited | device_output::evNonConvergence)
                     : 0;
        if (limiting_evaluations > 0)
            --limiting_evaluations;
    }
    [[nodiscard]] std::vector<std::uint64_t> pins() const override { return {a_, 0}; }
    [[nodiscard]] bool latency_capable() const override { return true; }
    int limiting_evaluations = 0;
    bool nan_current = false; // reports NaN as its current

private:
    std::uint64_t a_;
    double k_;
    bool gmin_;
    double g_ = 0.0, i_ = 0.0, one_ = 1.0;
};

// An inverter: its output is driven through conductance g towards
// F(v_in) = vdd / 2 (1 - tanh(gain (v_in - vdd / 2))), which switches at vdd / 2; a
// parallel-gmin stamp across the output.
class inverter : public test_device {
public:
    inverter(std::uint64_t in, std::uint64_t out, double vdd, double gain, double g)
        : in_(in), out_(out), vdd_(vdd), gain_(gain), g_(g) {}
    void reserve(voltaic::solver::stamps& st) override {
        st.get_singleton(out_, out_, &g_out_, stamp_id::nonlinear_static);
        st.get_singleton(out_, in_, &g_in_, stamp_id::nonlinear_static);
        st.get_rhs_pair(out_, 0, &i_, stamp_id::nonlinear_static);
        st.get_singleton(out_, out_, &one_, stamp_id::parallel_gmin);
    }
    void evaluate(eval_inputs const& in, bool rhs_only) override {
        double const t = std::tanh(gain_ * (in.x[in_] - vdd_ / 2));
        double const f = vdd_ / 2 * (1 - t);
        i_ = g_ * (in.x[out_] - f);
        if (!rhs_only) {
            g_out_ = g_;
            g_in_ = g_ * vdd_ / 2 * gain_ * (1 - t * t);
        }
    }
    [[nodiscard]] std::vector<std::uint64_t> pins() const override { return {in_, out_}; }
    [[nodiscard]] bool latency_capable() const override { return true; }

private:
    std::uint64_t in_, out_;
    double vdd_, gain_, g_;
    double g_out_ = 0.0, g_in_ = 0.0, i_ = 0.0, one_ = 1.0;
};

// One equation of the fixture.
struct node_info {
    std::string name;
    std::uint32_t flags = newton_circuit::node_nonlinear;
};

class fixture_circuit : public newton_circuit {
public:
    // The equations 1..n (index 0 is the ground "0"); `levels` levels of solution history.
    explicit fixture_circuit(std::vector<node_info> nodes, std::uint64_t levels = 1);
    ~fixture_circuit() override;

    template <class D, class... A> D& add(A&&... args) {
        auto d = std::make_unique<D>(std::forward<A>(args)...);
        D& ref = *d;
        devices.push_back(std::move(d));
        return ref;
    }
    // Reserves the entries, builds matrices, loaders, checkers and the solver matrix. The
    // KCL list holds the nonlinear nodes, the update lists the nonlinear node voltages and
    // branch currents, the LTE list every node that is not a branch; the damping matrix every
    // node voltage.
    void build();

    void evaluate(double* x, bool limiting) override;
    void evaluate_all(double* x, bool limiting) override;
    void evaluate_rhs(double* x) override;
    void evaluate_dmu(double* x, double* dx, std::uint8_t* latency) override;
    void evaluate_rhs_dmu(double* x, double* dx, std::uint8_t* latency) override;
    void evaluate_discrete(double* x) override;
    void create_id_flag_map() override { ++id_flag_maps; }
    bool create_dmu_nodes() override;
    void update_sources() override { ++source_updates; }
    void evaluate_devices(std::vector<granite::circuit::device*> const& list, device_pass pass,
                          double* x, double* dx, std::uint8_t* latency) override;
    [[nodiscard]] bool is_partial_device(granite::circuit::device const* d) const override;
    void set_partial_device(granite::circuit::device* d, bool member) override;
    void load_stamps_rhs() override;
    void load_stamps_jac() override;
    void load_stamps_tran_rhs(bool with_abs) override;
    [[nodiscard]] bool loads_tran_rhs_by_rows() const override { return rows_apart; }
    void start_tran_rhs_rows() override;
    void load_stamps_tran_rhs_rows(bool with_abs, std::uint64_t first, std::uint64_t last) override;
    void check_jacobian() override { ++jacobian_checks; }
    void mark_kcl_nodes(bool) override { ++kcl_markings; }
    void reorder_matrix(voltaic::matrix::asmp* m, bool flag, double g, double threshold) override;
    bool set_partial(std::int32_t* mask) override;
    [[nodiscard]] std::string get_node_name(std::uint64_t index) const override;
    [[nodiscard]] std::uint32_t get_node_flags(std::uint64_t index) const override;
    void check_pin_currents(std::uint64_t) const override {}
    device_input& get_device_input() override { return input; }
    device_output& get_device_output() override { return output; }

    std::vector<node_info> node_table;
    std::vector<std::unique_ptr<test_device>> devices;
    voltaic::solver::stamps stamp_store;
    voltaic::solver::results results;
    voltaic::solver::linsys system;
    voltaic::matrix::bsmp matrix{true};
    std::unique_ptr<voltaic::matrix::ija> gl, gnl, gnorton, gmin_ija, damping, cl, cnl;
    voltaic::solver::matrix_loader static_loader, dynamic_loader;
    voltaic::solver::vector_loader rhs_loader, charge_loader;
    std::vector<double> rhs_vector, abs_vector, charge_vector, charge_abs_vector;
    std::unique_ptr<voltaic::solver::node_checker> kcl, node_upd, branch_upd, lte;
    std::vector<std::unique_ptr<voltaic::solver::node_dmu>> dmu_records;
    // One letter per device pass: 'f' full, 'r' right-hand sides only, 'l' latency (full),
    // 'm' latency (right-hand sides).
    std::string passes;
    // Whether the transient right-hand side says it loads its rows apart.
    bool rows_apart = false;
    // Whether those row loads read copies of the slots, spread over the parts by address, and
    // how many passes of them were started.
    bool rows_from_copies = false;
    std::uint64_t rows_started = 0;

    // Declared before the device input, whose construction reads the options.
    bool options_registered = register_engine_options();
    device_input input;
    device_output output;

    // Counters of what the solvers asked for.
    int full_passes = 0, rhs_passes = 0, dmu_passes = 0, discrete_passes = 0, jac_loads = 0,
        source_updates = 0, reorders = 0, jacobian_checks = 0, kcl_markings = 0, id_flag_maps = 0,
        partial_sets = 0;

private:
    void run(double* x, bool rhs_only, double const* dx, std::uint8_t const* latency);
};

} // namespace newton_test
