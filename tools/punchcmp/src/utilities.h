// Allocation wrappers that never return without usable memory, string helpers that build new
// strings, and the operating-system helpers of the comparer.
//
// A wrapper that cannot serve prints its message on the context's stream and throws fatal_exit,
// so callers never test for null except where a function documents one (a count of 0, a null
// text). Results are the caller's, released with free; f_itoa's lives in the context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace punchcmp {

class context;

// count·size bytes, zero-filled; null for a count of 0. Refuses count < 0 or size < 1.
void* f_calloc(context& cx, int count, int size);
// As f_calloc, not filled.
void* f_malloc(context& cx, int count, int size);
// The block resized to size bytes (a null block: a new one, as f_malloc(1, size)); size < 1 is
// refused.
void* f_realloc(context& cx, void* block, int size);
// As f_malloc for a count of bytes that need not fit an int; the out-of-memory message is the
// same, an impossible count (beyond the address space) its argument error.
void* f_malloc_bytes(context& cx, std::size_t bytes);

// A copy; null for null.
char* f_strdup(context& cx, char const* text);
// The first n bytes of the text (fewer when it ends first, the rest zero) and a terminator;
// null for a null text or n < 1.
char* f_strndup(context& cx, char const* text, int n);
// The concatenation of a list of texts ended by a null pointer; empty for an empty list.
char* f_strcat(context& cx, char const* first, ...);
// As f_strcat, then first is freed: the caller replaces its pointer with the result. A null
// first gives an empty string and frees nothing.
char* f_strappend(context& cx, char* first, ...);
// The '/'-separated path without its trailing '/' characters and then without its last n
// components (each with the '/' characters in front of it); "." when nothing is left.
char* f_remove_trailing_components(context& cx, char const* path, int n);
// The value in decimal, in a buffer of the context that the next call overwrites.
char const* f_itoa(context& cx, int value);

// A time stamp of two 32-bit halves as one 64-bit count: high·2^32 + low.
std::uint64_t osprey_os_filetime_to_size_t(std::uint32_t low, std::uint32_t high);
// User and system processor seconds of this process so far.
void osprey_os_capture_user_sys_times(double* user_seconds, double* system_seconds);
// Cuts the open file at offset bytes (pending output is written first); 0 on success, else
// the system's error number.
int osprey_os_truncate_file(std::FILE* file, std::int64_t offset);
// Whether this process may read, write or execute the path (1 or 0).
int osprey_os_is_readable(char const* path);
int osprey_os_is_writable(char const* path);
int osprey_os_is_executable(char const* path);

} // namespace punchcmp
