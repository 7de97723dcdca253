// The two shapes every device visitor of the engine takes: one that only calls a device
// operation (shared by all threads of a parallel walk, never changing its own members) and one
// that also folds the answers into a result (run serially, or on reset copies in the parallel
// walks). Both copy themselves member by member.
//
// The registry hands visitors granite::circuit::device references; every group the engine
// walks holds only voltaic::devices::device objects (granite::circuit::device is their first
// and only base), so the visitors downcast without a run-time check.
#pragma once

#include "voltaic/base/export.h"

#include <granite/circuit/flattened/device_visitor.h>

#include <memory>

namespace voltaic::devices {

template <typename Derived>
class VOLTAIC_SOLVER_API basic_visitor : public granite::circuit::device_visitor {
public:
    [[nodiscard]] std::unique_ptr<granite::circuit::device_visitor> copy() const override {
        return std::make_unique<Derived>(static_cast<Derived const&>(*this));
    }
};

template <typename Derived, typename Result>
class VOLTAIC_SOLVER_API result_visitor : public granite::circuit::device_visitor_return<Result> {
public:
    result_visitor() = default;
    explicit result_visitor(Result const& start)
        : granite::circuit::device_visitor_return<Result>(start) {}

    [[nodiscard]] std::unique_ptr<granite::circuit::device_visitor> copy() const override {
        return std::make_unique<Derived>(static_cast<Derived const&>(*this));
    }
};

} // namespace voltaic::devices
