/*
 * Decides whether a device passes optional filters on instance name, model name, module name and
 * primitive type. An unset filter lets everything through, and those that are set must all pass.
 */
#include "voltaic/measures/measure_selector.h"

#include "voltaic/devices/device.h"

#include <granite/circuit/flattened/device_info/manifest.h>

namespace voltaic::output {

measure_selector::~measure_selector() = default;
measure_debug_selector::~measure_debug_selector() = default;

void measure_selector::prepare_selector(granite::circuit::flattened const& circuit) const {
    if (instance)
        instance->prepare_selector(circuit);
    if (model)
        model->prepare_selector(circuit);
}

// Tests the instance filter alone, so a name accepted here can still be rejected once its device
// is checked.
bool measure_selector::check(std::string const& name) const {
    return !instance || instance->check(name);
}

bool measure_selector::check(std::string const& name, devices::device const& device) const {
    if (instance && !instance->check(name))
        return false;
    if (model && !model->check(device.real_model_name()))
        return false;
    if (module) {
        // Only kinds described by a hardware-description module carry one.
        static std::string const csPrefix = "HDL: ";
        auto const& text = device.get_device_info_manifest().display_name;
        // Text shorter than the prefix compares unequal and is rejected, so substr below stays in
        // range. For "HDL: amp" the module filter sees "amp".
        if (text.compare(0, csPrefix.size(), csPrefix) != 0)
            return false;
        if (!module->check(text.substr(csPrefix.size())))
            return false;
    }
    return primitive.empty() || primitive == device.get_type_name();
}

std::uint64_t measure_selector::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + primitive.capacity();
    for (auto const* s : {instance.get(), model.get(), module.get()})
        if (s != nullptr)
            bytes += s->get_mem_usage();
    return bytes;
}

} // namespace voltaic::output
