/*
 * Stores the pins and output parameters of device types, and keeps one manifest per type in a
 * process-wide map. Pins live in a vector with a name index beside it, and the two must always
 * agree; names are resolved directly first and then through aliases. Manifests are made on first
 * lookup and all dropped together by cleanup, which also advances a generation counter.
 */
#include "granite/circuit/flattened/device_info/manifest.h"
#include "granite/circuit/flattened/device_info/tables.h"

#include "granite/circuit/flattened/device_info/exceptions.h"

namespace granite::circuit::device_info {

pin::~pin() = default;

// Numbers pins from 0 in order of addition. The stored copy gets its position; the caller's pin is
// left unchanged.
void pin_table::add_pin(pin const& p) {
    std::uint64_t const position = pins.size();
    if (!index.emplace(p.name, position).second) {
        throw duplicate_pin(p.name);
    }
    try {
        pins.push_back(p);
    } catch (...) {
        // Undoes the name entry when the vector cannot grow, so that the index never points past
        // the last pin.
        index.erase(p.name);
        throw;
    }
    pins.back().index = position;
}

pin const& pin_table::get_pin(std::string const& name) const {
    auto found = index.find(name);
    if (found == index.end()) {
        // An alias is followed one step only, and a pin's own name wins over an equal alias. A
        // failure reports the name asked for, not the alias target.
        auto const alias = aliases.find(name);
        if (alias != aliases.end()) {
            found = index.find(alias->second);
        }
    }
    if (found == index.end()) {
        throw invalid_pin(name);
    }
    return pins[found->second];
}

pin const& pin_table::get_pin(std::uint64_t position) const {
    if (position >= pins.size()) {
        throw invalid_pin(position);
    }
    return pins[position];
}

output_parameter::~output_parameter() = default;

void output_parameter_table::add_parameter_alias(std::string const& alias,
                                                 std::string const& name) {
    // The target must already be among the parameters; pin currents and noise entries do not
    // count.
    if (parameters.count(name) == 0) {
        throw invalid_parameter(name);
    }
    if (!aliases.emplace(alias, name).second) {
        throw duplicate_parameter_alias(alias);
    }
}

output_parameter const& output_parameter_table::get_power() const {
    if (!has_power()) {
        throw invalid_power();
    }
    return power;
}

std::unordered_map<std::string, std::unique_ptr<manifest>> manifest::csManifestMap;
std::atomic<std::uint64_t> manifest::csGeneration{1};

// complex_outputs receives this object's address, so a manifest must stay where it was built. The
// map owns it through a pointer, which keeps it in place when the map rehashes.
manifest::manifest() : real_outputs(0, nullptr), complex_outputs(1, this) {}

manifest::~manifest() = default;

// Creates the manifest of an unknown type, after which has_device is true for it; use has_device
// to ask without creating.
manifest& manifest::lookup(std::string const& type) {
    auto const found = csManifestMap.find(type);
    if (found != csManifestMap.end()) {
        return *found->second;
    }
    // Made before it is entered, so that a failure leaves no entry without a manifest.
    auto created = std::make_unique<manifest>();
    return *csManifestMap.emplace(type, std::move(created)).first->second;
}

bool manifest::has_device(std::string const& type) {
    return csManifestMap.count(type) != 0;
}

// References obtained from lookup dangle after this. The changed generation lets a holder notice
// that it must look up again.
void manifest::cleanup() {
    csGeneration.fetch_add(1, std::memory_order_relaxed);
    csManifestMap.clear();
}

std::uint64_t manifest::generation() {
    return csGeneration.load(std::memory_order_relaxed);
}

} // namespace granite::circuit::device_info
