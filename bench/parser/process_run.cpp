/*
 * Times a program and reads its peak memory across two process hops. measure starts the binary
 * named by set_self with --measure, so set_self has to run first; that copy is expected to enter
 * launch, which forks, executes the target and prints one line. measure collects the line through
 * a pipe and parses it into a result.
 */
#include "process_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

extern char** environ;

namespace process_run {

namespace {
std::string gSelf;
}

void set_self(std::string const& program) {
    gSelf = program;
}

std::string const& self() {
    return gSelf;
}

int launch(char** argv) {
    auto const start = std::chrono::steady_clock::now();
    pid_t const pid = fork();
    if (pid < 0)
        return 2;
    if (pid == 0) {
        int const null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv);
        // _exit skips the exit handlers and stdio buffers copied by fork. Code 127 then reaches
        // measure like any other exit code and fails unless accepted lists it.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return 2;
    double const seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %.6f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds,
                usage.ru_maxrss);
    return 0;
}

result measure(std::vector<std::string> const& arguments, std::vector<int> const& accepted) {
    std::vector<std::string> all{gSelf, "--measure"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto const& a : all)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    result r;
    if (pipe(fds) != 0)
        return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    int const spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Unless the parent drops its own write end, the read loop below never sees end of file.
    close(fds[1]);
    std::string reply;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        reply.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    if (spawned != 0)
        return r;
    int status = 0;
    waitpid(pid, &status, 0);
    int code = -1;
    long kib = 0;
    // For "0 1.250000 204800" this yields code 0 and 1.25 s, and the KiB become 200 MiB. An empty
    // reply leaves ok false.
    if (std::sscanf(reply.c_str(), "%d %lf %ld", &code, &r.seconds, &kib) != 3)
        return r;
    r.peak_mib = static_cast<double>(kib) / 1024.0;
    r.ok = std::find(accepted.begin(), accepted.end(), code) != accepted.end();
    return r;
}

double peak_memory_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

} // namespace process_run
