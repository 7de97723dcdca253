// What the sources of the repository output share: the handler guard, the value store and the
// option readers.
#pragma once

#include "output_failure.h"
#include "voltaic/resdb/resdb_output.h"

#include <resdbapi/exceptions.h>
#include <resdbapi/names.h>
#include <resdbapi/set.h>

#include <osprey/options.h>

#include <bit>
#include <filesystem>
#include <string>
#include <string_view>

namespace voltaic::plugin::output {

namespace resdb_detail {

inline std::string s(std::string_view v) {
    return std::string(v);
}

// The option's value, or the fallback when the option is not registered (a fixture that set
// up only some options).
template <class T> T option_or(char const* name, T const& fallback) {
    auto const& registry = osprey::options::instance();
    if (!registry.has(name))
        return fallback;
    return registry.get_option_as<T>(name);
}

inline std::string text_option(char const* name) {
    return option_or<std::string>(name, std::string());
}

inline bool flag_option(char const* name) {
    return option_or<bool>(name, false);
}

} // namespace resdb_detail

// A disk that fails under the repository (full, removed, unwritable) ends the run as a failed
// write, never as an unhandled exception or a run that passes without its results.
template <class F> void resdb_output::guarded(F&& body) {
    try {
        body();
    } catch (resdbapi::filesystem_error const& e) {
        resdb_detail::fail_output(e.what());
    } catch (std::filesystem::filesystem_error const& e) {
        resdb_detail::fail_output(e.what());
    }
}

inline resdbapi::structure* resdb_output::record_of(analysis_state& a,
                                                    voltaic::output::result_id const& engine_id) {
    auto const id = a.ids.find(engine_id);
    if (id == a.ids.end()) {
        warn_once(nullptr, "unannounced result", "");
        return nullptr;
    }
    auto const in_point = a.point.values.find(id->second);
    if (in_point != a.point.values.end())
        return &in_point->second;
    // Records of a point are never removed, so the address stays valid for the analysis.
    return &a.point.values.emplace(id->second, a.values).first->second;
}

inline std::int64_t resdb_output::row_position_of(analysis_state& a,
                                                  voltaic::output::result_id const& engine_id) {
    auto const at = a.positions.find(engine_id);
    if (at == a.positions.end()) {
        warn_once(nullptr, "unannounced result", "");
        return -1;
    }
    a.row.held[at->second] = 1;
    return static_cast<std::int64_t>(at->second);
}

template <class Fill>
void resdb_output::store(analysis_state& a, voltaic::output::result_id const& engine_id,
                         Fill&& fill) {
    if (a.rows) {
        if (std::int64_t const at = row_position_of(a, engine_id); at >= 0)
            fill(value_target(a, static_cast<std::uint64_t>(at)));
        return;
    }
    if (resdbapi::structure* record = record_of(a, engine_id))
        fill(value_target(*record));
}

inline void resdb_output::value_target::put(std::uint64_t member, resdbapi::structure::et_type type,
                                            std::uint64_t bits) const {
    if (member >= a_->types.size())
        throw resdbapi::invalid_member(member);
    if (a_->types[member] != type)
        throw resdbapi::invalid_member_type(member);
    auto const& slots = a_->set->get_row_slots(position_);
    std::int64_t const slot = member < slots.size() ? slots[member] : -1;
    if (slot >= 0) {
        a_->row.values[a_->offsets[position_] + static_cast<std::uint64_t>(slot)] = bits;
        return;
    }
    // A number the result's value type leaves at 0: only the others are listed.
    auto const key = std::pair(position_ + 1, member);
    if (bits == 0)
        a_->numbers.erase(key);
    else
        a_->numbers[key] = bits;
}

inline void resdb_output::value_target::real(std::uint64_t member, double v) const {
    if (record_ != nullptr)
        record_->set_value<double>(member, v);
    else
        put(member, resdbapi::structure::type_double, std::bit_cast<std::uint64_t>(v));
}

inline void resdb_output::value_target::integer(std::uint64_t member, int v) const {
    if (record_ != nullptr)
        record_->set_value<int>(member, v);
    else
        put(member, resdbapi::structure::type_int,
            static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
}

inline void resdb_output::value_target::text(std::uint64_t member, std::string const& v) const {
    if (record_ != nullptr) {
        record_->set_value(member, v);
        return;
    }
    if (member >= a_->types.size())
        throw resdbapi::invalid_member(member);
    if (a_->types[member] != resdbapi::structure::type_string)
        throw resdbapi::invalid_member_type(member);
    // The empty string is every string's value until set: only the others are listed.
    auto const key = std::pair(position_ + 1, member);
    if (v.empty())
        a_->texts.erase(key);
    else
        a_->texts[key] = v;
}

} // namespace voltaic::plugin::output
