#include "host/platform/child_process.h"

#include "host/platform/stop_event.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host::platform {

namespace {

int status_code(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// In the child between fork and exec only async-signal-safe calls: report errno on the
// close-on-exec pipe and leave.
[[noreturn]] void child_fail(int report) {
    int e = errno;
    (void)!write(report, &e, sizeof e);
    _exit(127);
}

} // namespace

child_process::~child_process() {
    if (started() && !reaped_) {
        stop();
    }
    close_pipe();
}

void child_process::close_pipe() {
    if (pipe_ >= 0) {
        close(pipe_);
        pipe_ = -1;
    }
}

bool child_process::start(std::vector<std::string> const& argv, std::string const& working_dir) {
    error_.clear();
    if (started() && !reaped_) {
        error_ = "a child is already running";
        return false;
    }
    if (argv.empty() || argv[0].empty()) {
        error_ = "no program given";
        return false;
    }
    close_pipe();
    pid_ = -1;
    reaped_ = false;
    status_ = -1;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (std::string const& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    int out[2];
    int report[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        error_ = std::strerror(errno);
        return false;
    }
    if (pipe2(report, O_CLOEXEC) != 0) {
        error_ = std::strerror(errno);
        close(out[0]);
        close(out[1]);
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        error_ = std::strerror(errno);
        for (int fd : {out[0], out[1], report[0], report[1]}) {
            close(fd);
        }
        return false;
    }
    if (pid == 0) {
        int null_in = open("/dev/null", O_RDONLY);
        if (null_in < 0 || dup2(null_in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0) {
            child_fail(report[1]);
        }
        if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) {
            child_fail(report[1]);
        }
        // The default disposition, whatever the host set: the stop must be able to end it.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGTERM, &dfl, nullptr);
        sigaction(SIGPIPE, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(args[0], args.data());
        child_fail(report[1]);
    }
    close(out[1]);
    close(report[1]);
    int child_errno = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    pid_ = pid;
    if (n == static_cast<ssize_t>(sizeof child_errno)) {
        error_ = std::string(std::strerror(child_errno)) + ": " + argv[0];
        close(out[0]);
        wait();
        pid_ = -1;
        return false;
    }
    pipe_ = out[0];
    return true;
}

child_process::et_read child_process::read(std::string& out, stop_event const* stop,
                                           std::size_t max_bytes) {
    if (pipe_ < 0) {
        return et_read::end_of_output;
    }
    pollfd fds[2] = {{pipe_, POLLIN, 0}, {stop ? stop->descriptor() : -1, POLLIN, 0}};
    for (;;) {
        int n = poll(fds, stop ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return et_read::failed;
        }
        if (stop && (fds[1].revents & POLLIN)) {
            return et_read::stopped;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            break;
        }
    }
    std::size_t old = out.size();
    out.resize(old + max_bytes);
    ssize_t got;
    do {
        got = ::read(pipe_, out.data() + old, max_bytes);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        out.resize(old);
        close_pipe();
        return got == 0 ? et_read::end_of_output : et_read::failed;
    }
    out.resize(old + static_cast<std::size_t>(got));
    return et_read::data;
}

int child_process::wait() {
    if (!started()) {
        return -1;
    }
    if (!reaped_) {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid_, &status, 0);
        } while (r < 0 && errno == EINTR);
        reaped_ = true;
        status_ = r == pid_ ? status_code(status) : -1;
    }
    return status_;
}

bool child_process::has_exited() {
    if (!started()) {
        return true;
    }
    if (reaped_) {
        return true;
    }
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        reaped_ = true;
        status_ = status_code(status);
    } else if (r < 0 && errno == ECHILD) {
        reaped_ = true;
    }
    return reaped_;
}

int child_process::stop(std::chrono::milliseconds grace) {
    if (!started()) {
        return -1;
    }
    if (!has_exited()) {
        kill(pid_, SIGTERM);
        auto const until = std::chrono::steady_clock::now() + grace;
        while (!has_exited() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!has_exited()) {
            kill(pid_, SIGKILL);
        }
    }
    return wait();
}

} // namespace host::platform
