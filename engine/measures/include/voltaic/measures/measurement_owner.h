// What the measurement store and its measures ask of the output collection that owns them. The
// collection lies in a room above the measures (voltaic/output_control/collection.h implements
// this), so they reach it through this interface: the numbering of measure results, the device
// extractors measured device values are read through, and the analysis the collection outputs.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/output_id.h"

#include <granite/circuit/flattened/id.h>

#include <cstdint>

namespace voltaic::devices {
class device;
}

namespace voltaic::output {

class device;

class VOLTAIC_SOLVER_API measurement_owner {
public:
    measurement_owner() = default;
    measurement_owner(measurement_owner const&) = default;
    measurement_owner& operator=(measurement_owner const&) = default;
    virtual ~measurement_owner() = default;

    // Gives an unnumbered result the owner's next serial.
    virtual void set_next_result_id(result_id& id) = 0;
    // The device's per-point extractor of the owner's analysis, numbered when new.
    virtual device* fetch_device(granite::circuit::id const& device_id, devices::device* d) = 0;
    // The analysis the owner outputs.
    [[nodiscard]] virtual output_id const& owner_output_id() const = 0;
    // The device output tables the analysis reads: 0 the real ones, 1 the complex ones.
    [[nodiscard]] virtual std::int32_t owner_table_type() const = 0;
    // Whether the point's node results are complex.
    [[nodiscard]] virtual bool owner_complex_results() const = 0;
};

} // namespace voltaic::output
