/*
 * Checks a circuit's connectivity, reports what it finds and removes the devices and nodes that
 * are not needed. The graph library supplies raw findings; the check_ methods either print them at
 * once or keep them in net_results and device_results, one per first id, with the higher priority
 * winning. The post-processing then prints the kept findings and carries out their actions,
 * devices before nodes. Unused placeholder nodes take a shorter way through two parallel lists,
 * silent_nets_ and silent_nodes_. The result is 0, or 1 when an error was found, and the order of
 * the steps in check() matters.
 */
#include "voltaic/solver/topology.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/devices/device.h"
#include "voltaic/devices/setup_visitors.h"

#include "granite/circuit/flattened/flattened.h"
#include "granite/circuit/flattened/topology/check.h"
#include "granite/circuit/flattened/topology/topo_cccs_load.h"
#include "granite/circuit/flattened/topology/topo_isrc_polarity.h"
#include "osprey/options.h"

#include <boost/sort/spreadsort/integer_sort.hpp>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace voltaic::solver {

using granite::circuit::id;
using granite::circuit::node;
using granite::circuit::topology::check_result;
using kind = granite::circuit::topology::check_results::et_type;

// Shared by all topology objects and filled by the first constructor that finds it empty.
std::map<topo_result::et_type, std::uint64_t> topology::csPriorityMap;

namespace {

osprey::options& opts() {
    return osprey::options::instance();
}

// Gives null for an id without a node, and each caller tests for it.
node* node_of(granite::circuit::flattened& c, id const& i) {
    return c.get_nodes().find_node(i);
}

check_result single(id const& i) {
    check_result r;
    r.add_id(i);
    return r;
}

// Exact names only. The dangling-net check uses the answer to read pins 0, 2 and 3 by position, so
// a type added here must have the same pin order.
bool is_mos(std::string const& type) {
    return type == "bsim3" || type == "bsim4" || type == "mos1" || type == "mos2" || type == "mos3";
}

// Type numbers cast into the node's enumeration. The compiler cannot tie them to the places that
// set these types, so a renumbering there would change what the tests below match without any
// error.
constexpr auto csHdlNode = static_cast<node::et_type>(14);
constexpr auto csKclExempt = static_cast<node::et_type>(13);
constexpr auto csOutputNode = static_cast<node::et_type>(9);

} // namespace

topology::topology() {
    init_priority_map();
}

topology::~topology() = default;

void topology::init_priority_map() {
    if (!csPriorityMap.empty())
        return;
    // Priorities are compared only within one map, so a net type and a device type may both have
    // 10. For a net, isolated_net (5) replaces ground_path (3), and a later dc_path (2) does not
    // replace either.
    csPriorityMap = {{topo_result::floating_net, 10},   {topo_result::dangling_net, 1},
                     {topo_result::dc_path, 2},         {topo_result::ground_path, 3},
                     {topo_result::isolated_net, 5},    {topo_result::dangling_net_after_prune, 4},
                     {topo_result::hdl_dangling, 6},    {topo_result::hdl_dcpath, 7},
                     {topo_result::shorted_device, 10}, {topo_result::dangling_chain, 1},
                     {topo_result::pruned_device, 2},   {topo_result::isolated_device, 3}};
}

namespace {

// Keeps the finding under its first id unless a finding of higher priority is there; a copy
// or, for a finding made for the call, a move (a large circuit has a finding per unused
// placeholder node).
template <typename finding> void keep_result(topology::result_map& map, finding&& r) {
    // Copied, not referenced, because the finding it comes from may be moved into the map below. A
    // finding without ids throws here.
    id const key = r.result.get_ids().at(0);
    // The position found serves both as the test for the key and as the insertion hint, so the map
    // is searched once. On equal priority the later finding wins: a dc_path (2) replaces a
    // dangling_net (1), and a second dc_path replaces the first.
    auto const at = map.lower_bound(key);
    if (at == map.end() || map.key_comp()(key, at->first))
        map.emplace_hint(at, key, std::forward<finding>(r));
    else if (r.priority >= at->second.priority)
        at->second = std::forward<finding>(r);
}

} // namespace

void topology::add_result(check_result const& r, topo_result::et_type type,
                          topo_result::et_print_flag print, topo_result::et_action_flag action) {
    auto it = csPriorityMap.find(type);
    // A type missing from the priority map gets 0, so it gives way to any listed type.
    topo_result f(r, type, print, action, it == csPriorityMap.end() ? 0 : it->second);
    // Relies on the order of the enumeration: the net types come first and end at hdl_dcpath, and
    // the device types follow. A new type put on the wrong side would land in the wrong map.
    if (type <= topo_result::hdl_dcpath) {
        if (!held_silently(f))
            keep_result(net_results, std::move(f));
    } else {
        keep_result(device_results, std::move(f));
    }
}

// The silent placeholders matter only for this object's own net map, which is recognised by its
// address; a finding for another map is stored without asking.
void topology::add_result_to_map(result_map& map, topo_result const& r) {
    if (&map == &net_results && held_silently(r))
        return;
    keep_result(map, r);
}

// Answers true when the finding is to be dropped because its net is a silent placeholder, which
// will be removed anyway. It can also change the lists: a finding of floating_net's priority or
// higher takes the net out of them and is then kept like any other.
bool topology::held_silently(topo_result const& r) {
    if (silent_nets_.empty())
        return false;
    id const key = r.result.get_ids().at(0);
    // The binary search depends on silent_nets_ being in id order, which check_floating_nets sets
    // up before the later checks add their findings.
    auto const at = std::lower_bound(silent_nets_.begin(), silent_nets_.end(), key);
    if (at == silent_nets_.end() || !(*at == key))
        return false;
    if (r.priority < csPriorityMap.at(topo_result::floating_net))
        return true;
    // Both lists lose the same position so that they stay parallel. The node goes first, because
    // erasing from silent_nets_ makes the iterator used for the offset invalid.
    silent_nodes_.erase(silent_nodes_.begin() + (at - silent_nets_.begin()));
    silent_nets_.erase(at);
    return false;
}

// Null means either that the graph has no such device or that its vertex carries none; callers
// treat the two alike.
granite::circuit::device* topology::find_device(id const& device_id,
                                                granite::circuit::flattened& circuit) {
    auto const& g = circuit.get_topology_graph();
    if (!g.has_device(device_id))
        return nullptr;
    return g.find_device(device_id).get_device();
}

// Adds the node indexes of the device's connected pins to the set and tells whether the device
// exists. A device that is not a devices::device still answers true but adds nothing. Index 0 may
// get in; check_removable_nodes filters it out.
bool topology::find_device_with_nodes(id const& device_id, granite::circuit::flattened& circuit,
                                      index_set& nodes) {
    auto* d = find_device(device_id, circuit);
    if (d == nullptr)
        return false;
    if (auto* vd = dynamic_cast<devices::device*>(d))
        for (auto const* n : vd->pin_nodes)
            if (n != nullptr)
                nodes.insert(n->get_index());
    return true;
}

std::int32_t topology::check(granite::circuit::flattened& circuit,
                             std::map<id, double>& fixed_bias) {
    if (opts().get_option_as<bool>("check_pnjunc")) {
        devices::check_pnjunc_visitor v(fixed_bias);
        circuit.get_devices().foreach_group("check_pnjunc", v);
    }
    if (opts().get_option_as<bool>("cml::previewsource")) {
        // Preview mode replaces the whole check: no finding is made, and the answer is 0.
        preview_source = true;
        source_preview(circuit);
        return 0;
    }

    granite::circuit::topology::check checker;
    auto const& found = checker.check_topology(circuit.get_topology_graph(), circuit.get_nodes());
    index_set pruned;
    index_set removable;
    granite::circuit::reducer::report report;

    // Each step gives 0 or 1 and is joined with |=, which does not short-circuit, so one error
    // does not keep the later findings from being made and printed.
    std::int32_t result = 0;
    // Runs first because it fills the silent placeholder lists, which add_result consults for
    // every later net finding.
    check_floating_nets(circuit, found);
    check_Onamed_nets(found);
    if (opts().get_option_as<bool>("cml::remove_short"))
        check_shorted_devices(found);
    result |= check_shorted_branches(found);
    result |= check_dcshort_loop(found);
    check_forward_pnjunc(found);
    check_cccs_load(found);
    check_isrc_polarity(found);
    mark_output_nodes(circuit, found);
    // This step and the next fill pruned with the nodes of devices about to go.
    // check_dangling_nets reads it to pass over nets that dangle only because of that, so it must
    // follow both.
    result |= check_topological_path(circuit, found, pruned);
    result |= check_dangling_devices(circuit, found, pruned);
    result |= check_dangling_nets(circuit, found, pruned);
    result |= check_digital_net(found);
    result |= check_dc_path(circuit, found);
    result |= check_ground_zero(circuit);
    result |= check_dangling_branches(found);
    // Devices are settled first. The report then takes them out of the circuit, and only after
    // that do the connection counts read by check_removable_nodes show what is left.
    result |= post_processing_device(circuit, report);
    circuit.process_reducer_report(report);
    check_removable_nodes(circuit, pruned, removable);
    // Must follow check_removable_nodes, which can still add findings for nets left without a
    // connection; this step prints them along with the rest.
    result |= post_processing_nodes(circuit, removable);
    // Comes last, because the steps above hold node indexes and look nodes up by id, and a removal
    // may renumber the nodes.
    remove_nodes(circuit, removable);
    // The check walked the graph in name order; what runs next goes by node index.
    circuit.get_topology_graph().release_listings();
    return result;
}

void topology::check_forward_pnjunc(findings const& found) {
    for (auto const& f : found.get(kind::forward_pnjunc))
        granite::circuit::topology::topo_forward_bias(f).print_warning();
}

void topology::check_cccs_load(findings const& found) {
    for (auto const& f : found.get(kind::cccs_load))
        granite::circuit::topology::topo_cccs_load(f).print_warning();
}

void topology::check_floating_nets(granite::circuit::flattened& circuit, findings const& found) {
    for (auto const& f : found.get(kind::floating_net)) {
        id const& net_id = f.get_ids().at(0);
        node const* n = node_of(circuit, net_id);
        // A net without a node has nothing to remove, and index 0 is never treated as floating.
        if (n == nullptr || n->get_index() == 0)
            continue;
        if (n->is_type(node::evPlaceholder)) {
            // Silent, removed, priority 10: a finding already kept for the net gives way.
            net_results.erase(net_id);
            // The two lists grow together: entry k of one belongs to entry k of the other, here
            // and in every later change.
            silent_nets_.push_back(net_id);
            silent_nodes_.push_back(n);
        } else {
            add_result(f, topo_result::floating_net, topo_result::warning, topo_result::action_0);
            ++num_floating_nodes;
        }
    }
    // The check lists the placeholders in identity order: usually nothing to sort. One id
    // names one node, so the records follow their ids.
    if (!std::is_sorted(silent_nets_.begin(), silent_nets_.end())) {
        // Positions are sorted instead of the ids, so that one order can rearrange both lists. Ids
        // c, a, b give the order 1, 2, 0, and both lists are rebuilt by it.
        std::vector<std::size_t> order(silent_nets_.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
            return silent_nets_[a] < silent_nets_[b];
        });
        std::vector<id> nets;
        std::vector<node const*> records;
        nets.reserve(order.size());
        records.reserve(order.size());
        for (std::size_t const k : order) {
            nets.push_back(silent_nets_[k]);
            records.push_back(silent_nodes_[k]);
        }
        silent_nets_.swap(nets);
        silent_nodes_.swap(records);
    }
    // Drops repeated nets in place, which works because equal ids are now neighbours: a, a, b
    // becomes a, b with kept at 2. The test for kept being non-zero guards the look back at the
    // previous entry.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < silent_nets_.size(); ++k) {
        if (kept != 0 && silent_nets_[k] == silent_nets_[kept - 1])
            continue;
        silent_nets_[kept] = silent_nets_[k];
        silent_nodes_[kept] = silent_nodes_[k];
        ++kept;
    }
    silent_nets_.resize(kept);
    silent_nodes_.resize(kept);
}

void topology::check_Onamed_nets(findings const& found) {
    // One warning for the whole circuit, however many such nets there are.
    if (!found.get(kind::onamed_net).empty())
        granite::circuit::topology::topo_onamed_net().print_warning();
}

void topology::check_shorted_devices(findings const& found) {
    for (auto const& f : found.get(kind::shorted_device)) {
        // action_0 on a device finding means removal: post_processing_device puts the device in
        // the reducer's report.
        add_result(f, topo_result::shorted_device, topo_result::warning, topo_result::action_0);
        ++num_shorted_devices;
    }
}

// Printed at once and not kept in the result maps, so no other finding can replace it. Any entry
// makes the check fail.
std::int32_t topology::check_shorted_branches(findings const& found) {
    auto const& list = found.get(kind::shorted_branch);
    for (auto const& f : list)
        granite::circuit::topology::topo_shorted_branch(f).print_error();
    return list.empty() ? 0 : 1;
}

std::int32_t topology::check_dcshort_loop(findings const& found) {
    auto const& list = found.get(kind::short_loop);
    for (auto const& f : list)
        granite::circuit::topology::topo_short_loop(f).print_error();
    return list.empty() ? 0 : 1;
}

void topology::check_isrc_polarity(findings const& found) {
    for (auto const& f : found.get(kind::isrc_polarity))
        granite::circuit::topology::topo_isrc_polarity(f).print_warning();
}

void topology::mark_output_nodes(granite::circuit::flattened& circuit, findings const& found) {
    for (auto const& f : found.get(kind::vsrc_output))
        circuit.get_nodes().get_node(f.get_ids().at(0))->set_type(csOutputNode);
}

// Handles nets without a path to ground as the "isolated_nets" option says: "warning" keeps them,
// "prune" removes them with their devices, and any other text is an error. Only the error mode
// returns 1.
std::int32_t topology::check_topological_path(granite::circuit::flattened& circuit,
                                              findings const& found, index_set& pruned) {
    std::string const mode = opts().get_option_as<std::string>("isolated_nets");
    auto const& g = circuit.get_topology_graph();
    std::int32_t result = 0;
    for (auto const& f : found.get(kind::ground_path)) {
        id const& net_id = f.get_ids().at(0);
        if (mode == "warning") {
            // For a net, action_1 keeps the node and marks it as dangling in
            // post_processing_nodes, action_0 removes it, and action_2 leaves it as it is.
            add_result(f, topo_result::ground_path, topo_result::warning, topo_result::action_1);
        } else if (mode == "prune") {
            if (!g.has_net(net_id))
                continue;
            auto net = g.find_net(net_id);
            auto& devs = net.get_devices(true);
            if (devs.empty()) {
                add_result(f, topo_result::isolated_net, topo_result::warning,
                           topo_result::action_0);
                continue;
            }
            // The net may go only if all its devices can. One device that cannot be found leaves
            // the net in place with a ground_path warning, while the devices that were found are
            // still removed.
            bool all_found = true;
            for (auto const& [pin, dev] : devs) {
                // Also collects the device's other nodes, since taking the device away may leave
                // those without a connection too.
                if (find_device_with_nodes(dev->get_id(), circuit, pruned)) {
                    // Keyed by the device, so a device with two pins on this net, or on two
                    // isolated nets, ends up with one finding.
                    add_result(single(dev->get_id()), topo_result::isolated_device,
                               topo_result::warning, topo_result::action_0);
                } else {
                    add_result(single(dev->get_id()), topo_result::isolated_device,
                               topo_result::warning_no_action, topo_result::action_2);
                    all_found = false;
                }
            }
            if (all_found)
                add_result(f, topo_result::isolated_net, topo_result::warning,
                           topo_result::action_0);
            else
                add_result(f, topo_result::ground_path, topo_result::warning,
                           topo_result::action_1);
        } else {
            add_result(f, topo_result::isolated_net, topo_result::error, topo_result::action_2);
            if (g.has_net(net_id)) {
                // The devices are recorded without a message. With priority 3 they keep a later
                // dangling_chain finding (1) for the same first device from printing a second
                // complaint.
                auto net = g.find_net(net_id);
                for (auto const& [pin, dev] : net.get_devices(true))
                    add_result(single(dev->get_id()), topo_result::isolated_device,
                               topo_result::silent, topo_result::action_2);
            }
            result = 1;
        }
    }
    return result;
}

std::int32_t topology::check_dangling_devices(granite::circuit::flattened& circuit,
                                              findings const& found, index_set& pruned) {
    std::string const mode = opts().get_option_as<std::string>("dangling_devices");
    std::int32_t result = 0;
    for (auto const& f : found.get(kind::dangling_chain)) {
        if (mode == "error") {
            add_result(f, topo_result::dangling_chain, topo_result::error, topo_result::action_2);
            result = 1;
        } else if (mode == "prune") {
            // Each device found is counted and its nodes are collected, but the chain stays one
            // finding under its first id. A chain r1, r2, r3 adds 3 to the count and gives one
            // message; post_processing_device later removes all three.
            for (auto const& d : f.get_ids())
                if (find_device_with_nodes(d, circuit, pruned))
                    ++num_dangling_devices;
            add_result(f, topo_result::pruned_device, topo_result::warning, topo_result::action_0);
        } else {
            add_result(f, topo_result::dangling_chain, topo_result::warning, topo_result::action_2);
        }
    }
    return result;
}

std::int32_t topology::check_dangling_nets(granite::circuit::flattened& circuit,
                                           findings const& found, index_set const& pruned) {
    bool const allow = opts().get_option_as<bool>("allow_dangling_nets");
    auto const& g = circuit.get_topology_graph();
    std::int32_t result = 0;
    for (auto const& f : found.get(kind::dangling_net)) {
        id const& net_id = f.get_ids().at(0);
        node const* n = node_of(circuit, net_id);
        // A node already marked as dangling, or one that belongs to a device being pruned, is not
        // reported again.
        if (n != nullptr && (n->is_type(node::evDangling) || pruned.count(n->get_index()) != 0))
            continue;
        if (!allow) {
            // Without "allow_dangling_nets" every remaining dangling net is an error, and none of
            // the finer cases below is looked at.
            add_result(f, topo_result::dangling_net, topo_result::error, topo_result::action_2);
            result = 1;
            continue;
        }
        if (n != nullptr && n->is_type(csHdlNode)) {
            add_result(f, topo_result::hdl_dangling, topo_result::warning, topo_result::action_1);
            ++num_dangling_nodes;
            continue;
        }
        if (!g.has_net(net_id)) {
            add_result(f, topo_result::dangling_net, topo_result::warning, topo_result::action_1);
            ++num_dangling_nodes;
            continue;
        }
        auto net = g.find_net(net_id);
        if (net.is_not_dangling())
            continue;
        // A MOS bulk or source/drain, or a JFET source/drain, on a dangling net is worth its
        // own warning; the net then needs no finding of its own.
        bool matched = false;
        for (auto const& [pin, dev] : net.get_devices(true)) {
            auto const* d =
                dynamic_cast<devices::device const*>(find_device(dev->get_id(), circuit));
            if (d == nullptr)
                continue;
            // Gives an empty id for a pin the device does not have or has not connected, so the
            // comparisons below need no range check of their own.
            auto pin_net = [&](std::size_t k) {
                return k < d->pin_nodes.size() && d->pin_nodes[k] != nullptr
                           ? d->pin_nodes[k]->get_id()
                           : id();
            };
            std::string const& type = d->get_type_name();
            // Pin 3 is tested before pins 0 and 2, so a transistor with both on this net gets the
            // bulk warning. Pin 1 is not tested: a net that reaches only that pin falls through to
            // the general finding.
            if (is_mos(type) && pin_net(3) == net_id) {
                glWarning.do_named_packet("TOPOLOGY-59", "MOS", d->get_name(), "bulk",
                                          net_id.get_name());
                matched = true;
            } else if (is_mos(type) && (pin_net(0) == net_id || pin_net(2) == net_id)) {
                // With pins 0 and 2 on the same net there is no warning, yet the net still counts
                // as matched and so gets no finding at all.
                if (!(pin_net(0) == pin_net(2)))
                    glWarning.do_named_packet("TOPOLOGY-59", "MOS", d->get_name(), "source/drain",
                                              net_id.get_name());
                matched = true;
            } else if (type == "jfet" && (pin_net(0) == net_id || pin_net(2) == net_id)) {
                glWarning.do_named_packet("TOPOLOGY-59", "JFET", d->get_name(), "source/drain",
                                          net_id.get_name());
                matched = true;
            }
            if (matched)
                break;
        }
        // A matched net is neither counted in num_dangling_nodes nor marked as dangling, because
        // only a stored finding leads to the mark.
        if (!matched) {
            add_result(f, topo_result::dangling_net, topo_result::warning, topo_result::action_1);
            ++num_dangling_nodes;
        }
    }
    return result;
}

std::int32_t topology::check_digital_net(findings const& found) {
    auto const& list = found.get(kind::digital_net);
    for (auto const& f : list)
        granite::circuit::topology::topo_digital_net(f).print_error();
    return list.empty() ? 0 : 1;
}

std::int32_t topology::check_dc_path(granite::circuit::flattened& circuit, findings const& found) {
    bool const allow = opts().get_option_as<bool>("allow_dangling_nets");
    auto const& list = found.get(kind::dc_path);
    for (auto const& f : list) {
        if (allow) {
            node const* n = node_of(circuit, f.get_ids().at(0));
            bool const hdl = n != nullptr && n->is_type(csHdlNode);
            // The two types differ in message and priority only; both lead to the dangling mark.
            // hdl_dcpath (7) also replaces an hdl_dangling (6) kept for the same net, so one
            // message remains.
            add_result(f, hdl ? topo_result::hdl_dcpath : topo_result::dc_path,
                       topo_result::warning, topo_result::action_1);
        } else {
            add_result(f, topo_result::dc_path, topo_result::error, topo_result::action_2);
        }
    }
    return !allow && !list.empty() ? 1 : 0;
}

std::int32_t topology::check_ground_zero(granite::circuit::flattened& circuit) {
    // A ground net missing from the graph has no connection either: the warning stands, and
    // the real findings still print.
    id const& ground = circuit.get_names().lookup_id(id::evNet, "0");
    auto const& g = circuit.get_topology_graph();
    // The tests run in this order for a reason: find_net is reached only for a ground net that the
    // graph has. The outcome is a warning at most and never makes the check fail.
    if (ground.get_type() == id::evNone || !g.has_net(ground) ||
        g.find_net(ground).get_num_connections() == 0)
        glWarning.do_named_packet("TOPOLOGY-54");
    return 0;
}

std::int32_t topology::check_dangling_branches(findings const& found) {
    for (auto const& f : found.get(kind::dangling_branch))
        granite::circuit::topology::topo_dangling_branch(f).print_warning();
    return 0;
}

// Prints the kept device findings in id order and lists the devices to remove. Nothing is removed
// here: check() hands the report to the circuit afterwards, so the look-ups in this loop still see
// the full graph.
std::int32_t topology::post_processing_device(granite::circuit::flattened& circuit,
                                              granite::circuit::reducer::report& report) {
    std::int32_t result = 0;
    for (auto const& [key, r] : device_results) {
        r.print();
        if (r.print_flag == topo_result::error)
            result = 1;
        if (r.action_flag != topo_result::action_0)
            continue;
        // A chain finding is stored under its first id but stands for all its devices, so its
        // targets come from the finding; for other types the key is the only one.
        std::vector<id> targets;
        if (r.type == topo_result::dangling_chain || r.type == topo_result::pruned_device)
            targets.assign(r.result.get_ids().begin(), r.result.get_ids().end());
        else
            targets.push_back(key);
        for (auto const& t : targets) {
            auto* d = find_device(t, circuit);
            if (d == nullptr)
                continue;
            ++num_removed_devices;
            report.removed_devices.insert(t);
            std::string text;
            // has_remove_warning both answers and fills the text, so a device can add a note of
            // its own to the removal message.
            if (auto* vd = dynamic_cast<devices::device*>(d);
                vd != nullptr && vd->has_remove_warning(text))
                glMessage.do_named_packet("TOPOLOGY-50.1", d->get_name(), text);
        }
    }
    return result;
}

// Decides which nodes of the pruned devices can go now that the devices are out of the graph. If
// r1 between a and b was pruned and c1 is still on a, node a stays; if b's net has left the graph,
// b is removed.
void topology::check_removable_nodes(granite::circuit::flattened& circuit, index_set const& pruned,
                                     index_set& removable) {
    auto& nodes = circuit.get_nodes();
    auto const& g = circuit.get_topology_graph();
    for (auto const index : pruned) {
        if (index == 0 || index >= nodes.get_num_nodes())
            continue;
        id const node_id = nodes.get_id(index);
        if (g.has_net(node_id)) {
            // The net still exists, so the node goes only when nothing is connected to it any
            // more, and without a message.
            if (g.get_num_connections(node_id) == 0)
                removable.insert(index);
            continue;
        }
        node const* n = nodes.find_node(node_id);
        if (n == nullptr)
            continue;
        // The warning is for nodes of the other types; a node of type 0, a branch, a placeholder
        // or type 13 is removed without one.
        if (!n->is_type(static_cast<node::et_type>(0)) && !n->is_type(node::evBranch) &&
            !n->is_type(node::evPlaceholder) && !n->is_type(csKclExempt))
            add_result(single(node_id), topo_result::dangling_net_after_prune, topo_result::warning,
                       topo_result::action_0);
        removable.insert(index);
    }
}

// Prints the kept net findings and turns their actions into marks or removals. A finding whose
// node is not in the table is passed over: it prints nothing and cannot raise the result.
std::int32_t topology::post_processing_nodes(granite::circuit::flattened& circuit,
                                             index_set& removable) {
    std::int32_t result = 0;
    for (auto const& [key, r] : net_results) {
        node* n = node_of(circuit, key);
        if (n == nullptr)
            continue;
        r.print();
        if (r.print_flag == topo_result::error)
            result = 1;
        // A finding on index 0 is printed and can count as an error, but the node is neither
        // marked nor removed.
        if (n->get_index() == 0)
            continue;
        if (r.action_flag == topo_result::action_0)
            removable.insert(n->get_index());
        else if (r.action_flag == topo_result::action_1)
            n->set_type(node::evDangling);
    }
    // The silent placeholder findings print nothing and remove their nodes.
    silent_removals_.clear();
    // The indexes are read from the nodes only now, while the numbering still holds. They come in
    // the order of the ids, so remove_nodes has to sort them.
    silent_removals_.reserve(silent_nodes_.size());
    for (node const* n : silent_nodes_)
        if (n->get_index() != 0)
            silent_removals_.push_back(n->get_index());
    return result;
}

void topology::remove_nodes(granite::circuit::flattened& circuit, index_set const& removable) {
    // In the ids' order, which is not the indexes': a radix sort, as a large circuit has one per
    // resistor.
    boost::sort::spreadsort::integer_sort(silent_removals_.begin(), silent_removals_.end());
    std::vector<std::uint64_t> indexes;
    indexes.reserve(removable.size() + silent_removals_.size());
    // set_union needs both inputs in ascending order, hence the sort above. {3, 7} and {5, 7} give
    // 3, 5, 7.
    std::set_union(removable.begin(), removable.end(), silent_removals_.begin(),
                   silent_removals_.end(), std::back_inserter(indexes));
    // set_union merges a value found in both inputs but keeps repeats within one, so a 5 listed
    // twice in the silent removals would come through twice without this.
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    // Index 0 must not be removed, and in sorted order it can only be at the front.
    if (!indexes.empty() && indexes.front() == 0)
        indexes.erase(indexes.begin());
    silent_removals_.clear();
    num_removed_nets = indexes.size();
    // All indexes go in one call, because each refers to the numbering before any removal.
    if (!indexes.empty())
        circuit.get_nodes().remove_nodes(indexes);
}

// Reduces the circuit to its voltage and current sources and the nodes they ask to keep, in place
// of the normal check. Devices go first and unused nodes after, the same order as in check().
void topology::source_preview(granite::circuit::flattened& circuit) {
    glMessage.do_named_packet("TOPOLOGY-56");
    auto& g = circuit.get_topology_graph();
    auto& nodes = circuit.get_nodes();
    // The kept nodes are held by id: removing the other devices may renumber the nodes.
    std::set<id> kept;
    // Filters what the devices answer: index 0 needs no keeping, and an index past the table names
    // no node. The node count is read at each call, so it follows any change made by a device's
    // hook.
    auto keep = [&](std::uint64_t index) {
        if (index != 0 && index < nodes.get_num_nodes())
            kept.insert(nodes.get_id(index));
    };
    granite::circuit::reducer::report report;
    for (id const& device_id : g.get_device_ids()) {
        auto* d = static_cast<devices::device*>(g.find_device(device_id).get_device());
        if (d == nullptr)
            continue;
        std::string const& type = d->get_type_name();
        if (type == "vsource") {
            keep(d->source_preview(&circuit));
            // The source's own positive net; a source that made none keeps nothing more.
            id const& positive =
                circuit.get_names().lookup_id(id::evNet, std::string(d->get_name()) + ".p");
            if (node const* n = positive.empty() ? nullptr : nodes.find_node(positive))
                kept.insert(n->get_id());
        } else if (type == "isource") {
            keep(d->source_preview(&circuit));
        } else {
            // Only noted here and removed after the loop, so that removals do not disturb the walk
            // over the graph's devices.
            report.removed_devices.insert(device_id);
        }
    }
    circuit.process_reducer_report(report);
    std::vector<std::uint64_t> unused;
    // The indexes are worked out anew after the devices are gone, by asking for each node's id.
    // With nodes 0, a, b, c and a and c kept, only index 2 is removed.
    for (std::uint64_t i = 1; i < nodes.get_num_nodes(); ++i)
        if (kept.count(nodes.get_id(i)) == 0)
            unused.push_back(i);
    if (!unused.empty())
        nodes.remove_nodes(unused);
    // Both options are overwritten in the shared option set, whatever the user gave, so later
    // stages see the new values too.
    opts().get_or_create("check_dcmax").set_value_as<bool>(false, true);
    opts().get_or_create("punch_select").set_value_as<std::string>("warning", true);
}

} // namespace voltaic::solver
