// Chained declaration of a device type's pins and output variables, as a device plug-in writes
// them while it loads:
//
//   pin_table_easy_init pins(manifest.pins);
//   pins("p").finish_pin();
//
//   output_parameter_table_easy_init vars(manifest.real_outputs,
//                                         output_parameter_table_easy_init::evVariable);
//   vars("r");
//   vars.pending().unit = "ohms";           // fields of the pending entry are set directly
//   vars("g").finish_parameter();
//
// Naming a new entry first finishes the pending one (a copy goes into the table). Neither
// builder finishes from its destructor: the caller finishes the last entry, so a faulty
// declaration throws out of the registration routine (duplicate_pin, duplicate_parameter,
// duplicate_pin_current, invalid_parameter_alias, ...). A failed finish keeps the entry
// pending.
#pragma once

#include "granite/circuit/flattened/device_info/tables.h"
#include "granite/circuit/flattened/export.h"

#include <cstdint>
#include <memory>
#include <string>

namespace granite::circuit::device_info {

class GRANITE_CIRCUIT_FLATTENED_API pin_table_easy_init {
public:
    explicit pin_table_easy_init(pin_table& table) : table_(&table) {}
    pin_table_easy_init(pin_table_easy_init const&) = delete;
    pin_table_easy_init& operator=(pin_table_easy_init const&) = delete;
    ~pin_table_easy_init();

    // Finishes the pending pin and starts a new one of that name.
    pin_table_easy_init& operator()(std::string const& name);
    // Adds the pending pin (nothing when none is pending).
    pin_table_easy_init& finish_pin();
    // The pending pin; invalid_pin without one.
    pin& pending();

private:
    std::unique_ptr<pin> pending_;
    pin_table* table_;
};

class GRANITE_CIRCUIT_FLATTENED_API output_parameter_table_easy_init {
public:
    // Where finished entries go.
    enum et_variable_type : std::int32_t {
        evPinCurrent = 0,
        evVariable = 1,
        evNoiseVoltage = 2,
        evNoiseCurrent = 3,
        evPower = 4, // the table's power entry; the builder starts it at once, named "power"
    };

    output_parameter_table_easy_init(output_parameter_table& table, et_variable_type type);
    output_parameter_table_easy_init(output_parameter_table_easy_init const&) = delete;
    output_parameter_table_easy_init& operator=(output_parameter_table_easy_init const&) = delete;
    ~output_parameter_table_easy_init();

    // Finishes the pending entry and starts a new one with the defaults.
    output_parameter_table_easy_init& operator()(std::string const& name);
    // Finishes the pending entry, then makes alias a second name of the variable `name`;
    // only a builder of output variables may.
    output_parameter_table_easy_init& alias(std::string const& alias_name, std::string const& name);
    // Adds the pending entry to the map of the builder's type (nothing when none is pending).
    output_parameter_table_easy_init& finish_parameter();
    // The pending entry; invalid_parameter without one.
    output_parameter& pending();

private:
    std::unique_ptr<output_parameter> pending_;
    output_parameter_table& table_;
    et_variable_type type_;
};

} // namespace granite::circuit::device_info
