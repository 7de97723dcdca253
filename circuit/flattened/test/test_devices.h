// Small device classes for the tests: a two-pin element that reports a reducer kind and value.
#pragma once

#include "granite/circuit/flattened/device.h"

namespace granite::circuit::test {

class rc_device : public device {
public:
    rc_device() = default;
    rc_device(reducer::et_dev_type kind, double value) : kind_(kind), value_(value) {}

    void init(expansion::device const& /*expanded*/, granite::status& /*status*/,
              flattened& /*circuit*/) override {}
    [[nodiscard]] reducer::et_dev_type get_reducer_device_type() const override { return kind_; }
    [[nodiscard]] double get_reducer_rc_val() const override { return value_; }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(rc_device); }

private:
    reducer::et_dev_type kind_ = reducer::evOther;
    double value_ = 0.0;
};

// A device that keeps every base behaviour.
class plain_device : public device {
public:
    void init(expansion::device const& /*expanded*/, granite::status& /*status*/,
              flattened& /*circuit*/) override {}
};

} // namespace granite::circuit::test
