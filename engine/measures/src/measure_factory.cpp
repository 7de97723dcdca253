/*
 * Turns a measure statement into a measure object by looking up the statement's "function" in a
 * table of constructors. The table is static, so all factories share it;
 * init_measure_constructor_table fills it, and register_measure_constructor adds or replaces
 * entries. create_measure resolves the statement's parameters, finds the constructor and calls it,
 * and reports each way this can fail with its own message and a null result.
 */
#include "voltaic/measures/measure_factory.h"

#include "voltaic/measures/measure_average.h"
#include "voltaic/measures/measure_count.h"
#include "voltaic/measures/measure_delay.h"
#include "voltaic/measures/measure_deriv.h"
#include "voltaic/measures/measure_duration.h"
#include "voltaic/measures/measure_eval.h"
#include "voltaic/measures/measure_extremum.h"
#include "voltaic/measures/measure_integ.h"
#include "voltaic/measures/measure_settleflag.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/measures/measure.h"

#include <utility>

namespace voltaic::output {

// Lookups do not fill the table: until init_measure_constructor_table or a registration has run,
// every function is unknown.
std::map<std::string, measure_factory::constructor> measure_factory::csMeasureConstructors;

namespace {

struct row {
    char const* function;
    measure_factory::constructor make; // empty: not provided by this build
};

} // namespace

void measure_factory::init_measure_constructor_table() {
    // Filling happens once. A second pass would overwrite registered constructors with the empty
    // entries below.
    if (!csMeasureConstructors.empty())
        return;
    // Every kind a measure statement can select. The signal-analysis kinds get their
    // constructors from their own room (register_measure_constructor); until then, and for the
    // kinds still to come, a statement naming one is refused with its own message rather than
    // as an unknown function.
    row const rows[] = {
        {"fourier", {}},
        {"timeavg", &measure_timeavg::create_measure},
        {"rms", &measure_rms::create_measure},
        {"em", {}},
        {"area", &measure_area::create_measure},
        {"avg", &measure_avg::create_measure},
        {"absmax", &measure_absmax::create_measure},
        {"max", &measure_max::create_measure},
        {"min", &measure_min::create_measure},
        {"pp", &measure_pp::create_measure},
        {"slope", &measure_slope::create_measure},
        {"eval", &measure_eval::create_measure},
        {"sweep_val", &measure_sweep_val::create_measure},
        {"duration", &measure_duration::create_measure},
        {"integ", &measure_integ::create_measure},
        {"deriv", &measure_deriv::create_measure},
        {"pll", {}},
        {"data_jitter", {}},
        {"count_transitions", &measure_count_transitions::create_measure},
        {"settle", &measure_settle::create_measure},
        {"slew", &measure_slew::create_measure},
        {"ac_gain", {}},
        {"tsnr", {}},
        {"intnoise", {}},
        {"fsnr", {}},
        {"fir", {}},
        {"iir", {}},
        {"histogram", {}},
        {"delay", &measure_delay::create_measure},
        {"bandgap_temp_range", {}},
        {"regulator_dropout_voltage", {}},
        {"dynamic_range", {}},
        {"count_timepoints", &measure_count_timepoints::create_measure},
        {"envelope", {}},
        {"settleflag", &measure_settleflag::create_measure},
    };
    // The map sorts by name, so the order of the rows does not matter, and a name listed twice
    // would keep its later row.
    for (row const& r : rows)
        csMeasureConstructors[r.function] = r.make;
}

void measure_factory::register_measure_constructor(std::string const& function, constructor make) {
    // The built-in rows must go in first: with one registered entry already in the table, the
    // check for empty would keep them out for good.
    init_measure_constructor_table();
    csMeasureConstructors[function] = std::move(make);
}

// Names come in alphabetical order and include the kinds whose constructor is still empty.
std::vector<std::string> measure_factory::get_function_names() {
    std::vector<std::string> names;
    names.reserve(csMeasureConstructors.size());
    for (auto const& [function, make] : csMeasureConstructors)
        names.push_back(function);
    return names;
}

// Two kinds of absence are kept apart: nullopt means the name is unknown, while a returned but
// empty constructor means the name is known and cannot be built yet.
std::optional<measure_factory::constructor>
measure_factory::find_measure_constructor(std::string const& function) {
    auto const it = csMeasureConstructors.find(function);
    if (it == csMeasureConstructors.end())
        return std::nullopt;
    return it->second;
}

measure* measure_factory::create_measure(std::string const& measure_name,
                                         measure_scope const& where,
                                         granite::scope const& parent) const {
    // Works on its own copy of the parameters, so resolving them leaves the factory unchanged and
    // it can create again.
    granite::scope resolved(parameters);
    // The parent must be set before resolving, so that expressions in the statement can use names
    // from the enclosing scope.
    resolved.set_parent(&parent);
    resolved.resolve_expressions(0);
    // Only the statement's own "function" counts, never one of the enclosing scopes.
    if (resolved.find_entry("function") == nullptr || !resolved.is_string("function")) {
        voltaic::glError.do_named_packet("MEASUREMENT-19", measure_name);
        return nullptr;
    }
    auto const function = resolved.get_string("function");
    auto const make = find_measure_constructor(function);
    // An unknown name such as "foo" stops here, while "fir" with its empty entry passes and stops
    // at the next check.
    if (!make) {
        voltaic::glError.do_named_packet("MEASUREMENT-10", function, measure_name);
        return nullptr;
    }
    if (!*make) {
        voltaic::glError.do_named_packet("MEASUREMENT-20", function, measure_name);
        return nullptr;
    }
    // resolved ends with this call, so a constructor has to copy what it needs and keep no
    // reference to it.
    auto* m = (*make)(measure_name, where, resolved);
    if (m == nullptr)
        voltaic::glError.do_named_packet("MEASUREMENT-9", function, measure_name);
    return m;
}

} // namespace voltaic::output
