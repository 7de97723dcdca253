// Visitors over the devices of a flattened circuit. Every walk over devices (a device type's
// container, a device group of the registry, serially or in parallel) hands each device to a
// visitor, which holds the operation's arguments and, for result visitors, folds the answers.
//
//   class count_ok : public device_visitor_return<double> {
//   public:
//       void operator()(device& d) override { result += ...; }
//       std::unique_ptr<device_visitor> copy() const override { return
//       std::make_unique<count_ok>(*this); }
//   };
//   double total = circuit_devices.parallel_foreach_group_return<double>("granite::all_devices",
//   v);
//
// Parallel walks without a result share the one visitor between threads (it must allow
// concurrent calls); parallel walks with a result work on copies made by `copy` and reset by
// `reset_return`, whose results are folded afterwards with `merge_visitor_return`.
#pragma once

#include "granite/circuit/flattened/export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace granite::circuit {

class device;

class GRANITE_CIRCUIT_FLATTENED_API device_visitor {
public:
    device_visitor() = default;
    device_visitor(device_visitor const&) = default;
    device_visitor& operator=(device_visitor const&) = default;
    virtual ~device_visitor();

    // The per-device step; the base does nothing.
    virtual void operator()(device& d);
    // What containers call: the type name under which the walk runs and the device; it runs
    // visit_named. Not virtual, so that a visitor overriding the step alone hides nothing.
    void operator()(std::string const& type_name, device& d) { visit_named(type_name, d); }
    // A visitor that needs the type name overrides this; the base runs the per-device step.
    virtual void visit_named(std::string const& type_name, device& d);
    // What the parallel container walks call for each run of devices of one class that lie
    // side by side in memory: `count` devices `stride` bytes apart, from `first`. The base
    // visits each in turn by visit_named; a visitor whose operation a device class can do for
    // a whole run at once (sparing a call through each device's table) overrides this.
    virtual void visit_run(std::string const& type_name, device& first, std::uint64_t count,
                           std::uint64_t stride);
    // A new visitor of the same class with the same arguments (and result), owned by the caller.
    [[nodiscard]] virtual std::unique_ptr<device_visitor> copy() const = 0;
    // Writes what the visitor holds to standard error; the base writes nothing.
    virtual void debug() const;
    // Puts the result back to its starting value; the base has none.
    virtual void reset_return();
};

// The same for walks that must not change the devices.
class GRANITE_CIRCUIT_FLATTENED_API device_const_visitor {
public:
    device_const_visitor() = default;
    device_const_visitor(device_const_visitor const&) = default;
    device_const_visitor& operator=(device_const_visitor const&) = default;
    virtual ~device_const_visitor();

    virtual void operator()(device const& d);
    void operator()(std::string const& type_name, device const& d) { visit_named(type_name, d); }
    virtual void visit_named(std::string const& type_name, device const& d);
    [[nodiscard]] virtual std::unique_ptr<device_const_visitor> copy() const = 0;
    virtual void debug() const;
    virtual void reset_return();
};

// The starting value of a result type: its value-initialised form (0.0, false, and whatever
// the default constructor of a result record gives). A result type with another starting
// value provides its own overload, found by argument-dependent look-up.
template <typename T> void reset_visitor_return(T& result) {
    result = T();
}

// Folds the result of a copy into a running result: sums for numbers, OR for booleans. A
// result record provides its own overload beside its type.
inline void merge_visitor_return(double& into, double from) {
    into += from;
}
inline void merge_visitor_return(bool& into, bool from) {
    into = into || from;
}

// A visitor that collects a result of type T while it visits.
template <typename T>
class GRANITE_CIRCUIT_FLATTENED_API device_visitor_return : public device_visitor {
public:
    device_visitor_return() { reset_visitor_return(result); }
    explicit device_visitor_return(T const& start) : result(start) {}

    void reset_return() override { reset_visitor_return(result); }

    T result;
};

} // namespace granite::circuit
