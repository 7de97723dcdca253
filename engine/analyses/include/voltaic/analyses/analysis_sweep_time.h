// voltaic::analysis::analysis_sweep_time: a sweep whose points are instants of simulated
// time between tstart and tstop in steps of tstep (s). The time is the solver circuit's own
// (its device input's); the point at tstop exactly is the last of the family.
#pragma once

#include "voltaic/analyses/analysis_sweep.h"
#include "voltaic/base/export.h"

#include <cstdint>

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API analysis_sweep_time : public analysis_sweep {
public:
    analysis_sweep_time(statement_view const& statement, task_link& owner);
    ~analysis_sweep_time() override;

    // "ERROR: tstep > tstop" and "ERROR: tstart > tstop" on standard output; false when
    // either holds (equal values pass).
    bool check() override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    // At tstop exactly the circuit's sweep position becomes the last point.
    void check_last_point() override;

    // The solver circuit's current time (0 without a circuit).
    [[nodiscard]] double get_time();
    void set_time(double t);

    double tstart = 0.0; // s
    double tstop = 0.0;  // s
    double tstep = 0.0;  // s
};

} // namespace voltaic::analysis
