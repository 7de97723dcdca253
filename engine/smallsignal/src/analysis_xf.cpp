/*
 * Runs the transfer function analysis from the circuit's sources to one output port. prepare_run
 * resolves the port and collects the sources with their solution rows and units; output_open then
 * declares one complex result per source. The nested sweeps do the solving and borrow the source
 * table from this object.
 */
#include "voltaic/smallsignal/analysis_xf.h"

#include "voltaic/analyses/circuit_link.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/output_control/collection.h"
#include "voltaic/smallsignal/analysis_xf_sweep.h"
#include "voltaic/smallsignal/small_signal.h"
#include "voltaic/solver/circuit.h"

#include "granite/circuit/flattened/parameter_table_easy_init.h"
#include "osprey/mem_info.h"

namespace voltaic::analysis {

granite::circuit::parameter_table analysis_xf::csParamTable;

void analysis_xf::declare_parameters(granite::circuit::parameter_table_easy_init& table) {
    table("outp", evOutp).def(std::string("0")).description("output node defining a summing point");
    table("outn", evOutn).def(std::string("0")).description("output node defining a summing point");
}

analysis_xf::~analysis_xf() = default;

bool analysis_xf::prepare_run() {
    circuit_link* link = task.get_solver_circuit();
    granite::circuit::flattened const* fc = link != nullptr ? link->get_flattened() : nullptr;
    // A port that cannot be found does not stop the method here: the base class still prepares,
    // and the run is refused at the end.
    bool const ok =
        small_signal::find_output_port(fc, parameters.get_str(evOutp), parameters.get_str(evOutn),
                                       "xf", output_positive, output_negative);
    // Cleared first, so that a repeated preparation does not keep sources from an earlier one.
    transfer_outputs.clear();
    units.clear();
    // The cast gives null for a null link too; both tables then stay empty.
    if (auto* c = dynamic_cast<solver::circuit*>(link); c != nullptr && c->fc != nullptr)
        c->get_xf_output(transfer_outputs, units);
    bool const prepared = analysis_task_sweep::prepare_run();
    return prepared && ok;
}

void analysis_xf::output_open() {
    small_signal::open_output(*this, true, [this](output::collection& results) {
        for (auto const& [source, unit] : units)
            results.save_analysis_result(source, unit, "", output::evComplex);
    });
}

std::unique_ptr<analysis> analysis_xf::create_nested_sweep(task_link& child,
                                                           sweep_point const& point) {
    auto nested = make_nested_sweep<analysis_xf_sweep>(child, point);
    nested->output_positive = output_positive;
    nested->output_negative = output_negative;
    // Only a pointer is passed: this object must outlive the sweep, and the table must not be
    // rebuilt while the sweep uses it.
    nested->transfer_outputs = &transfer_outputs;
    return nested;
}

void analysis_xf::get_analysis_size(osprey::mem_info& report) const {
    analysis_task_sweep::get_analysis_size(report);
    std::uint64_t bytes = 0;
    // Counts the text buffers by capacity, plus the entries themselves.
    for (auto const& entry : transfer_outputs)
        bytes += entry.first.capacity() + sizeof(entry);
    for (auto const& entry : units)
        bytes += entry.first.capacity() + entry.second.capacity() + sizeof(entry);
    report.add_size(bytes);
}

} // namespace voltaic::analysis
