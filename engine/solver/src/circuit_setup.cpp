// The solver circuit's set-up over its devices: preprocessing and the fixed-bias passes,
// internal nodes, unneeded pins and the topology check, the reservation of the entries, and
// the matrix set-up that turns the reserved entries into stores, loaders and node classes.
#include "voltaic/solver/circuit.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/base/sim_interface_server.h"
#include "voltaic/devices/evaluation_visitors.h"
#include "voltaic/devices/setup_visitors.h"
#include "voltaic/solver/topology.h"

#include "granite/circuit/flattened/flattened.h"
#include "granite/circuit/flattened/topology/graph.h"
#include "osprey/options.h"
#include "osprey/os/memory.h"

#include <tbb/global_control.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <cstddef>
#include <initializer_list>
#include <iostream>
#include <string>
#include <vector>

namespace voltaic::solver {

namespace {

constexpr char const* csAllDevices = "granite::all_devices";

osprey::options& opts() {
    return osprey::options::instance();
}

// Runs the visitor over the voltage sources until a pass adds no node: a source referred to
// another source's node fixes its own node only once that node is fixed.
void settle_fixed_bias(granite::circuit::devices& registry, devices::fixed_bias_visitor& visitor,
                       std::map<granite::circuit::id, double> const& bias) {
    for (;;) {
        std::size_t const before = bias.size();
        registry.foreach_of("vsource", visitor);
        if (bias.size() == before)
            return;
    }
}

// Removes each unneeded pin a device reports, as the device answers: its hierarchical pin
// (device name, comma, pin name) when that name is registered, then its graph connection,
// which drops a net or device left without connections. An edge leaves its net's list without
// a walk of the list, so the ground net, which holds nearly all of them, costs nothing more
// per removal. The names of a few devices' pins are looked up together before their removals:
// a look-up in the large pin map misses the cache twice, and look-ups one after another
// overlap their misses where a removal between them kept them apart. A name is never removed,
// so the look-ups find what they found one at a time, and the removals keep their order.
class unneeded_pin_removal : public devices::basic_visitor<unneeded_pin_removal> {
public:
    explicit unneeded_pin_removal(granite::circuit::flattened& c) : circuit(&c) {}
    void operator()(granite::circuit::device& d) override {
        devices::unneeded_pins_return const answer =
            static_cast<devices::device&>(d).get_unneeded_pins();
        for (auto const& p : answer.pins) {
            if (held == batch.size())
                batch.emplace_back();
            pending& next = batch[held++];
            next.pin = p;
            // Appended into the emptied buffer: an assign takes the general replace path.
            next.name.clear();
            next.name.append(p.device.get_name());
            next.name.push_back(',');
            next.name.append(p.pin);
            if (held == csBatch)
                flush();
        }
    }
    // Removes the pins still held; called once the walk is over.
    void flush() {
        if (held == 0)
            return;
        // Asked for at the first pin, as each look-up did: asking creates the map.
        if (pin_names == nullptr)
            pin_names = &circuit->get_names().get_map(granite::circuit::id::evPin);
        for (std::size_t k = 0; k < held; ++k)
            batch[k].found = pin_names->find(batch[k].name);
        for (std::size_t k = 0; k < held; ++k) {
            pending const& p = batch[k];
            if (!p.found.empty())
                circuit->get_pins().remove_pin(p.found);
            static_cast<void>(circuit->get_topology_graph().remove_connection(
                p.pin.device, p.pin.pin, p.pin.node, true));
        }
        held = 0;
    }

private:
    struct pending {
        devices::unneeded_pins_return::unneeded_pin pin;
        std::string name; // kept from pin to pin: its buffer is reused
        granite::circuit::id found;
    };
    static constexpr std::size_t csBatch = 16;
    granite::circuit::flattened* circuit;
    granite::circuit::names_impl::map const* pin_names = nullptr;
    std::vector<pending> batch;
    std::size_t held = 0;
};

} // namespace

bool circuit::preprocess() {
    input.update_global_options();
    input.temperature = temperature;
    devices::preprocess_visitor visitor(temperature, fc);
    bool const ok = fc->get_devices().foreach_group_return(csAllDevices, visitor).all_true;
    sim_interface->preprocess();
    if (ok) {
        check_fixed_bias_diode();
        collect_device_stats();
    }
    return ok;
}

void circuit::check_fixed_bias_diode() {
    if (opts().get_option_as<int>("fixed_biased_dev") == 0)
        return;
    std::int32_t count = 0;
    devices::fixed_bias_visitor visitor(fixed_bias, count);
    auto& registry = fc->get_devices();
    settle_fixed_bias(registry, visitor, fixed_bias);
    registry.foreach_of("diode", visitor);
    if (count > 0)
        glMessage.do_named_packet("DIODE-3", count);
}

void circuit::check_fixed_bias_flags() {
    std::map<granite::circuit::id, double> bias;
    std::int32_t count = -1;
    devices::fixed_bias_visitor visitor(bias, count);
    settle_fixed_bias(fc->get_devices(), visitor, bias);
    std::uint64_t const n = num_nodes();
    fixed_mask.resize(n, false);
    auto const& nodes = fc->get_nodes();
    for (auto const& entry : bias) {
        std::uint64_t const index = nodes.get_node(entry.first)->get_index();
        if (index != 0 && index < n)
            fixed_mask[index] = true;
    }
}

bool circuit::post_expansion_check_fatal() {
    devices::check_fatal_visitor visitor;
    return fc->get_devices().foreach_group_return("check_fatal", visitor).all_true;
}

void circuit::create_internal_nodes() {
    // The topology check walks the graph's devices and nets in name order, and sorting a large
    // circuit's names takes a while. The devices' hooks here change the node table and the
    // names (whose texts never move), never the graph, so both listings are made meanwhile on
    // a worker; with one thread the check makes them where it needs them, as it always did. A
    // later change of the graph's devices or nets (a pin removal leaving one without edges)
    // makes them again when next asked for.
    granite::circuit::topology::graph const& vertices = fc->get_topology_graph();
    tbb::task_group listings;
    if (tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism) > 1) {
        listings.run([&vertices] {
            // A listing that fails is left unmade: the check makes it again, and fails there.
            try {
                static_cast<void>(vertices.device_ids_by_name());
                static_cast<void>(vertices.net_ids_by_name());
            } catch (...) {
            }
        });
    }
    try {
        devices::internal_nodes_visitor visitor(fc);
        fc->get_devices().foreach_group(csAllDevices, visitor);
    } catch (...) {
        listings.wait();
        throw;
    }
    listings.wait();
    sim_interface->create_internal_nodes();
}

std::int32_t circuit::topology_check() {
    using granite::circuit::id;
    // The answers are taken a few devices at a time, not collected first: a large circuit has
    // an unneeded pin per resistor, and the list of all of them was built only to be walked
    // once. A device's answer depends on the device alone, so the removals and their order are
    // the collected list's. The pins still held go once the walk is over.
    unneeded_pin_removal removal(*fc);
    fc->get_devices().foreach_group(csAllDevices, removal);
    removal.flush();

    topology checker;
    std::int32_t const result = checker.check(*fc, fixed_bias);
    if (opts().get_option_as<bool>("cml::stats")) {
        std::cout << "Topology Check Summaries: \n"
                  << "  Floating nodes: " << checker.num_floating_nodes << '\n'
                  << "  Dangling nodes: " << checker.num_dangling_nodes << '\n'
                  << "  Shorted device: " << checker.num_shorted_devices << '\n'
                  << "  Dangling device: " << checker.num_dangling_devices << '\n'
                  << "  Removed nets: " << checker.num_removed_nets << '\n'
                  << "  Removed devices: " << checker.num_removed_devices << '\n';
    }
    return result;
}

bool circuit::stamp_devices() {
    linear_store_bound_ = false;
    devices::stamps_visitor visitor(entries, fc);
    bool const ok = fc->get_devices().foreach_group_return(csAllDevices, visitor).all_true;
    sim_interface->get_stamp(entries);
    entries.fit_lists();
    return ok;
}

bool circuit::stamp_matrices() {
    // A new pattern: no solver matrix holds its ordering yet.
    ordering_current_ = false;
    stores_target_ = nullptr;
    add_shunts();
    if (!check_stamps())
        return false;

    // The system matrix takes every entry of every list below and then the damped diagonals:
    // room for all of them at once instead of the insertion vector's doublings.
    std::size_t all = system_matrix.insertions().size() + num_nodes();
    for (auto const* list :
         {&entries.linear_static, &entries.parallel_gmin, &entries.nonlinear_static,
          &entries.linear_dynamic, &entries.nonlinear_dynamic, &entries.freq_static,
          &entries.freq_dynamic})
        all += inserted_elements(*list);
    // The set-up's freed blocks stay resident in the heap's holes. The insertions' vector is a
    // mapping of its own and the merge in assemble makes another one (or takes a hole),
    // so the holes' pages would stay beside both: they go back first.
    osprey::os::memory_checkpoint();
    system_matrix.reserve_insertions(all);

    stamp_all_ija();
    linear_store_bound_ = true;

    devices::remove_invalid_stamps_visitor invalid;
    fc->get_devices().parallel_foreach_group(csAllDevices, invalid);

    // The loaders read the bound stamps and the stores' value slots and fill only themselves;
    // the node marks, the system matrix's assembly and the mapping write none of that. So the
    // loaders are made beside them, on a worker (with one thread, after them).
    tbb::task_group loaders;
    loaders.run([this] {
        // Each loader reads the bound entries and fills only itself: they are made side by side.
        tbb::parallel_invoke([this] { setup_static_rhs_pairs_loader(); },
                             [this] { setup_dynamic_rhs_pairs_loader(); },
                             [this] { setup_nonlinear_static_loader(); },
                             [this] { setup_nonlinear_dynamic_loader(); });
        set_loader_parts();
    });
    try {
        // The loaders' task is not taken by this thread's waits inside these steps.
        tbb::this_task_arena::isolate([this] { assemble_system_matrix(); });
    } catch (...) {
        loaders.wait();
        throw;
    }
    loaders.wait();

    if (opts().get_option_as<bool>("cap")) {
        capacitances.table.clear();
        devices::capacitance_table_visitor tables;
        capacitances += fc->get_devices().parallel_foreach_group_return("dynamic", tables);
    }
    publish_solver_view();
    return true;
}

void circuit::assemble_system_matrix() {
    // The diagonals read the nodes' branch marks before the node marks are written. Then the
    // system matrix is assembled beside the node marks: it reads only its own insertions, and
    // they read no part of the matrix. The damping store takes the marks.
    insert_damped_diagonals();
    tbb::task_group assembly;
    assembly.run([this] { system_matrix.assemble(); });
    try {
        mark_nodes();
    } catch (...) {
        assembly.wait();
        throw;
    }
    assembly.wait();
    fill_gdamp_store();

    // The system matrix holds every position an iteration can touch: the static stores'
    // pattern, the damped diagonals and the entries the initial values may force.
    system_matrix.clear();
    {
        // One position index of the assembled pattern serves the three stores (loads change
        // values, not positions).
        matrix::ija::mapper onto(system_matrix);
        onto.map(ija_linear_static);
        ija_linear_static.load();
        onto.map(ija_nonlinear_static);
        ija_nonlinear_static.load();
        onto.map(ija_gdamp);
    }
    for (auto const* store : {&ija_linear_static, &ija_nonlinear_static, &ija_gdamp})
        work.entries += static_cast<std::uint64_t>(store->nonzeros);
    std::vector<stamp*> const& forced = get_all_ic_stamps();
    work.stamps += forced.size();
    // Without forced entries the pattern is the one just assembled and the damping store's
    // targets stand: assembling it again would leave every element where it is.
    if (!forced.empty()) {
        for (auto* s : forced)
            s->insert_elements(system_matrix);
        system_matrix.assemble();
        ija_gdamp.map(system_matrix);
    }
    ija_gdamp.load_gmin(input.gmin);
    system_matrix.preorder();

    create_node_vectors();
    op_point.size = num_nodes();
}

void circuit::update_bias_resistors() {
    auto const& containers = fc->get_devices().get_containers();
    auto const found = containers.find("bias_resistor");
    if (found == containers.end() || found->second->size() == 0)
        return;
    // The bias resistors set their values from the device input alone; they are handed a
    // zero solution.
    std::vector<double> x(num_nodes(), 0.0);
    devices::evaluate_dc_visitor visitor(x.data(), input);
    fc->get_devices().parallel_foreach_group("bias_resistor", visitor);
    ija_linear_static.clear();
    entries.load_linear_static();
}

} // namespace voltaic::solver
