#include "osprey/exception/signal_stack.h"

#include "osprey/temp_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <execinfo.h>
#include <unistd.h>

namespace osprey::exception {

exception_record nsException;
constinit os_signal_stack nsSignalStack;

namespace {

constexpr int csFirstFramework = csSignalStop1; // 5901 is bit 0 of the second word
constexpr int csLastFramework = csSignalIgnored;

bool is_fatal(int os_sig) {
    return os_sig == SIGSEGV || os_sig == SIGFPE || os_sig == SIGBUS || os_sig == SIGILL;
}

bool is_os_number(int n) {
    return n >= 1 && n <= 63;
}
bool is_framework_number(int n) {
    return n >= csFirstFramework && n <= csLastFramework;
}

constexpr std::uint64_t os_bit(int n) {
    return std::uint64_t{1} << n;
}
constexpr std::uint64_t fw_bit(int n) {
    return std::uint64_t{1} << (n - csFirstFramework);
}

// The framework numbers that an OS signal stands for.
std::uint64_t fw_bits_of(int os_sig) {
    if (os_sig == SIGUSR1)
        return fw_bit(csSignalStop1) | fw_bit(csSignalStop2);
    if (os_sig == SIGUSR2)
        return fw_bit(csSignalPartialResults);
    return 0;
}

void split(os_signal_group const& g, std::uint64_t& os_bits, std::uint64_t& fw_bits) {
    os_bits = fw_bits = 0;
    for (int n : g.get_signals()) {
        if (is_os_number(n))
            os_bits |= os_bit(n);
        else if (is_framework_number(n))
            fw_bits |= fw_bit(n);
    }
}

os_signal_group join(std::uint64_t os_bits, std::uint64_t fw_bits) {
    os_signal_group g;
    for (int n = 1; n <= 63; ++n)
        if ((os_bits & os_bit(n)) != 0)
            g.add(n);
    for (int n = csFirstFramework; n <= csLastFramework; ++n)
        if ((fw_bits & fw_bit(n)) != 0)
            g.add(n);
    return g;
}

// ---- crash trap ----------------------------------------------------------------------------

std::atomic<int> glCrashCodes[64] = {};

// Two slots, so that a report made while the texts are replaced reads a whole set.
crash_report_texts glCrashTexts[2];
std::atomic<int> glCrashTextSlot{0};

void write_text(char const* s) {
    if (s == nullptr)
        return;
    int const fd = glCrashTexts[glCrashTextSlot.load()].fd;
    std::size_t n = std::strlen(s);
    while (n > 0) {
        ssize_t w = ::write(fd, s, n);
        if (w <= 0)
            return;
        s += w;
        n -= static_cast<std::size_t>(w);
    }
}

void write_number(int v) {
    char buf[16];
    int i = sizeof buf - 1;
    buf[i] = '\0';
    bool neg = v < 0;
    unsigned u = neg ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    do {
        buf[--i] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0 && i > 1);
    if (neg)
        buf[--i] = '-';
    write_text(buf + i);
}

char const* signal_name(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGFPE:
        return "SIGFPE";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    default:
        return nullptr;
    }
}

// Only async-signal-safe calls: the process state cannot be trusted any more.
void crash_handler(int sig) {
    crash_report_texts const& t = glCrashTexts[glCrashTextSlot.load()];
    // What the listing still holds in its buffer goes out before the report, in its order.
    // Only when no other thread is inside the stream: the report must not wait on a lock.
    if (::ftrylockfile(stdout) == 0) {
        ::fflush_unlocked(stdout);
        ::funlockfile(stdout);
    }
    write_text(t.first_line);
    write_text("ERROR: Caught ");
    if (char const* name = signal_name(sig))
        write_text(name);
    else {
        write_text("signal ");
        write_number(sig);
    }
    write_text(t.after_name);
    void* frames[64];
    int n = ::backtrace(frames, 64);
    // One frame at a time, so that each line gets its indent.
    for (int i = 0; i < n; ++i) {
        write_text(t.frame_indent);
        ::backtrace_symbols_fd(frames + i, 1, t.fd);
    }
    write_text(t.after_frames);
    temp_files::keep();
    if (char const* dir = temp_files::crash_report_path()) {
        write_text(t.kept_prefix);
        write_text(dir);
        write_text("\n");
    }
    write_text(t.last_text);
    ::_exit(crash_exit_code(sig));
}

void watch_handler(int sig);

void install(int os_sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    ::sigaction(os_sig, &sa, nullptr);
}

void install_crash_handler(int os_sig) {
    install(os_sig, crash_handler, SA_ONSTACK | SA_RESETHAND);
}

} // namespace

os_signal_mask::os_signal_mask(os_signal_group const& group) {
    split(group, os_, fw_);
}

namespace {
// The framework's start-up level (watch_stop_signals_from_start), null while there is none.
std::atomic<os_signal_stack_item*> glStartupLevel{nullptr};
// Every bit any level has recorded, never cleared: a poll for bits none of which is here needs
// no walk of the levels, which is every poll of a run that nobody interrupts.
std::atomic<std::uint64_t> glRecordedOs{0};
std::atomic<std::uint64_t> glRecordedFw{0};
} // namespace

// Reaches the stack's private parts for the watch handler.
struct signal_dispatch {
    static void record(int sig) {
        std::uint64_t os_b = is_os_number(sig) ? os_bit(sig) : 0;
        std::uint64_t fw_b = fw_bits_of(sig);
        std::size_t depth = nsSignalStack.depth_.load();
        for (std::size_t d = depth; d-- > 0;) {
            os_signal_stack_item* item = nsSignalStack.items_[d].load();
            if (item == nullptr)
                continue;
            std::uint64_t hit_os = item->watched_os_.load() & os_b;
            std::uint64_t hit_fw = item->watched_fw_.load() & fw_b;
            if (hit_os == 0 && hit_fw == 0)
                continue;
            // Only the start-up level watches it, so the program may never poll for it: a
            // second one, the user insisting, ends the process as if nothing watched it.
            if (item == glStartupLevel.load() && (item->seen_os_.load() & hit_os) == hit_os &&
                (item->seen_fw_.load() & hit_fw) == hit_fw) {
                struct sigaction sa {};
                sa.sa_handler = SIG_DFL;
                sigemptyset(&sa.sa_mask);
                ::sigaction(sig, &sa, nullptr);
                ::raise(sig);
                return;
            }
            item->seen_os_.fetch_or(hit_os);
            item->seen_fw_.fetch_or(hit_fw);
            glRecordedOs.fetch_or(hit_os);
            glRecordedFw.fetch_or(hit_fw);
            return;
        }
    }
    // Whether any level recorded one of these bits.
    static bool seen_bits(std::uint64_t os_b, std::uint64_t fw_b) {
        if ((glRecordedOs.load(std::memory_order_relaxed) & os_b) == 0 &&
            (glRecordedFw.load(std::memory_order_relaxed) & fw_b) == 0)
            return false;
        for (std::size_t d = nsSignalStack.depth_.load(); d-- > 0;) {
            os_signal_stack_item const* item = nsSignalStack.items_[d].load();
            if (item != nullptr && ((item->seen_os_.load(std::memory_order_relaxed) & os_b) != 0 ||
                                    (item->seen_fw_.load(std::memory_order_relaxed) & fw_b) != 0))
                return true;
        }
        return false;
    }
};

namespace {
void watch_handler(int sig) {
    int saved = errno;
    signal_dispatch::record(sig);
    errno = saved;
}
} // namespace

// ---- os_signal_group and os_signal ---------------------------------------------------------

bool os_signal_group::has_signals(os_signal_group const& other) const {
    for (int n : other.signals_)
        if (signals_.count(n) != 0)
            return true;
    return false;
}

std::string os_signal_group::to_string() const {
    std::string out;
    for (int n : signals_) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(n);
    }
    return out;
}

os_signal::os_signal(os_signal_group group, std::vector<std::string> backtrace)
    : group_(std::move(group)), backtrace_(std::move(backtrace)),
      text_("osprey::exception::os_signal: signals " + group_.to_string()) {}

// ---- items ---------------------------------------------------------------------------------

void os_signal_stack_item::reset(std::size_t depth) {
    watched_os_.store(0);
    watched_fw_.store(0);
    seen_os_.store(0);
    seen_fw_.store(0);
    saved_.clear();
    depth_ = depth;
}

void os_signal_stack_item::save_handler(int os_sig) {
    if (saved_.count(os_sig) != 0)
        return;
    struct sigaction old {};
    ::sigaction(os_sig, nullptr, &old);
    saved_.emplace(os_sig, old);
}

void os_signal_stack_item::restore_handlers() {
    for (auto const& [sig, sa] : saved_)
        ::sigaction(sig, &sa, nullptr);
    saved_.clear();
}

void os_signal_stack_item::set_watch(os_signal_group const& group) {
    for (int n : group.get_signals()) {
        int os_sig = to_os_signal(n);
        if (os_sig == 0 || is_fatal(os_sig) || os_sig == SIGKILL || os_sig == SIGSTOP)
            continue;
        // Mark first, then install, so a signal arriving in between is already recorded here.
        if (is_os_number(n))
            watched_os_.fetch_or(os_bit(n));
        else
            watched_fw_.fetch_or(fw_bit(n));
        save_handler(os_sig);
        install(os_sig, watch_handler, SA_RESTART);
    }
}

void os_signal_stack_item::set_ignore(os_signal_group const& group) {
    for (int n : group.get_signals()) {
        if (n == SIGINT || n == SIGTERM || n == csSignalStop1 || n == csSignalStop2)
            continue;
        int os_sig = to_os_signal(n);
        if (os_sig == 0 || is_fatal(os_sig) || os_sig == SIGKILL || os_sig == SIGSTOP)
            continue;
        save_handler(os_sig);
        install(os_sig, SIG_IGN, 0);
    }
}

void os_signal_stack_item::set_trap(os_signal_group const& group) {
    for (int n : group.get_signals()) {
        int os_sig = to_os_signal(n);
        if (!is_fatal(os_sig))
            continue;
        save_handler(os_sig);
        install_crash_handler(os_sig);
    }
}

bool os_signal_stack_item::watches(int n) const {
    if (is_os_number(n))
        return (watched_os_.load() & os_bit(n)) != 0;
    if (is_framework_number(n))
        return (watched_fw_.load() & fw_bit(n)) != 0;
    return false;
}

bool os_signal_stack_item::seen(int n) const {
    if (is_os_number(n))
        return (seen_os_.load() & os_bit(n)) != 0;
    if (is_framework_number(n))
        return (seen_fw_.load() & fw_bit(n)) != 0;
    return false;
}

bool os_signal_stack_item::seen_any(os_signal_group const& group) const {
    return seen_any(os_signal_mask(group));
}

bool os_signal_stack_item::seen_any(os_signal_mask const& mask) const {
    return (seen_os_.load() & mask.os_bits()) != 0 ||
           (seen_fw_.load() & mask.framework_bits()) != 0;
}

os_signal_group os_signal_stack_item::get_seen() const {
    return join(seen_os_.load(), seen_fw_.load());
}

os_signal_group os_signal_stack_item::get_watched() const {
    return join(watched_os_.load(), watched_fw_.load());
}

void os_signal_stack_item::clear_seen(int n) {
    if (is_os_number(n))
        seen_os_.fetch_and(~os_bit(n));
    else if (is_framework_number(n))
        seen_fw_.fetch_and(~fw_bit(n));
}

// ---- the stack -----------------------------------------------------------------------------

os_signal_stack_item& os_signal_stack::push() {
    std::size_t d = depth_.load();
    if (d >= csMaxDepth)
        throw std::length_error("osprey::exception::os_signal_stack: too many levels");
    os_signal_stack_item* item = items_[d].load();
    if (item == nullptr) {
        item = new os_signal_stack_item(); // kept for reuse, never freed
        items_[d].store(item);
    }
    item->reset(d + 1);
    depth_.store(d + 1);
    return *item;
}

void os_signal_stack::pop() {
    std::size_t d = depth_.load();
    if (d == 0)
        return;
    os_signal_stack_item* item = items_[d - 1].load();
    item->restore_handlers();
    depth_.store(d - 1);
    if (item == glStartupLevel.load())
        glStartupLevel.store(nullptr); // the item is reused by the next push

    os_signal_group const seen = item->get_seen();
    for (int n : seen.get_signals())
        nsException.signals.add(n);
}

os_signal_stack_item& os_signal_stack::top() {
    std::size_t d = depth_.load();
    if (d == 0)
        throw std::out_of_range("osprey::exception::os_signal_stack: no level");
    return *items_[d - 1].load();
}

bool os_signal_stack::seen_signals(os_signal_group const& group) const {
    return seen_signals(os_signal_mask(group));
}

bool os_signal_stack::seen_signals(os_signal_mask const& mask) const {
    std::size_t d = depth_.load();
    return d != 0 && items_[d - 1].load()->seen_any(mask);
}

os_signal_stack_item* os_signal_stack::find_watcher(int n) const {
    for (std::size_t d = depth_.load(); d-- > 0;) {
        os_signal_stack_item* item = items_[d].load();
        if (item != nullptr && item->watches(n))
            return item;
    }
    return nullptr;
}

bool os_signal_stack::seen_signal(int n) const {
    os_signal_stack_item const* item = find_watcher(n);
    return item != nullptr && item->seen(n);
}

void os_signal_stack::clear_signal(int n) {
    if (os_signal_stack_item* item = find_watcher(n))
        item->clear_seen(n);
}

bool os_signal_stack::seen_on_any_level(os_signal_group const& group) const {
    std::uint64_t os_b = 0, fw_b = 0;
    split(group, os_b, fw_b);
    for (std::size_t d = depth_.load(); d-- > 0;) {
        os_signal_stack_item const* item = items_[d].load();
        if (item != nullptr &&
            ((item->seen_os_.load() & os_b) != 0 || (item->seen_fw_.load() & fw_b) != 0))
            return true;
    }
    return false;
}

bool seen_signals(os_signal_group const& group) {
    return nsSignalStack.seen_signals(group);
}
bool seen_signals(os_signal_mask const& mask) {
    return nsSignalStack.seen_signals(mask);
}
bool seen_signal(int n) {
    return nsSignalStack.seen_signal(n);
}
void clear_signal(int n) {
    nsSignalStack.clear_signal(n);
}

os_signal_group const& stop_signals() {
    static os_signal_group const nsStop{SIGINT, SIGTERM, csSignalStop1, csSignalStop2};
    return nsStop;
}

bool stop_requested() {
    // The bits of the group as constants, so that a poll per item costs a few loads.
    constexpr std::uint64_t csOs = os_bit(SIGINT) | os_bit(SIGTERM);
    constexpr std::uint64_t csFw = fw_bit(csSignalStop1) | fw_bit(csSignalStop2);
    return signal_dispatch::seen_bits(csOs, csFw);
}

namespace {

// Out of the poll, which then makes no frame for the group it seldom builds.
[[gnu::noinline, noreturn]] void throw_stop() {
    os_signal_group seen;
    for (int n : stop_signals().get_signals())
        if (nsSignalStack.seen_on_any_level({n}))
            seen.add(n);
    throw os_signal(seen, {});
}

} // namespace

void throw_if_stop_requested() {
    if (stop_requested())
        throw_stop();
}

void watch_stop_signals_from_start() {
    if (glStartupLevel.load() != nullptr)
        return;
    auto& level = nsSignalStack.push();
    glStartupLevel.store(&level);
    level.set_watch(stop_signals());
}

int to_os_signal(int n) {
    if (is_os_number(n))
        return n;
    if (n == csSignalStop1 || n == csSignalStop2)
        return SIGUSR1;
    if (n == csSignalPartialResults)
        return SIGUSR2;
    return 0;
}

bool raise_signal(int n) {
    int os_sig = to_os_signal(n);
    return os_sig != 0 && ::kill(::getpid(), os_sig) == 0;
}

// ---- crash trap ----------------------------------------------------------------------------

void install_crash_trap() {
    // An alternate stack lets the handler run after a stack overflow of this thread.
    // Left allocated on purpose: the stack must outlive every later fault of the thread.
    static thread_local char* alt_stack = nullptr;
    if (alt_stack == nullptr) {
        constexpr std::size_t size = 64 * 1024;
        alt_stack = new char[size];
        stack_t ss{};
        ss.ss_sp = alt_stack;
        ss.ss_size = size;
        ss.ss_flags = 0;
        ::sigaltstack(&ss, nullptr);
    }
    // backtrace() links the C library to its unwinder on first use, by a dlopen a signal handler
    // must not make; a call for no frames makes the link now and unwinds nothing, so no run
    // maps the unwinder's code and the frame tables it would read.
    void* frames[1];
    (void)::backtrace(frames, 0);
    for (int sig : {SIGSEGV, SIGFPE, SIGBUS, SIGILL})
        install_crash_handler(sig);
}

void set_crash_exit_code(int os_sig, int code) {
    if (os_sig >= 1 && os_sig <= 63)
        glCrashCodes[os_sig].store(code);
}

void set_crash_report_texts(crash_report_texts const& texts) {
    int const next = 1 - glCrashTextSlot.load();
    glCrashTexts[next] = texts;
    glCrashTextSlot.store(next);
}

int crash_exit_code(int os_sig) {
    int code = (os_sig >= 1 && os_sig <= 63) ? glCrashCodes[os_sig].load() : 0;
    return code != 0 ? code : 128 + os_sig;
}

std::vector<std::string> capture_backtrace() {
    void* frames[64];
    int n = ::backtrace(frames, 64);
    std::vector<std::string> out;
    char** symbols = ::backtrace_symbols(frames, n);
    if (symbols == nullptr)
        return out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(symbols[i]);
    std::free(symbols);
    return out;
}

} // namespace osprey::exception
