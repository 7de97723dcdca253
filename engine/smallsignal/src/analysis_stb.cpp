#include "voltaic/smallsignal/analysis_stb.h"

#include "voltaic/smallsignal/analysis_stb_sweep.h"
#include "voltaic/analyses/circuit_link.h"
#include "voltaic/smallsignal/small_signal.h"
#include "voltaic/output/collection.h"
#include "voltaic/output/header.h"

#include "granite/circuit/flattened/parameter_table_easy_init.h"

namespace voltaic::analysis {

granite::circuit::parameter_table analysis_stb::csParamTable;

void analysis_stb::init_param_table()
{
    if (!csParamTable.get_parameters().empty()) return;
    granite::circuit::parameter_table_easy_init(&csParamTable, "stb")
        ("iabstol", evIabstol).def(1e-12).description("Absolute error tolerance for branch current")
        ("initerror", evInitError).def(std::string("warn")).description("warning flag for rdinit")
        ("probe", evProbe).def(std::string()).description("probing device at the breakpoint")
        ("rdinit", evRdinit).def(std::string()).description("file name for reading init values")
        ("reltol", evReltol).def(1e-6).description("Relative error tolerance")
        ("vabstol", evVabstol).def(1e-6).description("Absolute error tolerance for node voltage")
        ("wrinit", evWrinit).def(std::string()).description("file name for write init values")
        .finish();
}

analysis* analysis_stb::create_analysis(statement_view const& statement, std::vector<sweep_request const*> requests,
                                        task_link& owner)
{
    return new analysis_stb(statement, std::move(requests), owner);
}

analysis_stb::analysis_stb(statement_view const& statement, std::vector<sweep_request const*> reqs, task_link& owner)
    : analysis_task_sweep(statement, std::move(reqs), owner)
{
    take_parameters(csParamTable, init_param_table);
    small_signal::set_tolerance(*this);
}

analysis_stb::~analysis_stb() = default;

void analysis_stb::cleanup_parameters() { small_signal::complete_wrinit(*this, evWrinit); }

void analysis_stb::output_header()
{
    voltaic::output::analysis_header h("STB");
    h.name_width = 14;
    h.value_width = 8;
    h.option("reltol", parameters.get_dbl(evReltol))
        .option("vabstol", parameters.get_dbl(evVabstol))
        .option("iabstol", parameters.get_dbl(evIabstol))
        .option("probe", parameters.get_str(evProbe))
        .print();
}

void analysis_stb::output_footer() { small_signal::print_footer("**    STB sweep simulation completed    **\n", true); }

void analysis_stb::output_open()
{
    auto& out = task.get_output();
    out.start_analysis(get_task_id(), output);
    if (!take_output_status(true)) return;
    if (auto* c = task.get_solver_circuit()) header.temperature = c->get_temperature() - 273.15;
    header.abstol = parameters.get_dbl(evIabstol);
    header.vabstol = parameters.get_dbl(evVabstol);
    header.reltol = parameters.get_dbl(evReltol);
    if (tpunch_time != -1.0) {
        header.attributes["tpunch_point"] = tpunch_time;
        header.attributes["tpunch_point_str"] = tpunch_label;
    }
    if (output::collection* c = out.get_collection(get_task_id(), output))
        c->save_analysis_result("loopgain", "volts", "", output::evComplex);
    header.id = output;
    // The controller appends the result columns: a run repeated at another punch point
    // starts from none.
    header.results.clear();
    out.send_header(get_task_id(), output, header);
    (void)take_output_status(true);
}

std::unique_ptr<analysis> analysis_stb::create_nested_sweep(task_link& child, sweep_point const& point)
{
    auto nested = std::make_unique<analysis_stb_sweep>(child, point, nested_sweeps, get_task_id(), output, cache);
    small_signal::hand_over(*this, *nested, evRdinit, evWrinit, evInitError);
    nested->probe_name = parameters.get_str(evProbe);
    return nested;
}

} // namespace voltaic::analysis
