// Small device kinds for the solver circuit's tests, registered like a plug-in's kinds beside
// the device base's test kinds (test_star, test_cubic):
//
//   "test_g"   pins p, n: a linear conductance g (S) between them.
//   "vsource"  pins p, n and an internal branch node: V(p) - V(n) = v; it fixes p at v when n
//              is ground or fixed itself (the fixed-bias passes); its largest value is |v|;
//              a DC sweep sets v.
//   "isource"  pins p, n: a source current i flowing from p through the source into n; its
//              source step check answers the asked step, or `limit` when that is set.
//   "diode"    pins p, n: a conductance g; it counts itself fixed-biased when both pins are
//              fixed with V(p) > V(n).
//   "test_probe" pins p, n: a nonlinear conductance in "nonlinear", "boundstep" and
//              "init_analysis" that counts its evaluations (small-signal ones too) and reports
//              a set status.
//   "test_event_probe" pins p, n: a test_probe also in "event_source", whose status the
//              walks after the evaluations and event checks gather.
//   "bias_resistor" pins p, n: a conductance in the group "bias_resistor" that takes the value
//              `next` when evaluated at DC.
//   "test_c"   pins p, n: a linear capacitance c (F) between them, in the group "dynamic"; no DC
//              path.
//   "test_r"   pins p, n: a resistance r (ohm) that the RC network reducer may merge, and the
//              kind it creates for the resistors it makes.
//
// Each keeps one instance's values (the multiplicity stays 1). register_solver_test_devices()
// registers them once; add_two_pin() and finish_expansion() build a flattened circuit of them
// as the expansion would.
#pragma once

#include "voltaic/base/device_input.h"
#include "voltaic/circuit/stamps.h"
#include "voltaic/devices/device.h"
#include "voltaic/devices/device_output.h"

#include "voltaic_test/test_devices.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/topology/check.h>
#include <granite/util/status.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

namespace solver_test {

namespace vd = voltaic::devices;
namespace gc = granite::circuit;

// The shared part of the two-pin kinds: pins p, n and one real parameter.
class two_pin : public vd::device {
public:
    explicit two_pin(char const* type) : device(1, 0, 0, 0, 0), type_(type) {}
    std::int32_t get_num_nodes() override { return 2; }
    void allocate_nodes() override {
        pin_nodes.assign(2, nullptr);
        node_indices.assign(2, 0);
    }
    gc::parameter_table const* get_parameter_table() override {
        return &gc::devices::get_instance_parameter_table(type_);
    }
    double get_value(std::uint64_t) override { return value; }
    void set_value(std::uint64_t, double v, bool) override { value = v; }
    void set_value(std::uint64_t, std::int32_t v, bool) override { value = v; }
    void set_value(std::uint64_t, std::string const&, bool) override {}
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    // What the flattened circuit's topology check learns of the kind: a DC path between the
    // pins (every kind here but the current source).
    void check_topology(gc::topology::graph const&, gc::topology::check& check) override {
        if (!conducts_dc)
            return;
        gc::id const& p = pin_nodes[0]->get_id();
        gc::id const& n = pin_nodes[1]->get_id();
        check.dc_links[p].insert(n);
        check.dc_links[n].insert(p);
    }

    double value = 0.0;
    bool conducts_dc = true;

private:
    char const* type_;
};

class conductance : public two_pin {
public:
    conductance() : two_pin("test_g") {}
    vd::all_true_return get_stamp(voltaic::solver::stamps& store, gc::flattened*) override {
        if (auto* s = store.get_quartet(node(0), node(1), node(0), node(1), &value,
                                        voltaic::stamp_id::linear_static))
            linear_stamps.push_back(s);
        return vd::all_true_return(stamp_ok);
    }
    bool stamp_ok = true;
};

class current_source : public two_pin {
public:
    current_source() : two_pin("isource") { conducts_dc = false; }
    std::uint64_t source_preview(gc::flattened*) override { return node(0); }
    vd::all_true_return get_stamp(voltaic::solver::stamps& store, gc::flattened*) override {
        store.get_rhs_pair(node(0), node(1), &value, voltaic::stamp_id::source);
        return vd::all_true_return(true);
    }
    // As a waveform source: the asked step with its own id, or the set limit when one is set.
    vd::check_step_return check_step(double, double asked, vd::device_input const&) override {
        vd::check_step_return r;
        r.ids.insert(get_id());
        r.step = limit > 0.0 || std::isnan(limit) ? limit : asked;
        return r;
    }
    double limit = 0.0; // s; 0 for none
};

class voltage_source : public two_pin {
public:
    voltage_source() : two_pin("vsource") {}
    void allocate_nodes() override {
        pin_nodes.assign(3, nullptr);
        node_indices.assign(3, 0);
    }
    void create_internal_nodes(gc::flattened* circuit) override {
        if (fail_internal)
            throw std::runtime_error("solver_test::voltage_source: no branch node for " +
                                     std::string(get_name()));
        find_node("branch", get_name(), 2, circuit, false);
        pin_nodes[2]->set_type(gc::node::evBranch);
    }
    vd::all_true_return get_stamp(voltaic::solver::stamps& store, gc::flattened*) override {
        using voltaic::stamp_id::linear_static;
        std::uint64_t const k = node(2);
        store.get_singleton(node(0), k, &one_, linear_static);
        store.get_singleton(k, node(0), &one_, linear_static);
        store.get_neg_singleton(node(1), k, &one_, linear_static);
        store.get_neg_singleton(k, node(1), &one_, linear_static);
        store.get_rhs_single(k, &value, voltaic::stamp_id::source);
        return vd::all_true_return(true);
    }
    void get_fixed_bias(std::map<gc::id, double>& bias, std::int32_t& /*count*/) override {
        gc::id const& p = pin_nodes[0]->get_id();
        gc::id const& n = pin_nodes[1]->get_id();
        if (pin_nodes[1]->get_index() == 0)
            bias[p] = value;
        else if (auto const found = bias.find(n); found != bias.end())
            bias[p] = found->second + value;
    }
    void get_max(double& largest) override { largest = std::max(largest, std::fabs(value)); }
    std::uint64_t source_preview(gc::flattened*) override { return node(0); }
    void set_dc_sweep_param(double v) override { value = v; }
    [[nodiscard]] std::string get_sweep_units() const override { return "V"; }

    bool fail_internal = false; // create_internal_nodes throws

private:
    double one_ = 1.0;
};

class diode : public conductance {
public:
    diode() { value = 1e-9; }
    void get_fixed_bias(std::map<gc::id, double>& bias, std::int32_t& count) override {
        auto const voltage = [&](gc::node const* nd, double& v) {
            if (nd->get_index() == 0) {
                v = 0.0;
                return true;
            }
            auto const found = bias.find(nd->get_id());
            if (found == bias.end())
                return false;
            v = found->second;
            return true;
        };
        double vp = 0.0;
        double vn = 0.0;
        if (voltage(pin_nodes[0], vp) && voltage(pin_nodes[1], vn) && vp > vn)
            ++count;
    }
};

class capacitor : public two_pin {
public:
    capacitor() : two_pin("test_c") { conducts_dc = false; }
    vd::all_true_return get_stamp(voltaic::solver::stamps& store, gc::flattened*) override {
        if (auto* s = store.get_quartet(node(0), node(1), node(0), node(1), &value,
                                        voltaic::stamp_id::linear_dynamic))
            linear_stamps.push_back(s);
        return vd::all_true_return(true);
    }
};

class resistor : public two_pin {
public:
    resistor() : two_pin("test_r") {}
    vd::all_true_return get_stamp(voltaic::solver::stamps& store, gc::flattened*) override {
        conductance_ = 1.0 / value;
        if (auto* s = store.get_quartet(node(0), node(1), node(0), node(1), &conductance_,
                                        voltaic::stamp_id::linear_static))
            linear_stamps.push_back(s);
        return vd::all_true_return(true);
    }
    [[nodiscard]] gc::reducer::et_dev_type get_reducer_device_type() const override {
        return gc::reducer::evResistor;
    }
    [[nodiscard]] double get_reducer_rc_val() const override { return value; }

private:
    double conductance_ = 0.0; // S
};

class bias_resistor : public conductance {
public:
    void evaluate_dc(double*, vd::device_input const&) override { value = next; }
    double next = 0.0;
};

// A nonlinear conductance that counts how it was evaluated, reports the status it is told to,
// proposes a step bound and is called at analysis ends.
class probe : public conductance {
public:
    probe() { value = 1e-3; }
    vd::all_true_return get_stamp(voltaic::solver::stamps& store, gc::flattened*) override {
        if (auto* s = store.get_quartet(node(0), node(1), node(0), node(1), &value,
                                        voltaic::stamp_id::nonlinear_static))
            own_lists().nl_static_stamps.push_back(s);
        return vd::all_true_return(true);
    }
    void evaluate_dc(double*, vd::device_input const&) override { ++dc_calls; }
    void evaluate_all(double*, vd::device_input const&) override { ++all_calls; }
    void evaluate_ac(double*, vd::device_input const&) override { ++ac_calls; }
    void update_status(vd::device_output& status) override {
        status.flags |= report;
        status.valid = true;
        if ((report & vd::device_output::evLimited) != 0)
            status.limited_ids.insert(get_id());
        status.set_cross_time(cross_time, cross_type, get_id());
    }
    vd::boundstep_return get_boundstep(vd::device_input const&) override {
        vd::boundstep_return r;
        r.ids.insert(get_id());
        r.step = step;
        r.bounded = bounded;
        return r;
    }
    void end_analysis(vd::device_input const&) override { ++end_calls; }
    int dc_calls = 0;
    int all_calls = 0;
    int ac_calls = 0;
    int end_calls = 0;
    std::uint32_t report = 0;
    double step = 1e-9;
    bool bounded = true;
    // A crossing to report (none at time 0).
    double cross_time = 0.0;
    vd::device_output::et_cross_type cross_type = vd::device_output::evCrossContinuous;
};

template <class Kind> void register_two_pin(char const* type, char const* parameter) {
    gc::devices::register_device<Kind>(type);
    gc::devices::add_instance_parameters(type)(parameter, 0).def(0.0).finish();
    gc::device_info::manifest& m = gc::device_info::manifest::lookup(type);
    m.pins.add_pin(gc::device_info::pin("p"));
    m.pins.add_pin(gc::device_info::pin("n"));
}

inline void register_solver_test_devices() {
    static bool const done = [] {
        voltaic_test::register_test_devices();
        register_two_pin<conductance>("test_g", "g");
        register_two_pin<current_source>("isource", "i");
        register_two_pin<voltage_source>("vsource", "v");
        register_two_pin<diode>("diode", "g");
        register_two_pin<bias_resistor>("bias_resistor", "g");
        register_two_pin<probe>("test_probe", "g");
        register_two_pin<probe>("test_event_probe", "g");
        register_two_pin<capacitor>("test_c", "c");
        register_two_pin<resistor>("test_r", "r");
        gc::devices::register_reducer_device(gc::reducer::evResistor, "test_r");
        gc::devices::add_device_to_group("test_c", "dynamic");
        for (char const* group : {"nonlinear", "boundstep", "init_analysis"})
            gc::devices::add_device_to_group("test_probe", group);
        for (char const* group : {"nonlinear", "event_source"})
            gc::devices::add_device_to_group("test_event_probe", group);
        for (char const* group : {"source"}) {
            gc::devices::add_device_to_group("vsource", group);
            gc::devices::add_device_to_group("isource", group);
        }
        gc::devices::add_device_to_group("bias_resistor", "bias_resistor");
        return true;
    }();
    static_cast<void>(done);
}

// A device of the kind on the nets p and n (pins "p" and "n") with one parameter value (none
// when parameter is null); false when the registry refused it.
inline bool add_two_pin(gc::flattened& fc, std::string const& name, std::string const& kind,
                        std::string const& p, std::string const& n, char const* parameter,
                        double value) {
    gc::expansion::full_device d(name, "");
    d.master = kind;
    d.pins.emplace_back(p, "p");
    d.pins.emplace_back(n, "n");
    if (parameter != nullptr)
        d.parameters.set_param(parameter, value, false);
    granite::status status;
    return fc.create_device(d, status) != nullptr && status.state == granite::status::evOk;
}

// The expansion's end: compact the containers, follow the moves, build the groups.
inline void finish_expansion(gc::flattened& fc) {
    fc.get_topology_graph().update_device_mapping(fc.get_devices().optimize_devices());
    fc.get_devices().update_device_groups();
}

} // namespace solver_test
