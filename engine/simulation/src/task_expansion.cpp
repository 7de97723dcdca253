// The expansion step of a task: the hierarchical circuit through the circuit expander and the
// expansion walker into the flattened circuit that the solver is set up on.
#include "voltaic/simulation/simulation_impl/task.h"

#include "phase_profile.h"

#include "voltaic/devices/device.h"
#include "voltaic/simulation/simulation.h"
#include "voltaic/simulation/simulation_impl/hdl_ward.h"
#include "voltaic/solver/circuit.h"

#include "osprey/options.h"
#include "osprey/os/memory.h"
#include "osprey/os/stats.h"

#include <granite/circuit/expander/digital_uniquifier.h>
#include <granite/circuit/expander/expander.h>
#include <granite/circuit/expander/report.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/hco2fco/expansion_walker.h>
#include <granite/circuit/hierarchical/hierarchical.h>

#include <boost/format.hpp>

#include <algorithm>
#include <fstream>
#include <string>

namespace voltaic::simulation_impl {

namespace {

std::string const csRule(79, '-');

bool failed(granite::status const& s) {
    return s.state == 2 || s.state == 3;
}

// The expander's settings shared by the full expansion and the report-only one.
void configure(granite::circuit::expander& ex, simulation const& sim) {
    ex.default_scope_getter = [](std::string const& kind) {
        return devices::get_default_scope(kind);
    };
    ex.remove_shorted = sim.options_snapshot.has("cml::remove_short")
                            ? sim.options_snapshot.get_option_as<bool>("cml::remove_short")
                            : osprey::options::instance().get_option_as<bool>("cml::remove_short");
}

} // namespace

void task::write_aged_report(std::ostream& os, std::string const& id_name,
                             granite::circuit::expansion::report const& report) {
    std::size_t w1 = 10;
    std::size_t w2 = 5;
    for (auto const& [model, params] : report.aged_values) {
        w1 = std::max(w1, model.size());
        for (auto const& entry : params)
            w2 = std::max(w2, entry.first.size());
    }
    std::string const columns =
        "%|1$-" + std::to_string(w1) + "s| %|2$-" + std::to_string(w2) + "s|";
    std::string const header =
        (boost::format(columns + "  %|3$-13s|  %|4$-13s|  %|5$-13s|   %|6$5s|") % "Model Name" %
         "Param" % "Orig" % "New" % "Diff" % "%")
            .str();
    os << csRule << "\n"
       << " Aged Models for " << id_name << "\n"
       << csRule << "\n"
       << "\n"
       << header << "\n"
       << std::string(header.size(), '-') << "\n";
    std::string const row = columns + "  %|3$ 8e|  %|4$ 8e|  %|5$ 8e|  %|6$ 5.1f|%%";
    for (auto const& [model, params] : report.aged_values) {
        for (auto const& [param, values] : params) {
            auto const [before, aged] = values;
            boost::format line(row);
            line % model % param % before % aged % (aged - before);
            // A parameter that was 0 has no relative change; printing inf or nan would
            // mislead whoever reads the table.
            if (before == 0.0)
                line % "n/a";
            else
                line % ((aged - before) / before * 100.0);
            os << line.str() << "\n";
        }
    }
    os << "\n";
}

void task::on_post_expansion(boost::any& first, boost::any& second) {
    sim.sim_interface.post_expansion(first, second);
}

bool task::expand_circuit() {
    output("Expanding circuit\n");
    output("-----------------\n");
    osprey::options const& registry = osprey::options::instance();

    bool ok = true;
    granite::circuit::flattened* made = nullptr;
    {
        granite::circuit::expander ex(*hco);
        auto const level = registry.get_option_as<std::int32_t>("cml::memory");
        if (level > 0)
            ex.memory_report_level = level;
        configure(ex, sim);

        if (hco->has_any_digital_files()) {
            // The digital modules are made unique before the real expansion sees them.
            ex.event_mode = 1;
            granite::circuit::expansion::report found;
            ex.expand_hierarchy(found);
            granite::circuit::expansion::digital_uniquifier().process_report(found, *hco);
            ex.event_mode = 0;
        }

        boost::any server_value(&sim.sim_interface);
        hdl_ward ward(sim.sim_interface);
        ward.hco = hco;
        {
            granite::circuit::hco2fco::expansion_walker walker(ex, ward);
            walker.device_creation_values.push_back(server_value);
            walker.post_expansion_callback = [this](boost::any& a, boost::any& b) {
                on_post_expansion(a, b);
            };
            bool expander_failed = false;
            // The records are released after the last expansion in any case (really_run);
            // freeing the top level's while it is walked keeps them from adding to the
            // flattened circuit's peak.
            if (circuit_left_to_exit && hco == &sim.hco)
                ex.release_root_records_as_walked(*hco);
            if (!failed(walker.status)) {
                auto const aged_path = registry.get_option_as<std::string>("cml::aged_path");
                if (aged_path.empty()) {
                    expander_failed = ex.expand_hierarchy();
                } else {
                    granite::circuit::expansion::report report;
                    expander_failed = ex.expand_hierarchy(report);
                    output("Gerneating aged report: " + aged_path + "\n");
                    std::ofstream file(aged_path, std::ios::app);
                    if (file)
                        write_aged_report(file, id.get_name(), report);
                    else
                        sim.warning.do_named_packet("AGE-101", aged_path);
                }
            }
            // The released records leave their pages free among the flattened circuit's:
            // give the whole free pages back before the set-up takes fresh room.
            if (circuit_left_to_exit && hco == &sim.hco)
                osprey::os::memory_checkpoint();
            output("done\n");
            output("\n");
            if (registry.get_option_as<bool>("cml::stats")) {
                // The phase is over here: stop its profile so the line shows its time (a
                // profile totals completed intervals only; the phase's own stop is then a no-op).
                stop_phase_profile("Expansion");
                osprey::os::stats::instance().output_time_summary("Expansion");
            }
            if (expander_failed || failed(ex.status) || failed(walker.status)) {
                sim.error.do_named_packet("EXPANSION-2");
                ok = false;
            } else {
                made = walker.fco;
                walker.released = true;
            }
            walker.post_expansion_callback.clear();
        }
    }
    if (!ok)
        return false;

    // Shared from here on; a failing allocation of the holder deletes the circuit.
    fc = std::shared_ptr<granite::circuit::flattened>(made);
    if (!fc || fc->get_nodes().get_num_nodes() <= 1) {
        sim.error.do_named_packet("EXPANSION-3");
        return false;
    }
    solver_circuit->fc = fc.get();
    fc->get_devices().set_do_not_flush(true);
    // The output collections of the task extract from this circuit.
    output::controller& outputs = sim.output_controller;
    outputs.task_circuits[id] = fc.get();
    if (auto const streams = outputs.collections.find(id); streams != outputs.collections.end())
        for (auto& [oid, c] : streams->second)
            c.measurements.circuit = fc.get();
    return true;
}

bool task::generate_expansion_report(granite::circuit::expansion::report& report,
                                     bool monte_carlo) {
    hco->resolve_scopes(true);
    granite::circuit::expander ex(*hco);
    ex.event_mode = 1;
    ex.allow_snd_parameters = monte_carlo;
    configure(ex, sim);
    output("Building expansion report\n");
    output("-------------------------\n");
    bool const expander_failed = ex.expand_hierarchy(report);
    output("done\n");
    output("\n");
    if (expander_failed || failed(ex.status)) {
        sim.error.do_named_packet("EXPANSION-2");
        return false;
    }
    return true;
}

} // namespace voltaic::simulation_impl
