#include "voltaic/smallsignal/analysis_xf.h"

#include "voltaic/smallsignal/analysis_xf_sweep.h"
#include "voltaic/analyses/circuit_link.h"
#include "voltaic/smallsignal/small_signal.h"
#include "voltaic/simulation/global_objects.h"
#include "voltaic/output/collection.h"
#include "voltaic/output/header.h"
#include "voltaic/circuit/circuit.h"

#include "granite/circuit/flattened/parameter_table_easy_init.h"
#include "osprey/mem_info.h"

namespace voltaic::analysis {

granite::circuit::parameter_table analysis_xf::csParamTable;

void analysis_xf::init_param_table()
{
    if (!csParamTable.get_parameters().empty()) return;
    granite::circuit::parameter_table_easy_init(&csParamTable, "xf")
        ("iabstol", evIabstol).def(1e-12).description("Absolute error tolerance for branch current")
        ("initerror", evInitError).def(std::string("warn")).description("warning flag for rdinit")
        ("outp", evOutp).def(std::string("0")).description("output node defining a summing point")
        ("outn", evOutn).def(std::string("0")).description("output node defining a summing point")
        ("rdinit", evRdinit).def(std::string()).description("file name for reading init values")
        ("reltol", evReltol).def(1e-6).description("Relative error tolerance")
        ("vabstol", evVabstol).def(1e-6).description("Absolute error tolerance for node voltage")
        ("wrinit", evWrinit).def(std::string()).description("file name for write init values")
        .finish();
}

analysis* analysis_xf::create_analysis(statement_view const& statement, std::vector<sweep_request const*> requests,
                                       task_link& owner)
{
    return new analysis_xf(statement, std::move(requests), owner);
}

analysis_xf::analysis_xf(statement_view const& statement, std::vector<sweep_request const*> reqs, task_link& owner)
    : analysis_task_sweep(statement, std::move(reqs), owner)
{
    take_parameters(csParamTable, init_param_table);
}

analysis_xf::~analysis_xf() = default;

void analysis_xf::cleanup_parameters() { small_signal::complete_wrinit(*this, evWrinit); }

bool analysis_xf::prepare_run()
{
    circuit_link* link = task.get_solver_circuit();
    granite::circuit::flattened const* fc = link != nullptr ? link->get_flattened() : nullptr;
    bool const ok = small_signal::find_output_port(fc, parameters.get_str(evOutp), parameters.get_str(evOutn), "xf",
                                                   output_positive, output_negative);
    transfer_outputs.clear();
    units.clear();
    if (auto* c = dynamic_cast<solver::circuit*>(link); c != nullptr && c->fc != nullptr)
        c->get_xf_output(transfer_outputs, units);
    bool const prepared = analysis_task_sweep::prepare_run();
    return prepared && ok;
}

void analysis_xf::output_header() { small_signal::print_header(*this, "XF"); }

void analysis_xf::output_footer() { small_signal::print_footer("**       XF simulation completed       **\n", false); }

void analysis_xf::output_open()
{
    if (tpunch_time != -1.0) {
        header.attributes["tpunch_point"] = tpunch_time;
        header.attributes["tpunch_point_str"] = tpunch_label;
    }
    auto& out = task.get_output();
    out.start_analysis(get_task_id(), output);
    if (!take_output_status(true)) return;
    if (auto* c = task.get_solver_circuit()) header.temperature = c->get_temperature() - 273.15;
    header.abstol = parameters.get_dbl(evIabstol);
    header.vabstol = parameters.get_dbl(evVabstol);
    header.reltol = parameters.get_dbl(evReltol);
    if (output::collection* results = out.get_collection(get_task_id(), output))
        for (auto const& [source, unit] : units) results->save_analysis_result(source, unit, "", output::evComplex);
    header.id = output;
    // The controller appends the result columns: a run repeated at another punch point
    // starts from none.
    header.results.clear();
    out.send_header(get_task_id(), output, header);
    (void)take_output_status(true);
}

std::unique_ptr<analysis> analysis_xf::create_nested_sweep(task_link& child, sweep_point const& point)
{
    auto nested = std::make_unique<analysis_xf_sweep>(child, point, nested_sweeps, get_task_id(), output, cache);
    small_signal::hand_over(*this, *nested, evRdinit, evWrinit, evInitError);
    nested->output_positive = output_positive;
    nested->output_negative = output_negative;
    nested->transfer_outputs = &transfer_outputs;
    return nested;
}

void analysis_xf::get_analysis_size(osprey::mem_info& report) const
{
    analysis_task_sweep::get_analysis_size(report);
    std::uint64_t bytes = 0;
    for (auto const& entry : transfer_outputs) bytes += entry.first.capacity() + sizeof(entry);
    for (auto const& entry : units) bytes += entry.first.capacity() + entry.second.capacity() + sizeof(entry);
    report.add_size(bytes);
}

} // namespace voltaic::analysis
