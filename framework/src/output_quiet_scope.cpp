/*
 * Chains nested scopes per thread, the innermost counting each withheld output; they must end in
 * reverse order of construction.
 */
#include "osprey/output/quiet_scope.h"

namespace osprey::output {

namespace {
thread_local quiet_scope* glQuiet = nullptr;
} // namespace

quiet_scope::quiet_scope() : outer_(glQuiet) {
    glQuiet = this;
}

quiet_scope::~quiet_scope() {
    glQuiet = outer_;
}

bool quiet_scope::withhold() noexcept {
    if (glQuiet == nullptr)
        return false;
    ++glQuiet->withheld_;
    return true;
}

} // namespace osprey::output
