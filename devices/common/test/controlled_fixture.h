// Circuits of controlled sources solved as the engine solves them: the devices are created
// through the registry, set up by the solver circuit (preprocess, internal nodes, topology,
// stamps) and the operating point found by the Newton solver.
//
// The controlling voltage source here is a fixture kind registered as "vsource" with the
// branch-current node "<name>.p" the real source makes: V(p) - V(n) = dc, its branch current
// counted positive from node p into the source (so a source driving a load reads negative).
#pragma once

#include "voltaic/plugin/device/cccs.h"
#include "voltaic/plugin/device/nonlinear_cccs.h"
#include "voltaic/plugin/device/nonlinear_ccvs.h"
#include "voltaic/plugin/device/nonlinear_vccs.h"
#include "voltaic/plugin/device/nonlinear_vcvs.h"
#include "voltaic/plugin/device/ccvs.h"
#include "voltaic/plugin/device/resistor.h"
#include "voltaic/plugin/device/vccs.h"
#include "voltaic/plugin/device/vcvs.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <voltaic/matrix/asmp.h>
#include <voltaic/newton/newton_op.h>
#include <voltaic/option_table.h>
#include <voltaic/simulation_impl/sim_interface_server.h>
#include <voltaic/solver/circuit.h>
#include <voltaic/solver/linsys.h>
#include <voltaic/solver/results.h>
#include <voltaic/solver/stamps.h>

#include <granite/circuit/device_info/manifest.h>
#include <granite/circuit/devices.h>
#include <granite/circuit/devices_impl/container.h>
#include <granite/circuit/expansion/device.h>
#include <granite/circuit/flattened.h>
#include <granite/circuit/names.h>
#include <granite/circuit/nodes.h>
#include <granite/circuit/subcircuit.h>
#include <granite/expression.h>
#include <granite/language/id.h>
#include <granite/status.h>
#include <osprey/options.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace controlled_test {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;

// V(p) - V(n) = dc with the branch current as the unknown of "<name>.p".
class fixture_vsource : public vd::device {
public:
    fixture_vsource() : device(4, 0, 0, 0, 0) {}
    std::int32_t get_num_nodes() override { return 2; }
    void allocate_nodes() override
    {
        pin_nodes.assign(3, nullptr);
        node_indices.assign(3, 0);
    }
    gc::parameter_table const* get_parameter_table() override
    {
        return &gc::devices::get_instance_parameter_table("vsource");
    }
    double get_value(std::uint64_t) override { return dc; }
    void set_value(std::uint64_t, double v, bool) override { dc = v; }
    void set_value(std::uint64_t, std::int32_t v, bool) override { dc = v; }
    void set_value(std::uint64_t, std::string const&, bool) override {}
    bool is_current_available() override { return true; }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    void create_internal_nodes(gc::flattened* circuit) override
    {
        find_node("p", get_name(), 2, circuit, false);
        set_node_type(2, gc::node::evBranch);
    }
    void check_topology(gc::topology::graph const&, gc::topology::check& check) override
    {
        voltaic::plugin::device::add_voltage_branch(check, get_id(), node_id(0), node_id(1));
    }
    vd::all_true_return get_stamp(voltaic::solver::stamps& store, gc::flattened*) override
    {
        using voltaic::stamp_id::linear_static;
        std::uint64_t const b = node(2);
        linear_stamps.push_back(store.get_col_doublet(node(0), node(1), b, &one_, linear_static));
        linear_stamps.push_back(store.get_row_doublet(b, node(0), node(1), &one_, linear_static));
        store.get_rhs_single(b, &dc, voltaic::stamp_id::source);
        return vd::all_true_return(true);
    }
    double dc = 0.0;

private:
    double one_ = 1.0;
};

// A current source with no current unknown (a controlling element that cannot give one).
class fixture_isource : public fixture_vsource {
public:
    bool is_current_available() override { return false; }
    void create_internal_nodes(gc::flattened*) override {}
    void check_topology(gc::topology::graph const&, gc::topology::check&) override {}
    vd::all_true_return get_stamp(voltaic::solver::stamps& store, gc::flattened*) override
    {
        store.get_rhs_pair(node(0), node(1), &dc, voltaic::stamp_id::source);
        return vd::all_true_return(true);
    }
};

inline void register_kinds()
{
    static bool const done = [] {
        using namespace voltaic::plugin::device;
        cccs::init_device();
        ccvs::init_device();
        nonlinear_cccs::init_device();
        nonlinear_ccvs::init_device();
        nonlinear_vccs::init_device();
        nonlinear_vcvs::init_device();
        resistor::init_device();
        vccs::init_device();
        vcvs::init_device();
        for (char const* kind : {"vsource", "isource"}) {
            if (std::string(kind) == "vsource") {
                gc::devices::register_device<fixture_vsource>(kind);
            } else {
                gc::devices::register_device<fixture_isource>(kind);
            }
            gc::devices::add_instance_parameters(kind)("dc", 0).def(0.0).finish();
            gc::device_info::manifest& m = gc::device_info::manifest::lookup(kind);
            m.pins.add_pin(gc::device_info::pin("p"));
            m.pins.add_pin(gc::device_info::pin("n"));
        }
        return true;
    }();
    static_cast<void>(done);
}

using pins = std::vector<std::pair<std::string, std::string>>; // (net, pin)
struct value {
    std::string name;
    double number = 0.0;
    std::string text;
    bool is_text = false;
};
inline value num(std::string n, double v) { return {std::move(n), v, {}, false}; }
inline value str(std::string n, std::string t) { return {std::move(n), 0.0, std::move(t), true}; }

// One circuit with its solver circuit; a test may build several.
class test_circuit {
public:
    test_circuit()
    {
        voltaic::register_options(osprey::options::instance());
        register_kinds();
        fc.add_subcircuit("", gc::subcircuit());
        c.sim_interface = &server;
        c.fc = &fc;
        c.temperature = 300.15;
    }

    // A device on (net, pin) pairs; an equation text gives it an equation function.
    void add(std::string const& name, std::string const& kind, pins const& on, std::vector<value> const& values = {},
             std::string const& equation = {}, granite::language::et_id dialect = granite::language::evIdVoltaic3)
    {
        gc::expansion::full_device d(name, "");
        d.master = kind;
        d.language = dialect;
        if (!equation.empty()) {
            d.has_function = true;
            d.function.name = "equation";
            d.function.parameters.set_param("equation", granite::expression(equation), false);
        }
        for (auto const& [net, pin] : on) {
            d.pins.emplace_back(net, pin);
        }
        for (value const& v : values) {
            if (v.is_text) {
                d.parameters.set_param(v.name, v.text, false);
            } else {
                d.parameters.set_param(v.name, v.number, false);
            }
        }
        granite::status status;
        ASSERT_NE(fc.create_device(d, status), nullptr) << name;
        ASSERT_EQ(status.state, granite::status::evOk) << name;
    }
    void two_pin(std::string const& name, std::string const& kind, std::string const& p, std::string const& n,
                 std::vector<value> const& values)
    {
        add(name, kind, {{p, "p"}, {n, "n"}}, values);
    }

    // The set-up up to the stamps; false where a step fails.
    bool set_up()
    {
        fc.get_topology_graph().update_device_mapping(fc.get_devices().optimize_devices());
        fc.get_devices().update_device_groups();
        if (!c.preprocess()) {
            return false;
        }
        c.create_internal_nodes();
        if (c.topology_check() != 0) {
            return false;
        }
        return c.stamp_devices();
    }

    // The operating point; false when the set-up or the Newton iteration fails.
    bool solve()
    {
        if (!set_up() || !c.stamp_matrices() || !c.init_matrix(matrix, false)) {
            return false;
        }
        system.jacobian = &matrix;
        results = std::make_unique<voltaic::solver::results>(1, 1);
        results->size = c.equation_count;
        results->allocate_solution_mem();
        voltaic::newton::newton_op n(*results);
        n.init(&c, &system);
        n.setup_node_tolerance_source("pointlocal", "pointlocal");
        bool const ok = n.loop();
        iterations = n.iterations;
        return ok;
    }

    [[nodiscard]] std::uint64_t index_of(std::string const& net) const
    {
        auto const& found = fc.get_names().lookup_id(gc::id::evNet, net);
        return found.empty() ? 0 : fc.get_nodes().get_node(found)->get_index();
    }
    [[nodiscard]] double v(std::string const& net) const { return results->solutions[0][index_of(net)]; }

    template <class T> T& device(std::string const& name)
    {
        auto* d = c.find_device(name);
        EXPECT_NE(d, nullptr) << name;
        return *dynamic_cast<T*>(d);
    }

    voltaic_test::option_guard options;
    gc::flattened fc;
    voltaic::simulation_impl::sim_interface_server server;
    voltaic::solver::circuit c;
    voltaic::matrix::asmp matrix;
    voltaic::solver::linsys system;
    std::unique_ptr<voltaic::solver::results> results;
    std::uint64_t iterations = 0; // of the last Newton run
};

} // namespace controlled_test
