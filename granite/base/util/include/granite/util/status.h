// The outcome of a circuit-building step: a state and a code, merged across steps.
#pragma once

#include "granite/util/export.h"

#include <cstdint>

namespace granite {

// State 0 means nothing to report, 1 a warning (an "exit" request for some steps), 2 an error
// and 3 a fatal failure; a step has failed at 2 or 3. Builders and walkers raise the state to 2
// unless it is 3 and never lower it. Callers read and write state and code directly.
class GRANITE_UTIL_API status {
public:
    enum et_state : std::int32_t {
        evOk = 0,
        evWarning = 1,
        evExit = 1,
        evError = 2,
        evFatal = 3,
    };

    status() = default;
    status(std::int32_t state_value, std::int32_t code_value)
        : state(state_value), code(code_value) {}
    status(status const&) = default;
    status& operator=(status const&) = default;
    virtual ~status();

    // Merges an incoming status into this one: the incoming state replaces this state only
    // when it is more severe (3 over anything, 2 over 0 and 1, 1 over 0; 0 changes nothing),
    // and the incoming code is taken only while this code is 0.
    status& operator+=(status const& incoming);

    // Raises the state to new_state unless it is already at least that severe.
    void raise(std::int32_t new_state);

    // State 2 or 3.
    [[nodiscard]] bool failed() const { return state >= evError; }

    std::int32_t state = evOk;
    std::int32_t code = 0;
};

} // namespace granite
