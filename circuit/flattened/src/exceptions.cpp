#include "granite/circuit/flattened/exceptions.h"

#include "granite/circuit/flattened/id.h"

#include <utility>

namespace granite::circuit {

namespace {

std::string const csPrefix = "granite::circuit::";

} // namespace

duplicate::duplicate(std::string message) : message_(std::move(message)) {}
duplicate::~duplicate() = default;

invalid::invalid(std::string message) : message_(std::move(message)) {}
invalid::~invalid() = default;

duplicate_id::duplicate_id(id const& which)
    : duplicate(csPrefix + "duplicate_id: Duplicate id found: " + which.to_string())
{
}

duplicate_parameter::duplicate_parameter(std::string const& name)
    : duplicate(csPrefix + "duplicate_parameter: Duplicate parameter found: " + name)
{
}

duplicate_device_type::duplicate_device_type(std::string const& name)
    : duplicate(csPrefix + "duplicate_device_type: Duplicate device type found: " + name)
{
}

duplicate_parameter_alias::duplicate_parameter_alias(std::string const& name)
    : duplicate(csPrefix + "duplicate_parameter_alias: Duplicate parameter alias found: " + name)
{
}

duplicate_pin_current::duplicate_pin_current(std::string const& name)
    : duplicate(csPrefix + "duplicate_pin_current: Duplicate pin current found: " + name)
{
}

invalid_id::invalid_id(id const& which)
    : invalid(csPrefix + "invalid_id: Invalid id requested: " + which.to_string() + " \"" +
              std::string(which.get_name()) + "\"")
{
}

invalid_id::invalid_id(std::string const& name)
    : invalid(csPrefix + "invalid_id: Invalid id lookup requested: " + name)
{
}

invalid_parameter::invalid_parameter()
    : invalid(csPrefix + "invalid_parameter: Invalid parameter requested")
{
}

invalid_parameter::invalid_parameter(std::string const& name)
    : invalid(csPrefix + "invalid_parameter: Invalid parameter requested: " + name)
{
}

invalid_parameter_type::invalid_parameter_type()
    : invalid(csPrefix + "invalid_parameter_type: Invalid parameter type")
{
}

invalid_parameter_type::invalid_parameter_type(std::string const& name)
    : invalid(csPrefix + "invalid_parameter_type: Invalid parameter requested: " + name)
{
}

invalid_parameter_type::invalid_parameter_type(std::string const& parameter,
                                               std::string const& type)
    : invalid(csPrefix + "invalid_parameter_type: Invalid parameter type requested: " + type +
              " from parameter " + parameter)
{
}

invalid_parameter_default_type::invalid_parameter_default_type(std::string const& name)
    : invalid(csPrefix +
              "invalid_parameter_default_type: Invalid parameter default requested: " + name)
{
}

invalid_hdl_object::invalid_hdl_object(std::string const& name)
    : invalid(csPrefix + "invalid_hdl_object: Invalid HDL object: " + name)
{
}

invalid_hdl_file::invalid_hdl_file(std::string const& name)
    : invalid(csPrefix + "invalid_hdl_file: Invalid HDL file: " + name)
{
}

invalid_hdl_file_path::invalid_hdl_file_path(std::string const& name)
    : invalid(csPrefix + "invalid_hdl_file_path: Invalid HDL file path: " + name)
{
}

invalid_hdl_file_extension::invalid_hdl_file_extension(std::string const& name)
    : invalid(csPrefix + "invalid_hdl_file_extension: Invalid HDL file extension: " + name)
{
}

invalid_net::invalid_net(id const& which)
    : invalid(csPrefix + "invalid_net: Invalid net requested: " + which.to_string())
{
}

invalid_device::invalid_device(id const& which)
    : invalid(csPrefix + "invalid_device: Invalid device requested: " + which.to_string())
{
}

invalid_device_type::invalid_device_type(std::string const& name)
    : invalid(csPrefix + "invalid_device_type: Invalid device type: " + name)
{
}

invalid_reducer_device_type::invalid_reducer_device_type()
    : invalid(csPrefix + "invalid_reducer_device_type: Invalid reducer device enumerated value")
{
}

prf_cache_error::prf_cache_error(std::string const& reason)
    : invalid(csPrefix + "prf_cache_error: " + reason)
{
}

invalid_analysis::invalid_analysis(std::string const& name)
    : invalid(csPrefix + "invalid_analysis: Invalid analysis requested: " + name)
{
}

invalid_pin_current::invalid_pin_current()
    : invalid(csPrefix + "invalid_pin_current: Invalid pin current requested")
{
}

invalid_pin_current::invalid_pin_current(std::string const& name)
    : invalid(csPrefix + "invalid_pin_current: Invalid pin current requested: " + name)
{
}

invalid_output_parameter_alias::invalid_output_parameter_alias()
    : invalid(csPrefix + "invalid_output_parameter_alias: Aliases are not allowed for device "
                         "output variables that are not device parameters.")
{
}

// The name follows the colon directly, without a blank.
invalid_output_parameter_alias::invalid_output_parameter_alias(std::string const& name)
    : invalid(csPrefix +
              "invalid_output_parameter_alias: Aliases are not allowed for device "
              "output variables that are not device parameters:" +
              name)
{
}

} // namespace granite::circuit
