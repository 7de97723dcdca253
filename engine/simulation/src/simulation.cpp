/*
 * Runs one simulation job from the queued netlists to an exit code, and gives callers look-ups,
 * parameter setters, clearing and memory reports on the job's data. The run method wraps
 * execute_flow, which parses, hands the circuit to the task controller through run_tasks and
 * finishes the output. Phases are timed by named profiles in the process-wide statistics object,
 * which run reads for the summary and then shuts down. The setters change entries of the circuit
 * database in place, so later readers of that database see the new values.
 */
#include "voltaic/simulation/simulation.h"

#include "phase_profile.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/output/events.h"
#include "voltaic/signal_measures/signal_frame.h"

#include "osprey/exception/signal_stack.h"
#include "osprey/mem_info.h"
#include "osprey/os/stats.h"

#include <granite/circuit/hierarchical/model.h>
#include <granite/circuit/hierarchical/paramset.h>
#include <granite/params/expression.h>
#include <granite/params/scope.h>

#include <cctype>
#include <iostream>
#include <locale>

namespace voltaic {

namespace {

// The interrupt, terminate and framework stop signals, and the exit code they end a run with.
osprey::exception::os_signal_group const csStopSignals{2, 15, osprey::exception::csSignalStop1,
                                                       osprey::exception::csSignalStop2};
// The tasks return the same number as a literal when a phase is interrupted, so both must change
// together for a job to end with one code wherever the interrupt arrives.
constexpr std::int32_t csInterrupted = 30;

// The phases whose times close every job, in this order.
char const* const csPhases[] = {"Parser", "Expansion", "Setup", "Analyses", "Output"};

// Uses the global C++ locale as it stands at the call and works char by char, so a multibyte
// character is not converted as a whole.
std::string lower(std::string text) {
    std::locale const global;
    for (char& c : text)
        c = std::tolower(c, global);
    return text;
}

// One look-up of a nested name in a table; a failing look-up counts as not found.
template <class Find> auto* find_nested(Find const& find, std::string const& name) {
    // An unknown name makes the database throw; a null instead lets the callers try a second
    // spelling. The null has the look-up's own pointer type because both returns must agree for
    // the deduced return type.
    try {
        return find(name);
    } catch (std::exception const&) {
        return decltype(find(name)){nullptr};
    }
}

} // namespace

// The controller receives the simulation while it is still being built, so its constructor must
// not use members initialised later. The id created here is the parent by which task::is_top_task
// recognises a top task.
simulation::simulation() : controller(*this), id(osprey::id_server::instance().create_id()) {
    // The measure kinds of the rooms above the factory, before any statement becomes a measure.
    voltaic::output::register_signal_measures();
}

simulation::~simulation() = default;

void simulation::init() {
    sim_interface.allocate_clients();
}

// The summary is printed whatever code execute_flow returns, so a failed parse (21) or an
// interrupt (30) still shows its warnings and phase times.
std::int32_t simulation::run() {
    sim_interface.allocate_clients();
    osprey::os::stats::instance();
    std::int32_t const code = execute_flow();
    stdout_string.output("Job Summary\n");
    stdout_string.output("-----------\n");
    warn_summary.output();
    osprey::os::stats& st = osprey::os::stats::instance();
    for (char const* phase : csPhases)
        st.output_time_summary(phase);
    // This comes last because the summaries above read the profiles; st refers to the instance
    // being shut down and must not be used afterwards.
    osprey::os::stats::shutdown();
    return code;
}

// Each early return leaves out the later phases: 21 for a failed parse, 30 for a stop signal;
// otherwise the code comes from the task controller's status. A stop is tested in two ways, since
// the parser's check throws while a signal not met by that check only leaves a request behind.
std::int32_t simulation::execute_flow() {
    osprey::os::stats& st = osprey::os::stats::instance();
    if (verbose)
        glStdoutStr.output("Running parser...\n");
    simulation_impl::start_phase_profile("Parser");
    bool parsed = false;
    try {
        parsed = parse_netlists();
    } catch (osprey::exception::os_signal const& stop) {
        // The parse's stop check: an interrupt ends the job between statements.
        if (!stop.get_group().has_signals(csStopSignals))
            throw;
        // The return below bypasses the normal stop, so the profile is stopped here before the job
        // summary reads it.
        simulation_impl::stop_phase_profile("Parser");
        return csInterrupted;
    }
    simulation_impl::stop_phase_profile("Parser");
    if (!parsed)
        return 21;
    // An interrupt during the parse ends the job here, before expansion.
    if (osprey::exception::stop_requested())
        return csInterrupted;

    simulation_impl::run_status const status = run_tasks();
    if (status.output_written) {
        stdout_string.output("Finishing output\n");
        stdout_string.output("----------------\n");
        if (verbose)
            glStdoutStr.output("Finishing output...\n");
        simulation_impl::start_phase_profile("Output");
        sim_interface.save_final_output(id);
        output::events::nsFinishOutput.fire(id);
        st.stop_stats("Output");
        stdout_string.output("done\n");
        stdout_string.output("\n");
    }
    return static_cast<std::int32_t>(status.code);
}

// Listeners hear the begin event before the output is initialised, and the end event before
// execute_flow starts to save the final output.
simulation_impl::run_status simulation::run_tasks() {
    output::events::nsSimBegin.fire(id);
    sim_interface.init_output(id);
    simulation_impl::run_status const status = controller.run();
    output::events::nsSimEnd.fire(id);
    return status;
}

// The mode picks one of three parts, and clear_all takes them all in the order netlist, output,
// actions. A value outside the enumeration's range, such as one cast from an integer, changes
// nothing.
void simulation::clear(et_clear_mode mode) {
    if (mode < clear_all || mode > clear_actions)
        return;
    if (mode == clear_all || mode == clear_netlist) {
        parser.clear();
        hco.clear();
        options_snapshot.restore_defaults();
    }
    if (mode == clear_all || mode == clear_output) {
        output_controller.clear();
        assertions.clear();
    }
    if (mode == clear_all || mode == clear_actions) {
        // The list's destruction destroys every scope it holds.
        subtols.statements.clear();
        analyses.clear();
        changes.count = 0;
        controller.clear();
        selected_changes.clear();
    }
}

// Tries the name as given, then in lower case: "NCH" is looked up as "NCH" and, if that fails, as
// "nch". An exact match therefore wins. Null means that neither spelling exists or that the entry
// found is not of the actual kind; in the second case the lowered name is not tried after an exact
// match.
granite::circuit::hierarchy::model_actual* simulation::get_model(std::string const& name) {
    auto const find = [this](std::string const& n) {
        return &hco.get_nested_model(hco.get_model_nested_name(n));
    };
    granite::circuit::hierarchy::model const* m = find_nested(find, name);
    if (m == nullptr)
        m = find_nested(find, lower(name));
    if (m == nullptr || m->kind != granite::circuit::hierarchy::model::csKindActual)
        return nullptr;
    // The table owns its entries; the look-up hands out a read view only.
    return dynamic_cast<granite::circuit::hierarchy::model_actual*>(
        const_cast<granite::circuit::hierarchy::model*>(m));
}

// Searches in the same two steps as get_model but without a test of the kind. The entry belongs to
// the database, so the pointer must not be kept across a clear of the netlist.
granite::circuit::hierarchy::paramset* simulation::get_paramset(std::string const& name) {
    auto const find = [this](std::string const& n) {
        return &hco.get_nested_paramset(hco.get_paramset_nested_name(n));
    };
    granite::circuit::hierarchy::paramset const* p = find_nested(find, name);
    if (p == nullptr)
        p = find_nested(find, lower(name));
    return const_cast<granite::circuit::hierarchy::paramset*>(p);
}

namespace {

// Shared by the setters below. False means that the model or paramset was not found and nothing
// changed; true means that the value was handed to set_param, not that a device knows the
// parameter.
template <class Item, class V> bool set_in(Item* item, std::string const& param, V const& value) {
    if (item == nullptr)
        return false;
    item->parameters.set_param(param, value, false);
    return true;
}

} // namespace

bool simulation::set_model_param(std::string const& model, std::string const& param,
                                 std::int32_t value) {
    return set_in(get_model(model), param, static_cast<int>(value));
}
bool simulation::set_model_param(std::string const& model, std::string const& param, double value) {
    return set_in(get_model(model), param, value);
}
bool simulation::set_model_param(std::string const& model, std::string const& param,
                                 std::string const& value) {
    return set_in(get_model(model), param, value);
}
bool simulation::set_model_param(std::string const& model, std::string const& param,
                                 granite::expression const& value) {
    return set_in(get_model(model), param, value);
}
bool simulation::set_paramset_param(std::string const& set, std::string const& param,
                                    std::int32_t value) {
    return set_in(get_paramset(set), param, static_cast<int>(value));
}
bool simulation::set_paramset_param(std::string const& set, std::string const& param,
                                    double value) {
    return set_in(get_paramset(set), param, value);
}
bool simulation::set_paramset_param(std::string const& set, std::string const& param,
                                    std::string const& value) {
    return set_in(get_paramset(set), param, value);
}
bool simulation::set_paramset_param(std::string const& set, std::string const& param,
                                    granite::expression const& value) {
    return set_in(get_paramset(set), param, value);
}

void simulation::extract_mem_usage(osprey::mem_info& node) const {
    output_controller.extract_mem_usage(node.get_member("output controller"));
    assertions.extract_mem_usage(node.get_member("assertions"));
    node.get_member("subtols").add_size(subtols.get_mem_usage());
    node.get_member("analyses").add_size(analyses.get_mem_usage());
    node.get_member("changes").add_size(sizeof(std::uint64_t));
    controller.extract_mem_usage(node.get_member("task controller"));
    node.get_member("sim_interface").add_size(sim_interface.get_mem_usage());
    hco.extract_mem_usage(node.get_member("HCO"));
    options_snapshot.get_mem_usage(node.get_member("options"));
    node.get_member("parser task").add_size(parser.get_mem_usage());
    node.add_size(sizeof(*this) + selected_changes.size() * sizeof(std::uint64_t));
}

namespace {

// The output plug-ins that report their memory, with the events that ask them.
struct plugin_report {
    char const* child;
    output::event<osprey::mem_info*> const* event;
};
plugin_report const csPluginReports[] = {
    {"punch_output", &output::events::nsPunchMemUsage},
    {"resdb_output", &output::events::nsResdbMemUsage},
    {"report_output", &output::events::nsReportMemUsage},
    {"param_output", &output::events::nsParamMemUsage},
    {"ascii_output", &output::events::nsAsciiMemUsage},
    {"assert_output", &output::events::nsAssertMemUsage},
    {"vavo_output", &output::events::nsVavoMemUsage},
};

} // namespace

void simulation::print_memory_report(std::string const& title) const {
    print_report(nullptr, title);
}

void simulation::print_memory_report(osprey::mem_info const& extra,
                                     std::string const& title) const {
    print_report(&extra, title);
}

// The option serves as switch and as level: below 1 nothing is gathered or printed, and from 1 up
// it is passed on to the report generator.
void simulation::print_report(osprey::mem_info const* extra, std::string const& title) const {
    auto const level = osprey::options::instance().get_option_as<std::int32_t>("cml::memory");
    if (level < 1)
        return;
    osprey::mem_info report("voltaic");
    extract_mem_usage(report.get_member("simulation"));
    for (plugin_report const& p : csPluginReports) {
        // The form with a task's memory leaves out the waveform-summary plug-in.
        if (extra != nullptr && std::string(p.child) == "vavo_output")
            continue;
        osprey::mem_info* child = &report.get_member(p.child);
        // The event carries a pointer so that a listening plug-in can write into this report. The
        // report dies when the function returns, so a listener must not keep the pointer.
        p.event->fire(child);
    }
    if (extra != nullptr && report.find_member(extra->get_name()) == nullptr)
        report.get_member(extra->get_name()) = *extra;
    std::cout << "Memory Report (incomplete): " << title << "\n";
    report.generate_report(std::cout, level);
    std::cout << "\n";
}

} // namespace voltaic
