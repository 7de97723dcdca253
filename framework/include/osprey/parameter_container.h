// Named parameters of any type (a map from name to a type-erased value).
#pragma once

#include "osprey/export.h"

#include <boost/any.hpp>

#include <cstdint>
#include <exception>
#include <map>
#include <string>

namespace osprey {

class OSPREY_API parameter_container {
public:
    // "osprey::parameter_container::invalid_parameter: parameter <name> does not exist."
    class invalid_parameter : public std::exception {
    public:
        explicit invalid_parameter(std::string const& name);
        [[nodiscard]] char const* what() const noexcept override { return text_.c_str(); }

    private:
        std::string text_;
    };

    // "osprey::parameter_container::bad_cast: failed conversion using <name>."
    class bad_cast : public std::exception {
    public:
        explicit bad_cast(std::string const& name);
        [[nodiscard]] char const* what() const noexcept override { return text_.c_str(); }

    private:
        std::string text_;
    };

    // Creates or replaces the entry (a C string is stored as std::string).
    void set_param(std::string const& name, boost::any value);
    void set_param(std::string const& name, char const* value) {
        set_param(name, boost::any(std::string(value)));
    }

    [[nodiscard]] bool has_param(std::string const& name) const { return params_.count(name) != 0; }

    // A copy of the value, held exactly as T; invalid_parameter for a missing name, bad_cast
    // for another type.
    template <class T> [[nodiscard]] T get_param_as(std::string const& name) const;

    void erase_param(std::string const& name) { params_.erase(name); }
    [[nodiscard]] std::size_t size() const { return params_.size(); }
    [[nodiscard]] std::map<std::string, boost::any> const& get_params() const { return params_; }

    // An estimate of the bytes held: the object, each entry's node, name and value (texts by
    // their capacity).
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    [[nodiscard]] boost::any const& find(std::string const& name) const;
    std::map<std::string, boost::any> params_;
};

template <class T> T parameter_container::get_param_as(std::string const& name) const {
    boost::any const& v = find(name);
    if (T const* p = boost::any_cast<T>(&v))
        return *p;
    throw bad_cast(name);
}

} // namespace osprey
