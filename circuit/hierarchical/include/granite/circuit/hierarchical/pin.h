// One connection of an instance (the net, and the master's pin name when connected by name)
// or one formal pin of a subcircuit (the pin name, second text empty).
#pragma once

#include "granite/circuit/hierarchical/export.h"

#include <string>
#include <utility>

namespace granite::circuit::hierarchy {

class GRANITE_CIRCUIT_HIERARCHICAL_API pin {
public:
    pin() = default;
    // Texts copied straight into place (a pin read from a statement), or taken.
    pin(std::string const& node_name, std::string const& pin_name)
        : node(node_name), name(pin_name) {}
    pin(std::string&& node_name, std::string&& pin_name)
        : node(std::move(node_name)), name(std::move(pin_name)) {}
    pin(pin const&) = default;
    pin(pin&&) noexcept = default;
    pin& operator=(pin const&) = default;
    pin& operator=(pin&&) noexcept = default;
    virtual ~pin();

    [[nodiscard]] bool operator==(pin const& other) const {
        return node == other.node && name == other.name;
    }

    std::string node; // the connected net, or the formal pin name of a subcircuit
    std::string name; // the master's pin name for a connection by name; "" by position
};

} // namespace granite::circuit::hierarchy
