// The plain Shichman-Hodges JFET "oxjfet", the kind native netlists make of every JFET model:
// ideal gate diodes is·(e^(v/vt) - 1) without emission coefficient, recombination or impact
// ionisation, gate depletion charges of grading 1/2, and the area applied at evaluation time
// (its is_t and beta_t stay per unit area). Pins, tables, stamps, noise and outputs are the
// JFET's; the card's n, nr, isr, alpha, vk and m take no part.
#pragma once

#include "voltaic/devpack_jfet/export.h"
#include "voltaic/devpack_jfet/jfet.h"

namespace voltaic::plugin::device {

class DEVPACK_JFET_API oxjfet : public jfet {
public:
    static constexpr char const* csType = "oxjfet";

    oxjfet();
    oxjfet(oxjfet const& other) = default;
    oxjfet& operator=(oxjfet const& other) = default;
    ~oxjfet() override;

    static void init_device();

    [[nodiscard]] std::uint64_t get_self_size() const override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void evaluate_dc(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_all(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_rhs(double* x, voltaic::devices::device_input const& input) override;
    void evaluate_charge_rhs(double* x, voltaic::devices::device_input const& input) override;

    // The channel noise density from the stored voltages (A²/Hz), which the noise evaluation
    // does not use: 8kT·beta·vgt times a factor falling from 1 at vds = 0 to 2/3 at the onset
    // of saturation, 2/3 beyond.
    [[nodiscard]] double eval_jfet_shot_noise() const;

private:
    [[nodiscard]] static_params own_static() const;
    [[nodiscard]] charge_params own_charges() const;
};

} // namespace voltaic::plugin::device
