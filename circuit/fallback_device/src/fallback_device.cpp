/*
 * Stores what the expander knows about a device of an unregistered kind and gives it back through
 * getters, a report line and a byte count. Data enters once, in init, which copies the texts,
 * hangs the scopes under the subcircuit's scope and takes over or copies the instance parameters.
 * The function part lives in a separate heap object that may be null, so copying, reporting and
 * memory counting each test for it. Problems during init raise the status and leave the device
 * usable.
 */
#include "granite/circuit/fallback_device/fallback_device.h"

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <granite/util/status.h>

#include <osprey/mem_info.h>
#include <osprey/output/proxy.h>

#include <memory>
#include <ostream>
#include <string>

namespace granite::circuit::devices_impl {

namespace {

// The device's set-up is part of the expansion: its failures are the expander's.
osprey::output::proxy const& expander_errors() {
    static osprey::output::proxy const fsChannel("granite/expander/error");
    return fsChannel;
}

// Bytes a text holds outside its object (none while it fits the object's own buffer).
std::uint64_t heap_bytes(std::string const& text) {
    // An empty string's capacity is the size of the inline buffer. Where that is 15, "inductor"
    // counts 0 bytes and a text of capacity 20 counts 21, the terminator included.
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

// What a scope holds outside its object.
std::uint64_t heap_bytes(granite::scope const& scope) {
    // The scope object lies inside the device or its function part, whose sizes are counted
    // elsewhere; leaving it in would count it twice.
    return scope.get_mem_usage() - sizeof(granite::scope);
}

} // namespace

fallback_device::fallback_device() = default;

// The function part is cloned, since a unique_ptr cannot be copied; no two devices share one.
fallback_device::fallback_device(fallback_device const& other)
    : circuit::device(other), instance_scope_(other.instance_scope_),
      function_(other.function_ ? std::make_unique<function_part>(*other.function_) : nullptr),
      device_type_(other.device_type_), model_name_(other.model_name_) {}

fallback_device& fallback_device::operator=(fallback_device const& other) {
    if (this != &other) {
        circuit::device::operator=(other);
        instance_scope_ = other.instance_scope_;
        // A source without a function part clears the one held here.
        function_ = other.function_ ? std::make_unique<function_part>(*other.function_) : nullptr;
        device_type_ = other.device_type_;
        model_name_ = other.model_name_;
    }
    return *this;
}

fallback_device::~fallback_device() = default;

granite::scope const& fallback_device::get_function_scope() const {
    // The reference returned must outlive the call, so devices without a function part share one
    // static empty scope.
    static granite::scope const fsNone;
    return function_ ? function_->parameters : fsNone;
}

granite::scope const& fallback_device::get_function_model_scope() const {
    static granite::scope const fsNone;
    return function_ ? function_->model_parameters : fsNone;
}

std::string const& fallback_device::get_function_name() const {
    static std::string const fsNone;
    return function_ ? function_->name : fsNone;
}

void fallback_device::init(expansion::device const& expanded, granite::status& status,
                           flattened& circuit) {
    device_type_ = expanded.master;
    model_name_ = expanded.model;

    // Stays null if the look-up throws, and the scopes below are then left without a parent.
    granite::scope const* parent = nullptr;
    try {
        parent = &circuit.get_subcircuit(expanded.instparent).scope;
    } catch (invalid_id const& e) {
        // A circuit without the record is a fault of the expansion, not of the tool: the device
        // stays, unparented, and the expansion fails with the device named.
        status.raise(granite::status::evError);
        expander_errors().do_named_packet("EXPANDER-64", expanded.name, std::string(e.what()));
    }

    if (expanded.has_function) {
        function_ = std::make_unique<function_part>();
        function_->name = expanded.function.name;
        function_->parameters = expanded.function.parameters;
        // Set after the assignment, so that the subcircuit's scope is the parent whatever the
        // copied scope brought along.
        function_->parameters.set_parent(parent);
        function_->model_parameters = expanded.function.model_parameters;
        // Without a parent, a model parameter that is not given cannot be answered by a subcircuit
        // value of the same name.
        function_->model_parameters.set_parent(nullptr);
    }

    // The record's C++ class decides, not its type mark: a plain device record marked
    // etPartialDevice matches neither cast and ends in the error branch.
    if (auto const* full = dynamic_cast<expansion::full_device const*>(&expanded)) {
        // The expander's reused record gives its parameters away: a move instead of a copy.
        if (granite::scope* given = full->disposable_parameters()) {
            instance_scope_ = std::move(*given);
        } else {
            instance_scope_ = full->parameters;
        }
        instance_scope_.set_parent(parent);
    } else if (dynamic_cast<expansion::partial_device const*>(&expanded) == nullptr) {
        // Raising never lowers: 0 or 1 becomes 2, while a fatal 3 stays.
        status.raise(granite::status::evError);
    }
}

void fallback_device::dump_report(std::ostream& os) const {
    os << "fallback - " << device_type_ << " " << model_name_ << " " << instance_scope_;
    // A function part without a name is held but not printed.
    if (function_ && !function_->name.empty()) {
        os << " - function - " << function_->name << " " << function_->parameters << " "
           << function_->model_parameters;
    }
}

void fallback_device::extract_mem_usage(osprey::mem_info& report) const {
    circuit::device::extract_mem_usage(report);
    report.size += heap_bytes(instance_scope_) + heap_bytes(device_type_) + heap_bytes(model_name_);
    // This struct is a heap block of its own, so its size is added here, unlike that of the
    // members inside the object.
    if (function_) {
        report.size += sizeof(function_part) + heap_bytes(function_->parameters) +
                       heap_bytes(function_->model_parameters) + heap_bytes(function_->name);
    }
}

std::uint64_t fallback_device::get_self_size() const {
    return sizeof(fallback_device);
}

void fallback_device::register_device() {
    devices::register_device<fallback_device>(devices::csFallbackType);
}

void fallback_model::register_model() {
    // Finished with no parameter added, which leaves the table empty; look-ups of unknown kinds
    // return this same table.
    devices::add_model_parameters(devices::csFallbackType).finish();
}

} // namespace granite::circuit::devices_impl
