/*
 * Reports a fatal condition as an exception: fail prints any non-empty message to standard error,
 * then throws a fatal_error carrying the exit code and message.
 */
#include "polefit/fatal_error.h"

#include <iostream>
#include <utility>

namespace polefit {

fatal_error::fatal_error(std::int32_t code, std::string message)
    : code_(code), message_(std::move(message)),
      text_("polefit::fatal_error: exit code " + std::to_string(code) + ": " + message_) {}

void fail(std::int32_t code, std::string const& message) {
    if (!message.empty())
        std::cerr << message << std::endl;
    throw fatal_error(code, message);
}

} // namespace polefit
