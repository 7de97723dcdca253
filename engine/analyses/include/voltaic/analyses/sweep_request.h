// The description a sweep request of an analysis statement stands for: the swept item
// resolved against the task (a device, a global parameter, the temperature, the frequency)
// and the settings of the request's scope ("type", "start", "stop", "step", "np", "hyst",
// "point_1" ...). The driver's sweep request calls it from its create_sweep_info.
#pragma once

#include "voltaic/analyses/sweep_info.h"
#include "voltaic/base/export.h"

#include <memory>
#include <string>

namespace granite {
class scope;
}
namespace voltaic::devices {
class device;
}

namespace voltaic::analysis {

// What the resolution asks of the task.
class VOLTAIC_SOLVER_API sweep_lookup {
public:
    virtual ~sweep_lookup();
    // Whether the global parameter scope of the task's circuit holds the name itself.
    [[nodiscard]] virtual bool has_global_parameter(std::string const& name) const = 0;
    // The device of that name in the solver circuit, or null.
    [[nodiscard]] virtual devices::device* find_device(std::string const& name) const = 0;
};

// How the request names its item: 0 unset (a device, else "temp", "freq", else a
// parameter), 1 "param", 2 "dev", 3 "temp", 4 "freq".
enum et_sweep_var : std::int32_t {
    evVarUnset = 0,
    evVarParam = 1,
    evVarDev = 2,
    evVarTemp = 3,
    evVarFreq = 4
};

// A new description, or null after "SWEEP-5" (no such parameter or device) or "SWEEP-18"
// (the device cannot be swept) on "vlt/error". The values are not checked here.
VOLTAIC_SOLVER_API std::unique_ptr<sweep_info> create_sweep_info(granite::scope const& settings,
                                                                 std::string const& var_name,
                                                                 std::int32_t var_type,
                                                                 sweep_lookup const& lookup);

} // namespace voltaic::analysis
