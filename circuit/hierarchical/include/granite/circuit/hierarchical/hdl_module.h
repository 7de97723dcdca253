// A hardware-description module (Verilog-A, Verilog-AMS, Verilog; also a Verilog-AMS connect
// module) as the netlist sees it: its ports with their directions, disciplines and bus
// ranges, and its parameter declarations. An instance turns it into one pin per port bit:
//
//   std::vector<hierarchy::pin> pins = module.pin_list;
//   module.expand_pins(pins, instance_scope);   // d[3:0] becomes d[3], d[2], d[1], d[0]
#pragma once

#include "granite/circuit/hierarchical/export.h"
#include "granite/circuit/hierarchical/pin.h"

#include <granite/params/expression.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace granite {
class scope;
}

namespace granite::circuit::hierarchy {

// One port of a module.
class GRANITE_CIRCUIT_HIERARCHICAL_API hdl_pin {
public:
    enum et_direction : std::int32_t {
        evInput = 0,
        evOutput = 1,
        evInout = 2,
    };

    hdl_pin();
    explicit hdl_pin(std::string pin_name);
    hdl_pin(hdl_pin const&) = default;
    hdl_pin& operator=(hdl_pin const&) = default;
    ~hdl_pin();

    // The bound evaluated with every name it uses taken from the scope chain (0 for a name
    // none defines), truncated toward zero; 0 when it gives no number.
    [[nodiscard]] std::int64_t get_bus_left(granite::scope const& parameters) const;
    [[nodiscard]] std::int64_t get_bus_right(granite::scope const& parameters) const;

    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::string name;
    std::string discipline;
    std::string domain = "continuous";
    std::int32_t direction = evInout;
    std::int32_t bus = 0; // 1 when declared with a range
    // The range's bounds, unevaluated; the bound names' values are set into them when read.
    mutable granite::expression bus_left;
    mutable granite::expression bus_right;
};

// One parameter declaration of a module.
class GRANITE_CIRCUIT_HIERARCHICAL_API hdl_parameter {
public:
    // The default value: the token after "=" for a scalar, the braced elements for an array.
    std::vector<std::string> values;
    std::string name;
    std::string type;        // "", "signed", "real", "integer", "string", "time", "realtime"
    std::int32_t ranged = 0; // 1 when declared with a range [a:b]
    std::int64_t first_bound = 0;
    std::int64_t second_bound = 0;
};

class GRANITE_CIRCUIT_HIERARCHICAL_API hdl_module {
public:
    // The widest bus an instance may expand (bits).
    static constexpr std::int64_t csMaxBusWidth = 1000000;

    hdl_module() = default;
    explicit hdl_module(std::string module_name) : name(std::move(module_name)) {}
    // Default construction, then clone.
    hdl_module(hdl_module const& other);
    hdl_module& operator=(hdl_module const& other);
    virtual ~hdl_module();

    // Empties ports, parameters, both pin lists, name, key and file; digital false. The file
    // key stays.
    void clear();
    // Every field of other.
    void clone(hdl_module const& other);
    // Ports, parameters, pin lists, name, file and digital; key and file key stay.
    void copy_data(hdl_module const& other);

    // Appends the port to both pin lists and returns its record (made when new; a second call
    // appends again and returns the same record).
    hdl_pin& add_pin(std::string const& port);
    // invalid_hdl_pin when the module has no such port.
    [[nodiscard]] hdl_pin& get_pin(std::string const& port);
    [[nodiscard]] hdl_pin const& get_pin(std::string const& port) const;

    // Replaces, in place, every bus port of pins by its bits in the order of its range, the
    // bounds evaluated in a copy of parameters completed by the module's scalar defaults
    // (also a lower-case spelling of a name). A bus wider than csMaxBusWidth throws
    // std::length_error naming module and port; pins is unchanged then.
    void expand_pins(std::vector<pin>& pins, granite::scope const& parameters) const;
    // Replaces the first pin whose node is port by the replacement pins; nothing when none is.
    void replace_pin_with(std::vector<pin>& pins, std::string const& port,
                          std::vector<pin> const& replacement) const;

    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::map<std::string, hdl_pin> pins;             // the ports, by name
    std::map<std::string, hdl_parameter> parameters; // by parameter name
    std::vector<pin> pin_list;                       // one pin per port in declaration order
    std::vector<pin> wrapper_pin_list;               // the same entries, for mixed-signal wrappers
    std::string name;
    std::string key;      // the registry key, e.g. hdlvamodule(amp)
    std::string file;     // the source file's path as the netlist gave it
    std::string file_key; // "hdlfile(" escaped path ")"
    bool digital = false; // from a digital-language file
};

} // namespace granite::circuit::hierarchy
