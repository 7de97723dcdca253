/*
 * Keeps the output requests by analysis name and title and turns them into one collection per task
 * and output id. register_analysis hands out the id and merges the requests made so far into its
 * collection, so a request made later does not reach it. start_analysis extracts the outputs from
 * the task's circuit, fires the begin event and lists the devices with extractors; stop_analysis
 * finalises those devices and the measures, then ends the output. Failures gather in the
 * controller's status, and one recorded earlier also keeps a later analysis output from starting.
 */
#include "voltaic/output_control/controller.h"

#include "voltaic/assertions/report.h"
#include "voltaic/output/device_extractor.h"
#include "voltaic/output/events.h"
#include "voltaic/output/exceptions.h"
#include "voltaic/output_control/device_extraction.h"

#include "voltaic/output/output_failure.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/devices/device.h>
#include <voltaic/devices/output_visitors.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/flattened.h>

#include <osprey/mem_info.h>
#include <osprey/options.h>
#include <osprey/plugin_manager.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace voltaic::output {

namespace {

constexpr std::uint64_t csEntryBytes = 48;

// A lookup that also inserts: asking for an unknown task grows the map by a null entry, which
// stays until end_task, end_last_task or clear removes it. Callers must therefore test the pointer
// they get.
template <class M> typename M::mapped_type entry_of(M& map, osprey::id const& run) {
    return map.try_emplace(run, nullptr).first->second; // a task without one gets a null entry
}

bool option_set(char const* name) {
    return osprey::options::instance().get_option_as<bool>(name);
}

// Where the listing of the active assertions goes; empty: nowhere.
std::string active_listing_path() {
    return osprey::options::instance().get_option_as<std::string>("cml::asserts_path");
}

// Whether anybody takes operating-point device values: without a listener the analysis builds
// no operating-point extractor (one per device, with an entry per parameter) and sends no
// header entry for them.
bool op_device_values_wanted() {
    for (op_point_events const* kind :
         {&events::nsInit, &events::nsFinal, &events::nsForce, &events::nsTpunch}) {
        if (kind->device_values.has_subscribers()) {
            return true;
        }
    }
    return false;
}

// Whether anybody takes operating-point node values or the operating-point header: without
// a listener the analysis keeps no record per circuit node.
bool op_node_values_wanted() {
    if (events::nsOpPointHeaders.has_subscribers()) {
        return true;
    }
    for (op_point_events const* kind :
         {&events::nsInit, &events::nsFinal, &events::nsForce, &events::nsTpunch}) {
        if (kind->node_values.has_subscribers()) {
            return true;
        }
    }
    return false;
}

} // namespace

// ---- output analyses
// -----------------------------------------------------------------------------

analysis::~analysis() {
    // The map owns its collections through raw pointers, so erasing an entry elsewhere must also
    // delete the collection.
    for (auto& [name, c] : collections) {
        delete c;
    }
}

// A repeated name gives the collection made the first time, so requests from several statements
// add up in one object. The empty name is the general collection, which fill_collection merges for
// every title.
collection* analysis::create_collection(std::string const& name) {
    auto [it, inserted] = collections.try_emplace(name, nullptr);
    if (inserted) {
        it->second = new collection();
    }
    return it->second;
}

// Unlike create_collection this never inserts: an unknown name throws invalid_collection.
collection* analysis::get_collection(std::string const& name) const {
    auto it = collections.find(name);
    if (it == collections.end()) {
        throw invalid_collection(name);
    }
    return it->second;
}

// Each entry is charged a fixed 48 bytes plus its name and pointer: with 8-byte pointers and a
// name capacity of 15 that is 48 + 15 + 8 = 71. The collections' contents go to the "collection"
// member below the given report.
void analysis::extract_mem_usage(osprey::mem_info& report) const {
    osprey::mem_info& member = report.get_member("collection");
    for (auto const& [name, c] : collections) {
        report.size += csEntryBytes + name.capacity() + sizeof(void*);
        if (c != nullptr) {
            c->extract_mem_usage(member);
        }
    }
}

// ---- the controller
// --------------------------------------------------------------------------------

controller::~controller() {
    for (auto& [name, r] : reports) {
        delete r;
    }
    for (auto& [name, a] : analyses) {
        delete a;
    }
}

// Finds or creates, as create_collection does. The controller keeps ownership, and the pointer is
// valid until clear or the destructor deletes the analysis.
analysis* controller::create_analysis(std::string const& name) {
    auto [it, inserted] = analyses.try_emplace(name, nullptr);
    if (inserted) {
        it->second = new analysis();
    }
    return it->second;
}

// Returns true when the name stands for a report of this scope afterwards. Both failures send an
// error packet and mark the controller's status, which then blocks the output in start_analysis.
bool controller::create_report(std::string const& name, granite::scope const& scope) {
    auto [it, inserted] = reports.try_emplace(name, nullptr);
    if (inserted) {
        try {
            it->second = new report(name, scope);
        } catch (invalid_report const&) {
            // Its ageing data file cannot be opened: the report would lose every row.
            reports.erase(it);
            // The path is read again only for the message, so the result of text_param does not
            // matter here.
            std::string path;
            static_cast<void>(report::text_param(scope, "age_file", path));
            voltaic::glError.do_named_packet("ASSERT-30", name, path);
            detail::fail(status);
            return false;
        }
        return true;
    }
    // Repeating the same statement is harmless and keeps the first report. The same name with a
    // different scope is a conflict, and the first report stays in place.
    if (it->second != nullptr && it->second->scope == scope) {
        return true;
    }
    voltaic::glError.do_named_packet("OUTPUT-9", name);
    detail::fail(status);
    return false;
}

// Recorded as a request on the general collection of "transient", created if needed. Like other
// requests it must come before the collection of the analysis is built.
void controller::enable_age_measures(std::string const& path) {
    create_analysis("transient")->create_collection("")->enable_age_measures(path);
}

void controller::disable_age_measures() {
    create_analysis("transient")->create_collection("")->disable_age_measures();
}

void controller::end_task(osprey::id const& task) {
    task_circuits.erase(task);
    task_scopes.erase(task);
    collections.erase(task);
}

// Ends the task as end_task does, but closes the outputs now and hands the collections to the
// caller, who decides by releasing the pointer when they are destroyed. A task without collections
// gives null.
std::shared_ptr<void> controller::end_last_task(osprey::id const& task) {
    task_circuits.erase(task);
    task_scopes.erase(task);
    auto entry = collections.extract(task);
    if (entry.empty()) {
        return nullptr;
    }
    for (auto& [oid, c] : entry.mapped()) {
        c.close_outputs();
    }
    // The shared pointer keeps the deleter of collection_map, so the caller can release it without
    // knowing the type.
    return std::make_shared<collection_map>(std::move(entry.mapped()));
}

// Ids are numbered from 0 in the order of registration, so two runs with the same name and title
// get different serials. The collection is built here, with the requests, circuit and scope known
// at this moment.
output_id controller::register_analysis(osprey::id const& run, std::string const& name,
                                        std::string const& title, anal_id::et_anal kind,
                                        granite::scope const* scope) {
    output_id const oid(next_serial++, name, title, kind);
    collection* c = get_collection(run, oid);
    c->measurements.analysis_scope = scope;
    // "ac" and "xf" get complex results and table type 1, "noise" gets table type 1 alone, and
    // other names keep what the collection was built with.
    if (name == "ac" || name == "xf") {
        c->complex_results = true;
        c->output_table_type = 1;
    } else if (name == "noise") {
        c->output_table_type = 1;
    }
    return oid;
}

// Builds the collection on the first request for this task and id, and afterwards returns the
// stored one without merging again.
collection* controller::get_collection(osprey::id const& run, output_id const& oid) const {
    collection_map& streams = collections[run];
    if (auto it = streams.find(oid); it != streams.end()) {
        return &it->second;
    }
    // Built where it stays: a collection copies every request it holds.
    auto const at = streams.try_emplace(oid, net_assertions).first;
    // A half-filled entry must not stay: the next call would find it and take it for a finished
    // collection.
    try {
        fill_collection(at->second, run, oid);
    } catch (...) {
        streams.erase(at);
        throw;
    }
    return &at->second;
}

// Gives a separate collection from the current requests without storing it under the task, so
// changes to it do not reach the one that get_collection returns.
collection controller::build_collection(osprey::id const& run, output_id const& oid) const {
    collection built(net_assertions);
    fill_collection(built, run, oid);
    return built;
}

void controller::fill_collection(collection& built, osprey::id const& run,
                                 output_id const& oid) const {
    // The requests of the name "all" (a dialect's statement that saves signals for every
    // analysis) first, then the analysis' own; each with its general collection before the one
    // of the title.
    auto merge_requests = [&](std::string const& name) {
        auto const a = analyses.find(name);
        if (a == analyses.end() || a->second == nullptr) {
            return;
        }
        auto const& requests = a->second->collections;
        if (auto all = requests.find(""); all != requests.end() && all->second != nullptr) {
            built.merge(*all->second);
        }
        // With an empty title the lookup would find the general collection again and merge it
        // twice.
        if (!oid.title.empty()) {
            if (auto titled = requests.find(oid.title);
                titled != requests.end() && titled->second != nullptr) {
                built.merge(*titled->second);
            }
        }
    };
    merge_requests(csAllAnalyses);
    // An analysis that itself carries the "all" name has had its requests merged by the line
    // above.
    if (oid.name != csAllAnalyses) {
        merge_requests(oid.name);
    }
    // The pointers are copied as they are now and may be null; a circuit entered for the task
    // later does not change them here.
    built.measurements.circuit = entry_of(task_circuits, run);
    built.measurements.task_scope = entry_of(task_scopes, run);
    for (auto const& [name, r] : reports) {
        if (r != nullptr) {
            built.create_report(name, *r);
        }
    }
}

// Appends, so the listings of successive analyses follow one another in the file. The assertion
// block is written even when it has no names, the block of age measures only when it has some.
void controller::write_active_asserts(osprey::id const& run, output_id const& oid,
                                      collection::name_set const& asserts,
                                      collection::name_set const& ages) const {
    std::string const path = active_listing_path();
    if (path.empty()) {
        return;
    }
    std::ofstream out(path, std::ios::app);
    if (!out) {
        return; // the listing is a convenience: a file that cannot be opened gets nothing
    }
    std::string const rule(79, '-');
    auto block = [&](char const* title, collection::name_set const& names) {
        out << rule << "\n"
            << title << run.get_name() << " - " << oid.to_string() << "\n"
            << rule << "\n";
        for (std::string const& name : names) {
            out << "  " << name << "\n";
        }
        out << "\n";
    };
    block(" Active Asserts for ", asserts);
    if (!ages.empty()) {
        block(" Active Age Measures for ", ages);
    }
}

// Expects the task's circuit and scope to be entered already. The order matters: plug-in,
// extraction, warnings, begin event, output start, and last the device lists, which look for the
// extractors of this output.
void controller::start_analysis(osprey::id const& run, output_id const& oid,
                                assertions const& registry) {
    collection* c = get_collection(run, oid);
    // The listing plug-in is loaded before the analysis begins, so that it sees this analysis'
    // begin event (a first transient sets its flag there), and before the outputs are
    // extracted, which ask who listens to operating-point device values.
    if (option_set("op") || option_set("dcnode") || option_set("dcnode_resist")) {
        osprey::plugin_manager& plugins = osprey::plugin_manager::instance();
        if (!plugins.is_loaded("voltaic_parameter_output")) {
            static_cast<void>(plugins.load_plugin("voltaic_parameter_output"));
        }
    }
    granite::circuit::flattened* circuit = entry_of(task_circuits, run);
    // Without a circuit only the extraction and the listing are skipped; the begin event still
    // fires if the status is good.
    if (circuit != nullptr) {
        granite::scope const* scope = entry_of(task_scopes, run);
        granite::scope const empty;
        // The names are gathered for the listing alone.
        bool const listed = !active_listing_path().empty();
        collection::name_set asserts(listed);
        collection::name_set ages(listed);
        // Set before extract_outputs, which runs on the collection with these flags. They are not
        // asked again in this method, so a listener has to subscribe before this point.
        c->op_device_outputs = op_device_values_wanted();
        c->op_node_outputs = op_node_values_wanted();
        c->extract_outputs(status, asserts, ages, circuit, scope != nullptr ? *scope : empty, run,
                           oid, registry);
        write_active_asserts(run, oid, asserts, ages);
    }
    c->report_warnings(status);
    // The status is not reset between analyses, only by clear, so a failure from create_report
    // also skips this block.
    if (!status.failed()) {
        // A dependency cycle fails the analysis output; nothing is measured.
        status += c->measurements.build_measure_dependencies();
        c->optimize();
        // Listeners hear of the analysis before its output starts; stop_analysis mirrors this by
        // stopping the output before the end event.
        events::nsAnalysisBegin.fire(run, oid);
        c->start_analysis_output(run, oid);
    }
    // Runs after a failure too, so that the lists never keep the devices of the previous analysis.
    cache_device_extractors(run, oid);
}

void controller::stop_analysis(osprey::id const& run, output_id const& oid) {
    collection* c = get_collection(run, oid);
    granite::circuit::flattened* circuit = entry_of(task_circuits, run);
    // The table's devices that made their own assertions are finalised with the others.
    if (c != nullptr) {
        // Must precede the finalisation, which only sees devices in output_devices.
        c->placed_device_asserts.hand_over(oid, output_devices);
    }
    granite::status const guarded = run_device_finalization(output_devices, last_point);
    // The finalisation merges every status that is not plain ok; only errors and worse are taken
    // over here, so a milder one does not change the controller's status.
    if (guarded.state >= granite::status::evError) {
        status += guarded;
    }
    device_assert_checks.clear();
    granite::status const finalized = c->finalize_measures(run);
    if (finalized.state >= granite::status::evError) {
        status += finalized;
    }
    // The measures are finalised before this, while the output is still running.
    c->stop_analysis_output();
    events::nsAnalysisEnd.fire(run, oid);
    // Comes last because the device finalisation above reads the extractors cached in the devices.
    if (circuit != nullptr) {
        devices::clear_device_output clear(oid);
        circuit->get_devices().parallel_foreach_group("granite::all_devices", clear);
    }
}

// Rebuilds the device lists for one output. The visitor also makes each device cache its extractor
// for this id, and the extraction loops later use that cached one without naming the output again.
void controller::cache_device_extractors(osprey::id const& run, output_id const& oid) {
    granite::circuit::flattened* circuit = entry_of(task_circuits, run);
    output_devices.clear();
    init_output_devices.clear();
    point_output_devices.clear();
    device_assert_checks.clear();
    // The lists are already empty here, so the extraction loops find nothing to do.
    if (circuit == nullptr) {
        return;
    }
    // The visitor appends to both lists without a lock, so it must not be passed to
    // parallel_foreach_group. Copies of it hold the same list pointers and fill the same lists.
    find_devices_with_output_visitor find(oid, &output_devices, &init_output_devices);
    circuit->get_devices().foreach_group("granite::all_devices", find);
    // Orders by address, which can differ from run to run; run_device_finalization therefore sorts
    // by name and statement before it reports.
    std::sort(output_devices.begin(), output_devices.end(), std::less<>());
    std::sort(init_output_devices.begin(), init_output_devices.end(), std::less<>());
    collection* c = get_collection(run, oid);
    // The visitor puts nothing into point_output_devices, so build receives that list empty. It
    // needs output_devices complete and sorted as above.
    device_assert_checks.build(output_devices, point_output_devices,
                               c != nullptr ? &c->placed_device_asserts : nullptr);
}

// The listeners do the saving and report failure through the flag; with no listener the result is
// true.
bool controller::save_output_restart(osprey::id const& run, output_id const& oid,
                                     save_restore& store) const {
    bool ok = true;
    save_restore* target = &store;
    events::nsSaveRestart.fire(run, oid, target, &ok);
    return ok;
}

// As in saving, the flag starts true and only a listener can turn it false.
bool controller::restore_output_restart(osprey::id const& run, output_id const& oid,
                                        save_restore& store) const {
    bool ok = true;
    save_restore* source = &store;
    events::nsRestoreRestart.fire(run, oid, source, &ok);
    return ok;
}

// Brings the controller back to a state without requests, tasks or failures. The owned objects are
// deleted before their maps are emptied, since the maps hold raw pointers.
void controller::clear() {
    for (auto& [name, r] : reports) {
        delete r;
    }
    reports.clear();
    for (auto& [name, a] : analyses) {
        delete a;
    }
    analyses.clear();
    collections.clear();
    status = granite::status();
    net_assertions.clear();
    task_scopes.clear();
    task_circuits.clear();
    // Serials repeat from 0 after this, so an output_id from before must not be used any more.
    next_serial = 0;
}

// An estimate: containers are charged fixed amounts per entry plus the capacity of their strings.
// The requests are counted under "analyses", the collections built for tasks under "collection".
void controller::extract_mem_usage(osprey::mem_info& report) const {
    osprey::mem_info& by_analysis = report.get_member("analyses");
    for (auto const& [name, a] : analyses) {
        by_analysis.size += name.capacity() + sizeof(void*);
        if (a != nullptr) {
            a->extract_mem_usage(by_analysis);
        }
    }
    osprey::mem_info& by_collection = report.get_member("collection");
    for (auto const& [run, streams] : collections) {
        by_collection.size += csEntryBytes;
        for (auto const& [oid, c] : streams) {
            by_collection.size += csEntryBytes + oid.name.capacity() + oid.title.capacity();
            c.extract_mem_usage(by_collection);
        }
    }
    net_assertions.extract_mem_usage(report.get_member("net_assertions"));
    std::uint64_t own = sizeof(controller) + last_point.get_mem_usage();
    for (auto const& [name, r] : reports) {
        own += csEntryBytes + name.capacity() + (r != nullptr ? r->get_mem_usage() : 0);
    }
    // Null entries left by entry_of count as well: two scopes and two circuits give 16 * 4 = 64
    // bytes.
    own += 16 * (task_scopes.size() + task_circuits.size());
    own += (output_devices.capacity() + init_output_devices.capacity() +
            point_output_devices.capacity()) *
           sizeof(void*);
    // The table object is a member and already within sizeof(controller), so only what it holds
    // beyond that is added.
    own += device_assert_checks.get_mem_usage() - sizeof(device_assert_table);
    report.size += own;
}

} // namespace voltaic::output
