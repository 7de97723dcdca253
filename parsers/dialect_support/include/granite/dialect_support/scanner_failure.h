// The failures of a dialect scanner that cannot go on. The generated scanners report them
// through LexerError, which every dialect's scanner overrides to throw one of these instead of
// ending the process; the driver or the parse task turns them into a message.
#pragma once

#include <osprey/exceptions.h>

#include <cstdint>
#include <string>

namespace granite_parser_implementation {

// The scanner cannot go on: the text is reported as the failure's reason.
class scanner_failure : public osprey::invalid {
public:
    explicit scanner_failure(std::string const& reason)
        : osprey::invalid("granite_parser_implementation::scanner_failure: " + reason) {}
};

// One token, with its trailing context, does not fit the input buffer (which cannot grow):
// the line it starts on comes with the failure.
class token_too_long : public scanner_failure {
public:
    token_too_long(std::string const& reason, std::uint64_t line)
        : scanner_failure(reason), line_(line) {}
    [[nodiscard]] std::uint64_t line() const { return line_; }

private:
    std::uint64_t line_;
};

// What LexerError throws for the message of the generated scanner: token_too_long for an input
// buffer overflow (the one failure that input alone causes; the line the token starts on is
// told), scanner_failure for everything else.
[[noreturn]] void throw_scanner_failure(char const* message, std::uint64_t line);

} // namespace granite_parser_implementation
