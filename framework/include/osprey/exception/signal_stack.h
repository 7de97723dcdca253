// Signal levels: a stack of items that watch, ignore or trap signals while they are on top,
// and the crash trap that reports fatal signals.
//
//   auto& item = osprey::exception::nsSignalStack.push();
//   item.set_watch({2, 15, 5901, 5902, 5903});
//   ... long work that polls osprey::exception::seen_signals({2, 15, 5901, 5902}) ...
//   osprey::exception::nsSignalStack.pop();   // handlers restored, seen signals recorded
//
// Every run through the framework's main starts with a bottom level that watches the stop
// signals (watch_stop_signals_from_start), and long phases poll stop_requested(), which reads
// every level, so an interrupt in any phase is seen at the phase's next check.
//
// Signal numbers are the operating system's, plus four framework numbers mapped onto Linux:
//   5901, 5902  framework stop     -> SIGUSR1 (one SIGUSR1 records every watched one of them)
//   5903        partial results    -> SIGUSR2
//   5904        ignored            -> no signal: watching, ignoring or trapping it installs nothing
// raise_signal(n) sends the mapped signal to this process; another process sends SIGUSR1 or
// SIGUSR2 with kill(2).
//
// Rules of this layer:
// - set_watch records arriving signals (the first item from the top that watches a signal
//   records it). It skips the fatal signals (SIGSEGV, SIGFPE, SIGBUS, SIGILL), which cannot be
//   resumed.
// - set_ignore ignores signals, except 2 (SIGINT), 15 (SIGTERM), 5901 and 5902, so that an
//   interrupt or a stop request is never lost, and the fatal signals.
// - set_trap acts only on the fatal signals: it installs the crash handler. A trapped fatal
//   signal never resumes the run (its state cannot be trusted): the handler writes a report
//   with a backtrace on standard error, keeps the run's temporary directory and ends the
//   process with _exit(crash_exit_code(signal)). Other signals given to set_trap are skipped;
//   watch them instead.
// - install_crash_trap() installs the crash handler for the whole process; the framework calls
//   it at start-up.
#pragma once

#include "osprey/export.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace osprey::exception {

OSPREY_API inline constexpr int csSignalStop1 = 5901;
OSPREY_API inline constexpr int csSignalStop2 = 5902;
OSPREY_API inline constexpr int csSignalPartialResults = 5903;
OSPREY_API inline constexpr int csSignalIgnored = 5904;

// An ordered set of signal numbers.
class OSPREY_API os_signal_group {
public:
    os_signal_group() = default;
    os_signal_group(std::initializer_list<int> signals) : signals_(signals) {}

    void add(int n) { signals_.insert(n); }
    void remove(int n) { signals_.erase(n); }
    [[nodiscard]] bool has_signal(int n) const { return signals_.count(n) != 0; }
    // True when the two groups share at least one signal number.
    [[nodiscard]] bool has_signals(os_signal_group const& other) const;
    [[nodiscard]] bool empty() const { return signals_.empty(); }
    [[nodiscard]] std::set<int> const& get_signals() const { return signals_; }
    // The numbers separated by blanks, e.g. "2 15".
    [[nodiscard]] std::string to_string() const;

private:
    std::set<int> signals_;
};

// A group split once into the bit sets the levels record signals in: a question asked at every
// point of a run then costs a few loads, where a group is split (a walk over its set) at each.
class OSPREY_API os_signal_mask {
public:
    explicit os_signal_mask(os_signal_group const& group);

    // OS signals 1..63 as bits 1..63; the framework numbers 5901..5904 as bits 0..3.
    [[nodiscard]] std::uint64_t os_bits() const { return os_; }
    [[nodiscard]] std::uint64_t framework_bits() const { return fw_; }

private:
    std::uint64_t os_ = 0;
    std::uint64_t fw_ = 0;
};

// Exception describing signals and where they hit.
class OSPREY_API os_signal : public std::exception {
public:
    os_signal(os_signal_group group, std::vector<std::string> backtrace);
    [[nodiscard]] char const* what() const noexcept override { return text_.c_str(); }
    [[nodiscard]] os_signal_group const& get_group() const { return group_; }
    [[nodiscard]] std::vector<std::string> const& get_backtrace() const { return backtrace_; }

private:
    os_signal_group group_;
    std::vector<std::string> backtrace_;
    std::string text_;
};

// The process's record of signals: what popped levels had seen, and a backtrace.
struct OSPREY_API exception_record {
    os_signal_group signals;
    std::vector<std::string> backtrace;
};
OSPREY_API extern exception_record nsException;

class os_signal_stack;

// One level of the stack. Items are made by os_signal_stack::push.
class OSPREY_API os_signal_stack_item {
public:
    os_signal_stack_item(os_signal_stack_item const&) = delete;
    os_signal_stack_item& operator=(os_signal_stack_item const&) = delete;

    void set_watch(os_signal_group const& group);
    void set_ignore(os_signal_group const& group);
    void set_trap(os_signal_group const& group);

    [[nodiscard]] bool watches(int n) const;
    [[nodiscard]] bool seen(int n) const;
    [[nodiscard]] bool seen_any(os_signal_group const& group) const;
    [[nodiscard]] bool seen_any(os_signal_mask const& mask) const;
    [[nodiscard]] os_signal_group get_seen() const;
    [[nodiscard]] os_signal_group get_watched() const;
    // Forgets that n was seen.
    void clear_seen(int n);
    // 1 for the bottom item.
    [[nodiscard]] std::size_t get_depth() const { return depth_; }

private:
    friend class os_signal_stack;
    friend struct signal_dispatch;
    os_signal_stack_item() = default;
    void reset(std::size_t depth);
    void save_handler(int os_signal);
    void restore_handlers();

    // Signals as bits: OS signals 1..63 in the first word, 5901..5904 as bits 0..3 of the
    // second. Atomic, because the handlers read and write them.
    std::atomic<std::uint64_t> watched_os_{0}, watched_fw_{0};
    std::atomic<std::uint64_t> seen_os_{0}, seen_fw_{0};
    std::size_t depth_ = 0;
    std::map<int, struct sigaction> saved_; // handlers this level replaced
};

class OSPREY_API os_signal_stack {
public:
    static constexpr std::size_t csMaxDepth = 64;

    constexpr os_signal_stack() = default;
    os_signal_stack(os_signal_stack const&) = delete;
    os_signal_stack& operator=(os_signal_stack const&) = delete;

    // Adds a level with empty watch, ignore and trap sets, starting from the current handlers.
    // Throws std::length_error beyond csMaxDepth levels.
    os_signal_stack_item& push();
    // Restores the handlers the top level replaced, adds its seen signals to nsException and
    // removes it; nothing on an empty stack.
    void pop();
    // The top level; throws std::out_of_range on an empty stack.
    [[nodiscard]] os_signal_stack_item& top();
    [[nodiscard]] std::size_t size() const { return depth_.load(); }

    // Whether the top level recorded any signal of the group.
    [[nodiscard]] bool seen_signals(os_signal_group const& group) const;
    [[nodiscard]] bool seen_signals(os_signal_mask const& mask) const;
    // Whether the first level from the top that watches n recorded it; false when none does.
    [[nodiscard]] bool seen_signal(int n) const;
    // Forgets n in the level that seen_signal(n) consults.
    void clear_signal(int n);
    // Whether any level, the top one or one below it, recorded a signal of the group: a
    // phase that runs under a level pushed after an interrupt arrived still sees it.
    [[nodiscard]] bool seen_on_any_level(os_signal_group const& group) const;

private:
    friend struct signal_dispatch;
    os_signal_stack_item* find_watcher(int n) const;

    // Levels are made once and reused, never freed, so a handler never meets a freed level.
    std::atomic<os_signal_stack_item*> items_[csMaxDepth] = {};
    std::atomic<std::size_t> depth_{0};
};

OSPREY_API extern os_signal_stack nsSignalStack;

// Shorthands on nsSignalStack.
[[nodiscard]] OSPREY_API bool seen_signals(os_signal_group const& group);
[[nodiscard]] OSPREY_API bool seen_signals(os_signal_mask const& mask);
[[nodiscard]] OSPREY_API bool seen_signal(int n);
OSPREY_API void clear_signal(int n);

// The signals that ask a run to stop: interrupt (2), terminate (15) and the framework's two
// stop requests (5901, 5902).
[[nodiscard]] OSPREY_API os_signal_group const& stop_signals();
// nsSignalStack.seen_on_any_level(stop_signals()).
[[nodiscard]] OSPREY_API bool stop_requested();
// For long phases that have no way out between their items but an exception: throws an
// os_signal holding the stop signals seen when stop_requested(). Cheap enough to call per item.
OSPREY_API void throw_if_stop_requested();

// The framework's start-up level: pushed first thing in the framework's main, before plug-ins
// load, it watches stop_signals() for the rest of the process, so an interrupt that arrives
// before a program's own level is in place is recorded, not fatal. Pushes it once; later calls
// do nothing.
OSPREY_API void watch_stop_signals_from_start();

// The Linux signal behind a number (the number itself for 1..63), 0 when there is none.
[[nodiscard]] OSPREY_API int to_os_signal(int n);
// Sends the signal behind n to this process; false when there is none.
OSPREY_API bool raise_signal(int n);

// Installs the crash handler for SIGSEGV, SIGFPE, SIGBUS and SIGILL (with an alternate stack
// for the calling thread, so a stack overflow is reported too). Safe to call again.
OSPREY_API void install_crash_trap();
// The exit code of a crash on that signal: 128 + signal unless set otherwise.
OSPREY_API void set_crash_exit_code(int os_signal, int code);
[[nodiscard]] OSPREY_API int crash_exit_code(int os_signal);

// The texts of the crash report, so that a program can report a crash in its own words. The
// report is: first_line, "ERROR: Caught " and the signal name, after_name, each backtrace
// line preceded by frame_indent, after_frames, then (when the run has a temporary directory)
// kept_prefix, the directory and a line end, and last_text last. Every field must point to
// text that lives until the process ends (the handler only copies it out); a null field is
// written as nothing. The report goes to the file descriptor `fd`.
struct OSPREY_API crash_report_texts {
    char const* first_line = "ERROR: Fatal signal caught.  Stopping.\n";
    char const* after_name = ".\n\nBacktrace:\n";
    char const* frame_indent = "";
    char const* after_frames = "\n";
    char const* kept_prefix = "Temporary directory kept: ";
    char const* last_text = "";
    int fd = 2;
};
// Replaces the texts; call it before the work that may crash (not from a signal handler).
OSPREY_API void set_crash_report_texts(crash_report_texts const& texts);

// The current call stack as text lines (for os_signal records).
[[nodiscard]] OSPREY_API std::vector<std::string> capture_backtrace();

} // namespace osprey::exception
