// The derivative self-check: a developer's test that a device model's evaluation paths agree,
// run device by device through the check visitors below (serially: the checks print and append
// to one report file):
//
//   dst_rhs  the right-hand side of evaluate_rhs against that of evaluate_all;
//   dst_jac  the partial update (update_dmu) against a true re-evaluation with one node
//            voltage moved by `step`, node by node;
//   dst_dmu  the partial update against the first-order prediction of the device's own
//            nonlinear stamps (devices that support the partial update only).
//
// Every disagreement beyond `tolerance` goes to standard output ("DST error! ...") and, with the
// device's bias, to `report_file`. No analysis starts the checks; a caller applies a visitor:
//
//   voltaic::devices::dst_config config;   // the solver circuit holds one
//   voltaic::devices::dst_jac_visitor check(x, input, config);
//   circuit_devices.foreach_group("nonlinear", check);
//
// dst_perturb is an independent helper for device models that compare their own internal
// derivatives by name.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/devices/device.h"

#include <granite/circuit/flattened/device_visitor.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace voltaic::devices {

class device_input;

class VOLTAIC_SOLVER_API dst_config {
public:
    dst_config() = default;
    dst_config(dst_config const&) = default;
    dst_config& operator=(dst_config const&) = default;
    virtual ~dst_config();

    std::uint32_t mode = 0;
    double tolerance = 1e-12; // absolute, of every comparison
    double tolerance2 = 1e-12;
    double tolerance3 = 1e-3;
    double step = 1e-7; // V, the perturbation of one node
    std::string report_file = "dst_report";
};

class VOLTAIC_SOLVER_API dst_perturb {
public:
    dst_perturb() = default;
    explicit dst_perturb(std::uint64_t quantities) : count(quantities) {}
    dst_perturb(dst_perturb const&) = default;
    dst_perturb& operator=(dst_perturb const&) = default;
    virtual ~dst_perturb();

    // Adds delta to the selected quantity when the number of pointers equals count (not 0).
    void perturb(std::vector<double*> const& quantities) const;
    // Prints each quantity whose predicted change differs from the evaluated one by more than
    // |e rel| + abs; true when any did.
    bool check_dmu(double rel, double abs) const;
    // Compares the analytic derivative with evaluated[i] / delta for the named quantity (an
    // unknown name is added with index 0); prints and gives true on a mismatch.
    bool check_jac(std::string const& name, double deriv, std::string const& label, double rel,
                   double abs);

    std::uint64_t count = 0;
    std::uint64_t selected = 0;
    double delta = 0.0;
    std::vector<double> list;
    std::vector<double> evaluated; // per quantity: the change found by re-evaluation
    std::vector<double> predicted; // per quantity: the change the partial update predicts
    std::map<std::string, std::uint64_t> names;
};

// The check visitors hold references to the caller's solution, input and configuration; one
// class per check, differing only in the device operation they call.
template <void (device::*Check)(double*, device_input const&, dst_config const&)>
class VOLTAIC_SOLVER_API dst_check_visitor : public granite::circuit::device_visitor {
public:
    dst_check_visitor(double* solution, device_input const& in, dst_config const& cfg)
        : x(solution), input(&in), config(&cfg) {}
    void operator()(granite::circuit::device& d) override {
        (static_cast<device&>(d).*Check)(x, *input, *config);
    }
    [[nodiscard]] std::unique_ptr<granite::circuit::device_visitor> copy() const override {
        return std::make_unique<dst_check_visitor>(*this);
    }

    double* x;
    device_input const* input;
    dst_config const* config;
};

using dst_rhs_visitor = dst_check_visitor<&device::dst_rhs>;
using dst_jac_visitor = dst_check_visitor<&device::dst_jac>;
using dst_dmu_visitor = dst_check_visitor<&device::dst_dmu>;

class VOLTAIC_SOLVER_API dst_device_visitor : public granite::circuit::device_visitor {
public:
    dst_device_visitor(double* solution, device_input const& in, std::uint64_t value)
        : x(solution), input(&in), selector(value) {}
    void operator()(granite::circuit::device& d) override;
    [[nodiscard]] std::unique_ptr<granite::circuit::device_visitor> copy() const override;

    double* x;
    device_input const* input;
    std::uint64_t selector;
};

} // namespace voltaic::devices
