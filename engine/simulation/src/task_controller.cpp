/*
 * Runs the job's base task and then its selected changes in ascending order, folding their results
 * into one run_status. The tasks are run directly, or handed to monte_carlo when it has runs to
 * make. Changes resolve against the base's scopes, so with a selection the base is still built and
 * resolved, though not run. A task is populated before it runs, which gives it its name, kind,
 * flags and, for a change, its circuit. A result with stop set ends the sequence.
 */
#include "voltaic/simulation/simulation_impl/task_controller.h"

#include "voltaic/output/events.h"
#include "voltaic/simulation/simulation.h"
#include "voltaic/simulation/simulation_impl/task.h"

#include "osprey/mem_info.h"

#include <boost/format.hpp>

#include <memory>

namespace voltaic::simulation_impl {

namespace {

std::string const csBannerRule(79, '#');
// One mark and 78 blanks give 79 characters, the width of the rule.
std::string const csBannerBlank = "#" + std::string(78, ' ');

std::uint32_t constexpr csTopFlags =
    task::evCheck | task::evExpand | task::evSetup | task::evAnalyses;

// Gives the number of decimal digits as text, ready to be a format width: 250 gives "3".
std::string digits(std::uint64_t count) {
    return std::to_string(std::to_string(count).size());
}

} // namespace

task_controller::task_controller(simulation& sim) : monte_carlo(sim), sim_(sim) {}

task_controller::~task_controller() = default;

void task_controller::clear() {
    monte_carlo.clear();
}

// The first failure keeps its code and a second one of any kind turns it into 40: 0 then 24 gives
// 24, and another 24 gives 40. The two flags stay set once set.
void task_controller::merge(run_status& s, run_status const& r) {
    if (r.code != 0)
        s.code = s.code == 0 ? r.code : 40;
    s.output_written = s.output_written || r.output_written;
    s.stop = s.stop || r.stop;
}

// Pads to the width of the highest number, so names sort in numeric order: number 3 of 12 gives
// "change03".
std::string task_controller::change_name(std::uint64_t count, std::uint64_t number) {
    return (boost::format("change%|0" + digits(count) + "d|") % number).str();
}

// An empty selection means that all changes run.
bool task_controller::selected(std::uint64_t number) const {
    return sim_.selected_changes.empty() || sim_.selected_changes.count(number) != 0;
}

// Searches downwards, so with 5 changes and a selection of 2 and 4 it returns 4. Changes count
// from 1, which leaves 0 free to mean that none will run.
std::uint64_t task_controller::last_selected_change() const {
    for (std::uint64_t k = sim_.changes.count; k >= 1; --k)
        if (selected(k))
            return k;
    return 0;
}

run_status task_controller::run() {
    return monte_carlo.num_runs != 0 ? run_monte_carlo() : run_main_with_changes();
}

run_status task_controller::run_monte_carlo() {
    run_status s = monte_carlo.setup_runs();
    if (s.stop)
        return s;
    if (!sim_.selected_changes.empty()) {
        // The base does not run; its scopes, with run 1 applied, are what the changes resolve
        // against.
        task base(sim_.id, sim_);
        populate_main_task(base);
        monte_carlo.populate_main_task(base);
        // A failed resolve is only recorded; the changes below still run, and a failure among them
        // makes the code 40.
        if (!base.resolve_scopes())
            s.code = 24;
    } else {
        // The braces destroy the base task before the first change task is built.
        task base(sim_.id, sim_);
        populate_main_task(base);
        merge(s, monte_carlo.run(base));
    }
    if (s.stop)
        return s;
    for (std::uint64_t k = 1; k <= sim_.changes.count; ++k) {
        auto t = std::make_unique<task>(sim_.id, sim_);
        if (!selected(k))
            continue;
        populate_change_task(*t, k - 1);
        // The event reads fields that populate_change_task sets, so it has to follow it. The end
        // event comes before the stop test, so a stopping change still gets its end.
        output::events::nsTaskBegin.fire(t->id, t->name, t->kind, t->description);
        merge(s, monte_carlo.run(*t));
        output::events::nsTaskEnd.fire(t->id);
        if (s.stop)
            break;
    }
    return s;
}

run_status task_controller::run_main_with_changes() {
    run_status s;
    if (!sim_.selected_changes.empty()) {
        // The base does not run, but its scopes are what the changes resolve against.
        task base(sim_.id, sim_);
        if (!base.resolve_scopes())
            s.code = 24;
    } else {
        merge(s, run_main_task());
    }
    if (s.stop)
        return s;
    std::uint64_t const last = last_selected_change();
    for (std::uint64_t k = 1; k <= sim_.changes.count; ++k) {
        auto t = std::make_unique<task>(sim_.id, sim_);
        if (!selected(k))
            continue;
        // Only the last task to run may leave its circuit for the process exit; an earlier one
        // would hold its memory while later changes run. It must be set before run_change, as the
        // expansion reads it.
        t->circuit_left_to_exit = sim_.process_ends_after_run && k == last;
        merge(s, run_change(*t, k - 1));
        if (s.stop)
            break;
    }
    return s;
}

run_status task_controller::run_main_task() {
    task t(sim_.id, sim_);
    populate_main_task(t);
    // The base comes last only if no change follows it.
    t.circuit_left_to_exit = sim_.process_ends_after_run && last_selected_change() == 0;
    return t.run();
}

run_status task_controller::run_change(task& t, std::uint64_t index) {
    populate_change_task(t, index);
    return t.run();
}

// With 12 changes the base is named "change00", in line with the others; without changes it is
// "base".
void task_controller::populate_main_task(task& t) const {
    t.name = sim_.changes.count > 0 ? change_name(sim_.changes.count, 0) : "base";
    t.description = "Base level netlist";
    t.kind = output::evBaseTask;
    t.flags = csTopFlags;
}

// The index counts from 0 while names and banner count from 1, so index 2 is change 3. The task
// keeps only the address of the change, which must outlive it.
void task_controller::populate_change_task(task& t, std::uint64_t index) const {
    std::uint64_t const k = index + 1;
    granite::circuit::hierarchical& change = sim_.hco.get_change(index);
    t.hco = &change;
    t.change_index = index;
    t.name = change_name(sim_.changes.count, k);
    t.description =
        (boost::format("Change #%|0" + digits(sim_.changes.count) + "d| against the base run") % k)
            .str();
    t.kind = output::evChangeTask;
    t.flags = csTopFlags;

    output(csBannerRule + "\n");
    output(csBannerBlank + "\n");
    if (!change.title.empty())
        output((boost::format("#   Running change : %d : %s\n") % k % change.title).str());
    else
        output((boost::format("#   Running change : %d\n") % k).str());
    output(csBannerBlank + "\n");
    output(csBannerRule + "\n");
    output("\n");
}

void task_controller::output(std::string const& text) const {
    sim_.stdout_string.output(text);
}

// Covers the members held inside the controller, not heap memory they own.
void task_controller::extract_mem_usage(osprey::mem_info& node) const {
    node.add_size(sizeof(*this));
}

} // namespace voltaic::simulation_impl
