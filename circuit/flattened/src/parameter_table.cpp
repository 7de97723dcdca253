/*
 * Stores parameters by name, with aliases and proxies in name-to-name maps of their own, and
 * derives from them a flat, typed summary for fast reading. A lookup tries the stored parameters
 * first and then takes one step through the aliases. The summary is built by the first
 * get_plain_set call and shared by later ones until a new parameter, a new alias or a request for
 * a writable parameter drops it. It points into the stored parameters and aliases, so a reference
 * to it must not be kept across such a change.
 */
#include "granite/circuit/flattened/parameter_table.h"

#include "granite/circuit/flattened/exceptions.h"

#include <algorithm>
#include <set>
#include <utility>

namespace granite::circuit {

namespace {

// Bytes of a hash node beyond its value: the link and the cached hash, and a bucket slot.
constexpr std::uint64_t csHashNodeBytes = 2 * sizeof(void*) + sizeof(std::size_t);

// The value of an any that holds exactly T, or null (an empty any or another type).
template <typename T> T const* held(boost::any const& a) {
    return a.empty() ? nullptr : boost::any_cast<T>(&a);
}

// The range tests of the set-up's plain readers: bounds the list could not read never pass.
bool in_plain_range(parameter_table::plain_parameter const& e, double value) {
    // bounds_readable says only that neither bound is empty, whatever type it holds. A parameter
    // missing a bound therefore accepts every value, while one whose bounds hold another type than
    // its own accepts none.
    if (!e.has_bounds) {
        return !e.bounds_readable;
    }
    // With '(' at 0 and ']' at 10, the value 0 fails (0 > 0 is false) and 10 passes. A NaN fails
    // both comparisons and so is out of range.
    bool const lower_ok = e.lower_inclusive ? value >= e.lower_real : value > e.lower_real;
    bool const upper_ok = e.upper_inclusive ? value <= e.upper_real : value < e.upper_real;
    return lower_ok && upper_ok;
}

bool in_plain_range(parameter_table::plain_parameter const& e, std::int32_t value) {
    if (!e.has_bounds) {
        return !e.bounds_readable;
    }
    bool const lower_ok = e.lower_inclusive ? value >= e.lower_integer : value > e.lower_integer;
    bool const upper_ok = e.upper_inclusive ? value <= e.upper_integer : value < e.upper_integer;
    return lower_ok && upper_ok;
}

// Type, brackets, default and bounds come from the root, so a proxy shows its target's values,
// while plain.p stays on the proxy itself, whose own id the summary uses.
parameter_table::plain_parameter make_plain(parameter const& p) {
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
        // Both bounds must hold a double. A real parameter given int bounds gets has_bounds false
        // but bounds_readable true, which makes the range test refuse its default.
        if (double const* lo = held<double>(r.min), *hi = held<double>(r.max); lo && hi) {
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
        if (int const* lo = held<int>(r.min), *hi = held<int>(r.max); lo && hi) {
            plain.has_bounds = true;
            plain.lower_integer = *lo;
            plain.upper_integer = *hi;
        }
        break;
    case parameter::evText:
        if (std::string const* t = held<std::string>(r.default_n)) {
            plain.has_default = true;
            // Borrowed, not copied: the string lives in the root's default_n and must outlast the
            // summary.
            plain.default_text = t;
        }
        break;
    default:
        break;
    }
    // The range test reads the bounds, so it has to wait until the switch above has filled them.
    switch (r.type) {
    case parameter::evReal:
        plain.default_in_range = plain.has_default && in_plain_range(plain, plain.default_real);
        break;
    case parameter::evInteger:
        plain.default_in_range = plain.has_default && in_plain_range(plain, plain.default_integer);
        break;
    default:
        break;
    }
    return plain;
}

} // namespace

parameter_table::~parameter_table() = default;

void parameter_table::add_parameter(parameter const& p) {
    add_parameter(parameter(p));
}

// Stores the parameter first and judges its type afterwards, taking the entry out again when the
// type is unset. Whichever exception leaves here, p still has its contents.
void parameter_table::add_parameter(parameter&& p) {
    drop_plain();
    // The key is made from the name before the value takes p over; a name already stored
    // leaves p untouched.
    auto const [entry, inserted] = parameters_.try_emplace(p.name, std::move(p));
    if (!inserted) {
        throw duplicate_parameter(p.name);
    }
    switch (entry->second.get_type()) {
    case parameter::evUnset: {
        // Has to come before the erase, which destroys the entry; the name in the exception is
        // read from p as well.
        p = std::move(entry->second); // the caller keeps what it gave
        parameters_.erase(entry);
        throw invalid_parameter(p.name);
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

// The caller may write through the result, so the summary goes first. Finish writing before the
// next get_plain_set call, since a summary built in between keeps the values it read.
parameter& parameter_table::get_parameter(std::string const& name) {
    drop_plain();
    auto const& self = *this;
    return const_cast<parameter&>(self.get_parameter(name));
}

parameter const& parameter_table::get_parameter(std::string const& name) const {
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

bool parameter_table::has_parameter(std::string const& name) const {
    return parameters_.count(name) != 0 || aliases_.count(name) != 0;
}

// An unknown name gives null here, where get_parameter throws.
parameter const* parameter_table::find_parameter(std::string const& name) const {
    auto const found = parameters_.find(name);
    if (found != parameters_.end()) {
        return &found->second;
    }
    return aliases_.count(name) != 0 ? &get_parameter(name) : nullptr;
}

// The name must be that of a stored parameter, not of another alias, which is what lets lookups
// stop after one step. A repeated alias throws and keeps its first target.
void parameter_table::add_alias(std::string const& alias, std::string const& name) {
    if (parameters_.count(name) == 0) {
        throw invalid_parameter(name);
    }
    drop_plain();
    if (!aliases_.emplace(alias, name).second) {
        throw duplicate_parameter(alias);
    }
}

// Only the target has to be stored already; the proxy usually is not. The summary reads nothing
// from proxies_, so it need not be dropped.
void parameter_table::add_proxy(std::string const& proxy, std::string const& name) {
    if (parameters_.count(name) == 0) {
        throw invalid_parameter(name);
    }
    if (!proxies_.emplace(proxy, name).second) {
        throw duplicate_parameter(proxy);
    }
}

parameter_table::plain_set const& parameter_table::get_plain_set() const {
    // The fast path takes no lock. The acquire pairs with the release store below, so a thread
    // that sees the pointer also sees the filled set.
    if (plain_set const* made = plain_.load(std::memory_order_acquire)) {
        return *made;
    }
    std::lock_guard<std::mutex> const hold(plain_lock_);
    // Another thread may have built the set while this one waited. The mutex already orders the
    // two, so a relaxed load is enough.
    if (plain_set const* made = plain_.load(std::memory_order_relaxed)) {
        return *made;
    }
    auto set = std::make_unique<plain_set>();
    plain_list& list = set->list;
    list.reserve(parameters_.size());
    std::set<std::pair<std::int32_t, std::uint64_t>> slots;
    for (auto const& entry : parameters_) {
        list.push_back(make_plain(entry.second));
        plain_parameter const& e = list.back();
        std::size_t const place = list.size() - 1;
        set->names[entry.first].place = place;
        if (!e.default_in_range) {
            set->tested_as_default.push_back(place);
        }
        // Ids need to differ only within a type: a real and an integer may both have id 3, but two
        // reals with id 3 clear ids_distinct.
        if (!slots.emplace(e.type, e.p->id).second) {
            set->ids_distinct = false;
        }
        std::uint64_t const id = e.p->id;
        if (e.has_default && e.type == parameter::evReal) {
            set->real_defaults.emplace_back(id, e.default_real);
            // One past the largest id among these defaults: ids 2 and 7 raise it to 8.
            set->real_id_end = std::max(set->real_id_end, id + 1);
        } else if (e.has_default && e.type == parameter::evInteger) {
            set->integer_defaults.emplace_back(id, e.default_integer);
            set->integer_id_end = std::max(set->integer_id_end, id + 1);
        } else {
            // Takes in texts, and numbers without a default of their own type. A single entry here
            // that is not a text with a default turns defaults_read_out off for good.
            set->other_defaults.push_back(place);
            set->defaults_read_out =
                set->defaults_read_out && e.has_default && e.type == parameter::evText;
        }
    }
    for (auto const& alias : aliases_) {
        set->names[alias.first].alias = &alias;
    }
    // Ownership is settled before the pointer is published, as readers on the fast path use it at
    // once.
    plain_owned_ = std::move(set);
    plain_.store(plain_owned_.get(), std::memory_order_release);
    return *plain_owned_;
}

void parameter_table::drop_plain() {
    std::lock_guard<std::mutex> const hold(plain_lock_);
    plain_.store(nullptr, std::memory_order_release);
    plain_owned_.reset();
}

std::uint64_t parameter_table::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this);
    for (auto const& [key, p] : parameters_) {
        // On a 64-bit platform csHashNodeBytes adds 2 * 8 + 8 = 24 bytes per entry.
        bytes += sizeof(parameter_map::value_type) + csHashNodeBytes + key.capacity() +
                 p.name.capacity() + p.description.capacity() + p.unit.capacity();
    }
    for (name_map const* map : {&aliases_, &proxies_}) {
        for (auto const& [key, value] : *map) {
            bytes +=
                sizeof(name_map::value_type) + csHashNodeBytes + key.capacity() + value.capacity();
        }
    }
    if (plain_set const* made = plain_.load(std::memory_order_acquire)) {
        bytes += made->list.capacity() * sizeof(plain_parameter);
    }
    return bytes;
}

} // namespace granite::circuit
