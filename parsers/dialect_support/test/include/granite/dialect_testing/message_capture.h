// Records the messages sent on the parser channels while it lives.
#pragma once

#include "osprey/testing/message_recorder.h"

#include <string>
#include <vector>

namespace dialect_testing {

using message = osprey::testing::message;

class message_capture : public osprey::testing::message_recorder {
public:
    message_capture()
        : message_recorder({"granite/parser/info", "granite/parser/warn", "granite/parser/error"}) {
    }

    [[nodiscard]] std::vector<message> const& all() const { return seen; }
    // "channel id arg1 | arg2 ..." per message, for compact comparisons.
    [[nodiscard]] std::vector<std::string> lines() const {
        return message_recorder::lines(true, " | ");
    }
};

} // namespace dialect_testing
