// Output selection: the collection's requests tried against the nets, devices, subcircuit
// instances and hierarchical pins of the flattened circuit, what they select saved, and the
// selectors that selected nothing reported.
#include "identity_sort.h"
#include "name_sort.h"
#include "voltaic/assertions/assert_base.h"
#include "voltaic/assertions/assert_cache.h"
#include "voltaic/assertions/assert_factory.h"
#include "voltaic/assertions/assert_minmax.h"
#include "voltaic/assertions/assertions.h"
#include "voltaic/assertions/net_assertions.h"
#include "voltaic/measures/measure_vavo.h"
#include "voltaic/output/device_extractor.h"
#include "voltaic/output/exceptions.h"
#include "voltaic/output/output_failure.h"
#include "voltaic/output/output_parameter.h"
#include "voltaic/output/selector.h"
#include "voltaic/output/selector_records.h"
#include "voltaic/output_control/collection.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/devices/device.h>

#include <granite/circuit/flattened/device.h>
#include <granite/circuit/flattened/device_info/exceptions.h>
#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_visitor.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/instance_hierarchy.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/nodes.h>
#include <granite/circuit/flattened/pins.h>
#include <granite/circuit/flattened/subcircuits.h>
#include <granite/circuit/flattened/topology/graph.h>
#include <granite/params/scope.h>

#include <osprey/exceptions.h>
#include <osprey/options.h>

#include <algorithm>
#include <cstddef>
#include <locale>
#include <map>
#include <memory>
#include <typeinfo>
#include <unordered_map>

namespace voltaic::output {

namespace {

using circuit_id = granite::circuit::id;

using detail::fail;
using detail::fail_soft;

// A run setting the simulator registers; a library use without it reads false.
bool run_setting(char const* name) {
    try {
        return osprey::options::instance().get_option_as<bool>(name);
    } catch (osprey::invalid_option const&) {
        return false;
    }
}

// The ids of a list in identity order (the order of the circuit's ordered maps).
std::vector<circuit_id> in_id_order(std::vector<circuit_id> ids) {
    detail::identity_sort(ids.begin(), ids.end(),
                          [](circuit_id const& id) -> circuit_id const& { return id; });
    return ids;
}

devices::device* device_of(granite::circuit::flattened const& circuit, circuit_id const& id) {
    // Every device of an engine circuit is an engine device.
    return static_cast<devices::device*>(circuit.get_topology_graph().find_device(id).get_device());
}

// A summary measure of the "vavo" option, set up as a statement would set a function measure:
// its scope, its signal marked present and a control from an empty parameter scope.
std::unique_ptr<measure_vavo> make_vavo(std::string const& name, measure_scope const& where,
                                        std::string const& signal_text) {
    auto m = std::make_unique<measure_vavo>();
    m->set_name(name);
    m->scope = where;
    m->set_signal_expression(signal_text);
    m->control = m->create_measure_control(where, granite::scope());
    return m;
}

// The devices an extraction without per-device requests numbers: every engine device of the
// registry that the graph maps to itself and that takes part in the evaluation. Anything the
// ordered walk would see otherwise (a graph entry off the registry or on another object, an
// operating-point table that is not the real one) is noted, and the caller takes that walk.
class numbering_visitor : public granite::circuit::device_visitor {
public:
    // Appends to `ids` the devices not among its first `numbered` (sorted) ones.
    numbering_visitor(granite::circuit::topology::graph const& g,
                      std::vector<granite::circuit::name_text const*>& ids, std::size_t numbered)
        : graph_(&g), ids_(&ids), numbered_(static_cast<std::ptrdiff_t>(numbered)) {}

    void operator()(granite::circuit::device& gd) override {
        circuit_id const& id = gd.get_id();
        auto const [known, vertex_device] = graph_->device_pointer(id);
        if (!known) {
            return;
        }
        ++in_graph;
        if (vertex_device != &gd) {
            unusual = true;
            return;
        }
        auto const& d =
            static_cast<devices::device const&>(gd); // engine groups hold engine devices
        if ((d.flags & devices::device::evOutOfEvaluation) != 0) {
            return;
        }
        if (choose_output_table(manifest_of(d), 0).kind != 0) {
            unusual = true; // OUTPUT-5 goes out in name order, from the ordered walk
            return;
        }
        // The end of the sorted part is found anew: the pushes move the storage.
        if (!std::binary_search(ids_->begin(), ids_->begin() + numbered_, id.get_name_ptr(),
                                std::less<>())) {
            ids_->push_back(id.get_name_ptr());
        }
    }

    [[nodiscard]] std::unique_ptr<granite::circuit::device_visitor> copy() const override {
        return std::make_unique<numbering_visitor>(*this);
    }

    std::uint64_t in_graph = 0;
    bool unusual = false;

private:
    // The groups hand the devices over kind by kind: the kind's entry (found by its name) is
    // looked up once per run of devices of one class and kind, not once per device.
    granite::circuit::device_info::manifest const& manifest_of(devices::device const& d) {
        if (kind_ == nullptr || typeid(d) != *kind_class_ || d.get_type_name() != kind_name_) {
            kind_ = &d.get_device_info_manifest();
            kind_class_ = &typeid(d);
            kind_name_ = d.get_type_name();
        }
        return *kind_;
    }

    granite::circuit::topology::graph const* graph_;
    std::vector<granite::circuit::name_text const*>* ids_;
    std::ptrdiff_t numbered_;
    granite::circuit::device_info::manifest const* kind_ = nullptr;
    std::type_info const* kind_class_ = nullptr;
    std::string kind_name_;
};

// The node requests in the order the collection tries them, with the exact names indexed by
// their case-blind fold: a net meets the exact requests of its name and, when it is its own
// node, every pattern, in that order.
class net_request_index {
public:
    // False for a request that names one thing but is no exact match (its name is not known).
    bool build(collection::keyed<node_selector> const& requests) {
        for (auto const& [key, record] : requests) {
            if (record == nullptr || !record->select) {
                continue;
            }
            std::size_t const at = records.size();
            records.push_back(record);
            if (!record->select->is_specific()) {
                patterns.push_back(at);
                continue;
            }
            auto const* match = dynamic_cast<selector_match const*>(record->select.get());
            if (match == nullptr) {
                return false;
            }
            std::string const& folded = selector_match::fold(match->name, folded_, letters_);
            if (folded.size() >= lengths_.size()) {
                lengths_.resize(folded.size() + 1, false);
            }
            lengths_[folded.size()] = true;
            exact[folded].push_back(at);
        }
        return true;
    }

    void mark_exact_tried() const {
        for (auto const& [name, list] : exact) {
            for (std::size_t const at : list) {
                records[at]->select->state |= selector::csTried;
            }
        }
    }

    // Whether any request is tried on a net.
    [[nodiscard]] bool has_candidates(std::string_view name, bool own_node) {
        return (own_node && !patterns.empty()) ||
               (has_length(name.size()) &&
                exact.count(selector_match::fold(name, folded_, letters_)) != 0);
    }

    // The positions of the requests to try on a net, ascending.
    std::vector<std::size_t> const& candidates(std::string_view name, bool own_node,
                                               std::vector<std::size_t>& out) {
        out.clear();
        if (has_length(name.size())) {
            auto const hit = exact.find(selector_match::fold(name, folded_, letters_));
            if (hit != exact.end()) {
                out = hit->second;
            }
        }
        if (own_node && !patterns.empty()) {
            std::size_t const exact_end = out.size();
            out.insert(out.end(), patterns.begin(), patterns.end());
            std::inplace_merge(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(exact_end),
                               out.end());
        }
        return out;
    }

    std::vector<node_selector const*> records;

private:
    std::vector<std::size_t> patterns;
    // Whether an exact request has a name of that length: folding keeps the length, and most
    // nets of a large circuit are told apart from the few names asked for without a fold.
    [[nodiscard]] bool has_length(std::size_t length) const {
        return length < lengths_.size() && lengths_[length];
    }

    std::unordered_map<std::string, std::vector<std::size_t>> exact;
    std::vector<bool> lengths_;
    std::string folded_;
    // The letters are taken once: a circuit has as many nets to fold as nodes.
    std::locale locale_;
    std::ctype<char> const& letters_ = std::use_facet<std::ctype<char>>(locale_);
};

} // namespace

bool collection::number_devices(granite::circuit::flattened& circuit) {
    // The devices found go straight behind the ones numbered before (a list of them beside
    // it was a second id per device at the set-up's peak), and are taken back when the walk
    // finds the circuit unusual.
    auto const& graph = circuit.get_topology_graph();
    std::size_t const before = init_numbered.size();
    if (before == 0) {
        init_numbered.reserve(graph.get_num_devices()); // a later walk adds few if any
    }
    numbering_visitor visitor(graph, init_numbered, init_numbered_sorted);
    circuit.get_devices().foreach_group("granite::all_devices", visitor);
    if (visitor.unusual || visitor.in_graph != graph.get_num_devices()) {
        init_numbered.resize(before);
        return false;
    }
    for (std::size_t k = before; k < init_numbered.size(); ++k) {
        static_cast<void>(next_result_id());
    }
    sort_init_numbered();
    return true;
}

bool collection::requests_nothing() const {
    // Net assertions act only through node requests, so the node requests cover them.
    return node_selectors.empty() && device_selectors.empty() && pin_selectors.empty() &&
           power_selectors.empty() && assert_device_selectors.empty() &&
           assert_subcircuit_selectors.empty() && assert_factories.empty() &&
           measure_device_selectors.empty() && measure_factories.empty() &&
           expression_measures.empty() && age_measure_device_selectors.empty() &&
           age_measure_subcircuit_selectors.empty() && age_measure_factories.empty() &&
           age_report == nullptr;
}

bool collection::has_device_requests(assertions const& registry) const {
    if (!device_selectors.empty() || !measure_device_selectors.empty()) {
        return true;
    }
    if (age_report != nullptr && !age_measure_device_selectors.empty()) {
        return true;
    }
    for (auto const& [s, f] : assert_device_selectors) {
        if (s != nullptr && registry.has_assertion(f.name)) {
            return true;
        }
    }
    return output_id.name != "setup_phase" && run_setting("cml::vavo");
}

void collection::save_vavo_measure(granite::status& status, measure_vavo* m, osprey::id const& run,
                                   voltaic::output::output_id const& oid) {
    // The run and output identifiers let a subscriber tell the analyses apart.
    m->run_id = run;
    m->output = oid;
    try {
        save_measure(m);
    } catch (invalid const&) {
        fail(status);
    } catch (duplicate const&) {
        fail(status);
    }
}

void collection::extract_outputs(granite::status& status, name_set& assert_names,
                                 name_set& age_names, granite::circuit::flattened* circuit,
                                 granite::scope const& scope, osprey::id const& run,
                                 voltaic::output::output_id const& oid,
                                 assertions const& registry) {
    output_id = voltaic::output::output_id(oid.serial, oid.name, oid.title, oid.kind);
    if (circuit == nullptr) {
        return;
    }
    prepare_selectors(*circuit);
    bool const setup_phase = output_id.name == "setup_phase";
    if (!setup_phase) {
        extract_nodes(status, *circuit);
    }
    // Ids in name order: what the preview and the per-device requests walk.
    auto ordered_device_ids = [circuit] {
        auto const graph_ids = circuit->get_topology_graph().get_device_ids();
        return std::vector<circuit_id>(graph_ids.begin(), graph_ids.end());
    };
    if (run_setting("cml::previewsource")) {
        if (!setup_phase) {
            extract_preview(*circuit, ordered_device_ids());
        }
        return;
    }
    extract_nets(status, assert_names, *circuit, run, oid);
    // Without operating-point extractors and per-device requests a device only takes its
    // serial, which needs no order: the name-ordered id list (a sort of every device name) is
    // not built.
    bool const numbering_only = setup_phase || !op_device_outputs;
    if (!numbering_only || has_device_requests(registry) || !number_devices(*circuit)) {
        extract_devices(status, assert_names, age_names, *circuit, run, oid, scope,
                        ordered_device_ids(), registry);
    }
    // The id lists are built only for a request that walks them (a large circuit has a pin
    // and an instance record for every device pin and subcircuit).
    bool const age_subcircuits = age_report != nullptr && !age_measure_subcircuit_selectors.empty();
    if (!device_selectors.empty() || !assert_subcircuit_selectors.empty() || age_subcircuits) {
        auto const instance_set = circuit->get_subcircuits().get_subcircuit_ids();
        extract_subcircuits(status, assert_names, age_names, *circuit, run, oid, scope,
                            std::vector<circuit_id>(instance_set.begin(), instance_set.end()),
                            registry);
    }
    if (!pin_selectors.empty()) {
        extract_hier_pins(status, *circuit, in_id_order(circuit->get_pins().get_ids()));
    }
    if (!power_selectors.empty()) {
        extract_hier_power(status, *circuit,
                           in_id_order(circuit->get_instance_hierarchy().get_ids()));
    }
    extract_asserts(status, assert_names, run, oid, scope, registry);
    if (age_report != nullptr) {
        extract_age_measures(status, age_names, run, oid, scope);
    }
    extract_measures(status, run, oid, scope);
}

void collection::extract_outputs(granite::status& status, granite::circuit::flattened* circuit,
                                 granite::scope const& scope, osprey::id const& run,
                                 voltaic::output::output_id const& oid,
                                 assertions const& registry) {
    name_set assert_names;
    name_set age_names;
    extract_outputs(status, assert_names, age_names, circuit, scope, run, oid, registry);
}

void collection::prepare_selectors(granite::circuit::flattened const& circuit) const {
    for (auto const& [key, record] : node_selectors) {
        if (record != nullptr && record->select)
            record->select->prepare_selector(circuit);
    }
    for (device_selector const* record : device_selectors) {
        if (record != nullptr && record->select != nullptr)
            record->select->prepare_selector(circuit);
    }
    for (auto const& [key, record] : pin_selectors) {
        if (record != nullptr && record->select)
            record->select->prepare_selector(circuit);
    }
    for (auto const& [key, record] : power_selectors) {
        if (record != nullptr && record->select)
            record->select->prepare_selector(circuit);
    }
    for (auto const& [key, record] : assert_debug_selectors) {
        if (record != nullptr && record->select)
            record->select->prepare_selector(circuit);
    }
    for (auto const* list : {&assert_device_selectors, &assert_subcircuit_selectors}) {
        for (auto const& [s, f] : *list) {
            if (s != nullptr)
                s->prepare_selector(circuit);
        }
    }
    for (auto const* list : {&age_measure_device_selectors, &age_measure_subcircuit_selectors}) {
        for (auto const& [s, f] : *list) {
            if (s != nullptr)
                s->prepare_selector(circuit);
        }
    }
}

void collection::extract_nodes(granite::status& /*status*/,
                               granite::circuit::flattened const& circuit) {
    // The operating-point node lists (the node-voltage files, the writers' operating-point
    // columns) name every node of the circuit. In identity order they would follow the names'
    // addresses, which change from run to run: in name order, numbered in that order, the same
    // netlist gives the same files.
    granite::circuit::nodes const& nodes = circuit.get_nodes();
    if (!op_node_outputs) {
        // Nobody reads the records (a large circuit has one per node): each node takes the
        // serial its record would have, in any order.
        std::uint64_t const count = nodes.get_num_nodes();
        for (std::uint64_t i = 0; i < count; ++i) {
            circuit_id const& id = nodes.get_node_at(i)->get_id();
            if (id.get_name() != "0" && nodes.find_node(id) != nullptr) {
                static_cast<void>(next_result_id());
            }
        }
        return;
    }
    detail::for_each_in_name_order(
        nodes.get_num_nodes(),
        [&nodes](std::uint64_t i) -> circuit_id { return nodes.get_node_at(i)->get_id(); },
        [this, &nodes](circuit_id const& id) {
            if (id.get_name() == "0") {
                return; // the ground has no voltage of its own
            }
            if (granite::circuit::node const* n = nodes.find_node(id); n != nullptr) {
                save_init_voltage_node(id, n);
            }
        });
}

void collection::extract_nets(granite::status& status, name_set& assert_names,
                              granite::circuit::flattened& circuit, osprey::id const& run,
                              voltaic::output::output_id const& oid) {
    bool const vavo = output_id.name != "setup_phase" && run_setting("cml::vavo");
    bool const with_net_asserts = net_rules != nullptr && net_rules->active;
    if (!vavo && !with_net_asserts && node_selectors.empty()) {
        return; // no net is looked at
    }
    bool nothing_selected = vavo;
    vavo_table = nullptr;
    // A real analysis reads its summaries straight from the solution: one table instead of a
    // measure, a cell and a device extractor per net and resistor. A complex analysis keeps
    // the measures (their cells hold complex values).
    if (vavo && !complex_results && output_table_type == 0) {
        // Handed over as it is (not copied, as save_measure would): the table is filled after.
        auto* table = new measure_vavo_table(&point_nodes);
        table->run_id = run;
        table->output = oid;
        try {
            measurements.save_measure(table); // owns it, also when it throws
            vavo_table = table;
        } catch (invalid const&) {
            fail(status);
        } catch (duplicate const&) {
            fail(status);
        }
    }
    granite::circuit::nodes const& nodes = circuit.get_nodes();
    // Exact names are looked up rather than compared with every net; the net assertions take
    // the walk over every net.
    net_request_index index;
    bool const indexed = !with_net_asserts && index.build(node_selectors);
    bool exact_tried = false;
    std::vector<std::size_t> candidates;
    // The nets are taken in identity order. Without the summary measures only the nets some
    // request is tried on matter, and only those are ordered: exact requests alone name a
    // few nets of the many.
    std::vector<std::pair<circuit_id, circuit_id>> nets;
    if (indexed && !vavo) {
        for (auto const& [net_id, node_id] : circuit.get_net_aliases()) {
            if (!nodes.has_node(node_id)) {
                continue;
            }
            if (!exact_tried) {
                index.mark_exact_tried(); // each is tried on every net, whatever its name
                exact_tried = true;
            }
            bool const own_node = net_id == node_id && net_id.get_name() != "0";
            if (index.has_candidates(net_id.get_name(), own_node)) {
                nets.emplace_back(net_id, node_id);
            }
        }
    } else {
        nets.assign(circuit.get_net_aliases().begin(), circuit.get_net_aliases().end());
    }
    detail::identity_sort(nets.begin(), nets.end(),
                          [](auto const& net) -> circuit_id const& { return net.first; });
    auto save = [&](node_selector const& record, circuit_id const& net_id,
                    circuit_id const& node_id) {
        if ((record.flags & node_selector::csCharge) != 0) {
            save_charge_node(circuit, net_id, node_id);
        }
        if ((record.flags & node_selector::csVoltage) != 0) {
            save_voltage_node(circuit, net_id, node_id);
        }
        if ((record.flags & node_selector::csProjection) != 0) {
            save_projection_node(circuit, net_id, node_id);
        }
        nothing_selected = false;
    };
    for (auto const& [net_id, node_id] : nets) {
        if (!nodes.has_node(node_id)) {
            continue;
        }
        std::string const name(net_id.get_name());
        bool const own_node = net_id == node_id && name != "0";
        // One assertion per net, whatever the output requests (also without any).
        if (with_net_asserts && name != "0") {
            if (assert_minmax* a = net_rules->create_assert(name); a != nullptr) {
                assert_names.insert(a->get_name());
                a->run_id = run;
                a->output = oid;
                a->clarify_input_signals(measurements);
                save_measure(a);
            }
        }
        if (vavo && own_node && vavo_table != nullptr) {
            vavo_table->add_net(name, nodes.find_node(node_id)->get_index());
            ++next_result_serial; // the serial the net's own measure took: later ids stay
        } else if (vavo && own_node) {
            auto m = make_vavo("vavo node " + name, measure_scope(measure_scope::evNet, name),
                               "v(" + name + ")");
            m->results.name = name;
            m->results.type = vavo_results::evNodeVoltage;
            save_vavo_measure(status, m.release(), run, oid);
        }
        if (indexed) {
            if (!exact_tried) {
                index.mark_exact_tried(); // each is tried on every net, whatever its name
                exact_tried = true;
            }
            for (std::size_t const at : index.candidates(name, own_node, candidates)) {
                node_selector const& record = *index.records[at];
                if (record.select->check(name)) {
                    save(record, net_id, node_id);
                }
            }
            continue;
        }
        for (auto const& [key, record] : node_selectors) {
            if (record == nullptr || !record->select) {
                continue;
            }
            if (!record->select->is_specific() && !own_node) {
                continue;
            }
            if (record->select->check(name)) {
                save(*record, net_id, node_id);
            }
        }
    }
    if (nothing_selected) {
        for (auto const& [net_id, node_id] : nets) {
            if (nodes.has_node(node_id) && net_id == node_id && net_id.get_name() != "0") {
                save_voltage_node(circuit, net_id, node_id);
            }
        }
    }
}

void collection::extract_devices(granite::status& status, name_set& assert_names,
                                 name_set& age_names, granite::circuit::flattened& circuit,
                                 osprey::id const& run, voltaic::output::output_id const& oid,
                                 granite::scope const& scope,
                                 std::vector<circuit_id> const& device_ids,
                                 assertions const& registry) {
    assert_cache cache;
    // A statement's parameters resolve alike for every device it guards: once per statement.
    std::map<assert_factory const*, std::unique_ptr<granite::scope>> resolved;
    std::map<assert_factory const*, std::unique_ptr<measure>> first_made;
    std::vector<assert_factory const*> statements; // a device's, whose selectors check it
    std::map<assert_factory const*, std::uint32_t> statement_order; // the statements' order
    placed_device_asserts.clear();
    for (auto const& [s, f] : assert_device_selectors) {
        statement_order.emplace(&f, static_cast<std::uint32_t>(statement_order.size()));
        if (s != nullptr && registry.has_assertion(f.name)) {
            cache.add_assert(s, &f);
            if (resolved.count(&f) == 0) {
                resolved.emplace(&f, f.resolve_statement(scope));
            }
        }
    }
    std::map<std::string,
             std::vector<std::pair<measure_selector const*, age_measure_factory> const*>>
        age_by_type;
    if (age_report != nullptr) {
        for (auto const& pair : age_measure_device_selectors) {
            age_by_type[pair.first != nullptr ? pair.first->primitive : std::string()].push_back(
                &pair);
        }
    }
    bool const vavo = output_id.name != "setup_phase" && run_setting("cml::vavo");
    // The real current a resistor's "i" output reads, for the table; null where the resistor
    // keeps its own measure (no table, or a kind without that real output).
    auto vavo_current = [this](devices::device const& d) -> output_parameter const* {
        if (vavo_table == nullptr) {
            return nullptr;
        }
        output_parameter_table const& table =
            choose_output_table(d.get_device_info_manifest(), output_table_type);
        if (table.kind != output_table_type) {
            return nullptr;
        }
        output_parameter const* p = nullptr;
        try {
            p = &get_parameter(table, "i");
        } catch (granite::circuit::device_info::invalid_parameter const&) {
            return nullptr;
        }
        return p->value_type == 1 || p->value_type == 2 ? p : nullptr;
    };
    for (circuit_id const& id : device_ids) {
        devices::device* d = device_of(circuit, id);
        if (d == nullptr) {
            continue;
        }
        std::string const name(id.get_name());
        save_init_device(status, d, id);
        for (device_selector const* record : device_selectors) {
            if (record != nullptr && record->select != nullptr && record->select->check(name)) {
                save_device(status, d, *record, id);
            }
        }
        statements.clear();
        for (auto const& [s, f] : cache.lookup_asserts(*d)) {
            if (s != nullptr && s->check(name, *d)) {
                statements.push_back(f);
            }
        }
        if (!statements.empty() && !place_device_asserts(assert_names, id, d, statements)) {
            for (assert_factory const* f : statements) {
                auto const found = resolved.find(f);
                extract_device_asserts(status, assert_names, run, oid, scope, registry, id, d, *f,
                                       found != resolved.end() ? found->second.get() : nullptr,
                                       &first_made[f], statement_order[f]);
            }
        }
        if (age_report != nullptr) {
            for (std::string const& type : {d->get_type_name(), std::string()}) {
                if (auto it = age_by_type.find(type); it != age_by_type.end()) {
                    for (auto const* pair : it->second) {
                        extract_device_age_measures(status, age_names, run, oid, scope, id, d,
                                                    *pair);
                    }
                }
                if (type.empty()) {
                    break;
                }
            }
        }
        for (auto const& [s, f] : measure_device_selectors) {
            if (s == nullptr || !s->check(name, *d)) {
                continue;
            }
            measure_scope const where(measure_scope::evDevice, name);
            std::unique_ptr<measure> m(f.create_measure(f.name, where, scope));
            if (!m) {
                fail(status);
                continue;
            }
            if (m->invalid) {
                fail_soft(status);
                continue;
            }
            try {
                for (auto const& [key, record] : measure_debug_selectors) {
                    if (record != nullptr && record->select &&
                        (record->select->check(f.name) || record->select->check(name) ||
                         record->select->check(m->get_name()))) {
                        m->debug_flag = true;
                        break;
                    }
                }
                m->run_id = run;
                m->output = oid;
                save_measure(m.release());
            } catch (invalid const&) {
                fail(status);
            } catch (duplicate const&) {
                fail(status);
            }
        }
        if (vavo &&
            (d->get_type_name() == "resistor" || d->get_type_name() == "nonlinear_resistor")) {
            if (output_parameter const* current = vavo_current(*d); current != nullptr) {
                vavo_table->add_resistor(name, std::string(d->node_name(0)),
                                         std::string(d->node_name(1)), d, current);
                ++next_result_serial; // as for the nets
            } else {
                auto m = make_vavo("vavo device " + name,
                                   measure_scope(measure_scope::evDevice, name), name + ":o:i");
                m->results.name = name;
                m->results.pos = d->node_name(0);
                m->results.neg = d->node_name(1);
                m->results.type = vavo_results::evResistorCurrent;
                save_vavo_measure(status, m.release(), run, oid);
            }
        }
    }
    sort_init_numbered();
}

void collection::extract_subcircuits(granite::status& status, name_set& assert_names,
                                     name_set& age_names, granite::circuit::flattened& circuit,
                                     osprey::id const& run, voltaic::output::output_id const& oid,
                                     granite::scope const& scope,
                                     std::vector<circuit_id> const& instance_ids,
                                     assertions const& registry) {
    for (circuit_id const& id : instance_ids) {
        for (device_selector const* record : device_selectors) {
            if (record != nullptr && record->select != nullptr &&
                record->select->check(std::string(id.get_name()))) {
                // A pin current sums the devices inside, any of which may not be readable.
                try {
                    save_subcircuit(circuit, *record, id);
                } catch (invalid const&) {
                    fail(status);
                } catch (duplicate const&) {
                    fail(status);
                }
            }
        }
        granite::circuit::subcircuit const* instance =
            circuit.get_subcircuits().find_subcircuit(id);
        if (instance == nullptr) {
            throw granite::circuit::invalid_id(id);
        }
        for (auto const& request : assert_subcircuit_selectors) {
            if (registry.has_assertion(request.second.name)) {
                extract_subcircuit_asserts(status, assert_names, run, oid, scope, registry, id,
                                           *instance, request);
            }
        }
        if (age_report != nullptr) {
            for (auto const& request : age_measure_subcircuit_selectors) {
                extract_subcircuit_age_measures(status, age_names, run, oid, scope, id, *instance,
                                                request);
            }
        }
    }
}

void collection::extract_hier_pins(granite::status& status, granite::circuit::flattened& circuit,
                                   std::vector<circuit_id> const& pin_ids) {
    if (pin_selectors.empty()) {
        return;
    }
    for (circuit_id const& pin : pin_ids) {
        std::string_view const text = pin.get_name();
        std::size_t const first = text.find(',');
        std::string const instance(text.substr(0, first));
        std::string pin_name;
        if (first != std::string::npos) {
            std::size_t const second = text.find(',', first + 1);
            pin_name = text.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                          : second - first - 1);
        }
        for (auto const& [key, record] : pin_selectors) {
            if (record == nullptr || !record->select || !record->select->check(instance)) {
                continue;
            }
            variable_selector const* v = record->variables;
            if (v == nullptr || !(v->all_pin_currents || v->pin_currents.count(pin_name) != 0)) {
                continue;
            }
            try {
                save_hier_pin_current(circuit, pin);
            } catch (invalid const&) {
                fail(status);
            } catch (duplicate const&) {
                fail(status);
            }
        }
    }
}

void collection::extract_preview(granite::circuit::flattened& circuit,
                                 std::vector<circuit_id> const& device_ids) {
    for (circuit_id const& id : device_ids) {
        devices::device* d = device_of(circuit, id);
        if (d == nullptr) {
            continue;
        }
        if (d->get_type_name() == "vsource") {
            circuit_id const& node_id =
                circuit.get_names().lookup_id(granite::circuit::id::evNet, d->get_name());
            save_voltage_node(circuit, node_id, node_id);
        } else if (d->get_type_name() == "isource") {
            device* x = fetch_device(id, d);
            auto const& kind = d->get_device_info_manifest();
            auto const& table = output_table_type == 1 ? kind.complex_outputs : kind.real_outputs;
            if (output_parameter const* p = find_pin_current(table, "p"); p != nullptr) {
                x->add_outvar(x->pin_currents, "p", *p, true, nullptr);
            } else {
                throw granite::circuit::device_info::invalid_pin_current("p");
            }
        }
    }
}

void report_warning(granite::status& status, selector const& s, std::string const& kind,
                    bool error) {
    if ((s.state & selector::csTried) == 0) {
        voltaic::glWarning.do_named_packet("OUTPUT-12", s.to_string(), kind);
        return;
    }
    if ((s.state & selector::csSelected) != 0) {
        return;
    }
    if (error) {
        voltaic::glError.do_named_packet("OUTPUT-13", s.to_string(), kind);
        fail_soft(status);
    } else {
        voltaic::glWarning.do_named_packet("OUTPUT-13", s.to_string(), kind);
    }
}

void collection::report_warnings(granite::status& status) const {
    bool const error =
        osprey::options::instance().get_option_as<std::string>("punch_select") == "error";
    for (auto const& [key, record] : node_selectors) {
        if (record != nullptr && record->select)
            report_warning(status, *record->select, "node", error);
    }
    for (device_selector const* record : device_selectors) {
        if (record != nullptr && record->select != nullptr) {
            report_warning(status, *record->select, "device", error);
        }
    }
    for (auto const& [key, record] : assert_debug_selectors) {
        if (record != nullptr && record->select) {
            report_warning(status, *record->select, "assert debug", error);
        }
    }
}

} // namespace voltaic::output
