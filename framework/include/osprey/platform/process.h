// A child process started with posix_spawn, with a pipe carrying its standard output (and,
// when asked, its standard error) to the parent.
//
//   osprey::platform::process p;
//   if (!p.start({"/bin/sh", "-c", "echo hi"})) report(p.get_error());
//   std::string line;
//   while (p.read_line(line)) show(line);
//   int code = p.wait();
#pragma once

#include "osprey/export.h"

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace osprey::platform {

class OSPREY_API process {
public:
    struct options {
        std::string working_directory; // "" keeps the parent's
        bool merge_stderr = true;      // standard error into the same pipe
        bool capture_output = true;    // false: the child writes to the parent's streams
    };

    process() = default;
    process(process const&) = delete;
    process& operator=(process const&) = delete;
    // A child still running is killed and waited for, so no zombie remains.
    ~process();

    // Starts argv[0] (searched in PATH when it holds no "/") with the arguments. False, with
    // get_error() telling why, when it cannot be started or one is already running.
    [[nodiscard]] bool start(std::vector<std::string> const& argv, options const& opts);
    [[nodiscard]] bool start(std::vector<std::string> const& argv) {
        return start(argv, options{});
    }

    // Reads up to n bytes of the child's output; 0 at the end of the output (or without a pipe).
    std::size_t read(char* buffer, std::size_t n);
    // The next line without its line end; false at the end of the output (a last line without
    // a line end is still returned first).
    bool read_line(std::string& line);
    // Everything up to the end of the output.
    std::string read_all();
    // The pipe's descriptor for polling, or -1.
    [[nodiscard]] int output_fd() const { return out_fd_; }

    // Waits for the end and returns the exit code (128 + signal for a signalled child; -1
    // when no child was started).
    int wait();
    // The exit code when the child has ended, without waiting.
    std::optional<int> try_wait();
    // Sends the signal (default SIGKILL, an unconditional end); false without a running child.
    bool terminate(int signal = 9);

    [[nodiscard]] pid_t get_pid() const { return pid_; }
    [[nodiscard]] bool is_running() const { return pid_ > 0 && !exit_code_; }
    [[nodiscard]] std::string const& get_error() const { return error_; }

private:
    void close_output();
    static int decode(int status);

    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::optional<int> exit_code_;
    std::string error_;
    std::string pending_; // bytes read past the last returned line
};

// Runs the command through "/bin/sh -c" with the parent's streams and returns its exit code
// (128 + signal for a signalled shell, -1 when it cannot be started).
OSPREY_API int run_shell_command(std::string const& command);

} // namespace osprey::platform
