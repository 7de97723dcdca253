// The per-point checks of the device-centric min/max assertions as one loop over contiguous
// data: for every device whose assertions are all plain min/max checks of one real device
// value, a row holds the device, the value's reader resolved once, the limits and the value
// at the last point. A point reads each value and compares it with the limits; only a row
// whose assertion is in violation, or whose value leaves the limits, runs the assertion's
// own state machine (which sees exactly the values and times it would have seen at every
// point). Those devices' extractors leave their assertions to the table; finalisation stays
// with the extractors.
//
// What a point reads lies in arrays beside the rows: small records that a point only reads
// (the limits and, for a value the kind's direct form describes as a scaled difference or
// square of two solution entries, a resistor's current or power, the two indices and a copy
// of the device's factor, so such a value is computed without touching the device), the
// shapes, whether a violation is open, and the last values, the one array a point writes. The
// copies are taken again whenever the device kinds report a new set-up (a sweep or trial that
// changes a resistance, a multiplicity or the resistor's form).
//
//   device_assert_table t;
//   t.build(output_devices, point_devices, &rows); // after the extractors are cached
//   run_device_extraction(point_devices, ...); t.evaluate(point, results);  // per point
//   ...                                        // finalise through output_devices, then
//   t.clear();
#pragma once

#include "voltaic/assertions/device_assert_rows.h"
#include "voltaic/base/export.h"
#include "voltaic/output/direct_reader.h"
#include "voltaic/output/output_parameter.h"

#include <granite/util/status.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace voltaic::devices {
class device;
}
namespace voltaic::solver {
class results;
}

namespace voltaic::output {

class assert_minmax;
class sweep_point;

class VOLTAIC_SOLVER_API device_assert_table {
public:
    // The rows for the devices of `devices` whose cached extractor holds assertions that are
    // all plain device-centric min/max ones with a real reader; their extractors are marked
    // to leave the assertions to the table (the others are unmarked). `point_devices` gets
    // the devices that still need the per-point extraction: every device but those whose
    // extractor has nothing else to do. The rows of `placed` (none when null) join them; all
    // rows run in device order, a device's own in the order given. `placed` must outlive the
    // table's use and not grow meanwhile.
    void build(std::vector<devices::device*> const& devices,
               std::vector<devices::device*>& point_devices, device_assert_rows* placed = nullptr);
    // Whether the table can check the assertion: a plain min/max of one real device value.
    [[nodiscard]] static bool can_check(assert_minmax const& a);
    // Whether d * (d * factor), d = a - b, is a zero of the factor's sign for certain: a and b
    // under 2^-560 in magnitude, the factor at most 2^40. A point then takes that zero without
    // the arithmetic, which on subnormal operands or results (common: the far end of a long
    // RC chain decays below the normal range) is several times dearer than on normal ones.
    [[nodiscard]] static bool squares_to_zero(double a, double b, double factor) {
        // |d| <= 2^-559 and |d * factor| <= 2^-519 leave d * (d * factor) within 2^-1078,
        // under half the least subnormal, so it rounds to a zero whose sign is the factor's
        // (a product's sign is its factors' multiplied). On the bits: a NaN never passes.
        constexpr std::uint64_t magnitude = ~(std::uint64_t{1} << 63);
        constexpr std::uint64_t tiny = std::bit_cast<std::uint64_t>(0x1p-560);
        return (std::bit_cast<std::uint64_t>(a) & magnitude) < tiny &&
               (std::bit_cast<std::uint64_t>(b) & magnitude) < tiny && std::fabs(factor) <= 0x1p40;
    }
    // One point: every row; the merged status of the assertions that ran (a violation of level
    // error, fatal or exit), as the extraction loop answers it.
    [[nodiscard]] granite::status evaluate(sweep_point const& point,
                                           solver::results const& results);
    void clear();
    [[nodiscard]] std::size_t size() const { return rows_.size(); }
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // Below this many rows, or with one thread allowed (--numcpus 1), a point runs on the
    // calling thread; from here on in tasks, their statuses merged under a lock (the
    // assertions publish their records through the output's own lock).
    static constexpr std::size_t csParallelFrom = 1024;

private:
    using plain_function = double (*)(devices::device const&, solver::results const&);
    struct row {
        direct_real_reader direct; // the kind's direct form of a plain function, when it has one
        devices::device* device = nullptr;
        plain_function function = nullptr;
        real_reader const* reader = nullptr;
        named_real_reader const* named = nullptr;
        std::string const* name = nullptr;
        assert_minmax* assertion = nullptr; // null for a placed row before its first violation
        device_assert_rows::placed* placed = nullptr;
    };
    // What a point reads of a row and never writes, side by side with the others.
    struct check {
        double low = 0.0;
        double high = 0.0;
        double factor = 0.0;     // the shapes': the device's factor as last resolved
        std::uint32_t first = 0; // the shapes': the solution entries
        std::uint32_t second = 0;
    };

    // Resolves the reader of the assertion's device value; false when it has none the
    // extractor's own read would accept.
    static bool resolve(assert_minmax const& a, row& r);
    // The row's shape and its copies from its direct form (none without one, or with an
    // entry beyond the indices a check holds).
    static void take_shape(row const& r, check& c, direct_real_reader::et_shape& shape);
    // Appends a row and its check within the limits, no violation open.
    void add(row const& r, double low, double high);
    // Every row's direct form resolved again, after the devices were set up again.
    void refresh();
    [[nodiscard]] static double read(row const& r, solver::results const& results);
    // The assertion's state machine at this point, brought up to date first.
    [[nodiscard]] granite::status run_assertion(std::size_t i, double x, sweep_point const& point);

    // One entry per row in each.
    std::vector<row> rows_;
    std::vector<check> checks_;
    std::vector<direct_real_reader::et_shape> shapes_;
    std::vector<std::uint8_t> idle_; // no violation open: a value within the limits is all
    std::vector<double> previous_;   // the value at the last point
    std::uint64_t epoch_ = 0;        // direct_reader_epoch() when the shapes were taken
    double previous_time_ = 0.0;     // the sweep value of the last point evaluated
    bool seen_point_ = false;        // a point was evaluated since the rows were built
};

} // namespace voltaic::output
