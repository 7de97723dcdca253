// The run under the signal levels: every way a job can end, its texts and run code, and the
// signal stack back at its depth afterwards.
#include "main_routine.h"

#include <voltaic/output/exit_exception.h>

#include <osprey/event/transmitter.h>
#include <osprey/exception/signal_stack.h>

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace {

using osprey::exception::nsSignalStack;
using osprey::exception::os_signal;

// What one guarded run leaves behind. The starting code of -1 matches no expected code in these
// tests, so a result that was never assigned shows up as a mismatch.
struct outcome {
    std::int32_t code = -1;
    bool keep = false;
    std::string said;
};

// Collects the text by listening to the stdout event while the job runs. Pieces are appended in
// the order they arrive, so a job that reports in several messages is compared as one string.
outcome run(std::function<std::int32_t()> const& job) {
    outcome o;
    auto c = osprey::event::connect(
        "vlt/stdout_string", [&](boost::any& a) { o.said += boost::any_cast<std::string>(a); });
    // Taken before the call and compared afterwards, so the check is relative and holds whatever
    // levels already exist.
    std::size_t const depth = nsSignalStack.size();
    o.code = voltaic::run_guarded(job, o.keep);
    // The listener writes into the local o by reference, so it must be detached before this
    // function returns.
    c.disconnect();
    EXPECT_EQ(nsSignalStack.size(), depth) << "both levels popped";
    return o;
}

} // namespace

TEST(guarded_run, every_way_a_job_ends) {
    struct row {
        char const* name;
        std::function<std::int32_t()> job;
        std::int32_t code;
        char const* said;
        bool keep;
    };
    // The flag expected in keep is true just for the records of signals 11 and 8. Record 15 counts
    // as an interrupt: it gives the same code, 30, and the same text as a job that returns 30
    // itself.
    row const rows[] = {
        {"success", [] { return 0; }, 0, "", false},
        {"a failed run", [] { return 33; }, 33, "", false},
        {"an interrupted run", [] { return 30; }, 30,
         "INFO: User interrupt.  Stopping simulator.\n", false},
        {"exit request", []() -> std::int32_t { throw voltaic::exit_exception(25); }, 25,
         "ERROR: Exiting now...\n", false},
        {"out of memory", []() -> std::int32_t { throw std::bad_alloc(); }, 39,
         "ERROR: Out of memory.  Please run on a newer 64bit machine.  Stopping simulator.\n",
         false},
        {"an exception", []() -> std::int32_t { throw std::runtime_error("boom"); }, 28,
         "ERROR: Unhandled exception: boom\nERROR: Stopping simulator.\n", false},
        {"anything else", []() -> std::int32_t { throw 42; }, 28,
         "ERROR: Unhandled exception.  Stopping simulator.\n", false},
        {"a segmentation fault record",
         []() -> std::int32_t {
             // The record is thrown as an ordinary C++ object, with no signal raised, so the
             // frames are fixed and the backtrace text can be compared exactly: one frame per
             // line, indented by two spaces.
             throw os_signal({11}, {"frame a", "frame b"});
         },
         26,
         "ERROR: Fatal signal caught.  Stopping simulator.\nERROR: Caught SIGSEGV.\n\nBacktrace:\n "
         " frame a\n"
         "  frame b\n\n",
         true},
        {"a floating-point record", []() -> std::int32_t { throw os_signal({8}, {}); }, 27,
         "ERROR: Fatal signal caught.  Stopping simulator.\nERROR: Caught "
         "SIGFPE.\n\nBacktrace:\n\n",
         true},
        {"an interrupt record", []() -> std::int32_t { throw os_signal({15}, {}); }, 30,
         "INFO: User interrupt.  Stopping simulator.\n", false},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        auto const o = run(r.job);
        EXPECT_EQ(o.code, r.code);
        EXPECT_EQ(o.said, r.said);
        EXPECT_EQ(o.keep, r.keep);
    }
}

TEST(guarded_run, other_signals_and_exceptions_of_the_handlers_pass_on) {
    std::size_t const depth = nsSignalStack.size();
    bool keep = false;
    // Called directly because an exception passing through run() would skip its disconnect and its
    // depth check.
    EXPECT_THROW(
        (void)voltaic::run_guarded([]() -> std::int32_t { throw os_signal({13}, {}); }, keep),
        os_signal);
    // The levels must come off on the throwing path too, or later runs would start on a deeper
    // stack.
    EXPECT_EQ(nsSignalStack.size(), depth);
    // An interrupt seen by a level the job pushed itself still ends the run with 30.
    auto const o = run([] {
        // The job's own return value is 0, so the expected 30 can come only from the signal.
        auto& inner = nsSignalStack.push();
        inner.set_watch({2});
        osprey::exception::raise_signal(2);
        nsSignalStack.pop();
        return 0;
    });
    EXPECT_EQ(o.code, 30);
    EXPECT_EQ(o.said, "INFO: User interrupt.  Stopping simulator.\n");
}

// A co-simulation run's result: success and the simulator's own codes pass, any other failure
// (the interface's 1 on this platform among them) is 34.
TEST(guarded_run, co_simulation_results_as_run_codes) {
    struct row {
        std::int32_t result;
        std::int32_t code;
    };
    // The values 19 and 20 pin the boundary: 19 still becomes 34, while 20 passes unchanged. Zero
    // is the exception below it, and -1 shows that negative results also become 34.
    for (row const r :
         {row{0, 0}, row{1, 34}, row{19, 34}, row{-1, 34}, row{20, 20}, row{30, 30}, row{41, 41}})
        EXPECT_EQ(voltaic::co_simulation_code(r.result), r.code) << r.result;
}
