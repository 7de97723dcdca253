// Initial conditions as the engine's walkers collect them: one parameter scope of node values
// per kind (voltages, currents), created empty on first use.
#pragma once

#include "granite/params/scope.h"
#include "voltaic/base/export.h"

#include <cstdint>
#include <map>

namespace voltaic::solver {

namespace initial_conditions_impl {
enum et_type : std::int32_t {
    evVoltage = 0,
    evCurrent = 1,
};
} // namespace initial_conditions_impl

class VOLTAIC_SOLVER_API initial_conditions
    : public std::map<initial_conditions_impl::et_type, granite::scope> {
public:
    using et_type = initial_conditions_impl::et_type;
    static constexpr et_type evVoltage = initial_conditions_impl::evVoltage;
    static constexpr et_type evCurrent = initial_conditions_impl::evCurrent;
};

} // namespace voltaic::solver
