// Records the messages the library sends on its four channels while an instance lives.
#pragma once

#include "osprey/testing/message_recorder.h"

namespace granite_test {

using message = osprey::testing::message;

class message_capture : public osprey::testing::message_recorder {
public:
    message_capture()
        : message_recorder({"granite/parser/error", "granite/parser/warn", "granite/packet/error",
                            "granite/packet/warn"}) {}
};

} // namespace granite_test
