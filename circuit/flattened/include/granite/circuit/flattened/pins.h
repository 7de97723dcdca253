// The hierarchical pins of a flattened circuit (kind-7 ids) and the links between pins of
// nested subcircuit instances, each from the first named pin to the second. A pin name is an
// instance path and a name joined by ",".
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id_forest.h"

#include <string>

namespace granite::circuit {

namespace names_impl {
class map;
}

class GRANITE_CIRCUIT_FLATTENED_API pins : public id_forest {
public:
    // Links the first pin to the second (see id_forest::add_link).
    void add_pin(id const& first, id const& second) { add_link(first, second); }
    // The same for two pin names, which become ids of the map (a kind-7 map of the circuit's
    // names); the map must outlive the pins.
    void add_pin(names_impl::map& pin_names, std::string const& first, std::string const& second);
    // Removes the pin (see id_forest::remove); an unknown id is ignored.
    void remove_pin(id const& pin) { remove(pin); }
};

} // namespace granite::circuit
