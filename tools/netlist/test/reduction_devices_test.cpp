// The tool's resistor and capacitor as the reducer sees them, and the tool's reducer settings.
#include "reduction_devices.h"

#include <granite/circuit/fallback_device/fallback_device.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/util/status.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>

namespace {

namespace gc = granite::circuit;

// Would catch: values read from the wrong parameter, an inherited value not found, a missing
// one not read as 0, a text ending the run, or a device of another kind taken as reducible.
TEST(reduction_devices, kinds_and_values) {
    static std::once_flag fsOnce;
    std::call_once(fsOnce, [] {
        gc::devices_impl::fallback_device::register_device();
        gc::devices_impl::register_reduction_devices();
    });
    gc::flattened circuit;
    gc::subcircuit root;
    root.scope.set_param("c", 2e-12, false); // a parameter of the subcircuit
    circuit.add_subcircuit("", root);

    struct row {
        char const* why;
        char const* master;
        std::function<void(granite::scope&)> parameters;
        gc::reducer::et_dev_type kind;
        double value;
    };
    row const rows[] = {
        {"resistor", "resistor", [](granite::scope& s) { s.set_param("r", 1000.0, false); },
         gc::reducer::evResistor, 1000.0},
        {"resistor without r", "resistor", [](granite::scope&) {}, gc::reducer::evResistor, 0.0},
        {"resistor with a text for r", "resistor",
         [](granite::scope& s) { s.set_param("r", std::string("big"), false); },
         gc::reducer::evResistor, 0.0},
        {"capacitor", "capacitor", [](granite::scope& s) { s.set_param("c", 1e-9, false); },
         gc::reducer::evCapacitor, 1e-9},
        {"capacitor inheriting c", "capacitor", [](granite::scope&) {}, gc::reducer::evCapacitor,
         2e-12},
        {"inductor: a plain fallback device", "inductor",
         [](granite::scope& s) { s.set_param("l", 1e-6, false); }, gc::reducer::evOther, 0.0},
    };
    int n = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        gc::expansion::full_device d("d" + std::to_string(++n), "");
        d.master = r.master;
        r.parameters(d.parameters);
        granite::status status;
        gc::device const* made = circuit.create_device(d, status);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->get_reducer_device_type(), r.kind);
        EXPECT_EQ(made->get_reducer_rc_val(), r.value);
    }
    EXPECT_EQ(gc::devices::get_reducer_device(gc::reducer::evResistor), "resistor");
    EXPECT_EQ(gc::devices::get_reducer_device(gc::reducer::evCapacitor), "capacitor");
}

// Would catch: a setting of the "reduce" option that differs from the base configuration in
// any other place than the five steps it leaves out.
TEST(reduction_devices, reduce_settings) {
    gc::reducer::config const base;
    gc::reducer::config_mod const tool;
    struct row {
        char const* flag;
        bool (gc::reducer::config::*get)() const;
        bool value;
    };
    row const rows[] = {
        {"parallel merging", &gc::reducer::config::get_parallel_merging_flag, true},
        {"dangling node removal", &gc::reducer::config::get_dangling_node_remove_flag, true},
        {"r only", &gc::reducer::config::get_r_only_reduction_flag, false},
        {"c only", &gc::reducer::config::get_c_only_reduction_flag, false},
        {"pure rc", &gc::reducer::config::get_pure_rc_reduction_flag, true},
        {"gmin", &gc::reducer::config::get_gmin_operation_flag, false},
        {"gmax", &gc::reducer::config::get_gmax_operation_flag, false},
        {"rc", &gc::reducer::config::get_rc_reduction_flag, false},
        {"locked nets", &gc::reducer::config::get_locked_net_flag, false},
        {"locked devices", &gc::reducer::config::get_locked_dev_flag, false},
    };
    int differing = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.flag);
        EXPECT_EQ((tool.*r.get)(), r.value);
        differing += (tool.*r.get)() != (base.*r.get)() ? 1 : 0;
    }
    EXPECT_EQ(differing, 5);
    EXPECT_EQ(tool.get_max_deg(), base.get_max_deg());
    EXPECT_EQ(tool.get_fmax(), base.get_fmax());
    EXPECT_EQ(tool.get_fmin(), base.get_fmin());
    EXPECT_EQ(tool.get_tol(), base.get_tol());
    EXPECT_EQ(tool.get_gmin_val(), base.get_gmin_val());
    EXPECT_EQ(tool.get_gmax_val(), base.get_gmax_val());
    ASSERT_NE(tool.get_locked_net_list_ptr(), nullptr);
    EXPECT_TRUE(tool.get_locked_net_list_ptr()->empty());
    EXPECT_TRUE(tool.get_locked_dev_list_ptr()->empty());
}

} // namespace
