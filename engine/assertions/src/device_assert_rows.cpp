/*
 * Builds assert_minmax objects for devices on demand, from one shared prototype per pair of
 * statement and kind. keep_prototype() stores a copy, and place() records a device with its
 * instance without building anything. assertion_of() makes a row's own assertion on first request,
 * and hand_over() passes the built ones to the device extractors. Rows hold plain pointers to
 * their prototypes, which must therefore stay alive until the last assertion is built.
 */
#include "voltaic/assertions/device_assert_rows.h"

#include "voltaic/assertions/assert_minmax.h"
#include "voltaic/assertions/device_assert_table.h"
#include "voltaic/output/device_extractor.h"
#include "voltaic/output/output_id.h"

#include <voltaic/devices/device.h>

#include <algorithm>
#include <typeinfo>

namespace voltaic::output {

device_assert_rows::device_assert_rows() = default;
// Defined where assert_minmax is a complete type, which the unique_ptr members need to destroy
// what they own.
device_assert_rows::~device_assert_rows() = default;

assert_minmax const* device_assert_rows::prototype(void const* statement, void const* kind) const {
    auto const it = prototypes_.find({statement, kind});
    return it != prototypes_.end() ? it->second.get() : nullptr;
}

void device_assert_rows::keep_prototype(void const* statement, void const* kind,
                                        assert_minmax const& made) {
    // The copy is made as a plain assert_minmax, so a derived type would lose its own part and is
    // refused. The first prototype kept for a key stays.
    if (typeid(made) != typeid(assert_minmax) || made.debug_flag ||
        !device_assert_table::can_check(made) || prototype(statement, kind) != nullptr) {
        return;
    }
    prototypes_.emplace(std::make_pair(statement, kind), std::make_unique<assert_minmax>(made));
}

void device_assert_rows::place(devices::device* d, assert_minmax const* prototype,
                               std::string instance) {
    placed row;
    row.device = d;
    row.prototype = prototype;
    row.instance = std::move(instance);
    rows_.push_back(std::move(row));
}

assert_minmax& device_assert_rows::assertion_of(placed& row) {
    if (row.assertion == nullptr) {
        // Only the placement differs between the devices of one statement and kind: the
        // name, the subject and the signal's device. The prototype's signal is clarified and
        // its output parameter resolved for the kind already.
        auto a = std::make_unique<assert_minmax>(*row.prototype);
        measure_scope const where(measure_scope::evDevice, row.instance);
        a->set_name(where.build_unique_measure_name(a->assert_name));
        a->signal.name = row.instance;
        a->subject_name = row.instance;
        a->scope = where;
        row.assertion = std::move(a);
    }
    return *row.assertion;
}

void device_assert_rows::hand_over(output_id const& oid, std::vector<devices::device*>& devices) {
    auto const known = static_cast<std::ptrdiff_t>(devices.size());
    for (placed& row : rows_) {
        if (row.assertion == nullptr) {
            continue;
        }
        device& x = row.device->extractors().get_extractor(oid);
        x.device_type = row.device->get_type_name();
        // Ownership leaves the row here, so clear() no longer destroys this assertion.
        x.device_asserts.push_back(row.assertion.release());
        // The list must arrive sorted by pointer, and only that part is searched because additions
        // follow unsorted. With A and C known, rows for C, B and B append B twice; the sort and
        // unique below leave A, B, C.
        if (!std::binary_search(devices.begin(), devices.begin() + known, row.device,
                                std::less<>())) {
            devices.push_back(row.device);
        }
    }
    if (static_cast<std::ptrdiff_t>(devices.size()) != known) {
        std::sort(devices.begin(), devices.end(), std::less<>());
        devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    }
}

void device_assert_rows::clear() {
    rows_.clear();
    prototypes_.clear();
}

std::uint64_t device_assert_rows::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + rows_.capacity() * sizeof(placed);
    for (auto const& [key, a] : prototypes_) {
        bytes += a->get_mem_usage();
    }
    for (placed const& row : rows_) {
        // The row itself is already counted through the capacity, so only memory outside it is
        // added.
        bytes += row.instance.capacity();
        if (row.assertion != nullptr) {
            bytes += row.assertion->get_mem_usage();
        }
    }
    return bytes;
}

} // namespace voltaic::output
