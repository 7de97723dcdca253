// The walker's subscriptions, its life, and the handlers of the circuit proper: subcircuit
// instances, devices, nets, hierarchical pins, initial conditions, node sets, IBIS files and
// the events around the walk.
#include "granite/circuit/hco2fco/expansion_walker.h"

#include "channels.h"

#include <granite/circuit/flattened/device.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/expansion/event_source.h>
#include <granite/circuit/flattened/expansion/records.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/hdl_ward.h>
#include <granite/circuit/flattened/ibis_file.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/circuit/hierarchical/hierarchical.h>

#include <granite/language/base.h>
#include <granite/language/device.h>
#include <granite/language/framework.h>
#include <osprey/mem_info.h>
#include <osprey/os/stack.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <unordered_map>
#include <utility>

namespace granite::circuit::hco2fco {

namespace {

template <class Item> Item const& item_of(boost::any& value) {
    return *boost::any_cast<Item const*>(value);
}

// The node values the expander hands over, to be taken rather than copied.
template <class Item> Item& taken_item_of(boost::any& value) {
    return *boost::any_cast<Item*>(value);
}

} // namespace

expansion_walker::expansion_walker(expansion::event_source& source, hdl_ward& handler)
    : hdl(handler) {
    using events = expansion::event_source;
    using two = events::listener_2;
    using one = events::listener_1;
    auto bind2 = [this](void (expansion_walker::*handler_of)(boost::any&, boost::any&)) {
        return two([this, handler_of](boost::any& first, boost::any& second) {
            (this->*handler_of)(first, second);
        });
    };
    source.register_callback(events::evNet, bind2(&expansion_walker::on_net));
    source.register_callback(events::evHdlSupply, bind2(&expansion_walker::on_hdl_supply));
    source.register_callback(events::evHierPin, bind2(&expansion_walker::on_hier_pin));
    source.register_callback(events::evSubcircuit, bind2(&expansion_walker::on_subcircuit));
    source.register_callback(events::evDevice, bind2(&expansion_walker::on_device));
    source.register_callback(events::evModelFull, bind2(&expansion_walker::on_model_full));
    source.register_callback(events::evModelBase, bind2(&expansion_walker::on_model_base));
    source.register_callback(events::evModelOverride, bind2(&expansion_walker::on_model_override));
    source.register_callback(events::evModelMismatch, bind2(&expansion_walker::on_model_mismatch));
    source.register_callback(events::evModelAged, bind2(&expansion_walker::on_model_aged));
    source.register_callback(events::evHdlFile, bind2(&expansion_walker::on_hdl_file));
    source.register_callback(events::evHdlSearchDirectory,
                             bind2(&expansion_walker::on_hdl_search_directory));
    source.register_callback(events::evHdlAllFiles, bind2(&expansion_walker::on_hdl_all_files));
    source.register_callback(events::evHdlModule, bind2(&expansion_walker::on_hdl_module));
    source.register_callback(events::evInitialConditions,
                             bind2(&expansion_walker::on_initial_conditions));
    source.register_callback(events::evNodesets, bind2(&expansion_walker::on_nodesets));
    source.register_callback(events::evIbisFile, bind2(&expansion_walker::on_ibis_file));
    source.register_callback(events::evPreExpansion,
                             one([this](boost::any& first) { on_pre_expansion(first); }));
    source.register_callback(events::evPostExpansion,
                             one([this](boost::any& first) { on_post_expansion(first); }));
    source.register_callback(events::evMemUsage, bind2(&expansion_walker::on_mem_usage));

    fco = new flattened();
    hdl.fco = fco;
    reserve_for(source);
    if (!hdl.initialize_interface()) {
        fail(status);
    }
}

namespace {

// What one instance of a master expands to, as far as the tables are concerned.
struct expanded_size {
    std::uint64_t devices = 0;
    std::uint64_t pins = 0;
    std::uint64_t subcircuits = 0;
};

// The devices, device pins and subcircuit instances an expansion of the root makes, counted
// through the subcircuit definitions of the database (each counted once). A hint only: a master
// the database does not name as a subcircuit counts as one device, and conditional bodies,
// nested definitions and removed devices are not seen.
class size_counter {
public:
    explicit size_counter(hierarchical const& database) : database_(database) {}

    expanded_size of_body(hierarchy::block const& body) {
        expanded_size total;
        for (auto const& [name, inst] : body.instances) {
            expanded_size const part = of_instance(inst);
            total.devices = capped(total.devices + part.devices);
            total.pins = capped(total.pins + part.pins);
            total.subcircuits = capped(total.subcircuits + part.subcircuits);
        }
        return total;
    }

private:
    // Far beyond any circuit that fits in memory: a hint stops growing there.
    static constexpr std::uint64_t csLimit = std::uint64_t{1} << 26U;
    static std::uint64_t capped(std::uint64_t n) { return n < csLimit ? n : csLimit; }
    // As deep as the expander goes.
    static constexpr std::uint64_t csMostLevels = 1000;

    // What the walk learnt of a master: not a subcircuit (the instance is one device), a
    // subcircuit still being counted (used inside itself: the expander refuses the instance
    // as a device), or a subcircuit and its expansion.
    struct master_size {
        enum et_state { evDevice, evCounting, evCounted } state = evCounting;
        expanded_size size;
    };

    expanded_size of_instance(hierarchy::instance const& inst) {
        // A declared device is expanded as one whatever its master names; a flat netlist is
        // all such instances, and the count must cost little beside the walk.
        if (inst.master.empty() || (inst.flags & hierarchy::instance::csFlagDevice) != 0) {
            return {1, device_pins(inst), 0};
        }
        // Instances of one master mostly follow each other.
        master_size const* known = nullptr;
        if (last_name_ != nullptr && *last_name_ == inst.master) {
            known = last_size_;
        } else {
            // The map's nodes stay put while the count of the body adds masters.
            auto const [entry, inserted] = masters_.try_emplace(inst.master);
            std::string const& name = entry->first;
            master_size& slot = entry->second; // counting until counted
            if (inserted) {
                slot = count_master(name);
            }
            last_name_ = &name;
            last_size_ = &slot;
            known = &slot;
        }
        return known->state == master_size::evCounted ? known->size
                                                      : expanded_size{1, device_pins(inst), 0};
    }

    master_size count_master(std::string const& master) {
        if (!database_.is_subcircuit(master)) {
            return {master_size::evDevice, {}};
        }
        // The count descends through the masters' bodies: a chain deeper than the expander
        // takes (it refuses the instance) is left uncounted rather than overflow the stack.
        if (depth_ >= csMostLevels || osprey::os::stack_nearly_full()) {
            return {master_size::evCounting, {}};
        }
        ++depth_;
        expanded_size inner = of_body(database_.get_subcircuit(master).body);
        --depth_;
        inner.subcircuits = capped(inner.subcircuits + 1);
        return {master_size::evCounted, inner};
    }

    // The pins a device instance gets: those it connects, or all its kind declares when more
    // (an optional pin left open is tied to ground and is a pin all the same: the resistor's
    // bulk). The expander finds the kind the same way; a master no language knows counts what
    // the instance connects.
    std::size_t device_pins(hierarchy::instance const& inst) {
        if (last_kind_name_ == nullptr || last_kind_language_ != inst.language ||
            *last_kind_name_ != inst.master) {
            auto const& languages = granite::language::framework::instance();
            language::device const* kind = nullptr;
            if (auto const* own = languages.find_language(inst.language)) {
                kind = own->find_device(inst.master);
            }
            if (kind == nullptr) {
                if (auto const* core = languages.find_language(granite::language::evIdBase)) {
                    kind = core->find_device(inst.master);
                }
            }
            last_kind_declared_ = kind != nullptr ? kind->pins.size() + kind->opt_pins.size() : 0;
            last_kind_name_ = &inst.master;
            last_kind_language_ = inst.language;
        }
        return std::max(inst.pins.size(), last_kind_declared_);
    }

    hierarchical const& database_;
    std::unordered_map<std::string, master_size> masters_;
    std::string const* last_name_ = nullptr;
    master_size const* last_size_ = nullptr;
    std::uint64_t depth_ = 0; // masters being counted
    // The last device kind looked up; instances of one kind mostly follow each other.
    std::string const* last_kind_name_ = nullptr;
    granite::language::et_id last_kind_language_{};
    std::size_t last_kind_declared_ = 0;
};

} // namespace

void expansion_walker::reserve_for(expansion::event_source const& source) {
    // A large circuit's name tables and forests are sized for what the expansion will make at
    // once instead of being rehashed a score of times while the circuit grows.
    expanded_size size;
    try {
        size = size_counter(source.hierarchy).of_body(source.hierarchy.get_root_subcircuit().body);
    } catch (std::exception const&) {
        return; // no root: nothing to size for
    }
    if (size.devices == 0) {
        return;
    }
    names& circuit_names = fco->get_names();
    circuit_names.get_map(id::evDevice).reserve(size.devices);
    circuit_names.get_map(id::evNet).reserve(size.devices); // about a net per device
    circuit_names.get_map(id::evPin).reserve(size.pins);
    if (size.subcircuits != 0) {
        circuit_names.get_map(id::evSubcircuit).reserve(size.subcircuits + 1);
    }
    fco->get_pins().reserve(size.pins);
    // About a node per device too, its nets and its devices' placeholders together: the node
    // index reads every record again when it regrows.
    fco->get_nodes().reserve(size.devices);
    fco->get_instance_hierarchy().reserve(size.devices + size.subcircuits + 1);
}

expansion_walker::~expansion_walker() {
    if (!released) {
        delete fco;
    }
}

void expansion_walker::on_subcircuit(boost::any& status_value, boost::any& item) {
    granite::status& event_status = event_status_of(status_value);
    auto const& instance = item_of<expansion::subcircuit>(item);
    guarded(event_status, instance.name, [&] {
        subcircuit record;
        // A record whose holder discards its parameters after the event hands them over.
        if (granite::scope* disposable = instance.disposable_parameters(); disposable != nullptr) {
            record.scope = std::move(*disposable);
        } else {
            record.scope = instance.parameters;
        }
        // Each instance is filed under its master's key ("sub(<master>)"), which the searches
        // for a master's instances (assertion, output and tolerance selectors) match; the
        // expander names the master by its plain name.
        record.name = instance.master.empty() || instance.master.rfind("sub(", 0) == 0
                          ? instance.master
                          : hierarchical::build_hco_name("sub", instance.master);
        record.pins = instance.pins;
        if (instance.name.empty()) {
            // The root's chain is flattened into the circuit's global scope at once.
            fco->add_subcircuit(instance.name, record);
            return;
        }
        // The expander's scope does not outlive the event: the record hangs under its
        // parent's record instead (or under nothing when the parent is unknown).
        record.scope.set_parent(nullptr);
        fco->add_subcircuit(instance.name, std::move(record), instance.instparent);
        names_impl::map& instances = fco->get_names().get_map(id::evSubcircuit);
        id const parent_id = instances.add_name(instance.instparent);
        id const instance_id = instances.add_name(instance.name);
        fco->get_instance_hierarchy().add_instance(parent_id, instance_id);
    });
}

void expansion_walker::on_device(boost::any& status_value, boost::any& item) {
    granite::status& event_status = event_status_of(status_value);
    auto const& expanded = item_of<expansion::device>(item);
    guarded(event_status, expanded.name, [&] {
        std::vector<boost::any> const& values = device_creation_values;
        device* created = nullptr;
        switch (values.size()) {
        case 1:
            created = fco->create_device(event_status, expanded.master, &expanded, values[0]);
            break;
        case 2:
            created =
                fco->create_device(event_status, expanded.master, &expanded, values[0], values[1]);
            break;
        case 3:
            created = fco->create_device(event_status, expanded.master, &expanded, values[0],
                                         values[1], values[2]);
            break;
        default:
            created = fco->create_device(expanded, event_status);
            break;
        }
        if (created == nullptr) {
            fail(event_status);
            channels::error().do_named_packet("EXPANDER-1", expanded.name, expanded.master);
            return;
        }
        names& circuit_names = fco->get_names();
        names_impl::map& pin_names = circuit_names.get_map(id::evPin);
        std::string& pin_name = pin_name_;
        pin_name.assign(expanded.name);
        pin_name += ',';
        std::size_t const stem = pin_name.size();
        auto& pin_forest = fco->get_pins();
        for (hierarchy::pin const& p : expanded.pins) {
            pin_name.resize(stem);
            pin_name += p.name;
            pin_forest.add_vertex(pin_names.add_name(pin_name));
        }
        // Devices come level by level: most share the previous device's parent, whose id
        // points at its interned text.
        granite::circuit::name_text const* const last_parent = parent_id_.get_name_ptr();
        if (last_parent == nullptr || last_parent->view() != expanded.instparent) {
            parent_id_ = circuit_names.get_map(id::evSubcircuit).add_name(expanded.instparent);
        }
        fco->get_instance_hierarchy().add_instance(parent_id_, created->get_id());
    });
}

void expansion_walker::on_net(boost::any& status_value, boost::any& item) {
    granite::status& event_status = event_status_of(status_value);
    auto const& alias = item_of<expansion::net>(item);
    guarded(event_status, alias.name, [&] {
        names_impl::map& nets = fco->get_names().get_map(id::evNet);
        id const first = nets.add_name(alias.name);
        id const second = nets.add_name(alias.outer_net);
        fco->set_net_alias(first, second);
    });
}

void expansion_walker::on_hier_pin(boost::any& status_value, boost::any& item) {
    granite::status& event_status = event_status_of(status_value);
    auto const& link = item_of<expansion::hier_pin>(item);
    guarded(event_status, link.upper, [&] {
        fco->get_pins().add_pin(fco->get_names().get_map(id::evPin), link.upper, link.lower);
    });
}

void expansion_walker::on_initial_conditions(boost::any& status_value, boost::any& item) {
    granite::status& event_status = event_status_of(status_value);
    auto& conditions = taken_item_of<initial_conditions>(item);
    guarded(event_status, std::string("initial conditions"),
            [&] { fco->get_initial_conditions() += std::move(conditions); });
}

void expansion_walker::on_nodesets(boost::any& status_value, boost::any& item) {
    granite::status& event_status = event_status_of(status_value);
    auto& sets = taken_item_of<nodesets>(item);
    guarded(event_status, std::string("nodesets"), [&] { fco->get_nodesets() += std::move(sets); });
}

void expansion_walker::on_ibis_file(boost::any& status_value, boost::any& item) {
    granite::status& event_status = event_status_of(status_value);
    auto const& file = item_of<ibis_file>(item);
    guarded(event_status, file.path,
            [&] { static_cast<void>(fco->get_ibis_files().add_ibis_file(file)); });
}

void expansion_walker::on_pre_expansion(boost::any& status_value) {
    granite::status& event_status = event_status_of(status_value);
    guarded(event_status, std::string("pre-expansion"), [&] {
        if (!hdl.pre_expansion()) {
            fail(event_status);
        }
    });
}

void expansion_walker::on_post_expansion(boost::any& status_value) {
    granite::status& event_status = event_status_of(status_value);
    guarded(event_status, std::string("post-expansion"), [&] {
        if (!hdl.elaborate()) {
            fail(event_status);
            channels::error().do_named_packet("EXPANDER-50");
            return;
        }
        devices& registry = fco->get_devices();
        fco->get_topology_graph().update_device_mapping(registry.optimize_devices());
        registry.update_device_groups();
        if (post_expansion_callback) {
            boost::any circuit = fco;
            post_expansion_callback(status_value, circuit);
        }
    });
}

void expansion_walker::on_mem_usage(boost::any& report_value, boost::any& /*unused*/) {
    auto* report = boost::any_cast<osprey::mem_info*>(report_value);
    report->size += sizeof(*this) + sizeof(boost::any) * (device_creation_values.capacity() +
                                                          held_values.capacity());
    fco->extract_mem_usage(report->get_member("FCO"));
}

} // namespace granite::circuit::hco2fco
