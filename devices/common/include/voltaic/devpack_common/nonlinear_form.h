// The frame of the four nonlinear controlled sources: the linear kind of the same letters
// first (its storage, pins and parameter accessors), the control part second, and the device
// operations that only hand over to the control part. A kind derives from
// voltage_output_form<kind, linear> (nonlinear vcvs and ccvs) or current_output_form<kind,
// linear> (nonlinear vccs and cccs) and names its csType and csNodeSlots; its own file says how
// it stamps, where its output goes and what its set-up checks.
//
// Written here once besides: the object size (the control part counted a second time), the
// node slots, the instance table of Kind::csType, the output readers from the current
// (current_in, given by the two forms), and for a voltage-controlled linear kind the engine's
// proposed step and the listing's controlling nets.
#pragma once

#include "voltaic/devpack_common/controlled_source.h"
#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/nonlinear_control_source.h"
#include "voltaic/devpack_common/nonlinear_support.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/device.h>
#include <voltaic/devices/visitor_returns.h>

#include <cstdint>
#include <type_traits>

namespace granite::circuit::expansion {
class device;
}

namespace voltaic::plugin::device {

template <class Kind, class Linear>
class DEVPACK_COMMON_API nonlinear_form : public Linear, public nonlinear_control_source {
public:
    // The getters of the output tables, from Kind::current_in.
    using output_funcs = controlled_readers<Kind>;

    nonlinear_form(std::uint64_t n_linear, std::uint64_t n_rhs, et_type kind)
        : Linear(n_linear, 0, 0, n_rhs, 0), nonlinear_control_source(kind) {}

    [[nodiscard]] std::uint64_t get_self_size() const override {
        return sizeof(Kind) + sizeof(nonlinear_control_source);
    }
    void allocate_nodes() override {
        this->pin_nodes.insert(this->pin_nodes.end(), Kind::csNodeSlots, nullptr);
        this->node_indices.insert(this->node_indices.end(), Kind::csNodeSlots, 0);
    }
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override {
        return &instance_table(Kind::csType);
    }

    void get_stats(voltaic::devices::device_stats& stats) const override {
        nonlinear_control_source::get_stats(stats);
    }
    void set_function_ptr(voltaic::devices::function* f) override {
        nonlinear_control_source::set_function_ptr(f);
    }
    void extra_setup(granite::circuit::expansion::device const& /*expanded*/,
                     granite::status& status, granite::circuit::flattened& /*circuit*/) override {
        nonlinear_control_source::setup(this, status);
    }
    [[nodiscard]] std::int64_t get_dev_mem_usage() const override {
        return nonlinear_control_source::get_dev_mem_usage();
    }
    void evaluate_all(double* x, voltaic::devices::device_input const& input) override {
        static_cast<voltaic::devices::device*>(this)->evaluate_dc(x, input);
    }
    void evaluate_ac(double* /*x*/, voltaic::devices::device_input const& input) override {
        nonlinear_control_source::evaluate_ac(input);
    }
    void update_status(voltaic::devices::device_output& status) override {
        nonlinear_control_source::update_status(status);
    }
    void accept_timepoint(double* /*x*/, voltaic::devices::device_input const& input,
                          voltaic::analysis::breakpoints& /*breakpoints*/) override {
        nonlinear_control_source::accept_timepoint(input.time);
    }
    void reset_state() override {
        if (control_function != nullptr) {
            control_function->reset_history();
        }
    }
    // A voltage-controlled kind takes the step the engine proposed, bounded by this device.
    voltaic::devices::check_step_return
    check_step(double a, double b, voltaic::devices::device_input const& input) override {
        if constexpr (Linear::csVoltageControlled) {
            voltaic::devices::check_step_return answer;
            answer.ids.insert(this->get_id());
            answer.step = b;
            return answer;
        } else {
            return Linear::check_step(a, b, input);
        }
    }
    // A voltage-controlled kind lists its controlling nets as "nc1", "nc2", ...
    void
    get_additional_device_parameters(voltaic::devices::device::parameter_map& parameters) override {
        if constexpr (Linear::csVoltageControlled) {
            add_control_net_names(*this, *this, parameters);
        } else {
            Linear::get_additional_device_parameters(parameters);
        }
    }

protected:
    // The registration steps after the kind's own register_device (register_nonlinear_kind):
    // the pins p and n of a voltage-controlled kind, and the output tables with their readers.
    static void declare_kind(nonlinear_kind_texts const& texts) {
        using lo = output_funcs;
        register_nonlinear_kind(Kind::csType, Linear::csType, texts, Linear::csVoltageControlled,
                                Linear::csVoltageOutput,
                                {&lo::get_current, &lo::get_reverse_current, &lo::get_voltage,
                                 &lo::get_power, &lo::get_complex_current,
                                 &lo::get_complex_reverse_current, &lo::get_complex_voltage,
                                 &lo::get_complex_power});
    }
    // Ends the stamping: the stamp lists fixed, and a polynomial control evaluated only when
    // its controls move.
    void fix_control_stamps() {
        this->fix_stamps();
        if (has(poly_control)) {
            voltaic::devices::device::flags =
                (voltaic::devices::device::flags | 0x10U) &
                ~static_cast<std::uint32_t>(voltaic::devices::device::evAlwaysEvaluate);
        }
    }
};

// The two voltage outputs (nonlinear vcvs and ccvs): pins p, n, their own branch node in slot 2
// and the controlling values from slot 3; the output voltage is one instance's, never scaled.
template <class Kind, class Linear>
class DEVPACK_COMMON_API voltage_output_form : public nonlinear_form<Kind, Linear> {
public:
    static constexpr std::uint64_t csFirstControl = 3;

    explicit voltage_output_form(std::uint64_t n_linear)
        : nonlinear_form<Kind, Linear>(n_linear, 0, nonlinear_control_source::evVoltageOutput) {}

    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override {
        if (this->check_bypass_at(*this, x, csFirstControl, input)) {
            return;
        }
        this->output_voltage = nonlinear_control_source::evaluate_dc(
            this->output_voltage, hold_flag(*this, input), input);
    }
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override {
        copy_controls(*this, *this, x, csFirstControl);
        this->output_voltage = nonlinear_control_source::evaluate_rhs(this->output_voltage, input);
    }
    void update_dmu(double* dx) override {
        this->output_voltage += dmu_delta(*this, *this, dx, csFirstControl);
    }
    void check_event(double* x, voltaic::devices::device_input const& input) override {
        copy_controls(*this, *this, x, csFirstControl);
        nonlinear_control_source::check_event(input);
    }
    void check_topology(granite::circuit::topology::graph const& /*graph*/,
                        granite::circuit::topology::check& check) override {
        if ((this->voltaic::devices::device::flags & voltaic::devices::device::evOutOfEvaluation) !=
            0) {
            return;
        }
        add_voltage_branch(check, this->get_id(), this->node_id(0), this->node_id(1));
        add_control_topology(*this, *this, check, csFirstControl);
    }
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override {
        warn_unstamped_outputs(*this, unused, 3);
    }

    // The current: the branch variable of slot 2, one instance's.
    template <class Value> [[nodiscard]] Value current_in(voltaic::solver::results const& r) const {
        return solution_at<Value>(r, this->node(2));
    }
};

// The two current outputs (nonlinear vccs and cccs): the output current f(controls) leaves p and
// enters n. Kind gives first_control(), the slot of its first controlling value, and says where
// an evaluated output goes: deliver(output, x) stores one instance's output and answers whether
// the device base is to scale it by m, follow(delta) moves it by a first-order change of one
// instance's output.
template <class Kind, class Linear>
class DEVPACK_COMMON_API current_output_form : public nonlinear_form<Kind, Linear> {
public:
    current_output_form()
        : nonlinear_form<Kind, Linear>(0, 1, nonlinear_control_source::evCurrentOutput) {}

    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override {
        if (this->check_bypass_at(*this, x, kind().first_control(), input)) {
            return;
        }
        instance_output_ =
            nonlinear_control_source::evaluate_dc(instance_output_, hold_flag(*this, input), input);
        if (kind().deliver(instance_output_, x)) {
            this->apply_multiplicity_all();
        }
    }
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override {
        copy_controls(*this, *this, x, kind().first_control());
        instance_output_ = nonlinear_control_source::evaluate_rhs(instance_output_, input);
        if (kind().deliver(instance_output_, x)) {
            this->apply_multiplicity_rhs();
        }
    }
    void update_dmu(double* dx) override {
        double const delta = dmu_delta(*this, *this, dx, kind().first_control());
        instance_output_ += delta;
        kind().follow(delta);
    }
    void check_event(double* x, voltaic::devices::device_input const& input) override {
        copy_controls(*this, *this, x, kind().first_control());
        nonlinear_control_source::check_event(input);
    }

    // The small-signal output current of the m instances.
    [[nodiscard]] std::complex<double> get_ac_current(voltaic::solver::results const& r) const {
        return this->values[evM] * ac_control_current(*this, *this, r, kind().first_control());
    }
    // One instance's output of the last evaluation (the value a held output keeps).
    [[nodiscard]] double instance_output() const { return instance_output_; }

    // The current of the m instances: the small-signal one from the derivatives
    // (get_ac_current), the real one Kind's evaluated_current(r).
    template <class Value> [[nodiscard]] Value current_in(voltaic::solver::results const& r) const {
        if constexpr (std::is_same_v<Value, double>) {
            return kind().evaluated_current(r);
        } else {
            return get_ac_current(r);
        }
    }

protected:
    double instance_output_ = 0.0;

private:
    [[nodiscard]] Kind& kind() { return static_cast<Kind&>(*this); }
    [[nodiscard]] Kind const& kind() const { return static_cast<Kind const&>(*this); }
};

} // namespace voltaic::plugin::device
