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

// Redirects a standard stream into a buffer while it lives.
class stream_capture {
public:
    explicit stream_capture(std::ostream& stream) : stream_(stream), old_(stream.rdbuf(buf_.rdbuf())) {}
    stream_capture(stream_capture const&) = delete;
    stream_capture& operator=(stream_capture const&) = delete;
    ~stream_capture() { stream_.rdbuf(old_); }
    [[nodiscard]] std::string text() const { return buf_.str(); }

private:
    std::ostringstream buf_;
    std::ostream& stream_;
    std::streambuf* old_;
};

// Redirects std::cout into a buffer while it lives.
class stdout_capture : public stream_capture {
public:
    stdout_capture() : stream_capture(std::cout) {}
};

// Redirects std::cerr into a buffer while it lives.
class stderr_capture : public stream_capture {
public:
    stderr_capture() : stream_capture(std::cerr) {}
};

} // namespace voltaic_test
