// Exceptions of the device descriptions (parameter, pin and output tables). Same design as the
// circuit database's: two bases hold the text, concrete classes only build it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace granite::circuit::device_info {

// Base of the "declared twice" errors; empty text when default-constructed.
class duplicate : public std::exception {
public:
    duplicate() = default;
    ~duplicate() override;
    [[nodiscard]] char const* what() const noexcept override { return message_.c_str(); }

protected:
    explicit duplicate(std::string message);

private:
    std::string message_;
};

// Base of the "invalid request" errors; empty text when default-constructed.
class invalid : public std::exception {
public:
    invalid() = default;
    ~invalid() override;
    [[nodiscard]] char const* what() const noexcept override { return message_.c_str(); }

protected:
    explicit invalid(std::string message);

private:
    std::string message_;
};

class duplicate_parameter : public duplicate {
public:
    explicit duplicate_parameter(std::string const& name);
};

class duplicate_device_type : public duplicate {
public:
    explicit duplicate_device_type(std::string const& name);
};

class duplicate_parameter_alias : public duplicate {
public:
    explicit duplicate_parameter_alias(std::string const& name);
};

class duplicate_pin_current : public duplicate {
public:
    explicit duplicate_pin_current(std::string const& name);
};

class duplicate_pin : public duplicate {
public:
    explicit duplicate_pin(std::string const& name);
};

class duplicate_pin_alias : public duplicate {
public:
    explicit duplicate_pin_alias(std::string const& name);
};

class invalid_parameter : public invalid {
public:
    invalid_parameter();
    explicit invalid_parameter(std::string const& name);
};

class invalid_parameter_type : public invalid {
public:
    invalid_parameter_type();
    explicit invalid_parameter_type(std::string const& name);
    // The text names the type before the parameter.
    invalid_parameter_type(std::string const& parameter, std::string const& type);
};

class invalid_pin_current : public invalid {
public:
    invalid_pin_current();
    explicit invalid_pin_current(std::string const& name);
};

class invalid_power : public invalid {
public:
    invalid_power();
};

class invalid_parameter_alias : public invalid {
public:
    invalid_parameter_alias();
    explicit invalid_parameter_alias(std::string const& name);
};

class invalid_pin : public invalid {
public:
    explicit invalid_pin(std::string const& name);
    // The position in plain decimal.
    explicit invalid_pin(std::uint64_t index);
};

class invalid_pin_alias : public invalid {
public:
    explicit invalid_pin_alias(std::string const& name);
};

} // namespace granite::circuit::device_info
