/*
 * Supplies the base behaviour for walking over devices and for the containers that hold them. A
 * walk may arrive as a run of devices in memory or as single named devices; both narrow down to
 * the call operator, which does nothing here. Containers keep their type name along with a pointer
 * to its interned copy, and the variants with a part hook fall back on the plain parallel walks.
 */
#include "granite/circuit/flattened/device_visitor.h"

#include "granite/circuit/flattened/device.h"
#include "granite/circuit/flattened/devices_impl/container_base.h"
#include "granite/circuit/flattened/model_preprocessor.h"

namespace granite::circuit {

device_visitor::~device_visitor() = default;

void device_visitor::operator()(device& /*d*/) {}

// Drops the name, so a visitor that needs only the device has just the call operator to override.
void device_visitor::visit_named(std::string const& /*type_name*/, device& d) {
    (*this)(d);
}

// The stride is in bytes, because the devices may be larger than the base class: with a stride of
// 96, the third device lies 192 bytes after first. A count of 0 visits nothing.
void device_visitor::visit_run(std::string const& type_name, device& first, std::uint64_t count,
                               std::uint64_t stride) {
    auto* const bytes = reinterpret_cast<unsigned char*>(&first);
    for (std::uint64_t i = 0; i < count; ++i) {
        visit_named(type_name, *reinterpret_cast<device*>(bytes + i * stride));
    }
}

void device_visitor::debug() const {}

void device_visitor::reset_return() {}

device_const_visitor::~device_const_visitor() = default;

void device_const_visitor::operator()(device const& /*d*/) {}

void device_const_visitor::visit_named(std::string const& /*type_name*/, device const& d) {
    (*this)(d);
}

void device_const_visitor::debug() const {}

void device_const_visitor::reset_return() {}

model_preprocessor::~model_preprocessor() = default;

namespace devices_impl {

// Interns the member, not the parameter, which has been moved from by then; type_name_ must
// therefore be initialised first.
container_base::container_base(std::string type_name)
    : type_name_(std::move(type_name)), interned_type_name_(&device::intern_type_name(type_name_)) {
}

void container_base::set_type_name(std::string const& type_name) {
    type_name_ = type_name;
    // Both forms of the name change together; otherwise the pointer would still give the old type.
    interned_type_name_ = &device::intern_type_name(type_name_);
}

container_base::~container_base() = default;

// Runs the whole walk and returns false without ever calling the hook.
bool container_base::parallel_foreach_after_parts(std::string const& name, device_visitor& visitor,
                                                  part_hook const& /*after_part*/) {
    parallel_foreach(name, visitor);
    return false;
}

bool container_base::parallel_foreach_return_after_parts(std::string const& name,
                                                         device_visitor& visitor,
                                                         visitor_copies& copies,
                                                         part_hook const& /*after_part*/) {
    parallel_foreach_return(name, visitor, copies);
    return false;
}

factory_base::~factory_base() = default;

} // namespace devices_impl

} // namespace granite::circuit
