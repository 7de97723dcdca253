// The Spectre-compatible diode "diode_spectre": the diode3 device with its own preprocessing
// (a Spectre band gap, etched width and length, a separate sidewall diode with its own
// emission coefficient and knee, a Zener emission coefficient, a sidewall series resistance,
// quadratic temperature coefficients, and a minimum series resistance below which the
// resistance and its internal node are dropped). Tables, outputs and evaluation are diode3's.
#pragma once

#include "voltaic/devpack_diode3/diode3.h"

namespace voltaic::plugin::device {

class DEVPACK_DIODE3_API diode_spectre : public diode3 {
public:
    static constexpr char const* csType = "diode_spectre";

    diode_spectre() = default;

    static void init_device();

    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    // Marks the internal anode behind a series conductance of 1000 S or more.
    void get_nodes(voltaic::devices::nodes& marks) override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
};

} // namespace voltaic::plugin::device
