// The frame of the four linear controlled sources, and through them of their nonlinear forms:
// what vccs, vcvs (voltage-controlled), cccs and ccvs (current-controlled) do alike. A kind
// derives from controlled_source<kind, control, output>, names its node slots and writes in
// its own file what is special about it: its preprocess, its stamps, its current
// (current_in) and whatever else it does its own way.
//
// Written here once: the six-value parameter store with its text slots and their accessors,
// the multiplicity (value "m"), the two terminals, the node slots, the instance table of
// Kind::csType, the registration steps after the class's own, the output readers, and what
// follows from the two choices:
//
//                     voltage control (vccs, vcvs)      current control (cccs, ccvs)
//   pins              p, n, cp, cn (slots 0-3)          p, n; the element named by "vctrl",
//                                                       its branch node in Kind::csControlSlot
//   text slots        1 ("abs" of the nonlinear form)   2 ("vctrl", then "abs")
//   extra set-up      the device base's                 "vctrl" expanded to its full name
//   topology          output pins linked to the         the device named as a referrer of
//                     controlling pins                  its control
//   unstamped nodes   cp and cn exempt                  the controlling branch node exempt
//   memory figure     the device base's                 the text slots' reserved capacity
//   listing           "nc+" and "nc-" added             the device base's
//
//                     voltage output (vcvs, ccvs)       current output (vccs, cccs)
//   own branch node   "<name>.p" in Kind::csBranchSlot  none
//   topology          a voltage branch p-n              nothing more
//   grounded side     node type 9 facing ground         none
//   current readable  yes: the branch current           the device base's answer
//   multiplicity      m stands in the output column     the base scales the linear entries
#pragma once

#include "voltaic/devpack_common/controlled_support.h"
#include "voltaic/devpack_common/export.h"

#include <complex>
#include <cstdint>
#include <map>
#include <string>

namespace voltaic::plugin::device {

enum class et_control { voltage, current };
enum class et_output { voltage, current };

// The output readers of a controlled kind, from its current: Kind::current_in<Value>(r) with
// Value double for the real solution and std::complex<double> for the small-signal one. The
// reverse current is its negative, the voltage V(p) - V(n), the power current times voltage
// (complex products plain, no conjugate); the control reader follows Kind's kind of control.
template <class Kind> struct DEVPACK_COMMON_API controlled_readers {
    using rs = voltaic::solver::results;
    using dev = voltaic::devices::device;
    using cplx = std::complex<double>;

    static double get_current(dev const& d, rs const& r) {
        return of(d).template current_in<double>(r);
    }
    static double get_reverse_current(dev const& d, rs const& r) { return -get_current(d, r); }
    static double get_voltage(dev const& d, rs const& r) { return slot_difference(d, r, 0, 1); }
    static double get_power(dev const& d, rs const& r) {
        return get_current(d, r) * get_voltage(d, r);
    }
    static cplx get_complex_current(dev const& d, rs const& r) {
        return of(d).template current_in<cplx>(r);
    }
    static cplx get_complex_reverse_current(dev const& d, rs const& r) {
        return -get_complex_current(d, r);
    }
    static cplx get_complex_voltage(dev const& d, rs const& r) {
        return complex_slot_difference(d, r, 0, 1);
    }
    static cplx get_complex_power(dev const& d, rs const& r) {
        return get_complex_current(d, r) * get_complex_voltage(d, r);
    }

    // The control: V(cp) - V(cn) for a voltage-controlled kind, the controlling element's
    // branch current for a current-controlled one.
    static double get_control(dev const& d, rs const& r) {
        if constexpr (Kind::csVoltageControlled) {
            return slot_difference(d, r, 2, 3);
        } else {
            return real_node(r, d.node(Kind::csControlSlot));
        }
    }
    static cplx get_complex_control(dev const& d, rs const& r) {
        if constexpr (Kind::csVoltageControlled) {
            return complex_slot_difference(d, r, 2, 3);
        } else {
            return complex_node(r, d.node(Kind::csControlSlot));
        }
    }
    // The currents of a voltage-controlled kind's controlling pins, which carry nothing.
    static double controlling_node(dev const& /*d*/, rs const& /*r*/) { return 0.0; }
    static cplx complex_controlling_node(dev const& /*d*/, rs const& /*r*/) { return {0.0, 0.0}; }

private:
    static Kind const& of(dev const& d) { return static_cast<Kind const&>(d); }
};

template <class Kind, et_control Control, et_output Output>
class DEVPACK_COMMON_API controlled_source : public voltaic::devices::device {
public:
    static constexpr bool csVoltageControlled = Control == et_control::voltage;
    static constexpr bool csVoltageOutput = Output == et_output::voltage;

    // The getters of the output tables (Kind::output_funcs::get_current, ...).
    using output_funcs = controlled_readers<Kind>;

    // The default sizes the linear stamp list for the kind's own entries (Kind::csLinearStamps);
    // a nonlinear form passes the five stamp-list sizes of the device base itself.
    controlled_source() : controlled_source(Kind::csLinearStamps, 0, 0, 0, 0) {}
    controlled_source(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
                      std::uint64_t n_rhs, std::uint64_t n_charge_rhs)
        : voltaic::devices::device(n_linear, n_nl_static, n_nl_dynamic, n_rhs, n_charge_rhs) {}

    // What each kind writes itself.
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override = 0;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override = 0;

    // The internal nodes, in this order: a voltage output's own branch node, a current
    // control's controlling branch node, a voltage output's grounded side.
    void create_internal_nodes(granite::circuit::flattened* circuit) override {
        if constexpr (csVoltageOutput) {
            make_branch_node(*this, Kind::csBranchSlot, circuit);
        }
        if constexpr (!csVoltageControlled) {
            bind_controlling_branch(*this, vctrl(), Kind::csControlSlot, circuit);
        }
        if constexpr (csVoltageOutput) {
            mark_grounded_output(*this);
        }
    }
    // Nothing for a removed device.
    void check_topology(granite::circuit::topology::graph const& /*graph*/,
                        granite::circuit::topology::check& check) override {
        if ((flags & evOutOfEvaluation) != 0) {
            return;
        }
        if constexpr (csVoltageOutput) {
            add_voltage_branch(check, get_id(), node_id(0), node_id(1));
        }
        if constexpr (csVoltageControlled) {
            link_controlling_pins(*this, check);
        } else {
            check.referrers[vctrl()].emplace(get_name());
        }
    }
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override {
        if constexpr (csVoltageControlled) {
            warn_unstamped_nodes(*this, unused, {node(2), node(3)});
        } else {
            warn_unstamped_nodes(*this, unused, {node(Kind::csControlSlot)});
        }
    }

    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(Kind); }
    [[nodiscard]] std::string get_sweep_units() const override { return "gain"; }
    double get_multiplicity() override { return values[evM]; }
    void set_multiplicity(double m) override { values[evM] = m; }
    std::int32_t get_num_nodes() override { return 2; }
    void allocate_nodes() override {
        pin_nodes.insert(pin_nodes.end(), Kind::csNodeSlots, nullptr);
        node_indices.insert(node_indices.end(), Kind::csNodeSlots, 0);
    }
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override {
        return &instance_table(Kind::csType);
    }

    double get_value(std::uint64_t id) override { return values.get(id); }
    std::string get_value_str(std::uint64_t id) override { return strings.get(id); }
    bool is_given(std::uint64_t id) override { return values.is_given(id); }
    bool is_given_str(std::uint64_t id) override { return strings.is_given(id); }
    void set_value(std::uint64_t id, double value, bool given) override {
        values.set(id, value, given);
    }
    void set_value(std::uint64_t id, std::string const& value, bool given) override {
        strings.set(id, value, given);
    }
    using voltaic::devices::device::set_value;

    void extra_setup(granite::circuit::expansion::device const& expanded, granite::status& status,
                     granite::circuit::flattened& circuit) override {
        if constexpr (csVoltageControlled) {
            voltaic::devices::device::extra_setup(expanded, status, circuit);
        } else {
            set_value(0, get_expanded_name(vctrl()), true);
        }
    }
    [[nodiscard]] std::int64_t get_dev_mem_usage() const override {
        if constexpr (csVoltageControlled) {
            return voltaic::devices::device::get_dev_mem_usage();
        } else {
            return static_cast<std::int64_t>(strings.capacity());
        }
    }
    void get_additional_device_parameters(parameter_map& parameters) override {
        if constexpr (csVoltageControlled) {
            add_controlling_pin_names(*this, parameters);
        } else {
            voltaic::devices::device::get_additional_device_parameters(parameters);
        }
    }
    bool is_current_available() override {
        if constexpr (csVoltageOutput) {
            return true;
        } else {
            return voltaic::devices::device::is_current_available();
        }
    }
    double apply_multiplicity_linear() override {
        if constexpr (csVoltageOutput) {
            return get_multiplicity();
        } else {
            return voltaic::devices::device::apply_multiplicity_linear();
        }
    }

    // The name of the controlling element (a current-controlled kind's text slot 0).
    [[nodiscard]] std::string const& vctrl() const {
        static_assert(!csVoltageControlled, "only a current-controlled kind names its control");
        return strings[0];
    }

    controlled_values values;
    string_values<csVoltageControlled ? 1 : 2> strings; // ("vctrl" and) "abs" of the nonlinear form

protected:
    // The registration steps after the kind's own register_device and small-signal note: the
    // groups "linear" and "static", the parameters, the manifest's description, the pins and
    // both output tables.
    static void declare_kind(char const* description, char const* gain_description);
};

template <class Kind, et_control Control, et_output Output>
void controlled_source<Kind, Control, Output>::declare_kind(char const* description,
                                                            char const* gain_description) {
    linear_controlled_readers real{};
    linear_controlled_complex_readers complex{};
    real.current = &output_funcs::get_current;
    real.reverse_current = &output_funcs::get_reverse_current;
    real.voltage = &output_funcs::get_voltage;
    real.power = &output_funcs::get_power;
    complex.current = &output_funcs::get_complex_current;
    complex.reverse_current = &output_funcs::get_complex_reverse_current;
    complex.voltage = &output_funcs::get_complex_voltage;
    complex.power = &output_funcs::get_complex_power;
    real.control = &output_funcs::get_control;
    complex.control = &output_funcs::get_complex_control;
    if constexpr (csVoltageControlled) {
        real.controlling_pin = &output_funcs::controlling_node;
        complex.controlling_pin = &output_funcs::complex_controlling_node;
    }
    declare_linear_controlled_kind(Kind::csType, description, gain_description, csVoltageControlled,
                                   csVoltageOutput, real, complex);
}

} // namespace voltaic::plugin::device
