// Operating-system services: environment variables, paths and files, host and platform
// queries, the processor count the run may use, and process times.
#pragma once

#include "osprey/export.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace osprey::os {

// ---- Environment ---------------------------------------------------------------------------

// True when the variable's value, lower-cased, is "1", "yes", "on", "true", "y" or "t"; false
// when it is unset, empty or anything else. Read at each call; never throws.
[[nodiscard]] OSPREY_API bool getenv_bool(std::string const& name);

// The variable read as T. Provided for bool (as getenv_bool), std::string (the value, "" when
// unset), int, std::uint64_t and double (0 when unset or not entirely a number).
template <class T> [[nodiscard]] T getenv_as(std::string const& name);
template <> [[nodiscard]] OSPREY_API bool getenv_as<bool>(std::string const& name);
template <> [[nodiscard]] OSPREY_API std::string getenv_as<std::string>(std::string const& name);
template <> [[nodiscard]] OSPREY_API int getenv_as<int>(std::string const& name);
template <>
[[nodiscard]] OSPREY_API std::uint64_t getenv_as<std::uint64_t>(std::string const& name);
template <> [[nodiscard]] OSPREY_API double getenv_as<double>(std::string const& name);

// True when the variable exists, even with an empty value.
[[nodiscard]] OSPREY_API bool hasenv(std::string const& name);

// Sets (or replaces) a variable; false for an empty name, a name holding "=" or a failure.
OSPREY_API bool setenv(std::string const& name, std::string const& value);

// Replaces "${NAME}" and "$NAME" (NAME a run of letters, digits and "_") by the variable's
// value, or by nothing when it is unset. A "${" without its "}" is copied with the rest of the
// text unchanged; a "$" followed by no name (also a lone "$" at the end) is kept as it is.
[[nodiscard]] OSPREY_API std::string expand_from_env(std::string const& text);

// ---- Paths and files -----------------------------------------------------------------------

// The path made absolute against the current directory and normalised lexically ("." and ".."
// components folded, no trailing "/"), in generic form. Symbolic links are NOT resolved.
[[nodiscard]] OSPREY_API std::string realpath(std::string const& path);

// Real access checks for the calling process (access(2)). is_writable of a path that does not
// exist tells whether it could be created (its directory is writable and searchable).
[[nodiscard]] OSPREY_API bool is_readable(std::string const& path);
[[nodiscard]] OSPREY_API bool is_writable(std::string const& path);
[[nodiscard]] OSPREY_API bool is_executable(std::string const& path);

// Creates the directory and its missing parents; true when it created one. An existing
// directory is no error; a file-system failure throws std::filesystem::filesystem_error.
OSPREY_API bool make_dir(std::string const& path);

// Removes the directory tree (links are removed, not followed); true when nothing is left at
// the path. An empty path removes nothing and gives false.
OSPREY_API bool remove_dir(std::string const& path);

// Replaces `to` with a copy of the tree `from` (links copied as links). False when a directory
// cannot be made or copied, or when `to` is `from` or lies inside it (which would destroy or
// endlessly copy the source). An unreadable `from` throws std::filesystem::filesystem_error.
OSPREY_API bool copy_dir(std::string const& from, std::string const& to);

// What read_regular_file found at a path.
enum et_read_status : std::int32_t {
    evReadDone = 0,       // the content is the file's
    evReadMissing = 1,    // nothing at the path, or it cannot be opened (why: the system's text)
    evReadNotRegular = 2, // a FIFO, a device, a socket or a directory: never read
    evReadFailed = 3,     // opened, but a read failed (why: the system's text)
};

// Reads a run-time input file (links followed) whole into `content`, which is emptied first.
// Only a regular file is read: the path is opened without blocking (a FIFO with no writer
// would hold the open for ever) and its type taken from the open file, so a FIFO, /dev/zero
// or /dev/urandom is refused before a byte is read. At most the size the file had when it was
// opened is read, so a file that grows meanwhile cannot make the read endless. `why`, when
// given, receives a short reason for a status other than evReadDone ("a FIFO", "a directory",
// the system's error text).
[[nodiscard]] OSPREY_API et_read_status read_regular_file(std::string const& path,
                                                          std::string& content,
                                                          std::string* why = nullptr);

// Opens the file for appending (creating it empty when missing, keeping its content) and
// closes it; true when the open worked.
OSPREY_API bool touch_file(std::string const& path);

// Cuts the file to `length` bytes when it is longer; never makes a file longer. True on
// success (also when nothing needed cutting). A failure (missing file, negative length,
// system error) prints one "ERROR: ..." line on standard error and gives false.
OSPREY_API bool truncate_file(std::string const& path, std::int64_t length);

// ---- Host and platform ---------------------------------------------------------------------

// The fully qualified host name (the canonical name of the host name), else the host name.
// Looked up at the first call and kept for the rest of the process.
[[nodiscard]] OSPREY_API std::string get_hostname();
// The look-up get_hostname uses (the system's resolver unless replaced, for tests). Setting
// one (null for the system's) forgets the kept name; the previous resolver is returned.
using hostname_resolver = std::string (*)();
OSPREY_API hostname_resolver set_hostname_resolver(hostname_resolver resolver);
// The first IPv4 address of the host name in dotted form, or "UNKNOWN".
[[nodiscard]] OSPREY_API std::string get_ip_addr();
// The login name of the effective user ("unknown" when it cannot be found).
[[nodiscard]] OSPREY_API std::string get_login_name();
// The platform name of this build: "l64" (Linux x86-64).
[[nodiscard]] OSPREY_API std::string get_platform();
// The kernel release from uname, e.g. "6.1.0-18-amd64"; "unknown" when uname fails.
[[nodiscard]] OSPREY_API std::string get_os_release();
// The leading numbers of the kernel release joined by ".", e.g. "6.1.0"; "0.0.0" when unknown.
[[nodiscard]] OSPREY_API std::string get_os_version();
// The system name, release, version and platform separated by blanks,
// e.g. "Linux 6.1.0-18-amd64 6.1.0 l64".
[[nodiscard]] OSPREY_API std::string get_platform_description();
// The running program's path, from /proc/self/exe ("" when it cannot be read).
[[nodiscard]] OSPREY_API std::string executable_path();

// The system's text for an errno value.
[[nodiscard]] OSPREY_API std::string system_error_text(int code);

// ---- Processors ----------------------------------------------------------------------------

// The number of threads the run may use, settled on first use and at least 1:
// - with a request (set_num_cpus with a count above 0): the request capped by this host's slot
//   count in "LSB_MCPU_HOSTS" when it names this host, else by the online processors;
// - without a request: this host's slot count in "LSB_MCPU_HOSTS" (capped by the processors),
//   else 1.
[[nodiscard]] OSPREY_API std::uint64_t get_num_cpus();
// Sets the request (0 withdraws it) and settles the count again.
OSPREY_API void set_num_cpus(std::uint64_t request);
// A text that tells the count and where it came from.
[[nodiscard]] OSPREY_API std::string get_num_cpu_info();

// The rule behind get_num_cpus, for given inputs. `lsb_hosts` is the "LSB_MCPU_HOSTS" value:
// pairs of host name and slot count separated by blanks ("hostA 4 hostB 8"); a name matches
// when it equals `hostname` or their first components (before ".") are equal.
struct OSPREY_API cpu_choice {
    std::uint64_t count = 1;
    std::string info;
};
[[nodiscard]] OSPREY_API cpu_choice choose_num_cpus(std::uint64_t request, std::uint64_t processors,
                                                    std::string const& lsb_hosts,
                                                    std::string const& hostname);
// The online processor count (at least 1).
[[nodiscard]] OSPREY_API std::uint64_t get_online_processors();

// The process's parallel work runs on oneTBB's threads. A BLAS library that a plug-in loads
// would start a pool of its own as it loads (OpenBLAS: one thread per processor, which spin
// for a while before they sleep, during the parse, whatever --numcpus says). So, unless the
// user set "OPENBLAS_NUM_THREADS", "GOTO_NUM_THREADS" or "OMP_NUM_THREADS", this sets
// "OPENBLAS_NUM_THREADS" to 1: dense LAPACK calls run on the calling thread. Called before any
// plug-in is loaded; returns whether it set the variable.
OSPREY_API bool default_blas_threads();

// ---- Times ---------------------------------------------------------------------------------

// Process CPU seconds (all threads) and a wall-clock instant.
struct OSPREY_API times_record {
    double user = 0;   // s
    double system = 0; // s
    std::chrono::steady_clock::time_point wall{};
};

// Fills the record with the current process times and the current instant.
OSPREY_API void capture_times(times_record& record);
// The process CPU seconds alone (all threads), for a caller that read the clock already;
// both 0 when they cannot be read.
OSPREY_API void process_times(double& user, double& system);
// "cpu(" + format_time(user+system since the capture) + ") wall(" + format_time(wall since
// the capture) + ")".
[[nodiscard]] OSPREY_API std::string format_elapsed_time(times_record const& since);
// Seconds as "%03d:%02d:%06.3f" hours, minutes and seconds (rounded to milliseconds);
// negative and non-finite values count as 0.
[[nodiscard]] OSPREY_API std::string format_time(double seconds);

} // namespace osprey::os
