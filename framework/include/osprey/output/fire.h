// Fires a named event with copies of its arguments on the global transmitter (records are
// passed by pointer and are valid only during the call).
#pragma once

#include "osprey/event/transmitter.h"

#include <string>

namespace osprey::output {

template <class... A> void fire(std::string const& name, A const&... args) {
    event::nsTransmitter.fire(name, args...);
}

} // namespace osprey::output
