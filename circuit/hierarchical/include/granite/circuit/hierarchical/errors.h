// The exceptions of the hierarchical circuit database: a name asked for and absent (invalid),
// a name created twice (duplicate), an operation not allowed on the object at hand (illegal).
// Every text is the qualified class name, ": ", a fixed phrase and the name, built once when
// the exception is made.
#pragma once

#include "granite/circuit/hierarchical/export.h"

#include <exception>
#include <string>

namespace granite::circuit::hierarchy {

// What the three families share: the text, made once, and what() giving it.
class GRANITE_CIRCUIT_HIERARCHICAL_API hierarchy_error : public std::exception {
public:
    hierarchy_error() = default;
    ~hierarchy_error() override;
    [[nodiscard]] char const* what() const noexcept override { return message_.c_str(); }

protected:
    explicit hierarchy_error(std::string message) : message_(std::move(message)) {}

private:
    std::string message_;
};

// Something was asked for that does not exist.
class GRANITE_CIRCUIT_HIERARCHICAL_API invalid : public hierarchy_error {
public:
    invalid() = default;
    ~invalid() override;

protected:
    using hierarchy_error::hierarchy_error;
};

// Something was created or added a second time.
class GRANITE_CIRCUIT_HIERARCHICAL_API duplicate : public hierarchy_error {
public:
    duplicate() = default;
    ~duplicate() override;

protected:
    using hierarchy_error::hierarchy_error;
};

// An operation that is not allowed on this object.
class GRANITE_CIRCUIT_HIERARCHICAL_API illegal : public hierarchy_error {
public:
    illegal() = default;
    ~illegal() override;

protected:
    using hierarchy_error::hierarchy_error;
};

class GRANITE_CIRCUIT_HIERARCHICAL_API invalid_instance : public invalid {
public:
    explicit invalid_instance(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API invalid_subcircuit : public invalid {
public:
    explicit invalid_subcircuit(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API invalid_model : public invalid {
public:
    explicit invalid_model(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API invalid_paramset : public invalid {
public:
    explicit invalid_paramset(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API invalid_parameter : public invalid {
public:
    explicit invalid_parameter(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API invalid_change : public invalid {
public:
    invalid_change();
};

class GRANITE_CIRCUIT_HIERARCHICAL_API invalid_age_model : public invalid {
public:
    explicit invalid_age_model(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API invalid_hdl_file : public invalid {
public:
    explicit invalid_hdl_file(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API invalid_hdl_file_path : public invalid {
public:
    explicit invalid_hdl_file_path(std::string const& path);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API invalid_hdl_file_extension : public invalid {
public:
    explicit invalid_hdl_file_extension(std::string const& path);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API invalid_hdl_module : public invalid {
public:
    explicit invalid_hdl_module(std::string const& name);
};

// A module missing from a file; get_name() gives the module alone.
class GRANITE_CIRCUIT_HIERARCHICAL_API invalid_hdl_module_in_file : public invalid {
public:
    invalid_hdl_module_in_file(std::string const& name, std::string const& file);
    [[nodiscard]] std::string const& get_name() const { return name_; }

private:
    std::string name_;
};

class GRANITE_CIRCUIT_HIERARCHICAL_API invalid_hdl_pin : public invalid {
public:
    explicit invalid_hdl_pin(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API invalid_hdl_parameter : public invalid {
public:
    explicit invalid_hdl_parameter(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API invalid_hdl_paramset : public invalid {
public:
    explicit invalid_hdl_paramset(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API invalid_hdl_connect_rules : public invalid {
public:
    explicit invalid_hdl_connect_rules(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API duplicate_instance : public duplicate {
public:
    explicit duplicate_instance(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API duplicate_subcircuit : public duplicate {
public:
    explicit duplicate_subcircuit(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API duplicate_model : public duplicate {
public:
    explicit duplicate_model(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API duplicate_paramset : public duplicate {
public:
    explicit duplicate_paramset(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API duplicate_global_net : public duplicate {
public:
    explicit duplicate_global_net(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API duplicate_hdl_file : public duplicate {
public:
    explicit duplicate_hdl_file(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API duplicate_hdl_module : public duplicate {
public:
    explicit duplicate_hdl_module(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API duplicate_hdl_paramset : public duplicate {
public:
    explicit duplicate_hdl_paramset(std::string const& name);
};

class GRANITE_CIRCUIT_HIERARCHICAL_API duplicate_hdl_connect_rules : public duplicate {
public:
    explicit duplicate_hdl_connect_rules(std::string const& name);
};

// One file defines a module twice; get_name() gives the module alone.
class GRANITE_CIRCUIT_HIERARCHICAL_API duplicate_hdl_module_in_file : public duplicate {
public:
    duplicate_hdl_module_in_file(std::string const& name, std::string const& file);
    [[nodiscard]] std::string const& get_name() const { return name_; }

private:
    std::string name_;
};

// One file declares a discipline twice; get_name() gives the discipline alone.
class GRANITE_CIRCUIT_HIERARCHICAL_API duplicate_hdl_discipline_in_file : public duplicate {
public:
    duplicate_hdl_discipline_in_file(std::string const& name, std::string const& file);
    [[nodiscard]] std::string const& get_name() const { return name_; }

private:
    std::string name_;
};

// One file declares connect rules twice; get_name() gives the rules' name alone.
class GRANITE_CIRCUIT_HIERARCHICAL_API duplicate_hdl_connect_rules_in_file : public duplicate {
public:
    duplicate_hdl_connect_rules_in_file(std::string const& name, std::string const& file);
    [[nodiscard]] std::string const& get_name() const { return name_; }

private:
    std::string name_;
};

// The root subcircuit asked for on a change database, or the change root on a base one.
class GRANITE_CIRCUIT_HIERARCHICAL_API illegal_change_root : public illegal {
public:
    illegal_change_root();
};

// A method that this object never allows (copying a database).
class GRANITE_CIRCUIT_HIERARCHICAL_API illegal_operation : public illegal {
public:
    explicit illegal_operation(std::string const& method);
};

} // namespace granite::circuit::hierarchy
