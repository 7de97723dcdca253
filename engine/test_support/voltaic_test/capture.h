// Test helpers of the engine: recording the messages sent on the engine channels and the text
// written to standard output while a test runs.
#pragma once

#include "osprey/testing/message_recorder.h"
#include "osprey/testing/stream_capture.h"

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
    [[nodiscard]] std::vector<std::string> lines() const {
        return message_recorder::lines(true, "|");
    }
};

// The stream captures are the framework's test helpers.
using osprey::testing::stderr_capture;
using osprey::testing::stdout_capture;
using osprey::testing::stream_capture;

} // namespace voltaic_test
