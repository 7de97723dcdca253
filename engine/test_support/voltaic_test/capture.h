// Test helpers of the engine: recording the messages sent on the engine channels and the text
// written to standard output while a test runs.
#pragma once

#include "osprey/testing/message_recorder.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace voltaic_test {

using message = osprey::testing::message;

// Records every packet fired on the given channels (by default the engine's three message
// channels) while it lives.
class message_capture : public osprey::testing::message_recorder {
public:
    explicit message_capture(std::vector<std::string> const& channels = {"vlt/error", "vlt/warning",
                                                                         "vlt/message"})
        : message_recorder(channels) {}

    // "channel id arg1|arg2" per message, in order.
    [[nodiscard]] std::vector<std::string> lines() const { return message_recorder::lines(true, "|"); }
};

// Redirects std::cout into a buffer while it lives.
class stdout_capture {
public:
    stdout_capture() : old_(std::cout.rdbuf(buf_.rdbuf())) {}
    stdout_capture(stdout_capture const&) = delete;
    stdout_capture& operator=(stdout_capture const&) = delete;
    ~stdout_capture() { std::cout.rdbuf(old_); }
    [[nodiscard]] std::string text() const { return buf_.str(); }

private:
    std::ostringstream buf_;
    std::streambuf* old_;
};

} // namespace voltaic_test
