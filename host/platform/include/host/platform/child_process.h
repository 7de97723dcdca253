// A child program started from an argument vector (no shell), with its standard output and
// standard error on one pipe and its standard input from /dev/null.
//
// Recipe: start(); read() until it reports the end of output (or the stop event); wait() for the
// exit status. stop() ends a child that is still running: SIGTERM, then SIGKILL after the grace
// time. The destructor stops a running child and reaps it.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace host::platform {

class stop_event;

class child_process {
public:
    enum class et_read { data, end_of_output, stopped, failed };

    static constexpr std::chrono::milliseconds csStopGrace{5000};

    child_process() = default;
    ~child_process();
    child_process(child_process const&) = delete;
    child_process& operator=(child_process const&) = delete;

    // Starts argv[0] (a path; not searched on PATH) with the arguments, in working_dir (empty:
    // the caller's). False, with the system's reason in error(), when the program cannot be
    // started (missing, not executable, bad folder) or a child is already running.
    [[nodiscard]] bool start(std::vector<std::string> const& argv,
                             std::string const& working_dir = "");
    [[nodiscard]] std::string const& error() const { return error_; }
    [[nodiscard]] bool started() const { return pid_ > 0; }
    [[nodiscard]] pid_t pid() const { return pid_; }

    // Waits for output or for the stop event (when given); appends what was read to out.
    // stopped: the event was set (nothing read); end_of_output: every writer closed the pipe.
    [[nodiscard]] et_read read(std::string& out, stop_event const* stop = nullptr,
                               std::size_t max_bytes = 4096);

    // Waits for the child to end; the exit code, 128 + signal for a child a signal ended, -1
    // without a child.
    int wait();
    // Ends a running child: SIGTERM, then SIGKILL when it is still there after the grace time;
    // returns its status as wait() does.
    int stop(std::chrono::milliseconds grace = csStopGrace);
    // Whether the child has ended (reaps it without blocking).
    [[nodiscard]] bool has_exited();

private:
    void close_pipe();

    pid_t pid_ = -1;
    int pipe_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    std::string error_;
};

} // namespace host::platform
