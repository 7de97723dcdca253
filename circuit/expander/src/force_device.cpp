/*
 * Keeps a forced master together with the conditions that select instances for it and the pins
 * tied along with it. Copying goes through clone(), which duplicates each condition by its own
 * clone() call, so the concrete condition type survives the copy.
 */
#include "granite/circuit/expander/force_device.h"

namespace granite::circuit::expansion {

match::~match() = default;

force_device::force_device(force_device const& other) {
    clone(other);
}

force_device::~force_device() = default;

void force_device::clear() {
    forced_master.clear();
    conditions.clear();
    tied_pins.clear();
}

void force_device::clone(force_device const& other) {
    if (&other == this) {
        return;
    }
    forced_master = other.forced_master;
    tied_pins = other.tied_pins;
    for (auto const& c : other.conditions) {
        conditions.push_back(c->clone());
    }
}

// The conditions are ANDed and the first mismatch ends the test. With an empty list, every
// instance matches.
bool force_device::is_force_device(hierarchy::instance const& inst) const {
    for (auto const& c : conditions) {
        if (!c->is_match(inst)) {
            return false;
        }
    }
    return true;
}

std::uint64_t force_device::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + forced_master.capacity();
    for (auto const& c : conditions) {
        bytes += c->get_mem_usage();
    }
    for (auto const& [tied, pin] : tied_pins) {
        bytes += 48 + tied.capacity() + pin.capacity();
    }
    return bytes;
}

} // namespace granite::circuit::expansion
