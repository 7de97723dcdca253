// Exceptions of the flattened circuit database. They come in families, one per namespace: this
// header's `granite::circuit` (errors of the circuit database) and `granite::circuit::device_info`
// (errors in a device description, device_info/exceptions.h). Each family has two bases,
// `duplicate` (something defined twice) and `invalid` (a look-up or request that cannot be
// served), which alone hold the text and define `what()`; every concrete class only builds that
// text from its qualified name, a fixed phrase and the argument. Catch a concrete class or a
// base; `what()` is the same through either. The families are apart: a handler for one family's
// base never catches the other's.
//
// Both families are made from the templates below, so the classes they share (same name, same
// phrase, another namespace) are written once; the library builds the templates for both.
#pragma once

#include "granite/circuit/flattened/export.h"

#include <cstdint>
#include <exception>
#include <string>

namespace granite::circuit {

class id;

namespace exceptions_impl {

// A family: the namespace its class names and texts start with.
struct GRANITE_CIRCUIT_FLATTENED_API circuit_family {
    static constexpr char const* prefix = "granite::circuit::";
};
struct GRANITE_CIRCUIT_FLATTENED_API device_info_family {
    static constexpr char const* prefix = "granite::circuit::device_info::";
};

// Base of a family's "defined twice" errors; empty text when default-constructed.
template <class Family>
class GRANITE_CIRCUIT_FLATTENED_API basic_duplicate : public std::exception {
public:
    basic_duplicate() = default;
    ~basic_duplicate() override;
    [[nodiscard]] char const* what() const noexcept override { return message_.c_str(); }

protected:
    // The text is the family's prefix followed by text (the class name and the rest).
    explicit basic_duplicate(std::string const& text);

private:
    std::string message_;
};

// Base of a family's "invalid request" errors; empty text when default-constructed.
template <class Family> class GRANITE_CIRCUIT_FLATTENED_API basic_invalid : public std::exception {
public:
    basic_invalid() = default;
    ~basic_invalid() override;
    [[nodiscard]] char const* what() const noexcept override { return message_.c_str(); }

protected:
    // The text is the family's prefix followed by text (the class name and the rest).
    explicit basic_invalid(std::string const& text);

private:
    std::string message_;
};

// The classes both families have.
template <class Family>
class GRANITE_CIRCUIT_FLATTENED_API basic_duplicate_parameter : public basic_duplicate<Family> {
public:
    explicit basic_duplicate_parameter(std::string const& name);
};

template <class Family>
class GRANITE_CIRCUIT_FLATTENED_API basic_duplicate_device_type : public basic_duplicate<Family> {
public:
    explicit basic_duplicate_device_type(std::string const& name);
};

template <class Family>
class GRANITE_CIRCUIT_FLATTENED_API basic_duplicate_parameter_alias
    : public basic_duplicate<Family> {
public:
    explicit basic_duplicate_parameter_alias(std::string const& name);
};

template <class Family>
class GRANITE_CIRCUIT_FLATTENED_API basic_duplicate_pin_current : public basic_duplicate<Family> {
public:
    explicit basic_duplicate_pin_current(std::string const& name);
};

template <class Family>
class GRANITE_CIRCUIT_FLATTENED_API basic_invalid_parameter : public basic_invalid<Family> {
public:
    basic_invalid_parameter();
    explicit basic_invalid_parameter(std::string const& name);
};

template <class Family>
class GRANITE_CIRCUIT_FLATTENED_API basic_invalid_parameter_type : public basic_invalid<Family> {
public:
    basic_invalid_parameter_type();
    // Says "Invalid parameter requested", like a missing parameter.
    explicit basic_invalid_parameter_type(std::string const& name);
    // The text names the type before the parameter.
    basic_invalid_parameter_type(std::string const& parameter, std::string const& type);
};

template <class Family>
class GRANITE_CIRCUIT_FLATTENED_API basic_invalid_pin_current : public basic_invalid<Family> {
public:
    basic_invalid_pin_current();
    explicit basic_invalid_pin_current(std::string const& name);
};

} // namespace exceptions_impl

using duplicate = exceptions_impl::basic_duplicate<exceptions_impl::circuit_family>;
using invalid = exceptions_impl::basic_invalid<exceptions_impl::circuit_family>;

using duplicate_parameter =
    exceptions_impl::basic_duplicate_parameter<exceptions_impl::circuit_family>;
using duplicate_device_type =
    exceptions_impl::basic_duplicate_device_type<exceptions_impl::circuit_family>;
using duplicate_parameter_alias =
    exceptions_impl::basic_duplicate_parameter_alias<exceptions_impl::circuit_family>;
using duplicate_pin_current =
    exceptions_impl::basic_duplicate_pin_current<exceptions_impl::circuit_family>;
using invalid_parameter = exceptions_impl::basic_invalid_parameter<exceptions_impl::circuit_family>;
using invalid_parameter_type =
    exceptions_impl::basic_invalid_parameter_type<exceptions_impl::circuit_family>;
using invalid_pin_current =
    exceptions_impl::basic_invalid_pin_current<exceptions_impl::circuit_family>;

// Ids are shown by their identity text (id::to_string); only invalid_id adds the name.
class GRANITE_CIRCUIT_FLATTENED_API duplicate_id : public duplicate {
public:
    explicit duplicate_id(id const& which);
};

class GRANITE_CIRCUIT_FLATTENED_API invalid_id : public invalid {
public:
    // Identity text, a blank and the name in double quotes.
    explicit invalid_id(id const& which);
    // A name that no id was made for.
    explicit invalid_id(std::string const& name);
};

class GRANITE_CIRCUIT_FLATTENED_API invalid_parameter_default_type : public invalid {
public:
    explicit invalid_parameter_default_type(std::string const& name);
};

class GRANITE_CIRCUIT_FLATTENED_API invalid_hdl_object : public invalid {
public:
    explicit invalid_hdl_object(std::string const& name);
};

class GRANITE_CIRCUIT_FLATTENED_API invalid_hdl_file : public invalid {
public:
    explicit invalid_hdl_file(std::string const& name);
};

class GRANITE_CIRCUIT_FLATTENED_API invalid_hdl_file_path : public invalid {
public:
    explicit invalid_hdl_file_path(std::string const& name);
};

class GRANITE_CIRCUIT_FLATTENED_API invalid_hdl_file_extension : public invalid {
public:
    explicit invalid_hdl_file_extension(std::string const& name);
};

class GRANITE_CIRCUIT_FLATTENED_API invalid_net : public invalid {
public:
    explicit invalid_net(id const& which);
};

class GRANITE_CIRCUIT_FLATTENED_API invalid_device : public invalid {
public:
    explicit invalid_device(id const& which);
};

class GRANITE_CIRCUIT_FLATTENED_API invalid_device_type : public invalid {
public:
    explicit invalid_device_type(std::string const& name);
};

class GRANITE_CIRCUIT_FLATTENED_API invalid_reducer_device_type : public invalid {
public:
    invalid_reducer_device_type();
};

class GRANITE_CIRCUIT_FLATTENED_API invalid_analysis : public invalid {
public:
    explicit invalid_analysis(std::string const& name);
};

class GRANITE_CIRCUIT_FLATTENED_API invalid_output_parameter_alias : public invalid {
public:
    invalid_output_parameter_alias();
    // The name follows the colon directly, without a blank.
    explicit invalid_output_parameter_alias(std::string const& name);
};

// The fitting cache could not give results: the file or the compiler command that failed and
// why (a missing file, a compiler that could not start or failed, a file that does not read).
class GRANITE_CIRCUIT_FLATTENED_API prf_cache_error : public invalid {
public:
    explicit prf_cache_error(std::string const& reason);
};

} // namespace granite::circuit
