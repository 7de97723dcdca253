#include "voltaic/devices/ac_evaluation.h"

#include <unordered_set>

namespace voltaic::devices {

namespace {

// The noted types that keep the base's evaluate_ac. Plug-ins note while they load, before any
// circuit is built, so the set is only read while analyses run.
std::unordered_set<std::string>& plain_types() {
    static std::unordered_set<std::string> types;
    return types;
}

} // namespace

void ac_evaluation::note(std::string const& type, bool own) {
    if (own)
        plain_types().erase(type);
    else
        plain_types().insert(type);
}

bool ac_evaluation::needs_visit(std::string const& type) {
    return plain_types().count(type) == 0;
}

} // namespace voltaic::devices
