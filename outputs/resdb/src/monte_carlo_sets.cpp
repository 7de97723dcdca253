// Monte Carlo results: one "Monte Carlo" set per Monte Carlo analysis listing its runs, and in
// it one set per run with the values drawn for the run and the run's output measures.
#include "voltaic/resdb/resdb_output.h"

#include "resdb_output_impl.h"

#include <voltaic/measures/measure.h>
#include <voltaic/simulation/actions/monte_carlo.h>

#include <resdbapi/set.h>

#include <osprey/info.h>

namespace voltaic::plugin::output {

using namespace resdb_detail;
using voltaic::output::output_id;
namespace names = resdbapi::names;
namespace props = resdbapi::names::properties;
namespace members = resdbapi::names::members;

namespace {

// The same text names a run in the list written by monte_carlo_register_run and identifies its set
// in monte_carlo_run_begin, so a listed name leads to the set of that run. Changing it in one
// place only would break this link.
std::string run_set_name(std::uint64_t run) {
    return s(names::sets::monte_carlo_run_prefix) + std::to_string(run);
}

// Integer members are 32 bits: a run number keeps its low 32 bits.
int run_index(std::uint64_t run) {
    // Run 4294967297 becomes 1, and run 3000000000 becomes -1294967296 where int has 32 bits.
    return static_cast<int>(static_cast<std::uint32_t>(run));
}

} // namespace

void resdb_output::monte_carlo_begin(osprey::id mc) {
    // This has to come first: it enters the set in the map. Without it, the lookup on the next
    // line would insert a null pointer and dereference it.
    monte_carlo_child_begin(mc);
    resdbapi::set& set = *monte_carlo_sets[mc];
    set.tool = osprey::info::instance().get_program_name();
    set.type = s(names::types::monte_carlo);
    set.set_property(s(props::description), s(names::texts::monte_carlo_description));
    set.create_structure(s(names::structures::run_index)).add_int_member(s(members::run_index));
    set.sweep_structure = s(names::structures::run_index);
    set.create_structure(s(names::structures::set_name)).add_string_member(s(members::set_name));
    set.dirty = true;
}

// Makes and registers the set without structures or type, which monte_carlo_begin adds. The set
// goes below the task's own set if there is one, else below the set of its parent task, else
// directly into the repository.
void resdb_output::monte_carlo_child_begin(osprey::id mc) {
    resdbapi::set_container* parent = &repository;
    if (auto const t = task_sets.find(mc); t != task_sets.end()) {
        parent = t->second;
    } else if (mc.has_parent()) {
        if (auto const p = task_sets.find(mc.get_parent_id()); p != task_sets.end())
            parent = p->second;
    }
    // The task name serves as the id, while the name set on the next line is the same for all
    // these sets.
    resdbapi::set& set = parent->create_set(mc.get_name());
    set.name = s(names::sets::monte_carlo_name);
    set.dirty = true;
    monte_carlo_sets[mc] = &set;
    // The conversion reads this flag to decide whether a visualisation file limited to Monte Carlo
    // is written. It is not cleared when the analysis ends, since the conversion may come later.
    monte_carlo_seen = true;
}

void resdb_output::monte_carlo_register_run(osprey::id mc, std::uint64_t run) {
    auto const it = monte_carlo_sets.find(mc);
    if (it == monte_carlo_sets.end()) {
        warn_once(nullptr, "monte_carlo_register_run of " + mc.get_name(), "");
        return;
    }
    resdbapi::set& set = *it->second;
    resdbapi::structure index = set.create_structure_container(s(names::structures::run_index));
    resdbapi::structure name = set.create_structure_container(s(names::structures::set_name));
    // A set made by monte_carlo_child_begin alone was given no structures there. The test keeps
    // position 0 from being written in an empty container.
    if (index.size() == 0 || name.size() == 0) {
        warn_once(nullptr, "monte_carlo_register_run in a set without its structures", "");
        return;
    }
    index.set_value<int>(0, run_index(run));
    name.set_value(0, run_set_name(run));
    resdbapi::result& result =
        set.create_result(s(names::results::set_name), s(names::structures::set_name));
    resdbapi::result_point point;
    point.sweep = index;
    point.values.emplace(result.get_id(), name);
    set.add_result_point(point);
}

// Opens the set of one run inside the Monte Carlo set, which must still be registered. From here
// on the run is known by its task, so the later calls for inputs, outputs and end do not need the
// Monte Carlo id.
void resdb_output::monte_carlo_run_begin(osprey::id mc, osprey::id run_task, std::uint64_t run) {
    auto const it = monte_carlo_sets.find(mc);
    if (it == monte_carlo_sets.end()) {
        warn_once(nullptr, "monte_carlo_run_begin of " + mc.get_name(), "");
        return;
    }
    std::string const name = run_set_name(run);
    resdbapi::set& set = it->second->create_set(name);
    set.name = name;
    set.tool = osprey::info::instance().get_program_name();
    set.type = s(names::types::monte_carlo_run);
    set.set_property(s(props::description), s(names::texts::monte_carlo_run_description));
    set.create_structure(s(names::structures::run_index)).add_int_member(s(members::run_index));
    set.create_structure(s(names::structures::input)).add_double_member(s(members::input));
    set.create_structure(s(names::structures::output)).add_double_member(s(members::output));
    set.sweep_structure = s(names::structures::run_index);
    set.dirty = true;
    monte_carlo_run_sets[run_task] = &set;
}

void resdb_output::monte_carlo_run_inputs(osprey::id run_task, std::uint64_t run,
                                          voltaic::actions::monte_carlo_run const& inputs) {
    auto const it = monte_carlo_run_sets.find(run_task);
    if (it == monte_carlo_run_sets.end()) {
        warn_once(nullptr, "monte_carlo_run_inputs of " + run_task.get_name(), "");
        return;
    }
    resdbapi::set& set = *it->second;
    // One point collects the whole run: the drawn values enter here, the measures in
    // monte_carlo_run_output, and monte_carlo_run_end writes it. The reference is to the entry in
    // the map, so changes to it are kept between the calls.
    resdbapi::result_point& point = monte_carlo_run_points[run_task];
    point.sweep = set.create_structure_container(s(names::structures::run_index));
    if (point.sweep.size() > 0)
        point.sweep.set_value<int>(0, run_index(run));
    resdbapi::structure value = set.create_structure_container(s(names::structures::input));
    if (value.size() == 0)
        return;
    auto add = [&](voltaic::actions::monte_carlo_run::values const& map, std::string_view type) {
        for (auto const& [name, drawn] : map) {
            resdbapi::result& r = set.create_result(name, s(names::structures::input));
            r.set_property(s(props::role), s(names::texts::role_input));
            r.set_property(s(props::input_type), s(type));
            value.set_value<double>(0, drawn);
            // Assigning instead of emplacing lets a later value for the same result id replace the
            // earlier one. The buffer is reused for each drawn value.
            point.values.insert_or_assign(r.get_id(), value);
        }
    };
    add(inputs.mismatch, names::texts::input_mismatch);
    add(inputs.snd, names::texts::input_snd);
    add(inputs.user, names::texts::input_user);
}

void resdb_output::monte_carlo_run_output(osprey::id run_task, output_id const& oid,
                                          voltaic::output::measure_result const& r) {
    auto const it = monte_carlo_run_sets.find(run_task);
    // An output for a task without an open run set is dropped silently, whereas the other calls
    // for a run send a warning.
    if (it == monte_carlo_run_sets.end())
        return;
    resdbapi::set& set = *it->second;
    // Only the first real value is kept for a run, and this test guards the front() below. A
    // purely complex result therefore ends here with a warning.
    if (r.values.empty()) {
        warn_once(nullptr, "run output " + r.name + " without a real value", "");
        return;
    }
    // The title in front keeps measures of the same name apart when they come from analyses with
    // different titles.
    resdbapi::result& result =
        set.create_result(oid.title + ": " + r.name, s(names::structures::output));
    result.set_property(s(props::role), s(names::texts::role_output));
    resdbapi::structure value = set.create_structure_container(s(names::structures::output));
    if (value.size() == 0)
        return;
    value.set_value<double>(0, r.values.front());
    monte_carlo_run_points[run_task].values.insert_or_assign(result.get_id(), value);
}

void resdb_output::monte_carlo_run_end(osprey::id run_task) {
    auto const it = monte_carlo_run_sets.find(run_task);
    if (it == monte_carlo_run_sets.end()) {
        warn_once(nullptr, "monte_carlo_run_end of " + run_task.get_name(), "");
        return;
    }
    auto const point = monte_carlo_run_points.find(run_task);
    // A run that collected neither inputs nor outputs has no entry; its set is then finished
    // without a point.
    if (point != monte_carlo_run_points.end())
        it->second->add_result_point(point->second);
    it->second->finish();
    // Both entries go, so that a later run under the same task starts with an empty point. The
    // iterator is not used after this line.
    monte_carlo_run_sets.erase(it);
    monte_carlo_run_points.erase(run_task);
}

void resdb_output::monte_carlo_end(osprey::id mc) {
    auto const it = monte_carlo_sets.find(mc);
    if (it == monte_carlo_sets.end()) {
        warn_once(nullptr, "monte_carlo_end of " + mc.get_name(), "");
        return;
    }
    // The set is finished before its entry is dropped, because the map holds the only pointer used
    // here to reach it. Runs registered after this call get a warning.
    it->second->finish();
    monte_carlo_sets.erase(it);
    monte_carlo_run_points.erase(mc);
}

// Only forgets the entries and does not call finish. Erasing a key that is not there does nothing,
// so no check is needed.
void resdb_output::monte_carlo_child_end(osprey::id mc) {
    monte_carlo_sets.erase(mc);
    monte_carlo_run_points.erase(mc);
}

} // namespace voltaic::plugin::output
