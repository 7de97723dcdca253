// The description of every registered device type beside its parameter tables: pins, output
// variables and display texts, one manifest per type name for the whole process.
//
//   manifest& m = manifest::lookup("bias_resistor");   // made on first use, then the same
//   m.display_name = "BIAS RESISTOR";
//   m.related_type = "resistor";                       // defers to another type's description
//   m.related = &manifest::lookup("resistor");
//
// Device plug-ins fill manifests while they load; the engine and the output code read them
// afterwards. No lock: loading and reading do not overlap.
#pragma once

#include "granite/circuit/flattened/device_info/tables.h"
#include "granite/circuit/flattened/export.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace granite::circuit::device_info {

class GRANITE_CIRCUIT_FLATTENED_API manifest {
public:
    manifest();
    manifest(manifest const&) = delete;
    manifest& operator=(manifest const&) = delete;
    ~manifest();

    // The type's manifest, created on first use; valid until cleanup. Names are compared
    // exactly; the empty name is a name like any other.
    static manifest& lookup(std::string const& type);
    // Whether a manifest exists for the name; creates nothing.
    [[nodiscard]] static bool has_device(std::string const& type);
    // Deletes every manifest; later look-ups make fresh ones.
    static void cleanup();
    // Counts the cleanups (from 1): a reader that remembers manifests by address forgets
    // them when this changes.
    [[nodiscard]] static std::uint64_t generation();

    output_parameter_table real_outputs;
    output_parameter_table complex_outputs; // points back to this manifest
    pin_table pins;
    std::string display_name = "n/a";
    std::string related_type; // another type whose description this one defers to
    // The pin a device current (or output) means when none is named: one or two letters.
    std::string default_current_pin;
    manifest const* related = nullptr; // the related type's manifest; not owned

private:
    static std::unordered_map<std::string, std::unique_ptr<manifest>> csManifestMap;
    static std::atomic<std::uint64_t> csGeneration;
};

} // namespace granite::circuit::device_info
