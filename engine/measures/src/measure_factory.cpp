#include "voltaic/measures/measure_factory.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/measures/measure.h"

namespace voltaic::output {

std::map<std::string, measure_factory::constructor>& measure_factory::table() {
    static std::map<std::string, constructor> csMeasureConstructors;
    return csMeasureConstructors;
}

std::optional<measure_factory::constructor>
measure_factory::find_measure_constructor(std::string const& function) {
    auto const it = table().find(function);
    if (it == table().end())
        return std::nullopt;
    return it->second;
}

bool measure_factory::register_measure_constructor(std::string const& function, constructor make) {
    return table().emplace(function, std::move(make)).second;
}

measure* measure_factory::create_measure(std::string const& measure_name,
                                         measure_scope const& where,
                                         granite::scope const& parent) const {
    granite::scope resolved(parameters);
    resolved.set_parent(&parent);
    resolved.resolve_expressions(0);
    // Only the statement's own "function" counts, never one of the enclosing scopes.
    if (resolved.find_entry("function") == nullptr || !resolved.is_string("function"))
        return nullptr;
    auto const function = resolved.get_string("function");
    auto const make = find_measure_constructor(function);
    if (!make) {
        voltaic::glError.do_named_packet("MEASUREMENT-10", function, measure_name);
        return nullptr;
    }
    auto* m = (*make)(measure_name, where, resolved);
    if (m == nullptr)
        voltaic::glError.do_named_packet("MEASUREMENT-9", function, measure_name);
    return m;
}

} // namespace voltaic::output
