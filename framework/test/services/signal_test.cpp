/*
 * Drives a stack of signal levels with real signals and checks what each level records, what a pop
 * restores and how polls search the levels. A level is pushed, told which numbers to watch, ignore
 * or trap, and popped again. The stack and the signal handlers belong to the whole process, so the
 * fixture pops whatever a test leaves behind. Beside the system's numbers there are framework
 * numbers: 5901 and 5902 both map to SIGUSR1, and 5903 to SIGUSR2. Cases in which the process must
 * end run in a forked child, whose status and standard error are then examined.
 */
#include "osprey/exception/signal_stack.h"
#include "osprey/temp_files.h"

#include "test_dir.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using osprey::exception::nsException;
using osprey::exception::nsSignalStack;
using osprey::exception::os_signal_group;

namespace {

using handler_t = void (*)(int);

// With a null new action sigaction only reports the present one, so asking does not disturb the
// handler that is compared before and after a push or pop.
handler_t current_handler(int sig) {
    struct sigaction sa {};
    ::sigaction(sig, nullptr, &sa);
    return sa.sa_handler;
}

// Leaves the stack empty whatever a test did.
class signal_test : public testing::Test {
protected:
    // Levels go one at a time from the top, so each can put back the handlers it replaced before
    // the one below it does.
    void TearDown() override {
        while (nsSignalStack.size() > 0)
            nsSignalStack.pop();
    }
};

struct child_result {
    // The raw word from waitpid, to be read with WIFEXITED, WEXITSTATUS and their like; it is not
    // itself an exit code.
    int status = 0;
    std::string stderr_text;
};

// Runs fn in a forked child with its standard error captured.
template <class F> child_result run_child(F fn) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        // If fn returns, the child leaves at once with 0, so it does not go on to run the parent's
        // remaining tests.
        fn();
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its own write end by now; otherwise read would never report the end of
    // the output. The pipe is drained before waitpid, as a child that had filled it would block
    // while the parent waited for it.
    child_result r;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        r.stderr_text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, &r.status, 0);
    return r;
}

} // namespace

TEST_F(signal_test, watched_stop_signal_is_recorded_and_merged_at_pop) {
    handler_t before = current_handler(SIGUSR1);
    auto& item = nsSignalStack.push();
    item.set_watch({2, 15, 5901, 5902, 5903});
    EXPECT_NE(current_handler(SIGUSR1), before);
    EXPECT_FALSE(osprey::exception::seen_signals({2, 15, 5901, 5902}));

    ASSERT_TRUE(osprey::exception::raise_signal(5901)); // SIGUSR1
    EXPECT_TRUE(osprey::exception::seen_signal(5901));
    EXPECT_TRUE(osprey::exception::seen_signal(5902)) << "one SIGUSR1 stands for both stop numbers";
    EXPECT_FALSE(osprey::exception::seen_signal(5903));
    EXPECT_FALSE(osprey::exception::seen_signal(2));
    // One recorded member is enough for the group: 5901 and 5902 were seen, 2 and 15 were not.
    EXPECT_TRUE(osprey::exception::seen_signals({2, 15, 5901, 5902}));

    ::raise(SIGINT);
    EXPECT_TRUE(osprey::exception::seen_signal(2))
        << "an interrupt is recorded, not fatal, while watched";

    // Emptied first, so that the signals found here after the pop can only have come from the
    // popped level.
    nsException.signals = os_signal_group();
    nsSignalStack.pop();
    EXPECT_EQ(current_handler(SIGUSR1), before) << "pop restores the handler";
    EXPECT_TRUE(nsException.signals.has_signal(5901));
    EXPECT_TRUE(nsException.signals.has_signal(2));
    EXPECT_FALSE(osprey::exception::seen_signal(5901)) << "no level watches it any more";
}

TEST_F(signal_test, seen_signal_asks_the_innermost_level_that_watches) {
    auto& outer = nsSignalStack.push();
    outer.set_watch({5903});
    auto& inner = nsSignalStack.push();
    inner.set_watch({2});
    EXPECT_EQ(inner.get_depth(), 2u);
    ::raise(SIGUSR2);
    EXPECT_TRUE(outer.seen(5903)) << "recorded by the level that watches it";
    EXPECT_FALSE(inner.seen(5903));
    EXPECT_TRUE(osprey::exception::seen_signal(5903)) << "found by searching outward";
    EXPECT_FALSE(osprey::exception::seen_signals({5903}))
        << "seen_signals looks at the top level only";

    // The record lies in the outer level, so clearing has to search outward just as seen_signal
    // does.
    osprey::exception::clear_signal(5903);
    EXPECT_FALSE(osprey::exception::seen_signal(5903)) << "a caller can clear a polled request";
    ::raise(SIGUSR2);
    EXPECT_TRUE(osprey::exception::seen_signal(5903)) << "and see the next one";
}

TEST_F(signal_test, a_group_split_once_asks_the_top_level_as_the_group_does) {
    auto& outer = nsSignalStack.push();
    outer.set_watch({5903});
    auto& top = nsSignalStack.push();
    top.set_watch({2, 15, 5901, 5902});
    ASSERT_TRUE(osprey::exception::raise_signal(5901)); // SIGUSR1: both stop numbers
    ::raise(SIGUSR2);                                   // recorded by the outer level only
    ::raise(SIGINT);
    struct row {
        os_signal_group group;
        bool seen;
    };
    std::vector<row> const rows{
        {{2, 15, 5901, 5902}, true}, // the stop group
        {{5902}, true},              // a framework number alone
        {{2}, true},                 // an OS signal alone
        {{15}, false},               // watched, not raised
        {{5903}, false},             // raised, but below the top level
        {{}, false},
        {{0, 64, 5900, 5905}, false}, // numbers no level records
    };
    // Each row is asked in three ways that must agree: a mask made from the group, the group
    // itself, and the mask put to the top level directly.
    for (row const& r : rows) {
        osprey::exception::os_signal_mask const mask(r.group);
        EXPECT_EQ(osprey::exception::seen_signals(mask), r.seen) << r.group.to_string();
        EXPECT_EQ(osprey::exception::seen_signals(r.group), r.seen) << r.group.to_string();
        EXPECT_EQ(top.seen_any(mask), r.seen) << r.group.to_string();
    }
    // The rows expect false for 5903 while the upper level is on top. The level that recorded it
    // answers true, and after the pop the same mask gives true through seen_signals, so a mask is
    // not bound to the level it was first used with.
    osprey::exception::os_signal_mask const partial(os_signal_group{5903});
    EXPECT_TRUE(outer.seen_any(partial)) << "the level that recorded it";
    nsSignalStack.pop();
    EXPECT_TRUE(osprey::exception::seen_signals(partial)) << "the outer level is the top now";
}

TEST_F(signal_test, ignore_skips_interrupts_and_stops_and_ignores_partial_results) {
    handler_t int_before = current_handler(SIGINT);
    handler_t usr1_before = current_handler(SIGUSR1);
    auto& item = nsSignalStack.push();
    // Of the handlers checked below only that of SIGUSR2 changes, through 5903. Numbers 5901 and
    // 5902 stand for the stop request on SIGUSR1, and 5904 maps to no system signal.
    item.set_ignore({2, 15, 5901, 5902, 5903, 5904});
    EXPECT_EQ(current_handler(SIGINT), int_before) << "an interrupt is never ignored";
    EXPECT_EQ(current_handler(SIGUSR1), usr1_before) << "a stop request is never ignored";
    EXPECT_EQ(current_handler(SIGUSR2), SIG_IGN);
    ::raise(SIGUSR2); // would end the process if not ignored
    nsSignalStack.pop();
    EXPECT_NE(current_handler(SIGUSR2), SIG_IGN);
}

TEST_F(signal_test, fatal_signals_are_neither_watched_nor_trapped_for_resumption) {
    handler_t segv_before = current_handler(SIGSEGV);
    handler_t int_before = current_handler(SIGINT);
    auto& item = nsSignalStack.push();
    // These are SIGSEGV and SIGFPE. When a handler returns from a real fault, the failing
    // instruction runs again, so such a signal cannot just be noted for a later poll.
    item.set_watch({11, 8});
    EXPECT_FALSE(item.watches(11)) << "a fault cannot be recorded and resumed";
    EXPECT_EQ(current_handler(SIGSEGV), segv_before);
    // The trap is set on a level that already has a watch; the pop must still bring back the
    // SIGSEGV handler from before the push.
    item.set_trap({2, 15, 11});
    EXPECT_EQ(current_handler(SIGINT), int_before) << "an interrupt is watched, never trapped";
    EXPECT_NE(current_handler(SIGSEGV), segv_before) << "a trap installs the crash handler";
    nsSignalStack.pop();
    EXPECT_EQ(current_handler(SIGSEGV), segv_before);
}

TEST_F(signal_test, groups_and_mapping) {
    os_signal_group a{2, 15};
    // This asks for an overlap, not for the whole set: 15 is in the group, which is enough
    // although 5901 is not.
    EXPECT_TRUE(a.has_signals({15, 5901}));
    EXPECT_FALSE(a.has_signals({5901}));
    EXPECT_EQ(a.to_string(), "2 15");
    EXPECT_EQ(osprey::exception::to_os_signal(5901), SIGUSR1);
    EXPECT_EQ(osprey::exception::to_os_signal(5902), SIGUSR1);
    EXPECT_EQ(osprey::exception::to_os_signal(5903), SIGUSR2);
    // Zero means that the number has no system signal, and raise_signal then returns false.
    EXPECT_EQ(osprey::exception::to_os_signal(5904), 0);
    EXPECT_FALSE(osprey::exception::raise_signal(5904));
    osprey::exception::os_signal s({11}, {"frame 1"});
    // The copy has to keep the group, the backtrace and the text, as an exception may be copied
    // when it is thrown.
    osprey::exception::os_signal copy(s);
    EXPECT_TRUE(copy.get_group().has_signal(11));
    EXPECT_EQ(copy.get_backtrace(), std::vector<std::string>{"frame 1"});
    EXPECT_STREQ(copy.what(), "osprey::exception::os_signal: signals 11");
    EXPECT_FALSE(osprey::exception::capture_backtrace().empty());
    EXPECT_THROW((void)nsSignalStack.top(), std::out_of_range);
}

// A real invalid write, kept out of the sanitizers' sight so the crash trap is what answers.
__attribute__((noinline, no_sanitize("address", "undefined"))) void invalid_write() {
    // The address is hidden from the optimiser, so the store is emitted as written.
    std::uintptr_t address = 16;
    // The empty asm claims to read and change the variable, so the compiler can no longer assume
    // it is 16. That address lies in the lowest page, which is normally unmapped, and the store
    // raises SIGSEGV.
    asm volatile("" : "+r"(address));
    *reinterpret_cast<volatile int*>(address) = 1;
}

TEST_F(signal_test, crash_trap_reports_keeps_the_temporary_directory_and_exits) {
    osprey::test::scratch_dir base;
    struct row {
        int sig;
        char const* name;
    };
    for (row r : {row{SIGSEGV, "SIGSEGV"}, row{SIGFPE, "SIGFPE"}}) {
        SCOPED_TRACE(r.name);
        auto res = run_child([&] {
            osprey::temp_files::shutdown();
            osprey::temp_files::instance().set_base(base.path());
            // The directory is made before the crash, as the report has to name one that exists.
            osprey::temp_files::instance().make_temp_dir();
            osprey::exception::install_crash_trap();
            // One row takes a real fault and the other a signal sent with raise, so the trap is
            // tried with both origins.
            if (r.sig == SIGSEGV) {
                invalid_write();
            } else {
                ::raise(SIGFPE);
            }
        });
        ASSERT_TRUE(WIFEXITED(res.status)) << "ended by _exit, not killed by the signal";
        // Without a chosen code the exit code is 128 plus the signal number: 139 for SIGSEGV and
        // 136 for SIGFPE.
        EXPECT_EQ(WEXITSTATUS(res.status), 128 + r.sig);
        EXPECT_NE(res.stderr_text.find("ERROR: Fatal signal caught."), std::string::npos)
            << res.stderr_text;
        EXPECT_NE(res.stderr_text.find(std::string("ERROR: Caught ") + r.name + "."),
                  std::string::npos);
        EXPECT_NE(res.stderr_text.find("Backtrace:\n"), std::string::npos);
        auto pos = res.stderr_text.find("Temporary directory kept: ");
        ASSERT_NE(pos, std::string::npos);
        // The prefix searched for is 26 characters long, so the rest begins with the path, which
        // the next line cuts at its line end.
        std::string dir = res.stderr_text.substr(pos + 26);
        dir = dir.substr(0, dir.find('\n'));
        EXPECT_EQ(std::filesystem::path(dir).parent_path(), std::filesystem::path(base.path()));
        EXPECT_TRUE(std::filesystem::is_directory(dir)) << "kept for the post-mortem";
    }
}

TEST_F(signal_test, crash_exit_code_can_be_chosen) {
    auto res = run_child([] {
        osprey::exception::install_crash_trap();
        // Replaces the 139 that SIGSEGV would otherwise give.
        osprey::exception::set_crash_exit_code(SIGSEGV, 26);
        ::raise(SIGSEGV);
    });
    ASSERT_TRUE(WIFEXITED(res.status));
    EXPECT_EQ(WEXITSTATUS(res.status), 26);
}

TEST_F(signal_test, crash_report_texts_can_be_replaced) {
    osprey::test::scratch_dir base;
    auto res = run_child([&] {
        osprey::temp_files::shutdown();
        osprey::temp_files::instance().set_base(base.path());
        osprey::temp_files::instance().make_temp_dir();
        osprey::exception::install_crash_trap();
        osprey::exception::crash_report_texts t;
        // The texts bring their own line ends and spacing. The report puts "ERROR: Caught " and
        // the signal's name between first_line and after_name, so after_name starts with the full
        // stop that closes that sentence.
        t.first_line = "ERROR: Fatal signal caught.  Stopping simulator.\n";
        t.after_name = ".\n\nBacktrace:\n";
        t.frame_indent = "  ";
        t.kept_prefix = "Saving temporary directory: ";
        t.last_text = "\nSimulation: FAIL\n\n";
        // Descriptor 2 is standard error, which run_child has pointed at its pipe.
        t.fd = 2;
        osprey::exception::set_crash_report_texts(t);
        ::raise(SIGFPE);
    });
    ASSERT_TRUE(WIFEXITED(res.status));
    std::string const& e = res.stderr_text;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for a prefix.
    EXPECT_EQ(e.rfind("ERROR: Fatal signal caught.  Stopping simulator.\nERROR: Caught "
                      "SIGFPE.\n\nBacktrace:\n  ",
                      0),
              0u)
        << e;
    // Every backtrace line is indented, and the list ends with an empty line.
    auto const head = e.find("Backtrace:\n") + 11;
    // The heading with its line end is 11 characters long, so head is the start of the first
    // frame. The match for tail begins at the line end of the last frame, and the + 1 below keeps
    // that line end in the extracted text.
    auto const tail = e.find("\n\nSaving temporary directory: ");
    ASSERT_NE(tail, std::string::npos) << e;
    std::istringstream frames(e.substr(head, tail + 1 - head));
    // Counted because an empty list would pass the loop without a single check.
    int lines = 0;
    for (std::string line; std::getline(frames, line); ++lines)
        EXPECT_EQ(line.rfind("  ", 0), 0u) << line;
    EXPECT_GT(lines, 0);
    EXPECT_TRUE(e.ends_with("\n\nSimulation: FAIL\n\n")) << e;
}

// Would catch: an interrupt recorded by the start-up level but missed by a phase that polls
// under a level of its own, and a stop check that does not stop.
TEST_F(signal_test, a_stop_seen_by_any_level_is_requested) {
    osprey::exception::watch_stop_signals_from_start();
    ASSERT_EQ(nsSignalStack.size(), 1u);
    osprey::exception::watch_stop_signals_from_start();
    EXPECT_EQ(nsSignalStack.size(), 1u) << "pushed once";
    // This level watches no stop number but lies on top, so the SIGTERM below is recorded under it
    // and the poll has to look further than the top.
    nsSignalStack.push().set_watch({5903});
    EXPECT_FALSE(osprey::exception::stop_requested());
    EXPECT_NO_THROW(osprey::exception::throw_if_stop_requested());
    ::raise(SIGTERM);
    EXPECT_FALSE(osprey::exception::seen_signals({15})) << "recorded below the top level";
    EXPECT_TRUE(osprey::exception::stop_requested());
    try {
        osprey::exception::throw_if_stop_requested();
        // Reached only if nothing was thrown.
        ADD_FAILURE() << "no stop thrown";
    } catch (osprey::exception::os_signal const& stop) {
        // The exception names the stop that came, 15, and not 2, which was not raised.
        EXPECT_TRUE(stop.get_group().has_signal(15));
        EXPECT_FALSE(stop.get_group().has_signal(2));
    }
}

// One stop signal a case; each case runs in a process of its own, as a poll's answer may rest on
// what the process recorded before.
class stop_poll_test : public signal_test, public testing::WithParamInterface<int> {};

// Would catch: a poll that answers from what any level ever recorded (a stop cleared or popped
// is requested for ever after), and one that misses a stop of either word of bits.
TEST_P(stop_poll_test, a_stop_is_requested_while_a_level_holds_it_each_time_it_comes) {
    int const number = GetParam();
    // The second round shows that a stop cleared and popped in the first leaves nothing behind
    // that answers for it, and that a new one is still noticed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        nsSignalStack.push().set_watch({number});
        nsSignalStack.push().set_watch({5903});
        EXPECT_FALSE(osprey::exception::stop_requested());
        ASSERT_TRUE(osprey::exception::raise_signal(number));
        EXPECT_TRUE(osprey::exception::stop_requested());
        // Polling does not use up the record: stop_requested has just answered true, and the throw
        // still finds the stop.
        EXPECT_THROW(osprey::exception::throw_if_stop_requested(), osprey::exception::os_signal);
        osprey::exception::clear_signal(number);
        EXPECT_FALSE(osprey::exception::stop_requested()) << "cleared";
        EXPECT_NO_THROW(osprey::exception::throw_if_stop_requested());
        ASSERT_TRUE(osprey::exception::raise_signal(number));
        EXPECT_TRUE(osprey::exception::stop_requested()) << "raised again";
        // The stop raised again is still recorded here, so it is the pops and not a clear that
        // must end the request.
        nsSignalStack.pop();
        nsSignalStack.pop();
        EXPECT_FALSE(osprey::exception::stop_requested()) << "popped";
    }
}

// Covers system numbers and framework numbers. On Linux SIGINT is 2 and SIGTERM is 15, so the
// constants serve directly as group numbers.
INSTANTIATE_TEST_SUITE_P(stops, stop_poll_test, testing::Values(SIGINT, SIGTERM, 5901, 5902));

// A program that never polls is still ended by a user who insists. Would catch: the start-up
// level making a process deaf to interrupts.
TEST_F(signal_test, a_second_interrupt_seen_only_at_start_up_ends_the_process) {
    child_result const r = run_child([] {
        osprey::exception::watch_stop_signals_from_start();
        ::raise(SIGINT);
        // The exit codes tell the failures apart: 3 if the first interrupt was not recorded, 4 if
        // the process outlived the second. Success is a death by signal and has no exit code.
        if (!osprey::exception::stop_requested())
            ::_exit(3);
        ::raise(SIGINT);
        ::_exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(r.status)) << "exit " << WEXITSTATUS(r.status);
    // The process must die of SIGINT itself and not exit with a code such as 130, so that its
    // parent can see it was interrupted.
    EXPECT_EQ(WTERMSIG(r.status), SIGINT);
}

// Under a program's own level the second one is recorded like the first.
TEST_F(signal_test, interrupts_under_a_program_level_are_only_recorded) {
    osprey::exception::watch_stop_signals_from_start();
    nsSignalStack.push().set_watch({2, 15, 5901, 5902});
    ::raise(SIGINT);
    ::raise(SIGINT);
    // Had the second interrupt kept its start-up effect, the test process would have ended before
    // this line. As seen_signals asks only the top level, the answer also shows that the program's
    // own level made the record.
    EXPECT_TRUE(osprey::exception::seen_signals({2}));
}
