// Exceptions of the flattened circuit database. Two bases, `duplicate` (something defined
// twice) and `invalid` (a look-up or request that cannot be served), hold the text; every
// concrete class only builds that text from its qualified name, a fixed phrase and the argument.
// Catch a concrete class or a base; `what()` is the same through either.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace granite::circuit {

class id;

// Base of the "defined twice" errors; empty text when default-constructed.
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

// Ids are shown by their identity text (id::to_string); only invalid_id adds the name.
class duplicate_id : public duplicate {
public:
    explicit duplicate_id(id const& which);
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

class invalid_id : public invalid {
public:
    // Identity text, a blank and the name in double quotes.
    explicit invalid_id(id const& which);
    // A name that no id was made for.
    explicit invalid_id(std::string const& name);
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

class invalid_parameter_default_type : public invalid {
public:
    explicit invalid_parameter_default_type(std::string const& name);
};

class invalid_hdl_object : public invalid {
public:
    explicit invalid_hdl_object(std::string const& name);
};

class invalid_hdl_file : public invalid {
public:
    explicit invalid_hdl_file(std::string const& name);
};

class invalid_hdl_file_path : public invalid {
public:
    explicit invalid_hdl_file_path(std::string const& name);
};

class invalid_hdl_file_extension : public invalid {
public:
    explicit invalid_hdl_file_extension(std::string const& name);
};

class invalid_net : public invalid {
public:
    explicit invalid_net(id const& which);
};

class invalid_device : public invalid {
public:
    explicit invalid_device(id const& which);
};

class invalid_device_type : public invalid {
public:
    explicit invalid_device_type(std::string const& name);
};

class invalid_reducer_device_type : public invalid {
public:
    invalid_reducer_device_type();
};

class invalid_analysis : public invalid {
public:
    explicit invalid_analysis(std::string const& name);
};

class invalid_pin_current : public invalid {
public:
    invalid_pin_current();
    explicit invalid_pin_current(std::string const& name);
};

class invalid_output_parameter_alias : public invalid {
public:
    invalid_output_parameter_alias();
    explicit invalid_output_parameter_alias(std::string const& name);
};

// The fitting cache could not give results: the file or the compiler command that failed and
// why (a missing file, a compiler that could not start or failed, a file that does not read).
class prf_cache_error : public invalid {
public:
    explicit prf_cache_error(std::string const& reason);
};

} // namespace granite::circuit
