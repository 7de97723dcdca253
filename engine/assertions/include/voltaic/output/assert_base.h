// The base of every assertion: a measure that may also read a device's values at every point
// (a device-centric assertion lives in its device's extractor, not in the measurement store).
// The defaults read nothing and resolve nothing; a kind overrides what it uses.
#pragma once

#include "voltaic/output/measure.h"

#include <granite/circuit/device_info/tables.h>

namespace voltaic::devices {
class device;
}
namespace voltaic::solver {
class results;
}

namespace voltaic::output {

class measurements;

class assert_base : public measure {
public:
    explicit assert_base(std::string assert_name) : measure(std::move(assert_name))
    {
        type_text = "assert";
    }
    assert_base(assert_base const&) = default;
    assert_base& operator=(assert_base const&) = default;
    ~assert_base() override;

    // Reads the device values the assertion checks at this point.
    virtual void fetch_device_values(devices::device& d, solver::results const& results);
    // Binds the assertion's device variables to the kind's output table.
    virtual void resolve_device_storage(
        granite::circuit::device_info::output_parameter_table const& table);
    // Resolves the input signals through the measurement store.
    virtual void clarify_input_signals(measurements& store);
    [[nodiscard]] virtual bool is_device_centric() const { return false; }

    // copy() as an assertion; null when the copy is not one.
    [[nodiscard]] assert_base* copy_assert() const;
};

} // namespace voltaic::output
