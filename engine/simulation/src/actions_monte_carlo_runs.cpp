// The Monte Carlo set-up (every run's values, kept in the state file across jobs) and the run
// loop (one child task per selected run).
#include "voltaic/simulation/actions/monte_carlo.h"

#include "voltaic/output/events.h"
#include "voltaic/simulation/simulation.h"
#include "voltaic/simulation/simulation_impl/run_status.h"
#include "voltaic/simulation/simulation_impl/task.h"
#include "voltaic/simulation/simulation_impl/task_controller.h"

#include "osprey/options.h"
#include "osprey/platform/file_lock.h"
#include "osprey/utils/range.h"

#include <granite/circuit/expander/report.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/params/expression.h>

#include <boost/format.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

namespace voltaic::actions {

namespace {

std::string const csBannerRule(79, '#');
std::string const csBannerBlank = "#" + std::string(78, ' ');

simulation_impl::run_status const csSetupFailed{41, false,
                                                true}; // "Failure setting up MonteCarlo."

// The scope the run values go into: the root's, or the change root's of a change circuit.
granite::scope& run_scope(granite::circuit::hierarchical& h) {
    return (h.is_change() ? h.get_writeable_change_root_subcircuit()
                          : h.get_writeable_root_subcircuit())
        .body.parameters;
}

// A missing or empty file counts as holding no data, which is the normal state of a file that the
// set-up has just created.
bool holds_data(std::string const& path) {
    std::error_code ec;
    auto const size = std::filesystem::file_size(path, ec);
    return !ec && size > 0;
}

} // namespace

// Collects the variable names from an expansion of the netlist, takes over the values in the state
// file, draws what is missing and saves the result. Only then are the derived values read and the
// circuit's mismatch scopes filled. A failure on the way returns csSetupFailed.
simulation_impl::run_status monte_carlo::setup_runs() {
    granite::circuit::expansion::report report;
    {
        // Its failure shows again when the runs expand; the set-up goes on with what it found.
        simulation_impl::task probe(simulation->id, *simulation);
        static_cast<void>(probe.generate_expansion_report(report, true));
    }
    output("Setting up Monte Carlo runs\n");
    output("---------------------------\n");

    // The lock spans read, draw and write, so that processes sharing the file draw each value
    // once; it belongs to its own descriptor, so reading and writing the file keep it.
    std::optional<osprey::platform::file_lock> lock;
    // Declared after the lock so that it is destroyed first: an early return then unlocks while
    // the lock object still exists.
    std::unique_lock<osprey::platform::file_lock> held;
    if (!state_file.empty()) {
        // A FIFO or a device would block the open below, or never end the read.
        std::error_code ec;
        // A file that does not exist yet passes, since the append-mode open below creates it.
        auto const kind = std::filesystem::status(state_file, ec).type();
        if (!ec && kind != std::filesystem::file_type::regular &&
            kind != std::filesystem::file_type::not_found) {
            simulation->error.do_named_packet("MC-13", state_file,
                                              kind == std::filesystem::file_type::directory
                                                  ? "a directory"
                                                  : "not a regular file");
            output("done\n");
            output("\n");
            return csSetupFailed;
        }
        { std::ofstream touch(state_file, std::ios::app); }
        lock.emplace(state_file);
        held = std::unique_lock<osprey::platform::file_lock>(*lock);
        // An empty file is not read, so the first job that uses it does not fail.
        if (holds_data(state_file) && !read_state_file()) {
            simulation->error.do_named_packet("MC-9");
            output("done\n");
            output("\n");
            return csSetupFailed;
        }
    }
    // Values are prepared for all total_runs, even if this job executes fewer: with a total of 100
    // and 30 runs asked for, 100 are filled.
    if (num_runs > total_runs)
        total_runs = num_runs;

    for (auto const& [path, entry] : report.mismatches) {
        monte_carlo_inst& inst = get_instance(path);
        inst.suffix = entry.suffix;
        // Maps the local name to the qualified one: variable dvt of instance x1.x2 becomes
        // x1.x2.dvt. The draws below store their values under the same qualified name, so the two
        // spellings must stay alike.
        for (std::string const& name : entry.variables)
            inst.params[name] = path + "." + name;
    }

    std::map<std::string, std::uint64_t> var_distributions;
    // All declared variables are resolved before the first draw, so an unusable one ends the
    // set-up with nothing drawn or written.
    for (auto const& [name, var] : vars) {
        std::uint64_t id = 0;
        if (!distribution_for(var, &simulation->hco.global_scope, id)) {
            output("done\n");
            output("\n");
            return csSetupFailed; // "MC-10" was sent
        }
        var_distributions[name] = id;
    }

    // Run by run; within a run mismatch, standard-normal and declared variables, each family
    // in name order: the order decides which draw each variable receives.
    bool drawn = false;
    monte_carlo_impl::distribution& standard_normal = distributions.get(default_distribution);
    // The |= operator evaluates its right side even when drawn is already true. A short-circuiting
    // || would skip every variable after the first new one.
    for (std::uint64_t i = 1; i <= total_runs; ++i) {
        monte_carlo_run& record = runs[i];
        for (auto const& [path, entry] : report.mismatches)
            for (std::string const& name : entry.variables)
                drawn |=
                    monte_carlo_run::add_var(record.mismatch, path + "." + name, standard_normal);
        for (std::string const& name : report.snd_parameters)
            drawn |= monte_carlo_run::add_var(record.snd, name, standard_normal);
        for (auto const& [name, id] : var_distributions)
            drawn |= monte_carlo_run::add_var(record.user, name, distributions.get(id));
    }
    // A file that already held every value is not rewritten. A failed write does not stop the job,
    // which goes on with the values in memory.
    if (!state_file.empty() && drawn)
        static_cast<void>(write_state_file());
    // Without a state file nothing is held, and unlocking an empty unique_lock would throw.
    if (held)
        held.unlock();

    simulation_impl::run_status result;
    if (read_derived_vars_file())
        populate_hco();
    else
        result = csSetupFailed;
    output("done\n");
    output("\n");
    return result;
}

// Each mismatch variable becomes an expression that names its qualified parameter. populate_task()
// sets that parameter for each run, so the instance scopes are filled once and only the run scope
// changes.
void monte_carlo::populate_hco() {
    granite::circuit::hierarchical& h = simulation->hco;
    for (auto const& [path, inst] : instances) {
        h.mismatch_suffixes[path] = inst.suffix;
        granite::scope& scope = h.mismatch_scopes[path];
        for (auto const& [variable, name] : inst.params)
            scope.set_param(variable, granite::expression(name), false);
    }
}

void monte_carlo::populate_task(simulation_impl::task& t, monte_carlo_run const& record) {
    // The values go into a circuit shared by the runs, not into a copy for the task. They hold
    // until the next run's values replace them, so a task must be populated right before it runs.
    granite::scope& scope = run_scope(t.hco != nullptr ? *t.hco : simulation->hco);
    for (auto const* values : {&record.mismatch, &record.snd, &record.user, &record.derived})
        for (auto const& [name, value] : *values)
            scope.set_param(name, value, false);
    // Assigned, not or-ed: flags set on the task earlier are lost.
    t.flags = simulation_impl::task::evCheck | simulation_impl::task::evExpand |
              simulation_impl::task::evSetup | simulation_impl::task::evAnalyses;
}

void monte_carlo::populate_main_task(simulation_impl::task& t) {
    // Needs a finished set-up: without a run 1, get_run() throws.
    populate_task(t, get_run(1));
}

simulation_impl::run_status monte_carlo::run() {
    // This parent gets no name here, so the runs below it are named without a prefix.
    simulation_impl::task t(simulation->id, *simulation);
    return run(t);
}

simulation_impl::run_status monte_carlo::run(simulation_impl::task& parent) {
    namespace ev = voltaic::output::events;
    // Throws osprey::invalid_option when the host registered no such option.
    auto const override_runs =
        osprey::options::instance().get_option_as<std::string>("cml::mcruns");
    bool const child_mode = !override_runs.empty();
    if (child_mode) {
        std::cout << "INFO: Overriding the netlist's selection of Monte Carlo runs with the "
                     "--mcruns command line.\n";
        // Replaces the netlist's list in this object, so later calls see the override as well.
        run_list = override_runs;
        ev::nsMonteCarloChildBegin.fire(parent.id);
    } else {
        ev::nsMonteCarloBegin.fire(parent.id);
    }
    osprey::utils::range const selection(run_list);
    if (!selection.is_valid()) {
        simulation->error.do_named_packet("MC-6", run_list);
        return csSetupFailed;
    }

    // The digit count of num_runs, as text for the format strings: 250 runs give 3, and run 7 is
    // named mc_run007.
    std::string const width = std::to_string(std::to_string(num_runs).size());
    simulation_impl::run_status merged;
    for (std::uint64_t n = 1; n <= num_runs; ++n) {
        // Made before the selection test, so a skipped run constructs a task too; moving this
        // below the test would change how many tasks a job makes.
        auto child = std::make_unique<simulation_impl::task>(parent.id, *simulation);
        // An empty selection means every run. The loop ends at num_runs, so a selected number
        // above it has no effect.
        if (!selection.empty() && !selection.contains(n))
            continue;
        if (!child_mode)
            ev::nsMonteCarloRegisterRun.fire(parent.id, n);
        monte_carlo_run& record = runs[n];
        // Runs of a change use that change's circuit. This must precede populate_task(), which
        // picks the scope for the values from the child's circuit.
        if (parent.hco != nullptr && parent.hco->is_change()) {
            child->hco = &simulation->hco.get_change(parent.change_index);
            child->change_index = parent.change_index;
        }
        populate_task(*child, record);
        std::string const run_name = (boost::format("mc_run%|0" + width + "d|") % n).str();
        std::string const run_title =
            (boost::format("MonteCarlo Run #%|0" + width + "d|") % n).str();
        // Under a parent named change1 the run becomes change1.mc_run007, which keeps the runs of
        // different changes apart.
        if (!parent.name.empty()) {
            child->name = parent.name + "." + run_name;
            child->description = parent.description + " / " + run_title;
        } else {
            child->name = run_name;
            child->description = run_title;
        }
        child->kind = voltaic::output::evMonteCarloTask;

        output(csBannerRule + "\n");
        output(csBannerBlank + "\n");
        output((boost::format("#   Running Monte Carlo Run #%d\n") % n).str());
        output(csBannerBlank + "\n");
        output(csBannerRule + "\n");
        output("\n");
        ev::nsMonteCarloRunBegin.fire(parent.id, child->id, n);
        ev::nsMonteCarloRunInputs.fire(child->id, n, static_cast<monte_carlo_run const*>(&record));
        // A failing run does not end the loop unless its status asks to stop: codes 0, 5 and 7
        // merge to 40, and all three runs execute.
        simulation_impl::task_controller::merge(merged, child->run());
        ev::nsMonteCarloRunEnd.fire(child->id);
        // Tested after the end event, so a run that stops the sequence is still closed for the
        // subscribers.
        if (merged.stop)
            break;
    }
    if (child_mode)
        ev::nsMonteCarloChildEnd.fire(parent.id);
    else
        ev::nsMonteCarloEnd.fire(parent.id);
    return merged;
}

} // namespace voltaic::actions
