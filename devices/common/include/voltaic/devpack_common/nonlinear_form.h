// The frame of the four nonlinear controlled sources: the linear kind of the same letters
// first (its storage, pins and parameter accessors), the control part second, and the device
// operations that only hand over to the control part.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/nonlinear_control_source.h"
#include "voltaic/devpack_common/nonlinear_support.h"

#include <voltaic/devices/device.h>
#include <voltaic/base/device_input.h>
#include <voltaic/devices/visitor_returns.h>

#include <cstdint>

namespace granite::circuit::expansion {
class device;
}

namespace voltaic::plugin::device {

template <class Linear>
class DEVPACK_COMMON_API nonlinear_form : public Linear, public nonlinear_control_source {
public:
    nonlinear_form(std::uint64_t n_linear, std::uint64_t n_rhs, et_type kind)
        : Linear(n_linear, 0, 0, n_rhs, 0), nonlinear_control_source(kind)
    {
    }

    void get_stats(voltaic::devices::device_stats& stats) const override { nonlinear_control_source::get_stats(stats); }
    void set_function_ptr(voltaic::devices::function* f) override { nonlinear_control_source::set_function_ptr(f); }
    void extra_setup(granite::circuit::expansion::device const& /*expanded*/, granite::status& status,
                     granite::circuit::flattened& /*circuit*/) override
    {
        nonlinear_control_source::setup(this, status);
    }
    [[nodiscard]] std::int64_t get_dev_mem_usage() const override
    {
        return nonlinear_control_source::get_dev_mem_usage();
    }
    void evaluate_all(double* x, voltaic::devices::device_input const& input) override
    {
        static_cast<voltaic::devices::device*>(this)->evaluate_dc(x, input);
    }
    void evaluate_ac(double* /*x*/, voltaic::devices::device_input const& input) override
    {
        nonlinear_control_source::evaluate_ac(input);
    }
    void update_status(voltaic::devices::device_output& status) override
    {
        nonlinear_control_source::update_status(status);
    }
    void accept_timepoint(double* /*x*/, voltaic::devices::device_input const& input,
                          voltaic::analysis::breakpoints& /*breakpoints*/) override
    {
        nonlinear_control_source::accept_timepoint(input.time);
    }
    void reset_state() override
    {
        if (control_function != nullptr) {
            control_function->reset_history();
        }
    }

protected:
    // The step the engine proposed, bounded by this device (the voltage-controlled kinds).
    [[nodiscard]] voltaic::devices::check_step_return proposed_step(double step) const
    {
        voltaic::devices::check_step_return answer;
        answer.ids.insert(this->get_id());
        answer.step = step;
        return answer;
    }
};

// The two voltage outputs (nonlinear vcvs and ccvs): pins p, n, their own branch node in slot 2
// and the controlling values from slot 3; the output voltage is one instance's, never scaled.
template <class Linear>
class DEVPACK_COMMON_API voltage_output_form : public nonlinear_form<Linear> {
public:
    static constexpr std::uint64_t csFirstControl = 3;

    explicit voltage_output_form(std::uint64_t n_linear)
        : nonlinear_form<Linear>(n_linear, 0, nonlinear_control_source::evVoltageOutput)
    {
    }

    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override
    {
        if (this->check_bypass(read_controls(*this, x, csFirstControl, this->control_count), input)) {
            return;
        }
        this->output_voltage =
            nonlinear_control_source::evaluate_dc(this->output_voltage, hold_flag(*this, input), input);
    }
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override
    {
        copy_controls(*this, *this, x, csFirstControl);
        this->output_voltage = nonlinear_control_source::evaluate_rhs(this->output_voltage, input);
    }
    void update_dmu(double* dx) override { this->output_voltage += dmu_delta(*this, *this, dx, csFirstControl); }
    void check_event(double* x, voltaic::devices::device_input const& input) override
    {
        copy_controls(*this, *this, x, csFirstControl);
        nonlinear_control_source::check_event(input);
    }
    void check_topology(granite::circuit::topology::graph const& /*graph*/,
                        granite::circuit::topology::check& check) override
    {
        if ((this->voltaic::devices::device::flags & voltaic::devices::device::evOutOfEvaluation) != 0) {
            return;
        }
        add_voltage_branch(check, this->get_id(), this->node_id(0), this->node_id(1));
        add_control_topology(*this, *this, check, csFirstControl);
    }
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override
    {
        warn_unstamped_outputs(*this, unused, 3);
    }
};

} // namespace voltaic::plugin::device
