// What the sources of the repository output share: the handler guard, the value store and the
// option readers.
#pragma once

#include "output_failure.h"
#include "voltaic/resdb/resdb_output.h"

#include <resdbapi/exceptions.h>
#include <resdbapi/names.h>
#include <resdbapi/set.h>

#include <osprey/options.h>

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

template <class Fill>
void resdb_output::store(analysis_state& a, voltaic::output::result_id const& engine_id,
                         Fill&& fill) {
    if (resdbapi::structure* record = record_of(a, engine_id))
        fill(*record);
}

} // namespace voltaic::plugin::output
