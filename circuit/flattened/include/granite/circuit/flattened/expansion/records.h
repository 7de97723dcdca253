// The smaller records of an expansion: subcircuit instances, net aliases, hierarchical pins and
// the too-small-device rules. Plain values owning their members.
#pragma once

#include "granite/circuit/flattened/export.h"

#include <granite/circuit/hierarchical/pin.h>
#include <granite/params/scope.h>

#include <string>
#include <vector>

namespace granite::circuit::expansion {

// An expanded subcircuit instance.
class GRANITE_CIRCUIT_FLATTENED_API subcircuit {
public:
    subcircuit() = default;
    // A copy is its new holder's: its parameters are not disposable. Assignment leaves the
    // target's flag as its holder set it.
    subcircuit(subcircuit const& other);
    subcircuit& operator=(subcircuit const& other);
    virtual ~subcircuit();

    // The parameters, writable, when the record's owner discards them once the subcircuit
    // event is over (the expander's record of one level sets the flag): the event's listener
    // may then move them out instead of copying. Null otherwise. Only a record that is not
    // itself const may have the flag set.
    [[nodiscard]] granite::scope* disposable_parameters() const {
        return parameters_disposable ? const_cast<granite::scope*>(&parameters) : nullptr;
    }

    granite::scope parameters; // the instance's resolved subcircuit parameters
    std::string name;          // the full hierarchical name
    std::string instparent;    // the enclosing instance
    std::string master;        // the subcircuit's name
    // One per port binding of the body: the outer net and the port name.
    std::vector<hierarchy::pin> pins;
    bool parameters_disposable = false;
};

// A net local to a subcircuit body joined to the net of the enclosing level.
class GRANITE_CIRCUIT_FLATTENED_API net {
public:
    net() = default;
    net(std::string net_name, std::string outer)
        : name(std::move(net_name)), outer_net(std::move(outer)) {}

    std::string name;      // the expanded hierarchical name
    std::string outer_net; // the net it stands for
};

// One hierarchical pin connection: "instance,net" of the enclosing level and
// "instance,pin" of the instance it meets. Only the one comma is added; the names stay as
// they are, separators included.
class GRANITE_CIRCUIT_FLATTENED_API hier_pin {
public:
    hier_pin(std::string const& upper_instance, std::string const& upper_net,
             std::string const& lower_instance, std::string const& lower_pin)
        : upper(upper_instance + "," + upper_net), lower(lower_instance + "," + lower_pin) {}

    std::string upper;
    std::string lower;
};

// A too-small-device rule: a device whose instance parameter lies below the limit is dropped.
class GRANITE_CIRCUIT_FLATTENED_API suppress {
public:
    suppress() = default;
    suppress(std::string parameter_name, double limit_value)
        : parameter(std::move(parameter_name)), limit(limit_value) {}

    std::string parameter;
    double limit = 0.0;
};

} // namespace granite::circuit::expansion
