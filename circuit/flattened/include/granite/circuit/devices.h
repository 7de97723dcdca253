// The device registry of the flattened circuit library: what device plug-ins register while
// they load, and, per circuit, what the circuit's devices share.
//
// Shared parameter sets. A plug-in whose devices share derived values registers its set and
// key classes once:
//
//   devices::register_shared_param<mos_key_factory, mos_shared>("mos1");
//
// and every new device of that kind takes its set from the circuit's store:
//
//   std::string key = devices::get_shared_param_key("mos1", model_name, instance_scope);
//   shared_param* set = circuit_devices.get_shared_param_ptr("mos1", key);   // null: none
//
// A kind that registered nothing gets the defaults: a key of type and model name, and a
// factory that shares nothing (null sets). The factories are looked up under a process-wide
// lock; the key factories without one, relying on registration being over before circuits
// are built.
//
// TODO(issue 17): device kinds, groups, containers, tables and the other registries.
#pragma once

#include "granite/circuit/devices_impl/shared_param_factory.h"
#include "granite/circuit/shared_param.h"
#include "granite/circuit/shared_param_key_factory.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace granite {
class scope;
}

namespace granite::circuit {

class devices {
public:
    using shared_param_factory_map =
        std::unordered_map<std::string, std::unique_ptr<devices_impl::shared_param_factory_base>>;
    using shared_param_key_factory_map =
        std::unordered_map<std::string, std::unique_ptr<shared_param_key_factory>>;

    // The key of the default factories.
    static std::string const csDefaultType;
    // The shared-parameter key of partial devices (devices without a model).
    static std::string const csNoSharedParams;

    devices();
    devices(devices const&) = delete;
    devices& operator=(devices const&) = delete;
    ~devices();

    // Registers, under the type, an enabled factory of SharedParam sets and a KeyFactory. A
    // type that has either already throws duplicate_device_type and nothing changes.
    template <typename KeyFactory, typename SharedParam>
    static void register_shared_param(std::string const& type)
    {
        register_shared_param_factories(
            type, std::make_unique<devices_impl::shared_param_factory<SharedParam>>(false),
            std::make_unique<KeyFactory>());
    }
    // The type's key factory, else the default one.
    [[nodiscard]] static shared_param_key_factory const&
    get_shared_param_key_factory(std::string const& type);
    // The type's set factory, else the default (disabled) one.
    [[nodiscard]] static devices_impl::shared_param_factory_base&
    get_shared_param_factory(std::string const& type);
    // The key the type's key factory makes of the text (a model name) and the scope.
    [[nodiscard]] static std::string get_shared_param_key(std::string const& type,
                                                          std::string const& text,
                                                          granite::scope const& scope);

    // The set of the key in this circuit's store, with one more user; null when the type
    // shares nothing.
    shared_param* get_shared_param_ptr(std::string const& type, std::string const& key);
    // Deletes the sets no device uses any more (unless kept).
    void flush_unused();
    [[nodiscard]] shared_params& get_shared_params() { return shared_params_; }
    [[nodiscard]] shared_params const& get_shared_params() const { return shared_params_; }

private:
    static void register_shared_param_factories(
        std::string const& type, std::unique_ptr<devices_impl::shared_param_factory_base> factory,
        std::unique_ptr<shared_param_key_factory> key_factory);

    static shared_param_factory_map csSharedParamFactoryMap;
    static shared_param_key_factory_map csSharedParamKeyFactoryMap;

    shared_params shared_params_;
};

} // namespace granite::circuit
