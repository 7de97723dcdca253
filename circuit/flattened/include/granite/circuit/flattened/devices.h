// The device registry of the flattened circuit library: what device plug-ins register while
// they load (class-wide), and, per circuit, the containers of the circuit's devices with their
// groups and shared parameter sets.
//
// A plug-in's device initialisation registers its type, then groups, tables and rules:
//
//   devices::register_device<resistor>("resistor");          // joins "granite::all_devices"
//   devices::add_device_to_group("resistor", "linear");
//   devices::add_model_parameters("resistor")("r", 0).def(1000.0).finish();
//   devices::add_nonlinear_check("resistor", "nonlinear_resistor", condition);
//   devices::register_reducer_device(reducer::evResistor, "resistor");
//
// A circuit then creates each expanded device through its own `devices` object:
//
//   device* d = circuit_devices.add_device(type, device_id, expanded, status, circuit);
//   ...                                                  // after the expansion:
//   auto moved = circuit_devices.optimize_devices();     // hand to the topology graph
//   circuit_devices.update_device_groups();
//   circuit_devices.foreach_group("granite::all_devices", visitor);
//
// A type without a factory is served by the container of "granite::fallback" when that type is
// registered (no device otherwise). Shared parameter sets: a type that registered nothing gets
// the defaults, a key of type and model name and a factory that shares nothing (null sets).
//
// Registration and the class-wide look-ups take no lock: plug-ins load before circuits are
// built. Only the set factories are looked up under a process-wide lock, since devices take
// their sets from parallel loops. Names are compared exactly (bytes, case-sensitive).
#pragma once

#include "granite/circuit/flattened/device_visitor.h"
#include "granite/circuit/flattened/devices_impl/container_base.h"
#include "granite/circuit/flattened/devices_impl/mselect.h"
#include "granite/circuit/flattened/devices_impl/scope_check.h"
#include "granite/circuit/flattened/devices_impl/shared_param_factory.h"
#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/model_preprocessor.h"
#include "granite/circuit/flattened/parameter_table.h"
#include "granite/circuit/flattened/parameter_table_easy_init.h"
#include "granite/circuit/flattened/reducer/dev_type.h"
#include "granite/circuit/flattened/shared_param.h"
#include "granite/circuit/flattened/shared_param_key_factory.h"

#include <boost/any.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace granite {
class scope;
class status;
} // namespace granite

namespace osprey {
class mem_info;
}

namespace granite::circuit {

class device;
class flattened;

namespace expansion {
class device;
}

class GRANITE_CIRCUIT_FLATTENED_API devices {
public:
    using factory_map =
        std::unordered_map<std::string, std::unique_ptr<devices_impl::factory_base>>;
    using type_set = std::set<std::string>;
    using group_map = std::map<std::string, std::set<std::string>>;
    using table_map = std::unordered_map<std::string, parameter_table>;
    using alias_map = std::unordered_map<std::string, std::string>;
    using preprocessor_map = std::unordered_map<std::string, std::unique_ptr<model_preprocessor>>;
    using mselect_map = std::unordered_map<std::string, devices_impl::mselect>;
    using nonlinear_map = std::unordered_map<std::string, devices_impl::nonlinear_check>;
    using reducer_map = std::unordered_map<std::int32_t, std::string>;
    using shared_param_factory_map =
        std::unordered_map<std::string, std::unique_ptr<devices_impl::shared_param_factory_base>>;
    using shared_param_key_factory_map =
        std::unordered_map<std::string, std::unique_ptr<shared_param_key_factory>>;

    // The circuit's containers by type, and per group its (type, container) pairs.
    using container_map =
        std::unordered_map<std::string, std::unique_ptr<devices_impl::container_base>>;
    using group_entry = std::pair<std::string, devices_impl::container_base*>;
    using group_table = std::unordered_map<std::string, std::vector<group_entry>>;

    // Reserved names.
    static std::string const csAllDevices;     // "granite::all_devices": every registered type
    static std::string const csFallbackType;   // "granite::fallback": serves unregistered types
    static std::string const csDefaultType;    // "granite::default": the default set factories
    static std::string const csNoSharedParams; // "no_shared_params": the key of partial devices

    devices();
    devices(devices const&) = delete;
    devices& operator=(devices const&) = delete;
    // Deletes every container (and so every device), then the shared parameter sets.
    ~devices();

    // ---- registration (class-wide) ---------------------------------------------------------

    // Enters a factory under the type (its type name is set to the type), adds the type to
    // "granite::all_devices" and to the type set. A type present already throws
    // duplicate_device_type and nothing changes. register_device<T> (the container templates)
    // calls this with a factory of its class.
    static void register_device_factory(std::string const& type,
                                        std::unique_ptr<devices_impl::factory_base> factory);
    // The same with a factory of containers of device class T; defined beside the container
    // template in granite/circuit/flattened/devices_impl/container.h, which device plug-ins
    // include.
    template <typename T> static void register_device(std::string const& type);
    // Stores a new preprocessor of class P for the model type, replacing an earlier one.
    template <typename P> static void register_model_preprocessor(std::string const& type) {
        csModelPreprocessorMap[type] = std::make_unique<P>();
    }
    // Registers, under the type, an enabled factory of SharedParam sets and a KeyFactory. A
    // type that has either already throws duplicate_device_type and nothing changes.
    template <typename KeyFactory, typename SharedParam>
    static void register_shared_param(std::string const& type) {
        register_shared_param_factories(
            type, std::make_unique<devices_impl::shared_param_factory<SharedParam>>(false),
            std::make_unique<KeyFactory>());
    }

    // Builders on the type's instance (model) table, created empty on first use; no alias is
    // followed. Finish the chain with finish().
    [[nodiscard]] static parameter_table_easy_init add_instance_parameters(std::string const& type);
    [[nodiscard]] static parameter_table_easy_init add_model_parameters(std::string const& type);
    // The tables of target also answer to alias; a second call for the alias replaces it.
    static void add_instance_parameter_table_alias(std::string const& alias,
                                                   std::string const& target);
    static void add_model_parameter_table_alias(std::string const& alias,
                                                std::string const& target);

    // Group membership; a group is created on first use and lists a member once.
    static void add_device_to_group(std::string const& type, std::string const& group);
    static void add_group_to_group(std::string const& member, std::string const& group);

    // Appends a model-selection rule of that kind to the model type's rule set.
    static void add_mselect_match_param(std::string const& type, std::string const& instance_param,
                                        std::string const& min_param, std::string const& max_param);
    static void add_mselect_match_expression(std::string const& type, std::string const& expression,
                                             std::string const& min_param,
                                             std::string const& max_param);
    static void add_mselect_match_temp(std::string const& type, std::string const& instance_param,
                                       std::string const& min_param, std::string const& max_param);

    // The alternative type to use when the condition (copied) holds. Only the first
    // registration for a type counts; later ones are ignored.
    static void add_nonlinear_check(std::string const& type, std::string const& alternative,
                                    devices_impl::scope_check const& condition);
    // The device type the network reducer creates for a kind; a later call replaces it.
    static void register_reducer_device(reducer::et_dev_type kind, std::string const& type);

    // The loader of names not registered yet: the class-wide queries below and find_container
    // offer it a name they find nothing for, and look again when it returns true (it loaded
    // the plug-in that registers the name). Device plug-ins can so load when a circuit first
    // names one of their types. Null (the default): nothing is offered.
    using name_loader = bool (*)(std::string const& name);
    static void set_name_loader(name_loader loader);
    // Offers the name to the loader; whether it loaded anything.
    static bool load_name(std::string const& name);

    // ---- class-wide queries -------------------------------------------------------------------

    [[nodiscard]] static type_set const& get_device_types();
    // The target of an alias (one step, never followed further), or the name itself.
    [[nodiscard]] static std::string const&
    find_real_instance_parameter_table_name(std::string const& name);
    [[nodiscard]] static std::string const&
    find_real_model_parameter_table_name(std::string const& name);
    // Whether the type (alias resolved) has a table; the fallback type is not consulted.
    [[nodiscard]] static bool has_instance_parameter_table(std::string const& type);
    [[nodiscard]] static bool has_model_parameter_table(std::string const& type);
    // The table of the type (its alias resolved), or null when it has none; no fallback.
    [[nodiscard]] static parameter_table const*
    find_instance_parameter_table(std::string const& type);
    [[nodiscard]] static parameter_table const* find_model_parameter_table(std::string const& type);
    // The type's instance table (alias resolved); a type without one gets a new empty table,
    // which stays registered.
    [[nodiscard]] static parameter_table& get_instance_parameter_table(std::string const& type);
    // The type's model table (alias resolved), else the "granite::fallback" table, else
    // invalid_device_type naming the type as given.
    [[nodiscard]] static parameter_table& get_model_parameter_table(std::string const& type);

    [[nodiscard]] static bool has_model_preprocessor(std::string const& type);
    // The type's preprocessor, or null.
    [[nodiscard]] static model_preprocessor const* get_model_preprocessor(std::string const& type);

    [[nodiscard]] static bool has_mselect(std::string const& type);
    // The model type's rules, created empty on first request.
    [[nodiscard]] static devices_impl::mselect& get_mselect(std::string const& type);

    [[nodiscard]] static bool has_nonlinear_check(std::string const& type);
    // The type an instance is made as when its type has a nonlinear check (the alternative
    // when the condition holds for the instance scope, else the type itself); null when the
    // type has none. One look-up for has_nonlinear_check and run_nonlinear_check together.
    [[nodiscard]] static std::string const* nonlinear_type_of(std::string const& type,
                                                              granite::scope const& instance);
    // The alternative type when the type's condition holds for the scope(s), else the type
    // itself (also for a type without a check). Exceptions of the condition propagate.
    [[nodiscard]] static std::string const& run_nonlinear_check(std::string const& type,
                                                                granite::scope const& instance);
    [[nodiscard]] static std::string const& run_nonlinear_check(std::string const& type,
                                                                granite::scope const& instance,
                                                                granite::scope const& model);

    [[nodiscard]] static bool has_reducer_device(reducer::et_dev_type kind);
    // The type registered for the kind; invalid_reducer_device_type when none is.
    [[nodiscard]] static std::string const& get_reducer_device(reducer::et_dev_type kind);

    // The types of a group with its member groups resolved; a group met again on its own path
    // is skipped, so a cycle of groups ends. An unknown group gives an empty set.
    [[nodiscard]] static std::set<std::string> expand_device_group(std::string const& group);
    // Every group (those holding only groups included) with its resolved set.
    [[nodiscard]] static group_map expand_device_groups();

    // The type's key factory, else the default one (created when missing).
    [[nodiscard]] static shared_param_key_factory const&
    get_shared_param_key_factory(std::string const& type);
    // The type's set factory, else the default (disabled) one, under the process-wide lock.
    [[nodiscard]] static devices_impl::shared_param_factory_base&
    get_shared_param_factory(std::string const& type);
    // The key the type's key factory makes of the text (a model name) and the scope.
    [[nodiscard]] static std::string get_shared_param_key(std::string const& type,
                                                          std::string const& text,
                                                          granite::scope const& scope);

    // Deletes the factories, groups, preprocessors and shared-parameter factories. The type
    // set, the tables and their aliases, the selection rules, the nonlinear checks and the
    // reducer types stay.
    static void cleanup();
    // What the granite framework plug-in calls from its exit function: cleanup.
    static void shutdown();

    // ---- per circuit ----------------------------------------------------------------------------

    // The circuit's container of the type, created by the type's factory on first use; a type
    // without a factory gets the "granite::fallback" container (not recorded under its own
    // name); null when neither has a factory.
    devices_impl::container_base* find_container(std::string const& type);

    // The set of the key in this circuit's store, with one more user; null when the type
    // shares nothing.
    shared_param* get_shared_param_ptr(std::string const& type, std::string const& key);
    // The same for an expanded device: a full device keys on its model and parameters, a
    // partial one on "no_shared_params". A full-kind record that is no full_device throws
    // std::bad_cast.
    shared_param* get_shared_param_ptr(std::string const& type, expansion::device const& expanded);

    // An extra value as the container takes it: a boost::any is passed on as it is (a copy
    // would clone its held value on the heap for every device), any other value is wrapped.
    template <typename T> static decltype(auto) as_any(T const& value) {
        if constexpr (std::is_same_v<T, boost::any>) {
            return (value);
        } else {
            return boost::any(value);
        }
    }

    // Creates a device of the type: the container (none: null), the shared set, then the
    // container's add_device with the extra values (at most three boost::any).
    template <typename... Extra>
    device* add_device(std::string const& type, id const& device_id,
                       expansion::device const& expanded, granite::status& status,
                       flattened& circuit, Extra const&... extra) {
        static_assert(sizeof...(Extra) <= 3, "a device takes at most three extra values");
        devices_impl::container_base* container = find_container(type);
        if (container == nullptr) {
            return nullptr;
        }
        shared_param* shared = get_shared_param_ptr(type, expanded);
        return container->add_device(device_id, expanded, shared, status, circuit,
                                     as_any(extra)...);
    }

    // Sets the do-not-flush flag of every set the circuit holds now.
    void set_do_not_flush(bool keep);
    // Deletes the sets no device uses any more (unless kept).
    void flush_unused();

    // Compacts every container; the union of their old-to-new device address maps.
    devices_impl::container_base::device_map optimize_devices();
    // Rebuilds the group table from the registered groups and this circuit's containers.
    void update_device_groups();
    // Removes the devices from every container of "granite::all_devices"; nothing before the
    // group table is built. Returns the union of the containers' maps of the devices that
    // moved (old address to new).
    devices_impl::container_base::device_map remove_devices(std::set<id> const& ids);

    // A group's entries, null for a group without one: valid while groups_stamp() stays the
    // same. The stamp changes whenever update_device_groups rebuilds the table, and no two
    // registries share one, so a caller may keep the pointer for a group it walks at every
    // time point instead of hashing its name each time.
    [[nodiscard]] std::vector<group_entry> const* find_group(std::string const& group) const;
    [[nodiscard]] std::uint64_t groups_stamp() const { return groups_stamp_; }

    // Group walks; a type or group without an entry visits nothing.
    void foreach_of(std::string const& type, device_visitor& visitor);
    void foreach_group(std::string const& group, device_visitor& visitor);
    void foreach_group(std::string const& group, device_const_visitor& visitor) const;
    void parallel_foreach_group(std::string const& group, device_visitor& visitor);
    // The same walks over a group's entries as find_group gave them (null visits nothing),
    // for callers that keep the entries of a group they walk at every iteration.
    static void foreach_entries(std::vector<group_entry> const* entries, device_visitor& visitor);
    static void parallel_foreach_entries(std::vector<group_entry> const* entries,
                                         device_visitor& visitor);
    // A serial walk with the caller's visitor; its result afterwards.
    template <typename T>
    T foreach_group_return(std::string const& group, device_visitor_return<T>& visitor) {
        foreach_group(group, static_cast<device_visitor&>(visitor));
        return visitor.result;
    }
    // Parallel walks on reset copies of the visitor (never on the visitor itself), their
    // results folded into a starting value with merge_visitor_return, container by container.
    template <typename T>
    T parallel_foreach_group_return(std::string const& group, device_visitor_return<T>& visitor) {
        return parallel_foreach_entries_return(find_group(group), visitor);
    }
    template <typename T>
    static T parallel_foreach_entries_return(std::vector<group_entry> const* entries,
                                             device_visitor_return<T>& visitor) {
        T total;
        reset_visitor_return(total);
        if (entries == nullptr) {
            return total;
        }
        for (group_entry const& entry : *entries) {
            devices_impl::container_base::visitor_copies copies;
            entry.second->parallel_foreach_return(entry.first, visitor, copies);
            // The copies go with the walk: their results are handed over, not copied.
            for (auto const& copy : copies) {
                merge_visitor_return(
                    total, std::move(static_cast<device_visitor_return<T>&>(*copy).result));
            }
        }
        return total;
    }

    // Adds the registries' and tables' estimate to the report, lets every container add its
    // own, and the shared sets to the member "shared_param".
    void extract_mem_usage(osprey::mem_info& report) const;

    [[nodiscard]] container_map const& get_containers() const { return containers_; }
    [[nodiscard]] group_table const& get_group_table() const { return group_table_; }
    [[nodiscard]] shared_params& get_shared_params() { return shared_params_; }
    [[nodiscard]] shared_params const& get_shared_params() const { return shared_params_; }

private:
    static void register_shared_param_factories(
        std::string const& type, std::unique_ptr<devices_impl::shared_param_factory_base> factory,
        std::unique_ptr<shared_param_key_factory> key_factory);
    // cleanup's part for the two shared-parameter maps, under the process-wide lock.
    static void release_shared_param_factories();
    static std::uint64_t shared_param_factories_mem_usage();
    static std::uint64_t registry_mem_usage();

    static factory_map csFactoryMap;
    static type_set csDeviceTypeSet;
    static group_map csDevicesInGroups;
    static group_map csGroupsInGroups;
    static table_map csInstanceParameterTables;
    static table_map csModelParameterTables;
    static alias_map csInstanceParameterTableAliases;
    static alias_map csModelParameterTableAliases;
    static preprocessor_map csModelPreprocessorMap;
    static mselect_map csMselectMap;
    static nonlinear_map csNonlinearMap;
    static reducer_map csReducerDeviceMap;
    static name_loader csNameLoader;
    static shared_param_factory_map csSharedParamFactoryMap;
    static shared_param_key_factory_map csSharedParamKeyFactoryMap;

    // Declared first so that it is destroyed last, after the devices that use its sets.
    shared_params shared_params_;
    container_map containers_;
    group_table group_table_;
    std::uint64_t groups_stamp_ = 0; // 0: never grouped
};

} // namespace granite::circuit
