// Exception classes of the expression library. Each text begins with the qualified class name.
//   invalid_expression    an expression failed to compile or evaluate (after its message was sent)
//   invalid_arg_type      an operation was given a value kind it does not take
//   invalid_arg_mismatch  == or != on operands that cannot be compared
#pragma once

#include "granite/params/export.h"

#include <exception>
#include <string>
#include <utility>

namespace granite {

class GRANITE_PARAMS_API invalid_expression : public std::exception {
public:
    explicit invalid_expression(std::string const& text)
        : message_("granite::invalid_expression: Invalid expression: " + text) {}
    [[nodiscard]] char const* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

namespace expression_impl {

// Base of the evaluation errors; empty text when built by its own constructor.
class GRANITE_PARAMS_API invalid : public std::exception {
public:
    invalid() = default;
    [[nodiscard]] char const* what() const noexcept override { return message_.c_str(); }

protected:
    explicit invalid(std::string message) : message_(std::move(message)) {}

private:
    std::string message_;
};

class GRANITE_PARAMS_API invalid_arg_type : public invalid {
public:
    invalid_arg_type(std::string const& function, std::string const& type)
        : invalid("granite::expression_impl::invalid_arg_type: Invalid argument type \"" + type +
                  "\" to function \"" + function + "\"") {}
};

class GRANITE_PARAMS_API invalid_arg_mismatch : public invalid {
public:
    explicit invalid_arg_mismatch(std::string const& function)
        : invalid("granite::expression_impl::invalid_arg_mismatch: Invalid argument mismatch to "
                  "function \"" +
                  function + "\"") {}
};

// Kept for interface completeness; nothing in the library throws it.
class GRANITE_PARAMS_API duplicate : public std::exception {
public:
    [[nodiscard]] char const* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

} // namespace expression_impl
} // namespace granite
