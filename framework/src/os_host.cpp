/*
 * Describes the host, the user, the system and the running program. Only the host name from
 * get_hostname is cached, behind a mutex and with a replaceable resolver; the other queries ask
 * the system on each call. A failed lookup gives a fallback such as "localhost", "UNKNOWN",
 * "unknown" or an empty path, so callers that care must compare against it.
 */
#include "osprey/os/os.h"

#include <array>
#include <cctype>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace osprey::os {

namespace {

std::string plain_hostname() {
    std::array<char, 1024> buf{};
    // gethostname need not terminate a name it cuts short; the zeroed last byte, held back from
    // it, does.
    if (::gethostname(buf.data(), buf.size() - 1) != 0)
        return "localhost";
    return std::string(buf.data());
}

bool read_uname(struct utsname& u) {
    return ::uname(&u) == 0;
}

std::string look_up_hostname() {
    std::string host = plain_hostname();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) == 0 && res != nullptr) {
        // getaddrinfo puts the canonical name in the first entry only, so the rest of the list is
        // not searched.
        if (res->ai_canonname != nullptr && res->ai_canonname[0] != '\0')
            host = res->ai_canonname;
        ::freeaddrinfo(res);
    }
    return host;
}

// The name cannot change while the process runs, and every file header and the listing ask
// for it: the resolver (hosts file, name service) is asked once.
struct hostname_cache {
    std::mutex lock;
    hostname_resolver resolver = &look_up_hostname;
    std::optional<std::string> name;
};

hostname_cache& cache() {
    static auto* c = new hostname_cache(); // never destroyed: asked for up to the process's end
    return *c;
}

} // namespace

// The lock is held while the resolver runs, so concurrent first callers share one lookup. A
// resolver must therefore not call get_hostname or set_hostname_resolver, or it would deadlock. If
// it throws, the name stays unset and the next call tries again.
std::string get_hostname() {
    auto& c = cache();
    std::lock_guard guard(c.lock);
    if (!c.name)
        c.name = c.resolver();
    return *c.name;
}

// Null brings back the built-in lookup. The old resolver is returned so that a caller can restore
// it. Dropping the name forces a new lookup, but a CPU choice already settled keeps the old name's
// result until set_num_cpus.
hostname_resolver set_hostname_resolver(hostname_resolver resolver) {
    auto& c = cache();
    std::lock_guard guard(c.lock);
    auto const previous = c.resolver;
    c.resolver = resolver != nullptr ? resolver : &look_up_hostname;
    c.name.reset();
    return previous;
}

std::string get_ip_addr() {
    std::string host = plain_hostname();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    std::string out = "UNKNOWN";
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) == 0) {
        for (addrinfo* a = res; a != nullptr; a = a->ai_next) {
            if (a->ai_family != AF_INET || a->ai_addr == nullptr)
                continue;
            sockaddr_in sin{};
            // Copied out rather than read through a cast pointer, which could break aliasing and
            // alignment rules.
            std::memcpy(&sin, a->ai_addr, sizeof sin);
            std::array<char, INET_ADDRSTRLEN> text{};
            if (::inet_ntop(AF_INET, &sin.sin_addr, text.data(), text.size()) != nullptr) {
                out = text.data();
                break;
            }
        }
        ::freeaddrinfo(res);
    }
    return out;
}

// Names the effective user. The environment is asked only when the user database yields no name,
// as for a user ID with no entry.
std::string get_login_name() {
    passwd pw{};
    passwd* result = nullptr;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may give -1 for "no fixed limit", hence the fallback size. pw_name points into this
    // buffer, so it has to be copied into the result before the buffer goes.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
        result->pw_name != nullptr)
        return result->pw_name;
    for (char const* var : {"LOGNAME", "USER"}) {
        std::string v = getenv_as<std::string>(var);
        if (!v.empty())
            return v;
    }
    return "unknown";
}

std::string get_platform() {
    return "l64";
}

std::string get_os_release() {
    struct utsname u {};
    return read_uname(u) ? std::string(u.release) : std::string("unknown");
}

std::string get_os_version() {
    // The release starts with the version numbers: "6.1.0-18-amd64" -> 6, 1, 0.
    std::string release = get_os_release();
    std::vector<std::string> parts;
    std::string cur;
    for (char c : release) {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            cur += c;
        } else if (c == '.' && !cur.empty()) {
            parts.push_back(cur);
            cur.clear();
        } else {
            break;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    while (parts.size() < 3)
        parts.emplace_back("0");
    return parts[0] + "." + parts[1] + "." + parts[2];
}

// For release "6.1.0-18-amd64" on Linux this gives "Linux 6.1.0-18-amd64 6.1.0 l64".
std::string get_platform_description() {
    struct utsname u {};
    std::string system = read_uname(u) ? std::string(u.sysname) : std::string("Linux");
    return system + " " + get_os_release() + " " + get_os_version() + " " + get_platform();
}

std::string executable_path() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return std::string();
        // readlink cuts a long path without an error and adds no terminator. A completely filled
        // buffer may thus hold a cut path, so it is doubled and read again.
        if (static_cast<std::size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

// Takes the code as an argument, so callers must pass errno before another call can change it.
std::string system_error_text(int code) {
    return std::system_category().message(code);
}

} // namespace osprey::os
