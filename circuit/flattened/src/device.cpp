#include "granite/circuit/device.h"

#include <osprey/mem_info.h>

namespace granite::circuit {

device::~device() = default;

std::string device::get_display_device_type() const
{
    return type_name_;
}

void device::extra_init(expansion::device const& /*expanded*/, granite::status& /*status*/,
                        flattened& /*circuit*/, boost::any const& /*first*/)
{
}

void device::extra_init(expansion::device const& /*expanded*/, granite::status& /*status*/,
                        flattened& /*circuit*/, boost::any const& /*first*/,
                        boost::any const& /*second*/)
{
}

void device::extra_init(expansion::device const& /*expanded*/, granite::status& /*status*/,
                        flattened& /*circuit*/, boost::any const& /*first*/,
                        boost::any const& /*second*/, boost::any const& /*third*/)
{
}

void device::dump_report(std::ostream& /*os*/) const {}

void device::update_topology() {}

void device::check_topology(topology::graph const& /*graph*/, topology::check& /*check*/) {}

reducer::et_dev_type device::get_reducer_device_type() const
{
    return reducer::evOther;
}

double device::get_reducer_rc_val() const
{
    return 0.0;
}

void device::extract_mem_usage(osprey::mem_info& report) const
{
    report.size += type_name_.capacity();
}

std::uint64_t device::get_self_size() const
{
    return sizeof(device);
}

} // namespace granite::circuit
