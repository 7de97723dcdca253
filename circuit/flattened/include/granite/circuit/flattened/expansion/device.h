// The records of expanded device instances that the circuit expander hands to its listeners.
// The expander builds one record per device event and destroys it when the event returns; a
// listener that keeps a device calls `copy`. Records own every member by value and point into
// neither the hierarchical database nor the expansion state.
//
//   full_device     a device with its resolved instance parameters (the normal case)
//   partial_device  a device expanded without parameter resolution (the netlist checker)
//
// The flattening listener creates the circuit device of `master` from the record and connects
// `pins` (net name, master pin name) in order.
#pragma once

#include "granite/circuit/flattened/export.h"

#include <granite/circuit/hierarchical/pin.h>
#include <granite/language/id.h>
#include <granite/params/scope.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace granite::circuit::hierarchy {
class scale;
}

namespace granite::circuit::expansion {

// An instance's source function (waveform or other function statement).
class GRANITE_CIRCUIT_FLATTENED_API function {
public:
    function() = default;
    function(function const&) = default;
    function& operator=(function const&) = default;
    virtual ~function();

    granite::scope parameters;       // the function's parameters, nodes expanded
    granite::scope model_parameters; // those of the model the "model" parameter names; else empty
    std::string name;                // as written; the engine picks the implementation by it
};

// One level of the instances enclosing a hardware-description device, innermost first.
struct GRANITE_CIRCUIT_FLATTENED_API context {
    std::string instance;          // the level's local instance name (after the last ".")
    std::string master;            // the level's master as written
    std::vector<std::string> nets; // the nets bound to that master's ports, in port order
};

class GRANITE_CIRCUIT_FLATTENED_API device {
public:
    enum et_type : std::int32_t {
        etFullDevice = 0,    // a full_device
        etPartialDevice = 1, // a partial_device
    };

    // Everything empty but name and instparent; language 0, discover_type 1, flags false.
    device(et_type kind, std::string device_name, std::string parent_name);
    device(device const&) = default;
    device& operator=(device const&) = default;
    virtual ~device();

    // A heap copy of the most-derived record, owned by the caller.
    [[nodiscard]] virtual std::unique_ptr<device> copy() const;

    // Bound pins in binding order, each followed by the extra pins tying further master pins
    // to its net: first text the flattened net name, second the master's pin name.
    std::vector<hierarchy::pin> pins;
    // Hardware-description devices: the module's ports after bus expansion, one per bit.
    std::vector<std::string> ports;
    // Hardware-description devices: one entry per enclosing instance level, innermost first.
    std::vector<context> contexts;
    // The mixed-signal supply assignments of the level that made a hardware-description device.
    std::unordered_map<std::string, std::string> high_map;
    std::unordered_map<std::string, std::string> low_map;
    std::unordered_set<std::string> high_set;
    std::unordered_set<std::string> low_set;
    expansion::function function; // meaningful only when has_function is set
    std::string local_name;       // the instance's own name as written
    std::string name;             // the full hierarchical name
    std::string master;           // the registered type the circuit creates the device as
    std::string written_master;   // the master as written on the instance line
    std::string model;            // the model's name; empty: no model
    std::string instparent;       // the enclosing subcircuit instance; empty at the top level
    std::string hdl_file;         // hardware-description devices: the module's source path
    std::string hdl_file_key;     // its database key, "hdlfile(" path ")"
    std::string hdl_module;       // the module's name
    language::et_id language = language::evIdBase; // the dialect the instance came from
    et_type type;
    std::int32_t discover_type = 1; // the kind of the instance's master (expansion::et_type)
    bool has_function = false;
    // When set, a pin is connected only when its net is already a node (never set by the
    // expander; other builders use it).
    bool existing_nets_only = false;
    // Made from a hardware-description module whose mixed-signal wrapper flag is set.
    bool wrapped = false;
};

class GRANITE_CIRCUIT_FLATTENED_API full_device : public device {
public:
    full_device(std::string device_name, std::string parent_name);
    // A copy is its new holder's: its parameters are not disposable. Assignment leaves the
    // target's flag as its holder set it.
    full_device(full_device const& other);
    full_device& operator=(full_device const& other);
    ~full_device() override;

    [[nodiscard]] std::unique_ptr<device> copy() const override;

    // Multiplies every parameter the scale names by its factor and stores it as a plain real,
    // keeping its lock; a resolved expression becomes its scaled value. A named parameter
    // without a numeric value (an unresolved expression, a text) is left as it is, the walk
    // goes on, and its name is appended to `left` when given. Parameters the scale does not
    // name keep their kind, so expressions stay expressions. False when something was left.
    bool scale_parameter(hierarchy::scale const& scale, std::vector<std::string>* left = nullptr);

    // The instance parameters, resolved under the enclosing levels with the scales applied.
    granite::scope parameters;

    // The parameters, writable, when the record's owner discards them once the device event
    // is over (the expander's reused record sets the flag): the event's listener may then
    // move them out instead of copying. Null otherwise. Only a record that is not itself
    // const may have the flag set.
    [[nodiscard]] granite::scope* disposable_parameters() const {
        return parameters_disposable ? const_cast<granite::scope*>(&parameters) : nullptr;
    }
    bool parameters_disposable = false;
};

class GRANITE_CIRCUIT_FLATTENED_API partial_device : public device {
public:
    partial_device(std::string device_name, std::string parent_name);
    partial_device(partial_device const&) = default;
    partial_device& operator=(partial_device const&) = default;
    ~partial_device() override;

    [[nodiscard]] std::unique_ptr<device> copy() const override;

    std::string instance;         // the instance's local name; the constructor sets the name
    std::string master_name;      // the database name of the discovered master; "" built-in
    std::int32_t master_kind = 0; // that master's kind (expansion::et_type)
};

} // namespace granite::circuit::expansion
