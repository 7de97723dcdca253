/*
 * Sets up the AC task. The constructor passes the statement and sweep requests to the shared
 * small-signal base and copies the tolerances into the output header; create_nested_sweep supplies
 * the analysis_ac_sweep that runs a given sweep point.
 */
#include "voltaic/smallsignal/analysis_ac.h"

#include "voltaic/smallsignal/analysis_ac_sweep.h"
#include "voltaic/smallsignal/small_signal.h"

namespace voltaic::analysis {

granite::circuit::parameter_table analysis_ac::csParamTable;

analysis_ac::analysis_ac(statement_view const& statement, std::vector<sweep_request const*> reqs,
                         task_link& owner)
    : small_signal_task_sweep(statement, std::move(reqs), owner) {
    // Comes before the header copies, so a tolerance it changes in the parameters also shows in
    // the header.
    small_signal::set_tolerance(*this);
    header.reltol = parameters.get_dbl(evReltol);
    header.abstol = parameters.get_dbl(evIabstol);
    header.vabstol = parameters.get_dbl(evVabstol);
}

analysis_ac::~analysis_ac() = default;

std::unique_ptr<analysis> analysis_ac::create_nested_sweep(task_link& child,
                                                           sweep_point const& point) {
    return make_nested_sweep<analysis_ac_sweep>(child, point);
}

} // namespace voltaic::analysis
