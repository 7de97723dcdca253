/*
 * Prepares a noise analysis and creates its nested sweeps. prepare_run resolves the output nodes
 * and the input source from their parameter names into node indices, and create_nested_sweep
 * copies these indices into the analysis_noise_sweep it returns. prepare_run must therefore have
 * succeeded before a nested sweep is made. output_open registers the noise results with the
 * output.
 */
#include "voltaic/smallsignal/analysis_noise.h"

#include "voltaic/analyses/circuit_link.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/devices/analysis_visitors.h"
#include "voltaic/devices/device.h"
#include "voltaic/output_control/collection.h"
#include "voltaic/smallsignal/analysis_noise_sweep.h"
#include "voltaic/smallsignal/small_signal.h"
#include "voltaic/solver/circuit.h"

#include "granite/circuit/flattened/flattened.h"
#include "granite/circuit/flattened/parameter_table_easy_init.h"

#include <boost/algorithm/string/split.hpp>

#include <vector>

namespace voltaic::analysis {

granite::circuit::parameter_table analysis_noise::csParamTable;

void analysis_noise::declare_parameters(granite::circuit::parameter_table_easy_init& table) {
    table("insrc", evInsrc)
        .def(std::string())
        .description("Name of the source as noise input reference");
    table("outp", evOutp).def(std::string()).description("output node defining a summing point");
    // The default "0" is the usual SPICE name for ground, so giving outp alone measures against
    // ground.
    table("outn", evOutn).def(std::string("0")).description("output node defining a summing point");
}

analysis_noise::~analysis_noise() = default;

// Failures are collected in ok and reported once; the device setup and the base preparation run
// only when all names were resolved.
bool analysis_noise::prepare_run() {
    circuit_link* link = task.get_solver_circuit();
    granite::circuit::flattened const* fc = link != nullptr ? link->get_flattened() : nullptr;
    bool ok =
        small_signal::find_output_port(fc, parameters.get_str(evOutp), parameters.get_str(evOutn),
                                       "noise", output_positive, output_negative);
    std::string const& insrc = parameters.get_str(evInsrc);
    // An empty insrc is accepted and leaves the input nodes as they were.
    if (ok && !insrc.empty()) {
        // A source inside a subcircuit instance ("xamp.vin") is of the kind its own name tells.
        std::string own = insrc;
        // "xamp.vin" is split into "xamp" and "vin", and the last part decides the kind. A name
        // such as "xamp" without a dot keeps its x and is rejected below, as is any first letter
        // other than a lower-case v or i.
        if (insrc.front() == 'x') {
            std::vector<std::string> parts;
            boost::algorithm::split(parts, insrc, [](char ch) { return ch == '.'; });
            own = parts.back();
        }
        if (!own.empty() && own.front() == 'v') {
            // The lookup uses the full name, so "xamp.vin" searches for "xamp.vin.p". Only the
            // positive index is set for a voltage source.
            if (auto const found = small_signal::find_node_index(fc, insrc + ".p"))
                input_positive = *found;
            else
                ok = false;
        } else if (!own.empty() && own.front() == 'i') {
            auto* c = dynamic_cast<solver::circuit*>(link);
            auto* d =
                c != nullptr ? dynamic_cast<devices::device*>(c->find_device(insrc)) : nullptr;
            // A current source needs both of its nodes; an unknown device or one with fewer than
            // two nodes is an error.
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
    // The noisy devices are initialised after the names are resolved and ahead of the base
    // preparation, so a failed lookup leaves them untouched.
    if (auto* c = dynamic_cast<solver::circuit*>(link); c != nullptr && c->fc != nullptr) {
        devices::init_ac_noise_visitor v;
        c->fc->get_devices().foreach_group("noisy", v);
    }
    return analysis_task_sweep::prepare_run();
}

void analysis_noise::output_open() {
    // Unlike the other small-signal analyses, the noise header does not carry the punch point.
    small_signal::open_output(*this, false, [](output::collection& results) {
        results.save_analysis_result("onoise", "Volts/Sqrt(Hz)", "", output::evReal);
        results.save_analysis_result("inoise", "Volts/Sqrt(Hz)", "", output::evReal);
        results.save_analysis_result("total_noise", "Volts(rms)", "", output::evReal);
        results.save_analysis_result("gain", "Volts/Volts", "", output::evReal);
    });
}

std::unique_ptr<analysis> analysis_noise::create_nested_sweep(task_link& child,
                                                              sweep_point const& point) {
    auto nested = make_nested_sweep<analysis_noise_sweep>(child, point);
    // The indices are set while the pointer still has the derived type; returning it converts it
    // to the base type, through which the caller receives it.
    nested->output_positive = output_positive;
    nested->output_negative = output_negative;
    nested->input_positive = input_positive;
    nested->input_negative = input_negative;
    return nested;
}

} // namespace voltaic::analysis
