// Force devices: a master name that takes over every instance passing all its conditions,
// with pins tied to the nets of other pins. Nothing in this system creates conditions; the
// expander keeps an empty table unless an embedding program fills it.
#pragma once

#include "granite/circuit/expander/export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace granite::circuit::hierarchy {
class instance;
}

namespace granite::circuit::expansion {

// One condition an instance must pass.
class GRANITE_CIRCUIT_EXPANDER_API match {
public:
    match() = default;
    match(match const&) = default;
    match& operator=(match const&) = default;
    virtual ~match();

    [[nodiscard]] virtual bool is_match(hierarchy::instance const& inst) const = 0;
    // A new copy, owned by the caller.
    [[nodiscard]] virtual std::unique_ptr<match> clone() const = 0;
    [[nodiscard]] virtual std::uint64_t get_mem_usage() const = 0;
};

class GRANITE_CIRCUIT_EXPANDER_API force_device {
public:
    force_device() = default;
    explicit force_device(std::string name) : forced_master(std::move(name)) {}
    // An empty device, then clone.
    force_device(force_device const& other);
    force_device& operator=(force_device const&) = delete;
    virtual ~force_device();

    // Empties the name, deletes the conditions, empties the ties.
    void clear();
    // Takes the name and the ties, and appends copies of the other's conditions (meant for a
    // freshly built device).
    void clone(force_device const& other);
    // True without conditions; otherwise the conditions in order, stopping at the first that
    // refuses.
    [[nodiscard]] bool is_force_device(hierarchy::instance const& inst) const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::string forced_master;
    std::vector<std::unique_ptr<match>> conditions;
    std::map<std::string, std::string> tied_pins; // tied pin -> the pin whose net it shares
};

} // namespace granite::circuit::expansion
