// A measure statement as the collections keep it: its name and its parameters, "function"
// naming the measure kind. When an analysis output starts, the factory resolves a copy of the
// parameters in the caller's scope and calls the constructor of that kind from the class-wide
// table, which the first factory constructed fills with every kind a statement can select.
//
//   measure_factory f("vmax");
//   f.parameters.set_param("function", std::string("max"), false);
//   measure* m = f.create_measure(f.name, measure_scope(measure_scope::evTop, ""), scope);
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
    // An empty constructor in the table marks a kind this build does not provide.
    using constructor =
        std::function<measure*(std::string const&, measure_scope const&, granite::scope const&)>;

    measure_factory() { init_measure_constructor_table(); }
    explicit measure_factory(std::string measure_name) : name(std::move(measure_name)) {
        init_measure_constructor_table();
    }

    // A new measure owned by the caller, or null: no text "function" of the statement's own
    // (MEASUREMENT-19), an unknown function (MEASUREMENT-10), a kind this build lacks
    // (MEASUREMENT-20), a kind that refuses the parameters (MEASUREMENT-9).
    [[nodiscard]] measure* create_measure(std::string const& measure_name,
                                          measure_scope const& where,
                                          granite::scope const& parent) const;
    // The table entry of a function name, matched exactly.
    [[nodiscard]] static std::optional<constructor>
    find_measure_constructor(std::string const& function);
    // Fills the table with the kinds a statement can select when it is empty; later calls
    // change nothing. Not locked: factories are made while the job is built, on one thread.
    static void init_measure_constructor_table();
    // Installs the constructor of a kind that a room above this one provides, filling its
    // entry of the table (or replacing what it held).
    static void register_measure_constructor(std::string const& function, constructor make);
    // The function names of the table, in name order.
    [[nodiscard]] static std::vector<std::string> get_function_names();

    granite::scope parameters; // "function" among them; no parent
    std::string name;

private:
    static std::map<std::string, constructor> csMeasureConstructors;
};

} // namespace voltaic::output
