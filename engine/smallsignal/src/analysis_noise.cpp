#include "voltaic/smallsignal/analysis_noise.h"

#include "voltaic/smallsignal/analysis_noise_sweep.h"
#include "voltaic/analyses/circuit_link.h"
#include "voltaic/smallsignal/small_signal.h"
#include "voltaic/devices/analysis_visitors.h"
#include "voltaic/devices/device.h"
#include "voltaic/simulation/global_objects.h"
#include "voltaic/output/collection.h"
#include "voltaic/output/header.h"
#include "voltaic/circuit/circuit.h"

#include "granite/circuit/flattened/flattened.h"
#include "granite/circuit/flattened/parameter_table_easy_init.h"

#include <boost/algorithm/string/split.hpp>

#include <vector>

namespace voltaic::analysis {

granite::circuit::parameter_table analysis_noise::csParamTable;

void analysis_noise::init_param_table()
{
    if (!csParamTable.get_parameters().empty()) return;
    granite::circuit::parameter_table_easy_init(&csParamTable, "noise")
        ("iabstol", evIabstol).def(1e-12).description("Absolute error tolerance for branch current")
        ("initerror", evInitError).def(std::string("warn")).description("warning flag for rdinit")
        ("insrc", evInsrc).def(std::string()).description("Name of the source as noise input reference")
        ("outp", evOutp).def(std::string()).description("output node defining a summing point")
        ("outn", evOutn).def(std::string("0")).description("output node defining a summing point")
        ("rdinit", evRdinit).def(std::string()).description("file name for reading init values")
        ("reltol", evReltol).def(1e-6).description("Relative error tolerance")
        ("vabstol", evVabstol).def(1e-6).description("Absolute error tolerance for node voltage")
        ("wrinit", evWrinit).def(std::string()).description("file name for write init values")
        .finish();
}

analysis* analysis_noise::create_analysis(statement_view const& statement, std::vector<sweep_request const*> requests,
                                          task_link& owner)
{
    return new analysis_noise(statement, std::move(requests), owner);
}

analysis_noise::analysis_noise(statement_view const& statement, std::vector<sweep_request const*> reqs,
                               task_link& owner)
    : analysis_task_sweep(statement, std::move(reqs), owner)
{
    take_parameters(csParamTable, init_param_table);
}

analysis_noise::~analysis_noise() = default;

void analysis_noise::cleanup_parameters() { small_signal::complete_wrinit(*this, evWrinit); }

bool analysis_noise::prepare_run()
{
    circuit_link* link = task.get_solver_circuit();
    granite::circuit::flattened const* fc = link != nullptr ? link->get_flattened() : nullptr;
    bool ok = small_signal::find_output_port(fc, parameters.get_str(evOutp), parameters.get_str(evOutn), "noise",
                                             output_positive, output_negative);
    std::string const& insrc = parameters.get_str(evInsrc);
    if (ok && !insrc.empty()) {
        // A source inside a subcircuit instance ("xamp.vin") is of the kind its own name tells.
        std::string own = insrc;
        if (insrc.front() == 'x') {
            std::vector<std::string> parts;
            boost::algorithm::split(parts, insrc, [](char ch) { return ch == '.'; });
            own = parts.back();
        }
        if (!own.empty() && own.front() == 'v') {
            if (auto const found = small_signal::find_node_index(fc, insrc + ".p")) input_positive = *found;
            else ok = false;
        } else if (!own.empty() && own.front() == 'i') {
            auto* c = dynamic_cast<solver::circuit*>(link);
            auto* d = c != nullptr ? dynamic_cast<devices::device*>(c->find_device(insrc)) : nullptr;
            if (d != nullptr && d->node_indices.size() >= 2) {
                input_positive = d->node(0);
                input_negative = d->node(1);
            } else {
                ok = false;
            }
        } else {
            ok = false;
        }
    }
    if (!ok) {
        glError.do_named_packet("ANAL-11", insrc, std::string("noise"));
        return false;
    }
    if (auto* c = dynamic_cast<solver::circuit*>(link); c != nullptr && c->fc != nullptr) {
        devices::init_ac_noise_visitor v;
        c->fc->get_devices().foreach_group("noisy", v);
    }
    return analysis_task_sweep::prepare_run();
}

void analysis_noise::output_header() { small_signal::print_header(*this, "NOISE"); }

void analysis_noise::output_footer() { small_signal::print_footer("**   NOISE sweep simulation completed  **\n", false); }

void analysis_noise::output_open()
{
    auto& out = task.get_output();
    out.start_analysis(get_task_id(), output);
    if (!take_output_status(true)) return;
    if (auto* c = task.get_solver_circuit()) header.temperature = c->get_temperature() - 273.15;
    header.reltol = parameters.get_dbl(evReltol);
    header.abstol = parameters.get_dbl(evIabstol);
    header.vabstol = parameters.get_dbl(evVabstol);
    if (output::collection* results = out.get_collection(get_task_id(), output)) {
        results->save_analysis_result("onoise", "Volts/Sqrt(Hz)", "", output::evReal);
        results->save_analysis_result("inoise", "Volts/Sqrt(Hz)", "", output::evReal);
        results->save_analysis_result("total_noise", "Volts(rms)", "", output::evReal);
        results->save_analysis_result("gain", "Volts/Volts", "", output::evReal);
    }
    header.id = output;
    // The controller appends the result columns: a run repeated at another punch point
    // starts from none.
    header.results.clear();
    out.send_header(get_task_id(), output, header);
    (void)take_output_status(true);
}

std::unique_ptr<analysis> analysis_noise::create_nested_sweep(task_link& child, sweep_point const& point)
{
    auto nested = std::make_unique<analysis_noise_sweep>(child, point, nested_sweeps, get_task_id(), output, cache);
    small_signal::hand_over(*this, *nested, evRdinit, evWrinit, evInitError);
    nested->output_positive = output_positive;
    nested->output_negative = output_negative;
    nested->input_positive = input_positive;
    nested->input_negative = input_negative;
    return nested;
}

} // namespace voltaic::analysis
