// The linear current-controlled current source "cccs": a current coeff·i(c) leaves node p
// through the source and enters node n, where i(c) is the branch current of the controlling
// element named by "vctrl" (the unknown of its node "<vctrl>.p"). One constant entry:
//
//   column (p, n, c, effective_gain)
//
// preprocess writes one instance's gain; the device base scales the slot by m once after
// stamping. A controlling element whose current is no unknown (another current source) is
// refused with "DEVICE-33" in preprocess; a name that names nothing with "CCS-4" at stamping.
//
// The nonlinear current-controlled current source derives from it and reuses its storage.
#pragma once

#include "voltaic/devpack_common/controlled_source.h"
#include "voltaic/devpack_common/export.h"

#include <cstdint>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API cccs
    : public controlled_source<cccs, et_control::current, et_output::current> {
public:
    static constexpr char const* csType = "cccs";
    static constexpr std::uint64_t csNodeSlots = 3; // p, n, c
    static constexpr std::uint64_t csControlSlot = 2;
    static constexpr std::uint64_t csLinearStamps = 1; // the control column

    using controlled_source::controlled_source;

    static void init_device();

    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    // The check for a source loading its own controlling source (a topology finding), also for
    // a removed device; the reference to the control is made unless the first scan finds one.
    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;

    // The total current of the m instances per ampere of controlling current.
    [[nodiscard]] double total_gain() const { return values[evM] * values[evCoeff]; }
    // The total current of the m instances.
    template <class Value> [[nodiscard]] Value current_in(voltaic::solver::results const& r) const {
        return total_gain() * solution_at<Value>(r, node(csControlSlot));
    }

    double output_current = 0.0; // storage of the nonlinear form
    double effective_gain = 0.0; // one instance's gain after preprocess; m times it once stamped
};

} // namespace voltaic::plugin::device
