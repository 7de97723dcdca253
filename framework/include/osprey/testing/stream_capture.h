// Test helper: what the code under test writes on a standard stream while a capture lives.
// Header-only, like message_recorder.h.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace osprey::testing {

// Redirects a stream into a buffer while it lives.
class stream_capture {
public:
    explicit stream_capture(std::ostream& stream)
        : stream_(stream), old_(stream.rdbuf(buf_.rdbuf())) {}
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

} // namespace osprey::testing
