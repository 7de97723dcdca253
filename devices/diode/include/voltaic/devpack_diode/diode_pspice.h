// The PSpice-compatible diode "diode_pspice": the diode with another static characteristic,
//
//   I = K·is·(e^(vd/(n·vt)) - 1) + kgen·isr·(e^(vd/(nr·vt)) - 1)
//       - area·(ibv·e^(-(bv+vd)/(nbv·vt)) + ibvl·e^(-(bv+vd)/(nbvl·vt)))   (last term with bv only)
//   K = sqrt(ikf/(ikf + I_diffusion/area)),  kgen = ((1 - vd/vj)² + 0.005)^(m/2)
//
// more parameters scaled with temperature, no current limits (so none of the overcurrent
// warnings), a breakdown voltage not adjusted by ibv, no limiting of a negative voltage short
// of deep breakdown, and a mark on an internal anode behind a very small series resistance.
// Tables, stamps, charge, outputs and noise are the diode's.
#pragma once

#include "voltaic/devpack_diode/diode.h"
#include "voltaic/devpack_diode/export.h"

namespace voltaic::plugin::device {

class DEVPACK_DIODE_API diode_pspice : public diode {
public:
    static constexpr char const* csType = "diode_pspice";

    diode_pspice();

    static void init_device();

    [[nodiscard]] std::uint64_t get_self_size() const override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void get_nodes(voltaic::devices::nodes& marks) override;
    using diode::evaluate_dc;
    using diode::evaluate_rhs;
    void evaluate_dc(double vd) override;
    void evaluate_rhs(double vd) override;
    void apply_limiting(double& vd, bool& limited) override;
    void check_dmu() override;
    void accept_timepoint(double* x, voltaic::devices::device_input const& input,
                          voltaic::analysis::breakpoints& breakpoints) override;
    // The variant sends no limit message: its accept is all its own.
    [[nodiscard]] bool accept_own_timepoint(voltaic::devices::device_input const& input) override;

    [[nodiscard]] double knee_current() const { return ikf_t; }
    [[nodiscard]] double recombination_current() const { return isr_t; }
};

} // namespace voltaic::plugin::device
