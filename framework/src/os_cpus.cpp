/*
 * Settles how many CPUs the process may use and a text explaining the number. choose_num_cpus
 * decides from its arguments alone, while settle feeds it the stored request, the online
 * processors, LSB_MCPU_HOSTS and the host name. The choice is kept in one mutex-guarded state: the
 * first getter call settles it, and after that only set_num_cpus does, so count and text come from
 * the same decision.
 */
#include "osprey/os/os.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>

#include <unistd.h>

namespace osprey::os {

namespace {

std::string first_component(std::string const& host) {
    return host.substr(0, host.find('.'));
}

// Domains are ignored so that a short name matches a full one: "node7" equals "node7.site". An
// empty name matches nothing, not even another empty one.
bool same_host(std::string const& a, std::string const& b) {
    if (a.empty() || b.empty())
        return false;
    return a == b || first_component(a) == first_component(b);
}

// This host's slot count in an "LSB_MCPU_HOSTS" value ("hostA 4 hostB 8"); the first pair
// naming the host counts. Pairs whose count is not a positive number are skipped.
std::optional<std::uint64_t> lsb_slots(std::string const& lsb_hosts, std::string const& hostname) {
    // Outside a batch system the variable is unset: no pairs, and no stream to make for them.
    if (lsb_hosts.find_first_not_of(" \t\n\v\f\r") == std::string::npos)
        return std::nullopt;
    std::istringstream in(lsb_hosts);
    std::string host, count;
    while (in >> host >> count) {
        if (!same_host(host, hostname))
            continue;
        std::uint64_t n = 0;
        auto [ptr, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
        // from_chars stops at the first character it cannot use, so "4x" would pass as 4 without
        // the test on ptr.
        if (ec == std::errc() && ptr == count.data() + count.size() && n > 0)
            return n;
    }
    return std::nullopt;
}

struct cpu_state {
    std::mutex lock;
    std::uint64_t request = 0;
    bool settled = false;
    cpu_choice choice;
};

cpu_state& state() {
    static cpu_state s;
    return s;
}

// The caller must hold s.lock. Later changes to LSB_MCPU_HOSTS go unseen until set_num_cpus
// settles again.
void settle(cpu_state& s) {
    s.choice = choose_num_cpus(s.request, get_online_processors(),
                               getenv_as<std::string>("LSB_MCPU_HOSTS"), get_hostname());
    s.settled = true;
}

} // namespace

// sysconf gives -1 when it fails; the result is at least 1.
std::uint64_t get_online_processors() {
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<std::uint64_t>(n) : 1;
}

// With request 16, 8 processors and 4 slots, the cap is min(4, 8) and the count 4. With request 0,
// 12 slots and 8 processors, the count is 8. A request of 0 means none was made.
cpu_choice choose_num_cpus(std::uint64_t request, std::uint64_t processors,
                           std::string const& lsb_hosts, std::string const& hostname) {
    processors = std::max<std::uint64_t>(processors, 1);
    auto slots = lsb_slots(lsb_hosts, hostname);
    cpu_choice c;
    std::string const procs = std::to_string(processors) + " online processors";
    if (request > 0) {
        std::uint64_t cap = slots ? std::min(*slots, processors) : processors;
        c.count = std::min(request, cap);
        c.info = std::to_string(c.count) + " (requested " + std::to_string(request);
        if (c.count < request)
            c.info +=
                slots ? ", capped by " + std::to_string(cap) + " LSB_MCPU_HOSTS slots of this host"
                      : ", capped by " + procs;
        c.info += ")";
    } else if (slots) {
        c.count = std::min(*slots, processors);
        c.info = std::to_string(c.count) + " (" + std::to_string(*slots) +
                 " LSB_MCPU_HOSTS slots of this host";
        if (c.count < *slots)
            c.info += ", capped by " + procs;
        c.info += ")";
    } else {
        c.count = 1;
        c.info = "1 (default: no request and no LSB_MCPU_HOSTS slots for this host)";
    }
    return c;
}

std::uint64_t get_num_cpus() {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.settled)
        settle(s);
    return s.choice.count;
}

void set_num_cpus(std::uint64_t request) {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.request = request;
    settle(s);
}

std::string get_num_cpu_info() {
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.settled)
        settle(s);
    return s.choice.info;
}

// A variable that is set but empty still counts as the user's choice. True means the default of 1
// was put in place.
bool default_blas_threads() {
    for (char const* name : {"OPENBLAS_NUM_THREADS", "GOTO_NUM_THREADS", "OMP_NUM_THREADS"})
        if (std::getenv(name) != nullptr)
            return false;
    return ::setenv("OPENBLAS_NUM_THREADS", "1", 0) == 0;
}

} // namespace osprey::os
