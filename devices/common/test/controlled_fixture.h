// Circuits of controlled sources solved as the engine solves them: the devices are created
// through the registry, set up by the solver circuit (preprocess, internal nodes, topology,
// stamps) and the operating point found by the Newton solver.
//
// The controlling voltage sources are the plug-in's: V(p) - V(n) = dc, the branch current the
// unknown of "<name>.p", counted positive from node p into the source (so a source driving a
// load reads negative).
#pragma once

#include "voltaic/devpack_common/capacitor.h"
#include "voltaic/devpack_common/cccs.h"
#include "voltaic/devpack_common/ccvs.h"
#include "voltaic/devpack_common/isource.h"
#include "voltaic/devpack_common/nonlinear_cccs.h"
#include "voltaic/devpack_common/nonlinear_ccvs.h"
#include "voltaic/devpack_common/nonlinear_resistor.h"
#include "voltaic/devpack_common/nonlinear_vccs.h"
#include "voltaic/devpack_common/nonlinear_vcvs.h"
#include "voltaic/devpack_common/resistor.h"
#include "voltaic/devpack_common/vccs.h"
#include "voltaic/devpack_common/vcvs.h"
#include "voltaic/devpack_common/vsource.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <voltaic/base/sim_interface_server.h>
#include <voltaic/circuit/results.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/matrix/asmp.h>
#include <voltaic/newton/linsys.h>
#include <voltaic/newton/newton_op.h>
#include <voltaic/simulation/option_table.h>
#include <voltaic/solver/circuit.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/nodes.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/language/id.h>
#include <granite/params/expression.h>
#include <granite/util/status.h>
#include <osprey/options.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace controlled_test {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;

inline void register_kinds() {
    static bool const done = [] {
        using namespace voltaic::plugin::device;
        capacitor::init_device();
        cccs::init_device();
        ccvs::init_device();
        nonlinear_cccs::init_device();
        nonlinear_ccvs::init_device();
        nonlinear_resistor::init_device();
        nonlinear_vccs::init_device();
        nonlinear_vcvs::init_device();
        resistor::init_device();
        vccs::init_device();
        vcvs::init_device();
        isource::init_device();
        vsource::init_device();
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
    bool is_expression = false; // the text is an expression of circuit quantities
};
inline value num(std::string n, double v) {
    return {std::move(n), v, {}, false};
}
inline value str(std::string n, std::string t) {
    return {std::move(n), 0.0, std::move(t), true};
}
inline value expr(std::string n, std::string t) {
    return {std::move(n), 0.0, std::move(t), false, true};
}

// One circuit with its solver circuit; a test may build several.
class test_circuit {
public:
    test_circuit() {
        voltaic::register_options(osprey::options::instance());
        register_kinds();
        fc.add_subcircuit("", gc::subcircuit());
        c.sim_interface = &server;
        c.fc = &fc;
        c.temperature = 300.15;
    }

    // A device on (net, pin) pairs; an equation text gives it an equation function.
    void add(std::string const& name, std::string const& kind, pins const& on,
             std::vector<value> const& values = {}, std::string const& equation = {},
             granite::language::et_id dialect = granite::language::evIdVoltaic3) {
        gc::expansion::function record;
        if (!equation.empty()) {
            record.name = "equation";
            record.parameters.set_param("equation", granite::expression(equation), false);
        }
        add_with(name, kind, on, values, record, dialect);
    }
    // The same with a function record of any kind (none when its name is empty).
    void add_with(std::string const& name, std::string const& kind, pins const& on,
                  std::vector<value> const& values, gc::expansion::function const& record,
                  granite::language::et_id dialect) {
        gc::expansion::full_device d(name, "");
        d.master = kind;
        d.language = dialect;
        if (!record.name.empty()) {
            d.has_function = true;
            d.function = record;
        }
        for (auto const& [net, pin] : on) {
            d.pins.emplace_back(net, pin);
        }
        for (value const& v : values) {
            if (v.is_expression) {
                d.parameters.set_param(v.name, granite::expression(v.text), false);
            } else if (v.is_text) {
                d.parameters.set_param(v.name, v.text, false);
            } else {
                d.parameters.set_param(v.name, v.number, false);
            }
        }
        granite::status status;
        ASSERT_NE(fc.create_device(d, status), nullptr) << name;
        ASSERT_EQ(status.state, granite::status::evOk) << name;
    }
    void two_pin(std::string const& name, std::string const& kind, std::string const& p,
                 std::string const& n, std::vector<value> const& values) {
        add(name, kind, {{p, "p"}, {n, "n"}}, values);
    }

    // The set-up up to the stamps; false where a step fails.
    bool set_up() {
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
    bool solve() {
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

    [[nodiscard]] std::uint64_t index_of(std::string const& net) const {
        auto const& found = fc.get_names().lookup_id(gc::id::evNet, net);
        return found.empty() ? 0 : fc.get_nodes().get_node(found)->get_index();
    }
    [[nodiscard]] double v(std::string const& net) const {
        return results->solutions[0][index_of(net)];
    }

    template <class T> T& device(std::string const& name) {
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
