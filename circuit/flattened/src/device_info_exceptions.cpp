/*
 * Builds the messages of the errors raised by the device information tables and their builders.
 * Two bases, duplicate for names entered twice and invalid for failed requests, just store a
 * finished text; each derived constructor composes that text in full from the common prefix, its
 * own class name and the offending name.
 */
#include "granite/circuit/flattened/device_info/exceptions.h"

#include <utility>

namespace granite::circuit::device_info {

namespace {

// Leads each message below, so duplicate_pin("g") reads
// "granite::circuit::device_info::duplicate_pin: Duplicate pin found: g".
std::string const csPrefix = "granite::circuit::device_info::";

} // namespace

// Takes the complete message by value and moves it in; nothing is added here, so a new derived
// class must supply the prefix itself.
duplicate::duplicate(std::string message) : message_(std::move(message)) {}
duplicate::~duplicate() = default;

invalid::invalid(std::string message) : message_(std::move(message)) {}
invalid::~invalid() = default;

duplicate_parameter::duplicate_parameter(std::string const& name)
    : duplicate(csPrefix + "duplicate_parameter: Duplicate parameter found: " + name)
{
}

duplicate_device_type::duplicate_device_type(std::string const& name)
    : duplicate(csPrefix + "duplicate_device_type: Duplicate device type found: " + name)
{
}

// Carries the alias that was already taken, not the parameter it was meant to stand for.
duplicate_parameter_alias::duplicate_parameter_alias(std::string const& name)
    : duplicate(csPrefix + "duplicate_parameter_alias: Duplicate parameter alias found: " + name)
{
}

// finish_parameter raises this for the pin current section, and duplicate_parameter for the other
// sections that are kept in maps.
duplicate_pin_current::duplicate_pin_current(std::string const& name)
    : duplicate(csPrefix + "duplicate_pin_current: Duplicate pin current found: " + name)
{
}

duplicate_pin::duplicate_pin(std::string const& name)
    : duplicate(csPrefix + "duplicate_pin: Duplicate pin found: " + name)
{
}

duplicate_pin_alias::duplicate_pin_alias(std::string const& name)
    : duplicate(csPrefix + "duplicate_pin_alias: Duplicate pin alias found: " + name)
{
}

// For requests with no name to report, such as asking the builder for its pending parameter when
// none is open.
invalid_parameter::invalid_parameter()
    : invalid(csPrefix + "invalid_parameter: Invalid parameter requested")
{
}

// add_parameter_alias throws this form with the missing target name, not the alias.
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

// The message reverses the argument order: ("w", "int") ends in "requested: int from parameter w".
invalid_parameter_type::invalid_parameter_type(std::string const& parameter,
                                               std::string const& type)
    : invalid(csPrefix + "invalid_parameter_type: Invalid parameter type requested: " + type +
              " from parameter " + parameter)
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

// Needs no name, as a table holds one power entry.
invalid_power::invalid_power() : invalid(csPrefix + "invalid_power: Invalid power requested") {}

invalid_parameter_alias::invalid_parameter_alias()
    : invalid(csPrefix + "invalid_parameter_alias: Aliases are not allowed for device output "
                         "variables that are not device parameters.")
{
}

// The builder throws this form when an alias is given outside the variable section; the name is
// the alias.
invalid_parameter_alias::invalid_parameter_alias(std::string const& name)
    : invalid(csPrefix + "invalid_parameter_alias: Invalid parameter alias requested: " + name)
{
}

// With an empty name, as from the pin builder with no open pin, the text simply ends after the
// colon.
invalid_pin::invalid_pin(std::string const& name)
    : invalid(csPrefix + "invalid_pin: Invalid pin requested: " + name)
{
}

// Used for lookups by position; the index is printed in decimal.
invalid_pin::invalid_pin(std::uint64_t index)
    : invalid(csPrefix + "invalid_pin: Invalid pin requested at index: " + std::to_string(index))
{
}

invalid_pin_alias::invalid_pin_alias(std::string const& name)
    : invalid(csPrefix + "invalid_pin_alias: Invalid pin alias requested: " + name)
{
}

} // namespace granite::circuit::device_info
