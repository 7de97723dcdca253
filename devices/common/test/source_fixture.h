// The independent sources and switches beside the passive kinds: the fixture of the passive
// elements with the source kinds registered too, a waveform that tests can shape, and a
// solver circuit that solves the operating point of a small netlist made of these kinds.
#pragma once

#include "passive_fixture.h"

#include "voltaic/devpack_common/isource.h"
#include "voltaic/devpack_common/vsource.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/sim_interface_server.h>
#include <voltaic/circuit/results.h>
#include <voltaic/matrix/asmp.h>
#include <voltaic/newton/linsys.h>
#include <voltaic/newton/newton_op.h>
#include <voltaic/simulation/option_table.h>
#include <voltaic/solver/circuit.h>
#include <voltaic/sources/function.h>

#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/nodes.h>

#include <memory>
#include <string>

namespace source_test {

using passive_test::params;

inline void register_source_kinds() {
    static bool const done = [] {
        passive_test::register_kinds();
        voltaic::plugin::device::isource::init_device();
        voltaic::plugin::device::vsource::init_device();
        return true;
    }();
    static_cast<void>(done);
}

// A waveform of a chosen kind: value a + slope·t + curvature·t², largest value `largest`;
// its slope is the base's forward difference.
class ramp_waveform : public voltaic::devices::function {
public:
    explicit ramp_waveform(et_type kind, double a = 0.0, double slope = 0.0, double largest = 0.0)
        : function(kind), a_(a), slope_(slope), largest_(largest) {}
    using function::eval;
    double eval(double t) override { return a_ + slope_ * t + curvature * t * t; }
    double get_max() override { return largest_; }
    bool has_control_values() const override { return controlled; }
    std::pair<double, bool> check_tran_init(voltaic::devices::device_input const&) override {
        return {a_, flag_start};
    }
    bool controlled = false;
    bool flag_start = false;
    double curvature = 0.0;

private:
    double a_;
    double slope_;
    double largest_;
};

// Devices built through the registry into a flattened circuit, then set up and solved by the
// engine's solver circuit and the operating-point Newton solver.
class solved_circuit : public passive_test::passive_circuit {
protected:
    // What one operating point needs beside the flattened circuit.
    struct op_run {
        voltaic::simulation_impl::sim_interface_server server;
        voltaic::solver::circuit solver;
        voltaic::matrix::asmp matrix;
        voltaic::solver::linsys system;
        std::unique_ptr<voltaic::solver::results> results;
        std::unique_ptr<voltaic::newton::newton_op> newton;
    };

    void SetUp() override {
        register_source_kinds();
        passive_circuit::SetUp();
        voltaic::register_options(osprey::options::instance());
        begin();
    }
    void TearDown() override { run.reset(); }

    // A new, empty circuit and solver.
    void begin() {
        run.reset();
        circuit = std::make_unique<granite::circuit::flattened>();
        circuit->add_subcircuit("", granite::circuit::subcircuit());
        run = std::make_unique<op_run>();
        run->solver.sim_interface = &run->server;
        run->solver.fc = circuit.get();
        run->solver.temperature = 300.15;
    }

    // A device on (net, pin) pairs.
    voltaic::devices::device* add(std::string const& name, std::string const& kind,
                                  std::vector<std::pair<std::string, std::string>> const& pins,
                                  params const& values = {}) {
        granite::circuit::expansion::full_device d(name, "");
        d.master = kind;
        for (auto const& [net, pin] : pins) {
            d.pins.emplace_back(net, pin);
        }
        for (auto const& [key, value] : values) {
            d.parameters.set_param(key, value, false);
        }
        granite::status status;
        auto* made = dynamic_cast<voltaic::devices::device*>(circuit->create_device(d, status));
        EXPECT_NE(made, nullptr) << name;
        EXPECT_EQ(status.state, granite::status::evOk) << name;
        return made;
    }
    voltaic::devices::device* two(std::string const& name, std::string const& kind,
                                  std::string const& p, std::string const& n,
                                  params const& values = {}) {
        return add(name, kind, {{p, "p"}, {n, "n"}}, values);
    }

    // Compaction, set-up and stamping; false when a step fails.
    bool set_up_all() {
        circuit->get_topology_graph().update_device_mapping(
            circuit->get_devices().optimize_devices());
        circuit->get_devices().update_device_groups();
        voltaic::solver::circuit& c = run->solver;
        if (!c.preprocess()) {
            return false;
        }
        c.create_internal_nodes();
        if (c.topology_check() != 0) {
            return false;
        }
        return c.stamp_devices() && c.stamp_matrices();
    }

    // The operating point; false when Newton does not converge.
    bool solve() {
        op_run& r = *run;
        if (!r.newton) {
            if (!r.solver.init_matrix(r.matrix, false)) {
                return false;
            }
            r.system.jacobian = &r.matrix;
            r.results = std::make_unique<voltaic::solver::results>(1, 1);
            r.results->size = r.solver.equation_count;
            r.results->allocate_solution_mem();
            r.newton = std::make_unique<voltaic::newton::newton_op>(*r.results);
            r.newton->init(&r.solver, &r.system);
            r.newton->setup_node_tolerance_source("pointlocal", "pointlocal");
        }
        return r.newton->loop();
    }

    [[nodiscard]] voltaic::solver::results const& solution() const { return *run->results; }
    [[nodiscard]] double v(std::string const& net) const {
        auto const& found = circuit->get_names().lookup_id(granite::circuit::id::evNet, net);
        std::uint64_t const index =
            found.empty() ? 0 : circuit->get_nodes().get_node(found)->get_index();
        return run->results->solutions[0][index];
    }
    template <typename T> T& device(std::string const& name) {
        return *static_cast<T*>(run->solver.find_device(name));
    }
    voltaic::devices::device_input& input() { return run->solver.get_device_input(); }

    std::unique_ptr<op_run> run;
};

} // namespace source_test
