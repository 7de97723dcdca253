// Exceptions for a name that is defined, or resolves, more than once.
#pragma once

#include "granite/util/export.h"

#include <osprey/exceptions.h>

#include <string>

namespace granite {

// Base of the "defined twice" errors; the text is given whole by the derived class.
class GRANITE_UTIL_API duplicate : public osprey::invalid {
public:
    explicit duplicate(std::string const& text) : osprey::invalid(text) {}
};

// An alias that maps to more than one name where a single one is required.
class GRANITE_UTIL_API duplicate_alias : public duplicate {
public:
    explicit duplicate_alias(std::string const& name)
        : duplicate("granite::duplicate_alias: Duplicate alias found: " + name) {}
};

} // namespace granite
