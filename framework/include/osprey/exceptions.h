// The framework's exception classes. Every text begins with the qualified class name.
#pragma once

#include "osprey/export.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace osprey {

// Base of the framework's "invalid request" errors.
class OSPREY_API invalid : public std::runtime_error {
public:
    explicit invalid(std::string const& text) : std::runtime_error(text) {}
};

class OSPREY_API invalid_option : public invalid {
public:
    explicit invalid_option(std::string const& name)
        : invalid("osprey::invalid_option: Invalid option requested: " + name) {}
};

class OSPREY_API invalid_option_type : public invalid {
public:
    invalid_option_type() : invalid("osprey::invalid_option_type: Invalid option type") {}
};

class OSPREY_API invalid_exit_code : public invalid {
public:
    explicit invalid_exit_code(std::int64_t code)
        : invalid("osprey::invalid_exit_code: Invalid exit_code requested: " +
                  std::to_string(code)) {}
};

class OSPREY_API invalid_parameter : public invalid {
public:
    explicit invalid_parameter(std::string const& name)
        : invalid("osprey::invalid_parameter: Invalid parameter requested: " + name) {}
};

// Thrown by a component that has reported its failure itself and asks for the program to end
// with its own exit code (20 and up): the plug-in manager and the program's entry pass it on
// and end with that code, adding no message of their own.
class OSPREY_API exit_request : public std::exception {
public:
    [[nodiscard]] virtual std::int32_t exit_code() const = 0;
};

// An exit request carried on by the framework (from a plug-in's init, whose entry no exception
// crosses).
class OSPREY_API exit_with_code : public exit_request {
public:
    explicit exit_with_code(std::int32_t code)
        : code_(code), text_("osprey::exit_with_code: exit code " + std::to_string(code)) {}
    [[nodiscard]] std::int32_t exit_code() const override { return code_; }
    [[nodiscard]] char const* what() const noexcept override { return text_.c_str(); }

private:
    std::int32_t code_;
    std::string text_;
};

} // namespace osprey
