// The failures the connector's helpers raise to their callers.
#pragma once

#include <stdexcept>
#include <string>

namespace lumenta {

// A file could not be created, opened, written, moved or copied; the text names the file and
// the system's reason.
class io_error : public std::runtime_error {
public:
    explicit io_error(std::string const& what) : std::runtime_error("lumenta::io_error: " + what) {}
};

// A text that should be a number is not one in the process's number format.
class conversion_error : public std::runtime_error {
public:
    explicit conversion_error(std::string const& text)
        : std::runtime_error("lumenta::conversion_error: '" + text + "' is not a valid number") {}
};

} // namespace lumenta
