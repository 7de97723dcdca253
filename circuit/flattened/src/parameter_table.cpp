#include "granite/circuit/parameter_table.h"

#include "granite/circuit/exceptions.h"

namespace granite::circuit {

namespace {

// Bytes of a hash node beyond its value: the link and the cached hash, and a bucket slot.
constexpr std::uint64_t csHashNodeBytes = 2 * sizeof(void*) + sizeof(std::size_t);

} // namespace

parameter_table::~parameter_table() = default;

void parameter_table::add_parameter(parameter const& p)
{
    auto const [entry, inserted] = parameters_.try_emplace(p.name, p);
    if (!inserted) {
        throw duplicate_parameter(p.name);
    }
    switch (entry->second.get_type()) {
    case parameter::evUnset: {
        std::string const name = p.name;
        parameters_.erase(entry);
        throw invalid_parameter(name);
    }
    case parameter::evReal:
        ++n_real_;
        break;
    case parameter::evInteger:
        ++n_integer_;
        break;
    case parameter::evText:
        ++n_text_;
        break;
    default:
        break; // stored, counted nowhere
    }
}

parameter& parameter_table::get_parameter(std::string const& name)
{
    auto const& self = *this;
    return const_cast<parameter&>(self.get_parameter(name));
}

parameter const& parameter_table::get_parameter(std::string const& name) const
{
    auto const found = parameters_.find(name);
    if (found != parameters_.end()) {
        return found->second;
    }
    auto const alias = aliases_.find(name);
    if (alias != aliases_.end()) {
        // Aliases only ever name stored parameters, so one step is enough.
        auto const target = parameters_.find(alias->second);
        if (target != parameters_.end()) {
            return target->second;
        }
    }
    throw invalid_parameter(name);
}

bool parameter_table::has_parameter(std::string const& name) const
{
    return parameters_.count(name) != 0 || aliases_.count(name) != 0;
}

parameter const* parameter_table::find_parameter(std::string const& name) const
{
    auto const found = parameters_.find(name);
    if (found != parameters_.end()) {
        return &found->second;
    }
    return aliases_.count(name) != 0 ? &get_parameter(name) : nullptr;
}

void parameter_table::add_alias(std::string const& alias, std::string const& name)
{
    if (parameters_.count(name) == 0) {
        throw invalid_parameter(name);
    }
    if (!aliases_.emplace(alias, name).second) {
        throw duplicate_parameter(alias);
    }
}

void parameter_table::add_proxy(std::string const& proxy, std::string const& name)
{
    if (parameters_.count(name) == 0) {
        throw invalid_parameter(name);
    }
    if (!proxies_.emplace(proxy, name).second) {
        throw duplicate_parameter(proxy);
    }
}

std::uint64_t parameter_table::get_mem_usage() const
{
    std::uint64_t bytes = sizeof(*this);
    for (auto const& [key, p] : parameters_) {
        bytes += sizeof(parameter_map::value_type) + csHashNodeBytes + key.capacity() +
                 p.name.capacity() + p.description.capacity() + p.unit.capacity();
    }
    for (name_map const* map : {&aliases_, &proxies_}) {
        for (auto const& [key, value] : *map) {
            bytes +=
                sizeof(name_map::value_type) + csHashNodeBytes + key.capacity() + value.capacity();
        }
    }
    return bytes;
}

} // namespace granite::circuit
