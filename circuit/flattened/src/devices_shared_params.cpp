// The shared-parameter part of the device registry.
#include "granite/circuit/flattened/devices.h"

#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/expansion/device.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <typeinfo>

namespace granite::circuit {

namespace {

// Guards the look-up, registration and release of set factories.
std::mutex fsSharedParamFactoryMapMutex;

// Raised by every registration and release of set factories (under the lock): an answer
// remembered under an older count is stale. Starts at 1, so no remembered answer matches
// before the first look-up.
std::atomic<std::uint64_t> fsSharedParamFactoryGeneration{1};

// The last kind a thread found to share nothing (devices come kind after kind): its two
// factory look-ups, one under the lock, are skipped while no factory is registered or
// released.
struct no_sets_answer {
    std::uint64_t generation = 0;
    std::string type;
};
thread_local no_sets_answer tlLastNoSets;

std::unique_ptr<devices_impl::shared_param_factory_base> make_default_factory() {
    return std::make_unique<devices_impl::shared_param_factory<shared_param>>(true);
}

// The default entries exist from the start, so that no look-up has to create one while
// devices take their sets from several threads (only after a cleanup are they made again).
devices::shared_param_factory_map make_factory_map() {
    devices::shared_param_factory_map map;
    map.emplace("granite::default", make_default_factory());
    return map;
}

devices::shared_param_key_factory_map make_key_factory_map() {
    devices::shared_param_key_factory_map map;
    map.emplace("granite::default", std::make_unique<shared_param_key_factory>());
    return map;
}

} // namespace

std::string const devices::csDefaultType = "granite::default";
std::string const devices::csNoSharedParams = "no_shared_params";

devices::shared_param_factory_map devices::csSharedParamFactoryMap = make_factory_map();
devices::shared_param_key_factory_map devices::csSharedParamKeyFactoryMap = make_key_factory_map();

devices::devices() = default;

devices::~devices() = default;

void devices::register_shared_param_factories(
    std::string const& type, std::unique_ptr<devices_impl::shared_param_factory_base> factory,
    std::unique_ptr<shared_param_key_factory> key_factory) {
    std::lock_guard<std::mutex> const hold(fsSharedParamFactoryMapMutex);
    if (csSharedParamFactoryMap.count(type) != 0 || csSharedParamKeyFactoryMap.count(type) != 0) {
        throw duplicate_device_type(type);
    }
    csSharedParamFactoryMap.emplace(type, std::move(factory));
    csSharedParamKeyFactoryMap.emplace(type, std::move(key_factory));
    fsSharedParamFactoryGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void devices::release_shared_param_factories() {
    std::lock_guard<std::mutex> const hold(fsSharedParamFactoryMapMutex);
    csSharedParamFactoryMap.clear();
    csSharedParamKeyFactoryMap.clear();
    fsSharedParamFactoryGeneration.fetch_add(1, std::memory_order_acq_rel);
}

std::uint64_t devices::shared_param_factories_mem_usage() {
    std::lock_guard<std::mutex> const hold(fsSharedParamFactoryMapMutex);
    std::uint64_t bytes = 0;
    for (auto const& [type, factory] : csSharedParamFactoryMap) {
        bytes += type.capacity() + 32 + sizeof(*factory);
    }
    for (auto const& [type, factory] : csSharedParamKeyFactoryMap) {
        bytes += type.capacity() + 32 + sizeof(*factory);
        for (std::string const& name : factory->get_optional_names()) {
            bytes += name.capacity() + 32;
        }
        for (std::string const& name : factory->get_required_names()) {
            bytes += name.capacity() + 32;
        }
    }
    return bytes;
}

shared_param_key_factory const& devices::get_shared_param_key_factory(std::string const& type) {
    auto found = csSharedParamKeyFactoryMap.find(type);
    if (found == csSharedParamKeyFactoryMap.end()) {
        found = csSharedParamKeyFactoryMap.find(csDefaultType);
        if (found == csSharedParamKeyFactoryMap.end()) {
            found = csSharedParamKeyFactoryMap
                        .emplace(csDefaultType, std::make_unique<shared_param_key_factory>())
                        .first;
        }
    }
    return *found->second;
}

devices_impl::shared_param_factory_base&
devices::get_shared_param_factory(std::string const& type) {
    std::lock_guard<std::mutex> const hold(fsSharedParamFactoryMapMutex);
    auto found = csSharedParamFactoryMap.find(type);
    if (found == csSharedParamFactoryMap.end()) {
        found = csSharedParamFactoryMap.find(csDefaultType);
        if (found == csSharedParamFactoryMap.end()) {
            found = csSharedParamFactoryMap.emplace(csDefaultType, make_default_factory()).first;
        }
    }
    return *found->second;
}

std::string devices::get_shared_param_key(std::string const& type, std::string const& text,
                                          granite::scope const& scope) {
    return get_shared_param_key_factory(type).generate_key(type, text, scope);
}

shared_param* devices::get_shared_param_ptr(std::string const& type, std::string const& key) {
    return get_shared_param_factory(type).create_shared_param(shared_params_, key);
}

shared_param* devices::get_shared_param_ptr(std::string const& type,
                                            expansion::device const& expanded) {
    if (expanded.type != expansion::device::etFullDevice) {
        return get_shared_param_ptr(type, csNoSharedParams);
    }
    // The expander's records are full_device itself: its type check costs far less than the
    // cast's walk of the class tree, which still settles every other record.
    auto const& full = typeid(expanded) == typeid(expansion::full_device)
                           ? static_cast<expansion::full_device const&>(expanded)
                           : dynamic_cast<expansion::full_device const&>(expanded);
    // Most kinds share nothing: their key, made per device, would be thrown away. A key
    // factory with names reads the scope, which may throw; that one is still asked.
    std::uint64_t const generation = fsSharedParamFactoryGeneration.load(std::memory_order_acquire);
    if (tlLastNoSets.generation == generation && tlLastNoSets.type == type) {
        return nullptr;
    }
    devices_impl::shared_param_factory_base& factory = get_shared_param_factory(type);
    if (factory.shares_nothing()) {
        shared_param_key_factory const& keys = get_shared_param_key_factory(type);
        if (keys.get_optional_names().empty() && keys.get_required_names().empty()) {
            tlLastNoSets.generation = generation;
            tlLastNoSets.type = type;
            return nullptr;
        }
    }
    return factory.create_shared_param(shared_params_,
                                       get_shared_param_key(type, full.model, full.parameters));
}

void devices::set_do_not_flush(bool keep) {
    for (auto const& entry : shared_params_.get_sets()) {
        entry.second->set_do_not_flush(keep);
    }
}

void devices::flush_unused() {
    shared_params_.flush_unused();
}

} // namespace granite::circuit
