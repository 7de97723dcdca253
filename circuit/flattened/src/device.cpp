#include "granite/circuit/device.h"

#include <osprey/mem_info.h>

#include <mutex>
#include <set>

namespace granite::circuit {

constinit std::string const device::csNoTypeName;

device::~device() = default;

std::string const& device::intern_type_name(std::string const& type_name)
{
    // A tree: its texts never move. A program knows a few dozen kinds. Never destroyed, so
    // that devices of static objects may still read their names at exit.
    static std::mutex lock;
    static auto* const texts = new std::set<std::string, std::less<>>;
    std::lock_guard<std::mutex> const guard(lock);
    return *texts->insert(type_name).first;
}

std::string device::get_display_device_type() const
{
    return *type_name_;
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

void device::extract_mem_usage(osprey::mem_info& /*report*/) const {}

std::uint64_t device::get_self_size() const
{
    return sizeof(device);
}

} // namespace granite::circuit
