// An instance written in a subcircuit body or a conditional branch: its connections, its
// parameters, the master it names and what kind of master it declared.
#pragma once

#include "granite/circuit/hierarchical/export.h"
#include "granite/circuit/hierarchical/function.h"
#include "granite/circuit/hierarchical/object.h"
#include "granite/circuit/hierarchical/pin.h"

#include <granite/params/scope.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace granite::circuit::hierarchy {

class GRANITE_CIRCUIT_HIERARCHICAL_API instance : public object {
public:
    // The master kind a statement declares ("model", "hdl", "device", or none).
    enum et_type : std::int32_t {
        evTypeUnspecified = 0,
        evTypeModel = 1,
        evTypeHdl = 2,
        evTypeDevice = 3,
    };

    // Bits of flags: bits 0 to 2 the declared kind, one-hot; bit 3 the master given by alias.
    static constexpr std::uint32_t csFlagDevice = 0x1;
    static constexpr std::uint32_t csFlagHdl = 0x2;
    static constexpr std::uint32_t csFlagModel = 0x4;
    static constexpr std::uint32_t csFlagAlias = 0x8;
    static constexpr std::uint32_t csKindMask = csFlagDevice | csFlagHdl | csFlagModel;

    instance() = default;
    // The flags become exactly the bit of the kind.
    instance(std::string const& instance_name, et_type const& kind);
    // Default construction, then clone.
    instance(instance const& other);
    instance& operator=(instance const& other);
    ~instance() override;

    // Sets the kind bits to those of kind; bit 3 and higher stay. Values outside the
    // enumeration change nothing.
    void set_instance_type(et_type kind);
    // Empties the pins, deletes the special function, clears the location. Parameters, name,
    // master and flags stay.
    void clear();
    // Takes pins, parameters, name, master, flags, a deep copy of the special function (the
    // one held before is released), then the object part.
    void clone(instance const& other);

    std::vector<pin> pins;     // the connections, in netlist order
    granite::scope parameters; // the instance's parameter values
    std::string name;
    std::string master; // the master's name (or its alias when bit 3 is set)
    std::uint32_t flags = 0;
    std::unique_ptr<function> special_function; // owned
};

} // namespace granite::circuit::hierarchy
