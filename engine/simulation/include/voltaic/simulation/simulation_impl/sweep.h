// One sweep of an analysis statement as the netlist gave it: the swept item's name, how that
// name is to be read, and the sweep's settings as parameters of the request's own scope
// ("type", "start", "stop", "step", "np", "hyst", and "point_1" ... "point_<np>" for a
// "points" sweep). A value, copied freely; it holds nothing of a run.
//
//   sweep s(sweep::var_param, "vdd");        // filled by the sweep walker in practice
//   s.set_param("start", 0.0, false); ...
//   if (s.check(task)) info = s.create_sweep_info(task);  // check first, then describe
//
// It is also the sweep request the DC and small-signal analyses take (analysis::sweep_request):
// they keep pointers to the sweeps of the request record in the job's analyses list, which
// outlives every task.
#pragma once

#include "voltaic/analyses/analysis_task_sweep.h"
#include "voltaic/base/export.h"

#include "granite/params/scope.h"

#include <cstdint>
#include <memory>
#include <string>

namespace voltaic::simulation_impl {

class task;

class VOLTAIC_SOLVER_API sweep : public granite::scope, public voltaic::analysis::sweep_request {
public:
    // How var_name is understood; the netlist words in brackets set it.
    enum et_var_type : std::int32_t {
        var_unset = 0, // not said: resolved by search when the sweep is described
        var_param = 1, // "param": a global parameter of the circuit
        var_dev = 2,   // "dev": a device of the circuit
        var_temp = 3,  // "temp": the circuit temperature
        var_freq = 4,  // "freq": the analysis frequency
    };

    sweep() = default;
    explicit sweep(std::string name) : var_name(std::move(name)) {}
    sweep(et_var_type type, std::string name) : var_name(std::move(name)), var_type(type) {}
    sweep(sweep const&) = default;
    sweep& operator=(sweep const&) = default;
    ~sweep() override;

    // True when the settings can make a sweep. Every problem is sent on "vlt/error" (SWEEP-19,
    // -12, -9, -8, -7, -6, -14, -10, -15, -11) and every check runs even after a failure, except
    // that the listed-point checks stop at the first bad point. A "type" that holds no text
    // throws the scope's invalid_parameter_type.
    [[nodiscard]] bool check(task& t) const;
    // The same for an analysis of the task (the settings do not depend on it).
    [[nodiscard]] bool check(voltaic::analysis::task_link& t) const override;

    // The sweep description the analysis runs, owned by the caller, or null (after "SWEEP-5"
    // or "SWEEP-18") when the swept item cannot be used: the name is looked up among the
    // devices of the task's solver circuit and the global parameters of its circuit. Callers
    // run check first.
    [[nodiscard]] voltaic::analysis::sweep_info* create_sweep_info(task& t) const;
    // The same for an analysis of the task; null for a task the driver did not make.
    [[nodiscard]] std::unique_ptr<voltaic::analysis::sweep_info>
    create_sweep_info(voltaic::analysis::task_link& t) const override;

    // The type word: "type" when given, else "linear".
    [[nodiscard]] std::string get_type_word() const;

    // Bytes: the scope's and the name's reserved storage beyond the object itself.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::string var_name;
    et_var_type var_type = var_unset;

private:
    [[nodiscard]] bool check_settings() const;
};

} // namespace voltaic::simulation_impl
