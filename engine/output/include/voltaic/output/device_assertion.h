// What a device extractor asks of the device-centric assertions it carries. The assertions are
// made in a room above the extractors (voltaic/assertions/assert_base.h implements this), so the
// extractor holds them through this interface: it copies them with itself, and at every point
// reads the device's values into each one and evaluates it; at the end of the sweep it
// finalises them.
#pragma once

#include "voltaic/base/export.h"

#include <granite/util/status.h>

#include <cstdint>

namespace voltaic::devices {
class device;
}
namespace voltaic::solver {
class results;
}

namespace voltaic::output {

class sweep_point;

class VOLTAIC_SOLVER_API device_assertion {
public:
    device_assertion() = default;
    device_assertion(device_assertion const&) = default;
    device_assertion& operator=(device_assertion const&) = default;
    virtual ~device_assertion() = default;

    // A copy owned by the caller.
    [[nodiscard]] virtual device_assertion* copy_device_assertion() const = 0;
    // Reads the assertion's input values of the device from the point's results.
    virtual void fetch_device_values(devices::device& d, solver::results const& results) = 0;
    // The state machine at one point and at the end of the sweep; the assertion reports its own
    // violations, the status says what they ask of the analysis.
    [[nodiscard]] virtual granite::status evaluate(sweep_point const& point) = 0;
    [[nodiscard]] virtual granite::status finalize(sweep_point const& point) = 0;
    // Bytes held, the object's own among them.
    [[nodiscard]] virtual std::uint64_t get_mem_usage() const = 0;

    // The place of the assertion's statement among the output's device-centric statements.
    // Finalisation reports by it, then by device name, so that the end-of-run reports come in
    // the same order for any number of threads.
    std::uint32_t statement_order = 0;
};

} // namespace voltaic::output
