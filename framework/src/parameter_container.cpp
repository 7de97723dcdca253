/*
 * Stores values of any type under their names. Setting a name again replaces its value, and
 * looking up an absent name throws instead of returning an empty value.
 */
#include "osprey/parameter_container.h"

namespace osprey {

parameter_container::invalid_parameter::invalid_parameter(std::string const& name)
    : text_("osprey::parameter_container::invalid_parameter: parameter " + name +
            " does not exist.") {}

parameter_container::bad_cast::bad_cast(std::string const& name)
    : text_("osprey::parameter_container::bad_cast: failed conversion using " + name + ".") {}

void parameter_container::set_param(std::string const& name, boost::any value) {
    params_[name] = std::move(value);
}

boost::any const& parameter_container::find(std::string const& name) const {
    auto it = params_.find(name);
    if (it == params_.end())
        throw invalid_parameter(name);
    // The reference is to the stored value itself, so a later set_param of the same name shows
    // through it.
    return it->second;
}

// An estimate: a string's capacity is added even when its characters lie inside the object.
std::uint64_t parameter_container::get_mem_usage() const {
    constexpr std::uint64_t node_overhead = 32; // tree links and colour of a map node
    std::uint64_t bytes = sizeof(*this);
    for (auto const& [name, value] : params_) {
        bytes += node_overhead + sizeof(std::string) + sizeof(boost::any) + name.capacity();
        // The pointer form of any_cast yields null for another type instead of throwing.
        if (auto const* s = boost::any_cast<std::string>(&value))
            bytes += sizeof(std::string) + s->capacity();
        else if (!value.empty())
            bytes += sizeof(double); // numbers and small records
    }
    return bytes;
}

} // namespace osprey
