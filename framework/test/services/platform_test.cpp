/*
 * Tests child processes, file locks and a recursive lock against the real operating system. The
 * process cases start real programs, and where they check output they read it to its end before
 * asking for the exit code. Exclusion needs a second party to be seen, so the lock cases use a
 * forked child, a second object in the same process or a second thread. A lock file has to exist
 * before a file_lock is built on it, as construction on a missing file throws.
 */
#include "osprey/os/os.h"
#include "osprey/platform/critical_section.h"
#include "osprey/platform/file_lock.h"
#include "osprey/platform/process.h"

#include "test_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <shared_mutex>
#include <thread>

using osprey::platform::file_lock;
using osprey::platform::process;

TEST(process, captures_output_and_exit_code) {
    process p;
    ASSERT_TRUE(p.start({"/bin/sh", "-c", "echo one; echo two >&2; printf three; exit 3"}))
        << p.get_error();
    std::vector<std::string> lines;
    // The output is drained before the wait; read_line must still deliver the unterminated "three"
    // before it returns false.
    for (std::string l; p.read_line(l);)
        lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}))
        << "stderr merged; a last line without end";
    EXPECT_EQ(p.wait(), 3);
    // The system hands out a child's status once, so the second call has to answer from a stored
    // code.
    EXPECT_EQ(p.wait(), 3) << "the code is kept";
    EXPECT_FALSE(p.is_running());
}

TEST(process, working_directory_and_separate_stderr) {
    osprey::test::scratch_dir dir;
    process p;
    process::options o;
    o.working_directory = dir.path();
    o.merge_stderr = false;
    testing::internal::CaptureStderr(); // the child's standard error is the test's own
    // The result is kept and asserted only after the capture is fetched, as an ASSERT that
    // returned early would leave standard error captured.
    bool started = p.start({"sh", "-c", "pwd; echo hidden >&2"}, o);
    std::string out = p.read_all();
    int code = p.wait();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started) << "found through PATH";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(err, "hidden\n") << "not in the pipe";
    // The scratch path may lead through a symbolic link while the shell reports the resolved
    // directory, hence the canonical form.
    EXPECT_EQ(out, std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(process, start_failures_and_termination) {
    process p;
    EXPECT_FALSE(p.start({"/no/such/program"}));
    EXPECT_NE(p.get_error().find("/no/such/program"), std::string::npos);
    EXPECT_FALSE(p.start({}));
    EXPECT_EQ(p.wait(), -1) << "nothing started";

    process sleeper;
    ASSERT_TRUE(sleeper.start({"/bin/sleep", "30"}));
    EXPECT_TRUE(sleeper.is_running());
    EXPECT_FALSE(sleeper.try_wait().has_value());
    EXPECT_FALSE(sleeper.start({"/bin/true"})) << "one child at a time";
    EXPECT_TRUE(sleeper.terminate());
    // A child ended by signal 9 is reported as 128 plus the signal number, here 137, as a shell
    // does.
    EXPECT_EQ(sleeper.wait(), 128 + 9);
    EXPECT_FALSE(sleeper.terminate()) << "nothing left to end";

    EXPECT_EQ(osprey::platform::run_shell_command("exit 7"), 7);
}

TEST(file_lock, holds_across_closing_another_descriptor_of_the_file) {
    osprey::test::scratch_dir dir;
    std::string path = dir / "state.lock";
    ASSERT_TRUE(osprey::os::touch_file(path));
    file_lock lock(path);
    lock.lock();
    // Classic fcntl locks would be dropped here: any close of the file releases them.
    int other = ::open(path.c_str(), O_RDONLY);
    ::close(other);

    // Tries the lock from a forked child with an object of its own. The child leaves through
    // _exit, so it runs no more of the test program, and its exit code carries the answer: 1 for
    // locked, 0 for refused.
    auto child_can_lock = [&path](bool shared) {
        pid_t pid = ::fork();
        if (pid == 0) {
            file_lock mine(path);
            bool got = shared ? mine.try_lock_shared() : mine.try_lock();
            ::_exit(got ? 1 : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    };
    EXPECT_FALSE(child_can_lock(false)) << "still held by this process";
    EXPECT_FALSE(child_can_lock(true)) << "an exclusive lock excludes readers";
    lock.unlock();
    EXPECT_TRUE(child_can_lock(false)) << "free after unlock";

    lock.lock_shared();
    EXPECT_TRUE(child_can_lock(true)) << "readers share";
    EXPECT_FALSE(child_can_lock(false));
    lock.unlock_shared();
}

// Classic fcntl locks belong to the process and would let the second object in; here the objects
// themselves must conflict.
TEST(file_lock, two_objects_in_one_process_exclude_each_other) {
    osprey::test::scratch_dir dir;
    std::string path = dir / "repo.lock";
    ASSERT_TRUE(osprey::os::touch_file(path));
    file_lock a(path), b(path);
    {
        std::lock_guard<file_lock> hold(a);
        EXPECT_FALSE(b.try_lock());
    }
    EXPECT_TRUE(b.try_lock());
    b.unlock();
    {
        std::shared_lock<file_lock> r1(a);
        EXPECT_TRUE(b.try_lock_shared());
        b.unlock_shared();
    }
    EXPECT_THROW(file_lock(dir / "missing"), std::system_error);
}

TEST(critical_section, is_recursive_and_excludes_other_threads) {
    osprey::platform::critical_section cs;
    cs.enter();
    EXPECT_TRUE(cs.try_enter()) << "the owner may enter again";
    // Starts as true, so the check below fails if the thread does not store a refusal.
    bool other = true;
    std::thread t([&] { other = cs.try_enter(); });
    t.join();
    EXPECT_FALSE(other);
    // One leave for each entry, the enter and the try_enter.
    cs.leave();
    cs.leave();
    std::lock_guard<osprey::platform::critical_section> g(cs);
}
