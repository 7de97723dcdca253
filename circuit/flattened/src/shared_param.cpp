/*
 * Counts the uses of shared parameter sets, drops unused sets from their map, and builds text keys
 * from a type, a text and chosen parameter values. add_use and remove_use change a set's count
 * under its own mutex, and flush_unused later reads that count to decide what to erase. Sets
 * marked as not to be flushed stay even with no users.
 */
#include "granite/circuit/flattened/shared_param.h"

#include "granite/circuit/flattened/devices_impl/shared_param_factory.h"
#include "granite/circuit/flattened/shared_param_key_factory.h"

#include <granite/params/scope.h>

#include <array>
#include <cstdio>
#include <vector>

namespace granite::circuit {

shared_param::~shared_param() = default;

std::uint64_t shared_param::get_self_size() const {
    return sizeof(shared_param);
}

void shared_param::add_use() {
    std::lock_guard<std::mutex> const hold(count_lock_);
    ++use_count_;
}

void shared_param::remove_use() {
    std::lock_guard<std::mutex> const hold(count_lock_);
    // The count is unsigned, so going below zero would wrap to a huge number and flush_unused
    // would never drop the set.
    if (use_count_ > 0) {
        --use_count_;
    }
}

std::uint64_t shared_param::get_use_count() const {
    std::lock_guard<std::mutex> const hold(count_lock_);
    return use_count_;
}

shared_params::~shared_params() = default;

void shared_params::flush_unused() {
    for (auto entry = sets_.begin(); entry != sets_.end();) {
        shared_param const& set = *entry->second;
        if (set.get_use_count() == 0 && !set.is_do_not_flush()) {
            // Erasing invalidates the iterator, so the walk goes on from the one that erase
            // returns.
            entry = sets_.erase(entry);
        } else {
            ++entry;
        }
    }
}

std::uint64_t shared_params::get_mem_usage() const {
    // A map entry: the tree links and colour, the key and the set pointer.
    constexpr std::uint64_t csEntryBytes = sizeof(set_map::value_type) + 4 * sizeof(void*);
    std::uint64_t bytes = sizeof(*this);
    for (auto const& [key, set] : sets_) {
        bytes += csEntryBytes + key.capacity() + set->get_key().capacity() + set->get_self_size();
    }
    return bytes;
}

shared_param_key_factory::shared_param_key_factory() = default;

shared_param_key_factory::~shared_param_key_factory() = default;

namespace {

// A value as a stream with precision 16 writes it ("%.16g"), without building a stream per key.
void append_value(std::string& key, double value) {
    std::array<char, 32> text{};
    int const length = std::snprintf(text.data(), text.size(), "%.16g", value);
    key.append(text.data(), static_cast<std::size_t>(length));
}

} // namespace

std::string shared_param_key_factory::generate_key(std::string const& type, std::string const& text,
                                                   granite::scope const& scope) const {
    std::string key;
    // A value takes at most 23 characters, as in -1.234567890123456e-308, and its colon makes 24,
    // so the key is built without growing.
    key.reserve(type.size() + text.size() + 1 + 24 * (optional_.size() + required_.size()));
    key.append(type).append(1, ':').append(text);
    for (std::string const& name : optional_) {
        // The colon is written for an absent name too, which keeps the fields in place. With type
        // `r`, text `a` and optional names `w` and `l`, an `l` of 2 alone gives `r:a::2`, and a
        // `w` of 2 alone gives `r:a:2:`.
        key += ':';
        if (scope.find_entry(name) != nullptr) {
            append_value(key, scope.get_double(name));
        }
    }
    for (std::string const& name : required_) {
        key += ':';
        append_value(key, scope.get_double(name));
    }
    return key;
}

namespace devices_impl {

shared_param_factory_base::~shared_param_factory_base() = default;

} // namespace devices_impl

} // namespace granite::circuit
