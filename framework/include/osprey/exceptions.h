// The framework's exception classes. Every text begins with the qualified class name.
#pragma once

#include "osprey/export.h"

#include <cstdint>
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
        : invalid("osprey::invalid_exit_code: Invalid exit_code requested: " + std::to_string(code)) {}
};

class OSPREY_API invalid_parameter : public invalid {
public:
    explicit invalid_parameter(std::string const& name)
        : invalid("osprey::invalid_parameter: Invalid parameter requested: " + name) {}
};

} // namespace osprey
