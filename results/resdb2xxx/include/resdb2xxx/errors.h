// The converters' errors. A conversion that cannot write its output throws write_error; any
// other failure met while converting a set (a set name that does not parse, a bad value) is
// turned into an error naming the set by the base's run.
#pragma once

#include "resdb2xxx/export.h"

#include <exception>
#include <string>

namespace resdb2xxx {

class RESDB2XXX_API error : public std::exception {
public:
    error() = default;
    explicit error(std::string message) : message_(std::move(message)) {}
    ~error() override;
    [[nodiscard]] char const* what() const noexcept override { return message_.c_str(); }

protected:
    std::string message_;
};

// "resdb2xxx::write_error: <text>": an output file that cannot be removed, opened, written or
// closed.
class RESDB2XXX_API write_error : public error {
public:
    explicit write_error(std::string const& text);
    ~write_error() override;
};

} // namespace resdb2xxx
