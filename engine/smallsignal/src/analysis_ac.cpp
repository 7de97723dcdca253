#include "voltaic/smallsignal/analysis_ac.h"

#include "voltaic/smallsignal/analysis_ac_sweep.h"
#include "voltaic/smallsignal/small_signal.h"
#include "voltaic/output/header.h"

#include "granite/circuit/flattened/parameter_table_easy_init.h"

namespace voltaic::analysis {

granite::circuit::parameter_table analysis_ac::csParamTable;

void analysis_ac::init_param_table()
{
    if (!csParamTable.get_parameters().empty()) return;
    granite::circuit::parameter_table_easy_init(&csParamTable, "ac")
        ("vabstol", evVabstol).def(1e-6).description("Absolute error tolerance for node voltage")
        ("iabstol", evIabstol).def(1e-12).description("Absolute error tolerance for branch current")
        ("reltol", evReltol).def(1e-6).description("Relative error tolerance")
        ("rdinit", evRdinit).def(std::string()).description("file name for reading init values")
        ("initerror", evInitError).def(std::string("warn")).description("warning flag for rdinit")
        ("wrinit", evWrinit).def(std::string()).description("file name for write init values")
        .finish();
}

analysis* analysis_ac::create_analysis(statement_view const& statement, std::vector<sweep_request const*> requests,
                                       task_link& owner)
{
    return new analysis_ac(statement, std::move(requests), owner);
}

analysis_ac::analysis_ac(statement_view const& statement, std::vector<sweep_request const*> reqs, task_link& owner)
    : analysis_task_sweep(statement, std::move(reqs), owner)
{
    take_parameters(csParamTable, init_param_table);
    small_signal::set_tolerance(*this);
    header.reltol = parameters.get_dbl(evReltol);
    header.abstol = parameters.get_dbl(evIabstol);
    header.vabstol = parameters.get_dbl(evVabstol);
}

analysis_ac::~analysis_ac() = default;

void analysis_ac::cleanup_parameters() { small_signal::complete_wrinit(*this, evWrinit); }

void analysis_ac::output_header() { small_signal::print_header(*this, "AC"); }

void analysis_ac::output_footer() { small_signal::print_footer("**    AC sweep simulation completed    **\n", false); }

std::unique_ptr<analysis> analysis_ac::create_nested_sweep(task_link& child, sweep_point const& point)
{
    auto nested = std::make_unique<analysis_ac_sweep>(child, point, nested_sweeps, get_task_id(), output, cache);
    small_signal::hand_over(*this, *nested, evRdinit, evWrinit, evInitError);
    return nested;
}

} // namespace voltaic::analysis
