/*
 * Measures the CPU time of the process and a steady wall clock, and prints the differences as
 * text. A caller fills a record with capture_times and later passes it to format_elapsed_time,
 * which takes a second reading and subtracts the first.
 */
#include "osprey/os/os.h"
#include "osprey/os/os_c.h"

#include <cmath>
#include <cstdio>

#include <sys/resource.h>

namespace osprey::os {

namespace {

double seconds(timeval const& tv) {
    return static_cast<double>(tv.tv_sec) + 1e-6 * static_cast<double>(tv.tv_usec);
}

} // namespace

void process_times(double& user, double& system) {
    rusage ru{};
    if (::getrusage(RUSAGE_SELF, &ru) != 0) {
        user = system = 0;
        return;
    }
    user = seconds(ru.ru_utime);
    system = seconds(ru.ru_stime);
}

void capture_times(times_record& record) {
    process_times(record.user, record.system);
    record.wall = std::chrono::steady_clock::now();
}

// User and system time are summed over the whole process, so cpu can exceed wall when several
// threads run.
std::string format_elapsed_time(times_record const& since) {
    times_record now;
    capture_times(now);
    double cpu = (now.user - since.user) + (now.system - since.system);
    double wall = std::chrono::duration<double>(now.wall - since.wall).count();
    return "cpu(" + format_time(cpu) + ") wall(" + format_time(wall) + ")";
}

std::string format_time(double s) {
    if (!std::isfinite(s) || s < 0)
        s = 0;
    // Split whole milliseconds so rounding never shows "60.000" seconds.
    constexpr double max_ms = 9.0e15;
    // Rounding comes before the split: 59.9996 gives 60000 ms and prints "000:01:00.000".
    double ms_d = std::round(s * 1000.0);
    // The cap keeps the cast inside the range of long long, beyond which the conversion is
    // undefined.
    auto ms = static_cast<long long>(ms_d < max_ms ? ms_d : max_ms);
    long long hours = ms / 3600000;
    ms %= 3600000;
    long long minutes = ms / 60000;
    ms %= 60000;
    double secs = static_cast<double>(ms) / 1000.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%03lld:%02lld:%06.3f", hours, minutes, secs);
    return buf;
}

} // namespace osprey::os

extern "C" void osprey_os_capture_user_sys_times(double* user, double* sys) {
    double u = 0, s = 0;
    osprey::os::process_times(u, s);
    if (user != nullptr)
        *user = u;
    if (sys != nullptr)
        *sys = s;
}
