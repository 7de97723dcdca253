// A preload library for bench/memory/trim_bench.sh: it stands in for the C library's
// malloc_trim and the simulator's memory checkpoint, times each call (wall and the thread's CPU
// time) and reads the resident set before and after it, so that the cost of giving the heap's free
// pages back is seen call by call. TRIM_PROBE=off makes every call a no-op, TRIM_PROBE=skip=2,5
// only the second and fifth (counted from 1 in the order of the run); the pages those calls would
// give back then stay resident, and the later page faults that refill them do not happen. One line
// a call on standard error unless TRIM_PROBE_QUIET is set.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The resident set in KB, read without allocating (the heap is what is being measured).
long resident_kb() {
    char text[128];
    int const fd = open("/proc/self/statm", O_RDONLY);
    if (fd < 0)
        return -1;
    ssize_t const n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    long size = 0, resident = 0;
    if (std::sscanf(text, "%ld %ld", &size, &resident) != 2)
        return -1;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool skipped(int call) {
    char const* mode = std::getenv("TRIM_PROBE");
    if (mode == nullptr)
        return false;
    if (std::strcmp(mode, "off") == 0)
        return true;
    if (std::strncmp(mode, "skip=", 5) != 0)
        return false;
    for (char const* p = mode + 5; *p != '\0';) {
        char* end = nullptr;
        long const k = std::strtol(p, &end, 10);
        if (end == p)
            break;
        if (k == call)
            return true;
        p = *end != '\0' ? end + 1 : end;
    }
    return false;
}

double const glStart = seconds(CLOCK_MONOTONIC);

} // namespace

namespace {

// One trim, listed with the site that asked for it.
int probed_trim(size_t pad, void* caller) {
    using trim_fn = int (*)(size_t);
    static trim_fn const real = reinterpret_cast<trim_fn>(dlsym(RTLD_NEXT, "malloc_trim"));
    static int calls = 0;
    int const call = ++calls;
    bool const skip = skipped(call) || real == nullptr;
    long const before = resident_kb();
    double const wall = seconds(CLOCK_MONOTONIC), cpu = seconds(CLOCK_THREAD_CPUTIME_ID);
    int const freed = skip ? 0 : real(pad);
    double const wall_ms = (seconds(CLOCK_MONOTONIC) - wall) * 1e3;
    double const cpu_ms = (seconds(CLOCK_THREAD_CPUTIME_ID) - cpu) * 1e3;
    long const after = resident_kb();
    if (std::getenv("TRIM_PROBE_QUIET") != nullptr)
        return freed;
    Dl_info info{};
    char const* object = "?";
    unsigned long offset = 0;
    if (dladdr(caller, &info) != 0 && info.dli_fname != nullptr) {
        object = info.dli_fname;
        offset = static_cast<unsigned long>(static_cast<char*>(caller) -
                                            static_cast<char*>(info.dli_fbase));
    }
    std::fprintf(
        stderr,
        "trim_probe %d %s 0x%lx at %.3f s: wall %.3f ms cpu %.3f ms resident %ld -> %ld KB%s\n",
        call, object, offset, wall - glStart, wall_ms, cpu_ms, before, after,
        skip ? " (skipped)" : "");
    return freed;
}

} // namespace

extern "C" int malloc_trim(size_t pad) {
    return probed_trim(pad, __builtin_return_address(0));
}

// The simulator's memory checkpoint (osprey::os::memory_checkpoint, which trims from the
// framework's library) stands in here too, so that the site listed is the checkpoint's caller.
extern "C" void _ZN6osprey2os17memory_checkpointEv() {
    probed_trim(0, __builtin_return_address(0));
}
