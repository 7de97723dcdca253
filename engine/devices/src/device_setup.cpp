// Device set-up from the flattened circuit: model binding, instance parameters with the
// enclosing instance's multiplicity, pins bound to nodes, placeholder and internal nodes, the
// names of things relative to the device's subcircuit instance, and the checks that look the
// circuit up.
#include "voltaic/devices/device.h"

#include "instance_parameters.h"

#include "voltaic/base/global_objects.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/flattened/shared_param.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/circuit/flattened/topology/graph.h>
#include <granite/params/expression.h>
#include <granite/util/status.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace voltaic::devices {

namespace {

using granite::circuit::id;

// The pin table that applies to a type: its own, or the first one along the chain of types it
// defers to that has pins (the last one reached when none has).
granite::circuit::device_info::pin_table const&
applicable_pins(granite::circuit::device_info::manifest const& m) {
    granite::circuit::device_info::manifest const* at = &m;
    while (at->pins.empty() && at->related != nullptr && at->related != at) {
        at = at->related;
    }
    return at->pins;
}

// The position of a pin name or alias, or false. `guess` is where the name usually stands (the
// expander lists a device's pins in its table's order): a pin the table placed there under that
// name is the one its index holds, and comparing one name is cheaper than a search of the index.
bool pin_position(granite::circuit::device_info::pin_table const& pins, std::string const& name,
                  std::uint64_t guess, std::uint64_t& position) {
    if (guess < pins.pins.size() && pins.pins[guess].index == guess &&
        pins.pins[guess].name == name) {
        position = guess;
        return true;
    }
    auto const direct = pins.index.find(name);
    if (direct != pins.index.end()) {
        position = direct->second;
        return true;
    }
    auto const alias = pins.aliases.find(name);
    if (alias != pins.aliases.end()) {
        auto const target = pins.index.find(alias->second);
        if (target != pins.index.end()) {
            position = target->second;
            return true;
        }
    }
    return false;
}

// The basic linear kinds (resistor, capacitor, inductor, independent sources) read their
// instance scope once, at init, into their value arrays, and nothing reads it again unless
// it holds an expression (re-resolved at every parameter change) or the device has a model
// card (whose shared set is keyed by the scope). Such a scope is emptied then, keeping its
// parent: an RC circuit has one per element, and its entries cost a resistor a quarter of
// its own size again on the heap. The device keeps the parent alone.
bool holds_no_expression(granite::scope const& s) {
    for (auto const& [name, entry] : s.get_params()) {
        if (entry.is_expression()) {
            return false;
        }
    }
    return true;
}

bool releases_its_scope(device const& d) {
    return (d.flags & device::evBasicLinear) != 0 && d.model_card() == nullptr;
}

void release_plain_instance_scope(device& d) {
    if (!releases_its_scope(d) || !d.holds_instance_scope() ||
        !holds_no_expression(d.instance_scope())) {
        return;
    }
    d.release_instance_scope();
}

} // namespace

void device::init(granite::circuit::expansion::device const& expanded, granite::status& status,
                  granite::circuit::flattened& circuit) {
    // Nearly every record is a full_device itself: its type is compared before the general cast.
    using full_device = granite::circuit::expansion::full_device;
    auto const* full = typeid(expanded) == typeid(full_device)
                           ? static_cast<full_device const*>(&expanded)
                           : dynamic_cast<full_device const*>(&expanded);
    bool ok = full != nullptr;
    if (!ok) {
        // A record without the resolved parameters cannot set a simulated device up.
        voltaic::glError.do_named_packet("INTERNAL-8", get_name());
    }
    if (ok) {
        try {
            init_set_model(full, circuit);
        } catch (granite::circuit::invalid_id const&) {
            voltaic::glError.do_named_packet("DEVICE-41", get_name(), full->model);
            ok = false;
        }
    }
    try {
        ok = ok && init_set_parameters(full, circuit) && set_nodes(expanded, circuit) &&
             set_functions(expanded, circuit);
        if (ok) {
            extra_setup(expanded, status, circuit);
            ok = error_check();
        }
    } catch (...) {
        scope_.own_borrowed();
        throw;
    }
    if (!ok) {
        scope_.own_borrowed(); // the record is reused: a device that keeps its scope owns it
        status.raise(granite::status::evError);
        return;
    }
    release_plain_instance_scope(*this);
    scope_.own_borrowed();
}

void device::init_set_model(granite::circuit::expansion::full_device const* expanded,
                            granite::circuit::flattened& circuit) {
    if (expanded->model.empty()) {
        return;
    }
    id const& model_id = circuit.get_names().lookup_id(id::evModel, expanded->model);
    granite::circuit::model* card = circuit.get_models().find_model(model_id);
    if (card == nullptr) {
        throw granite::circuit::invalid_id(model_id);
    }
    set_model_card(card);
    if (card->get_polarity() == granite::circuit::model::evPType) {
        flags &= ~static_cast<std::uint32_t>(evNPolarity);
    } else {
        flags |= evNPolarity;
    }
}

bool device::init_set_parameters(granite::circuit::expansion::full_device const* expanded,
                                 granite::circuit::flattened& circuit) {
    // A record whose holder discards its parameters after the device event hands them over;
    // any other is copied. Either way the scope arrives with its parent link.
    // A device that will release the scope at the end of init only reads it until then: it
    // borrows the handed-over scope in place instead of moving it into a scope of its own
    // (made and freed again per device), and leaves it empty as the move would.
    if (granite::scope* disposable = expanded->disposable_parameters(); disposable != nullptr) {
        if (releases_its_scope(*this) && !holds_instance_scope() &&
            holds_no_expression(*disposable)) {
            scope_.borrow(*disposable);
        } else {
            instance_scope() = std::move(*disposable);
        }
    } else {
        instance_scope() = expanded->parameters;
    }
    granite::circuit::subcircuit const* record = nullptr;
    try {
        record = &circuit.get_subcircuit(expanded->instparent);
        instance_scope().set_parent(&record->scope);
    } catch (granite::circuit::invalid_id const&) {
        record = nullptr; // not in the circuit: the device keeps the copied parent
    }
    instance_unit unit_entry;
    if (!set_instance_parameters_of(*this, unit_entry)) {
        return false;
    }
    static std::string const csUnit = "granite::unit";
    granite::scope::param const* unit =
        unit_entry.known ? unit_entry.entry : instance_scope().find_entry(csUnit);
    if (unit != nullptr) {
        set_instance_unit(instance_scope().get_string(*unit) == "um" ? 1e-6 : 1.0);
    }
    // The enclosing record's multiplicity already holds those of its own parents (the
    // expander multiplies them down), so only the nearest record counts.
    double factor = 1.0;
    if (!expanded->instparent.empty() && record != nullptr) {
        set_parent_id(record->id);
        if (granite::scope::param const* m = record->scope.find_entry("granite::multiplicity");
            m != nullptr) {
            factor = record->scope.get_double(*m);
        }
    }
    set_multiplicity(get_multiplicity() * factor);
    return true;
}

bool device::set_nodes(granite::circuit::expansion::device const& expanded,
                       granite::circuit::flattened& circuit) {
    allocate_nodes();
    granite::circuit::device_info::pin_table const& pins =
        applicable_pins(get_device_info_manifest());
    auto& net_names = circuit.get_names().get_map(id::evNet);
    granite::circuit::nodes& table = circuit.get_nodes();
    std::uint64_t place = 0;
    for (granite::circuit::hierarchy::pin const& p : expanded.pins) {
        std::uint64_t const guess = place++;
        if (expanded.existing_nets_only) {
            id const& known = net_names.find(p.node);
            if (known.empty() || !table.has_node(known)) {
                continue;
            }
        }
        std::uint64_t k = 0;
        if (!pin_position(pins, p.name, guess, k)) {
            voltaic::glError.do_named_packet("DEVICE-28", p.name, p.node, get_name());
            return false;
        }
        granite::circuit::node* n = table.add_node(net_names.add_name(p.node));
        if (pin_nodes.size() <= k) {
            pin_nodes.resize(k + 1, nullptr);
            node_indices.resize(k + 1, 0);
        }
        pin_nodes[k] = n;
        node_indices.set(k, n->get_index());
    }
    auto const extra =
        static_cast<std::int64_t>(pin_nodes.size()) - static_cast<std::int64_t>(pins.pins.size());
    if (extra > 0) {
        prealloc_dummy_node(pins.pins.size(), static_cast<std::uint64_t>(extra), &circuit);
    }
    return true;
}

void device::prealloc_dummy_node(std::uint64_t first, std::uint64_t count,
                                 granite::circuit::flattened* circuit) {
    auto& net_names = circuit->get_names().get_map(id::evNet);
    static constexpr std::string_view csHolder = "__node_holder__";
    // One buffer per thread for every placeholder name: the names outgrow the short-string
    // room, and this runs for every resistor of the circuit.
    thread_local std::string placeholder;
    for (std::uint64_t k = first; k < first + count; ++k) {
        // The slot as an integer: the same digits as the "%.16g" of the old double form for
        // any slot below 1e16, without a formatted print per device. Made in one block: this
        // runs for every resistor of the circuit.
        std::array<char, 24> digits{};
        auto const written = std::to_chars(digits.data(), digits.data() + digits.size(), k);
        std::string_view const name = get_name();
        placeholder.clear();
        placeholder.reserve(name.size() + csHolder.size() +
                            static_cast<std::size_t>(written.ptr - digits.data()));
        placeholder.append(name).append(csHolder).append(digits.data(), written.ptr);
        granite::circuit::node* n = circuit->get_nodes().add_node(net_names.add_name(placeholder));
        if (pin_nodes.size() <= k) {
            pin_nodes.resize(k + 1, nullptr);
            node_indices.resize(k + 1, 0);
        }
        pin_nodes[k] = n;
        node_indices.set(k, n->get_index());
        n->set_type(granite::circuit::node::evPlaceholder);
    }
}

void device::find_node(std::string const& local, std::string_view qualifier, std::uint64_t slot,
                       granite::circuit::flattened* circuit, bool qualifier_is_full_name) {
    std::string name;
    if (qualifier_is_full_name) {
        name = qualifier;
    } else if (qualifier.empty()) {
        name = local;
    } else if (local.empty()) {
        name = get_expanded_node_name(std::string(qualifier), circuit);
    } else {
        name.assign(qualifier).append(".").append(local);
    }
    auto& net_names = circuit->get_names().get_map(id::evNet);
    granite::circuit::nodes& table = circuit->get_nodes();
    if (slot >= pin_nodes.size() || pin_nodes[slot] == nullptr) {
        granite::circuit::node* n = table.add_node(net_names.add_name(name));
        if (pin_nodes.size() <= slot) {
            pin_nodes.resize(slot + 1, nullptr);
            node_indices.resize(slot + 1, 0);
        }
        pin_nodes[slot] = n;
        node_indices.set(slot, n->get_index());
        return;
    }
    granite::circuit::node* held = pin_nodes[slot];
    id const& known = net_names.find(name);
    if (known.empty()) {
        // A new name: the placeholder's node takes it and keeps its index.
        std::uint64_t const index = held->get_index();
        table.rename_node(index, net_names.add_name(name));
        pin_nodes[slot] = table.get_node_at(index);
        return;
    }
    granite::circuit::node* existing = table.find_node(known);
    if (existing == nullptr) {
        throw granite::circuit::invalid_id(known);
    }
    pin_nodes[slot] = existing;
    node_indices.set(slot, existing->get_index());
}

std::string device::get_expanded_name(std::string const& local) const {
    if (parent_name_ == nullptr || parent_name_->size() == 0) {
        return local;
    }
    return std::string(parent_name_->view()).append(".").append(local);
}

std::string device::get_expanded_node_name(std::string const& local,
                                           granite::circuit::flattened* circuit) const {
    if (local == "0") {
        return local;
    }
    granite::circuit::id const parent = parent_id();
    if (parent.empty()) {
        return local;
    }
    granite::circuit::subcircuit const* record = circuit->get_subcircuits().find_subcircuit(parent);
    if (record == nullptr) {
        throw granite::circuit::invalid_id(parent);
    }
    for (granite::circuit::hierarchy::pin const& p : record->pins) {
        if (p.name == local) {
            return p.node;
        }
    }
    return get_expanded_name(local);
}

void device::link_device(std::vector<std::pair<std::uint64_t, granite::circuit::id>>& links) {
    // This device's links are the list's tail from here: a node already among them is skipped.
    auto const own = static_cast<std::ptrdiff_t>(links.size());
    for (std::size_t k = 0; k < pin_nodes.size() && k < node_indices.size(); ++k) {
        if (pin_nodes[k] == nullptr) {
            continue;
        }
        std::uint64_t const index = node_indices[k];
        if (std::any_of(links.begin() + own, links.end(),
                        [index](auto const& link) { return link.first == index; })) {
            continue;
        }
        links.emplace_back(index, get_id());
    }
}

void device::create_id_flag_map(id_flag_map& flags_by_id) {
    flags_by_id[get_id()] = false;
}

bool device::check_control_source(granite::circuit::flattened* circuit,
                                  std::vector<std::string> const& names, bool names_are_full) {
    bool ok = true;
    for (std::string const& given : names) {
        std::string const full = names_are_full ? given : get_expanded_name(given);
        id const& element = circuit->get_names().lookup_id(id::evDevice, full);
        granite::circuit::device* found = nullptr;
        if (!element.empty() && circuit->get_topology_graph().has_device(element)) {
            found = circuit->get_topology_graph().find_device(element).get_device();
        }
        if (found == nullptr) {
            voltaic::glError.do_named_packet("DEVICE-34", full, get_name());
            return false;
        }
        if (!static_cast<device*>(found)->is_current_available()) {
            voltaic::glError.do_named_packet("DEVICE-33", full, get_name());
            ok = false;
        }
    }
    return ok;
}

void device::reset_shared_param(granite::circuit::flattened& circuit) {
    if (model_card() == nullptr) {
        return;
    }
    granite::circuit::shared_param* current = get_shared_param();
    std::string const key = granite::circuit::devices::get_shared_param_key(
        get_type_name(), model_card()->get_name(), instance_scope());
    if (current != nullptr && key == current->get_key()) {
        return;
    }
    if (current != nullptr) {
        current->remove_use();
    }
    set_shared_param(circuit.get_devices().get_shared_param_ptr(get_type_name(), key));
}

void device::unittest_extra_setup() {
    granite::circuit::flattened circuit;
    granite::status status(0, 0);
    granite::circuit::expansion::device expanded(
        static_cast<granite::circuit::expansion::device::et_type>(2), "", "");
    extra_setup(expanded, status, circuit);
}

granite::scope get_default_scope(std::string const& kind) {
    static std::map<std::string, granite::scope> cache;
    static std::mutex lock;
    std::lock_guard<std::mutex> const hold(lock);
    auto const [entry, inserted] = cache.try_emplace(kind);
    if (inserted && granite::circuit::devices::has_instance_parameter_table(kind)) {
        granite::circuit::parameter_table const& table =
            granite::circuit::devices::get_instance_parameter_table(kind);
        granite::scope& defaults = entry->second;
        for (auto const& [name, p] : table.get_parameters()) {
            switch (p.get_type()) {
            case granite::circuit::parameter::evReal:
                defaults.set_param(name, p.get_default<double>(), false);
                break;
            case granite::circuit::parameter::evInteger:
                defaults.set_param(name, p.get_default<int>(), false);
                break;
            case granite::circuit::parameter::evText:
                defaults.set_param(name, p.get_default<std::string>(), false);
                break;
            default:
                break;
            }
        }
        for (auto const& [alias, name] : table.get_aliases()) {
            defaults.set_param(alias, granite::expression(name), false);
        }
    }
    return entry->second;
}

} // namespace voltaic::devices
