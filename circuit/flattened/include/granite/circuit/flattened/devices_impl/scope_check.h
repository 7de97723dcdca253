// Conditions on the parameters an instance (and its model) is given, as small trees of checks.
// A device plug-in registers one per device type with devices::add_nonlinear_check; when it
// holds for an instance, the expander creates the device as the registered alternative type.
//
//   scope_check_group heat(scope_check_group::evAnd);
//   heat.add_check(scope_check_param(scope_check::evInstance, "heat",
//   scope_check_param::evNotEqual, 0.0))
//       .add_check(scope_check_param(scope_check::evInstance, "rth", scope_check_param::evNotEqual,
//       0.0));
//   devices::add_nonlinear_check("resistor", "nonlinear_resistor", heat);   // stores a copy
//
// A parameter counts as present when the scope itself holds it (parents are not searched).
// Checks never throw for a missing parameter; a registered default of the wrong type read by
// scope_check_defaults throws boost::bad_any_cast.
#pragma once

#include "granite/circuit/flattened/export.h"

#include <cstdint>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>

namespace granite {
class scope;
}

namespace granite::circuit::devices_impl {

class GRANITE_CIRCUIT_FLATTENED_API scope_check {
public:
    enum et_source : std::int32_t {
        evModel = 0,    // the model's scope, printed "M"
        evInstance = 1, // the instance's scope, printed "I"
    };

    scope_check() = default;
    scope_check(scope_check const&) = default;
    scope_check& operator=(scope_check const&) = default;
    virtual ~scope_check();

    // Against the instance scope alone: checks of the model's scope are false.
    [[nodiscard]] virtual bool check(granite::scope const& instance) const = 0;
    [[nodiscard]] virtual bool check(granite::scope const& instance,
                                     granite::scope const& model) const = 0;
    // A deep copy of the same class, owned by the caller.
    [[nodiscard]] virtual std::unique_ptr<scope_check> copy() const = 0;
    [[nodiscard]] virtual std::string to_string() const = 0;
    [[nodiscard]] virtual std::uint64_t get_mem_usage() const;
};

// Compares one parameter of a scope with a value.
class GRANITE_CIRCUIT_FLATTENED_API scope_check_param : public scope_check {
public:
    enum et_test : std::int32_t {
        evNotAvailable = 0, // the parameter is not present; printed "n/a"
        evNotEqual = 1,     // "!= "
        evEqual = 2,        // "== "
        evGreater = 3,      // "> "
        evGreaterEqual = 4, // ">= "
        evLess = 5,         // "< "
        evLessEqual = 6,    // "<= "
    };

    scope_check_param() = default;
    scope_check_param(et_source check_source, std::string parameter, et_test check_test,
                      double check_value);
    scope_check_param(scope_check_param const& other);
    scope_check_param& operator=(scope_check_param const& other);
    ~scope_check_param() override;

    [[nodiscard]] bool check(granite::scope const& instance) const override;
    [[nodiscard]] bool check(granite::scope const& instance,
                             granite::scope const& model) const override;
    [[nodiscard]] std::unique_ptr<scope_check> copy() const override;
    // "I[name] > 1e-06", "M[rth] n/a".
    [[nodiscard]] std::string to_string() const override;
    [[nodiscard]] std::uint64_t get_mem_usage() const override;

    void clone(scope_check_param const& other);
    void clear() {}
    // The test between x and `value`; false for evNotAvailable.
    [[nodiscard]] bool check_value(double x) const;
    // The same for any test and value.
    [[nodiscard]] static bool compare(et_test test, double x, double value);

    std::string name;
    double value = 0.0;
    et_source source = evInstance;
    et_test test = evNotEqual;

protected:
    // The check of the chosen scope (null: the one-scope form asked for the model).
    [[nodiscard]] bool check_scope(granite::scope const* chosen) const;
};

// Whether a parameter holds an expression of circuit quantities (node voltages, currents).
class GRANITE_CIRCUIT_FLATTENED_API scope_check_expression : public scope_check {
public:
    scope_check_expression() = default;
    scope_check_expression(et_source check_source, std::string parameter);
    scope_check_expression(scope_check_expression const& other);
    scope_check_expression& operator=(scope_check_expression const& other);
    ~scope_check_expression() override;

    [[nodiscard]] bool check(granite::scope const& instance) const override;
    [[nodiscard]] bool check(granite::scope const& instance,
                             granite::scope const& model) const override;
    [[nodiscard]] std::unique_ptr<scope_check> copy() const override;
    // "I[r] expression".
    [[nodiscard]] std::string to_string() const override;
    [[nodiscard]] std::uint64_t get_mem_usage() const override;

    void clone(scope_check_expression const& other);
    void clear() {}

    std::string name;
    et_source source = evInstance;

private:
    [[nodiscard]] bool check_scope(granite::scope const* chosen) const;
};

// AND or OR of member checks, evaluated in order and stopped early.
class GRANITE_CIRCUIT_FLATTENED_API scope_check_group : public scope_check {
public:
    enum et_test : std::int32_t {
        evAnd = 0,
        evOr = 1,
    };

    scope_check_group() = default;
    explicit scope_check_group(et_test group_test);
    scope_check_group(scope_check_group const& other);
    scope_check_group& operator=(scope_check_group const& other);
    ~scope_check_group() override;

    // An empty AND group is true, an empty OR group false.
    [[nodiscard]] bool check(granite::scope const& instance) const override;
    [[nodiscard]] bool check(granite::scope const& instance,
                             granite::scope const& model) const override;
    [[nodiscard]] std::unique_ptr<scope_check> copy() const override;
    // "[ a AND b ]", "[  ]" when empty.
    [[nodiscard]] std::string to_string() const override;
    [[nodiscard]] std::uint64_t get_mem_usage() const override;

    // Copies the test and appends copies of the other's checks (its own ones stay).
    void clone(scope_check_group const& other);
    // Destroys the member checks; the test stays.
    void clear();
    // Appends a copy of the check; the caller keeps its object.
    scope_check_group& add_check(scope_check const& check);

    std::list<std::unique_ptr<scope_check>> checks;
    et_test test = evOr;
};

// Compares the default registered for a parameter in a device type's table with a value.
class GRANITE_CIRCUIT_FLATTENED_API scope_check_defaults : public scope_check_param {
public:
    enum et_device_type : std::int32_t {
        evNType = 0, // the general default, printed "(defN)"
        evPType = 1, // the p-polarity default, printed "(defP)"
        evAny = 2,   // the general default, printed "(def)"
    };

    scope_check_defaults() = default;
    scope_check_defaults(std::string type, et_source check_source, std::string parameter,
                         et_device_type default_kind, et_test check_test, double check_value);
    scope_check_defaults(scope_check_defaults const& other);
    scope_check_defaults& operator=(scope_check_defaults const& other);
    ~scope_check_defaults() override;

    // The scopes are not read: the instance table of device_type for the instance source, its
    // model table for the model source (the one-scope form only the instance table). No
    // table: false; a name the table lacks: true only for evNotAvailable; a default that is
    // neither real nor integer: false.
    [[nodiscard]] bool check(granite::scope const& instance) const override;
    [[nodiscard]] bool check(granite::scope const& instance,
                             granite::scope const& model) const override;
    [[nodiscard]] std::unique_ptr<scope_check> copy() const override;
    // "resistor(def)I[heat] != 0".
    [[nodiscard]] std::string to_string() const override;
    [[nodiscard]] std::uint64_t get_mem_usage() const override;

    void clone(scope_check_defaults const& other);

    std::string device_type;
    et_device_type kind = evAny;

private:
    [[nodiscard]] bool check_table(bool model_table) const;
};

// Writes the check's own printed form.
GRANITE_CIRCUIT_FLATTENED_API std::ostream& operator<<(std::ostream& os, scope_check const& check);

class settle_plan;

// The registry's record of one nonlinear check: the type to use when the condition holds.
class GRANITE_CIRCUIT_FLATTENED_API nonlinear_check {
public:
    nonlinear_check();
    nonlinear_check(std::string alternative, scope_check const& check);
    nonlinear_check(nonlinear_check const& other);
    nonlinear_check& operator=(nonlinear_check const& other);
    nonlinear_check(nonlinear_check&&) noexcept;
    nonlinear_check& operator=(nonlinear_check&&) noexcept;
    ~nonlinear_check();

    // Whether the condition holds for the instance scope (one-scope form): most instances are
    // settled by their own values through the plan made with the record, the others by the
    // condition itself. False without a condition.
    [[nodiscard]] bool holds(granite::scope const& instance) const;

    std::string nonlinear_type;
    std::unique_ptr<scope_check> condition; // may be null: no condition

private:
    // The condition flattened, made with the record from its own condition (the condition
    // is not changed once registered).
    std::unique_ptr<settle_plan> plan_;
};

} // namespace granite::circuit::devices_impl
