// The measures, assertions and ageing measures of a collection: their requests, creation at
// extraction, numbering and hand-over, the reports and the ageing switch.
#include "voltaic/assertions/assert_base.h"
#include "voltaic/assertions/assert_minmax.h"
#include "voltaic/assertions/assertions.h"
#include "voltaic/assertions/report.h"
#include "voltaic/output/device_extractor.h"
#include "voltaic/output/exceptions.h"
#include "voltaic/output/output_failure.h"
#include "voltaic/output_control/collection.h"

#include <voltaic/devices/device.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/subcircuit.h>

#include <osprey/exceptions.h>
#include <osprey/options.h>
#include <osprey/plugin_manager.h>

#include <atomic>
#include <filesystem>
#include <memory>

namespace voltaic::output {

namespace {

using detail::fail;
using detail::fail_soft;

// The first debug selector of the walk that selects one of the names, tried name by name per
// selector.
bool debug_requested(collection::keyed<measure_debug_selector> const& debug,
                     std::vector<std::string> const& names) {
    // Records come first and names second, so one match of either kind ends the walk. A null
    // record or one without a selector matches nothing and is passed over.
    for (auto const& [key, record] : debug) {
        if (record == nullptr || !record->select) {
            continue;
        }
        for (std::string const& n : names) {
            if (record->select->check(n)) {
                return true;
            }
        }
    }
    return false;
}

// The option is looked up on each call and nothing is cached, so a changed setting counts from the
// next device assertion that complete_assert handles.
bool devices_are_centric() {
    try {
        return osprey::options::instance().get_option_as<bool>("asserts_device_centric");
    } catch (osprey::invalid_option const&) {
        return true; // the option's default
    }
}

// The report output plug-in is loaded once per process.
std::atomic<bool> loPluginLoaded{false};

} // namespace

// ---- numbering and hand-over -------------------------------------------------------------------

void collection::save_measure(measure* m) {
    // Takes ownership of m on entry but stores a copy: the object passed in is destroyed on
    // return, also when copying or storing throws. Callers must not touch m afterwards. A null is
    // ignored and uses up no number.
    if (m == nullptr) {
        return;
    }
    std::unique_ptr<measure> given(m);
    // One counter serves measures, pin currents and instance powers, so their serials do not
    // collide. With the counter at 7 this result gets (7, 1) and the next one, of whatever kind,
    // (8, 1). The id is set before the copy is made, and its number stays used if the store then
    // throws.
    result_id id(next_result_serial++, 1);
    given->set_result_id(id);
    measurements.save_measure(given->copy());
}

// Differs from save_measure in that the object itself goes to the store, without a copy. Ownership
// leaves the caller with the call, so a unique_ptr must be released into it.
void collection::keep_measure(measure* m) {
    if (m == nullptr) {
        return;
    }
    m->set_result_id(result_id(next_result_serial++, 1));
    measurements.save_measure(m); // owns it, also when it throws
}

void collection::save_hier_pin_current(granite::circuit::flattened const& /*circuit*/,
                                       circuit_id const& pin) {
    measurements.add_hier_pin_current(pin, result_id(next_result_serial++, 1));
}

void collection::save_hier_power(granite::circuit::flattened const& /*circuit*/,
                                 circuit_id const& instance) {
    measurements.add_hier_power(instance, result_id(next_result_serial++, 1));
}

// ---- requests
// ------------------------------------------------------------------------------------

void collection::add_power_selector(power_selector* request) {
    // A null request is filed under key 0 rather than refused; extract_hier_power passes over it
    // later.
    std::uint64_t const key = request != nullptr ? order_key_of(request->select.get()) : 0;
    power_selectors.emplace(key, request); // after the entries of an equal key
}

// Requests are appended as they come, so they keep the order in which they were added and a
// repeated one is kept twice. A null selector is accepted here too.
void collection::add_assert_device_selector(measure_selector const* s, assert_factory const& f) {
    assert_device_selectors.emplace_back(s, f);
}

void collection::add_assert_subcircuit_selector(measure_selector const* s,
                                                assert_factory const& f) {
    assert_subcircuit_selectors.emplace_back(s, f);
}

void collection::add_measure_device_selector(measure_selector const* s, measure_factory const& f) {
    measure_device_selectors.emplace_back(s, f);
}

void collection::add_age_measure_device_selector(measure_selector const* s,
                                                 age_measure_factory const& f) {
    age_measure_device_selectors.emplace_back(s, f);
}

void collection::add_age_measure_subcircuit_selector(measure_selector const* s,
                                                     age_measure_factory const& f) {
    age_measure_subcircuit_selectors.emplace_back(s, f);
}

// ---- assertions and ageing measures
// ---------------------------------------------------------------

assert_base* collection::complete_assert(granite::status& status, measure* created,
                                         osprey::id const& run,
                                         voltaic::output::output_id const& oid,
                                         keyed<measure_debug_selector> const& debug,
                                         std::vector<std::string> const& debug_names,
                                         bool top_level, devices::device* d) {
    // Takes ownership of created, which must not be null: it is dereferenced at once, so each
    // caller tests it first. The result is non-null only when the assertion went to a device's
    // extractor; null covers both a measure handed to the store and one that failed.
    std::unique_ptr<measure> a(created);
    // An invalid measure counts as a soft failure and is destroyed here, before it gets a result
    // number.
    if (a->invalid) {
        fail_soft(status);
        return nullptr;
    }
    try {
        if (!debug.empty()) { // most runs ask for no debug output: no names to try
            std::vector<std::string> names = debug_names;
            // The measure's own name joins those of the caller, so a debug selector can match the
            // statement, the place or the finished measure.
            names.push_back(a->get_name());
            if (debug_requested(debug, names)) {
                a->debug_flag = true;
            }
        }
        // Run and output are stamped before the hand-over, because after it the measure belongs to
        // the store or to the extractor.
        a->run_id = run;
        a->output = oid;
        // Only an instance's or a device's assertion is told about its place: a statement's
        // own (most of them) goes to the store without the cast.
        auto* as_assert = top_level && d == nullptr ? nullptr : dynamic_cast<assert_base*>(a.get());
        if (!top_level && as_assert != nullptr) {
            as_assert->clarify_input_signals(measurements);
        }
        // Every one of these conditions must hold for the device to keep the assertion; otherwise
        // it falls through to the store. A debugged assertion, for example, is stored even with
        // the option on. The option is tested last, so it is looked up only when it can still
        // decide.
        if (d != nullptr && as_assert != nullptr && !a->debug_flag &&
            as_assert->is_device_centric() && devices_are_centric()) {
            // Inside these methods the bare name output_id is the collection's own member and not
            // the type, which is why the parameters spell the type out in full. The extractor is
            // picked by that member, while the assertion itself was stamped with oid.
            device& x = d->extractors().get_extractor(output_id);
            x.device_type = d->get_type_name();
            auto const& kind = d->get_device_info_manifest();
            // Table type 1 takes the device kind's complex outputs; any other value takes the real
            // ones.
            as_assert->resolve_device_storage(output_table_type == 1 ? kind.complex_outputs
                                                                     : kind.real_outputs);
            // The pointer is listed before the unique_ptr lets go of it. If push_back throws, the
            // assertion is still owned here and is destroyed, and the extractor holds no dangling
            // entry.
            x.device_asserts.push_back(as_assert);
            static_cast<void>(a.release()); // the extractor owns it now
            return as_assert;
        }
        keep_measure(a.release());
    } catch (invalid const&) {
        // Either exception becomes a failure in the status and a null result, so the caller's loop
        // can go on with its next measure. Other exceptions pass through to the caller.
        fail(status);
    } catch (duplicate const&) {
        fail(status);
    }
    return nullptr;
}

void collection::extract_asserts(granite::status& status, name_set& names, osprey::id const& run,
                                 voltaic::output::output_id const& oid, granite::scope const& scope,
                                 assertions const& registry) {
    // Statement-level assertions belong to no instance, hence the empty name. A factory whose name
    // the registry has not enabled is skipped without a failure.
    measure_scope const top(measure_scope::evTop, "");
    for (auto const& shared : assert_factories) {
        assert_factory const& f = *shared;
        auto const enabled = registry.enabled.find(f.name); // one look-up: the test and the record
        if (enabled == registry.enabled.end()) {
            continue;
        }
        measure* created = f.create_assert(enabled->second, top, scope, reports);
        // The name is recorded before the null test, so a statement whose creation failed is still
        // listed in names. The instance and device variants record a name only after creation has
        // succeeded.
        names.insert(f.name);
        if (created == nullptr) {
            fail(status);
            continue;
        }
        // The name is tried only against debug selectors: most runs have none.
        std::vector<std::string> debug_names;
        if (!assert_debug_selectors.empty())
            debug_names.push_back(f.name);
        // The result can be dropped: without a device, complete_assert never returns an assertion.
        complete_assert(status, created, run, oid, assert_debug_selectors, debug_names, true,
                        nullptr);
    }
}

void collection::extract_subcircuit_asserts(
    granite::status& status, name_set& names, osprey::id const& run,
    voltaic::output::output_id const& oid, granite::scope const& scope, assertions const& registry,
    circuit_id const& instance_id, granite::circuit::subcircuit const& /*instance*/,
    std::pair<measure_selector const*, assert_factory> const& request) {
    std::string const instance_name(instance_id.get_name());
    // A request without a selector matches no instance. The test stands ahead of the creation, so
    // instances that are not selected cost neither a scope nor a measure.
    if (request.first == nullptr || !request.first->check(instance_name)) {
        return;
    }
    measure_scope const where(measure_scope::evSubcircuit, instance_name);
    measure* created = request.second.create_assert(registry.get_assertion(request.second.name),
                                                    where, scope, reports);
    if (created == nullptr) {
        fail(status); // the factory said why; an instance left unguarded fails the output
        return;
    }
    // The name has to be read before complete_assert, which takes the measure over and may destroy
    // it.
    names.insert(created->get_name());
    complete_assert(status, created, run, oid, assert_debug_selectors,
                    {request.second.name, instance_name}, false, nullptr);
}

void collection::extract_device_asserts(granite::status& status, name_set& names,
                                        osprey::id const& run,
                                        voltaic::output::output_id const& oid,
                                        granite::scope const& scope, assertions const& registry,
                                        circuit_id const& device_id, devices::device* d,
                                        assert_factory const& f, granite::scope const* resolved,
                                        std::unique_ptr<measure>* first_made,
                                        std::uint32_t statement_order) {
    // The assertion is made in one of two ways: derived from the first one made for the statement,
    // or built in full from the registry's record. Either way complete_assert then finishes it for
    // this device d, which must not be null when resolved is given.
    std::string const instance_name(device_id.get_name());
    measure_scope const where(measure_scope::evDevice, instance_name);
    measure* created = nullptr;
    // The short way needs both a resolved scope and an earlier assertion to start from. place_like
    // may also answer null, and then the full creation below takes over, so a null from it is not
    // yet a failure.
    if (resolved != nullptr && first_made != nullptr && *first_made) {
        created = f.place_like(**first_made, where);
    }
    if (created == nullptr) {
        assertion const& record = registry.get_assertion(f.name);
        created = resolved != nullptr ? f.create_assert(record, where, scope, *resolved, reports)
                                      : f.create_assert(record, where, scope, reports);
        // Kept before the device sets it up for itself: what every later device starts from.
        if (created != nullptr && !created->invalid && resolved != nullptr &&
            first_made != nullptr && !*first_made) {
            // Filled at most once, by the first valid assertion built in full. An invalid one is
            // not kept, so the next device is built in full again.
            first_made->reset(created->copy());
        }
    }
    if (created == nullptr) {
        fail(status); // the factory said why; a device left unguarded fails the output
        return;
    }
    names.insert(created->get_name());
    assert_base* const placed = complete_assert(status, created, run, oid, assert_debug_selectors,
                                                {f.name, instance_name}, false, d);
    // Only an assertion that its device's extractor now owns gets the order number; one that went
    // to the store leaves placed null. The pointer is borrowed from here on.
    if (placed != nullptr) {
        placed->statement_order = statement_order;
    }
    // A dynamic_cast of null gives null, so this one test also covers assertions that were stored
    // or failed. Other assertion types leave no prototype here, and place_device_asserts declines
    // a statement that has none.
    if (auto const* m = dynamic_cast<assert_minmax const*>(placed);
        m != nullptr && resolved != nullptr) {
        // Completed and not yet evaluated: what the statement's later devices of this kind
        // would each be given.
        placed_device_asserts.keep_prototype(&f, &d->get_device_info_manifest(), *m);
    }
}

// Places either all the statements on the device or none. Both reasons to decline are tested
// before the first placement, so after false neither names nor the device has been changed here
// and the device can still go through extract_device_asserts. An empty list gives true.
bool collection::place_device_asserts(name_set& names, circuit_id const& device_id,
                                      devices::device* d,
                                      std::vector<assert_factory const*> const& statements) {
    // The manifest's address is the key, so devices that share one manifest object share
    // prototypes. It must stay the same key that extract_device_asserts passes to keep_prototype,
    // or no prototype would be found.
    void const* const kind = &d->get_device_info_manifest();
    for (assert_factory const* f : statements) {
        // With three statements of which only the third lacks a prototype, the answer is false and
        // the first two are not placed either.
        if (placed_device_asserts.prototype(f, kind) == nullptr) {
            return false;
        }
    }
    std::string const instance_name(device_id.get_name());
    measure_scope const where(measure_scope::evDevice, instance_name);
    if (!assert_debug_selectors.empty()) {
        for (assert_factory const* f : statements) {
            // No measure exists yet that could be asked for its name, so the name is built from
            // the place and the statement.
            if (debug_requested(
                    assert_debug_selectors,
                    {f->name, instance_name, where.build_unique_measure_name(f->name)})) {
                return false; // a debugged assertion is measured in the store
            }
        }
    }
    for (assert_factory const* f : statements) {
        // The name string is built only if the set keeps names, which spares the work for each
        // device otherwise.
        if (names.kept())
            names.insert(where.build_unique_measure_name(f->name));
        // The prototype cannot be null here, since the first loop has already returned for any
        // statement without one.
        placed_device_asserts.place(d, placed_device_asserts.prototype(f, kind), instance_name);
    }
    return true;
}

void collection::extract_age_measures(granite::status& status, name_set& names,
                                      osprey::id const& run, voltaic::output::output_id const& oid,
                                      granite::scope const& scope) {
    // The age report doubles as the ageing switch: enable_age_measures and create_age_report set
    // it, disable_age_measures clears it, and without it no ageing measure is made.
    if (age_report == nullptr) {
        return;
    }
    measure_scope const top(measure_scope::evTop, "");
    for (age_measure_factory const& f : age_measure_factories) {
        measure* created = f.create_age_measure(top, scope, age_report);
        names.insert(f.name);
        if (created == nullptr) {
            fail(status);
            continue;
        }
        // Ageing measures are finished by the same routine as assertions but are matched against
        // their own debug selectors.
        complete_assert(status, created, run, oid, age_measure_debug_selectors, {f.name}, true,
                        nullptr);
    }
}

void collection::extract_subcircuit_age_measures(
    granite::status& status, name_set& names, osprey::id const& run,
    voltaic::output::output_id const& oid, granite::scope const& scope,
    circuit_id const& instance_id, granite::circuit::subcircuit const& /*instance*/,
    std::pair<measure_selector const*, age_measure_factory> const& request) {
    std::string const instance_name(instance_id.get_name());
    // The switch is tested first, so with ageing off no selector is run.
    if (age_report == nullptr || request.first == nullptr || !request.first->check(instance_name)) {
        return;
    }
    measure_scope const where(measure_scope::evSubcircuit, instance_name);
    measure* created = request.second.create_age_measure(where, scope, age_report);
    if (created == nullptr) {
        fail(status); // the factory said why; a place left unmeasured fails the output
        return;
    }
    names.insert(created->get_name());
    complete_assert(status, created, run, oid, age_measure_debug_selectors,
                    {request.second.name, instance_name}, false, nullptr);
}

void collection::extract_device_age_measures(
    granite::status& status, name_set& names, osprey::id const& run,
    voltaic::output::output_id const& oid, granite::scope const& scope, circuit_id const& device_id,
    devices::device* d, std::pair<measure_selector const*, age_measure_factory> const& request) {
    std::string const instance_name(device_id.get_name());
    // The selector sees the device as well as its name, so d must not be null once ageing is on
    // and a selector is present.
    if (age_report == nullptr || request.first == nullptr ||
        !request.first->check(instance_name, *d)) {
        return;
    }
    measure_scope const where(measure_scope::evDevice, instance_name);
    measure* created = request.second.create_age_measure(where, scope, age_report);
    if (created == nullptr) {
        fail(status); // the factory said why; a place left unmeasured fails the output
        return;
    }
    names.insert(created->get_name());
    // Passing d lets a device-centric ageing measure go to the device's extractor like an
    // assertion. The returned pointer is not used, so no statement order is set on it here.
    complete_assert(status, created, run, oid, age_measure_debug_selectors,
                    {request.second.name, instance_name}, false, d);
}

// ---- measures
// ------------------------------------------------------------------------------------

void collection::extract_measures(granite::status& status, osprey::id const& run,
                                  voltaic::output::output_id const& oid,
                                  granite::scope const& scope) {
    // Measures come from two sources: the factories, which build a new one at each extraction, and
    // the expression measures, which the collection keeps and hands over as copies. A failure in
    // either loop is noted in the status and the rest are still tried.
    measure_scope const top(measure_scope::evTop, "");
    for (measure_factory const& f : measure_factories) {
        std::unique_ptr<measure> m(f.create_measure(f.name, top, scope));
        if (!m) {
            fail(status);
            continue;
        }
        if (m->invalid) {
            fail_soft(status);
            continue;
        }
        try {
            m->run_id = run;
            m->output = oid;
            m->output_flag = true;
            if (debug_requested(measure_debug_selectors, {f.name, m->get_name()})) {
                m->debug_flag = true;
            }
            // save_measure now owns the measure and destroys it after copying, so all flags must
            // be set before this line.
            save_measure(m.release());
        } catch (invalid const&) {
            fail(status);
        } catch (duplicate const&) {
            fail(status);
        }
    }
    for (measure* m : expression_measures) {
        if (m == nullptr) {
            continue;
        }
        // The kept original is stamped again at each extraction and only then copied, so that the
        // copy can carry the current run and output.
        m->run_id = run;
        m->output = oid;
        m->output_flag = true;
        try {
            // save_measure destroys what it is given, so it gets a copy; passing m itself would
            // leave a dangling pointer in expression_measures for the next extraction. The copy is
            // made inside the try, so an exception from copying is handled like one from storing.
            save_measure(m->copy());
        } catch (invalid_assert_instance_notfatal const&) {
            // an expression whose instance is missing here is left out quietly
        } catch (invalid const&) {
            fail(status);
        } catch (duplicate const&) {
            fail(status);
        }
    }
}

void collection::extract_hier_power(granite::status& status, granite::circuit::flattened& circuit,
                                    std::vector<circuit_id> const& instance_ids) {
    if (power_selectors.empty()) {
        return;
    }
    for (circuit_id const& instance : instance_ids) {
        // Only named subcircuit instances are considered. The name pointer is tested before the
        // name itself is read.
        if (instance.get_type() != granite::circuit::id::evSubcircuit ||
            instance.get_name_ptr() == nullptr || instance.get_name().empty()) {
            continue;
        }
        for (auto const& [key, record] : power_selectors) {
            // Requests that were added as null, or that have no selector, are passed over here.
            if (record == nullptr || !record->select ||
                !record->select->check(std::string(instance.get_name()))) {
                continue;
            }
            try {
                save_hier_power(circuit, instance);
            } catch (invalid const&) {
                fail(status);
            } catch (duplicate const&) {
                fail(status);
            }
        }
    }
}

// ---- finalising, reports and ageing
// ---------------------------------------------------------------

granite::status collection::finalize_measures(osprey::id const& run) {
    // The order matters: the measures are finalised first, then the reports are flushed, then the
    // output plug-in is loaded, and only then are the reports printed.
    granite::status status = measurements.finalize_measures(run);
    // The stored rows are committed now, so that a store that cannot take them fails this
    // analysis rather than a destructor that cannot say so.
    bool stored = age_report == nullptr || age_report->flush();
    for (auto const& [name, r] : reports) {
        // The flush stands to the left of the && so that it runs for each report. Written the
        // other way round, one failed report would short-circuit the test and leave the later ones
        // unflushed. A null entry counts as stored.
        stored = (r == nullptr || r->flush()) && stored;
    }
    if (!stored) {
        fail_soft(status);
    }
    // exchange returns the previous value, so only the first caller to get here sees false and
    // loads the plug-in, even with several threads. The reports are tested first, so a collection
    // without any does not use up that one chance.
    if (!reports.empty() && !loPluginLoaded.exchange(true)) {
        static_cast<void>(osprey::plugin_manager::instance().load_plugin("voltaic_report_output"));
    }
    // The setup phase prints no reports, though its rows have been flushed above like those of any
    // other output.
    if (output_id.name != "setup_phase") {
        for (auto const& [name, r] : reports) {
            if (r != nullptr) {
                r->print_report(run, output_id);
            }
        }
    }
    return status;
}

void collection::create_report(std::string const& name, report const& r) {
    // The first report of a name wins and a later one is ignored. The entry is made with null and
    // filled afterwards, so the report is copied only for a new name; if that copy throws, a null
    // entry remains, which finalize_measures tolerates.
    auto [it, inserted] = reports.try_emplace(name, nullptr);
    if (inserted) {
        it->second = new report(r);
    }
}

void collection::create_age_report(report const& r) {
    // An age report that exists already is kept, and r is then ignored.
    if (age_report == nullptr) {
        age_report = new report(r);
    }
}

void collection::enable_age_measures(std::string const& path) {
    // A stale age file of an earlier run goes; only a plain file (or a link) is removed, never
    // a directory a mistyped path names.
    std::error_code ignored;
    // symlink_status looks at the link itself and not at its target, so a link that leads to a
    // directory still counts as a link. With the error code overload a missing file does not
    // throw: it yields another type and nothing is removed.
    auto const kind = std::filesystem::symlink_status(path, ignored).type();
    if (kind == std::filesystem::file_type::regular ||
        kind == std::filesystem::file_type::symlink) {
        // Removing a link deletes the link and leaves its target alone. A failed removal does not
        // stop ageing from being switched on.
        std::filesystem::remove(path, ignored);
    }
    if (age_report == nullptr) {
        // The report is built from a scope that holds just the file's path, so the parameter has
        // to be set before the constructor runs.
        granite::scope scope;
        scope.set_param("age_file", path, true);
        age_report = new report("aging_results", scope);
    }
}

void collection::disable_age_measures() {
    // Deleting null is harmless, so switching off twice is fine. The pointer must be cleared as
    // well, because the extraction methods and finalize_measures test it, and enable_age_measures
    // makes a new report only when it is null.
    delete age_report;
    age_report = nullptr;
}

} // namespace voltaic::output
