// Initial conditions, node sets and the initial guess: the netlist's values (per analysis and
// dialect, kept by the flattened circuit), the devices' own values and a guess file, gathered
// into initial value sets; and the capacitance diagonal fix of the transient start.
#include "voltaic/solver/circuit.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/devices/setup_visitors.h"

#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/flattened.h"
#include "granite/params/scope.h"
#include "osprey/options.h"
#include "osprey/utils/string.h"
#include "voltaic/base/input_file.h"

#include <iostream>
#include <sstream>

namespace voltaic::solver {

namespace {

constexpr char const* csNodeset = "nodeset";
constexpr char const* csRdinitNodeset = "rdinit_nodeset";
constexpr char const* csInitialCondition = "initial_condition";

} // namespace

bool circuit::populate_nodesets(initial_values& values, std::string const& key,
                                std::string const& kind, bool& populated) {
    bool result = true;
    auto const& sets = fc->get_nodesets();
    auto const found = sets.find(key);
    if (found == sets.end())
        return result;
    for (auto const language : ic_languages) {
        auto const scope = found->second.find(language);
        if (scope == found->second.end())
            continue;
        result = values.populate(scope->second, *fc, kind, language);
        populated = true;
    }
    return result;
}

bool circuit::build_netlist_nodeset_list(initial_values& values, std::string const& analysis) {
    bool populated = false;
    populate_nodesets(values, analysis, csNodeset, populated);
    return true;
}

bool circuit::build_netlist_nodeset_list(initial_values& values, std::string const& analysis,
                                         std::string const& alternate) {
    bool populated = false;
    populate_nodesets(values, "granite::all_analyses", csNodeset, populated);
    populate_nodesets(values, analysis, csNodeset, populated);
    if (!alternate.empty())
        populate_nodesets(values, alternate, csNodeset, populated);
    // The read-in node sets decide: their last population's answer, true when there are none.
    populated = false;
    bool const last =
        populate_nodesets(values, "granite::rdinit::" + analysis, csRdinitNodeset, populated);
    return populated ? last : true;
}

void circuit::populate_netlist_ics(initial_values& values) {
    auto const& ics = fc->get_initial_conditions();
    auto const voltages = ics.find(granite::circuit::initial_conditions::evVoltage);
    if (voltages == ics.end())
        return;
    for (auto const language : ic_languages) {
        auto const scope = voltages->second.find(language);
        if (scope != voltages->second.end())
            values.populate(scope->second, *fc, csInitialCondition, language);
    }
}

void circuit::build_netlist_ic_list(initial_values& values, bool currents) {
    populate_netlist_ics(values);
    if (!currents)
        return;
    auto const& ics = fc->get_initial_conditions();
    auto const found = ics.find(granite::circuit::initial_conditions::evCurrent);
    if (found == ics.end())
        return;
    for (auto const language : ic_languages) {
        auto const scope = found->second.find(language);
        if (scope != found->second.end())
            setup_device_ic_current(scope->second, true);
    }
}

void circuit::setup_device_ic_current(granite::scope const& scope, bool warn) {
    for (auto const& entry : scope.get_params()) {
        auto* d = search_device(entry.first);
        if (d != nullptr) {
            static_cast<devices::device*>(d)->set_initial_condition(scope.get_double(entry.first));
        } else if (warn) {
            glWarning.do_named_packet("IC-2", entry.first);
        }
    }
}

void circuit::take_forcing_conductances(initial_values& values) {
    auto const& o = osprey::options::instance();
    values.conductance[initial_values::native] = o.get_option_as<double>("geq");
    values.conductance[initial_values::pspice] = o.get_option_as<double>("geq_pspice");
    values.conductance[initial_values::isspice] = o.get_option_as<double>("geq_isspice");
}

void circuit::build_device_ic_list(initial_values& values) {
    take_forcing_conductances(values);
    devices::ic_visitor visitor(values);
    fc->get_devices().foreach_group("initial_value", visitor);
}

void circuit::build_device_nodeset_list(initial_values& values) {
    take_forcing_conductances(values);
    devices::ic_visitor visitor(values);
    fc->get_devices().foreach_group("nodeset", visitor);
}

std::vector<stamp*>& circuit::get_all_ic_stamps() {
    auto const analyses = ic.get_ic_anal_list();
    ic.status = 0;
    // The circuit's own set gathers every analysis's node sets: names that are no node of
    // this circuit are passed over quietly (each analysis reports its own).
    ic.unknown_node_reaction = 3;
    for (auto const& name : analyses)
        build_netlist_nodeset_list(ic, name);
    populate_netlist_ics(ic);
    check_fixed_bias_flags();
    ic.warn_repeated = false;
    std::uint64_t const n = num_nodes();
    initial_value_mask.resize(n, false);
    build_device_nodeset_list(ic);
    build_device_ic_list(ic);
    ic.generate_stamps(fixed_mask, initial_value_mask);
    for (std::uint64_t i = 1; i < n; ++i)
        if (initial_value_mask[i])
            glWarning.do_named_packet("CANT_FORCE-1", get_node_name(i));
    return ic.entries.norton;
}

void circuit::get_initial_guess(double* x, std::string file) {
    std::string content;
    // A guess the user asked for must not vanish without a word.
    if (!read_input_file(file, content, glWarning, "IC-8", "IC-10")) {
        return;
    }
    std::istringstream in(std::move(content));
    std::map<std::string, double> guesses;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("+ ") == std::string::npos)
            continue;
        std::istringstream fields(line);
        std::string marker;
        std::string name;
        double value = 0.0;
        // A line whose value is no number is skipped rather than entered with a made-up value.
        if (!(fields >> marker >> name >> value))
            continue;
        guesses.emplace(name, value);
    }
    auto const& names = fc->get_names();
    auto const& nodes = fc->get_nodes();
    for (auto const& [name, value] : guesses) {
        auto const& node_id = names.lookup_id(granite::circuit::id::evNet, name);
        auto const* nd = node_id.empty() ? nullptr : nodes.find_node(node_id);
        if (nd == nullptr) {
            glWarning.do_named_packet("IC-9", osprey::utils::string::quote_for_message(name));
            continue;
        }
        std::uint64_t const index = nd->get_index();
        std::cout << name << " (" << index << ") = " << value << '\n';
        x[index] = value;
    }
}

void circuit::fix_cl_diag(double value) {
    using granite::circuit::node;
    std::vector<int> rows;
    std::uint64_t const n = num_nodes();
    for (std::uint64_t i = 1; i < n; ++i) {
        node const& nd = node_at(i);
        if (nd.is_type(node::evBranch) || nd.is_type(static_cast<node::et_type>(7)))
            continue;
        rows.push_back(static_cast<int>(i));
    }
    ija_linear_dynamic.fix_diag(rows, value);
    ija_linear_dynamic.map(system_matrix);
    // The store may hold diagonals the last ordering did not see.
    ordering_current_ = false;
    stores_target_ = nullptr;
    // fix_diag may have moved the store's arrays: the entries find their slots again.
    for (auto* s : entries.linear_dynamic)
        s->find_elements(ija_linear_dynamic);
}

} // namespace voltaic::solver
