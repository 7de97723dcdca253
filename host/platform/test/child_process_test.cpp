// The children are small /bin/sh scripts: started as programs with their argument vectors.
#include "host/platform/child_process.h"
#include "host/platform/stop_event.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using host::platform::child_process;
using host::platform::stop_event;

std::vector<std::string> script(std::string const& body, std::vector<std::string> args = {}) {
    std::vector<std::string> argv{"/bin/sh", "-c", body, "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Reads until the end of output.
std::string drain(child_process& child) {
    std::string out;
    while (child.read(out) == child_process::et_read::data) {
    }
    return out;
}

// Reads until the text has arrived (the child's "ready" after it set its traps).
void read_until(child_process& child, std::string const& text) {
    std::string out;
    while (out.find(text) == std::string::npos) {
        ASSERT_EQ(child.read(out), child_process::et_read::data) << out;
    }
}

TEST(ChildProcess, OutputAndErrorShareOnePipeInOrder) {
    child_process child;
    ASSERT_TRUE(child.start(script("echo one; echo two >&2; echo three; exit 3"))) << child.error();
    EXPECT_EQ(drain(child), "one\ntwo\nthree\n");
    EXPECT_EQ(child.wait(), 3);
}

TEST(ChildProcess, ArgumentsPassUntouchedAndInputIsEmpty) {
    child_process child;
    // No shell between us and the child: blanks, quotes and "$" arrive as given.
    ASSERT_TRUE(child.start(script("printf '[%s]' \"$@\"; if read line; then echo got; "
                                   "else echo eof; fi",
                                   {"a b", "$HOME", "'q'"})));
    EXPECT_EQ(drain(child), "[a b][$HOME]['q']eof\n");
    EXPECT_EQ(child.wait(), 0);
}

TEST(ChildProcess, RunsInTheGivenFolder) {
    auto const dir = std::filesystem::canonical(std::filesystem::temp_directory_path()) /
                     ("host_platform_child_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    child_process child;
    ASSERT_TRUE(child.start(script("pwd"), dir.string()));
    EXPECT_EQ(drain(child), dir.string() + "\n");
    child.wait();
    std::filesystem::remove_all(dir);

    child_process nowhere;
    EXPECT_FALSE(nowhere.start(script("pwd"), (dir / "gone").string()));
    EXPECT_FALSE(nowhere.started());
}

TEST(ChildProcess, MissingProgramIsReportedNotStarted) {
    child_process child;
    EXPECT_FALSE(child.start({"/no/such/program", "x"}));
    EXPECT_NE(child.error().find("/no/such/program"), std::string::npos);
    EXPECT_FALSE(child.started());
    EXPECT_FALSE(child.start({}));
    // A name without a folder is not looked up on PATH.
    EXPECT_FALSE(child.start({"sh", "-c", "true"}));
}

TEST(ChildProcess, StopEventEndsTheWaitForASilentChild) {
    child_process child;
    ASSERT_TRUE(child.start(script("trap 'exit 30' TERM; echo ready; "
                                   "while :; do sleep 0.05; done")));
    read_until(child, "ready");
    stop_event stop;
    std::thread setter([&stop] { stop.set(); });
    std::string out;
    EXPECT_EQ(child.read(out, &stop), child_process::et_read::stopped);
    setter.join();
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(stop.is_set()); // manual reset: it stays set for every later wait
    EXPECT_EQ(child.read(out, &stop), child_process::et_read::stopped);
    stop.reset();
    EXPECT_FALSE(stop.is_set());
    // The polite stop: the child's own handler ends it.
    EXPECT_EQ(child.stop(), 30);
    EXPECT_EQ(drain(child), "");
}

TEST(ChildProcess, StopKillsAChildThatIgnoresTheRequest) {
    child_process child;
    ASSERT_TRUE(child.start(script("trap '' TERM; echo ready; while :; do sleep 0.05; done")));
    read_until(child, "ready");
    EXPECT_EQ(child.stop(std::chrono::milliseconds(100)), 128 + 9);
    EXPECT_TRUE(child.has_exited());
}

TEST(ChildProcess, DestructorEndsARunningChild) {
    pid_t pid = 0;
    {
        child_process child;
        ASSERT_TRUE(child.start(script("echo ready; exec sleep 100")));
        read_until(child, "ready");
        pid = child.pid();
    }
    // Reaped: the process id no longer names our child.
    EXPECT_NE(kill(pid, 0), 0);
}

} // namespace
