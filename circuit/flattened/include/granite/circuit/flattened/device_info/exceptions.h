// Exceptions of the device descriptions (parameter, pin and output tables): the family
// `granite::circuit::device_info`, made like the circuit database's (exceptions.h) and apart
// from it.
#pragma once

#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/export.h"

#include <cstdint>
#include <string>

namespace granite::circuit::device_info {

using duplicate = exceptions_impl::basic_duplicate<exceptions_impl::device_info_family>;
using invalid = exceptions_impl::basic_invalid<exceptions_impl::device_info_family>;

using duplicate_parameter =
    exceptions_impl::basic_duplicate_parameter<exceptions_impl::device_info_family>;
using duplicate_device_type =
    exceptions_impl::basic_duplicate_device_type<exceptions_impl::device_info_family>;
using duplicate_parameter_alias =
    exceptions_impl::basic_duplicate_parameter_alias<exceptions_impl::device_info_family>;
using duplicate_pin_current =
    exceptions_impl::basic_duplicate_pin_current<exceptions_impl::device_info_family>;
using invalid_parameter =
    exceptions_impl::basic_invalid_parameter<exceptions_impl::device_info_family>;
using invalid_parameter_type =
    exceptions_impl::basic_invalid_parameter_type<exceptions_impl::device_info_family>;
using invalid_pin_current =
    exceptions_impl::basic_invalid_pin_current<exceptions_impl::device_info_family>;

// Raised by pin_table::add_pin for a name already present, leaving the table unchanged. A handler
// for duplicate also catches it, so the more specific handler must come first.
class GRANITE_CIRCUIT_FLATTENED_API duplicate_pin : public duplicate {
public:
    explicit duplicate_pin(std::string const& name);
};

// Derives from duplicate directly, so a handler for duplicate_pin does not catch it.
class GRANITE_CIRCUIT_FLATTENED_API duplicate_pin_alias : public duplicate {
public:
    explicit duplicate_pin_alias(std::string const& name);
};

// Raised by output_parameter_table::get_power while power_state is nonzero, its starting value;
// has_power() tests this without throwing.
class GRANITE_CIRCUIT_FLATTENED_API invalid_power : public invalid {
public:
    // Takes no name because a table holds one power entry, not a map of them.
    invalid_power();
};

class GRANITE_CIRCUIT_FLATTENED_API invalid_parameter_alias : public invalid {
public:
    invalid_parameter_alias();
    explicit invalid_parameter_alias(std::string const& name);
};

// Raised by both get_pin look-ups and by pin_table_easy_init::pending() when no pin is pending.
class GRANITE_CIRCUIT_FLATTENED_API invalid_pin : public invalid {
public:
    // An integer argument, even 0, selects the index form below. Positions start at 0, so in a
    // two-pin table get_pin(2) fails and reports 2.
    explicit invalid_pin(std::string const& name);
    // The position in plain decimal.
    explicit invalid_pin(std::uint64_t index);
};

// Separate from invalid_pin, which get_pin raises even when the unknown name was meant as an
// alias.
class GRANITE_CIRCUIT_FLATTENED_API invalid_pin_alias : public invalid {
public:
    explicit invalid_pin_alias(std::string const& name);
};

} // namespace granite::circuit::device_info
