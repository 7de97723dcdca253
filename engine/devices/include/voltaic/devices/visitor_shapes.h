// The common shapes of device visitors that call one operation with fixed arguments, as
// templates over the operation: one class per operation, nothing stored but the arguments.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/devices/device.h"
#include "voltaic/devices/visitor_base.h"

namespace voltaic::devices {

class device_input;

// A visitor that calls one operation without arguments.
template <void (device::*Operation)()>
class VOLTAIC_SOLVER_API plain_visitor : public basic_visitor<plain_visitor<Operation>> {
public:
    void operator()(granite::circuit::device& d) override {
        (static_cast<device&>(d).*Operation)();
    }
};

// A visitor that calls one operation taking the solution and the input.
template <void (device::*Operation)(double*, device_input const&)>
class VOLTAIC_SOLVER_API solution_visitor : public basic_visitor<solution_visitor<Operation>> {
public:
    solution_visitor(double* solution, device_input const& in) : x(solution), input(&in) {}
    void operator()(granite::circuit::device& d) override {
        (static_cast<device&>(d).*Operation)(x, *input);
    }
    double* x;
    device_input const* input;
};

// A visitor that calls one operation taking only the input.
template <void (device::*Operation)(device_input const&)>
class VOLTAIC_SOLVER_API input_visitor : public basic_visitor<input_visitor<Operation>> {
public:
    explicit input_visitor(device_input const& in) : input(&in) {}
    void operator()(granite::circuit::device& d) override {
        (static_cast<device&>(d).*Operation)(*input);
    }
    device_input const* input;
};

// A visitor that calls one partial-update operation (solution, update, node mask, input).
template <void (device::*Operation)(double*, double*, bool const*, device_input const&)>
class VOLTAIC_SOLVER_API dmu_visitor : public basic_visitor<dmu_visitor<Operation>> {
public:
    dmu_visitor(double* solution, double* update, bool const* node_mask, device_input const& in)
        : x(solution), x2(update), mask(node_mask), input(&in) {}
    void operator()(granite::circuit::device& d) override {
        (static_cast<device&>(d).*Operation)(x, x2, mask, *input);
    }
    double* x;
    double* x2;
    bool const* mask;
    device_input const* input;
};

} // namespace voltaic::devices
