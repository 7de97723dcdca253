// A measure statement as the collections keep it: its name and its parameters, "function"
// naming the measure kind. When an analysis output starts, the factory resolves a copy of the
// parameters in the caller's scope and calls the constructor of that kind from the class-wide
// table. Measure kinds add their constructor to the table once, when they are linked in.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/selector_records.h"

#include <granite/params/scope.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace voltaic::output {

class measure;

class VOLTAIC_SOLVER_API measure_factory {
public:
    // (measure name, where it was declared, the resolved parameters) -> a new measure, or null.
    using constructor =
        std::function<measure*(std::string const&, measure_scope const&, granite::scope const&)>;

    measure_factory() = default;
    explicit measure_factory(std::string measure_name) : name(std::move(measure_name)) {}

    // A new measure owned by the caller, or null: no text "function" of the statement's own
    // (silently), an unknown function (MEASUREMENT-10), a kind that refuses the parameters
    // (MEASUREMENT-9).
    [[nodiscard]] measure* create_measure(std::string const& measure_name,
                                          measure_scope const& where,
                                          granite::scope const& parent) const;
    // The table entry of a function name, matched exactly.
    [[nodiscard]] static std::optional<constructor>
    find_measure_constructor(std::string const& function);
    // Adds a kind; a name registered before keeps its first constructor. Returns whether added.
    static bool register_measure_constructor(std::string const& function, constructor make);

    granite::scope parameters; // "function" among them; no parent
    std::string name;

private:
    static std::map<std::string, constructor>& table();
};

} // namespace voltaic::output
