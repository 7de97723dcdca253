#include "granite/util/status.h"

namespace granite {

status::~status() = default;

status& status::operator+=(status const& incoming) {
    // Never lowering a state keeps an error of an earlier step from being hidden by a later
    // warning.
    raise(incoming.state);
    if (code == 0) {
        code = incoming.code;
    }
    return *this;
}

void status::raise(std::int32_t new_state) {
    if (new_state > state) {
        state = new_state;
    }
}

} // namespace granite
