#include "osprey/os/memory.h"

// The C library defines __GLIBC__ in its own headers: without one of them included first, the
// test below is always false and the checkpoint does nothing.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace osprey::os {

void memory_checkpoint() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace osprey::os
