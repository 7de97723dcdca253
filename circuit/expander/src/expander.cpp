// The expander's spine: construction, the order of the walk, change chains, node sets and
// initial conditions, the fire family with its status protocol, and the memory report.
#include "granite/circuit/expander/expander.h"

#include "internal.h"

#include <granite/circuit/flattened/file_system.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <osprey/mem_info.h>

#include <iostream>
#include <type_traits>
#include <utility>

namespace granite::circuit {

using expansion::state;

namespace {

// A listener's status merged into the expander's: 3 sets 3, 2 sets 2 unless 3, 1 sets 1,
// 0 leaves it; the code is taken while the expander's is 0.
void merge_status(granite::status& into, granite::status const& from) {
    if (from.state == granite::status::evFatal) {
        into.state = granite::status::evFatal;
    } else if (from.state == granite::status::evError) {
        into.raise(granite::status::evError);
    } else if (from.state == granite::status::evWarning) {
        into.state = granite::status::evWarning;
    }
    // The first non-zero code is kept: 7 followed by 9 leaves 7.
    if (into.code == 0) {
        into.code = from.code;
    }
}

} // namespace

// Fills both scopes before anything is resolved, and makes the global scope the parent of the
// instance scope so that overrides can refer to global parameters. An unresolved override raises
// the status, but the object is still built. The pattern cache keeps a plain pointer to this
// object's status, so it must not be used once the expander is gone.
expander::expander(hierarchical const& circuit) : event_source(circuit) {
    patterns_ = std::make_shared<expansion::pattern_cache>();
    patterns_->status = &status;
    populate_global_scope(circuit);
    populate_global_inst_scope(circuit);
    global_instance_scope.set_parent(&global_scope);
    if (!global_instance_scope.resolve_expressions(0)) {
        std::cout << "ERROR: Unable to process instance parameter overrides." << std::endl;
        status.raise(granite::status::evError);
    }
}

expander::~expander() {
    states.clear();
    if (age_file.is_open()) {
        // An exception leaving a destructor would end the program, so a failing close is
        // swallowed.
        try {
            age_file.close();
        } catch (std::exception const&) {
            // Only read here: nothing pending can be lost.
        }
    }
}

boost::signals2::connection expander::register_callback(et_callback_type kind,
                                                        listener_1 listener) {
    return callbacks_1.connect(kind, std::move(listener));
}

// The listener is registered twice: the signal supplies the connection the caller can cut or
// block, while dispatch_2 calls the stored target directly. Both share one function object.
// Cutting the connection is enough to silence a listener, because dispatch_2 asks the connection
// before each call.
boost::signals2::connection expander::register_callback(et_callback_type kind,
                                                        listener_2 listener) {
    auto const index = static_cast<std::size_t>(kind);
    if (index >= listeners_2_.size()) {
        return callbacks_2.connect(kind, std::move(listener)); // a kind no event fires
    }
    auto target = std::make_shared<listener_2 const>(std::move(listener));
    boost::signals2::connection connection = callbacks_2.connect(
        kind, [target](boost::any& first, boost::any& second) { (*target)(first, second); });
    listeners_2_[index].push_back({connection, std::move(target)});
    return connection;
}

// After this the walk consumes the root: its node values are moved out and its instance records
// erased one by one, so the database cannot serve a second full walk. It must be the same circuit
// the expander was built on, since the walk recognises the body by its address, and it must
// outlive the walk.
void expander::release_root_records_as_walked(hierarchical& database) {
    released_root_ = &database.get_writeable_root_subcircuit().body;
}

void expander::populate_global_scope(hierarchical const& circuit) {
    // Goes from the newest change towards the circuit it is based on, and locks after each copy,
    // before the next circuit's values come in. The first circuit that is not a change is still
    // copied and then ends the loop: for change C2 on C1 on base B the order is C2, C1, B.
    for (hierarchical const* c = &circuit; c != nullptr; c = c->get_parent()) {
        global_scope.copy_from(c->global_scope);
        global_scope.lock_params();
        if (!c->is_change()) {
            break;
        }
    }
}

void expander::populate_global_inst_scope(hierarchical const& circuit) {
    // The same course as populate_global_scope, for the overrides of instance parameters.
    for (hierarchical const* c = &circuit; c != nullptr; c = c->get_parent()) {
        global_instance_scope.copy_from(c->global_instance_override_scope);
        global_instance_scope.lock_params();
        if (!c->is_change()) {
            break;
        }
    }
}

// The nearest circuit of the chain whose ageing mode is not disabled decides, even if its mode is
// not the one expand_hierarchy reads a file for. The result points into that circuit and is null
// when ageing is disabled throughout.
hierarchy::age const* expander::active_age() const {
    hierarchical const* c = &hierarchy;
    while (c != nullptr && c->age_setting.mode == hierarchy::age::evModeDisabled) {
        c = c->get_parent();
    }
    return c == nullptr ? nullptr : &c->age_setting;
}

// The report is attached only while the walk runs; the fire methods count into it as long as the
// pointer is set. Returns true on failure, like the overload it calls.
bool expander::expand_hierarchy(expansion::report& report) {
    active_report = &report;
    bool const failed = expand_hierarchy();
    active_report = nullptr;
    return failed;
}

// Runs the whole expansion in twelve steps and returns true when it failed. Files and ageing data
// come before the pre-expansion event, global parameters must resolve before the first state is
// made, and post-expansion needs a finished walk. A subcircuit that cannot be found ends the steps
// with one error but still reaches step 12; the early returns leave an open ageing file to the
// destructor.
bool expander::expand_hierarchy() {
    top_models_.clear();
    try {
        // 1. HDL search directories of the nearest circuit of the chain that has any.
        for (hierarchical const* c = &hierarchy; c != nullptr; c = c->get_parent()) {
            // Directories are not merged along the chain: the first circuit that has any supplies
            // them all.
            if (!c->hdl_search_directories.empty()) {
                for (auto const& dir : c->hdl_search_directories) {
                    fire_hdl_search_directory(dir);
                }
                break;
            }
        }
        // 2. Every HDL file.
        std::unordered_map<std::string, hierarchy::hdl_file const*> all_files;
        // These pointers are used again in step 8. The map is unordered, so listeners cannot count
        // on an order of the files.
        hierarchy.get_all_hdl_files(all_files);
        for (auto const& [key, record] : all_files) {
            fire_hdl_all_files(expansion::hdl_file(*record));
        }
        // 3. Ageing data.
        if (auto const* age = active_age();
            age != nullptr && age->mode == hierarchy::age::evModeAge) {
            // A missing file and one that fails to open are reported under the same message, the
            // second with the reason added. The walk goes on in both cases.
            if (!file_system::exists(age->file)) {
                error("AGE-5", age->file);
            } else {
                try {
                    age_file.path = age->file;
                    age_file.open(agedbapi::file::em_read);
                } catch (std::exception const& e) {
                    error("AGE-5", age->file + ": " + e.what());
                }
            }
        }
        // 4.
        fire_pre_expansion();
        // 5. Global parameters.
        hierarchy::subcircuit const& root = hierarchy.get_root_subcircuit();
        // Every level's scope builds on these values, so a failure ends the run before any
        // instance is expanded. Where "_snd" parameters are allowed, those missing are first set
        // to 0 by process_failed_resolve_for_snd, and only other names are fatal.
        if (!global_scope.resolve_expressions(0)) {
            if (!allow_snd_parameters) {
                error("EXPANDER-3");
                report_scope_unresolved(global_scope);
                return status.failed();
            }
            if (!process_failed_resolve_for_snd(global_scope)) {
                status.raise(granite::status::evError);
                return status.failed();
            }
            // Expressions are put back to unresolved first, so that the second pass works them out
            // with the values just supplied.
            global_scope.unresolve_expressions();
            global_scope.resolve_expressions(0);
        }
        // 6. The tree, depth first.
        state* initial = create_initial_state(root);
        if (initial == nullptr) {
            // A change whose parameters do not resolve: nothing to walk from.
            return status.failed();
        }
        state walk(*initial);
        // Set again after the copy, so the walk uses the expander's own pattern cache.
        walk.patterns = patterns_;
        print_memory_report("before expanding subckt");
        expand_subcircuit(walk, nullptr);
        print_memory_report("after expanding subckt");
        // 7. Change sets add their initial conditions and node sets. The block serves their
        // look-ups only: its instances are not walked again, its own node values were fired
        // in the walk.
        hierarchy::block root_block;
        (void)root.body.fill_block_keeping_instances(root_block, global_scope, false);
        // The walk left this pointer on a block local to expand_subcircuit, which no longer
        // exists. It has to be replaced before the state is copied for the change sets or lent to
        // the post-expansion context.
        walk.block = &root_block;
        if (hierarchy.is_change()) {
            expand_change_block(walk, hierarchy);
        }
        // 8. HDL files to be compiled.
        std::unordered_map<std::string, hierarchy::hdl_connect_rules const*> rules;
        // Files holding connect rules or connect modules are fired without a condition; of the
        // others only digital ones not marked as an extraction call are.
        hierarchy.get_all_hdl_connect_rules(rules);
        for (auto const& [key, r] : rules) {
            fire_hdl_file(expansion::hdl_file(hierarchy.get_nested_hdl_file(r->file_key)));
        }
        std::unordered_map<std::string, hierarchy::hdl_module const*> modules;
        hierarchy.get_all_hdl_connect_modules(modules);
        for (auto const& [key, m] : modules) {
            fire_hdl_file(expansion::hdl_file(hierarchy.get_nested_hdl_file(m->file_key)));
        }
        for (auto const& [key, record] : all_files) {
            if (record->digital && !record->extraction_call) {
                fire_hdl_file(expansion::hdl_file(*record));
            }
        }
        // 9., 10.
        write_connect_rules();
        // 11.
        if (!status.failed()) {
            // Reached only when nothing has failed so far. The mismatch check shares this
            // condition because a walk cut short may simply not have met an instance.
            expansion::tda_expander context(*this, walk);
            fire_post_expansion(context);
            if (!allow_snd_parameters) {
                // mismatch_instances_seen is filled during the walk under the same test of
                // allow_snd_parameters. A listed instance that is absent from it was not met at
                // any level.
                std::set<std::string> mismatches;
                hierarchy.get_mismatch_instances(mismatches);
                for (auto const& name : mismatches) {
                    if (mismatch_instances_seen.count(name) == 0) {
                        error("EXPANDER-49", name);
                    }
                }
            }
        }
    } catch (hierarchy::invalid_subcircuit const&) {
        error("EXPANDER-4");
    }
    // 12.
    if (age_file.is_open()) {
        age_file.close();
    }
    print_memory_report("at the end of expand_hierarchy");
    return status.failed();
}

// Creates the writer on first use. Code that only wants to look must test the wrappers pointer
// itself, as expand_referenced_block does. The writer reports into this expander's status and so
// depends on its lifetime.
expansion::ams_wrappers& expander::get_wrappers() {
    if (!wrappers) {
        wrappers = std::make_unique<expansion::ams_wrappers>();
        wrappers->status_sink = &status;
    }
    return *wrappers;
}

// Picks the nearest circuit that gives a connect type or any connect parameter. When none does,
// the last circuit of the chain is returned, so there is a result in every case.
hierarchical const& expander::connect_settings() const {
    hierarchical const* c = &hierarchy;
    while (!c->hdl_connect.type_given && c->hdl_connect.parameters.get_params().empty() &&
           c->get_parent() != nullptr) {
        c = c->get_parent();
    }
    return *c;
}

void expander::write_connect_rules() {
    // Both supplies must come from one circuit. If a change sets only the high supply and its base
    // sets both, the base's pair is used and the change's single value is passed over. If no
    // circuit has both, no writer is created here.
    hierarchical const* defaults = &hierarchy;
    while (defaults != nullptr &&
           (defaults->default_high_supply.empty() || defaults->default_low_supply.empty())) {
        defaults = defaults->get_parent();
    }
    hierarchy::hdl_connect_module const& connect = connect_settings().hdl_connect;
    if (defaults != nullptr) {
        get_wrappers().set_default_supplies(defaults->default_high_supply,
                                            defaults->default_low_supply, connect.type);
    }
    if (!wrappers || wrappers->discipline_files.empty()) {
        return;
    }
    // Wraps a generated file in a record and fires it as a file to compile and also as one of all
    // files, because step 2 of expand_hierarchy ran before it was written. The key has the form
    // "hdlfile(path)", which the device below repeats for its own file, so both must change
    // together.
    auto const announce = [this](std::string const& path) {
        hierarchy::hdl_file record(path);
        record.key = "hdlfile(" + path + ")";
        record.forced = true;
        record.extracted = true;
        expansion::hdl_file const item(record);
        fire_hdl_file(item);
        fire_hdl_all_files(item);
    };
    for (auto const& [discipline, path] : wrappers->discipline_files) {
        announce(path);
    }
    std::string const rules = wrappers->create_connect_rules(connect);
    if (rules.empty()) {
        return; // "EXPANDER-61" sent: there is no file to hand on
    }
    announce(rules);
    // No instance in the circuit stands for the remote module, so a device is put together by hand
    // and fired as if one had been expanded. The file it names is the connect rules file announced
    // just above.
    if (!wrappers->remote_disciplines.empty()) {
        std::string const& module = wrappers->remote_module_name;
        expansion::full_device d(module + "_instance", "");
        d.local_name = d.name;
        d.master = module;
        d.model = module;
        d.hdl_module = module;
        d.hdl_file = rules;
        d.hdl_file_key = "hdlfile(" + rules + ")";
        d.discover_type = expansion::evHdlVerilogAMSModule;
        state fresh;
        fire_hdl_module(d, expansion::tda_expander(*this, fresh));
    }
}

// Builds the state the walk starts from: one for the base circuit, then one for each change,
// oldest first, with the last one returned. The pointer belongs to states and stays good while
// that vector grows, because the vector holds owning pointers. Null means a change did not resolve
// and has been reported.
state* expander::create_initial_state(hierarchy::subcircuit const& root) {
    states.push_back(std::make_unique<state>(global_scope, &root));
    states.back()->separator = hierarchy_separator;
    states.back()->patterns = patterns_;
    // The parent is followed without a test, so a change must have one. The changes below this one
    // are added first, then this circuit itself.
    if (hierarchy.is_change() &&
        (!create_change_states(*hierarchy.get_parent()) || !append_change_state(hierarchy))) {
        return nullptr;
    }
    if (allow_snd_parameters) {
        states.back()->mismatch_first = true;
    }
    return states.back().get();
}

bool expander::create_change_states(hierarchical const& circuit) {
    if (!circuit.is_change()) {
        return true;
    }
    // The recursion reaches the base before anything is appended, so states end up in the order
    // the changes were made. For C2 on C1 on base B, C1 is appended before C2. The first failure
    // stops the rest.
    return create_change_states(*circuit.get_parent()) && append_change_state(circuit);
}

bool expander::append_change_state(hierarchical const& change) {
    state& last = *states.back();
    auto made = last.create_change_state(change);
    if (!made) {
        // The walk cannot go on from a missing state: it ends here, failed, naming what
        // did not resolve.
        error("EXPANDER-58", change.title);
        // Works on a copy so that the report leaves the state unchanged. The copy is resolved
        // against the owning scope first, so only what is still missing there gets listed.
        granite::scope unresolved = last.scope;
        unresolved.set_parent(&last.owning_scope());
        unresolved.resolve_expressions(0);
        report_scope_unresolved(unresolved);
        return false;
    }
    states.push_back(std::move(made));
    return true;
}

void expander::expand_change_block(state& s, hierarchical const& circuit) {
    if (!circuit.is_change()) {
        return;
    }
    // Older changes go first, so the values of the newest change are fired last.
    expand_change_block(s, *circuit.get_parent());
    hierarchy::block change_block;
    circuit.get_change_root_subcircuit().body.fill_block(change_block, global_scope);
    // The block pointer is set on a copy, because change_block dies with this call while the
    // caller goes on using s.
    state copy(s);
    copy.block = &change_block;
    expand_initial_conditions(copy, change_block);
    expand_nodesets(copy, change_block);
}

namespace {

// A group without any language counts as nothing, so a set made up of empty groups fires no event.
template <class Set> bool has_entries(Set const& set) {
    for (auto const& [group, languages] : set) {
        if (!languages.empty()) {
            return true;
        }
    }
    return false;
}

// Values may be written in terms of the level's parameters, so the owning scope becomes their
// parent before they are resolved, and expressions are replaced only once they have resolved. The
// parent is kept by address: the owner must live as long as the set is in use.
template <class Set> void resolve_values(Set& set, granite::scope const& owner) {
    for (auto& [group, languages] : set) {
        for (auto& [language, values] : languages) {
            values.set_parent(&owner);
            if (!values.resolve_expressions(6)) {
                return;
            }
            values.replace_expressions();
        }
    }
}

} // namespace

// Collects a level's node sets, gives the nodes their full names and fires them. Level "x1" uses
// the prefix "x1."; the top level has an empty name and adds none. The set in the block is used up
// by this call.
void expander::expand_nodesets(state& s, hierarchy::block& b) {
    if (!has_entries(b.node_sets)) {
        return;
    }
    // Moved, not copied: a file of a million node values held them once more here.
    nodesets copy = std::move(b.node_sets);
    // A moved-from object may still hold something, so it is cleared to make sure the block has no
    // values left.
    b.node_sets.clear();
    if (!s.name.empty()) {
        copy.add_prefix(s.name + ".");
    }
    resolve_values(copy, s.owning_scope());
    fire_nodesets(copy); // the flattened circuit takes the values: copy is empty after
}

// The same steps as expand_nodesets, for initial conditions.
void expander::expand_initial_conditions(state& s, hierarchy::block& b) {
    if (!has_entries(b.init_conditions)) {
        return;
    }
    initial_conditions copy = std::move(b.init_conditions);
    b.init_conditions.clear();
    if (!s.name.empty()) {
        copy.add_prefix(s.name + ".");
    }
    resolve_values(copy, s.owning_scope());
    fire_initial_conditions(copy); // the flattened circuit takes the values: copy is empty after
}

// Calls the listeners of one kind directly, in the order they were registered. The kind indexes
// the table unchecked, so it must lie within its size. A listener added during an event is first
// called at the next one.
void expander::dispatch_2(et_callback_type kind, boost::any& first, boost::any& second) {
    std::vector<listener_entry> const& listeners = listeners_2_[static_cast<std::size_t>(kind)];
    // Those connected so far; the list may grow during a call, so each turn reads its entry
    // anew and holds the listener itself.
    std::size_t const count = listeners.size();
    for (std::size_t i = 0; i < count; ++i) {
        boost::signals2::connection const& connection = listeners[i].connection;
        // Asked anew on every turn, so a listener cut off or blocked by an earlier one of the same
        // event is not called.
        if (!connection.connected() || connection.blocked()) {
            continue;
        }
        std::shared_ptr<listener_2 const> const target = listeners[i].target;
        (*target)(first, second);
    }
}

// The common path of an event. All listeners share one local status; if it shows failure
// afterwards, a single message with the given id goes out, and the status is then merged into the
// expander's. Listeners receive pointers to the status and the item, both valid only during the
// call. With event_mode 1 nothing is sent.
template <class Item>
void expander::fire_item(et_callback_type kind, Item const& item, char const* id,
                         std::string const& argument) {
    if (event_mode == 1) {
        return;
    }
    granite::status local;
    if constexpr (std::is_same_v<Item, expansion::device>) {
        // A circuit fires one device event per device, and a boost::any allocates its
        // holder: the values are kept and only their pointers set. A device event fired
        // from inside another one gets values of its own.
        auto* const held_status = boost::any_cast<granite::status*>(&device_values_.first);
        // The pointer form of any_cast gives null when the box is empty or holds another type. In
        // that case, as in a nested event, the branch below builds fresh values instead.
        auto* const held_item = boost::any_cast<expansion::device const*>(&device_values_.second);
        if (!device_values_.busy && held_status != nullptr && held_item != nullptr) {
            // Runs when a listener throws as well, so the kept values do not hold on to a status
            // and an item that have gone out of scope, and later events find them free again.
            struct release {
                expander::event_values& values;
                granite::status** status_slot;
                expansion::device const** item_slot;
                ~release() {
                    *status_slot = nullptr;
                    *item_slot = nullptr;
                    values.busy = false;
                }
            } const done{device_values_, held_status, held_item};
            device_values_.busy = true;
            *held_status = &local;
            *held_item = &item;
            dispatch_2(kind, device_values_.first, device_values_.second);
        } else {
            boost::any first = &local;
            boost::any second = &item;
            dispatch_2(kind, first, second);
        }
    } else {
        boost::any first = &local;
        boost::any second = &item;
        dispatch_2(kind, first, second);
    }
    if (local.failed()) {
        expansion::channels::error().do_named_packet(id, argument);
    }
    merge_status(status, local);
}

void expander::fire_subcircuit(expansion::subcircuit const& item) {
    fire_item(evSubcircuit, item, "EXPANDER-29", item.name);
}

// The report is updated before the test of event_mode, so in mode 1 devices are still counted
// there while device_count stands still. Every thousandth device fired prints a memory report.
void expander::fire_device(expansion::device const& item) {
    if (active_report != nullptr) {
        ++active_report->device_counts[item.master];
        ++active_report->device_total;
        active_report->add_instance(item);
    }
    if (event_mode == 1) {
        return;
    }
    fire_item(evDevice, item, "EXPANDER-30", item.name);
    ++device_count;
    if (device_count % 1000 == 0) {
        print_memory_report("expanded " + std::to_string(device_count) + " devices");
    }
}

// In the report these devices are counted together under "tda" and not under their master. The
// full name serves the error message only: contexts x1 and x2 with name a give "x1.x2.a".
void expander::fire_hdl_module(expansion::device const& item,
                               expansion::tda_expander const& /*context*/) {
    if (active_report != nullptr) {
        ++active_report->device_counts["tda"];
        ++active_report->device_total;
        active_report->add_instance(item);
    }
    std::string full;
    for (auto const& level : item.contexts) {
        full += level.instance + ".";
    }
    full += item.name;
    fire_item(evHdlModule, item, "EXPANDER-31", full);
}

void expander::fire_hdl_all_files(expansion::hdl_file const& item) {
    fire_item(evHdlAllFiles, item, "EXPANDER-32", item.path);
}

void expander::fire_hdl_search_directory(std::string const& item) {
    fire_item(evHdlSearchDirectory, item, "EXPANDER-52", item);
}

// Shares its message id with fire_hdl_all_files, so a failure message alone does not tell which of
// the two events it came from.
void expander::fire_hdl_file(expansion::hdl_file const& item) {
    fire_item(evHdlFile, item, "EXPANDER-32", item.path);
}

void expander::fire_hdl_supply(std::string const& item) {
    fire_item(evHdlSupply, item, "EXPANDER-47", item);
}

void expander::fire_model_full(expansion::model const& item) {
    fire_item(evModelFull, item, "EXPANDER-35", item.name);
}

void expander::fire_model_base(expansion::model const& item) {
    fire_item(evModelBase, item, "EXPANDER-36", item.name);
}

void expander::fire_model_override(expansion::model const& item) {
    fire_item(evModelOverride, item, "EXPANDER-37", item.name);
}

// Override, mismatch and aged models use the same message id; only the event kind differs.
void expander::fire_model_mismatch(expansion::model const& item) {
    fire_item(evModelMismatch, item, "EXPANDER-37", item.name);
}

void expander::fire_model_aged(expansion::model const& item) {
    fire_item(evModelAged, item, "EXPANDER-37", item.name);
}

void expander::fire_net(expansion::net const& item) {
    fire_item(evNet, item, "EXPANDER-33", item.name);
}

// Written out and not sent through fire_item, because the message takes two arguments, the upper
// and the lower name.
void expander::fire_hier_pin(expansion::hier_pin const& item) {
    if (event_mode == 1) {
        return;
    }
    granite::status local;
    boost::any first = &local;
    boost::any second = &item;
    dispatch_2(evHierPin, first, second);
    if (local.failed()) {
        expansion::channels::error().do_named_packet("EXPANDER-34", item.upper, item.lower);
    }
    merge_status(status, local);
}

// The item is not const, so that a listener can move the values out. The box therefore holds a
// non-const pointer, and a listener has to cast to exactly that type.
void expander::fire_initial_conditions(initial_conditions& item) {
    if (event_mode == 1) {
        return;
    }
    granite::status local;
    boost::any first = &local;
    boost::any second = &item;
    dispatch_2(evInitialConditions, first, second);
    if (local.failed()) {
        expansion::channels::error().do_named_packet("EXPANDER-39");
    }
    merge_status(status, local);
}

// Like fire_initial_conditions: a non-const pointer goes out, and the listener may empty the set.
void expander::fire_nodesets(nodesets& item) {
    if (event_mode == 1) {
        return;
    }
    granite::status local;
    boost::any first = &local;
    boost::any second = &item;
    dispatch_2(evNodesets, first, second);
    if (local.failed()) {
        expansion::channels::error().do_named_packet("EXPANDER-38");
    }
    merge_status(status, local);
}

void expander::fire_ibis_file(ibis_file const& item) {
    fire_item(evIbisFile, item, "EXPANDER-41", item.path);
}

// Pre- and post-expansion go to listeners with one argument, so the call runs through the signal
// itself and not through dispatch_2.
void expander::fire_pre_expansion() {
    if (event_mode == 1) {
        return;
    }
    granite::status local;
    boost::any first = &local;
    callbacks_1.fire(evPreExpansion, first);
    if (local.failed()) {
        expansion::channels::error().do_named_packet("EXPANDER-51");
    }
    merge_status(status, local);
}

// The two memory reports are printed even when event_mode 1 holds back the event between them.
void expander::fire_post_expansion(expansion::tda_expander const& /*context*/) {
    print_memory_report("before post expansion (optimized device)");
    if (event_mode != 1) {
        granite::status local;
        boost::any first = &local;
        callbacks_1.fire(evPostExpansion, first);
        if (local.failed()) {
            expansion::channels::error().do_named_packet("EXPANDER-40");
        }
        merge_status(status, local);
    }
    print_memory_report("after post expansion (optimized device)");
}

// Adds up an estimate, not a measurement: string capacities plus a fixed amount per entry, and the
// parts' own figures. At level 0 it returns before any of this work.
void expander::print_memory_report(std::string const& label) {
    if (memory_report_level == 0) {
        return;
    }
    osprey::mem_info report("expander");
    std::uint64_t bytes = sizeof(*this);
    auto const texts = [](auto const& map) {
        std::uint64_t b = 0;
        for (auto const& [key, value] : map) {
            b += 48 + key.capacity() + value.capacity();
        }
        return b;
    };
    bytes += texts(master_names) + texts(model_names) + texts(device_names);
    for (auto const& [key, rule] : small_rules) {
        bytes += 64 + key.capacity() + rule.parameter.capacity();
    }
    for (auto const& [key, forced] : force_devices) {
        bytes += 48 + key.capacity() + forced.get_mem_usage();
    }
    for (auto const& name : mismatch_instances_seen) {
        bytes += 48 + name.capacity();
    }
    bytes += global_scope.get_mem_usage() + global_instance_scope.get_mem_usage();
    bytes += ibis_cache.get_mem_usage();
    bytes += states.size() * 24 + hierarchy_separator.capacity();
    for (auto const& [path, list] : expand_only_patterns) {
        bytes += 48 + path.capacity() + list.size() * sizeof(osprey::regex::pattern);
    }
    if (active_report != nullptr) {
        bytes += active_report->get_mem_usage();
    }
    report.size = bytes;
    osprey::mem_info& state_node = report.get_member("states");
    for (auto const& s : states) {
        s->extract_mem_usage(state_node);
    }
    // This event differs from the others: the first value is the report node for listeners to
    // fill, the second is empty, and no status comes back. It is also sent when event_mode is 1.
    boost::any first = &report.get_member("walker");
    boost::any second;
    dispatch_2(evMemUsage, first, second);
    std::cout << "Memory Report (expansion): " << label << "\n";
    report.generate_report(std::cout, memory_report_level);
    std::cout << std::endl;
}

} // namespace granite::circuit
