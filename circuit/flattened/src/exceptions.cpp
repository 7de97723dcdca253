#include "granite/circuit/flattened/exceptions.h"

#include "granite/circuit/flattened/device_info/exceptions.h"
#include "granite/circuit/flattened/id.h"

namespace granite::circuit {

// ---- both families ----------------------------------------------------------------------------

namespace exceptions_impl {

template <class Family>
basic_duplicate<Family>::basic_duplicate(std::string const& text)
    : message_(Family::prefix + text) {}
template <class Family> basic_duplicate<Family>::~basic_duplicate() = default;

template <class Family>
basic_invalid<Family>::basic_invalid(std::string const& text) : message_(Family::prefix + text) {}
template <class Family> basic_invalid<Family>::~basic_invalid() = default;

template <class Family>
basic_duplicate_parameter<Family>::basic_duplicate_parameter(std::string const& name)
    : basic_duplicate<Family>("duplicate_parameter: Duplicate parameter found: " + name) {}

template <class Family>
basic_duplicate_device_type<Family>::basic_duplicate_device_type(std::string const& name)
    : basic_duplicate<Family>("duplicate_device_type: Duplicate device type found: " + name) {}

template <class Family>
basic_duplicate_parameter_alias<Family>::basic_duplicate_parameter_alias(std::string const& name)
    : basic_duplicate<Family>("duplicate_parameter_alias: Duplicate parameter alias found: " +
                              name) {}

template <class Family>
basic_duplicate_pin_current<Family>::basic_duplicate_pin_current(std::string const& name)
    : basic_duplicate<Family>("duplicate_pin_current: Duplicate pin current found: " + name) {}

template <class Family>
basic_invalid_parameter<Family>::basic_invalid_parameter()
    : basic_invalid<Family>("invalid_parameter: Invalid parameter requested") {}

template <class Family>
basic_invalid_parameter<Family>::basic_invalid_parameter(std::string const& name)
    : basic_invalid<Family>("invalid_parameter: Invalid parameter requested: " + name) {}

template <class Family>
basic_invalid_parameter_type<Family>::basic_invalid_parameter_type()
    : basic_invalid<Family>("invalid_parameter_type: Invalid parameter type") {}

template <class Family>
basic_invalid_parameter_type<Family>::basic_invalid_parameter_type(std::string const& name)
    : basic_invalid<Family>("invalid_parameter_type: Invalid parameter requested: " + name) {}

template <class Family>
basic_invalid_parameter_type<Family>::basic_invalid_parameter_type(std::string const& parameter,
                                                                   std::string const& type)
    : basic_invalid<Family>("invalid_parameter_type: Invalid parameter type requested: " + type +
                            " from parameter " + parameter) {}

template <class Family>
basic_invalid_pin_current<Family>::basic_invalid_pin_current()
    : basic_invalid<Family>("invalid_pin_current: Invalid pin current requested") {}

template <class Family>
basic_invalid_pin_current<Family>::basic_invalid_pin_current(std::string const& name)
    : basic_invalid<Family>("invalid_pin_current: Invalid pin current requested: " + name) {}

// Every class of the templates, built here for one family.
#define GRANITE_CIRCUIT_BUILD_FAMILY(Family)                                                       \
    template class basic_duplicate<Family>;                                                        \
    template class basic_invalid<Family>;                                                          \
    template class basic_duplicate_parameter<Family>;                                              \
    template class basic_duplicate_device_type<Family>;                                            \
    template class basic_duplicate_parameter_alias<Family>;                                        \
    template class basic_duplicate_pin_current<Family>;                                            \
    template class basic_invalid_parameter<Family>;                                                \
    template class basic_invalid_parameter_type<Family>;                                           \
    template class basic_invalid_pin_current<Family>

GRANITE_CIRCUIT_BUILD_FAMILY(circuit_family);
GRANITE_CIRCUIT_BUILD_FAMILY(device_info_family);

#undef GRANITE_CIRCUIT_BUILD_FAMILY

} // namespace exceptions_impl

// ---- granite::circuit only ----------------------------------------------------------------------

duplicate_id::duplicate_id(id const& which)
    : duplicate("duplicate_id: Duplicate id found: " + which.to_string()) {}

invalid_id::invalid_id(id const& which)
    : invalid("invalid_id: Invalid id requested: " + which.to_string() + " \"" +
              std::string(which.get_name()) + "\"") {}

invalid_id::invalid_id(std::string const& name)
    : invalid("invalid_id: Invalid id lookup requested: " + name) {}

invalid_parameter_default_type::invalid_parameter_default_type(std::string const& name)
    : invalid("invalid_parameter_default_type: Invalid parameter default requested: " + name) {}

invalid_hdl_object::invalid_hdl_object(std::string const& name)
    : invalid("invalid_hdl_object: Invalid HDL object: " + name) {}

invalid_hdl_file::invalid_hdl_file(std::string const& name)
    : invalid("invalid_hdl_file: Invalid HDL file: " + name) {}

invalid_hdl_file_path::invalid_hdl_file_path(std::string const& name)
    : invalid("invalid_hdl_file_path: Invalid HDL file path: " + name) {}

invalid_hdl_file_extension::invalid_hdl_file_extension(std::string const& name)
    : invalid("invalid_hdl_file_extension: Invalid HDL file extension: " + name) {}

invalid_net::invalid_net(id const& which)
    : invalid("invalid_net: Invalid net requested: " + which.to_string()) {}

invalid_device::invalid_device(id const& which)
    : invalid("invalid_device: Invalid device requested: " + which.to_string()) {}

invalid_device_type::invalid_device_type(std::string const& name)
    : invalid("invalid_device_type: Invalid device type: " + name) {}

invalid_reducer_device_type::invalid_reducer_device_type()
    : invalid("invalid_reducer_device_type: Invalid reducer device enumerated value") {}

invalid_analysis::invalid_analysis(std::string const& name)
    : invalid("invalid_analysis: Invalid analysis requested: " + name) {}

invalid_output_parameter_alias::invalid_output_parameter_alias()
    : invalid("invalid_output_parameter_alias: Aliases are not allowed for device output "
              "variables that are not device parameters.") {}

invalid_output_parameter_alias::invalid_output_parameter_alias(std::string const& name)
    : invalid("invalid_output_parameter_alias: Aliases are not allowed for device output "
              "variables that are not device parameters:" +
              name) {}

prf_cache_error::prf_cache_error(std::string const& reason)
    : invalid("prf_cache_error: " + reason) {}

// ---- granite::circuit::device_info only ---------------------------------------------------------

namespace device_info {

duplicate_pin::duplicate_pin(std::string const& name)
    : duplicate("duplicate_pin: Duplicate pin found: " + name) {}

duplicate_pin_alias::duplicate_pin_alias(std::string const& name)
    : duplicate("duplicate_pin_alias: Duplicate pin alias found: " + name) {}

invalid_power::invalid_power() : invalid("invalid_power: Invalid power requested") {}

invalid_parameter_alias::invalid_parameter_alias()
    : invalid("invalid_parameter_alias: Aliases are not allowed for device output variables that "
              "are not device parameters.") {}

invalid_parameter_alias::invalid_parameter_alias(std::string const& name)
    : invalid("invalid_parameter_alias: Invalid parameter alias requested: " + name) {}

invalid_pin::invalid_pin(std::string const& name)
    : invalid("invalid_pin: Invalid pin requested: " + name) {}

invalid_pin::invalid_pin(std::uint64_t index)
    : invalid("invalid_pin: Invalid pin requested at index: " + std::to_string(index)) {}

invalid_pin_alias::invalid_pin_alias(std::string const& name)
    : invalid("invalid_pin_alias: Invalid pin alias requested: " + name) {}

} // namespace device_info

} // namespace granite::circuit
