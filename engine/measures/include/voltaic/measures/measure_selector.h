// Which devices a device-centric measure, assertion or ageing measure applies to: an optional
// instance selector (the device's full name), model selector (its real model name), module
// selector (the hardware-description module of its kind) and an exact primitive type name.
// Each part that is set must accept the device.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/selector.h"

#include <cstdint>
#include <memory>
#include <string>

namespace granite::circuit {
class flattened;
}

namespace voltaic::devices {
class device;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_selector {
public:
    measure_selector() = default;
    measure_selector(measure_selector const&) = delete;
    measure_selector& operator=(measure_selector const&) = delete;
    ~measure_selector();

    // Prepares the instance and model selectors for the circuit (the module one needs none).
    void prepare_selector(granite::circuit::flattened const& circuit) const;
    // Whether the instance name passes (true without an instance selector).
    [[nodiscard]] bool check(std::string const& name) const;
    [[nodiscard]] bool check(std::string const& name, devices::device const& device) const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::unique_ptr<selector> instance;
    std::unique_ptr<selector> model;
    std::unique_ptr<selector> module;
    std::string primitive; // the exact device type, when not empty
};

// The debugging request of an output statement: one owned selector.
class VOLTAIC_SOLVER_API measure_debug_selector {
public:
    explicit measure_debug_selector(selector* s) : select(s) {}
    measure_debug_selector(measure_debug_selector const&) = delete;
    measure_debug_selector& operator=(measure_debug_selector const&) = delete;
    virtual ~measure_debug_selector();

    std::unique_ptr<selector> select;
};

} // namespace voltaic::output
