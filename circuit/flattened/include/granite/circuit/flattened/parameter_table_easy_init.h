// Chained declaration of a parameter table, as device plug-ins write it while they load:
//
//   devices::add_model_parameters("resistor")
//       ("r", 1).def(1000.0).range_lower('(', 0.0).unit("ohm").description("resistance")
//       ("tc1", 2).def(0.0)
//       .alias("tc", "tc1")
//       .finish();
//
// Each `operator()` and `alias` finishes the parameter declared before; `finish` finishes the
// last one and throws what that raises (duplicate_parameter, invalid_parameter, ...), so a bad
// declaration fails the plug-in's initialisation. A builder destroyed without `finish` still
// adds its pending parameter, but a failure then cannot propagate: it is reported on standard
// error with the type and parameter name (never std::terminate).
//
// A call that needs a pending parameter when none is (def, range, unit, ... before the first
// `operator()`) throws invalid_parameter without a name.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/parameter.h"

#include <granite/language/id.h>

#include <cstdint>
#include <memory>
#include <string>

namespace granite::circuit {

class parameter_table;

class GRANITE_CIRCUIT_FLATTENED_API parameter_table_easy_init {
public:
    // type_name only labels failure reports.
    explicit parameter_table_easy_init(parameter_table* table, std::string type_name = {});
    parameter_table_easy_init(parameter_table_easy_init&& other) noexcept;
    parameter_table_easy_init(parameter_table_easy_init const&) = delete;
    parameter_table_easy_init& operator=(parameter_table_easy_init const&) = delete;
    parameter_table_easy_init& operator=(parameter_table_easy_init&&) = delete;
    ~parameter_table_easy_init();

    // Finishes the pending parameter and starts a new one.
    parameter_table_easy_init& operator()(std::string const& name, std::uint64_t id);

    // Defaults. The first fixes the type; a later one of another type throws
    // invalid_parameter_default_type. The numeric forms also fill an unset range with the
    // widest finite bounds of their type (a range given before stays, one after replaces it).
    parameter_table_easy_init& def(double value);             // p-default 0.0
    parameter_table_easy_init& def(int value);                // p-default 0
    parameter_table_easy_init& def(std::string const& value); // p-default empty, no range
    parameter_table_easy_init& def(std::string const& value_n, std::string const& value_p);
    parameter_table_easy_init& def(double value_n, double value_p);
    parameter_table_easy_init& def(int value_n, int value_p);
    // Per-dialect real default (p-default 0.0); the general defaults stay untouched.
    parameter_table_easy_init& def(language::et_id dialect, double value);

    // Both bounds, inclusive.
    parameter_table_easy_init& range(double lower, double upper);
    parameter_table_easy_init& range(int lower, int upper);
    // A lower bound ('[' inclusive, anything else exclusive) up to the largest finite value.
    parameter_table_easy_init& range_lower(char bracket, double lower);
    parameter_table_easy_init& range_lower(char bracket, int lower);

    parameter_table_easy_init& description(std::string const& text);
    parameter_table_easy_init& unit(std::string const& text);
    // Finishes the pending parameter, then makes alias a second name of name.
    parameter_table_easy_init& alias(std::string const& alias_name, std::string const& name);
    // The pending parameter will defer to target (which must be declared) when finished.
    parameter_table_easy_init& proxy(std::string const& target);

    // Adds the pending parameter (linking a proxy to its target) to the table. On failure the
    // exception propagates and the parameter stays pending.
    parameter_table_easy_init& finish_parameter();
    // The end of a declaration chain: finishes the pending parameter, throwing its failure.
    void finish();

private:
    parameter& pending();
    // Bounds of the widest range, set only while the root has none.
    template <class T> void fill_range(T lower, T upper);
    template <class T> void set_bounds(char bracket, T lower, T upper);
    void agree_type(std::int32_t type);

    std::unique_ptr<parameter> pending_;
    parameter_table* table_;
    std::string type_name_;
    bool finished_ = false;
};

} // namespace granite::circuit
