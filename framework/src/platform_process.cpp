/*
 * Runs one child process at a time through posix_spawnp, optionally with its standard output, or
 * that and standard error, on a pipe. start() sets pid_ and out_fd_; read() takes bytes from the
 * pipe, and read_line() and read_all() build on it, sharing the leftovers in pending_. wait() and
 * try_wait() reap the child and cache its result in exit_code_. Captured output should be read
 * before wait(), since a child that fills the pipe blocks until someone reads.
 */
#include "osprey/platform/process.h"

#include "osprey/os/os.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace osprey::platform {

namespace {

// Owns posix_spawn's attribute records for one start.
struct spawn_actions {
    posix_spawn_file_actions_t actions{};
    bool ok = false;
    spawn_actions() { ok = ::posix_spawn_file_actions_init(&actions) == 0; }
    ~spawn_actions() {
        if (ok)
            ::posix_spawn_file_actions_destroy(&actions);
    }
    spawn_actions(spawn_actions const&) = delete;
    spawn_actions& operator=(spawn_actions const&) = delete;
};

} // namespace

process::~process() {
    if (is_running()) {
        terminate();
        wait();
    }
    close_output();
}

// Follows the shell's convention: exit(3) gives 3, death by SIGKILL (9) gives 128 + 9 = 137.
int process::decode(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void process::close_output() {
    if (out_fd_ >= 0)
        ::close(out_fd_);
    out_fd_ = -1;
}

bool process::start(std::vector<std::string> const& argv, options const& opts) {
    error_.clear();
    if (is_running()) {
        error_ = "a child process is already running";
        return false;
    }
    if (argv.empty() || argv.front().empty()) {
        error_ = "no program given";
        return false;
    }
    close_output();
    exit_code_.reset();
    pending_.clear();
    // The child writes to our standard streams: what we wrote comes first.
    std::fflush(stdout);

    int fds[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of the child's program; the dup2 copies made below
    // lose that flag and survive the exec.
    if (opts.capture_output && ::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "cannot make a pipe: " + os::system_error_text(errno);
        return false;
    }
    spawn_actions sa;
    bool ok = sa.ok;
    if (ok && opts.capture_output) {
        ok = ::posix_spawn_file_actions_adddup2(&sa.actions, fds[1], STDOUT_FILENO) == 0;
        if (ok && opts.merge_stderr)
            ok = ::posix_spawn_file_actions_adddup2(&sa.actions, fds[1], STDERR_FILENO) == 0;
    }
    if (ok && !opts.working_directory.empty())
        ok = ::posix_spawn_file_actions_addchdir_np(&sa.actions, opts.working_directory.c_str()) ==
             0;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (auto const& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int rc =
        ok ? ::posix_spawnp(&pid_, args[0], &sa.actions, nullptr, args.data(), environ) : ENOMEM;
    // The parent must drop its write end, or read() would never see end of file after the child
    // exits.
    if (fds[1] >= 0)
        ::close(fds[1]);
    if (rc != 0) {
        if (fds[0] >= 0)
            ::close(fds[0]);
        pid_ = -1;
        error_ = "cannot start " + argv.front() + ": " + os::system_error_text(rc);
        return false;
    }
    out_fd_ = fds[0];
    return true;
}

std::size_t process::read(char* buffer, std::size_t n) {
    if (out_fd_ < 0 || n == 0)
        return 0;
    for (;;) {
        ssize_t got = ::read(out_fd_, buffer, n);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        // An interrupted call is retried; any other error looks like end of file to the caller.
        if (errno != EINTR)
            return 0;
    }
}

bool process::read_line(std::string& line) {
    for (;;) {
        auto nl = pending_.find('\n');
        if (nl != std::string::npos) {
            line.assign(pending_, 0, nl);
            pending_.erase(0, nl + 1);
            return true;
        }
        char buf[4096];
        std::size_t got = read(buf, sizeof buf);
        if (got == 0) {
            // A last line without a newline still counts: "a\nb" gives "a", then "b", then false.
            if (pending_.empty())
                return false;
            line.swap(pending_);
            pending_.clear();
            return true;
        }
        pending_.append(buf, got);
    }
}

std::string process::read_all() {
    std::string out;
    // Bytes that read_line() fetched beyond its last newline come first, so the two can be mixed.
    out.swap(pending_);
    char buf[4096];
    for (std::size_t got; (got = read(buf, sizeof buf)) != 0;)
        out.append(buf, got);
    return out;
}

int process::wait() {
    if (exit_code_)
        return *exit_code_;
    if (pid_ <= 0)
        return -1;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    // Cached because a reaped child cannot be waited for again; -1 stands for a failed waitpid().
    exit_code_ = r == pid_ ? decode(status) : -1;
    return *exit_code_;
}

std::optional<int> process::try_wait() {
    if (exit_code_)
        return exit_code_;
    if (pid_ <= 0)
        return std::nullopt;
    int status = 0;
    // With WNOHANG a child still running gives 0, which sets nothing, so the result stays empty.
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_)
        exit_code_ = decode(status);
    else if (r < 0 && errno == ECHILD)
        exit_code_ = -1;
    return exit_code_;
}

bool process::terminate(int signal) {
    // The check comes first because a failed start() leaves pid_ at -1, and kill() with -1
    // addresses every process it may signal.
    return is_running() && ::kill(pid_, signal) == 0;
}

int run_shell_command(std::string const& command) {
    process p;
    process::options opts;
    opts.capture_output = false;
    if (!p.start({"/bin/sh", "-c", command}, opts))
        return -1;
    return p.wait();
}

} // namespace osprey::platform
