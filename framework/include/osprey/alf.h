// The usage record of a run: who ran what where (program, version, user, host, address,
// operating system, processor count), its timers, and key/value entries that components add
// (exit code, counts of messages, devices, nets ...).
//
// The record holds personal data. It leaves the process only when asked:
// - print_packet(file) writes it to a file; the simulator does so at exit when the
//   environment variable "VOLTAIC4_ALF_WRITE_RECORD" names one;
// - send() transmits it as one UDP datagram, but only to a log host that was configured
//   (there is no default) and never while "ALF_DONT_SEND" is set. Nothing in the system calls it.
// Only entries whose key is marked in csAllowed are written or sent.
//
// Record text, one "key: value" per line:
//   record: ALF-__MAIN__
//   time_stamp: 2024-05-01 10:15:02
//   application: voltaic
//   version: 4.0.0
//   user: ... / host: ... / address: ... / os: ... / num_cpus: 4
//   wall_time: 000:00:12.345
//   cpu_time: 000:00:11.002
//   entry.exitcode: 0          (allowed entries, in key order)
#pragma once

#include "osprey/export.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

namespace osprey {

class OSPREY_API alf {
public:
    // The keys records treat as known; marking a key sets it true. Set up at initialisation,
    // before parallel work.
    static std::map<std::string, bool> csAllowed;
    static void allow(std::string const& key) { csAllowed[key] = true; }
    [[nodiscard]] static bool is_allowed(std::string const& key);

    // The record of that name, created on first use: "__MAIN__" without entries (its fixed data
    // from the run information and the host), any other as a copy of "__MAIN__" (made first
    // when needed); then named "ALF-" + name, time-stamped and its timer started.
    static alf& instance(std::string const& name);
    // Deletes every record.
    static void shutdown();

    // Stores the value as text (numbers in decimal) under the key, replacing an earlier value.
    void set_entry(std::string const& key, std::string const& value) { entries[key] = value; }
    void set_entry(std::string const& key, char const* value) {
        entries[key] = value != nullptr ? value : "";
    }
    template <class T, class = std::enable_if_t<std::is_integral_v<T>>>
    void set_entry(std::string const& key, T value) {
        entries[key] = std::to_string(value);
    }

    // The record's text (see above).
    [[nodiscard]] std::string get_packet_text() const;
    // Writes the text to the file (replacing it); false after reporting on "osprey/error" when
    // it cannot be written.
    bool print_packet(std::string const& file) const;
    // Sends the text as one UDP datagram to log_host:log_port. Sends nothing, and returns
    // false, without a configured host or port, or while "ALF_DONT_SEND" is set.
    bool send() const;

    // Entries by key; components may read and replace them directly (from the main thread).
    std::map<std::string, std::string> entries;

    // Fixed data, filled when "__MAIN__" is made (copies keep them).
    std::string record_name;
    std::string time_stamp;
    std::string application_name;
    std::string application_version;
    std::string user;
    std::string host;
    std::string address;
    std::string operating_system;
    std::uint64_t num_cpus = 0;

    // The log endpoint used only by send(); empty host: sending is off.
    std::string log_host;
    unsigned short log_port = 0;

private:
    alf() = default;
    static std::unique_ptr<alf> make_record(std::string const& name, alf const* main);
    void start(std::string const& name);

    std::chrono::steady_clock::time_point wall_start_{};
    double cpu_start_ = 0; // s
};

} // namespace osprey
