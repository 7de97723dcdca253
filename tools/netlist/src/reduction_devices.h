// What the netlist tool brings so that the network reducer runs without device plug-ins: a
// resistor and a capacitor that are fallback devices answering the reducer's two questions
// (kind and value), and the reducer settings of the tool's "reduce" option.
#pragma once

#include <granite/circuit/fallback_device/fallback_device.h>
#include <granite/circuit/flattened/reducer/config.h>

namespace granite::circuit::reducer {

// Parallel merging, dangling-node removal and pure RC elimination; no pure-R or pure-C pass,
// no gmin or gmax step, no time-constant elimination; default values, no locks. The fields of
// value_config set other values.
class config_mod : public value_config {
public:
    config_mod() : value_config(value_config::standard()) {}
};

} // namespace granite::circuit::reducer

namespace granite::circuit::devices_impl {

// Registered as "resistor": reducer kind 1, value the instance parameter "r" in ohms.
class test_res : public fallback_device {
public:
    ~test_res() override;
    [[nodiscard]] reducer::et_dev_type get_reducer_device_type() const override;
    // "r" looked up the instance scope's chain; 0 when no scope holds a number for it.
    [[nodiscard]] double get_reducer_rc_val() const override;
};

// Registered as "capacitor": reducer kind 2, value the instance parameter "c" in farads.
class test_cap : public fallback_device {
public:
    ~test_cap() override;
    [[nodiscard]] reducer::et_dev_type get_reducer_device_type() const override;
    [[nodiscard]] double get_reducer_rc_val() const override;
};

// Registers test_res as "resistor" and test_cap as "capacitor", then binds the reducer's
// resistor and capacitor kinds to them. A kind registered already (a device plug-in loaded
// before the tool) throws duplicate_device_type.
void register_reduction_devices();

} // namespace granite::circuit::devices_impl
