#include "granite/circuit/parameter_table.h"

#include "granite/circuit/exceptions.h"

namespace granite::circuit {

namespace {

// Bytes of a hash node beyond its value: the link and the cached hash, and a bucket slot.
constexpr std::uint64_t csHashNodeBytes = 2 * sizeof(void*) + sizeof(std::size_t);

// The value of an any that holds exactly T, or null (an empty any or another type).
template <typename T> T const* held(boost::any const& a)
{
    return a.empty() ? nullptr : boost::any_cast<T>(&a);
}

parameter_table::plain_parameter make_plain(parameter const& p)
{
    parameter_table::plain_parameter plain;
    parameter const& r = p.root();
    plain.p = &p;
    plain.type = r.type;
    plain.lower_inclusive = r.lower_bracket == '[';
    plain.upper_inclusive = r.upper_bracket == ']';
    plain.bounds_readable = !r.min.empty() && !r.max.empty();
    switch (r.type) {
    case parameter::evReal:
        if (double const* d = held<double>(r.default_n)) {
            plain.has_default = true;
            plain.default_real = *d;
        }
        if (double const *lo = held<double>(r.min), *hi = held<double>(r.max); lo && hi) {
            plain.has_bounds = true;
            plain.lower_real = *lo;
            plain.upper_real = *hi;
        }
        break;
    case parameter::evInteger:
        if (int const* i = held<int>(r.default_n)) {
            plain.has_default = true;
            plain.default_integer = *i;
        }
        if (int const *lo = held<int>(r.min), *hi = held<int>(r.max); lo && hi) {
            plain.has_bounds = true;
            plain.lower_integer = *lo;
            plain.upper_integer = *hi;
        }
        break;
    case parameter::evText:
        if (std::string const* t = held<std::string>(r.default_n)) {
            plain.has_default = true;
            plain.default_text = t;
        }
        break;
    default:
        break;
    }
    return plain;
}

} // namespace

parameter_table::~parameter_table() = default;

void parameter_table::add_parameter(parameter const& p)
{
    drop_plain();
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
    drop_plain();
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

parameter_table::plain_list const& parameter_table::get_plain_parameters() const
{
    if (plain_list const* made = plain_.load(std::memory_order_acquire)) {
        return *made;
    }
    std::lock_guard<std::mutex> const hold(plain_lock_);
    if (plain_list const* made = plain_.load(std::memory_order_relaxed)) {
        return *made;
    }
    auto list = std::make_unique<plain_list>();
    list->reserve(parameters_.size());
    for (auto const& entry : parameters_) {
        list->push_back(make_plain(entry.second));
    }
    plain_owned_ = std::move(list);
    plain_.store(plain_owned_.get(), std::memory_order_release);
    return *plain_owned_;
}

void parameter_table::drop_plain()
{
    std::lock_guard<std::mutex> const hold(plain_lock_);
    plain_.store(nullptr, std::memory_order_release);
    plain_owned_.reset();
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
    if (plain_list const* made = plain_.load(std::memory_order_acquire)) {
        bytes += made->capacity() * sizeof(plain_parameter);
    }
    return bytes;
}

} // namespace granite::circuit
