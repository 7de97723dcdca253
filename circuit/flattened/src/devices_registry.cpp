// The class-wide half of the device registry: what the device plug-ins register.
#include "granite/circuit/flattened/devices.h"

#include "granite/circuit/flattened/exceptions.h"

#include <functional>

namespace granite::circuit {

std::string const devices::csAllDevices = "granite::all_devices";
std::string const devices::csFallbackType = "granite::fallback";

devices::factory_map devices::csFactoryMap;
devices::type_set devices::csDeviceTypeSet;
devices::group_map devices::csDevicesInGroups;
devices::group_map devices::csGroupsInGroups;
devices::table_map devices::csInstanceParameterTables;
devices::table_map devices::csModelParameterTables;
devices::alias_map devices::csInstanceParameterTableAliases;
devices::alias_map devices::csModelParameterTableAliases;
devices::preprocessor_map devices::csModelPreprocessorMap;
devices::mselect_map devices::csMselectMap;
devices::nonlinear_map devices::csNonlinearMap;
devices::reducer_map devices::csReducerDeviceMap;
devices::name_loader devices::csNameLoader = nullptr;

namespace {

std::string const& resolve_alias(devices::alias_map const& aliases, std::string const& name) {
    auto const found = aliases.find(name);
    return found != aliases.end() ? found->second : name;
}

// The entry of the name in a map keyed by type (aliases resolved first when given); a name
// found nowhere is offered to the loader, and looked up again when it loaded something.
template <class Map>
typename Map::iterator find_loading(Map& map, std::string const& name,
                                    devices::alias_map const* aliases = nullptr) {
    auto const key = [&]() -> std::string const& {
        return aliases != nullptr ? resolve_alias(*aliases, name) : name;
    };
    auto found = map.find(key());
    if (found == map.end() && devices::load_name(name)) {
        found = map.find(key());
    }
    return found;
}

} // namespace

// ---- registration ------------------------------------------------------------------------------

void devices::register_device_factory(std::string const& type,
                                      std::unique_ptr<devices_impl::factory_base> factory) {
    if (csFactoryMap.count(type) != 0) {
        throw duplicate_device_type(type);
    }
    factory->set_type_name(type);
    csFactoryMap.emplace(type, std::move(factory));
    add_device_to_group(type, csAllDevices);
    csDeviceTypeSet.insert(type);
}

parameter_table_easy_init devices::add_instance_parameters(std::string const& type) {
    return parameter_table_easy_init(&csInstanceParameterTables[type], type);
}

parameter_table_easy_init devices::add_model_parameters(std::string const& type) {
    return parameter_table_easy_init(&csModelParameterTables[type], type);
}

void devices::add_instance_parameter_table_alias(std::string const& alias,
                                                 std::string const& target) {
    csInstanceParameterTableAliases[alias] = target;
}

void devices::add_model_parameter_table_alias(std::string const& alias, std::string const& target) {
    csModelParameterTableAliases[alias] = target;
}

void devices::add_device_to_group(std::string const& type, std::string const& group) {
    csDevicesInGroups[group].insert(type);
}

void devices::add_group_to_group(std::string const& member, std::string const& group) {
    csGroupsInGroups[group].insert(member);
}

namespace {

template <typename Match>
void add_mselect_match(devices_impl::mselect& rules, std::string const& type, std::string const& a,
                       std::string const& b, std::string const& c) {
    rules.model_type = type;
    rules.matches.push_back(std::make_unique<Match>(a, b, c));
}

} // namespace

void devices::add_mselect_match_param(std::string const& type, std::string const& instance_param,
                                      std::string const& min_param, std::string const& max_param) {
    add_mselect_match<devices_impl::mselect_match_param>(csMselectMap[type], type, instance_param,
                                                         min_param, max_param);
}

void devices::add_mselect_match_expression(std::string const& type, std::string const& expression,
                                           std::string const& min_param,
                                           std::string const& max_param) {
    add_mselect_match<devices_impl::mselect_match_expression>(csMselectMap[type], type, expression,
                                                              min_param, max_param);
}

void devices::add_mselect_match_temp(std::string const& type, std::string const& instance_param,
                                     std::string const& min_param, std::string const& max_param) {
    add_mselect_match<devices_impl::mselect_match_temp>(csMselectMap[type], type, instance_param,
                                                        min_param, max_param);
}

void devices::add_nonlinear_check(std::string const& type, std::string const& alternative,
                                  devices_impl::scope_check const& condition) {
    if (csNonlinearMap.count(type) != 0) {
        return;
    }
    csNonlinearMap.emplace(type, devices_impl::nonlinear_check(alternative, condition));
}

void devices::register_reducer_device(reducer::et_dev_type kind, std::string const& type) {
    csReducerDeviceMap[kind] = type;
}

void devices::set_name_loader(name_loader loader) {
    csNameLoader = loader;
}

bool devices::load_name(std::string const& name) {
    return csNameLoader != nullptr && csNameLoader(name);
}

// ---- queries
// -------------------------------------------------------------------------------------

devices::type_set const& devices::get_device_types() {
    return csDeviceTypeSet;
}

std::string const& devices::find_real_instance_parameter_table_name(std::string const& name) {
    return resolve_alias(csInstanceParameterTableAliases, name);
}

std::string const& devices::find_real_model_parameter_table_name(std::string const& name) {
    return resolve_alias(csModelParameterTableAliases, name);
}

bool devices::has_instance_parameter_table(std::string const& type) {
    return find_instance_parameter_table(type) != nullptr;
}

bool devices::has_model_parameter_table(std::string const& type) {
    return find_model_parameter_table(type) != nullptr;
}

parameter_table const* devices::find_instance_parameter_table(std::string const& type) {
    auto const found =
        find_loading(csInstanceParameterTables, type, &csInstanceParameterTableAliases);
    return found != csInstanceParameterTables.end() ? &found->second : nullptr;
}

parameter_table const* devices::find_model_parameter_table(std::string const& type) {
    auto const found = find_loading(csModelParameterTables, type, &csModelParameterTableAliases);
    return found != csModelParameterTables.end() ? &found->second : nullptr;
}

parameter_table& devices::get_instance_parameter_table(std::string const& type) {
    auto const found =
        find_loading(csInstanceParameterTables, type, &csInstanceParameterTableAliases);
    if (found != csInstanceParameterTables.end()) {
        return found->second;
    }
    return csInstanceParameterTables[find_real_instance_parameter_table_name(type)];
}

parameter_table& devices::get_model_parameter_table(std::string const& type) {
    auto found = find_loading(csModelParameterTables, type, &csModelParameterTableAliases);
    if (found != csModelParameterTables.end()) {
        return found->second;
    }
    found = csModelParameterTables.find(csFallbackType);
    if (found != csModelParameterTables.end()) {
        return found->second;
    }
    throw invalid_device_type(type);
}

bool devices::has_model_preprocessor(std::string const& type) {
    return get_model_preprocessor(type) != nullptr;
}

model_preprocessor const* devices::get_model_preprocessor(std::string const& type) {
    auto const found = find_loading(csModelPreprocessorMap, type);
    return found != csModelPreprocessorMap.end() ? found->second.get() : nullptr;
}

bool devices::has_mselect(std::string const& type) {
    return find_loading(csMselectMap, type) != csMselectMap.end();
}

devices_impl::mselect& devices::get_mselect(std::string const& type) {
    auto const found = find_loading(csMselectMap, type);
    return found != csMselectMap.end() ? found->second : csMselectMap[type];
}

bool devices::has_nonlinear_check(std::string const& type) {
    return find_loading(csNonlinearMap, type) != csNonlinearMap.end();
}

std::string const& devices::run_nonlinear_check(std::string const& type,
                                                granite::scope const& instance) {
    std::string const* checked = nonlinear_type_of(type, instance);
    return checked != nullptr ? *checked : type;
}

std::string const* devices::nonlinear_type_of(std::string const& type,
                                              granite::scope const& instance) {
    auto const found = find_loading(csNonlinearMap, type);
    if (found == csNonlinearMap.end()) {
        return nullptr;
    }
    return found->second.holds(instance) ? &found->second.nonlinear_type : &type;
}

std::string const& devices::run_nonlinear_check(std::string const& type,
                                                granite::scope const& instance,
                                                granite::scope const& model) {
    auto const found = find_loading(csNonlinearMap, type);
    if (found != csNonlinearMap.end() && found->second.condition &&
        found->second.condition->check(instance, model)) {
        return found->second.nonlinear_type;
    }
    return type;
}

bool devices::has_reducer_device(reducer::et_dev_type kind) {
    return csReducerDeviceMap.count(kind) != 0;
}

std::string const& devices::get_reducer_device(reducer::et_dev_type kind) {
    auto const found = csReducerDeviceMap.find(kind);
    if (found == csReducerDeviceMap.end()) {
        throw invalid_reducer_device_type();
    }
    return found->second;
}

std::set<std::string> devices::expand_device_group(std::string const& group) {
    std::set<std::string> types;
    std::set<std::string> path; // the groups being resolved above the current one
    std::function<void(std::string const&)> resolve = [&](std::string const& name) {
        if (!path.insert(name).second) {
            return; // met again on its own path: a cycle of groups
        }
        auto const members = csGroupsInGroups.find(name);
        if (members != csGroupsInGroups.end()) {
            for (std::string const& member : members->second) {
                resolve(member);
            }
        }
        auto const own = csDevicesInGroups.find(name);
        if (own != csDevicesInGroups.end()) {
            types.insert(own->second.begin(), own->second.end());
        }
        path.erase(name);
    };
    resolve(group);
    return types;
}

devices::group_map devices::expand_device_groups() {
    group_map groups = csDevicesInGroups;
    for (auto const& entry : csGroupsInGroups) {
        groups[entry.first] = expand_device_group(entry.first);
    }
    return groups;
}

// ---- lifecycle ---------------------------------------------------------------------------------

void devices::cleanup() {
    csFactoryMap.clear();
    csDevicesInGroups.clear();
    csGroupsInGroups.clear();
    csModelPreprocessorMap.clear();
    release_shared_param_factories();
}

void devices::shutdown() {
    cleanup();
}

// ---- memory ------------------------------------------------------------------------------------

std::uint64_t devices::registry_mem_usage() {
    // Per entry: its strings' capacities and a map node (key, value, links).
    constexpr std::uint64_t csNode = 32;
    std::uint64_t bytes = 192;
    auto text = [](std::string const& s) -> std::uint64_t { return s.capacity(); };
    for (auto const& [type, factory] : csFactoryMap) {
        bytes += text(type) + text(factory->get_type_name()) + csNode + sizeof(*factory);
    }
    for (auto const& type : csDeviceTypeSet) {
        bytes += text(type) + csNode;
    }
    for (group_map const* groups : {&csDevicesInGroups, &csGroupsInGroups}) {
        for (auto const& [group, members] : *groups) {
            bytes += text(group) + csNode;
            for (auto const& member : members) {
                bytes += text(member) + csNode;
            }
        }
    }
    for (table_map const* tables : {&csInstanceParameterTables, &csModelParameterTables}) {
        for (auto const& [type, table] : *tables) {
            bytes += text(type) + csNode + table.get_mem_usage();
        }
    }
    for (alias_map const* aliases :
         {&csInstanceParameterTableAliases, &csModelParameterTableAliases}) {
        for (auto const& [alias, target] : *aliases) {
            bytes += text(alias) + text(target) + csNode;
        }
    }
    for (auto const& [type, preprocessor] : csModelPreprocessorMap) {
        bytes += text(type) + csNode + sizeof(*preprocessor);
    }
    for (auto const& [type, rules] : csMselectMap) {
        bytes += text(type) + text(rules.model_type) + csNode + sizeof(rules) +
                 rules.matches.size() * csNode;
    }
    for (auto const& [type, record] : csNonlinearMap) {
        bytes += text(type) + text(record.nonlinear_type) + csNode +
                 (record.condition ? record.condition->get_mem_usage() : 0);
    }
    for (auto const& [kind, type] : csReducerDeviceMap) {
        bytes += text(type) + csNode;
    }
    bytes += shared_param_factories_mem_usage();
    return bytes;
}

} // namespace granite::circuit
