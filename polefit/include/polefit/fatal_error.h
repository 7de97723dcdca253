// The compiler's fatal errors: the message is printed where the failure is found, then the
// error travels up to the framework, which shuts down and ends the process with its code.
#pragma once

#include "polefit/export.h"

#include <osprey/exceptions.h>

#include <cstdint>
#include <string>

namespace polefit {

// The exit codes of the compiler.
enum et_exit_code : std::int32_t {
    evCommandLine = 20, // "Invalid command line."
    evOpenInput = 21,   // "Error opening s-parameter file."
    evParseInput = 22,  // "Error parsing s-parameter file."
    evFitting = 24,     // "Error in vector fitting."
    evWriteOutput = 25, // "Error writing output file."
};

class POLEFIT_API fatal_error : public osprey::exit_request {
public:
    fatal_error(std::int32_t code, std::string message);
    [[nodiscard]] std::int32_t exit_code() const override { return code_; }
    [[nodiscard]] char const* what() const noexcept override { return text_.c_str(); }
    // The message as printed (without the class name).
    [[nodiscard]] std::string const& message() const { return message_; }

private:
    std::int32_t code_;
    std::string message_;
    std::string text_;
};

// Writes the message and a line end to standard error (nothing for an empty message) and
// throws fatal_error with the code.
[[noreturn]] POLEFIT_API void fail(std::int32_t code, std::string const& message);

} // namespace polefit
