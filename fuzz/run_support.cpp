#include "run_support.h"

#include <voltaic/devices/device_table.h>
#include <voltaic/simulation/option_table.h>
#include <voltaic/simulation/simulation.h>

#include <granite/circuit/hierarchical/block.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/circuit/hierarchical/subcircuit.h>
#include <osprey/options.h>
#include <osprey/os/stats.h>
#include <osprey/plugin_manager.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <unordered_map>
#include <vector>

namespace osprey_fuzz {

namespace {

namespace hierarchy = granite::circuit::hierarchy;

// An upper bound of the devices and subcircuit instances an expansion of the root makes: every
// branch of a conditional counted, each subcircuit definition counted once and its count
// multiplied by its uses. The count stops at the limit; a chain deeper than the walk goes counts
// as the limit (such chains are the expander's own refusal, tested outside the fuzz stage).
class expansion_bound {
public:
    explicit expansion_bound(granite::circuit::hierarchical const& database)
        : database_(database) {}

    std::uint64_t of_root() {
        try {
            return of_block(database_.get_root_subcircuit().body);
        } catch (std::exception const&) {
            return 0; // no root: nothing is expanded
        }
    }

private:
    static constexpr std::uint64_t csLimit = csMostExpandedItems + 1;
    static constexpr std::size_t csMostLevels = 200;
    static std::uint64_t added(std::uint64_t a, std::uint64_t b) {
        return std::min(a + b, csLimit);
    }

    std::uint64_t of_block(hierarchy::block const& body) {
        if (enclosing_.size() >= csMostLevels)
            return csLimit;
        enclosing_.push_back(&body);
        std::uint64_t total = 0;
        for (auto const& [name, inst] : body.instances) {
            total = added(total, of_instance(inst));
            if (total >= csLimit)
                break;
        }
        for (auto const& branching : body.conditionals) {
            for (bool const branch : {true, false}) {
                if (auto const* b = branching.get_block(branch))
                    total = added(total, of_block(*b));
            }
        }
        enclosing_.pop_back();
        return total;
    }

    std::uint64_t of_instance(hierarchy::instance const& inst) {
        if (inst.master.empty() || (inst.flags & hierarchy::instance::csFlagDevice) != 0)
            return 1;
        hierarchy::subcircuit const* master = find_master(inst.master);
        if (master == nullptr)
            return 1;
        auto const [entry, inserted] = sizes_.try_emplace(master, 1); // 1 while counting
        if (inserted)
            entry->second = added(1, of_block(master->body));
        return entry->second;
    }

    // The definition an instance's master names: nested in an enclosing body first, then by
    // name; null when it is no subcircuit (the instance is then one device).
    hierarchy::subcircuit const* find_master(std::string const& master) const {
        try {
            for (auto b = enclosing_.rbegin(); b != enclosing_.rend(); ++b) {
                std::string const key = (*b)->get_nested_subcircuit_name(master);
                if (!key.empty())
                    return &database_.get_nested_subcircuit(key);
            }
            if (database_.is_subcircuit(master))
                return &database_.get_subcircuit(master);
        } catch (std::exception const&) {
            // an ambiguous alias or a key without a definition: the expander reports it
        }
        return nullptr;
    }

    granite::circuit::hierarchical const& database_;
    std::unordered_map<hierarchy::subcircuit const*, std::uint64_t> sizes_;
    std::vector<hierarchy::block const*> enclosing_;
};

// Keeps the operating points without sweeps.
void keep_operating_points(voltaic::actions::analyses& job) {
    std::vector<voltaic::simulation_impl::analysis> records;
    std::vector<std::string> identifiers;
    for (std::size_t i = 0; i < job.records.size(); ++i) {
        auto const& r = job.records[i];
        if (r.kind == voltaic::anal_id::evOp && r.sweeps.empty()) {
            records.push_back(r);
            identifiers.push_back(i < job.identifiers.size() ? job.identifiers[i] : r.label);
        }
    }
    job.records = std::move(records);
    job.identifiers = std::move(identifiers);
}

// The Newton iterations of the first DC point (the netlist may raise them).
constexpr int csMostIterations = 100;

} // namespace

void init_runs() {
    auto& manager = osprey::plugin_manager::instance();
    manager.set_search_path({OSPREY_FUZZ_PLUGIN_DIR});
    if (!manager.load_plugin("granite_parser_voltaic3")) {
        std::cerr << "the native dialect plug-in is not in " << OSPREY_FUZZ_PLUGIN_DIR << "\n";
        std::abort();
    }
    voltaic::devices::device_table::load_devices();
    auto& registry = osprey::options::instance();
    voltaic::register_options(registry);
    registry.set_option_as<std::string>("cml::id", "fuzz");
}

void run_netlist(std::string const& text, et_run_analyses analyses) {
    auto& registry = osprey::options::instance();
    osprey::options saved;
    saved.clone(registry);
    osprey::os::stats::instance();
    {
        voltaic::simulation sim;
        sim.process_ends_after_run = false;
        sim.sim_interface.allocate_clients();
        if (sim.parser.add_netlist_string(text, "input.vlt", "voltaic3") && sim.parse_netlists() &&
            expansion_bound(sim.hco).of_root() <= csMostExpandedItems) {
            if (analyses == evOperatingPoints)
                keep_operating_points(sim.analyses);
            sim.changes.count = std::min<std::uint64_t>(sim.changes.count, 1);
            sim.controller.monte_carlo.num_runs =
                std::min<std::uint64_t>(sim.controller.monte_carlo.num_runs, 1);
            registry.set_option_as<int>(
                "itl1", std::min(registry.get_option_as<int>("itl1"), csMostIterations));
            (void)sim.run_tasks();
        }
    }
    osprey::os::stats::shutdown();
    registry.clone(saved);
}

} // namespace osprey_fuzz
