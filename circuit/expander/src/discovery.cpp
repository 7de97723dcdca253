// One level of the walk: the subcircuit record, the level's node values, then each instance:
// what its master is, its pins, and the expansion of that kind.
#include "internal.h"

#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/language/framework.h>
#include <granite/params/expression_impl/param.h>

#include <osprey/exception/signal_stack.h>
#include <osprey/os/stack.h>
#include <osprey/utils/string.h>

#include <boost/algorithm/string/split.hpp>

#include <algorithm>

namespace granite::circuit {

using expansion::state;

namespace {

// Tests by position in the enumeration, so the HDL kinds must stay contiguous, from the Verilog-A
// module up to the Verilog-AMS connect rules. A kind inserted between those two counts as HDL in
// every test that uses this helper.
bool is_hdl_kind(expansion::et_type kind) {
    return kind >= expansion::evHdlVerilogAModule && kind <= expansion::evHdlVerilogAMSConnectRules;
}

// Whether the device table of the language (else of the core language) knows the kind.
bool language_knows(granite::language::et_id id, std::string const& kind) {
    auto const& languages = granite::language::framework::instance();
    // A language that is found but does not list the device falls through to the core table as
    // well, so a language's table adds to the core devices and does not hide them.
    if (auto const* l = languages.find_language(id); l != nullptr && l->has_device(kind)) {
        return true;
    }
    auto const* core = languages.find_language(granite::language::evIdBase);
    return core != nullptr && core->has_device(kind);
}

// Whether the HDL module or parameter set under the key is defined more than once.
bool is_defined_twice(hierarchical const& db, expansion::et_type kind, std::string const& key) {
    // Each of the five kinds listed has its own duplicate query in the database. Connect modules,
    // connect rules, models and subcircuits reach the default and answer false, so the callers do
    // not report them as defined twice.
    switch (kind) {
    case expansion::evHdlVerilogAModule:
        return db.is_nested_hdl_va_module_duplicate(key);
    case expansion::evHdlVerilogAMSModule:
        return db.is_nested_hdl_vams_module_duplicate(key);
    case expansion::evHdlVerilogModule:
        return db.is_nested_hdl_v_module_duplicate(key);
    case expansion::evHdlVerilogAParamset:
        return db.is_nested_hdl_va_paramset_duplicate(key);
    case expansion::evHdlVerilogAMSParamset:
        return db.is_nested_hdl_vams_paramset_duplicate(key);
    default:
        return false;
    }
}

// An instance path as a message shows it: its first and last four names around the number of
// levels left out, so that a path of hundreds of levels stays one line.
std::string shortened_path(std::string const& path, std::string const& separator) {
    // The separator is read as a set of characters: any one of them ends a name. Two in a row give
    // an empty name between them, which counts as a level.
    std::vector<std::string> names;
    boost::split(names, path,
                 [&separator](char c) { return separator.find(c) != std::string::npos; });
    // Up to eight names, the two ends of four would touch or overlap, so the path is shown whole.
    // With 12 names the result is the first four, "..(4 levels)..", then the last four.
    if (names.size() <= 8) {
        return osprey::utils::string::quote_for_message(path);
    }
    // Joins the half-open range from..to with the whole separator between names and quotes the
    // piece by itself, so a shortened path appears as two quoted parts around the level count.
    auto joined = [&names, &separator](std::size_t from, std::size_t to) {
        std::string out;
        for (std::size_t k = from; k < to; ++k) {
            out += (k == from ? std::string() : separator) + names[k];
        }
        return osprey::utils::string::quote_for_message(out);
    };
    return joined(0, 4) + " ..(" + std::to_string(names.size() - 8) + " levels).. " +
           joined(names.size() - 4, names.size());
}

} // namespace

// Expands one level. The order is fixed: the subcircuit event first, then the level's initial
// conditions and node sets, then the instances one by one. A subcircuit instance comes back here
// through expand_discovered_subcircuit, which makes the walk depth first. A null inst marks the
// top level, which has no pins to bind; s must already carry its subcircuit and scope.
void expander::expand_subcircuit(state& s, hierarchy::instance const* inst) {
    // 1.
    pin_map local_pins;
    if (!s.pins.empty() && inst != nullptr) {
        build_local_pins(s, *inst, local_pins);
    }
    // 2.
    expansion::subcircuit record;
    record.name = s.name;
    record.instparent = s.instparent;
    record.master = s.subcircuit->name;
    record.parameters = s.owning_scope();
    // In port order, so that records do not depend on hashing.
    for (auto const& port : s.subcircuit->pins) {
        auto const bound = local_pins.find(port.node);
        // A port name listed twice is recorded once, with its first position kept. A port without
        // a binding is left out, so the record may hold fewer pins than the subcircuit has ports;
        // at the top level it holds none.
        bool const seen = std::any_of(record.pins.begin(), record.pins.end(),
                                      [&](auto const& p) { return p.name == port.node; });
        if (bound != local_pins.end() && !seen) {
            record.pins.emplace_back(bound->second, port.node);
        }
    }
    // Read by nothing here after the event: the listener may take the parameters.
    record.parameters_disposable = true;
    // Fired before the chosen block's parameters are copied into the owning scope below, so the
    // record is filled from the scope as it stood when the level was entered.
    fire_subcircuit(record);
    // 3.
    hierarchy::block body;
    // Compared by address: this holds only at the top level and only after
    // release_root_records_as_walked was given the database that is being walked. In other cases
    // the node values in the circuit stay as they are.
    if (inst == nullptr && released_root_ == &s.subcircuit->body) {
        // The top level's node values are read here only: moved, not copied, into the working
        // block (first, as the fill would put them, before any chosen conditional block's), so
        // that a file of a million values is not held once more beside them.
        body.init_conditions += std::move(released_root_->init_conditions);
        body.node_sets += std::move(released_root_->node_sets);
    }
    // The map returned need not be the subcircuit's own; the test for releasing further down
    // compares its address with the root's map for that reason. The loop reads it by reference, so
    // body has to live until the loop ends.
    auto const& body_instances =
        s.subcircuit->body.fill_block_keeping_instances(body, s.owning_scope());
    // This points at a local, so it holds only until this call returns. A caller that goes on
    // using the state must give it another block first, as expand_hierarchy does after the walk.
    s.block = &body;
    granite::scope& owner = s.owning_scope();
    // The block's parameters join the level's scope and are resolved before step 4, because node
    // values and instance parameters may be written in terms of them.
    owner.copy_from(body.parameters);
    owner.resolve_expressions(3);
    // 4.
    expand_initial_conditions(s, body);
    // Both calls empty the corresponding set in body, and both run before the loop, so the values
    // of a level are fired ahead of those of the levels below it.
    expand_nodesets(s, body);
    // 5.
    net_set globals(body.global_nets.begin(), body.global_nets.end());
    // Node 0 is global whether or not the body names it among its global nets.
    globals.insert("0");
    // 6.
    auto const only = expand_only_patterns.find(s.name);
    // 7. One child state serves every instance of this level (a level's state is some
    // 1.5 kB of containers, built and torn down per device otherwise).
    state child = state::make_empty();
    // The top level's own records, when they are to be freed as they are walked: each is
    // erased once its instance is expanded (also when it is skipped or fails).
    auto* const releasing = inst == nullptr && released_root_ == &s.subcircuit->body &&
                                    &body_instances == &released_root_->instances
                                ? &released_root_->instances
                                : nullptr;
    // The destructor does the erasing, so a continue or an exception inside the loop frees the
    // record too. Copying is forbidden because two holders of one iterator would erase the same
    // record twice. With a null map it does nothing.
    struct release_when_done {
        std::map<std::string, hierarchy::instance>* from;
        std::map<std::string, hierarchy::instance>::const_iterator at;
        release_when_done(std::map<std::string, hierarchy::instance>* map,
                          std::map<std::string, hierarchy::instance>::const_iterator record)
            : from(map), at(record) {}
        release_when_done(release_when_done const&) = delete;
        release_when_done& operator=(release_when_done const&) = delete;
        ~release_when_done() {
            if (from != nullptr) {
                from->erase(at);
            }
        }
    };
    // The iterator moves on before the body runs. Erasing from a std::map invalidates only the
    // erased element's iterator, so next stays usable when the current record is removed at the
    // end of the turn.
    for (auto next = body_instances.begin(); next != body_instances.end();) {
        // An interrupt ends the walk between instances; the caller ends the run.
        osprey::exception::throw_if_stop_requested();
        auto const current = next++;
        release_when_done const release{releasing, current};
        auto const& [local, instance] = *current;
        // The shared child is refilled here, and its disposable_instance is assigned anew on each
        // turn, to null when nothing is released, so no pointer to an already erased record
        // survives from the turn before. The erase over an empty range removes nothing; it only
        // turns the const iterator into a mutable one.
        s.expand_instance_into(child, instance);
        // A record freed right after this instance: its parameters may move to the device.
        child.disposable_instance =
            releasing != nullptr ? &releasing->erase(current, current)->second : nullptr;
        // An error in the child marks the run as failed but does not skip the instance: discovery
        // and expansion still go on below.
        if (child.error) {
            status.raise(granite::status::evError);
        }
        // Searches the whole parent chain for the child's full name and stops at the first circuit
        // that lists it. The name is noted as seen so that expand_hierarchy can later report the
        // listed instances the walk did not meet. This happens before the pattern filter, so an
        // instance filtered out still counts as seen.
        if (!allow_snd_parameters) {
            for (hierarchical const* c = &hierarchy; c != nullptr; c = c->get_parent()) {
                if (c->mismatch_suffixes.count(child.name) != 0) {
                    child.mismatch_suffix = hierarchy.get_mismatch_suffix(child.name);
                    mismatch_instances_seen.insert(child.name);
                    break;
                }
            }
        }
        // Without an entry for this level every instance passes. With one, a single matching
        // pattern is enough. The search looks anywhere in the instance's local name unless the
        // pattern is anchored.
        if (only != expand_only_patterns.end()) {
            bool pass = false;
            for (auto const& pattern : only->second) {
                pass = pass || pattern.search(instance.name);
            }
            if (!pass) {
                continue;
            }
        }
        std::uint32_t const bits = instance.flags;
        bool const device_bit = (bits & hierarchy::instance::csFlagDevice) != 0;
        bool const model_bit = (bits & hierarchy::instance::csFlagModel) != 0;
        bool const hdl_bit = (bits & hierarchy::instance::csFlagHdl) != 0;
        // The flags are ranked: device before model before HDL. A device flag skips the look-up
        // altogether, so a subcircuit or model of the same name is not considered.
        if (device_bit) {
            child.discovertype = expansion::evDevice;
        } else if (model_bit || hdl_bit) {
            // Parameter sets stay allowed under both flags, since discover_block follows a set on
            // to its master. The HDL flag adds only HDL blocks, while the model flag adds models
            // and devices.
            search_list limited;
            limited.add_item(search_list::itParamset);
            if (model_bit) {
                limited.add_item(search_list::itModel);
                limited.add_item(search_list::itDevice);
            } else {
                limited.add_item(search_list::itHdl);
            }
            limited.filter_from(child.search);
            discover_block(child, instance, limited);
        } else {
            discover_block(child, instance, child.search);
        }
        // This has to come after discovery and before the test of unusable_master, because that
        // flag is set while the pins are looked up.
        build_instance_pins(s, child, instance, local_pins, globals);
        auto const kind = child.discovertype;
        // The binding is captured through a reference of its own: clang 14 refuses to capture
        // a structured binding.
        auto const as_model = [&, &item = instance]() {
            // This form of any_cast throws when the stored type differs, so the lambda may be
            // called only for the two model kinds, for which discover_block stored exactly this
            // pointer type.
            auto const* model =
                boost::any_cast<hierarchy::model const*>(child.primary_discover_obj);
            expand_device_from_model(child, item, *model, local_pins, globals);
        };
        if (child.unusable_master && kind != expansion::evIbisBuffer) {
            continue; // reported while its pins were looked for
        }
        // The forced-device test stands on the left because it also changes the child: it sets the
        // master and the tied pins. With the operands swapped, an instance carrying the device
        // flag would skip those changes.
        if (discover_force_device(child, instance) || device_bit) {
            expand_device(child, instance, local_pins, globals);
        } else if (model_bit) {
            if (kind == expansion::evUnknown || kind == expansion::evDevice) {
                expand_device(child, instance, local_pins, globals);
            } else if (kind == expansion::evModel || kind == expansion::evModelMismatch) {
                as_model();
            }
        } else if (hdl_bit) {
            if (is_hdl_kind(kind)) {
                expand_discovered_hdl_block(child, instance, local_pins, globals);
            }
        } else {
            switch (kind) {
            // An unknown kind is expanded as a device, the same outcome discover_block chooses
            // when it finds no master.
            case expansion::evUnknown:
            case expansion::evDevice:
                expand_device(child, instance, local_pins, globals);
                break;
            case expansion::evSubcircuit:
                for (auto const& p : child.hier_pins) {
                    fire_hier_pin(p);
                }
                // Read no more once fired, and their names are as long as the level is deep:
                // held by every level of a deep chain down to its end, they grew with the
                // square of its depth.
                std::vector<expansion::hier_pin>().swap(child.hier_pins);
                expand_discovered_subcircuit(child, instance);
                break;
            case expansion::evModel:
            case expansion::evModelMismatch:
                as_model();
                break;
            case expansion::evIbisBuffer:
                expand_device_from_ibis_buffer(child, instance, local_pins, globals);
                break;
            // discover_block does not store this kind: it replaces a parameter set by whatever the
            // set's master leads to.
            case expansion::evParamset:
                break;
            default:
                expand_discovered_hdl_block(child, instance, local_pins, globals);
                break;
            }
        }
    }
}

// Works out what the instance's master is and leaves the answer in the state: kind, key and a
// pointer to the record. Blocks nested around the instance are tried before top-level ones. A
// missing, ambiguous, duplicate or circular master ends as a device, so the walk can go on. The
// look-up takes its name from the state, which is why the steps below change instmaster before
// calling this method again.
void expander::discover_block(state& s, hierarchy::instance const& inst, search_list list) {
    // Only the outermost call empties the set of visited parameter sets; the calls nested in it
    // share that set, which is how a loop through several sets is noticed. The guard below lowers
    // the flag on each way out, exceptions included.
    bool const outermost = !discovering_;
    if (outermost) {
        discovering_ = true;
        paramsets_visited_.clear();
    }
    struct reset {
        expander& owner;
        bool outermost;
        ~reset() {
            if (outermost) {
                owner.discovering_ = false;
            }
        }
    } const guard{*this, outermost};

    // 1.
    std::string const remembered = s.instmaster;
    // 2., 3.
    state::block_result result{"", false, expansion::evUnknown};
    // An ambiguous alias is reported and then handled as not found, so it goes on into step 4 with
    // an empty key. Only a nested hit sets found on the state; a top-level hit leaves that field
    // as it was.
    try {
        result = s.find_nested_block_from_search_list(list);
        if (std::get<1>(result)) {
            s.found = true;
        } else {
            result = s.find_top_level_block_from_search_list(hierarchy, list);
        }
    } catch (granite::duplicate_alias const&) {
        error("EXPANDER-16", remembered, inst.get_parser_info());
        result = {"", false, expansion::evUnknown};
    }
    auto const& [key, found, kind] = result;
    // 4.
    if (!found) {
        // Finding nothing is no error in itself: the instance is taken for a device, and a warning
        // goes out only when the state carries an expansion conflict.
        if (s.expand_conflict) {
            expansion::channels::send_warning("EXPANDER-59", s.name, inst.get_parser_info());
        }
        s.discovertype = expansion::evDevice;
        return;
    }
    // 5.
    if (is_defined_twice(hierarchy, kind, key)) {
        // The message names the master as it stood on entry to this call, so inside a followed
        // parameter set it is the set's master and not the name written on the instance.
        error("EXPANDER-16", remembered, inst.get_parser_info());
        s.discovertype = expansion::evDevice;
        return;
    }
    // 6.
    if (s.check_for_circular_instances(kind, key, false)) {
        error("EXPANDER-15", remembered, inst.get_parser_info());
        s.discovertype = expansion::evDevice;
        return;
    }
    // 7.
    std::string model_device; // the device a model stands for, worked out once
    switch (kind) {
    case expansion::evParamset: {
        // A parameter set met again while one instance is discovered would recurse for ever.
        if (!paramsets_visited_.insert(key).second) {
            error("EXPANDER-15", remembered, inst.get_parser_info());
            s.discovertype = expansion::evDevice;
            return;
        }
        // The set's master becomes the name to look up, while the set's parameters and name stay
        // in the state for the later expansion. The nested call then fills in the kind and the
        // record, so nothing is left to do after it returns.
        auto const& set = hierarchy.get_nested_paramset(key);
        s.instmaster = set.master;
        s.scalemaster = set.master;
        s.paramset_scope = set.parameters;
        s.paramset_scope.lock_params();
        s.model = set.name;
        search_list copy = list;
        // A set made for an HDL master searches HDL blocks only, so a model or subcircuit that
        // shares the name is not picked up by mistake.
        if (set.master_kind == hierarchy::paramset::csMasterHdl) {
            copy.remove_all_but(search_list::itHdl);
        } else if (set.master == remembered) {
            copy.remove_all_but(search_list::itParamset);
        }
        discover_block(s, inst, copy);
        return;
    }
    case expansion::evSubcircuit:
        s.discovertype = expansion::evSubcircuit;
        s.discovered_key = key;
        // The state gets a pointer to the database's record. expand_discovered_subcircuit casts it
        // back to this same pointer type, so the two must change together.
        s.set_primary_discover_obj(&hierarchy.get_nested_subcircuit(key));
        break;
    case expansion::evModel: {
        auto const& model = hierarchy.get_nested_model(key);
        s.set_primary_discover_obj(&model);
        s.discovertype = expansion::evModel;
        s.discovered_key = key;
        // The model's kind field tells which derived type the record has, and both casts rely on
        // it. A select first has to settle on one of its candidates; an actual model yields its
        // device directly.
        std::string const device =
            model.kind == hierarchy::model::csKindSelect
                ? get_master_from_model_select(s,
                                               static_cast<hierarchy::model_select const&>(model))
                : get_master_from_model(s, static_cast<hierarchy::model_actual const&>(model));
        model_device = device;
        if (!language_knows(model.language, device)) {
            // The model may stand for a hardware-description module of that name.
            state copy(s);
            // The trial runs on a copy, so when no module is found the state still describes the
            // model. A failed look-up leaves evDevice in the copy, which is not an HDL kind, and
            // the code falls through to the break.
            copy.instmaster = device;
            copy.scalemaster = device;
            search_list hdl = list;
            hdl.remove_all_but(search_list::itHdl);
            discover_block(copy, inst, hdl);
            if (is_hdl_kind(copy.discovertype)) {
                // The trial's result replaces the state, with key and found carried over
                // separately after the clone. The model's own name is put back so that the module
                // is still known under it. The return passes over step 8, whose realmaster is for
                // models only.
                s.clear();
                s.clone(copy);
                s.discovered_key = copy.discovered_key;
                s.found = copy.found;
                s.model = model.name;
                return;
            }
        }
        break;
    }
    case expansion::evModelMismatch:
        // Only the record is noted here. When it is a select, its device is worked out in step 8,
        // since model_device stays empty for this kind.
        s.set_primary_discover_obj(&hierarchy.get_nested_model(key));
        s.discovertype = expansion::evModelMismatch;
        s.discovered_key = key;
        s.mismatch_found = true;
        break;
    case expansion::evHdlVerilogAModule:
    case expansion::evHdlVerilogAMSModule:
    case expansion::evHdlVerilogModule: {
        s.discovertype = kind;
        s.discovered_key = key;
        hierarchy::hdl_module const* module =
            kind == expansion::evHdlVerilogAModule     ? &hierarchy.get_nested_hdl_va_module(key)
            : kind == expansion::evHdlVerilogAMSModule ? &hierarchy.get_nested_hdl_vams_module(key)
                                                       : &hierarchy.get_nested_hdl_v_module(key);
        s.set_primary_discover_obj(module);
        break;
    }
    case expansion::evHdlVerilogAParamset:
    case expansion::evHdlVerilogAMSParamset: {
        auto const& set = kind == expansion::evHdlVerilogAParamset
                              ? hierarchy.get_nested_hdl_va_paramset(key)
                              : hierarchy.get_nested_hdl_vams_paramset(key);
        // The module behind the set is discovered first, under its own name and with the state's
        // full search list. Afterwards the master is restored and kind and key are overwritten, so
        // the state names the parameter set, with the module as primary object and the set as
        // secondary. Doing the overwriting first would let the nested call undo it.
        s.instmaster = set.module;
        discover_block(s, inst, s.search);
        s.instmaster = remembered;
        s.discovertype = kind;
        s.discovered_key = key;
        s.set_secondary_discover_obj(&set);
        break;
    }
    case expansion::evHdlVerilogAMSConnectModule:
        s.discovertype = kind;
        s.discovered_key = key;
        s.set_primary_discover_obj(&hierarchy.get_nested_hdl_vams_connect_module(key));
        break;
    case expansion::evHdlVerilogAMSConnectRules:
    case expansion::evIbisBuffer:
        // No record is stored for these two kinds; whoever expands them has the key to go by.
        s.discovertype = kind;
        s.discovered_key = key;
        break;
    default:
        break;
    }
    // 8.
    if (s.discovertype == expansion::evModel || s.discovertype == expansion::evModelMismatch) {
        // For a plain model this is its own master. For a select the device chosen in step 7 is
        // reused, because asking again would repeat the message about a missing candidate.
        auto const* model = boost::any_cast<hierarchy::model const*>(s.primary_discover_obj);
        if (model->kind != hierarchy::model::csKindSelect) {
            s.realmaster = static_cast<hierarchy::model_actual const&>(*model).master;
        } else if (s.discovertype == expansion::evModel) {
            s.realmaster = model_device; // a missing first candidate is reported once here
        } else {
            s.realmaster = get_master_from_model_select(
                s, static_cast<hierarchy::model_select const&>(*model));
        }
    }
}

// Goes one level down into the subcircuit that discover_block stored. Only a state whose kind is
// evSubcircuit may be passed, since the cast throws on any other record type.
void expander::expand_discovered_subcircuit(state& s, hierarchy::instance const& inst) {
    auto const* sub = boost::any_cast<hierarchy::subcircuit const*>(s.primary_discover_obj);
    granite::scope mismatch;
    if (!s.name.empty()) {
        // Overrides are filed under the full instance name. Without an entry the scope stays empty
        // and is handed on all the same.
        if (auto const found = hierarchy.global_mismatch_scopes.find(s.name);
            found != hierarchy.global_mismatch_scopes.end()) {
            mismatch = found->second;
        }
    }
    // Once the limit has been hit, each later descent returns here at once, so the error is sent a
    // single time while the rest of the levels already open is still walked.
    if (too_deep_) {
        return;
    }
    // Each level is a nested C++ call, so the walk stops at whichever comes first, the fixed count
    // or the end of the stack. At csMostLevels - 1 one more level is still entered; at
    // csMostLevels it is not.
    if (levels_ >= csMostLevels || osprey::os::stack_nearly_full()) {
        too_deep_ = true;
        error("EXPANDER-65", levels_, csMostLevels, shortened_path(s.name, s.separator), sub->name);
        return;
    }
    state child = s.really_expand_subcircuit(*sub, inst, global_instance_scope, mismatch);
    if (child.error) {
        error("EXPANDER-12", sub->name, sub->get_parser_info());
    }
    ++levels_;
    expand_subcircuit(child, &inst);
    --levels_;
}

// The first matching entry in the table's order wins. Only a match touches the state: the entry's
// name becomes the master, and its tied pins are added, replacing any already tied under the same
// name.
bool expander::discover_force_device(state& s, hierarchy::instance const& inst) {
    if (!force_devices_enabled || force_devices.empty()) {
        return false;
    }
    for (auto const& [name, forced] : force_devices) {
        if (forced.is_force_device(inst)) {
            s.instmaster = name;
            for (auto const& [tied, pin] : forced.tied_pins) {
                s.tied_pins[tied] = pin;
            }
            return true;
        }
    }
    return false;
}

// Opens the way down to path as well as filtering inside it. With separator "." and path "x1.x2",
// the top level gets "^x1$", level x1 gets "^x2$", and level x1.x2 gets the pattern itself. As a
// level with an entry drops whatever does not match, siblings of x1 and x2 are skipped too.
void expander::add_expand_only_pattern(std::string const& path, std::string const& pattern) {
    if (!path.empty()) {
        std::vector<std::string> components;
        boost::algorithm::split(components, path, [this](char c) {
            return hierarchy_separator.find(c) != std::string::npos;
        });
        std::string prefix;
        for (auto const& component : components) {
            expand_only_patterns[prefix].emplace_back("^" + component + "$", osprey::regex::evPerl);
            prefix = prefix.empty() ? component : prefix + hierarchy_separator + component;
        }
    }
    osprey::regex::pattern compiled(pattern, osprey::regex::evPerl);
    expand_only_patterns[path].push_back(std::move(compiled));
}

// An empty path is the key of the top level, whose state has an empty name.
void expander::add_expand_only_pattern(std::string const& pattern) {
    add_expand_only_pattern("", pattern);
}

// Resolves a block by the names given, not by the state's master, for code that refers to a block
// without instancing it. The circuit is searched first, then the registered connect modules. An
// HDL hit also fires its file, so that a module reached only this way is announced.
expansion::tda_result expander::expand_referenced_block(state& s, std::string const& name,
                                                        std::string const& second_name,
                                                        search_list const& list) {
    expansion::tda_result result;
    state::block_result found{"", false, expansion::evUnknown};
    try {
        found = s.find_nested_block_from_search_list(name, second_name, list);
        if (std::get<1>(found)) {
            s.found = true;
        } else {
            found = s.find_top_level_block_from_search_list(hierarchy, name, second_name, list);
        }
    } catch (granite::duplicate_alias const&) {
        error("EXPANDER-19", name, second_name);
        found = {"", false, expansion::evUnknown};
    }
    auto const& [key, ok, kind] = found;
    bool circular = false;
    if (ok) {
        bool const duplicate = is_defined_twice(hierarchy, kind, key);
        // A circular hit is reported and then handled as if the circuit did not hold the block:
        // control drops out of this branch to the connect modules below.
        circular = s.check_for_circular_instances(kind, key, true);
        if (circular) {
            error("EXPANDER-17", name, second_name);
        } else {
            result.found = 1;
            result.type = kind;
            // For a parameter set the caller gets only the kind, and found is cleared again on the
            // state.
            if (kind == expansion::evParamset) {
                s.found = false;
                return result;
            }
            if (is_hdl_kind(kind)) {
                // The file key sits in a different table for each kind. The default stands for
                // connect rules, the one kind of the range without a case here, so a new kind
                // placed inside the range needs a case of its own.
                std::string file_key;
                switch (kind) {
                case expansion::evHdlVerilogAModule:
                    file_key = hierarchy.get_nested_hdl_va_module(key).file_key;
                    break;
                case expansion::evHdlVerilogAMSModule:
                    file_key = hierarchy.get_nested_hdl_vams_module(key).file_key;
                    break;
                case expansion::evHdlVerilogModule:
                    file_key = hierarchy.get_nested_hdl_v_module(key).file_key;
                    break;
                case expansion::evHdlVerilogAParamset:
                    file_key = hierarchy.get_nested_hdl_va_paramset(key).file_key;
                    break;
                case expansion::evHdlVerilogAMSParamset:
                    file_key = hierarchy.get_nested_hdl_vams_paramset(key).file_key;
                    break;
                case expansion::evHdlVerilogAMSConnectModule:
                    file_key = hierarchy.get_nested_hdl_vams_connect_module(key).file_key;
                    break;
                default:
                    file_key = hierarchy.get_nested_hdl_vams_connect_rules(key).file_key;
                    break;
                }
                auto const& file = hierarchy.get_nested_hdl_file(file_key);
                result.path = file.path;
                // Unlike in discover_block, a second definition is only a warning here: the block
                // found is still returned and its file fired.
                if (duplicate) {
                    expansion::channels::send_warning("EXPANDER-18", name, second_name, file.path);
                }
                fire_hdl_file(expansion::hdl_file(file));
            }
            return result;
        }
    }
    // Not in the circuit (or circular): the connect modules the wrapper writer registered
    // are Verilog-AMS modules defined by their templates. The writer is only asked when it
    // exists, so a look-up alone never creates its output directory.
    if (wrappers) {
        // Only the first name is tried here, and no file event is fired; the caller gets the path
        // in the result.
        auto const module = wrappers->connect_modules.find(name);
        if (module != wrappers->connect_modules.end()) {
            result.found = 1;
            result.type = expansion::evHdlVerilogAMSModule;
            result.path = module->second;
        }
    }
    return result;
}

// For each unresolved parameter this sends one packet with its name and text, then one for each
// parameter and each function the expression uses, so the missing name can be found among them.
void expander::report_scope_unresolved(granite::scope const& s) {
    using granite::expression_impl::param;
    for (auto const& [name, entry] : s.get_unresolved_expressions()) {
        auto const& e = s.get_expression(*entry);
        expansion::channels::error().do_named_packet("EXPRESSION-12", name, e.get_text());
        for (auto const& used : e.get_param_names(false, param::evNormal)) {
            expansion::channels::error().do_named_packet("EXPRESSION-12a", used);
        }
        for (auto const& function : e.get_function_info(false)) {
            expansion::channels::error().do_named_packet("EXPRESSION-12b", function);
        }
    }
}

// Decides whether unresolved parameters may be tolerated. A name ending in "_snd", in any letter
// case, is set to 0 in the global scope; any other name is reported and makes the result false.
// For w = 2*l_snd, l_snd becomes 0 and w can resolve to 0 on the caller's next pass; for w = l_snd
// + k, k is reported.
bool expander::process_failed_resolve_for_snd(granite::scope const& s) {
    using granite::expression_impl::param;
    bool ok = true;
    bool sent_header = false;
    auto const accept = [&](std::string const& name) {
        if (!expansion::ends_with_nocase(name, "_snd")) {
            return false;
        }
        if (active_report != nullptr) {
            active_report->snd_parameters.insert(name);
        }
        global_scope.set_param(name, 0, false);
        return true;
    };
    for (auto const& [name, entry] : s.get_unresolved_expressions()) {
        auto const& e = s.get_expression(*entry);
        // The names the expression waits for; the parameter itself when it waits for none.
        std::vector<std::string> names = e.get_param_names(false, param::evNormal);
        if (names.empty()) {
            names.push_back(name);
        }
        bool sent_expression = false;
        for (auto const& n : names) {
            if (accept(n)) {
                continue;
            }
            // The header goes out once per call and the expression's text once per expression,
            // both only when a name is refused, so a run with nothing but accepted names sends no
            // message.
            if (!sent_header) {
                expansion::channels::error().do_named_packet("EXPANDER-3");
                sent_header = true;
            }
            if (!sent_expression) {
                expansion::channels::error().do_named_packet("EXPRESSION-8", e.get_text());
                sent_expression = true;
            }
            expansion::channels::error().do_named_packet("EXPRESSION-8a", n);
            ok = false;
        }
    }
    return ok;
}

} // namespace granite::circuit
