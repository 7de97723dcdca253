// The min/max assertion: one quantity against a lower and an upper limit. The quantity is a
// signal of the measurement store (a node voltage, an expression result, ...) or, for the
// device-centric kinds, one value a device computes through its output parameter table (a
// parameter, a pin current, the power, a noise voltage or current). Entry and exit times are
// interpolated linearly between the points around a crossing; while a violation lasts the
// most severe value in its direction is kept.
//
//   auto* a = new assert_minmax;
//   a->signal = {"out", "", evNodeVoltage};
//   a->trigger_max = 1.0;           // the factory and the net rules widen limits by 2^-52
//   a->trigger_duration = 1e-9;
//   store.save_measure(a);          // binds the signal's cell
#pragma once

#include "voltaic/assertions/assert_base.h"
#include "voltaic/base/export.h"
#include "voltaic/output/header.h"

#include <limits>

namespace granite {
class expression_value;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API assert_minmax : public virtual assert_base {
public:
    assert_minmax() : assert_base() {}
    assert_minmax(assert_minmax const& other) = default;
    assert_minmax& operator=(assert_minmax const&) = delete;
    ~assert_minmax() override;

    // The store's cell for the signal, whose units become the assertion's when it has none.
    void resolve_trigger_storage(measurements& store) override;
    // The device output the signal names (kinds 2, 3, 4, 7 and 8), with its units; the
    // device-info exceptions when the table chain lacks it.
    void resolve_device_trigger_storage(
        granite::circuit::device_info::output_parameter_table const& table) override;
    // Reads the device value; a parameter whose reader is not a real one throws
    // invalid_parameter_type.
    void fetch_device_values(devices::device& d, solver::results const& results) override;
    [[nodiscard]] bool evaluate_trigger(sweep_point const& point) override;
    // Above trigger_max or below trigger_min (strictly); a value that is not a number never.
    [[nodiscard]] virtual bool evaluate_minmax_trigger(sweep_point const& point);
    void save_result_values() override;
    [[nodiscard]] double calculate_entry_crossing(sweep_point const& point) override;
    [[nodiscard]] double calculate_exit_crossing(sweep_point const& point) override;
    void process_continue_violation(sweep_point const& point) override;
    void print_static_trigger_message(sweep_point const& point) override;
    void print_trigger_message(sweep_point const& point) override;
    virtual void set_trigger_assert_data_settings(sweep_point const& point);
    virtual void set_trigger_assert_data_results(sweep_point const& point);
    [[nodiscard]] measure* copy() const override;
    void clarify_input_signals(measurements& store) override;
    [[nodiscard]] bool is_device_centric() const override;
    [[nodiscard]] bool can_get_units_from_trigger() const override { return true; }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    // The value watched at this point: the store's cell (0 when it holds no real number), or
    // the device value of a device-centric assertion.
    [[nodiscard]] double watched_value() const;

    double trigger_min = -std::numeric_limits<double>::max();
    double trigger_max = std::numeric_limits<double>::max();
    voltaic::output::signal signal;
    granite::expression_value* value = nullptr; // the store's cell; not owned
    granite::circuit::device_info::output_parameter parameter;
    double device_value = std::numeric_limits<double>::quiet_NaN();
    double previous_value = 0.0;
    double low_extreme = 0.0;
    double high_extreme = 0.0;
    bool below = false;
    bool above = false;

private:
    // The crossing of the limit between the previous point and this one.
    [[nodiscard]] double crossing(double limit, sweep_point const& point) const;
    // The settings every report carries, written at the first report.
    void initialize_settings(bool interval, sweep_point const& point);
};

} // namespace voltaic::output
