// The pin list of one instance's master, built for one binding: required and optional pins
// in declaration order, the pins of a mixed-signal wrapper, and aliases that find a pin by the
// lower-case form of its name.
#pragma once

#include "granite/circuit/expander/export.h"

#include <granite/circuit/hierarchical/pin.h>
#include <granite/util/alias_map.h>

#include <vector>

namespace granite::circuit::expansion {

class GRANITE_CIRCUIT_EXPANDER_API master_pins {
public:
    master_pins() = default;
    master_pins(master_pins const&) = default;
    master_pins& operator=(master_pins const&) = default;
    virtual ~master_pins();

    // Appends the pin; a name with capitals also gets its lower-case form as an alias.
    void add_master_pin(hierarchy::pin const& p);
    void add_master_opt_pin(hierarchy::pin const& p);
    // The required pins become the list (aliases made anew); optional pins stay.
    void set_master_pins(std::vector<hierarchy::pin> const& list);

    std::vector<hierarchy::pin> pins;
    std::vector<hierarchy::pin> opt_pins;
    std::vector<hierarchy::pin> wrapper_pins;
    granite::alias_map aliases; // lower-case form -> declared name
    bool wrapped = false;
    // Optional pins the instance leaves out stay out instead of being bound to ground.
    bool optional_open = false;
    // The master's ports could not be expanded (a bus too wide): the instance is skipped.
    bool unusable = false;

private:
    void add_alias(hierarchy::pin const& p);
};

} // namespace granite::circuit::expansion
