// Device expansion: one instance whose master is a device kind (or a device of a model) becomes
// one device record, fired with its hierarchical pins; shorted and too-small devices may be
// dropped, and a partial form serves the netlist checker.
#include "internal.h"

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/language/framework.h>

#include <memory>
#include <string>
#include <utility>

namespace granite::circuit {

using expansion::append_pins;
using expansion::state;

namespace {

constexpr char const* csUnit = "granite::unit";
constexpr char const* csInstMultiplicity = "granite::inst_multiplicity";

granite::language::device const* device_entry(granite::language::et_id language,
                                              std::string const& kind) {
    auto const& languages = granite::language::framework::instance();
    if (auto const* l = languages.find_language(language)) {
        if (auto const* entry = l->find_device(kind)) {
            return entry;
        }
    }
    if (auto const* core = languages.find_language(granite::language::evIdBase)) {
        return core->find_device(kind);
    }
    return nullptr;
}

// Empties a hashed container that holds something: the clear of an empty one still zeroes its
// bucket array, a library call per container and device (few devices name supplies).
template <class C> void clear_if_filled(C& c) {
    if (!c.empty()) {
        c.clear();
    }
}

// The record as a new one of that name and parent is; the pin list keeps its room.
void reset_record(expansion::full_device& d, std::string const& name, std::string const& parent) {
    d.pins.clear();
    d.ports.clear();
    d.contexts.clear();
    clear_if_filled(d.high_map);
    clear_if_filled(d.low_map);
    clear_if_filled(d.high_set);
    clear_if_filled(d.low_set);
    if (d.has_function || !d.function.name.empty()) {
        d.function = expansion::function();
    }
    d.local_name.clear();
    d.name = name;
    d.master.clear();
    d.written_master.clear();
    d.model.clear();
    d.instparent = parent;
    d.hdl_file.clear();
    d.hdl_file_key.clear();
    d.hdl_module.clear();
    d.language = granite::language::evIdBase;
    d.discover_type = 1;
    d.has_function = false;
    d.existing_nets_only = false;
    d.wrapped = false;
    d.parameters.clear();
    d.parameters.set_parent(nullptr);
}

} // namespace

granite::language::device const* expander::language_device_entry(granite::language::et_id language,
                                                                 std::string const& kind) {
    // The language tables stay put while a circuit expands; consecutive devices are mostly
    // of one kind.
    if (!unit_entry_.valid || unit_entry_.language != language || unit_entry_.master != kind) {
        auto const* l = granite::language::framework::instance().find_language(language);
        unit_entry_.entry = l == nullptr ? nullptr : l->find_device(kind);
        unit_entry_.language = language;
        unit_entry_.master = kind;
        unit_entry_.valid = true;
    }
    return unit_entry_.entry;
}

void expander::apply_global_overrides(granite::scope& instance_scope, std::string const& name) {
    if (global_instance_scope.get_params().empty()) {
        return;
    }
    std::vector<std::string> names;
    for (auto const& [param, entry] : instance_scope.get_params()) {
        names.push_back(param);
    }
    for (auto const& param : names) {
        std::string const key = name + "." + param;
        if (global_instance_scope.find_entry(key) != nullptr) {
            instance_scope.override_param_from(param, global_instance_scope, key);
        }
    }
    instance_scope.unresolve_expressions();
    instance_scope.resolve_expressions(3);
}

void expander::expand_device(state& s, hierarchy::instance const& inst, pin_map const& pins,
                             net_set const& globals) {
    if (partial_mode) {
        expand_partial_device(s, inst);
        return;
    }
    if (s.discovertype == expansion::evDevice) {
        s.instmaster = map_instance_master(s, inst);
    }
    // One record serves device after device: building and destroying its many members cost
    // more than the device's own fields. It goes back to the spare slot however this ends.
    std::unique_ptr<expansion::full_device> held = std::move(spare_device_);
    if (held) {
        reset_record(*held, s.name, s.instparent);
    } else {
        held = std::make_unique<expansion::full_device>(s.name, s.instparent);
    }
    struct give_back {
        std::unique_ptr<expansion::full_device>& spare;
        std::unique_ptr<expansion::full_device>& record;
        ~give_back() {
            if (!spare) {
                spare = std::move(record);
            }
        }
    } const back{spare_device_, held};
    expansion::full_device& d = *held;
    // Cleared before the next device and read by nothing here after the event: the device
    // may take the parameters instead of copying them.
    d.parameters_disposable = true;
    d.local_name = inst.name;
    d.master = s.instmaster;
    d.written_master = inst.master;
    d.model = s.model;
    d.language = inst.language;
    d.discover_type = s.discovertype;
    if (s.tied_pins.empty()) {
        // The state is the instance's own and its pins are not read after this call: they
        // move over, and the record's emptied list goes back for the next instance's pins.
        d.pins.swap(s.pins);
        s.pins.clear();
    } else {
        append_pins(d, s);
    }
    // The record's own (cleared) scope is made the instance scope in place: a scope of its
    // own moved in afterwards cost a construction, a move and a destruction per device.
    granite::scope& instance_scope = d.parameters;
    if (!s.take_instance_scope(instance_scope, inst)) {
        error("EXPANDER-10", d.name, inst.get_parser_info());
    }
    apply_global_overrides(instance_scope, d.name);
    // An instance card whose master is a device kind gives its m= as the instance's
    // multiplicity: the device reads it as its own "m" (the entry itself stays, and the
    // device passes it by).
    if (instance_scope.find_entry(csInstMultiplicity) != nullptr &&
        instance_scope.find_entry("m") == nullptr) {
        static_cast<void>(
            instance_scope.override_param_from("m", instance_scope, csInstMultiplicity));
    }
    if (std::string const* checked = devices::nonlinear_type_of(s.realmaster, instance_scope)) {
        d.master = *checked;
    }
    if (use_language) {
        if (auto const* entry = language_device_entry(inst.language, d.master)) {
            if (!entry->unit.empty()) {
                bool const locked = instance_scope.find_entry(csUnit) != nullptr &&
                                    instance_scope.is_locked(csUnit);
                if (locked) {
                    instance_scope.unlock_param(csUnit);
                }
                instance_scope.set_param(csUnit, entry->unit, false);
                if (locked) {
                    instance_scope.lock_param(csUnit);
                }
            }
        }
    }
    apply_instance_scale(d, s.scalemaster);
    apply_instance_by_model_scale(d, s.scalemaster, s.scalemodel);
    if ((remove_small && suppress_too_small_device(d)) ||
        (remove_shorted && suppress_shorted_device(d, false))) {
        if (active_report != nullptr) {
            active_report->add_removed_master(d.master);
        }
        return;
    }
    hierarchy::function const* function =
        inst.special_function ? inst.special_function.get() : s.function;
    if (function != nullptr) {
        granite::scope function_scope; // most devices have no source function
        if (!s.expand_function_scope(function_scope, *function, pins, globals)) {
            error("EXPANDER-10", d.name, inst.get_parser_info());
        }
        std::string model_name;
        if (function_scope.find_entry("model") != nullptr && function_scope.is_string("model")) {
            model_name = function_scope.get_string("model");
        } else if (function_scope.find_entry("model_alias") != nullptr &&
                   function_scope.is_string("model_alias")) {
            std::string const alias = function_scope.get_string("model_alias");
            granite::scope const& level = s.owning_scope();
            if (level.find_entry(alias) != nullptr && level.is_string(alias)) {
                model_name = level.get_string(alias);
                function_scope.set_param("model", model_name, false);
            }
        }
        d.function.parameters = std::move(function_scope);
        d.function.name = function->name;
        if (!model_name.empty()) {
            if (auto const* model = find_model_for(s, model_name);
                model != nullptr && model->kind == hierarchy::model::csKindActual) {
                auto const& actual = static_cast<hierarchy::model_actual const&>(*model);
                if (actual.special_function) {
                    d.function.model_parameters = actual.special_function->parameters;
                }
            }
        }
        d.has_function = true;
    }
    fire_device(d);
    for (auto const& p : s.hier_pins) {
        fire_hier_pin(p);
    }
}

hierarchy::model const* expander::find_model_for(state& s, std::string const& name) {
    try {
        search_list models = s.search;
        models.remove_all_but(search_list::itModel);
        auto const [key, found, kind] = s.find_nested_block(name, models);
        if (found) {
            return &hierarchy.get_nested_model(key);
        }
        return &hierarchy.get_model(name);
    } catch (std::exception const&) {
        // A name that names no model (or an ambiguous one) is left without a model.
        return nullptr;
    }
}

void expander::expand_partial_device(state& s, hierarchy::instance const& inst) {
    expansion::partial_device d(s.name, s.instparent);
    d.local_name = inst.name;
    d.master = s.instmaster;
    d.written_master = inst.master;
    d.model = s.model;
    d.language = inst.language;
    d.instance = inst.name;
    d.master_kind = s.discovertype;
    d.discover_type = s.discovertype;
    switch (s.discovertype) {
    case expansion::evParamset:
        d.master_name = s.model;
        break;
    case expansion::evSubcircuit:
        d.master_name = boost::any_cast<hierarchy::subcircuit const*>(s.primary_discover_obj)->name;
        break;
    case expansion::evModel:
    case expansion::evModelMismatch:
        d.master_name = boost::any_cast<hierarchy::model const*>(s.primary_discover_obj)->key;
        break;
    case expansion::evHdlVerilogAModule:
    case expansion::evHdlVerilogAMSModule:
    case expansion::evHdlVerilogModule:
    case expansion::evHdlVerilogAMSConnectModule:
        d.master_name = boost::any_cast<hierarchy::hdl_module const*>(s.primary_discover_obj)->key;
        break;
    case expansion::evHdlVerilogAParamset:
    case expansion::evHdlVerilogAMSParamset:
        d.master_name =
            boost::any_cast<hierarchy::hdl_paramset const*>(s.secondary_discover_obj)->name;
        break;
    default:
        break;
    }
    append_pins(d, s);
    if (remove_shorted && suppress_shorted_device(d, false)) {
        if (active_report != nullptr) {
            active_report->add_removed_master(d.master);
        }
        return;
    }
    if (inst.special_function) {
        d.function.name = inst.special_function->name;
        d.has_function = true;
    }
    fire_device(d);
    for (auto const& p : s.hier_pins) {
        fire_hier_pin(p);
    }
}

std::string expander::check_model_nonlinear(state& s, std::string const& type,
                                            hierarchy::instance const& inst,
                                            granite::scope const& model_scope) {
    expansion::full_device d(s.name, s.instparent);
    d.local_name = inst.name;
    d.master = type;
    granite::scope instance_scope;
    if (!s.expand_instance_scope(instance_scope, inst)) {
        error("EXPANDER-10", s.name, inst.get_parser_info());
    }
    d.parameters = std::move(instance_scope);
    apply_instance_scale(d, s.scalemaster);
    apply_instance_by_model_scale(d, s.scalemaster, s.scalemodel);
    return devices::run_nonlinear_check(type, d.parameters, model_scope);
}

bool expander::suppress_shorted_device(expansion::device const& d, bool require_two_pins) {
    if (require_two_pins && d.pins.size() < 2) {
        return false;
    }
    // The pins first: they settle almost every device without a look-up of its kind.
    std::string const* first = nullptr;
    for (auto const& p : d.pins) {
        if (first == nullptr || first->empty()) {
            first = &p.node;
        } else if (!p.node.empty() && p.node != *first) {
            return false;
        }
    }
    if (auto const* entry = device_entry(d.language, d.master);
        entry != nullptr &&
        (entry->flags & granite::language::device::csRemovableWhenShorted) == 0) {
        return false;
    }
    expansion::channels::send_warning("EXPANDER-28", d.name,
                                      first != nullptr ? *first : std::string());
    return true;
}

bool expander::suppress_too_small_device(expansion::full_device const& d) {
    bool small = false;
    auto const [begin, end] = small_rules.equal_range(d.master);
    for (auto it = begin; it != end; ++it) {
        auto const& rule = it->second;
        if (d.parameters.find_entry(rule.parameter) == nullptr) {
            continue;
        }
        double value = 0.0;
        bool numeric = true;
        try {
            value = d.parameters.get_double(rule.parameter);
        } catch (std::exception const&) {
            numeric = false;
        }
        if (!numeric || !(value > rule.limit)) {
            small = true;
        }
    }
    return small;
}

void expander::apply_instance_scale(expansion::full_device& d, std::string const& scale_master) {
    if (!hierarchy.has_instance_scale(scale_master)) {
        return;
    }
    std::vector<std::string> left;
    d.scale_parameter(hierarchy.get_instance_scale(scale_master, d.name, d.master), &left);
    for (auto const& p : left) {
        expansion::channels::send_warning("EXPANDER-60", d.name, p);
    }
}

void expander::apply_instance_by_model_scale(expansion::full_device& d,
                                             std::string const& scale_master,
                                             std::string const& scale_model) {
    if (!hierarchy.has_instance_by_model_scale(scale_master)) {
        return;
    }
    std::vector<std::string> left;
    d.scale_parameter(hierarchy.get_instance_by_model_scale(scale_master, scale_model), &left);
    for (auto const& p : left) {
        expansion::channels::send_warning("EXPANDER-60", d.name, p);
    }
}

} // namespace granite::circuit
