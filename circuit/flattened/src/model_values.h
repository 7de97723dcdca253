// How model cards read and print their type-erased values.
#pragma once

#include "granite/circuit/flattened/exceptions.h"

#include <boost/any.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace granite::circuit::model_values {

// The value as T; invalid_parameter_type when it is empty or of another type.
template <typename T> T const& typed(boost::any const& value) {
    if (auto const* held = boost::any_cast<T>(&value)) {
        return *held;
    }
    throw invalid_parameter_type();
}

// A real with the stream's defaults, an integer, a text, "ERROR" otherwise.
void write(std::ostream& os, boost::any const& value);

// "[index]=value" and a line end, with "," before every entry but the first.
void write_entry(std::ostream& os, std::uint64_t index, boost::any const& value, bool first);

// The payload of a value: the size of a real or an integer, a text's capacity (plus
// text_extra), nothing for an empty value.
std::uint64_t payload_bytes(boost::any const& value, std::uint64_t text_extra);

} // namespace granite::circuit::model_values
