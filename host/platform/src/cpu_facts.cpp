#include "host/platform/cpu_facts.h"

#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define HOST_PLATFORM_HAS_CPUID 1
#endif

namespace host::platform {

bool cpuid_available() {
#ifdef HOST_PLATFORM_HAS_CPUID
    return __get_cpuid_max(0, nullptr) != 0;
#else
    return false;
#endif
}

unsigned highest_basic_leaf() {
#ifdef HOST_PLATFORM_HAS_CPUID
    return __get_cpuid_max(0, nullptr);
#else
    return 0;
#endif
}

unsigned highest_extended_leaf() {
#ifdef HOST_PLATFORM_HAS_CPUID
    return __get_cpuid_max(0x80000000u, nullptr);
#else
    return 0;
#endif
}

bool cpuid_long_mode_bit() {
#ifdef HOST_PLATFORM_HAS_CPUID
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0x80000001u, &a, &b, &c, &d) == 0) {
        return false;
    }
    return (d >> 29) & 1u;
#else
    return false;
#endif
}

int online_processor_count() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : static_cast<int>(n);
}

} // namespace host::platform
