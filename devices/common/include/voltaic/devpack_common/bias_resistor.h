// The bias resistor "bias_resistor": a linear resistor with one resistance per analysis and
// phase (op, dc, ac, intr for a transient's initial point, tr for its steps). The engine
// switches it before it solves (evaluate_dc over the group "bias_resistor", then reloads the
// linear stamps); until then its conductance is 0. Its multiplicity is always 1.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/resistor.h"

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API bias_resistor : public resistor {
public:
    static constexpr char const* csType = "bias_resistor";
    enum et_bias : std::uint64_t { evOp = 0, evDc, evAc, evIntr, evTr };

    bias_resistor();

    static void init_device();

    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    [[nodiscard]] granite::circuit::parameter_table const* get_model_table() override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    double get_state(std::uint64_t id) override;
    double get_multiplicity() override;
    [[nodiscard]] double total_conductance() const override;
    void set_multiplicity(double m) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_noise(voltaic::solver::results const& results,
                        voltaic::devices::device_input const& input) override;
    void stamp_tran_noise(voltaic::solver::stamps& store) override;
    void accept_dcpoint(double* x, voltaic::devices::device_input const& input) override;

    // The resistance for the analysis and phase of the input.
    double get_bias_res(voltaic::devices::device_input const& input);
    bool error_checking();
    void check_resistances();
    void print_status(voltaic::devices::device_input const& input) const;
};

} // namespace voltaic::plugin::device
