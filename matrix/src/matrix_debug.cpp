/*
 * Holds one process-wide trace flag, off at start; threads may switch and read it concurrently,
 * but relaxed ordering synchronises no other data.
 */
#include "voltaic/matrix/debug.h"

#include <atomic>

namespace voltaic::matrix {

namespace {
std::atomic<bool> glTrace{false};
} // namespace

void set_trace(bool on) {
    glTrace.store(on, std::memory_order_relaxed);
}

bool trace_enabled() {
    return glTrace.load(std::memory_order_relaxed);
}

} // namespace voltaic::matrix
