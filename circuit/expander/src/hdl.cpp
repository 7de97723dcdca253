// Hardware-description module and parameter-set instances: one device record with the
// module's source, its bit-expanded pins, the instance's parameters and the bound nets; a
// wrapped mixed-signal module also settles its supplies with the connect-rule writer.
#include "internal.h"

#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/language/framework.h>
#include <osprey/os/os.h>

#include <stdexcept>

namespace granite::circuit {

using expansion::append_pins;
using expansion::state;

namespace {

constexpr char const* csNoWrappers = "VOLTAIC_NO_AMS_WRAPPERS";

// An id that no registered language answers to gives false, so names from an unknown language keep
// their case.
bool folds_names(granite::language::et_id id) {
    auto const* l = granite::language::framework::instance().find_language(id);
    return l != nullptr && l->lower_case_names;
}

} // namespace

// Works out the master's pins for one instance. Expansion runs in the instance's scope, after
// global overrides, so the resulting pin list belongs to this instance and not to the module in
// general. A digital module also gets the pins of its wrapper subcircuit, if one is found.
void expander::find_hdl_master_pins(state const& child, hierarchy::instance const& inst,
                                    expansion::master_pins& master) {
    auto const* module = boost::any_cast<hierarchy::hdl_module const*>(child.primary_discover_obj);
    granite::scope instance_scope;
    if (!child.expand_instance_scope(instance_scope, inst)) {
        error("EXPANDER-10", child.name, inst.get_parser_info());
    }
    apply_global_overrides(instance_scope, child.name);
    bool const fold = folds_names(inst.language);
    // expand_pins rewrites the vector it is given, so it works on a local list and the const
    // module keeps its unexpanded pins for other instances.
    std::vector<hierarchy::pin> ports = module->pin_list;
    try {
        module->expand_pins(ports, instance_scope);
    } catch (std::length_error const& e) {
        error("EXPANDER-62", child.name, module->name, std::string(e.what()));
        // After a failed expansion no master pin has been added. The flag tells the caller that
        // the empty list is a failure and not a module without ports.
        master.unusable = true;
        return;
    }
    for (auto const& p : ports) {
        master.add_master_pin(hierarchy::pin(fold ? expansion::lowered(p.node) : p.node, ""));
    }
    if (!module->digital) {
        return;
    }
    master.wrapped = true;
    // The wrapper is looked up under a key derived from the module's own. The prefix becomes
    // "sub(", and anything from "___VAMS___" on is dropped, which also removes the closing
    // bracket, so one is put back. For example, "hdlvamsmodule(buf___VAMS___1)" turns into
    // "sub(buf___VAMS___1)" and then "sub(buf)", while "hdlvmodule(buf)" just becomes "sub(buf)".
    std::string key = module->key;
    auto const kind = child.discovertype;
    char const* prefix =
        kind == expansion::evHdlVerilogModule ? "hdlvmodule("
        : (kind == expansion::evHdlVerilogAMSModule || kind == expansion::evHdlVerilogAMSParamset)
            ? "hdlvamsmodule("
            : "hdlvamodule(";
    if (auto const at = key.find(prefix); at != std::string::npos) {
        key.replace(at, std::string(prefix).size(), "sub(");
    }
    if (auto const cut = key.find("___VAMS___"); cut != std::string::npos) {
        key = key.substr(0, cut) + ")";
    }
    // A missing subcircuit is reported by exception, so the pointer stays null until a lookup
    // succeeds. The exact key is tried first, and the lower-case key only for languages that fold
    // names. If both fail, wrapper_pins gets no entries here but the master is still marked as
    // wrapped.
    hierarchy::subcircuit const* wrapper = nullptr;
    try {
        wrapper = &hierarchy.get_nested_subcircuit(key);
    } catch (hierarchy::invalid_subcircuit const&) {
        if (fold) {
            try {
                wrapper = &hierarchy.get_nested_subcircuit(expansion::lowered(key));
            } catch (hierarchy::invalid_subcircuit const&) {
                wrapper = nullptr;
            }
        }
    }
    if (wrapper != nullptr) {
        for (auto const& p : wrapper->pins) {
            master.wrapper_pins.emplace_back(fold ? expansion::lowered(p.node) : p.node, "");
        }
    }
}

// The discover type decides what the state's two objects hold: the primary is the module in all
// five cases, and the secondary is read only for paramsets. The type and the stored pointers must
// agree, because any_cast throws on a mismatch. Other types are ignored.
void expander::expand_discovered_hdl_block(state& s, hierarchy::instance const& inst,
                                           pin_map const& /*pins*/, net_set const& /*globals*/) {
    switch (s.discovertype) {
    case expansion::evHdlVerilogAModule:
    case expansion::evHdlVerilogAMSModule:
    case expansion::evHdlVerilogModule:
        expand_device_from_hdl_module(
            s, inst, *boost::any_cast<hierarchy::hdl_module const*>(s.primary_discover_obj));
        break;
    case expansion::evHdlVerilogAParamset:
    case expansion::evHdlVerilogAMSParamset:
        expand_device_from_hdl_paramset(
            s, inst, *boost::any_cast<hierarchy::hdl_module const*>(s.primary_discover_obj),
            *boost::any_cast<hierarchy::hdl_paramset const*>(s.secondary_discover_obj));
        break;
    default:
        break;
    }
}

// Fills the fields that partial and full devices share. instance_scope is also an output:
// full-device callers take the parameters from it afterwards. Module callers pass the state's
// model and the module's name, while paramset callers pass the paramset's name for both. A false
// return means the ports could not be expanded and the device must be dropped.
template <class Device>
bool expander::fill_hdl_device(Device& d, state& s, hierarchy::instance const& inst,
                               hierarchy::hdl_module const& module, std::string const& model,
                               std::string const& module_name, granite::scope& instance_scope) {
    d.local_name = inst.name;
    d.written_master = inst.master;
    d.master = inst.master;
    d.model = model;
    d.discover_type = s.discovertype;
    d.language = inst.language;
    d.hdl_file = module.file;
    d.hdl_file_key = module.file_key;
    d.hdl_module = module_name;
    d.wrapped = module.digital;
    if (!s.expand_instance_scope(instance_scope, inst)) {
        error("EXPANDER-10", s.name, inst.get_parser_info());
    }
    apply_global_overrides(instance_scope, s.name);
    std::vector<hierarchy::pin> ports = module.pin_list;
    try {
        module.expand_pins(ports, instance_scope);
    } catch (std::length_error const& e) {
        // Already reported while the pins were bound; the instance cannot be built.
        (void)e;
        return false;
    }
    for (auto const& p : ports) {
        d.ports.push_back(p.node);
    }
    s.populate_hdl_device(d);
    append_pins(d, s);
    return true;
}

void expander::expand_device_from_hdl_module(state& s, hierarchy::instance const& inst,
                                             hierarchy::hdl_module const& module) {
    // The source file is announced before the device is built, so it is reported even when the
    // instance is later dropped for bad pins or shorted terminals.
    fire_hdl_file(expansion::hdl_file(hierarchy.get_nested_hdl_file(module.file_key)));
    granite::scope instance_scope;
    // Partial mode ends here: it needs no parameters, scaling, supplies or search order, and the
    // instance scope serves only to expand the ports.
    if (partial_mode) {
        expansion::partial_device d(s.name, s.instparent);
        d.instance = inst.name;
        if (!fill_hdl_device(d, s, inst, module, s.model, module.name, instance_scope)) {
            return;
        }
        d.master = inst.master;
        finish_partial_hdl_device(s, d);
        return;
    }
    expansion::full_device d(s.name, s.instparent);
    if (!fill_hdl_device(d, s, inst, module, s.model, module.name, instance_scope)) {
        return;
    }
    // The parameters go into the device before the scale calls, since those receive the device and
    // not the scope.
    d.parameters = instance_scope;
    apply_instance_scale(d, s.scalemaster);
    apply_instance_by_model_scale(d, s.scalemaster, s.scalemodel);
    // Shorted devices leave before supplies are settled, so a removed instance reports no supply
    // and registers no disciplines.
    if (remove_shorted && suppress_shorted_device(d, true)) {
        return;
    }
    if (module.digital && !osprey::os::hasenv(csNoWrappers) && !module.wrapper_pin_list.empty()) {
        settle_supplies(s, inst, module, d);
    }
    // The search order is adjusted on a copy of the state, which is then handed to the listener
    // through tda_expander, while s itself goes on to supply the hierarchical pins.
    state copy(s);
    search_list& list = copy.search;
    // A mixed-signal module merges in an order that depends on its kind: a digital one lists only
    // Verilog, any other lists Verilog-AMS, Verilog, Verilog-A, native and device, in that
    // sequence. The two branches below remove entries from the existing list instead.
    if (s.discovertype == expansion::evHdlVerilogAMSModule) {
        search_list order;
        if (!module.digital) {
            order.add_item(search_list::itHdlVerilogAMS);
        }
        order.add_item(search_list::itHdlVerilog);
        if (!module.digital) {
            order.add_item(search_list::itHdlVerilogA);
            order.add_item(search_list::itNative);
            order.add_item(search_list::itDevice);
        }
        list.merge_order_from(order);
    } else if (s.discovertype == expansion::evHdlVerilogModule) {
        list.remove_item(search_list::itNative)
            .remove_item(search_list::itDevice)
            .remove_item(search_list::itHdlVerilogA)
            .remove_item(search_list::itHdlVerilogAMS);
    } else if (s.discovertype == expansion::evHdlVerilogAModule) {
        list.remove_item(search_list::itNative)
            .remove_item(search_list::itDevice)
            .remove_item(search_list::itHdlVerilogAMS)
            .remove_item(search_list::itHdlVerilog);
    }
    fire_hdl_module(d, expansion::tda_expander(*this, copy));
    for (auto const& p : s.hier_pins) {
        fire_hier_pin(p);
    }
}

void expander::settle_supplies(state& s, hierarchy::instance const& inst,
                               hierarchy::hdl_module const& module, expansion::full_device& d) {
    if (s.high_supply.empty() || s.low_supply.empty()) {
        hierarchical const* defaults = &hierarchy;
        // Climbs to the nearest level that defines both defaults. A level with only one of them is
        // passed over, so a high supply is never paired with a low supply from another level.
        while (defaults != nullptr &&
               (defaults->default_high_supply.empty() || defaults->default_low_supply.empty())) {
            defaults = defaults->get_parent();
        }
        // Defaults are taken only when both supplies are missing. With a high supply of "vdd" and
        // no low supply, "vdd" is kept, no default is filled in, and an error follows unless both
        // maps have entries.
        if (defaults != nullptr && s.high_supply.empty() && s.low_supply.empty()) {
            s.high_supply = defaults->default_high_supply;
            s.low_supply = defaults->default_low_supply;
            expansion::channels::send_warning("EXPANDER-54", s.high_supply, s.low_supply, s.name,
                                              inst.get_parser_info());
        } else if (s.high_map.empty() || s.low_map.empty()) {
            error("EXPANDER-25", s.name, inst.get_parser_info());
        }
    }
    std::string const& rule = connect_settings().hdl_connect.type;
    bool ok = true;
    // Filled maps take precedence over the single supply pair. They need the supply of each pin
    // reported separately, whereas the pair is reported once for the whole instance.
    if (!s.high_map.empty() && !s.low_map.empty()) {
        for (auto const& [pin, entry] : s.supply_pins) {
            fire_hdl_supply(entry.second);
        }
        ok = get_wrappers().add_remote_disciplines(s.name, module.wrapper_pin_list, s.supply_pins,
                                                   rule, s.high_map, s.low_map);
        d.high_set = s.high_set;
        d.low_set = s.low_set;
        d.high_map = s.high_map;
        d.low_map = s.low_map;
    } else {
        fire_hdl_supply(s.high_supply);
        fire_hdl_supply(s.low_supply);
        ok = get_wrappers().add_remote_disciplines(s.name, module.wrapper_pin_list, s.supply_pins,
                                                   rule, s.high_supply, s.low_supply);
    }
    if (!ok) {
        // The failure is recorded only in the status. The caller gets no result and still fires
        // the module.
        status.raise(granite::status::evError);
    }
}

void expander::expand_device_from_hdl_paramset(state& s, hierarchy::instance const& inst,
                                               hierarchy::hdl_module const& module,
                                               hierarchy::hdl_paramset const& set) {
    fire_hdl_file(expansion::hdl_file(hierarchy.get_nested_hdl_file(set.file_key)));
    // A paramset can live in a different file from its module. Comparing the keys keeps a shared
    // file from being announced twice for one instance.
    if (module.file_key != set.file_key) {
        fire_hdl_file(expansion::hdl_file(hierarchy.get_nested_hdl_file(module.file_key)));
    }
    granite::scope instance_scope;
    if (partial_mode) {
        expansion::partial_device d(s.name, s.instparent);
        d.instance = inst.name;
        if (!fill_hdl_device(d, s, inst, module, set.name, set.name, instance_scope)) {
            return;
        }
        d.master = inst.master;
        finish_partial_hdl_device(s, d);
        return;
    }
    expansion::full_device d(s.name, s.instparent);
    if (!fill_hdl_device(d, s, inst, module, set.name, set.name, instance_scope)) {
        return;
    }
    d.parameters = instance_scope;
    apply_instance_scale(d, s.scalemaster);
    apply_instance_by_model_scale(d, s.scalemaster, s.scalemodel);
    if (remove_shorted && suppress_shorted_device(d, true)) {
        return;
    }
    // Unlike the plain module path, the copied state is passed on with its search order unchanged.
    state copy(s);
    fire_hdl_module(d, expansion::tda_expander(*this, copy));
    for (auto const& p : s.hier_pins) {
        fire_hier_pin(p);
    }
}

void expander::finish_partial_hdl_device(state& s, expansion::partial_device& d) {
    // A suppressed device returns before any event, so its hierarchical pins are not reported
    // either.
    if (remove_shorted && suppress_shorted_device(d, true)) {
        return;
    }
    fire_device(d);
    for (auto const& p : s.hier_pins) {
        fire_hier_pin(p);
    }
}

bool expander::is_hdl_module(state& s, std::string const& name) {
    search_list list;
    list.add_item(search_list::itHdlVerilogAModule);
    list.add_item(search_list::itHdlVerilogAMSModule);
    list.add_item(search_list::itHdlVerilogModule);
    // The three module kinds are arranged by the caller's search order before nested blocks are
    // searched, so that s decides which kind is tried first.
    list.merge_order_from(s.search);
    if (std::get<1>(s.find_nested_block(name, list))) {
        return true;
    }
    // If no nested block was found, the hierarchy is asked by name, but only for kinds present in
    // the list. One hit is enough, so order does not affect this second step.
    for (auto const item : list.items) {
        if ((item == search_list::itHdlVerilogAModule && hierarchy.is_hdl_va_module(name)) ||
            (item == search_list::itHdlVerilogAMSModule && hierarchy.is_hdl_vams_module(name)) ||
            (item == search_list::itHdlVerilogModule && hierarchy.is_hdl_v_module(name))) {
            return true;
        }
    }
    return false;
}

} // namespace granite::circuit
