// The description of one device or model parameter: its value type, its defaults (general,
// per polarity, per netlist dialect), its range with the kind of each bound, and an optional
// link to another parameter of the same table (a proxy) whose type, defaults and range it
// shares. Readers always take these from the root of the proxy chain.
//
// Values are type-erased (boost::any holding double, int or std::string, matching `type`) and
// are read as exactly that type: an empty value or another type throws boost::bad_any_cast.
#pragma once

#include "granite/circuit/flattened/export.h"

#include <granite/language/id.h>

#include <boost/any.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace granite::circuit {

class GRANITE_CIRCUIT_FLATTENED_API parameter {
public:
    enum et_value_type : std::int32_t {
        evUnset = 0,
        evReal = 1,    // double
        evInteger = 2, // int
        evText = 3,    // std::string
    };

    parameter() = default;
    parameter(std::string parameter_name, std::uint64_t parameter_id);
    parameter(parameter const& other);
    parameter& operator=(parameter const& other);
    // Every member taken over, `parent` as a plain pointer: a table stores the parameter its
    // builder declared without copying texts and values.
    parameter(parameter&& other) noexcept = default;
    parameter& operator=(parameter&& other) noexcept = default;
    ~parameter();

    // Copies every member of the other, `parent` as a plain pointer.
    void clone(parameter const& other);
    // Empties the per-dialect defaults; every other member stays.
    void clear();

    // The end of the proxy chain (this parameter when it is no proxy).
    [[nodiscard]] parameter const& root() const;
    // The effective value type: the root's.
    [[nodiscard]] std::int32_t get_type() const { return root().type; }

    // The root's general default (what every reader that is not polarity-specific takes).
    template <typename T> [[nodiscard]] T const& get_default() const {
        return boost::any_cast<T const&>(root().default_n);
    }
    template <typename T> [[nodiscard]] T const& get_default_n() const { return get_default<T>(); }
    template <typename T> [[nodiscard]] T const& get_default_p() const {
        return boost::any_cast<T const&>(root().default_p);
    }
    // The root's default for the dialect when it has one, else its general default.
    template <typename T> [[nodiscard]] T const& get_default_n(language::et_id dialect) const {
        parameter const& r = root();
        auto const found = r.dialect_defaults_n.find(dialect);
        return boost::any_cast<T const&>(found != r.dialect_defaults_n.end() ? found->second
                                                                             : r.default_n);
    }
    template <typename T> [[nodiscard]] T const& get_default_p(language::et_id dialect) const {
        parameter const& r = root();
        auto const found = r.dialect_defaults_p.find(dialect);
        return boost::any_cast<T const&>(found != r.dialect_defaults_p.end() ? found->second
                                                                             : r.default_p);
    }
    template <typename T> [[nodiscard]] T const& get_min() const {
        return boost::any_cast<T const&>(root().min);
    }
    template <typename T> [[nodiscard]] T const& get_max() const {
        return boost::any_cast<T const&>(root().max);
    }

    // Whether the value lies within the root's bounds: always when either bound is unset;
    // "[" and "]" make a bound inclusive, any other bracket exclusive.
    template <typename T> [[nodiscard]] bool is_in_range(T const& value) const {
        parameter const& r = root();
        if (r.min.empty() || r.max.empty()) {
            return true;
        }
        T const& lower = boost::any_cast<T const&>(r.min);
        T const& upper = boost::any_cast<T const&>(r.max);
        if (r.lower_bracket == '[' ? value < lower : !(lower < value)) {
            return false;
        }
        return r.upper_bracket == ']' ? !(upper < value) : value < upper;
    }

    std::string name;        // the key under which the table stores it
    std::string description; // free text
    std::string unit;        // "micron", "ohm", "celsius", ...
    std::map<language::et_id, boost::any> dialect_defaults_n; // n-polarity and polarity-free
    std::map<language::et_id, boost::any> dialect_defaults_p; // p-polarity
    boost::any default_n;                                     // the general default
    boost::any default_p;                                     // the p-polarity default
    boost::any min;                                           // lower bound
    boost::any max;                                           // upper bound
    std::int32_t type = evUnset;
    std::uint64_t id = 0; // the number devices and models store and read the value under
    parameter const* parent = nullptr; // the proxy target, same table, not owned
    char lower_bracket = '[';
    char upper_bracket = ']';
};

} // namespace granite::circuit
