// The analyses of a task: created and checked from the job's statements, run in job order,
// and moved between tasks by the analyses that run child tasks.
#include "voltaic/simulation/simulation_impl/task.h"

#include "voltaic/analyses/analysis.h"
#include "voltaic/simulation/actions/analyses.h"
#include "voltaic/simulation/simulation.h"
#include "voltaic/simulation/simulation_impl/analysis.h"

#include "osprey/alf.h"
#include "osprey/exception/signal_stack.h"
#include "osprey/mem_info.h"
#include "osprey/options.h"
#include "osprey/os/stats.h"

#include <granite/circuit/hierarchical/hierarchical.h>

#include <vector>

namespace voltaic::simulation_impl {

namespace {

// Either of two states ends the job's analyses; run_analyses tests them once before run() and
// again after a run that failed.
bool stopped(std::int32_t run_state) {
    return run_state == 2 || run_state == 3;
}

// Polled between analyses, after end_analysis(), so an analysis that was under way when the signal
// came is still ended first.
bool stop_requested() {
    return osprey::exception::seen_signals(
        {2, 15, osprey::exception::csSignalStop1, osprey::exception::csSignalStop2});
}

} // namespace

void task::delete_analyses() {
    // The map owns its analyses through plain pointers. Clearing it after the deletes leaves no
    // dangling entry, and a second call does nothing.
    for (auto& entry : analyses)
        delete entry.second;
    analyses.clear();
}

// Turns each statement into an analysis in the map and checks it. A bad statement is reported and
// skipped rather than ending the loop, so one pass reports the errors of all statements; a single
// failure makes the result false.
bool task::check() {
    output("Checking Analyses\n");
    output("-----------------\n");
    bool ok = true;
    bool other_than_op_or_tran = false;
    actions::analyses& table = sim.analyses;
    for (simulation_impl::analysis& statement : table.records) {
        // Each task resolves the job's statements against its own circuit.
        statement.set_parent_scope(hco->global_scope);
        if (!statement.resolve_expressions()) {
            sim.error.do_named_packet("ANAL-9", statement.name);
            ok = false;
            continue;
        }
        // Until add_full_analysis accepts it, the new analysis belongs to this loop.
        voltaic::analysis::analysis* a = table.create_analysis(statement, *this, sim);
        if (a == nullptr) {
            sim.error.do_named_packet("ANAL-7", std::string("creating"), statement.name);
            ok = false;
            continue;
        }
        // The key is the name of the analysis, and the first holder keeps it. If two statements
        // both yield "tran1", the second is not stored, so it is deleted here and reported as
        // ANAL-12.
        if (!add_full_analysis(a)) {
            delete a;
            sim.error.do_named_packet("ANAL-12", statement.name);
            ok = false;
            continue;
        }
        // An analysis that fails its check stays in the map, which still owns it, and its kind
        // still counts below.
        if (!a->check()) {
            sim.error.do_named_packet("ANAL-7", std::string("checking"), statement.name);
            ok = false;
        }
        if (a->kind != anal_id::evOp && a->kind != anal_id::evTran)
            other_than_op_or_tran = true;
    }
    // The preprocessing's fixed-bias check only serves the operating point and the transient.
    if (!table.records.empty() && other_than_op_or_tran)
        osprey::options::instance().set_option_as<std::int32_t>("fixed_biased_dev", 0);
    // Reached with no statements at all, but also when each one was rejected above, so ANAL-6 can
    // follow other errors.
    if (analyses.empty()) {
        sim.error.do_named_packet("ANAL-6");
        ok = false;
    }
    output("done\n");
    output("\n");
    return ok;
}

// On false the map is unchanged and the caller still owns the analysis; on true delete_analyses
// will free it.
bool task::add_full_analysis(std::string const& key, voltaic::analysis::analysis* a) {
    return analyses.emplace(key, a).second;
}

bool task::add_full_analysis(voltaic::analysis::analysis* a) {
    return add_full_analysis(a->name, a);
}

// Uses find, since operator[] would add a null entry for an unknown key; run_analyses relies on
// the null result to skip a name.
voltaic::analysis::analysis* task::get_analysis(std::string const& key) const {
    auto const found = analyses.find(key);
    return found == analyses.end() ? nullptr : found->second;
}

// Erases the entries without deleting the analyses, so another owner must have taken them before
// this call.
void task::remove_small_signal_analyses() {
    // The keys are gathered first because erasing inside the loop over the map would invalidate
    // its iterator.
    std::vector<std::string> moved;
    for (auto const& [key, a] : analyses)
        if (a != nullptr && a->is_small_signal())
            moved.push_back(key);
    for (std::string const& key : moved)
        analyses.erase(key);
}

void task::set_dc_op_result(solver::results const& r) {
    for (auto const& entry : analyses)
        entry.second->set_dc_op_result(r);
}

void task::set_tpunch_point(double t) {
    for (auto const& entry : analyses)
        entry.second->set_tpunch_point(t);
}

// Grows a bracketed list in the usage entry: a missing entry reads as "0" and becomes "[a]", and a
// second value makes it "[a;b]". An existing text of two or more characters must end in its
// bracket, as the last character is cut off.
void task::modify_alf_string(std::string const& key, std::string const& value) {
    osprey::alf& usage = osprey::alf::instance("__MAIN__");
    auto const found = usage.entries.find(key);
    std::string current = found == usage.entries.end() ? "0" : found->second;
    if (current.size() < 2)
        current = "[" + value + "]";
    else
        current = current.substr(0, current.size() - 1) + ";" + value + "]";
    usage.set_entry(key, current);
}

// Makes two passes in the order of the job's identifiers, not that of the map: first the
// interactions of all analyses, then the runs. A failure without a stopped state records 24 and
// the next analysis still runs.
run_status task::run_analyses() {
    run_status s;
    std::vector<std::string> const& order = sim.analyses.identifiers;
    // The transient moves its small-signal analyses into a punch-point task here, so they
    // are gone from the map before the second pass.
    for (std::string const& key : order)
        if (voltaic::analysis::analysis* a = get_analysis(key))
            a->process_interactions();

    for (std::string const& key : order) {
        voltaic::analysis::analysis* a = get_analysis(key);
        if (a == nullptr)
            continue;
        // The same string finds the profile again after the run, so it is built once, before the
        // analysis can change its output.
        std::string const profile_name =
            std::to_string(a->output.serial) + ":" + a->output.name + ":" + a->output.title;
        if (profile_analyses) {
            osprey::os::stat_profile& p = osprey::os::stats::instance().get_profile(profile_name);
            p.start_timer();
            p.report = 0;
        }
        // Output earlier analyses wrote is still finished by the caller.
        if (!a->prepare_run())
            return {24, s.output_written, false};
        // A child task leaves the usage entry alone, so its analyses are not added to the list.
        if (!child)
            modify_alf_string("analysis", a->get_alf_analysis_settings_string());
        // Preparation can succeed and still leave the analysis stopped. Its exit code then becomes
        // the result, and neither run() nor end_analysis() is called.
        if (stopped(a->status.state)) {
            s.code = a->exit_code;
            break;
        }
        auto const [succeeded, written] = a->run();
        // Once one analysis has written output, a later one that writes none does not reset this.
        s.output_written = s.output_written || written;
        if (profile_analyses) {
            osprey::os::stats& st = osprey::os::stats::instance();
            if (osprey::os::stat_profile* p = st.find_profile(profile_name))
                p->stop_timer();
            if (!quiet())
                st.output_time_summary(profile_name);
        }
        if (!succeeded) {
            // A stopped analysis ends the loop with its own exit code, which replaces a 24 left by
            // an earlier failure.
            if (stopped(a->status.state)) {
                s.code = a->exit_code;
                break;
            }
            s.code = 24;
        }
        a->end_analysis();
        if (stop_requested())
            break;
    }
    // The breaks above lead here too; only a failed prepare_run() returns without the report.
    print_memory_report("After Analyses");
    return s;
}

void task::print_memory_report(std::string const& label) const {
    if (!is_top_task())
        return;
    if (osprey::options::instance().get_option_as<std::int32_t>("cml::memory") <= 0)
        return;
    osprey::mem_info node("task");
    extract_mem_usage(node);
    sim.print_memory_report(node, label);
}

// The size of an analysis goes two levels down, under its key twice, while the cost of its map
// entry is charged to the task's own node.
void task::get_nested_task_mem_usage(osprey::mem_info& node) const {
    for (auto const& [key, a] : analyses) {
        osprey::mem_info& own = node.get_member(key).get_member(key);
        own.add_size(a->get_self_size());
        a->get_analysis_size(own);
        // Here sizeof(a) is the size of the pointer; the object itself was counted through
        // get_self_size().
        node.add_size(key.capacity() + sizeof(a));
    }
    if (owned_change != nullptr)
        owned_change->extract_mem_usage(node.get_member("change"));
    node.add_size(name.capacity() + description.capacity() + sizeof(task));
}

} // namespace voltaic::simulation_impl
