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

// A design file that cannot be read: missing, not well-formed XML or without the root element;
// the text names the file and the reason.
class design_file_error : public std::runtime_error {
public:
    explicit design_file_error(std::string const& what)
        : std::runtime_error("lumenta::design_file_error: " + what) {}
};

// An import that cannot go on; message() is the text the user is shown.
class import_error : public std::runtime_error {
public:
    explicit import_error(std::string const& message)
        : std::runtime_error("lumenta::import_error: " + message), message_(message) {}
    [[nodiscard]] std::string const& message() const { return message_; }

private:
    std::string message_;
};

} // namespace lumenta
