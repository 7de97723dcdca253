// What the collection saves for a name a selector selects: node records (voltage, charge,
// projection), pin and power records, device records, with the variable selector that lists
// the device variables asked for; and the measure scope naming where a measure was declared.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/selector.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace voltaic::output {

// Which variables of a selected device are asked for.
class VOLTAIC_SOLVER_API variable_selector {
public:
    variable_selector() = default;
    variable_selector(variable_selector const&) = default;
    variable_selector& operator=(variable_selector const&) = default;
    virtual ~variable_selector();

    // The object and, per name of the four sets, its reserved length and one pointer.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::set<std::string> parameters;
    std::set<std::string> pin_currents;
    std::set<std::string> noise_voltages;
    std::set<std::string> noise_currents;
    bool all_parameters = false; // what the device's table outputs by default
    bool all_pin_currents = false;
    bool all_noise_voltages = false;
    bool all_noise_currents = false;
    bool power = false;
};

// A node request; owns its selector.
class VOLTAIC_SOLVER_API node_selector {
public:
    static constexpr std::uint32_t csVoltage = 1;
    static constexpr std::uint32_t csCharge = 2;
    static constexpr std::uint32_t csProjection = 4;

    node_selector(selector* s, std::uint32_t what) : select(s), flags(what) {}
    node_selector(node_selector const&) = delete;
    node_selector& operator=(node_selector const&) = delete;
    virtual ~node_selector();

    std::unique_ptr<selector> select;
    std::uint32_t flags = 0;
};

// A hierarchical pin-current request; owns its selector, not the variable selector.
class VOLTAIC_SOLVER_API pin_selector {
public:
    pin_selector(selector* s, variable_selector* v) : select(s), variables(v) {}
    pin_selector(pin_selector const&) = delete;
    pin_selector& operator=(pin_selector const&) = delete;
    virtual ~pin_selector();

    std::unique_ptr<selector> select;
    variable_selector* variables = nullptr;
};

// A hierarchical power request; owns its selector, not the variable selector.
class VOLTAIC_SOLVER_API power_selector {
public:
    power_selector(selector* s, variable_selector* v) : select(s), variables(v) {}
    power_selector(power_selector const&) = delete;
    power_selector& operator=(power_selector const&) = delete;
    virtual ~power_selector();

    std::unique_ptr<selector> select;
    variable_selector* variables = nullptr;
};

// A device request; owns neither (the collection that made them releases them).
class VOLTAIC_SOLVER_API device_selector {
public:
    device_selector(selector* s, variable_selector* v) : select(s), variables(v) {}
    device_selector(device_selector const&) = default;
    device_selector& operator=(device_selector const&) = default;
    virtual ~device_selector();

    selector* select = nullptr;
    variable_selector* variables = nullptr;
};

// Where a measure or assertion was declared.
class VOLTAIC_SOLVER_API measure_scope {
public:
    enum et_type : std::int32_t {
        evTop = 0,
        evSubcircuit = 1,
        evDevice = 2,
        evNet = 3,
    };

    measure_scope(et_type scope_type, std::string scope_name)
        : name(std::move(scope_name)), type(scope_type) {}

    // "<scope>.<measure>" inside a subcircuit, device or net; the measure name at top level.
    [[nodiscard]] std::string build_unique_measure_name(std::string const& measure) const;

    std::string name;
    std::string second;
    et_type type = evTop;
};

} // namespace voltaic::output
