/*
 * Holds the output requests of an analysis together with the node, device and result records they
 * resolve to. Request collections are joined with merge or copied with clone; the save functions
 * then resolve names against the circuit, numbering new records from one shared counter, so the
 * order of the calls fixes the result identifiers. Once saving is done, optimize turns the maps
 * into arrays and value lists for the per-point reading, and has to run again after later saves or
 * merges. Node records live in shared stores that copies and merged collections hold on to, while
 * device extractors belong to the devices and are only pointed at.
 */
#include "voltaic/output_control/collection.h"

#include "voltaic/assertions/net_assertions.h"
#include "voltaic/assertions/report.h"
#include "voltaic/measures/measure_output_callbacks.h"
#include "voltaic/output/device_extractor.h"

#include "voltaic/output/output_failure.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/devices/device.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/nodes.h>

#include <osprey/mem_info.h>

#include <boost/sort/spreadsort/integer_sort.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>

namespace voltaic::output {

namespace {

constexpr std::uint64_t csEntryBytes = 48; // one node of an ordered container

namespace di = granite::circuit::device_info;

// An entry whose record is null or has no selector still costs its container node. Three entries
// of which one has a selector of 200 bytes give 3 * 48 + 200 = 344.
template <class M> std::uint64_t selector_map_bytes(M const& map) {
    std::uint64_t bytes = 0;
    for (auto const& entry : map) {
        bytes += csEntryBytes;
        if (entry.second != nullptr && entry.second->select) {
            bytes += entry.second->select->get_mem_usage();
        }
    }
    return bytes;
}

// The second of each pair is held by value and reports its own size; the first is a pointer that
// may be null and then adds nothing.
template <class L> std::uint64_t pair_list_bytes(L const& list) {
    std::uint64_t bytes = 0;
    for (auto const& [s, f] : list) {
        bytes += csEntryBytes + (s != nullptr ? s->get_mem_usage() : 0) + f.get_mem_usage();
    }
    return bytes;
}

// An estimate: the name's capacity is added to the object size even when a short text is stored
// inside the string object itself.
std::uint64_t factory_bytes(measure_factory const& f) {
    return sizeof(measure_factory) + f.name.capacity() + f.parameters.get_mem_usage();
}

} // namespace

// The measurements get a reference to a collection still under construction, so they may only
// store it here. The node store is shared from the start, so that other collections can keep it
// alive.
collection::collection() : measurements(*this), own_nodes(std::make_shared<node_store>()) {}

// Only the address is kept, so the rules have to outlive the collection, or at least its use of
// them.
collection::collection(net_assertions const& rules) : collection() {
    net_rules = &rules;
}

// Delegating first gives clone a complete, empty collection to fill. If clone throws, the
// destructor still runs and frees the reports already made.
collection::collection(collection const& other) : collection() {
    clone(other);
}

// clear deletes the owned reports and measure callbacks. The node records go with the last
// collection that shares their store.
collection::~collection() {
    clear();
}

// ---- numbering ---------------------------------------------------------------------------

result_id collection::next_result_id() {
    // The counter steps on every call, so a number is used up even when the caller drops the
    // identifier.
    return result_id(next_result_serial++, 1);
}

// Renumbers an existing identifier in place; only its serial changes.
void collection::set_next_result_id(result_id& id) {
    id.serial = next_result_serial++;
}

// The maps and arrays keep the returned address, so the store must be a container that does not
// move its records as it grows.
node* collection::make_node(std::uint64_t index, std::uint32_t marks) {
    return &own_nodes->emplace_back(next_result_id(), index, marks);
}

// ---- saving items ------------------------------------------------------------------------

void collection::add_alias(std::string const& requested, std::string const& target) {
    // The first target of a requested name stays; a later call with another target changes
    // nothing.
    aliases.try_emplace(requested, target);
}

// Files a record under the resolved node's identifier, so several requested names for one node
// share one entry. The record takes its index from the circuit node, which is where the solver's
// value is found later. A node the circuit does not know ends in invalid_id.
void collection::save_node(node_map& map, granite::circuit::flattened const& circuit,
                           circuit_id const& requested, circuit_id const& node_id) {
    if (!(requested == node_id)) {
        add_alias(std::string(requested.get_name()), std::string(node_id.get_name()));
    }
    granite::circuit::node const* n = circuit.get_nodes().find_node(node_id);
    if (n == nullptr) {
        throw granite::circuit::invalid_id(node_id);
    }
    // The record is made before the duplicate check. With the counter at 5, saving one node twice
    // gives it serial 5, spends 6 on a record no map points at, and numbers the next node 7.
    node* record = make_node(n->get_index(), node::csRequested);
    auto [it, inserted] = map.try_emplace(node_id, record);
    if (!inserted) {
        it->second->marks |= node::csRequested; // the first record stays; its serial was used
    }
}

void collection::save_voltage_node(granite::circuit::flattened const& circuit,
                                   circuit_id const& requested, circuit_id const& node_id) {
    save_node(voltage_nodes, circuit, requested, node_id);
}

// Voltage and charge requests have separate maps but one counter, so a node saved in both gets two
// records with different serials.
void collection::save_charge_node(granite::circuit::flattened const& circuit,
                                  circuit_id const& requested, circuit_id const& node_id) {
    save_node(charge_nodes, circuit, requested, node_id);
}

// Works like save_node, but files the record under a derived name: node "out" is entered as
// "out___projection". The circuit is not const because these names are added to its projection
// name map.
void collection::save_projection_node(granite::circuit::flattened& circuit,
                                      circuit_id const& requested, circuit_id const& node_id) {
    std::string const requested_name = std::string(requested.get_name()) + "___projection";
    std::string const node_name = std::string(node_id.get_name()) + "___projection";
    auto& projections = circuit.get_names().get_map(granite::circuit::id::evProjection);
    // The requested spelling is entered in the name map too; its identifier is not needed, since
    // the record goes under the resolved node's name.
    static_cast<void>(projections.add_name(requested_name));
    circuit_id const projection_id = projections.add_name(node_name);
    if (!(requested == node_id)) {
        add_alias(requested_name, node_name);
    }
    // The lookup uses the circuit node and not the projection name, because the record needs the
    // node's index to find its value.
    granite::circuit::node const* n = circuit.get_nodes().find_node(node_id);
    if (n == nullptr) {
        throw granite::circuit::invalid_id(node_id);
    }
    node* record = make_node(n->get_index(), node::csRequested);
    auto [it, inserted] = projection_nodes.try_emplace(projection_id, record);
    if (!inserted) {
        it->second->marks |= node::csRequested;
    }
}

// The caller has already found the node, and it must not be null. Beyond the request itself, the
// marks record whether the node is internal or a branch.
void collection::save_init_voltage_node(circuit_id const& node_id,
                                        granite::circuit::node const* n) {
    if (init_voltages_in_array) {
        // The array holds the map optimize emptied: the first record of a node stays.
        init_voltage_nodes.insert(init_voltage_node_array.begin(), init_voltage_node_array.end());
        // The map is the source again from here. Were the flag left set, optimize would skip the
        // flattening and the new node would not reach the array.
        init_voltages_in_array = false;
    }
    std::uint32_t marks = node::csRequested;
    if (n->is_type(granite::circuit::node::evInternal)) {
        marks |= node::csInternal;
    }
    if (n->is_type(granite::circuit::node::evBranch) ||
        n->is_type(static_cast<granite::circuit::node::et_type>(10))) {
        marks |= node::csBranch;
    }
    node* record = make_node(n->get_index(), marks);
    auto const [it, inserted] = init_voltage_nodes.try_emplace(node_id, record);
    if (!inserted) {
        it->second->marks |= node::csRequested;
    }
}

// The extractor lives in the device and is chosen by this collection's output_id, so that must be
// set before anything is saved. Only the first request of a device takes a serial; repeated ones
// get the same extractor back and can add variables to it.
device* collection::fetch_device(circuit_id const& device_id, devices::device* d) {
    device& x = d->extractors().get_extractor(output_id);
    x.device_type = d->get_type_name();
    auto [it, inserted] = devices.try_emplace(device_id, &x);
    if (inserted) {
        x.result_id = next_result_id();
    }
    return it->second;
}

// A device out of evaluation is passed over without a serial. For others the extractor is fetched
// first, so the device is numbered even when the request selects no variables or its table fails
// the check below.
void collection::save_device(granite::status& status, devices::device* d,
                             device_selector const& request, circuit_id const& device_id) {
    if ((d->flags & devices::device::evOutOfEvaluation) != 0) {
        return;
    }
    device* x = fetch_device(device_id, d);
    di::output_parameter_table const& table =
        choose_output_table(d->get_device_info_manifest(), output_table_type);
    // The chosen table may be of another kind than the one asked for. That is reported and fails
    // the status, but the request is still processed against the table that was found.
    if (table.kind != output_table_type) {
        voltaic::glError.do_named_packet("OUTPUT-5", d->get_type_name(), output_id);
        detail::fail(status);
    }
    if (request.variables != nullptr) {
        x->process_selector(status, device_id, table, *request.variables, true);
    }
}

void collection::save_init_device(granite::status& status, devices::device* d,
                                  circuit_id const& device_id) {
    if ((d->flags & devices::device::evOutOfEvaluation) != 0) {
        return;
    }
    di::output_parameter_table const& table = choose_output_table(d->get_device_info_manifest(), 0);
    // The test comes before init_extractors is touched, because asking for an extractor is what
    // this branch avoids.
    if (output_id.name == "setup_phase" || !op_device_outputs) {
        // Nobody takes operating-point device values here (the set-up phase sends none; an
        // analysis may have no listener for them): the device takes its serial, so that what
        // follows is numbered as with extractors, but no extractor is built for it.
        if (!std::binary_search(init_numbered.begin(), init_numbered.begin() + init_numbered_sorted,
                                device_id.get_name_ptr(), std::less<>())) {
            // Names are compared by address, and the search covers only the sorted front part. A
            // name pushed here is not found until sort_init_numbered has run, so that call is
            // needed before the same devices may come round again; otherwise a repeat would take a
            // second serial.
            init_numbered.push_back(device_id.get_name_ptr());
            static_cast<void>(next_result_id());
        }
        if (table.kind != 0) {
            voltaic::glError.do_named_packet("OUTPUT-5", d->get_type_name(), output_id);
            detail::fail(status);
        }
        return;
    }
    // Operating-point extractors are kept apart from the per-point ones, so a device saved for
    // both has two extractors, each with its own result identifier.
    device& x = d->init_extractors().get_extractor(output_id);
    x.device_type = d->get_type_name();
    auto [it, inserted] = init_devices.try_emplace(device_id, &x);
    if (inserted) {
        x.result_id = next_result_id();
    }
    if (table.kind != 0) {
        voltaic::glError.do_named_packet("OUTPUT-5", d->get_type_name(), output_id);
        detail::fail(status);
    }
    it->second->process_init(status, device_id, table, true);
}

// Sorts only the names added since the last call and merges them into the sorted front. With 1000
// sorted names and 10 new ones, just the 10 are sorted before the merge. With nothing new the
// order stays as it is.
void collection::sort_init_numbered() {
    auto const middle = init_numbered.begin() + init_numbered_sorted;
    boost::sort::spreadsort::integer_sort(
        middle, init_numbered.end(),
        [](granite::circuit::name_text const* name, unsigned offset) {
            // The radix sort asks for the key shifted right by a given number of bits; the name's
            // address serves as the integer key.
            return reinterpret_cast<std::uintptr_t>(name) >> offset;
        },
        std::less<>());
    // The merge relies on the front part still being in address order, so init_numbered may only
    // grow at its end between calls.
    std::inplace_merge(init_numbered.begin(), middle, init_numbered.end(), std::less<>());
    init_numbered_sorted = init_numbered.size();
}

// Requests the currents through a subcircuit instance's pins as hierarchical measurements. Without
// a variable selector there are no pins to ask for.
void collection::save_subcircuit(granite::circuit::flattened const& circuit,
                                 device_selector const& request, circuit_id const& instance_id) {
    if (request.variables == nullptr) {
        return;
    }
    auto const& pins = circuit.get_names().get_map(granite::circuit::id::evPin);
    for (std::string const& pin : request.variables->pin_currents) {
        // Pin names are built as instance, comma, pin: instance "x1" with pin "out" is looked up
        // as "x1,out". A pin the circuit does not have is skipped before a serial is taken.
        circuit_id const& pin_id = pins.find(std::string(instance_id.get_name()) + "," + pin);
        if (pin_id.empty()) {
            continue;
        }
        measurements.add_hier_pin_current(pin_id, next_result_id());
    }
}

void collection::save_analysis_result(std::string const& name, std::string const& units,
                                      std::string const& third, et_value_type type) {
    if (analysis_outputs.count(name) != 0) {
        return; // the first entry stays (and no serial is used)
    }
    analysis_outputs.emplace(name, analysis_result(name, units, third, next_result_id(), type));
}

// An output is needed when it was requested by name or when one of the measurements is computed
// from it.
bool collection::needs_analysis_output(std::string const& name) const {
    return analysis_output_requests.count(name) != 0 || measurements.needs_analysis_output(name);
}

// ---- running -------------------------------------------------------------------------------

void collection::start_analysis_output(osprey::id const& run,
                                       voltaic::output::output_id const& oid) {
    // Ends a former run first, so that its callbacks are deleted and not left behind when the
    // pointer is overwritten.
    stop_analysis_output();
    measure_callbacks = new measure_output_callbacks(measurements, run, oid);
}

// Resetting the pointer makes repeated calls harmless, which matters because both a new start and
// clear come through here.
void collection::stop_analysis_output() {
    delete measure_callbacks;
    measure_callbacks = nullptr;
}

// Answers the first index if the sources lie one after another, and -1 if not. Indices 7, 8, 9
// give 7; 7, 9 give -1, as does an empty list. The bound on the first index keeps it within the
// signed result, so it cannot be mistaken for -1.
std::int64_t collection::run_of(std::vector<value_source> const& sources) {
    if (sources.empty() || sources.front().index > std::uint64_t{1} << 62)
        return -1;
    for (std::size_t k = 1; k < sources.size(); ++k) {
        if (sources[k].index != sources.front().index + k)
            return -1;
    }
    return static_cast<std::int64_t>(sources.front().index);
}

// The steps build on each other: maps to arrays, arrays to lists of requested values, lists to
// runs, and last the new layout stamps. It can be called again after more saves, since each array
// and list is replaced, not extended.
void collection::optimize() {
    auto flatten = [](auto const& map, auto& array) { array.assign(map.begin(), map.end()); };
    flatten(voltage_nodes, voltage_node_array);
    flatten(projection_nodes, projection_node_array);
    // On a second call with no new operating-point node the map is empty, and flattening it would
    // wipe the array.
    if (!init_voltages_in_array) {
        flatten(init_voltage_nodes, init_voltage_node_array);
        // The operating-point nodes go in the order they were numbered, which is name order
        // (see extract_nodes), not in the map's identity order.
        std::sort(
            init_voltage_node_array.begin(), init_voltage_node_array.end(),
            [](auto const& a, auto const& b) { return a.second->id.serial < b.second->id.serial; });
        // Only the array is read from here on (the publication walks it): the map's entry per
        // circuit node goes.
        node_map().swap(init_voltage_nodes);
        init_voltages_in_array = true;
    }
    flatten(charge_nodes, charge_node_array);
    flatten(devices, device_array);
    flatten(init_devices, init_device_array);
    auto requested = [](node_array const& array, std::vector<value_source>& sources) {
        sources.clear();
        for (auto const& [id, record] : array) {
            // A record without the requested mark stays in the array but gets no value in the
            // published lists.
            if ((record->marks & node::csRequested) != 0) {
                sources.push_back({record->id, record->index});
            }
        }
    };
    requested(voltage_node_array, requested_voltages);
    requested(charge_node_array, requested_charges);
    requested(projection_node_array, requested_projections);
    // With a run, value k of the list sits at index run + k of the solver's values, so a reader
    // can take them as one block without following each index.
    voltages_run = run_of(requested_voltages);
    charges_run = run_of(requested_charges);
    projections_run = run_of(requested_projections);
    stamp_point_layouts();
}

// A result record filled under an older stamp no longer matches, so its identifiers are written
// anew and not reused with a changed list.
void collection::stamp_point_layouts() {
    for (std::uint64_t& stamp : point_layouts) {
        stamp = node_data::fresh_layout();
    }
}

// ---- copying ---------------------------------------------------------------------------------

void collection::take_nodes_of(collection const& other) {
    // The maps and arrays copied from the other collection hold plain pointers into its stores,
    // and into those it borrowed in turn. Sharing them all keeps the pointers valid after the
    // other is gone. The records are not duplicated, so a mark set through one collection shows in
    // the other.
    shared_nodes.push_back(other.own_nodes);
    shared_nodes.insert(shared_nodes.end(), other.shared_nodes.begin(), other.shared_nodes.end());
}

// Adds the other's requests behind those already here, so the order of merges is the order in
// which they apply: [a, b] merged with [c] gives [a, b, c]. Where a map or alias has the key
// already, the present entry wins. The value lists and runs are not joined, so optimize has to
// follow.
void collection::merge(collection const& other) {
    take_nodes_of(other);
    auto append_multimap = [](auto& into, auto const& from) {
        for (auto const& entry : from) {
            into.insert(into.end(), entry); // after the entries of an equal key
        }
    };
    append_multimap(node_selectors, other.node_selectors);
    append_multimap(pin_selectors, other.pin_selectors);
    append_multimap(power_selectors, other.power_selectors);
    append_multimap(assert_debug_selectors, other.assert_debug_selectors);
    append_multimap(measure_debug_selectors, other.measure_debug_selectors);
    append_multimap(age_measure_debug_selectors, other.age_measure_debug_selectors);
    auto append = [](auto& into, auto const& from) {
        into.insert(into.end(), from.begin(), from.end());
    };
    append(device_selectors, other.device_selectors);
    append(expression_measures, other.expression_measures);
    append(assert_device_selectors, other.assert_device_selectors);
    append(assert_subcircuit_selectors, other.assert_subcircuit_selectors);
    append(measure_device_selectors, other.measure_device_selectors);
    append(age_measure_device_selectors, other.age_measure_device_selectors);
    append(age_measure_subcircuit_selectors, other.age_measure_subcircuit_selectors);
    append(assert_factories, other.assert_factories);
    append(measure_factories, other.measure_factories);
    append(age_measure_factories, other.age_measure_factories);
    voltage_nodes.insert(other.voltage_nodes.begin(), other.voltage_nodes.end());
    projection_nodes.insert(other.projection_nodes.begin(), other.projection_nodes.end());
    charge_nodes.insert(other.charge_nodes.begin(), other.charge_nodes.end());
    append(voltage_node_array, other.voltage_node_array);
    append(projection_node_array, other.projection_node_array);
    append(charge_node_array, other.charge_node_array);
    devices.insert(other.devices.begin(), other.devices.end());
    aliases.insert(other.aliases.begin(), other.aliases.end());
    analysis_output_requests.insert(other.analysis_output_requests.begin(),
                                    other.analysis_output_requests.end());
    // The first collection that brings net assertions decides; later ones do not replace them.
    if (net_rules == nullptr) {
        net_rules = other.net_rules;
    }
    // The report is owned and deleted here, so it is copied, and only if there is none yet.
    if (age_report == nullptr && other.age_report != nullptr) {
        age_report = new report(*other.age_report);
    }
}

// Selector records and net rules are shared by pointer, while reports are made anew because each
// collection deletes its own. Measure callbacks are not copied, so the copy starts with its
// analysis output stopped.
void collection::clone(collection const& other) {
    take_nodes_of(other);
    node_selectors = other.node_selectors;
    device_selectors = other.device_selectors;
    pin_selectors = other.pin_selectors;
    power_selectors = other.power_selectors;
    assert_debug_selectors = other.assert_debug_selectors;
    assert_device_selectors = other.assert_device_selectors;
    assert_subcircuit_selectors = other.assert_subcircuit_selectors;
    assert_factories = other.assert_factories;
    measure_debug_selectors = other.measure_debug_selectors;
    measure_device_selectors = other.measure_device_selectors;
    measure_factories = other.measure_factories;
    expression_measures = other.expression_measures;
    age_measure_debug_selectors = other.age_measure_debug_selectors;
    age_measure_device_selectors = other.age_measure_device_selectors;
    age_measure_subcircuit_selectors = other.age_measure_subcircuit_selectors;
    age_measure_factories = other.age_measure_factories;
    voltage_nodes = other.voltage_nodes;
    charge_nodes = other.charge_nodes;
    projection_nodes = other.projection_nodes;
    voltage_node_array = other.voltage_node_array;
    charge_node_array = other.charge_node_array;
    projection_node_array = other.projection_node_array;
    requested_voltages = other.requested_voltages;
    requested_charges = other.requested_charges;
    requested_projections = other.requested_projections;
    voltages_run = other.voltages_run;
    charges_run = other.charges_run;
    projections_run = other.projections_run;
    // The copy gets stamps of its own, so a result record laid out for the source is not taken as
    // laid out for the copy.
    stamp_point_layouts();
    devices = other.devices;
    aliases = other.aliases;
    analysis_output_requests = other.analysis_output_requests;
    measurements = other.measurements;
    // Needed after the assignment: the measurements must refer to this collection and not to the
    // source, which may be destroyed earlier.
    measurements.owner = this;
    output_table_type = other.output_table_type;
    complex_results = other.complex_results;
    net_rules = other.net_rules;
    for (auto const& [name, r] : other.reports) {
        if (r != nullptr) {
            create_report(name, *r);
        }
    }
    if (other.age_report != nullptr) {
        create_age_report(*other.age_report);
    }
}

// Lets go of callbacks and reports but leaves requests and nodes in place, so a collection can end
// its output and be freed later. The pointers are reset, so the destructor can pass through here
// again.
void collection::close_outputs() {
    stop_analysis_output();
    for (auto& [name, r] : reports) {
        delete r;
    }
    reports.clear();
    delete age_report;
    age_report = nullptr;
}

// The selector records are only pointed at, so they are dropped and not deleted. The node stores
// are kept until the collection itself goes.
void collection::clear() {
    close_outputs();
    node_selectors.clear();
    pin_selectors.clear();
    power_selectors.clear();
    device_selectors.clear();
    assert_debug_selectors.clear();
    measure_debug_selectors.clear();
    age_measure_debug_selectors.clear();
    assert_device_selectors.clear();
    assert_subcircuit_selectors.clear();
    assert_factories.clear();
    measure_device_selectors.clear();
    measure_factories.clear();
    age_measure_device_selectors.clear();
    age_measure_subcircuit_selectors.clear();
    age_measure_factories.clear();
    expression_measures.clear();
    voltage_nodes.clear();
    charge_nodes.clear();
    projection_nodes.clear();
    voltage_node_array.clear();
    charge_node_array.clear();
    projection_node_array.clear();
    devices.clear();
    aliases.clear();
    analysis_output_requests.clear();
    // Back to null, so that a later merge can bring in rules again; merge fills this only when it
    // is empty.
    net_rules = nullptr;
}

// ---- reports ---------------------------------------------------------------------------------

void collection::extract_mem_usage(osprey::mem_info& report) const {
    // The object size covers the members themselves; what follows estimates the memory they hold
    // outside it.
    std::uint64_t bytes = sizeof(collection);
    bytes += selector_map_bytes(node_selectors) + selector_map_bytes(assert_debug_selectors) +
             selector_map_bytes(measure_debug_selectors) +
             selector_map_bytes(age_measure_debug_selectors);
    // Unlike in the selector maps above, a null record adds nothing here, not even its container
    // node.
    auto with_variables = [&bytes](auto const& record) {
        if (record == nullptr) {
            return;
        }
        bytes += csEntryBytes + (record->select ? record->select->get_mem_usage() : 0) +
                 (record->variables != nullptr ? record->variables->get_mem_usage() : 0);
    };
    for (auto const& [key, record] : pin_selectors) {
        with_variables(record);
    }
    for (auto const& [key, record] : power_selectors) {
        with_variables(record);
    }
    for (device_selector const* record : device_selectors) {
        with_variables(record);
    }
    bytes += pair_list_bytes(assert_device_selectors) +
             pair_list_bytes(assert_subcircuit_selectors) +
             pair_list_bytes(age_measure_device_selectors) +
             pair_list_bytes(age_measure_subcircuit_selectors);
    for (auto const& [s, f] : measure_device_selectors) {
        bytes += csEntryBytes + (s != nullptr ? s->get_mem_usage() : 0) + factory_bytes(f);
    }
    for (auto const& f : assert_factories) {
        bytes += csEntryBytes + f->get_mem_usage();
    }
    for (measure_factory const& f : measure_factories) {
        bytes += csEntryBytes + factory_bytes(f);
    }
    for (age_measure_factory const& f : age_measure_factories) {
        bytes += csEntryBytes + f.get_mem_usage();
    }
    for (measure const* m : expression_measures) {
        bytes += m != nullptr ? m->get_mem_usage() : 0;
    }
    // The member's own size is taken off because the size of the collection already contains it.
    bytes += placed_device_asserts.get_mem_usage() - sizeof(device_assert_rows);
    // The node record is counted with its map entry and not through the store, so nodes borrowed
    // from a merged collection are counted here as well.
    for (node_map const* map :
         {&voltage_nodes, &projection_nodes, &init_voltage_nodes, &charge_nodes}) {
        bytes += map->size() * (csEntryBytes + sizeof(circuit_id) + sizeof(node));
    }
    for (auto const& [name, r] : analysis_outputs) {
        bytes += csEntryBytes + name.capacity() + r.name.capacity() + r.unit.capacity() +
                 r.description.capacity() + sizeof(analysis_result);
    }
    // Capacity and not size, since reserved space is in use whether filled or not.
    for (node_array const* a : {&voltage_node_array, &projection_node_array,
                                &init_voltage_node_array, &charge_node_array}) {
        bytes += a->capacity() * sizeof(node_array::value_type);
    }
    bytes +=
        (device_array.capacity() + init_device_array.capacity()) * sizeof(device_pairs::value_type);
    // Only the entry and its pointer count; the extractors are held by the devices.
    bytes += (devices.size() + init_devices.size()) *
             (csEntryBytes + sizeof(circuit_id) + sizeof(void*));
    bytes += init_numbered.capacity() * sizeof(granite::circuit::name_text const*);
    for (auto const& [from, to] : aliases) {
        bytes += csEntryBytes + from.capacity() + to.capacity();
    }
    for (auto const& [name, r] : reports) {
        bytes += csEntryBytes + name.capacity() + (r != nullptr ? r->get_mem_usage() : 0);
    }
    for (std::string const& name : analysis_output_requests) {
        bytes += csEntryBytes + name.capacity();
    }
    bytes += measurements.get_mem_usage() + output_id.name.capacity() + output_id.title.capacity();
    if (measure_callbacks != nullptr) {
        bytes += measure_callbacks->get_mem_usage();
    }
    // Added to what is there, so one report can gather several collections.
    report.size += bytes;
}

// Prints serial, name and title, then the number of assertion factories. Serial 3, name "tran", no
// title and two factories give "collection[obOutputId=3:tran:,obAsserts=2]".
std::ostream& operator<<(std::ostream& os, collection const& c) {
    return os << "collection[obOutputId=" << c.output_id.serial << ":" << c.output_id.name << ":"
              << c.output_id.title << ",obAsserts=" << c.assert_factories.size() << "]";
}

} // namespace voltaic::output
