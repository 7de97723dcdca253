#include "granite/circuit/hierarchical/initial_conditions.h"
#include "granite/circuit/hierarchical/nodesets.h"

namespace granite::circuit {

namespace {

// The merge both sets share: group by group, language by language.
template <class Set> void merge_groups(Set& target, Set const& source) {
    if (&target == &source) {
        return; // its own values over themselves change nothing
    }
    for (auto const& [group, by_language] : source) {
        auto& into = target[group];
        for (auto const& [language, values] : by_language) {
            into[language].copy_from(values);
        }
    }
}

// The same merge taking other's values: a scope missing here is moved over whole, detached
// from the parent it was resolved against (a copy starts without one); one present here takes
// a copy, as above. other ends empty.
template <class Set> void take_groups(Set& target, Set& source) {
    if (&target == &source) {
        return;
    }
    for (auto& [group, by_language] : source) {
        auto& into = target[group];
        for (auto& [language, values] : by_language) {
            auto const [slot, added] = into.try_emplace(language);
            if (added) {
                slot->second = std::move(values);
                slot->second.set_parent(nullptr);
            } else {
                slot->second.copy_from(values);
            }
        }
    }
    source.clear();
}

// A map node costs about four pointers and its colour besides its value.
constexpr std::uint64_t csMapNode = 40;

template <class Set> std::uint64_t scope_bytes(Set const& set) {
    std::uint64_t bytes = 0;
    for (auto const& [group, by_language] : set) {
        bytes += csMapNode + sizeof(by_language);
        for (auto const& [language, values] : by_language) {
            bytes += csMapNode + sizeof(language) + values.get_mem_usage();
        }
    }
    return bytes;
}

template <class Set> void prefix_groups(Set& set, std::string const& prefix) {
    for (auto& [group, by_language] : set) {
        for (auto& [language, values] : by_language) {
            values.add_param_prefix(prefix);
        }
    }
}

} // namespace

void initial_conditions::add_prefix(std::string const& prefix) {
    prefix_groups(*this, prefix);
}

void nodesets::add_prefix(std::string const& prefix) {
    prefix_groups(*this, prefix);
}

initial_conditions& initial_conditions::operator+=(initial_conditions const& other) {
    merge_groups(*this, other);
    return *this;
}

initial_conditions& initial_conditions::operator+=(initial_conditions&& other) {
    take_groups(*this, other);
    return *this;
}

std::uint64_t initial_conditions::get_mem_usage() const {
    return sizeof(*this) + scope_bytes(*this);
}

nodesets& nodesets::operator+=(nodesets const& other) {
    merge_groups(*this, other);
    return *this;
}

nodesets& nodesets::operator+=(nodesets&& other) {
    take_groups(*this, other);
    return *this;
}

std::uint64_t nodesets::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + scope_bytes(*this);
    for (auto const& entry : *this) {
        bytes += entry.first.capacity();
    }
    return bytes;
}

} // namespace granite::circuit
