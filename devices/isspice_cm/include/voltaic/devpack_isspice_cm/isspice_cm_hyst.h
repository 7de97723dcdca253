// The hysteresis block "isspice_cm_hyst": its output pin is driven like an ideal voltage
// source through the branch of an internal node p, whose unknown is the output current, and
// its input draws no current. The output voltage follows one of two transfer curves of the
// input, the rising one (state 0) and the falling one (state 1), each flat at out_lower_limit,
// sloped between two corner inputs, and flat at out_upper_limit:
//
//   rising:   corners rise_low = in_low + hyst   and rise_high = in_high + hyst
//   falling:  corners fall_low = in_low - hyst   and fall_high = in_high - hyst
//
// Each corner is rounded by a parabola over ±input_domain, so that value and slope are
// continuous. The block changes to the falling curve once its input has passed the whole
// rising curve (above rise_high + input_domain), and back once it has fallen below the whole
// falling curve; the two curves coincide where it changes, so the output does not jump.
//
// The branch row states V(out) = y(V(in)), linearised at the evaluated input:
//
//   (out, p) m    (p, out) 1    (p, in) -dy/dVin    right-hand side of p: y
//
// The state an evaluation uses is the committed one: Newton iterates and rejected steps never
// change it. Accepted points commit the state their input implies, and the initialising
// evaluations of a DC solution set it from the input. m instances keep the output voltage
// and deliver m times the current; the outputs "i" and "p" are one instance's.
#pragma once

#include "voltaic/devpack_isspice_cm/export.h"

#include <voltaic/devices/device.h>

#include <array>
#include <bitset>
#include <complex>
#include <cstdint>
#include <map>
#include <string>

namespace voltaic::plugin::device {

namespace isspice_cm_utils {
// The rounded corner at (xc, yc) between the line of slope s1 left of it and the line of
// slope s2 right of it, over xc ± d (d > 0): value and slope at x. At xc - d and xc + d both
// meet the lines.
DEVPACK_ISSPICE_CM_API void smooth_corner(double x, double xc, double yc, double d, double s1,
                                          double s2, double* y, double* dy);
} // namespace isspice_cm_utils

class DEVPACK_ISSPICE_CM_API isspice_cm_hyst : public voltaic::devices::device {
public:
    static constexpr char const* csType = "isspice_cm_hyst";

    // Real parameter ids, indexing double_params.
    enum et_real : std::uint64_t {
        evInLow = 0,
        evInHigh = 1,
        evHyst = 2,
        evOutLowerLimit = 3,
        evOutUpperLimit = 4,
        evInputDomain = 5,
        evM = 6,
        evRealCount = 7
    };
    // Integer parameter ids, indexing int_params.
    enum et_int : std::uint64_t { evFraction = 0, evIntCount = 1 };
    // Node slots.
    static constexpr std::uint64_t csIn = 0;
    static constexpr std::uint64_t csOut = 1;
    static constexpr std::uint64_t csBranch = 2;

    isspice_cm_hyst();

    static void init_device();

    // ---- device interface ------------------------------------------------------------------
    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    double get_multiplicity() override;
    void set_multiplicity(double m) override;
    std::int32_t get_num_nodes() override;
    void allocate_nodes() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    // Refuses a curve without slope (in_high not above in_low) and an input_domain outside
    // [0, (in_high - in_low)/2] with a message naming the device; false then.
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    // Ids outside the tables raise std::out_of_range.
    double get_value(std::uint64_t id) override;
    std::int32_t get_value_int(std::uint64_t id) override;
    bool is_given(std::uint64_t id) override;
    bool is_given_int(std::uint64_t id) override;
    void set_value(std::uint64_t id, double value, bool given) override;
    void set_value(std::uint64_t id, std::int32_t value, bool given) override;
    using voltaic::devices::device::set_value;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    // m stands in the output column itself (like a controlled voltage source's): nothing is
    // scaled again.
    double apply_multiplicity_linear() override;
    void print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) override;
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_all(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override;
    // Commits the state the accepted input implies.
    void accept_timepoint(double* x, voltaic::devices::device_input const& input,
                          voltaic::analysis::breakpoints& breakpoints) override;
    void reset_state() override;
    // The restart record: the committed state, so that a continued run stays on its curve.
    voltaic::devices::save_restore_return save_restart_data() override;
    bool restore_restart_data(voltaic::save_restore& store) override;

    // ---- what outputs and tests read -------------------------------------------------------
    // 0: the rising curve, 1: the falling curve.
    [[nodiscard]] std::int32_t curve_state() const { return state; }
    [[nodiscard]] double target_output() const { return output_value; }
    [[nodiscard]] double jacobian_entry() const { return input_jacobian; }
    [[nodiscard]] double output_entry() const { return output_coefficient; }
    [[nodiscard]] double last_input() const { return input_voltage; }
    [[nodiscard]] double corner_rise_low() const { return rise_low; }
    [[nodiscard]] double corner_rise_high() const { return rise_high; }
    [[nodiscard]] double corner_fall_low() const { return fall_low; }
    [[nodiscard]] double corner_fall_high() const { return fall_high; }
    [[nodiscard]] double curve_slope() const { return slope; }
    // The curve value and slope of an input on the curve of the given state.
    void transfer(double vin, std::int32_t on_curve, double& y, double& dy) const;
    // The state after an input on the curve of the given state: the other one past its end.
    [[nodiscard]] std::int32_t implied_state(double vin, std::int32_t on_curve) const;

    struct output_funcs {
        static double get_voltage(voltaic::devices::device const& d,
                                  voltaic::solver::results const& r);
        static double get_current(voltaic::devices::device const& d,
                                  voltaic::solver::results const& r);
        static double get_power(voltaic::devices::device const& d,
                                voltaic::solver::results const& r);
        static std::complex<double> get_complex_voltage(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_current(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_power(voltaic::devices::device const& d,
                                                      voltaic::solver::results const& r);
    };

private:
    // The curve value at x into the value slots, with the committed state.
    void evaluate(double const* x);

    std::array<double, evRealCount> double_params{};
    std::array<std::int32_t, evIntCount> int_params{};
    double input_voltage = 0.0;      // V, of the latest evaluation
    double output_value = 0.0;       // V, the right-hand side of the branch row: y
    double input_jacobian = 1.0;     // the branch row's input entry: -dy/dVin
    double output_coefficient = 1.0; // the branch row's output entry
    double rise_low = 0.0;
    double rise_high = 0.0;
    double fall_high = 0.0;
    double fall_low = 0.0;
    double slope = 0.0; // V/V, of the sloped segment of both curves
    std::int32_t state = 0;
    std::bitset<evRealCount> given;
    std::bitset<evIntCount> int_given;
};

} // namespace voltaic::plugin::device
