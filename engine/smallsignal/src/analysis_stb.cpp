/*
 * Sets up the loop stability analysis and leaves the solving to analysis_stb_sweep. The probe
 * parameter is printed in the header and handed to each nested sweep, which looks the device up by
 * that name. The output is opened with a single complex result, the loop gain.
 */
#include "voltaic/smallsignal/analysis_stb.h"

#include "voltaic/analyses/circuit_link.h"
#include "voltaic/output_control/collection.h"
#include "voltaic/smallsignal/analysis_stb_sweep.h"
#include "voltaic/smallsignal/small_signal.h"

#include "granite/circuit/flattened/parameter_table_easy_init.h"

namespace voltaic::analysis {

granite::circuit::parameter_table analysis_stb::csParamTable;

void analysis_stb::declare_parameters(granite::circuit::parameter_table_easy_init& table) {
    table("probe", evProbe).def(std::string()).description("probing device at the breakpoint");
}

analysis_stb::analysis_stb(statement_view const& statement, std::vector<sweep_request const*> reqs,
                           task_link& owner)
    : small_signal_task_sweep(statement, std::move(reqs), owner) {
    small_signal::set_tolerance(*this);
}

analysis_stb::~analysis_stb() = default;

void analysis_stb::output_header() {
    small_signal::print_header(*this, csTexts.title, "probe", parameters.get_str(evProbe));
}

void analysis_stb::output_open() {
    small_signal::open_output(*this, true, [](output::collection& results) {
        // The name must stay the same as the one analysis_stb_sweep::get_analysis_results looks
        // up; otherwise the sweep finds no entry and reports no loop gain.
        results.save_analysis_result("loopgain", "volts", "", output::evComplex);
    });
}

std::unique_ptr<analysis> analysis_stb::create_nested_sweep(task_link& child,
                                                            sweep_point const& point) {
    auto nested = make_nested_sweep<analysis_stb_sweep>(child, point);
    // The sweep needs the name before its run starts, because check_stb_source resolves it then.
    nested->probe_name = parameters.get_str(evProbe);
    return nested;
}

} // namespace voltaic::analysis
