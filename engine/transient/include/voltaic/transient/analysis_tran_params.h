// voltaic::analysis::analysis_tran_params: the transient analysis as a parameter set. It holds
// the statement's table (28 numbers, 17 integers, 14 texts) and turns the given values into
// the time values, step control, flags, alarms and file names the run uses. The transient
// analysis derives from it; its constructor, after building its own members, calls
//
//   init_parameters();    // sizes the set, stores the statement's values, cleanup_parameters()
//
// cleanup_parameters reaches three things the derived analysis owns through the hooks
// set_trapezoidal, set_optimal_step_window and add_punch_time. The driver then calls check().
#pragma once

#include "voltaic/analyses/analysis_sweep.h"
#include "voltaic/base/export.h"
#include "voltaic/transient/transient_alarm.h"

#include "granite/circuit/flattened/parameter_table.h"

#include <cstdint>
#include <string>
#include <utility>

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API analysis_tran_params : public analysis_sweep {
public:
    enum et_text : std::uint64_t {
        evPms = 0,
        evRelref = 1,
        evLteref = 2,
        evUpdref = 3,
        evIc = 4,
        evStepctrl = 5,
        evMethod = 6,
        evLteCheck = 7,
        evRdinit = 8,
        evRdforce = 9,
        evInitError = 10,
        evWrinit = 11,
        evWrforce = 12,
        evOptstep = 13,
    };
    enum et_number : std::uint64_t {
        evTstart = 0,
        evTstop = 1,
        evTstep = 2,
        evTshift = 3,
        evTmax = 4,
        evTmin = 5,
        evTres = 6,
        evRamptime = 7,
        evCmin = 8,
        evReltol = 9,
        evVabstol = 10,
        evIabstol = 11,
        evKcltol = 12,
        evXtraptol = 13,
        evLtemin = 14,
        evLtemax = 15,
        evLteratio = 16,
        evLterelratio = 17,
        evLteMaxRelValue = 18,
        evLatencyratio = 19,
        evMultirateratio = 20,
        evBypassthreshold = 21,
        evDmuthreshold = 22,
        evRelaxratio = 23,
        evFourFreq = 24,
        evCycleTime = 25,
        evLifeTime = 26,
        evVsectol = 27,
    };
    enum et_integer : std::uint64_t {
        evUic = 0,
        evSave = 1,
        evBrkptCheck = 2,
        evParallelGmin = 3,
        evMaxiters = 4,
        evTurbo = 5,
        evAccuracy = 6,
        evFourNcoeff = 7,
        evFourPoints = 8,
        evUpdateq = 9,
        evProjection = 10,
        evMaxLimitingIters = 11,
        evDeviceBypass = 12,
        evTrnoise = 13,
        evPeriodicBrk = 14,
        evPeriodicBnd = 15,
        evPeriodicCross = 16,
    };
    enum et_step_control : std::int32_t {
        step_const_euler = 0,
        step_const = 1,
        step_const_backup = 2,
        step_lte = 3,
        step_lte_conservative = 4,
    };
    // Bits of `flags`.
    enum et_flags : std::uint32_t {
        evUsePms = 0x01,
        evDmuEnabled = 0x08,
        evOptimalStep = 0x10,
        evSkipNodeIc = 0x20,
        evSkipDeviceIc = 0x40,
        evTranLimiting = 0x100,
    };
    static constexpr std::uint64_t csNumberCount = 28;
    static constexpr std::uint64_t csIntegerCount = 17;
    static constexpr std::uint64_t csTextCount = 14;

    analysis_tran_params(statement_view const& statement, task_link& owner);
    ~analysis_tran_params() override;

    [[nodiscard]] std::string get_initerror() const override;
    [[nodiscard]] std::string get_wrinit() const override;
    // False (after its messages) when tstep or tstart lies beyond tstop, the accuracy level
    // is outside 1 to 7, or an alarm text was refused.
    bool check() override;
    // The sweep loop, with the devices' crossing search resolving to this run's tres: set
    // here rather than at construction, so each transient uses its own.
    std::pair<bool, bool> run() override;
    void cleanup_parameters() override;
    granite::circuit::parameter_table& get_parameter_table() override { return csParamTable; }

    // The accuracy presets for what the statement leaves out; the options' tolerances when
    // it gives no level.
    void set_accuracy();
    // The print step bounded to [2 tmin, tmax / 2] (TRAN-1, TRAN-2), written back.
    double cleanup_tstep();

    static void init_param_table();
    static granite::circuit::parameter_table csParamTable;

    [[nodiscard]] bool use_pms() const { return (flags & evUsePms) != 0; }
    [[nodiscard]] bool optimal_step() const { return (flags & evOptimalStep) != 0; }
    [[nodiscard]] bool dmu_enabled() const { return (flags & evDmuEnabled) != 0; }
    [[nodiscard]] bool tran_limiting() const { return (flags & evTranLimiting) != 0; }
    [[nodiscard]] bool skip_node_ic() const { return (flags & evSkipNodeIc) != 0; }
    [[nodiscard]] bool skip_device_ic() const { return (flags & evSkipDeviceIc) != 0; }
    void set_flag(std::uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

    std::uint32_t flags = 0;
    transient_alarm alarm;
    double ramp_time = 0.0;      // s, 0 = no ramp
    double min_step_floor = 0.0; // s
    double tstart = 0.0;         // s
    double tstop = 0.0;
    double tstep = 0.0;
    double tres = 0.0;
    double tshift = 0.0;
    double tmax = 0.0;
    double tmin = 0.0;
    std::int32_t step_control = 0;
    bool alarm_error = false;

protected:
    // Sizes the parameter set from the table and stores the statement's values, which runs
    // cleanup_parameters unless the statement holds unresolved expressions.
    void init_parameters();

    // The solution store computes trapezoidal derivative coefficients.
    virtual void set_trapezoidal(bool on) = 0;
    // The error-to-tolerance window within which the Newton solver may modify a step.
    virtual void set_optimal_step_window(double low, double high) = 0;
    // An extra output time (equal times count once).
    virtual void add_punch_time(double t) = 0;

private:
    void cleanup_fourier();
    void cleanup_tres();
    void cleanup_modes();
    void cleanup_lists();
    void cleanup_file_names();
    void cleanup_references();
};

} // namespace voltaic::analysis
