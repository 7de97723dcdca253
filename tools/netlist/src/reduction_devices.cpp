#include "reduction_devices.h"

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/params/scope.h>

#include <string>

namespace granite::circuit::devices_impl {

namespace {

// The reducer asks every device while it builds its network: a value it cannot read as a
// number (a text) counts as none rather than end the run.
double value_of(granite::scope const& scope, std::string const& name) {
    if (scope.is_string(name)) {
        return 0.0;
    }
    return scope.get_double(name);
}

} // namespace

test_res::~test_res() = default;

reducer::et_dev_type test_res::get_reducer_device_type() const {
    return reducer::evResistor;
}

double test_res::get_reducer_rc_val() const {
    return value_of(get_instance_scope(), "r");
}

test_cap::~test_cap() = default;

reducer::et_dev_type test_cap::get_reducer_device_type() const {
    return reducer::evCapacitor;
}

double test_cap::get_reducer_rc_val() const {
    return value_of(get_instance_scope(), "c");
}

void register_reduction_devices() {
    devices::register_device<test_res>("resistor");
    devices::register_device<test_cap>("capacitor");
    devices::register_reducer_device(reducer::evResistor, "resistor");
    devices::register_reducer_device(reducer::evCapacitor, "capacitor");
}

} // namespace granite::circuit::devices_impl
