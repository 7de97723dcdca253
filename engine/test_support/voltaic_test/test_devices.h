// Two device kinds for the engine's tests, registered like a device plug-in's kinds:
//
//   "test_star"   pins a, b, c joined to an internal node i by the linear conductances 1/r,
//                 2/r and 3/r (three linear stamps); parameters r (alias "res"), m, level,
//                 label; pin aliases "left" (a) and "right" (b).
//   "test_cubic"  pins p, n with the current i = a v^3 and the charge q = c v^3 (v = V(p) -
//                 V(n)), their derivatives as nonlinear stamps, one thermal noise source of the
//                 differential conductance; parameters a, c, m; partial-update capable through
//                 the base's generic update (its update maps are filled).
//
// Both keep one instance's values and leave the multiplicity to the base. Call
// register_test_devices() once before building circuits with them (later calls do nothing).
#pragma once

#include "voltaic/base/device_input.h"
#include "voltaic/devices/device.h"

#include "voltaic/circuit/results.h"
#include "voltaic/circuit/stamps.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/flattened.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace voltaic_test {

class star_device : public voltaic::devices::device {
public:
    static constexpr char const* csType = "test_star";
    enum et_param : std::uint64_t { evR = 0, evM = 1, evLevel = 2, evLabel = 3 };

    star_device() : device(3, 0, 0, 0, 0) {}

    std::int32_t get_num_nodes() override { return 3; }
    void allocate_nodes() override {
        pin_nodes.assign(4, nullptr);
        node_indices.assign(4, 0);
    }
    granite::circuit::parameter_table const* get_parameter_table() override {
        return &granite::circuit::devices::get_instance_parameter_table(csType);
    }
    double get_multiplicity() override { return m; }
    void set_multiplicity(double value) override { m = value; }

    double get_value(std::uint64_t param) override {
        return param == evR ? r : param == evM ? m : 0.0;
    }
    std::int32_t get_value_int(std::uint64_t param) override {
        return param == evLevel ? level : 0;
    }
    std::string get_value_str(std::uint64_t param) override {
        return param == evLabel ? label : std::string();
    }
    bool is_given(std::uint64_t param) override { return param == evR ? r_given : false; }
    void set_value(std::uint64_t param, double value, bool given) override {
        if (param == evR) {
            r = value;
            r_given = given;
        } else if (param == evM) {
            m = value;
        }
    }
    void set_value(std::uint64_t param, std::int32_t value, bool /*given*/) override {
        if (param == evLevel) {
            level = value;
        }
    }
    void set_value(std::uint64_t param, std::string const& value, bool /*given*/) override {
        if (param == evLabel) {
            label = value;
        }
    }

    // Writes every linear slot (never scales: the base does that once after stamping and after
    // every parameter change).
    voltaic::devices::all_true_return preprocess(double /*kelvin*/,
                                                 granite::circuit::flattened*) override {
        ++preprocess_calls;
        for (int k = 0; k < 3; ++k) {
            g[k] = (k + 1) / r;
        }
        return voltaic::devices::all_true_return(r > 0.0);
    }
    void create_internal_nodes(granite::circuit::flattened* circuit) override {
        find_node("i", get_name(), 3, circuit, false);
    }
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened*) override {
        for (std::uint64_t k = 0; k < 3; ++k) {
            if (voltaic::solver::stamp* s = store.get_quartet(
                    node(k), node(3), node(k), node(3), &g[k], voltaic::stamp_id::linear_static)) {
                linear_stamps.push_back(s);
            }
        }
        fix_stamps();
        apply_multiplicity_linear();
        return voltaic::devices::all_true_return(true);
    }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(star_device); }

    double r = 1000.0;
    double m = 1.0;
    std::int32_t level = 1;
    std::string label;
    bool r_given = false;
    double g[3] = {0.0, 0.0, 0.0}; // S, the value slots of the three linear stamps
    int preprocess_calls = 0;
};

class cubic_device : public voltaic::devices::device {
public:
    static constexpr char const* csType = "test_cubic";
    enum et_param : std::uint64_t { evA = 0, evC = 1, evM = 2 };

    cubic_device() : device(0, 1, 1, 1, 1) {
        // Partial update through the base's generic update_dmu.
        flags = (flags & ~static_cast<std::uint32_t>(evAlwaysEvaluate)) | evPartialCapable;
    }

    std::int32_t get_num_nodes() override { return 2; }
    void allocate_nodes() override {
        pin_nodes.assign(2, nullptr);
        node_indices.assign(2, 0);
    }
    granite::circuit::parameter_table const* get_parameter_table() override {
        return &granite::circuit::devices::get_instance_parameter_table(csType);
    }
    double get_multiplicity() override { return m; }
    void set_multiplicity(double value) override { m = value; }
    double get_value(std::uint64_t param) override {
        return param == evA ? a : param == evC ? c : param == evM ? m : 0.0;
    }
    void set_value(std::uint64_t param, double value, bool /*given*/) override {
        (param == evA ? a : param == evC ? c : m) = value;
    }
    void set_value(std::uint64_t param, std::int32_t value, bool given) override {
        set_value(param, static_cast<double>(value), given);
    }
    void set_value(std::uint64_t /*param*/, std::string const& /*value*/, bool /*given*/) override {
    }

    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened*) override {
        std::uint64_t const p = node(0);
        std::uint64_t const n = node(1);
        if (auto* s = store.get_quartet(p, n, p, n, &g, voltaic::stamp_id::nonlinear_static)) {
            own_lists().nl_static_stamps.push_back(s);
        }
        if (auto* s = store.get_quartet(p, n, p, n, &cap, voltaic::stamp_id::nonlinear_dynamic)) {
            own_lists().nl_dynamic_stamps.push_back(s);
        }
        if (auto* pair = store.get_rhs_pair(p, n, &i, voltaic::stamp_id::nonlinear_static)) {
            own_lists().rhs_pairs.push_back(pair);
        }
        if (auto* pair = store.get_rhs_pair(p, n, &q, voltaic::stamp_id::nonlinear_dynamic)) {
            own_lists().charge_rhs_pairs.push_back(pair);
        }
        own_lists().static_update_map.assign(lists().nl_static_stamps.size(), 0);
        own_lists().dynamic_update_map.assign(lists().nl_dynamic_stamps.size(), 0);
        fix_stamps();
        return voltaic::devices::all_true_return(true);
    }

    [[nodiscard]] double voltage(double const* x) const {
        return x[node_indices[0]] - x[node_indices[1]];
    }
    void evaluate_all(double* x, voltaic::devices::device_input const& /*input*/) override {
        double const v = voltage(x);
        g_instance = 3.0 * a * v * v;
        g = g_instance;
        i = a * v * v * v;
        cap = 3.0 * c * v * v;
        q = c * v * v * v;
        apply_multiplicity_all();
    }
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override {
        evaluate_all(x, input);
    }
    void evaluate_rhs(double* x, voltaic::devices::device_input const& /*input*/) override {
        double const v = voltage(x);
        i = a * v * v * v;
        q = c * v * v * v;
        apply_multiplicity_rhs();
    }
    void evaluate_charge_rhs(double* x, voltaic::devices::device_input const& /*input*/) override {
        double const v = voltage(x);
        q = c * v * v * v;
        apply_multiplicity_charge_rhs();
    }
    // Thermal noise of one instance's differential conductance (the base scales it by m).
    void evaluate_noise(voltaic::solver::results const& results,
                        voltaic::devices::device_input const& input) override {
        setup_noise(input);
        thermal_noise(std::fabs(g_instance), input.temperature, 0, 0, 1, results);
    }
    void stamp_tran_noise(voltaic::solver::stamps& store) override {
        stamp_white_noise(store, 0, 0, 1);
    }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(cubic_device); }
    // The base's answer (its own id, the rate 0) unless a test sets a rate.
    voltaic::devices::max_double_return
    evaluate_dvdt(double* x, voltaic::devices::device_input const& input) override {
        voltaic::devices::max_double_return r = device::evaluate_dvdt(x, input);
        r.value = slope;
        return r;
    }

    double a = 1e-3;  // A/V^3
    double c = 1e-12; // C/V^3
    double m = 1.0;
    double g_instance = 0.0; // S, one instance's differential conductance
    double g = 0.0;          // S, slot of the static stamp
    double cap = 0.0;        // F, slot of the dynamic stamp
    double i = 0.0;          // A, slot of the current pair
    double q = 0.0;          // C, slot of the charge pair
    double slope = 0.0;      // the rate evaluate_dvdt answers
};

// Registers both kinds (factories, groups, instance tables, pins, noise sources) once.
inline void register_test_devices() {
    static bool const done = [] {
        namespace gc = granite::circuit;
        gc::devices::register_device<star_device>(star_device::csType);
        gc::devices::add_instance_parameters(star_device::csType)("r", star_device::evR)
            .def(1000.0)
            .range_lower('(', 0.0)("m", star_device::evM)
            .def(1.0)
            .range_lower('(', 0.0)("level", star_device::evLevel)
            .def(1)
            .range(1, 3)("label", star_device::evLabel)
            .def(std::string("star"))
            .alias("res", "r")
            .finish();
        gc::device_info::manifest& star = gc::device_info::manifest::lookup(star_device::csType);
        for (char const* name : {"a", "b", "c"}) {
            gc::device_info::pin p(name);
            p.terminal = std::string("T") + name;
            star.pins.add_pin(p);
        }
        star.pins.aliases["left"] = "a";
        star.pins.aliases["right"] = "b";
        star.display_name = "TEST STAR";

        gc::devices::register_device<cubic_device>(cubic_device::csType);
        for (char const* group : {"nonlinear", "noisy", "dynamic", "event_source"}) {
            gc::devices::add_device_to_group(cubic_device::csType, group);
        }
        gc::devices::add_instance_parameters(cubic_device::csType)("a", cubic_device::evA)
            .def(1e-3)("c", cubic_device::evC)
            .def(1e-12)("m", cubic_device::evM)
            .def(1.0)
            .range_lower('(', 0.0)
            .finish();
        gc::device_info::manifest& cubic = gc::device_info::manifest::lookup(cubic_device::csType);
        cubic.pins.add_pin(gc::device_info::pin("p"));
        cubic.pins.add_pin(gc::device_info::pin("n"));
        cubic.complex_outputs.noise_currents.emplace("th", gc::device_info::output_parameter("th"));
        cubic.display_name = "TEST CUBIC";
        return true;
    }();
    static_cast<void>(done);
}

} // namespace voltaic_test
