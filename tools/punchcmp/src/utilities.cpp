/*
 * Gives the comparer its checked memory and string helpers and a thin layer over operating system
 * calls. The allocation helpers do not hand a failure back: they print a message to the context
 * and throw fatal_exit, which run turns into a failing grade, so a null result from them means an
 * empty or null request. The string helpers return new malloc blocks that the caller frees, except
 * f_itoa, which uses a buffer in the context. The system helpers take no context and report
 * through their results.
 */
#include "utilities.h"

#include "context.h"
#include "fatal.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace punchcmp {

namespace {

constexpr char const* csOutOfHeap = "Out of main memory (heap/data); run aborted";

// Expects the message in cx.memError already. Throwing instead of exiting lets destructors run and
// leaves the exit code to run.
[[noreturn]] void argument_error(context& cx) {
    cx.print("Error: %s; program exiting...\n", cx.memError);
    throw fatal_exit();
}

// The wrapper's own text (without a line end), then the heap line after it.
[[noreturn]] void out_of_memory(context& cx, char const* text) {
    cx.print("%s", text);
    cx.print("Error: %s\n", csOutOfHeap);
    throw fatal_exit();
}

// The format must hold exactly one conversion for a double. The text is built on the stack, so
// reporting a failed allocation does not itself need the heap here.
[[noreturn]] void out_of_memory(context& cx, char const* format, double megabytes) {
    char text[128];
    std::snprintf(text, sizeof text, format, megabytes);
    out_of_memory(cx, text);
}

// A count of 0 passes, and the callers answer it with a null pointer, but a size of 0 is an error.
void check_count(context& cx, int count, int size, char const* function) {
    if (count < 0 || size < 1) {
        std::snprintf(cx.memError, sizeof cx.memError, "Illegal num/size <%d/%d> in call to %s",
                      count, size, function);
        argument_error(cx);
    }
}

// Decimal megabytes: 2500000 bytes give 2.5.
double megabytes(double bytes) {
    return bytes * 1e-6;
}

// The texts of a null-ended argument list joined, with the list's first text given apart.
char* join(context& cx, char const* first, va_list args) {
    std::string joined;
    // The list must end in a null pointer, since nothing else stops the loop. If first is null,
    // the later arguments are not read and the result is an empty string in a block of its own.
    for (char const* s = first; s != nullptr; s = va_arg(args, char const*)) {
        joined += s;
    }
    // A length of INT_MAX is refused as well, because the terminating null added below would
    // overflow the int.
    if (joined.size() >= static_cast<std::size_t>(INT_MAX)) {
        check_count(cx, -1, 1, "malloc"); // a total an int cannot hold: the argument error
    }
    auto* result = static_cast<char*>(f_malloc(cx, static_cast<int>(joined.size()) + 1, 1));
    std::memcpy(result, joined.c_str(), joined.size() + 1);
    return result;
}

} // namespace

void* f_calloc(context& cx, int count, int size) {
    check_count(cx, count, size, "calloc");
    if (count == 0) {
        return nullptr;
    }
    void* block = std::calloc(static_cast<std::size_t>(count), static_cast<std::size_t>(size));
    if (block == nullptr) {
        out_of_memory(cx, "Could not f_calloc %g MBytes of memory",
                      megabytes(static_cast<double>(count) * size));
    }
    return block;
}

// Both factors are widened before they are multiplied. Two positive ints have a product below 2 to
// the power 62, which a 64-bit size_t holds.
void* f_malloc(context& cx, int count, int size) {
    check_count(cx, count, size, "malloc");
    if (count == 0) {
        return nullptr;
    }
    return f_malloc_bytes(cx, static_cast<std::size_t>(count) * static_cast<std::size_t>(size));
}

void* f_malloc_bytes(context& cx, std::size_t bytes) {
    // A request above PTRDIFF_MAX is treated as a failed allocation without asking malloc.
    void* block = bytes > PTRDIFF_MAX ? nullptr : std::malloc(bytes);
    if (block == nullptr) {
        out_of_memory(cx, "Could not f_malloc %g MBytes of memory",
                      megabytes(static_cast<double>(bytes)));
    }
    return block;
}

void* f_realloc(context& cx, void* block, int size) {
    if (size < 1) {
        std::snprintf(cx.memError, sizeof cx.memError, "Illegal size (%d) in call to realloc",
                      size);
        argument_error(cx);
    }
    // A null block makes this a first allocation, so a caller can grow a buffer from nothing in
    // one loop. The old pointer must not be used after a successful call, as the block may have
    // moved.
    if (block == nullptr) {
        return f_malloc(cx, 1, size);
    }
    void* resized = std::realloc(block, static_cast<std::size_t>(size));
    if (resized == nullptr) {
        out_of_memory(cx, "Could not f_realloc %g MBytes of memory",
                      megabytes(static_cast<double>(size)));
    }
    return resized;
}

char* f_strdup(context& cx, char const* text) {
    if (text == nullptr) {
        return nullptr;
    }
    std::size_t const bytes = std::strlen(text) + 1;
    // Calls malloc directly so that a failure is reported in this function's own words, in bytes
    // and clamped to what %d can print.
    auto* copy = static_cast<char*>(std::malloc(bytes));
    if (copy == nullptr) {
        char message[128];
        std::snprintf(message, sizeof message, "Could not f_strdup %d Bytes of memory",
                      bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes));
        out_of_memory(cx, message);
    }
    std::memcpy(copy, text, bytes);
    return copy;
}

// Copies at most n characters and always ends the copy: "abcdef" with n = 3 gives "abc". An n
// below 1 gives null, not an empty string.
char* f_strndup(context& cx, char const* text, int n) {
    if (text == nullptr || n < 1) {
        return nullptr;
    }
    auto* copy = static_cast<char*>(f_malloc(cx, n + 1, 1));
    std::strncpy(copy, text, static_cast<std::size_t>(n)); // zero-fills after a shorter text
    copy[n] = '\0';
    return copy;
}

char* f_strcat(context& cx, char const* first, ...) {
    va_list args;
    va_start(args, first);
    char* joined = join(cx, first, args);
    va_end(args);
    return joined;
}

char* f_strappend(context& cx, char* first, ...) {
    va_list args;
    va_start(args, first);
    char* joined = join(cx, first, args);
    va_end(args);
    // Freed only after the join, because the arguments may point into the old text. The caller
    // must go on with the returned pointer.
    std::free(first);
    return joined;
}

// Doubled and trailing slashes count as one separator: "a/b//c/" with n = 1 gives "a/b". With n =
// 3 nothing is left of it and the result is ".".
char* f_remove_trailing_components(context& cx, char const* path, int n) {
    std::string p = path != nullptr ? path : "";
    while (!p.empty() && p.back() == '/') {
        p.pop_back();
    }
    for (int i = 0; i < n && !p.empty(); ++i) {
        std::size_t const slash = p.find_last_of('/');
        if (slash == std::string::npos) {
            p.clear();
            break;
        }
        p.erase(slash);
        while (!p.empty() && p.back() == '/') {
            p.pop_back();
        }
    }
    return f_strdup(cx, p.empty() ? "." : p.c_str());
}

// The next call overwrites the result, so two results used in a single print would show the same
// number.
char const* f_itoa(context& cx, int value) {
    std::snprintf(cx.itoa_buffer, sizeof cx.itoa_buffer, "%d", value);
    return cx.itoa_buffer;
}

std::uint64_t osprey_os_filetime_to_size_t(std::uint32_t low, std::uint32_t high) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // A high of 1 and a low of 2 give 4294967298.
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

void osprey_os_capture_user_sys_times(double* user_seconds, double* system_seconds) {
    // Zeroed first, so both times read 0 if getrusage fails.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval const& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    if (user_seconds != nullptr) {
        *user_seconds = seconds(usage.ru_utime);
    }
    if (system_seconds != nullptr) {
        *system_seconds = seconds(usage.ru_stime);
    }
}

int osprey_os_truncate_file(std::FILE* file, std::int64_t offset) {
    if (file == nullptr || offset < 0) {
        return EINVAL;
    }
    // Buffered output must reach the file first, or a later flush would write it after the cut.
    // The stream position is not moved, so a caller that goes on writing has to seek.
    if (std::fflush(file) != 0) {
        return errno != 0 ? errno : EIO;
    }
    return ::ftruncate(::fileno(file), static_cast<off_t>(offset)) == 0 ? 0 : errno;
}

int osprey_os_is_readable(char const* path) {
    return path != nullptr && ::access(path, R_OK) == 0 ? 1 : 0;
}

int osprey_os_is_writable(char const* path) {
    if (path == nullptr) {
        return 0;
    }
    if (::access(path, F_OK) == 0) {
        return ::access(path, W_OK) == 0 ? 1 : 0;
    }
    // A file that is not there yet is writable where it could be made.
    std::string directory = path;
    std::size_t const slash = directory.find_last_of('/');
    // The directory part is "." for "new.txt", "/" for "/new.txt" and "out" for "out/new.txt".
    directory = slash == std::string::npos ? "." : slash == 0 ? "/" : directory.substr(0, slash);
    // Making an entry in a directory takes search permission as well as write permission.
    return ::access(directory.c_str(), W_OK | X_OK) == 0 ? 1 : 0;
}

int osprey_os_is_executable(char const* path) {
    return path != nullptr && ::access(path, X_OK) == 0 ? 1 : 0;
}

} // namespace punchcmp
