// Set-up of a single device outside any circuit, for the device-model check harness: the
// model and instance values from bare scopes, then the device model's own node sizing.
#include "voltaic/devices/device.h"

#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter.h>
#include <granite/circuit/flattened/parameter_table.h>

#include <iostream>

namespace voltaic::devices {

void device::unittest_init(granite::scope const& scope, granite::circuit::model const* model) {
    if (model != nullptr) {
        // The harness hands its own card; the device only reads through the pointer.
        set_model_card(const_cast<granite::circuit::model*>(model));
        if (model->get_polarity() == granite::circuit::model::evPType) {
            flags &= ~static_cast<std::uint32_t>(evNPolarity);
            std::cout << "set device type = P\n";
        } else {
            flags |= evNPolarity;
            std::cout << "set device type = N\n";
        }
    }
    instance_scope() = scope;
    static_cast<void>(set_instance_parameters());
    allocate_nodes();
}

void device::unittest_set_scope(granite::scope const& scope) {
    set_scope(scope);
}

bool device::unittest_set_parameters(std::string const& name, double value) {
    granite::circuit::parameter_table const* table = get_parameter_table();
    if (table == nullptr || table->get_parameters().count(name) == 0) {
        std::cout << "Invalid parameter " << name << std::endl;
        return false;
    }
    granite::circuit::parameter const& p = table->get_parameters().at(name);
    switch (p.get_type()) {
    case granite::circuit::parameter::evReal:
        set_value(p.id, value, true);
        return true;
    case granite::circuit::parameter::evInteger:
        return set_integer_from_real(p, value);
    default:
        std::cout << "Invalid parameter type for " << name << std::endl;
        return false;
    }
}

void device::unittest_set_nodes(std::uint64_t slot, std::uint64_t index) {
    while (pin_nodes.size() <= slot + 1) {
        pin_nodes.push_back(nullptr);
    }
    while (node_indices.size() <= slot + 1) {
        node_indices.push_back(0);
    }
    node_indices.set(slot, index);
}

} // namespace voltaic::devices
