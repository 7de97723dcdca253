#include "granite/circuit/flattened/expansion/device.h"
#include "granite/circuit/flattened/expansion/event_source.h"
#include "granite/circuit/flattened/expansion/hdl_file.h"
#include "granite/circuit/flattened/expansion/model.h"
#include "granite/circuit/flattened/expansion/records.h"

#include "scale_scope.h"

namespace granite::circuit::expansion {

event_source::~event_source() = default;

hdl_file::~hdl_file() = default;

function::~function() = default;

device::device(et_type kind, std::string device_name, std::string parent_name)
    : name(std::move(device_name)), instparent(std::move(parent_name)), type(kind) {}

device::~device() = default;

std::unique_ptr<device> device::copy() const {
    return std::make_unique<device>(*this);
}

full_device::full_device(std::string device_name, std::string parent_name)
    : device(etFullDevice, std::move(device_name), std::move(parent_name)) {}

full_device::full_device(full_device const& other) : device(other), parameters(other.parameters) {}

full_device& full_device::operator=(full_device const& other) {
    if (this != &other) {
        device::operator=(other);
        parameters = other.parameters; // the flag is the holder's: it stays
    }
    return *this;
}

full_device::~full_device() = default;

std::unique_ptr<device> full_device::copy() const {
    return std::make_unique<full_device>(*this);
}

bool full_device::scale_parameter(hierarchy::scale const& scale, std::vector<std::string>* left) {
    return scale_scope(parameters, scale, left);
}

partial_device::partial_device(std::string device_name, std::string parent_name)
    : device(etPartialDevice, device_name, std::move(parent_name)), instance(device_name) {}

partial_device::~partial_device() = default;

std::unique_ptr<device> partial_device::copy() const {
    return std::make_unique<partial_device>(*this);
}

model::model(std::string model_name) : name(std::move(model_name)) {}

model::~model() = default;

bool model::scale_parameter(hierarchy::scale const& scale, std::vector<std::string>* left) {
    return scale_scope(parameters, scale, left);
}

subcircuit::subcircuit(subcircuit const& other)
    : parameters(other.parameters), name(other.name), instparent(other.instparent),
      master(other.master), pins(other.pins) {}

subcircuit& subcircuit::operator=(subcircuit const& other) {
    if (this != &other) {
        parameters = other.parameters; // the flag is the holder's: it stays
        name = other.name;
        instparent = other.instparent;
        master = other.master;
        pins = other.pins;
    }
    return *this;
}

subcircuit::~subcircuit() = default;

} // namespace granite::circuit::expansion
