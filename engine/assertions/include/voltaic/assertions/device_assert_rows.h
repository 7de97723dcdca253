// The plain min/max assertions one statement places on many devices, without an assertion per
// device: the statement's assertion as completed for its first device of a kind stands for
// every later device of that kind, and each such device is a row (the device, that assertion,
// its own name). The device's own assertion is made from it only when its value first leaves
// the limits (device_assert_table runs the rows); most devices never need one.
//
//   device_assert_rows rows;                       // the collection's, emptied per extraction
//   if (auto const* p = rows.prototype(&f, kind))  // a later device of the statement and kind
//       rows.place(d, p, instance_name);
//   else ... the device's own assertion in its extractor, then
//       rows.keep_prototype(&f, kind, made);       // the first one stands for the others
//   table.build(output_devices, point_devices, &rows);
//   ...                                            // at the end of the analysis:
//   rows.hand_over(oid, output_devices);           // then finalise the extractors as usual
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace voltaic::devices {
class device;
}

namespace voltaic::output {

class assert_minmax;
class output_id;

class VOLTAIC_SOLVER_API device_assert_rows {
public:
    // One device of a statement.
    struct placed {
        devices::device* device = nullptr;
        assert_minmax const* prototype = nullptr; // the statement's, for the device's kind
        std::string instance;                     // the device's name, which names its assertion
        std::unique_ptr<assert_minmax> assertion; // made at the first violation; null before
    };

    device_assert_rows();
    device_assert_rows(device_assert_rows const&) = delete;
    device_assert_rows& operator=(device_assert_rows const&) = delete;
    ~device_assert_rows();

    // The assertion kept for the statement and device kind; null when none is.
    [[nodiscard]] assert_minmax const* prototype(void const* statement, void const* kind) const;
    // Keeps a copy of `made`, an assertion completed for a device and never evaluated, for the
    // later devices of the statement and kind; nothing when one is kept already or when the
    // table could not check it (not a plain min/max of a real device value).
    void keep_prototype(void const* statement, void const* kind, assert_minmax const& made);
    // A row for the device. The rows must not grow once a table was built over them.
    void place(devices::device* d, assert_minmax const* prototype, std::string instance);

    // The device's own assertion: a copy of the prototype named and placed for the device,
    // exactly what the statement would have made for it. Made at the first call.
    [[nodiscard]] static assert_minmax& assertion_of(placed& row);

    // Gives every assertion made so far to its device's extractor for the output (the device
    // added to `devices`, which stays sorted, when it is not there), so that the extractors'
    // finalisation reports them in device order with the others. The rows stay.
    void hand_over(output_id const& oid, std::vector<devices::device*>& devices);
    // Drops the rows and the prototypes (and any assertion not handed over).
    void clear();

    [[nodiscard]] std::vector<placed>& rows() { return rows_; }
    [[nodiscard]] std::size_t size() const { return rows_.size(); }
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    std::map<std::pair<void const*, void const*>, std::unique_ptr<assert_minmax>> prototypes_;
    std::vector<placed> rows_;
};

} // namespace voltaic::output
