// The shared-parameter part of the device registry.
#include "granite/circuit/devices.h"

#include "granite/circuit/exceptions.h"

#include <mutex>

namespace granite::circuit {

namespace {

// Guards the look-up and registration of set factories.
std::mutex fsSharedParamFactoryMapMutex;

// The default entries exist from the start, so that no look-up ever has to create one while
// devices take their sets from several threads.
devices::shared_param_factory_map make_factory_map()
{
    devices::shared_param_factory_map map;
    map.emplace("granite::default",
                std::make_unique<devices_impl::shared_param_factory<shared_param>>(true));
    return map;
}

devices::shared_param_key_factory_map make_key_factory_map()
{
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
    std::unique_ptr<shared_param_key_factory> key_factory)
{
    std::lock_guard<std::mutex> const hold(fsSharedParamFactoryMapMutex);
    if (csSharedParamFactoryMap.count(type) != 0 || csSharedParamKeyFactoryMap.count(type) != 0) {
        throw duplicate_device_type(type);
    }
    csSharedParamFactoryMap.emplace(type, std::move(factory));
    csSharedParamKeyFactoryMap.emplace(type, std::move(key_factory));
}

shared_param_key_factory const& devices::get_shared_param_key_factory(std::string const& type)
{
    auto const found = csSharedParamKeyFactoryMap.find(type);
    return found != csSharedParamKeyFactoryMap.end()
               ? *found->second
               : *csSharedParamKeyFactoryMap.at("granite::default");
}

devices_impl::shared_param_factory_base& devices::get_shared_param_factory(std::string const& type)
{
    std::lock_guard<std::mutex> const hold(fsSharedParamFactoryMapMutex);
    auto const found = csSharedParamFactoryMap.find(type);
    return found != csSharedParamFactoryMap.end() ? *found->second
                                                  : *csSharedParamFactoryMap.at("granite::default");
}

std::string devices::get_shared_param_key(std::string const& type, std::string const& text,
                                          granite::scope const& scope)
{
    return get_shared_param_key_factory(type).generate_key(type, text, scope);
}

shared_param* devices::get_shared_param_ptr(std::string const& type, std::string const& key)
{
    return get_shared_param_factory(type).create_shared_param(shared_params_, key);
}

void devices::flush_unused()
{
    shared_params_.flush_unused();
}

} // namespace granite::circuit
