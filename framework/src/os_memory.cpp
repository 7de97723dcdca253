#include "osprey/os/memory.h"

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
