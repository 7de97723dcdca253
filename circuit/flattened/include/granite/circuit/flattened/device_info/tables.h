// What a device type's manifest describes beside its parameter tables: its pins and its output
// variables (real- and complex-valued). The device plug-ins fill these tables while they load
// and the engine and the output code read them; the chained builders that fill them belong to
// the device plug-in support.
#pragma once

#include "granite/circuit/flattened/export.h"

#include <boost/any.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace granite::circuit::device_info {

class manifest;

class GRANITE_CIRCUIT_FLATTENED_API pin {
public:
    pin() = default;
    explicit pin(std::string pin_name) : name(std::move(pin_name)) {}
    pin(pin const&) = default;
    pin& operator=(pin const&) = default;
    virtual ~pin();

    std::string name;
    std::string description;
    // The name the parameter listing gives the pin's node; empty: the pin's name.
    std::string terminal;
    std::uint64_t index = 0; // the position in its table, 0 for the first
};

class GRANITE_CIRCUIT_FLATTENED_API pin_table {
public:
    // Appends a copy indexed by its position; a name present already throws duplicate_pin and
    // the table is unchanged.
    void add_pin(pin const& p);
    // The pin of a name (or of an alias of one); invalid_pin naming it otherwise.
    [[nodiscard]] pin const& get_pin(std::string const& name) const;
    // The pin at a position; invalid_pin with the index otherwise.
    [[nodiscard]] pin const& get_pin(std::uint64_t index) const;
    [[nodiscard]] bool empty() const { return pins.empty(); }

    std::vector<pin> pins;                      // in declaration order
    std::map<std::string, std::uint64_t> index; // pin name to position
    std::map<std::string, std::string> aliases; // another name of a pin
};

// One output variable of a device type.
class GRANITE_CIRCUIT_FLATTENED_API output_parameter {
public:
    // Value types the readers give.
    static constexpr std::uint32_t csReal = 1;
    static constexpr std::uint32_t csComplex = 7;

    output_parameter() = default;
    explicit output_parameter(std::string parameter_name) : name(std::move(parameter_name)) {}
    output_parameter(output_parameter const&) = default;
    output_parameter& operator=(output_parameter const&) = default;
    output_parameter(output_parameter&&) noexcept = default;
    output_parameter& operator=(output_parameter&&) noexcept = default;
    virtual ~output_parameter();

    // The function that reads the value from a device and the solver's results, as the engine
    // defines it (its types live above this library); empty when the variable has none.
    boost::any reader;
    std::string name;
    std::string label; // a second name, optional
    std::string unit;
    std::string description;
    std::uint32_t value_type = 0;
    bool out_with_all = true;   // saved when every output is asked for
    bool out_with_init = false; // saved by default
    bool flicker_noise = false;
};

class GRANITE_CIRCUIT_FLATTENED_API output_parameter_table {
public:
    using parameter_map = std::map<std::string, output_parameter>;

    // The real table (kind 0) or the complex one (kind 1) of a manifest.
    explicit output_parameter_table(std::int32_t table_kind = 0, manifest* owner_manifest = nullptr)
        : kind(table_kind), owner(owner_manifest) {}

    // Another name of an output variable: invalid_parameter when there is no variable of the
    // name, duplicate_parameter_alias when the alias is taken.
    void add_parameter_alias(std::string const& alias, std::string const& name);
    // The power entry; invalid_power while the table has none.
    [[nodiscard]] output_parameter const& get_power() const;
    [[nodiscard]] bool has_power() const { return power_state == 0; }
    [[nodiscard]] bool empty() const {
        return parameters.empty() && pin_currents.empty() && noise_voltages.empty() &&
               noise_currents.empty() && !has_power();
    }

    parameter_map parameters; // output variables
    parameter_map pin_currents;
    parameter_map noise_voltages;
    parameter_map noise_currents;
    output_parameter power{"power"};
    std::int32_t power_state = 1; // nonzero: no power entry
    std::map<std::string, std::string> aliases;
    output_parameter_table const* parent = nullptr; // where look-ups fall through to
    std::int32_t kind = 0;                          // 0 real-valued, 1 complex-valued
    manifest* owner = nullptr;                      // the complex table's manifest
};

} // namespace granite::circuit::device_info
