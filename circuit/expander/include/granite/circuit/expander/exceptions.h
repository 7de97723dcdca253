// The exceptions of the circuit expander: a lookup of something the expander does not hold
// (invalid) and something found twice (duplicate). The two bases hold the text and alone
// define what(); the concrete classes only build the text from a fixed phrase and a name.
#pragma once

#include "granite/circuit/expander/export.h"

#include <exception>
#include <string>

namespace granite::circuit::expansion {

class GRANITE_CIRCUIT_EXPANDER_API duplicate : public std::exception {
public:
    duplicate() = default;
    ~duplicate() override;
    [[nodiscard]] char const* what() const noexcept override { return message_.c_str(); }

protected:
    explicit duplicate(std::string message) : message_(std::move(message)) {}

private:
    std::string message_;
};

class GRANITE_CIRCUIT_EXPANDER_API invalid : public std::exception {
public:
    invalid() = default;
    ~invalid() override;
    [[nodiscard]] char const* what() const noexcept override { return message_.c_str(); }

protected:
    explicit invalid(std::string message) : message_(std::move(message)) {}

private:
    std::string message_;
};

class GRANITE_CIRCUIT_EXPANDER_API duplicate_ams_wrapper : public duplicate {
public:
    explicit duplicate_ams_wrapper(std::string const& name);
    ~duplicate_ams_wrapper() override;
};

// A connect-module name the connect-rule writer holds no template for.
class GRANITE_CIRCUIT_EXPANDER_API invalid_ams_wrapper : public invalid {
public:
    explicit invalid_ams_wrapper(std::string const& name);
    ~invalid_ams_wrapper() override;
};

class GRANITE_CIRCUIT_EXPANDER_API invalid_instance : public invalid {
public:
    explicit invalid_instance(std::string const& name);
    ~invalid_instance() override;
};

} // namespace granite::circuit::expansion
