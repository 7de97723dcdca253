// Exceptions of the language registry. Every text starts with the qualified class name.
#pragma once

#include "granite/language/export.h"

#include <stdexcept>
#include <string>

namespace granite::language {

// A device key (letter, keyword or kind) or two-letter code that a language does not define,
// or a code of the wrong length.
class GRANITE_LANGUAGE_API invalid_device : public std::runtime_error {
public:
    explicit invalid_device(std::string const& name);
};

// A two-letter code registered twice.
class GRANITE_LANGUAGE_API duplicate_device : public std::runtime_error {
public:
    explicit duplicate_device(std::string const& name);
};

// A language that is not registered, named by its name or by "id#" and its identifier.
class GRANITE_LANGUAGE_API invalid_language : public std::runtime_error {
public:
    explicit invalid_language(std::string const& name);
};

} // namespace granite::language
