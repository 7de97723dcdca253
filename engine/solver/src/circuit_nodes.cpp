// Node classes: which nodes the Newton solvers test for KCL, for node and branch updates and
// for the truncation error, and the partial-update records of the nonlinear nodes.
#include "voltaic/solver/circuit.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/devices/device.h"
#include "voltaic/devices/setup_visitors.h"
#include "voltaic/devices/step_visitors.h"

#include "granite/circuit/flattened/flattened.h"
#include "osprey/options.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <numeric>

namespace voltaic::solver {

namespace {

using granite::circuit::node;

osprey::options& opts() {
    return osprey::options::instance();
}

// The classes devices declare for a node: bit 0 forces the truncation-error test,
// bit 1 excludes from it, bit 3 excludes from the KCL test.
constexpr std::uint32_t csForceLte = 1U << 0;
constexpr std::uint32_t csNoLte = 1U << 1;
constexpr std::uint32_t csNoKcl = 1U << 3;

constexpr auto csExcluded = static_cast<node::et_type>(15);
constexpr auto csKclExempt = static_cast<node::et_type>(13);
constexpr auto csOutput = static_cast<node::et_type>(9);

// Node lists from this length on are classified in pieces of csNodeGrain nodes; a circuit of
// a few thousand nodes is done before the pieces would start.
constexpr std::uint64_t csParallelNodes = 16384;
constexpr std::uint64_t csNodeGrain = 1024;

} // namespace

void circuit::refill(node_checker& checker, std::vector<std::uint64_t> const& list) {
    checker.count = 0;
    checker.cursor = 0;
    checker.positions.clear();
    checker.nodes.clear();
    checker.resize_list(list.size());
    if (!list.empty())
        checker.own_values();
    // The position map is a table by index: listing a node costs no search.
    for (auto i : list)
        checker.add_node(i);
}

std::uint32_t circuit::declared_classes(std::uint64_t index) const {
    auto const found = node_classes.flags.find(index);
    return found == node_classes.flags.end() ? 0U
                                             : static_cast<std::uint32_t>(found->second.to_ulong());
}

bool circuit::is_branch_node(std::uint64_t index) const {
    return node_at(index).is_type(node::evBranch);
}

bool circuit::is_nonlinear_node(std::uint64_t index) const {
    return node_at(index).is_type(node::evNonlinear);
}

bool circuit::is_kcl_node(std::uint64_t index) const {
    return is_kcl_node(index, fc->get_names().get_map(granite::circuit::id::evNet),
                       fc->get_topology_graph());
}

bool circuit::is_kcl_node(std::uint64_t index, granite::circuit::names_impl::map const& nets,
                          granite::circuit::topology::graph const& g) const {
    using granite::circuit::id;
    node const& nd = node_at(index);
    // The node's own flags first: the net look-up by name is the dear test, and most nodes
    // (every linear one) are decided without it.
    if (!nd.is_type(node::evNonlinear))
        return false;
    if (nd.is_type(csExcluded) || nd.is_type(node::evBranch))
        return false;
    if (nd.is_type(csKclExempt))
        return false;
    if ((declared_classes(index) & csNoKcl) != 0)
        return false;
    id const& net = nets.find(nd.get_id().get_name());
    return net.empty() || !g.has_net(net) || g.get_num_connections(net) != 1;
}

std::vector<std::uint64_t> circuit::kcl_candidates(std::vector<std::uint64_t> const* marks) const {
    std::uint64_t const n = num_nodes();
    // Each test only reads the node table, the name map and the graph; on a long node list
    // they run in pieces, and the list is gathered in index order afterwards.
    auto const& nets = fc->get_names().get_map(granite::circuit::id::evNet);
    auto const& g = fc->get_topology_graph();
    std::vector<char> taken(n, 0);
    auto const test = [&](std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t i = begin; i < end; ++i)
            taken[i] = static_cast<char>((marks == nullptr || (*marks)[i] == 0) &&
                                         is_kcl_node(i, nets, g));
    };
    if (n < csParallelNodes)
        test(1, n);
    else
        tbb::parallel_for(
            tbb::blocked_range<std::uint64_t>(1, n, csNodeGrain),
            [&](tbb::blocked_range<std::uint64_t> const& r) { test(r.begin(), r.end()); });
    std::vector<std::uint64_t> kcl;
    for (std::uint64_t i = 1; i < n; ++i)
        if (taken[i] != 0)
            kcl.push_back(i);
    return kcl;
}

void circuit::mark_nodes() {
    for (auto& entry : node_classes.flags)
        entry.second.reset();
    devices::get_nodes_visitor declare(node_classes);
    fc->get_devices().foreach_group("granite::all_devices", declare);

    auto& nodes = fc->get_nodes();
    ija_nonlinear_static.mark_nodes(nodes, node::evNonlinear);
    ija_nonlinear_dynamic.mark_nodes(nodes, node::evNonlinear);
    ija_linear_dynamic.mark_nodes(nodes, node::evDynamic);
    ija_nonlinear_dynamic.mark_nodes(nodes, node::evDynamic);

    std::uint64_t const n = num_nodes();
    std::vector<std::uint64_t> voltage_nodes;
    std::vector<std::uint64_t> branch_nodes;
    work.nodes += n;
    for (std::uint64_t i = 1; i < n; ++i) {
        if (!is_nonlinear_node(i))
            continue;
        (is_branch_node(i) ? branch_nodes : voltage_nodes).push_back(i);
    }
    node_upd_nodes = std::make_unique<node_checker>(n);
    node_upd_nodes->name = "node_upd_checker";
    refill(*node_upd_nodes, voltage_nodes);
    branch_upd_nodes = std::make_unique<node_checker>(n);
    branch_upd_nodes->name = "branch_upd_checker";
    refill(*branch_upd_nodes, branch_nodes);

    kcl_nodes = std::make_unique<node_checker>(n);
    kcl_nodes->name = "kcl_checker";
    auto const list = opts().get_option_as<std::string>("kcl_node_list");
    if (list == "none") {
        glWarning.do_named_packet("SOLVER-9", std::string("ALL"));
    } else if (list == "full") {
        // Only this list takes the unmarked candidates: "selective" tests them against its
        // marks itself. The tests throw for no node the loop above did not read already.
        refill(*kcl_nodes, kcl_candidates(nullptr));
    } else {
        if (list != "selective") {
            glWarning.do_named_packet("OPTIONS-2", std::string("kcl_node_list"), list);
            opts().get_or_create("kcl_node_list").set_value_as<std::string>("selective");
        }
        mark_kcl_nodes(false);
    }

    lte_nodes = std::make_unique<node_checker>(n);
    lte_nodes->name = "lte_checker";
    publish_solver_view();
}

void circuit::mark_kcl_nodes(bool with_nonlinear) {
    if (opts().get_option_as<std::string>("kcl_node_list") != "selective" || !kcl_nodes)
        return;
    double largest = 1.0;
    devices::max_visitor sources(largest);
    fc->get_devices().foreach_of("vsource", sources);
    fc->get_devices().foreach_of("port", sources);
    // A conductance this large carries more than the current tolerance for the smallest
    // voltage difference the double precision of the largest source value resolves.
    double const threshold = opts().get_option_as<double>("iabstol") / (3.55296e-15 * largest);

    std::uint64_t const n = num_nodes();
    std::vector<std::uint64_t> marks(n, 0);
    auto mark_above = [&](std::vector<stamp*> const& list) {
        for (auto* s : list)
            if (*s->value > threshold)
                s->mark(marks);
    };
    mark_above(entries.linear_static);
    if (with_nonlinear)
        mark_above(entries.nonlinear_static);
    refill(*kcl_nodes, kcl_candidates(&marks));
}

void circuit::mark_lte_nodes(bool only_dynamic) {
    bool const ignore_outputs = opts().get_option_as<bool>("ignore_output_lte");
    std::uint64_t const n = num_nodes();
    std::vector<std::uint64_t> list;
    // The declared classes are an ordered map by node: walked beside the nodes instead of
    // searched for each one.
    auto declared = node_classes.flags.lower_bound(1);
    for (std::uint64_t i = 1; i < n; ++i) {
        node const& nd = node_at(i);
        while (declared != node_classes.flags.end() && declared->first < i)
            ++declared;
        std::uint32_t const classes = declared != node_classes.flags.end() && declared->first == i
                                          ? static_cast<std::uint32_t>(declared->second.to_ulong())
                                          : 0U;
        if (nd.is_type(csExcluded) || (classes & csNoLte) != 0)
            continue;
        if (ignore_outputs && nd.is_type(csOutput))
            continue;
        if ((classes & csForceLte) != 0 || nd.is_type(node::evDynamic) ||
            (!only_dynamic && !nd.is_type(node::evBranch)))
            list.push_back(i);
    }
    if (!lte_nodes) {
        lte_nodes = std::make_unique<node_checker>(n);
        lte_nodes->name = "lte_checker";
        publish_solver_view();
    }
    refill(*lte_nodes, list);
}

std::uint64_t circuit::build_dmu_nodes() {
    using ddevice = devices::device;
    using granite::circuit::id;
    std::uint64_t const n = num_nodes();
    // The ids linked to each node, in the order of the group's walk: the walk lists (node,
    // id) pairs, counted out by node into one array, node i's ids at [first[i], first[i + 1]).
    // A map of a vector per node cost more than the rest of the set-up together.
    std::vector<std::pair<std::uint64_t, id>> links;
    devices::link_device_visitor link(links);
    fc->get_devices().foreach_group("nonlinear", link);
    std::vector<std::uint64_t> first(n + 1, 0);
    for (auto const& entry : links)
        if (entry.first < n)
            ++first[entry.first + 1];
    std::partial_sum(first.begin(), first.end(), first.begin());
    std::vector<id> linked(first[n]);
    std::vector<std::uint64_t> next(first.begin(), first.end() - 1);
    for (auto const& [index, device_id] : links)
        if (index < n)
            linked[next[index]++] = device_id;

    // What the records read, by node index: the nonlinear type and membership of the KCL
    // checker.
    std::vector<char> nonlinear(n, 0);
    for (std::uint64_t i = 1; i < n; ++i)
        nonlinear[i] = static_cast<char>(is_nonlinear_node(i));
    std::vector<char> in_kcl(n, 0);
    if (kcl_nodes)
        for (auto const& entry : kcl_nodes->positions)
            if (entry.first < n)
                in_kcl[entry.first] = 1;

    dmu_records.clear();
    always_update_nodes.clear();
    std::uint64_t const voltage_count = node_upd_nodes ? node_upd_nodes->count : 0;
    std::uint64_t const branch_count = branch_upd_nodes ? branch_upd_nodes->count : 0;
    dmu_records.resize(voltage_count + branch_count);
    auto const& g = fc->get_topology_graph();

    // The records are independent of each other: on a long list they are made in pieces, each
    // in its own slot. The links counted and the nodes of always-evaluated devices are
    // gathered per piece; the latter only ever mark a node, so their order does not matter.
    struct piece_result {
        std::uint64_t links = 0;
        std::vector<std::uint64_t> always;
    };
    tbb::enumerable_thread_specific<piece_result> results;
    auto const make = [&](std::uint64_t begin, std::uint64_t end) {
        piece_result& mine = results.local();
        std::vector<std::uint64_t> coupled;
        for (std::uint64_t slot = begin; slot < end; ++slot) {
            bool const voltage = slot < voltage_count;
            node_checker* checker = voltage ? node_upd_nodes.get() : branch_upd_nodes.get();
            std::uint64_t const at = checker->listed(voltage ? slot : slot - voltage_count);
            bool const with_kcl = voltage && at < n && in_kcl[at] != 0;
            node_dmu& record = dmu_records[slot];
            record = node_dmu(at, checker, with_kcl ? kcl_nodes.get() : nullptr);
            // The nodes of this node's devices only: a mark vector of all nodes per node made
            // the set-up quadratic (minutes for 1e5 diodes).
            coupled.clear();
            if (at < n) {
                for (std::uint64_t k = first[at]; k < first[at + 1]; ++k) {
                    id const& device_id = linked[k];
                    if (!g.has_device(device_id))
                        continue;
                    auto* d = static_cast<ddevice*>(g.find_device(device_id).get_device());
                    if (d == nullptr || (d->flags & ddevice::evOutOfEvaluation) != 0)
                        continue;
                    bool const always_evaluated = (d->flags & ddevice::evAlwaysEvaluate) != 0;
                    for (std::uint64_t index : d->node_indices) {
                        if (index >= n)
                            continue;
                        (always_evaluated ? mine.always : coupled).push_back(index);
                    }
                    if (!always_evaluated)
                        ++mine.links;
                    record.devices.push_back(d);
                }
            }
            std::sort(coupled.begin(), coupled.end());
            coupled.erase(std::unique(coupled.begin(), coupled.end()), coupled.end());
            for (std::uint64_t j : coupled)
                if (j >= 1 && nonlinear[j] != 0)
                    record.coupled.push_back(j);
        }
    };
    std::uint64_t const total = dmu_records.size();
    if (total < csParallelNodes)
        make(0, total);
    else
        tbb::parallel_for(
            tbb::blocked_range<std::uint64_t>(0, total, csNodeGrain),
            [&](tbb::blocked_range<std::uint64_t> const& r) { make(r.begin(), r.end()); });

    std::uint64_t count = 0;
    std::vector<char> always(n, 0);
    for (auto const& piece : results) {
        count += piece.links;
        for (std::uint64_t index : piece.always)
            always[index] = 1;
    }
    for (auto* checker : {node_upd_nodes.get(), branch_upd_nodes.get()}) {
        if (checker == nullptr)
            continue;
        for (std::uint64_t k = 0; k < checker->count; ++k)
            if (always[checker->listed(k)] != 0)
                always_update_nodes.push_back(checker->listed(k));
    }
    dmu_links_ = count;
    publish_solver_view();
    return count;
}

bool circuit::create_dmu_nodes() {
    build_dmu_nodes();
    return !dmu_records.empty();
}

} // namespace voltaic::solver
