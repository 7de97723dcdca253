/*
 * Keeps a circuit as one level of devices and nets, and builds, edits and reports on it. Names
 * become ids in names_, and those ids link the device containers, the topology graph, the alias
 * table and the node store. A new device goes into its container first and then through
 * extract_device, which enters it and the nets of its pins in the other stores. A reducer report
 * is checked as a whole before it adds and removes devices, and the graph's device pointers must
 * then follow the devices that moved in their containers.
 */
#include "granite/circuit/flattened/flattened.h"

#include "granite/circuit/flattened/device.h"
#include "granite/circuit/flattened/device_walks.h"
#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/expansion/device.h"
#include "granite/circuit/flattened/reducer/report.h"
#include "granite/circuit/flattened/subcircuit.h"

#include <osprey/mem_info.h>
#include <osprey/output/fire.h>

#include <granite/util/status.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

namespace granite::circuit {

namespace {

std::string const csGround = "0";
std::string const csGeneratedPrefix = "reducer_generated_device_";
std::string const csStdout = "granite/stdout";

// Reads one whitespace-separated word of at most csMaxWord characters; false at the end of
// the stream or for a longer word.
constexpr std::size_t csMaxWord = 64 * 1024;

bool read_word(std::istream& in, std::string& word) {
    word.clear();
    char c = 0;
    // Leaves the first character of the word in c, or a failed stream when only whitespace was
    // left.
    while (in.get(c) && std::isspace(static_cast<unsigned char>(c)) != 0) {
    }
    if (!in) {
        return false;
    }
    // c already holds a character here, so the body runs before the next read.
    do {
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            return true;
        }
        // A word of exactly 65536 characters still passes; the next character that is not
        // whitespace refuses it.
        if (word.size() == csMaxWord) {
            return false;
        }
        word.push_back(c);
    } while (in.get(c));
    return true; // the last word of the file
}

// Text that is already wide enough comes back uncut, and the same test keeps the unsigned
// difference from wrapping. "ab" at width 4 gets two spaces.
std::string pad_right(std::string const& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string pad_left(std::string const& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

} // namespace

flattened::flattened() : models_(subcircuits_) {
    // Every id the circuit holds is on a text of its name maps or of its own.
    pins_.key_by_ordinals();
    instances_.key_by_ordinals();
    topology_graph_.key_by_ordinals();
    nodes_.key_by_ordinals();
    // Ground goes through the same stores as a net met by extract_device: name map, graph, its own
    // alias, node. An empty circuit therefore already has net "0".
    id const& ground = names_.get_map(id::evNet).add_name(csGround);
    topology_graph_.add_net(ground);
    net_aliases_.assign(ground, ground);
    nodes_.add_node(ground);
}

flattened::~flattened() = default;

// ---- subcircuits
// ---------------------------------------------------------------------------------

void flattened::add_subcircuit(std::string const& name, subcircuit const& record) {
    // Without a parent argument the record becomes the root.
    subcircuits_.set_root_subcircuit(names_.get_map(id::evSubcircuit).add_name(name), record);
}

// The parent's name is only looked up, not entered. An unknown parent leaves the subcircuit stored
// without a parent link, so a parent has to be added before its children.
void flattened::add_subcircuit(std::string const& name, subcircuit const& record,
                               std::string const& parent) {
    id const instance = names_.get_map(id::evSubcircuit).add_name(name);
    subcircuits_.add_subcircuit(instance, record);
    id const& parent_id = names_.lookup_id(id::evSubcircuit, parent);
    if (!parent_id.empty()) {
        subcircuits_.set_parent(instance, parent_id);
    }
}

// Same steps as the copying overload, but the record is handed on by move, so the caller should
// not rely on its contents afterwards.
void flattened::add_subcircuit(std::string const& name, subcircuit&& record,
                               std::string const& parent) {
    id const instance = names_.get_map(id::evSubcircuit).add_name(name);
    subcircuits_.add_subcircuit(instance, std::move(record));
    id const& parent_id = names_.lookup_id(id::evSubcircuit, parent);
    if (!parent_id.empty()) {
        subcircuits_.set_parent(instance, parent_id);
    }
}

// A miss throws invalid_id, so callers need no null test. There are two kinds of miss: a name that
// has no id, reported by its text, and an id that has no record, reported by the id.
subcircuit const& flattened::get_subcircuit(std::string const& name) const {
    // The root's record is asked for by every top-level device: its id is known without a
    // look-up of the empty name (the root is registered under it).
    if (id const& root_id = subcircuits_.get_root();
        name.empty() && !root_id.empty() && root_id.get_name().empty()) {
        // A root id without a record falls through to the ordinary look-up below.
        if (subcircuit const* root = subcircuits_.find_subcircuit(root_id)) {
            return *root;
        }
    }
    id const& instance = names_.lookup_id(id::evSubcircuit, name);
    if (instance.empty()) {
        throw invalid_id(name);
    }
    subcircuit const* record = subcircuits_.find_subcircuit(instance);
    if (record == nullptr) {
        throw invalid_id(instance);
    }
    return *record;
}

// ---- devices
// -------------------------------------------------------------------------------------

void flattened::extract_device(expansion::device const* expanded, id const& device_id,
                               device* created) {
    // The device must be in the graph before its pins are connected: add_connection returns false
    // for an unknown device, and that result is not looked at below.
    topology_graph_.add_device(device_id, created);
    names_impl::map& nets = names_.get_map(id::evNet);
    for (hierarchy::pin const& p : expanded->pins) {
        // In this mode a pin is connected only if its net is already a node. Other pins are
        // skipped, so the device may end up with fewer connections than pins, and find leaves the
        // skipped names out of the name map.
        if (expanded->existing_nets_only) {
            id const& known = nets.find(p.node);
            // A known name is not enough: a net taken out of nodes_ by a reducer report can still
            // have its name in the map.
            if (known.empty() || !nodes_.has_node(known)) {
                continue;
            }
        }
        id const net = nets.add_name(p.node);
        // As its own alias the net is found by get_net_alias, which would otherwise answer
        // standby_.
        net_aliases_.assign(net, net);
        nodes_.add_node(net);
        // Creates the graph's net when it is new (an existing one stays).
        topology_graph_.add_connection(device_id, p.name, net, true);
    }
}

// The name gets its id before the container is asked for the device. When the container returns
// null, nothing is entered in the graph, yet the name stays in the map; has_device therefore asks
// the graph too.
device* flattened::create_device(expansion::device const& expanded, granite::status& status) {
    id const device_id = names_.get_map(id::evDevice).add_name(expanded.name);
    device* created = devices_.add_device(expanded.master, device_id, expanded, status, *this);
    if (created != nullptr) {
        extract_device(&expanded, device_id, created);
    }
    return created;
}

// The shared path of the overloads below: the extra values go to the container after the circuit
// itself, in the order given, and the device is then entered as in the plain create_device.
template <typename... Extra>
device* flattened::create_device_with(granite::status& status, std::string const& type,
                                      expansion::device const* expanded, Extra const&... extra) {
    id const device_id = names_.get_map(id::evDevice).add_name(expanded->name);
    device* created = devices_.add_device(type, device_id, *expanded, status, *this, extra...);
    if (created != nullptr) {
        extract_device(expanded, device_id, created);
    }
    return created;
}

device* flattened::create_device(granite::status& status, std::string const& type,
                                 expansion::device const* expanded, boost::any const& first) {
    return create_device_with(status, type, expanded, first);
}

device* flattened::create_device(granite::status& status, std::string const& type,
                                 expansion::device const* expanded, boost::any const& first,
                                 boost::any const& second) {
    return create_device_with(status, type, expanded, first, second);
}

device* flattened::create_device(granite::status& status, std::string const& type,
                                 expansion::device const* expanded, boost::any const& first,
                                 boost::any const& second, boost::any const& third) {
    return create_device_with(status, type, expanded, first, second, third);
}

// The card's own name is entered, while the names of the parent model and parent subcircuit are
// only looked up. An unknown parent model is passed on as an empty id; an unknown subcircuit
// leaves the card without a subcircuit link.
model_override* flattened::create_model_override(std::string const& name,
                                                 std::string const& parent_model,
                                                 std::string const& parent_subcircuit) {
    names_impl::map& model_names = names_.get_map(id::evModel);
    id const model_id = model_names.add_name(name);
    id const parent_id = model_names.find(parent_model);
    model_override* card = models_.create_model_override(model_id, parent_id);
    card->set_name(name);
    id const& subcircuit_id = names_.get_map(id::evSubcircuit).find(parent_subcircuit);
    if (!subcircuit_id.empty()) {
        models_.set_parent_subcircuit(model_id, subcircuit_id);
    }
    return card;
}

// The graph has the last word, because a name can outlive its device in the name map.
bool flattened::has_device(std::string const& name) const {
    id const& found = names_.get_map(id::evDevice).find(name);
    return !found.empty() && topology_graph_.has_device(found);
}

// Takes a single step: the alias found is not looked up in turn. A net without an entry gives
// standby_.
id flattened::get_net_alias(id const& net) const {
    auto const found = net_aliases_.find(net);
    return found != net_aliases_.end() ? found->second : standby_;
}

// ---- reduction reports
// -----------------------------------------------------------------------------

bool flattened::check_reducer_report(reducer::report const& report) {
    // Joins the kinds the report lists with those of its new devices, so that a kind used by many
    // devices is checked once. Nothing is changed in this function, which lets a refused report
    // leave the circuit as it was.
    std::set<reducer::et_dev_type> kinds = report.kinds_used;
    for (reducer::device const& d : report.new_devices) {
        kinds.insert(d.type);
    }
    for (reducer::et_dev_type const kind : kinds) {
        // The order matters: the type name is asked for only once the kind is known to have one.
        if (!devices::has_reducer_device(kind) ||
            devices_.find_container(devices::get_reducer_device(kind)) == nullptr) {
            std::cout << "ERROR: Unregistered reducer device type" << std::endl;
            return false;
        }
    }
    // New devices may connect only to nodes that exist. Their nets are passed on by name later,
    // and extract_device would create a net for a name it does not know.
    for (reducer::device const& d : report.new_devices) {
        for (auto const& [pin, net] : d.ports) {
            if (!nodes_.has_node(net)) {
                std::cout
                    << "ERROR: Reducer report connects a new device to a net that is not a node"
                    << std::endl;
                return false;
            }
        }
    }
    for (id const& net : report.removed_nodes) {
        if (!nodes_.has_node(net)) {
            std::cout << "ERROR: Reducer report removes a net that is not a node" << std::endl;
            return false;
        }
    }
    for (id const& d : report.removed_devices) {
        if (!topology_graph_.has_device(d)) {
            std::cout << "ERROR: Reducer report removes a device that is not in the circuit"
                      << std::endl;
            return false;
        }
    }
    return true;
}

// Applies a report in a fixed order: check, add, remove, refresh. A failure while adding is rolled
// back by undo; the removals start only after every new device is in place.
void flattened::process_reducer_report(reducer::report const& report) {
    if (!check_reducer_report(report)) {
        return;
    }

    // 1. The new devices, before anything is removed (they may use nets the report removes).
    // A container outside the group table was made for this report: it is compacted and
    // joins the groups, so that the walks (and a removal) see its devices.
    std::set<devices_impl::container_base*> grouped;
    // Remembers which containers already belong to the group of all devices, to tell them later
    // from those that must still join it.
    auto const all = devices_.get_group_table().find(devices::csAllDevices);
    if (all != devices_.get_group_table().end()) {
        for (auto const& entry : all->second) {
            grouped.insert(entry.second);
        }
    }
    std::set<devices_impl::container_base*> used;
    std::set<id> created;
    // Takes the devices made so far out of the graph and their containers. Orphans are kept
    // (false), since a net that had no other connection before the report must not vanish with the
    // failed device.
    auto undo = [&]() {
        for (id const& d : created) {
            topology_graph_.remove_device(d, false);
        }
        for (devices_impl::container_base* c : used) {
            static_cast<void>(c->optimize_devices());
            static_cast<void>(c->remove_devices(created));
        }
    };
    try {
        for (reducer::device const& entry : report.new_devices) {
            std::string const& type = devices::get_reducer_device(entry.type);
            // Gives reducer_generated_device_0, then _1 and so on. The counter belongs to the
            // circuit and goes up before the device is made, so later reports go on counting and a
            // failed attempt does not free its number.
            expansion::full_device expanded(
                csGeneratedPrefix + std::to_string(reducer_device_count_), "");
            ++reducer_device_count_;
            expanded.master = type;
            for (auto const& [pin, net] : entry.ports) {
                // The ports map goes from pin to net, while an expansion pin takes the net's name
                // first and the pin second.
                expanded.pins.emplace_back(std::string(net.get_name()), pin);
            }
            // Only resistors and capacitors carry the report's value over, as "r" or "c"; for
            // other kinds entry.value is not read.
            if (entry.type == reducer::evResistor) {
                expanded.parameters.set_param("r", entry.value, false);
            } else if (entry.type == reducer::evCapacitor) {
                expanded.parameters.set_param("c", entry.value, false);
            }
            id const device_id = names_.get_map(id::evDevice).add_name(expanded.name);
            devices_impl::container_base* container = devices_.find_container(type);
            // Noted before add_device, so that undo reaches this container even if the call
            // throws.
            used.insert(container);
            granite::status status;
            device* d = container->add_device(
                device_id, expanded, devices_.get_shared_param_ptr(type, expanded), status, *this);
            // A refused device ends the whole report: the earlier new devices are undone and none
            // of the removals below take place.
            if (d == nullptr) {
                std::cout << "ERROR: Reducer device could not be created: " << expanded.name
                          << std::endl;
                undo();
                return;
            }
            // Noted before the pins are connected, so that undo also removes a device whose
            // connecting threw halfway.
            created.insert(device_id);
            extract_device(&expanded, device_id, d);
        }
    } catch (...) {
        undo();
        throw;
    }
    bool regroup = false;
    for (devices_impl::container_base* c : used) {
        if (grouped.count(c) == 0) {
            // Compacting can move devices, and the graph holds plain pointers to them, so the
            // returned map of old to new addresses is applied at once.
            topology_graph_.update_device_mapping(c->optimize_devices());
            regroup = true;
        }
    }
    // The groups are rebuilt once, after the last container is compacted.
    if (regroup) {
        devices_.update_device_groups();
    }

    // 2. Hierarchical pins and instances of the removed devices.
    names_impl::map const& pin_names = names_.get_map(id::evPin);
    // Has to run before the graph forgets the devices: find_device throws for an unknown id, and
    // the pin names come from the graph's edges.
    for (id const& d : report.removed_devices) {
        topology::device handle = topology_graph_.find_device(d);
        for (auto const& [pin, net] : handle.get_nets(true)) {
            // A hierarchical pin is named by device and pin with a comma between: pin "p" of "r1"
            // is looked up as "r1,p". A pin without such an entry is passed over.
            id const& hier_pin = pin_names.find(std::string(d.get_name()).append(",").append(pin));
            if (!hier_pin.empty()) {
                pins_.remove_pin(hier_pin);
            }
        }
        instances_.remove_instance(d);
    }
    // 3. The graph, the containers and the nodes.
    for (id const& d : report.removed_devices) {
        topology_graph_.remove_device(d, true);
    }
    // Removing devices with their orphans may already have dropped some of these nets; remove_net
    // then just returns false.
    for (id const& net : report.removed_nodes) {
        topology_graph_.remove_net(net, true);
    }
    // The devices behind a removed one moved up in their chunk: the graph follows them.
    topology_graph_.update_device_mapping(devices_.remove_devices(report.removed_devices));
    // By now the removed devices have left the graph, so the mapping above touched only the
    // pointers of those that remain.
    if (!report.removed_nodes.empty()) {
        nodes_.remove_nodes(report.removed_nodes);
    }
    // 4. Devices moved in their containers; every device refreshes its topology data.
    update_topology_visitor refresh(&topology_graph_);
    devices_.foreach_group(devices::csAllDevices, refresh);
}

// Steps through the word format that the graph's dump_reducer_graph writes. A file that cannot be
// opened ends at the first read, and a record cut short ends the reading.
void flattened::read_reducer_graph(std::string const& file_name) const {
    std::ifstream in(file_name);
    std::string word;
    // Leaves the last word read in word, which the device branch below depends on.
    auto skip = [&](int n) {
        for (int i = 0; i < n; ++i) {
            if (!read_word(in, word)) {
                return false;
            }
        }
        return true;
    };
    // Keywords count only at the start of a record: in "net device" the second word is taken as
    // the net's name. An unknown word here is passed over by itself.
    while (read_word(in, word)) {
        bool ok = true;
        if (word == "net") {
            ok = skip(1);
        } else if (word == "device") {
            // For "device r1 res 50" the first skip takes "r1" and "res", and the second takes the
            // value 50. "device x1 other" has no value, so it ends after two words.
            ok = skip(2) && (word == "other" || skip(1));
        } else if (word == "edge") {
            ok = skip(3);
        }
        if (!ok) {
            return;
        }
    }
}

// ---- reports
// ---------------------------------------------------------------------------------------

flattened::device_list flattened::make_device_list() const {
    device_list list;
    for (id const& d : topology_graph_.get_device_ids()) {
        list.emplace(d.get_name(), d);
    }
    return list;
}

void flattened::dump_report_counts(std::ostream& os) const {
    os << "num devices:     " << topology_graph_.get_num_devices() << "\n";
    os << "num nets:        " << topology_graph_.get_num_nets() << "\n";
    os << "num connections: " << topology_graph_.get_num_connections() << "\n";
    os << "\n";
}

void flattened::dump_report_devices(std::ostream& os, device_list const& list) const {
    os << "Devices\n=======\n";
    for (auto const& [name, d] : list) {
        os << name << " ";
        // The graph allows a device without a circuit object; its line then holds only the name.
        if (device const* circuit_device = topology_graph_.find_device(d).get_device()) {
            circuit_device->dump_report(os);
        }
        os << "\n";
    }
}

void flattened::dump_report_subcircuits(std::ostream& os) const {
    os << "Subcircuits\n===========\n";
    // By name: the store keeps identity order, which changes from run to run.
    std::map<id, subcircuit const*, id::less_than_value_type> by_name;
    for (auto const& [instance, record] : subcircuits_.get_instances()) {
        by_name.emplace(instance, record.get());
    }
    for (auto const& [instance, record] : by_name) {
        os << instance.get_name() << " " << record->scope << "\n";
    }
}

void flattened::dump_report_device_connections(std::ostream& os, device_list const& list) const {
    os << "Devices Connections\n===================\n";
    for (auto const& [name, d] : list) {
        os << name;
        topology::device handle = topology_graph_.find_device(d);
        // This listing is keyed by pin name: if a device has two edges under one name, the later
        // one is shown. The net listing below keeps such edges apart.
        for (auto const& [pin, net] : handle.get_nets(true)) {
            os << " ." << pin << "(" << net->get_id().get_name() << ")";
        }
        os << "\n";
    }
}

// A line is the net followed by .pin(device) for its connections, such as "0 .n(r1) .n(c1)".
// Several devices can meet a net under the same pin name, so pins may repeat.
void flattened::dump_report_net_connections(std::ostream& os) const {
    os << "Net Connections\n===============\n";
    for (id const& net : topology_graph_.get_net_ids()) {
        os << net.get_name();
        topology::net handle = topology_graph_.find_net(net);
        for (auto const& [pin, d] : handle.get_devices(true)) {
            os << " ." << pin << "(" << d->get_id().get_name() << ")";
        }
        os << "\n";
    }
}

// The counts end with a blank line of their own, so two blank lines follow them and one follows
// each later section.
void flattened::dump_report(std::ostream& os) const {
    dump_report_counts(os);
    os << "\n";
    // Gathered once and shared by both device sections, which therefore list the devices in the
    // same order.
    device_list const list = make_device_list();
    dump_report_devices(os, list);
    os << "\n";
    dump_report_subcircuits(os);
    os << "\n";
    dump_report_device_connections(os, list);
    os << "\n";
    dump_report_net_connections(os);
    os << "\n";
}

void flattened::print_summary() const {
    count_devices_visitor::count_map counts;
    count_devices_visitor counter(&counts);
    devices_.foreach_group(devices::csAllDevices, counter);

    // The widths are settled over the device types before anything is printed. The 4 is the indent
    // put before a type: "capacitor" with 120 devices gives a name width of 13 and a count width
    // of 3.
    std::size_t name_width = 10;
    std::size_t count_width = 1;
    for (auto const& [type, count] : counts) {
        name_width = std::max(name_width, 4 + type.size());
        count_width = std::max(count_width, std::to_string(count).size());
    }
    auto line = [&](std::string const& label, std::uint64_t count) {
        osprey::output::fire(csStdout, pad_right(label, name_width) + "  " +
                                           pad_left(std::to_string(count), count_width));
    };
    osprey::output::fire(csStdout, std::string("Devices:"));
    for (auto const& [type, count] : counts) {
        line("    " + type, count);
    }
    // These totals come from the graph and the node store, not from adding up the counts above.
    line("Total Devices", topology_graph_.get_num_devices());
    line("Total Nets", topology_graph_.get_num_nets());
    line("Total Connections", topology_graph_.get_num_connections());
    line("Total Nodes", nodes_.get_num_nodes());
}

// Adds to the sizes in the report instead of setting them, so what a member held before stays in
// the sum.
void flattened::extract_mem_usage(osprey::mem_info& report) const {
    report.get_member("names").size += names_.get_mem_usage();
    // An estimate from the number of entries: three aliases count as 64 + 96 = 160 bytes.
    report.get_member("nets").size += 64 + 32 * net_aliases_.size();
    report.get_member("nodes").size += nodes_.get_mem_usage();
    report.get_member("models").size += models_.get_mem_usage();
    subcircuits_.extract_mem_usage(report.get_member("subcircuits"));
    std::uint64_t const pin_vertices = pins_.num_vertices();
    // Ten vertices and nine edges come to 136 + 16 * 29 + 320 = 920 bytes.
    report.get_member("hierarchical pins").size +=
        136 + 16 * (2 * pin_vertices + pins_.num_edges()) + 32 * pin_vertices;
    std::uint64_t const instance_vertices = instances_.num_vertices();
    // The same ten vertices and nine edges come to 88 + 16 * 19 + 240 = 632 bytes here, as
    // vertices enter the middle term once, not twice.
    report.get_member("hierarchical instances").size +=
        88 + 16 * (instance_vertices + instances_.num_edges()) + 24 * instance_vertices;
    report.get_member("hdl files").size += hdl_files_.get_mem_usage();
    report.get_member("topology graph").size += topology_graph_.get_mem_usage();
    report.get_member("initial conditions").size += initial_conditions_.get_mem_usage();
    report.get_member("nodesets").size += nodesets_.get_mem_usage();
    report.get_member("ibis files").size += ibis_files_.get_mem_usage();
    report.get_member("prf files").size += prf_files_.get_mem_usage();
    devices_.extract_mem_usage(report.get_member("devices"));
    report.size += 8;
}

} // namespace granite::circuit
