// The allocation wrappers, string helpers and operating-system helpers.
#include "fatal.h"
#include "test_support.h"
#include "utilities.h"

#include <sys/stat.h>

namespace {

using punchcmp::fatal_exit;
using punchcmp_test::comparer;

using utilities = comparer;

// A count of 0 is no allocation, and nothing is said about it.
TEST_F(utilities, zero_counts_give_null_quietly) {
    // Both calls pass a valid element size of 8, so the zero count alone decides the result. The
    // empty output also shows that this path doesn't share the printed line that a negative count
    // gets.
    EXPECT_EQ(punchcmp::f_malloc(*cx, 0, 8), nullptr);
    EXPECT_EQ(punchcmp::f_calloc(*cx, 0, 8), nullptr);
    EXPECT_EQ(output(), "");
}

// A bad count or size ends the run with the wrapper's line, never a null block to go on with.
TEST_F(utilities, bad_arguments_end_the_run_with_their_line) {
    // The realloc row needs a live block, so it is allocated before the table whose lambdas
    // capture it by reference. The rejected call leaves it allocated, and the test still frees it
    // after the loop.
    void* block = punchcmp::f_malloc(*cx, 1, 8);
    struct row {
        std::function<void()> call;
        char const* line;
    } const rows[] = {
        {[&] { punchcmp::f_malloc(*cx, -1, 8); },
         "Error: Illegal num/size <-1/8> in call to malloc; program exiting...\n"},
        {[&] { punchcmp::f_malloc(*cx, 3, 0); },
         "Error: Illegal num/size <3/0> in call to malloc; program exiting...\n"},
        {[&] { punchcmp::f_calloc(*cx, -2, 4); },
         "Error: Illegal num/size <-2/4> in call to calloc; program exiting...\n"},
        {[&] { punchcmp::f_realloc(*cx, block, 0); },
         "Error: Illegal size (0) in call to realloc; program exiting...\n"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.line);
        // The context's output accumulates over the rows, so the length before the call marks
        // where this row's text starts. Comparing from there demands exactly one line and nothing
        // else.
        std::size_t const before = output().size();
        EXPECT_THROW(r.call(), fatal_exit);
        EXPECT_EQ(output().substr(before), r.line);
    }
    std::free(block);
}

// Memory that runs out is reported with its size in millions of bytes, then the heap line on
// the same line.
TEST_F(utilities, exhausted_memory_is_reported_then_ends_the_run) {
    // The cast comes before the addition, so the sum is unsigned and cannot overflow. With a
    // 64-bit size_t it is 2^63 bytes, more than any object may occupy, so the request fails
    // however much memory the machine has.
    EXPECT_THROW(punchcmp::f_malloc_bytes(*cx, static_cast<std::size_t>(PTRDIFF_MAX) + 1),
                 fatal_exit);
    EXPECT_NE(output().find("MBytes of memoryError: Out of main memory (heap/data); run "
                            "aborted\n"),
              std::string::npos)
        << output();
}

TEST_F(utilities, realloc_of_null_is_a_new_block) {
    auto* p = static_cast<char*>(punchcmp::f_realloc(*cx, nullptr, 16));
    ASSERT_NE(p, nullptr);
    // Writing all 16 bytes lets a memory checker notice a block that is too short.
    std::memset(p, 'x', 16);
    std::free(p);
}

TEST_F(utilities, strings_are_built_anew) {
    // The built strings belong to the caller and are released with free, not delete. The wrapper
    // also releases them when an expectation fails.
    auto own = [](char* s) { return std::unique_ptr<char, decltype(&std::free)>(s, &std::free); };
    // The null pointer ends the argument list, while an empty string is an ordinary piece: "ab",
    // "" and "c" give "abc".
    EXPECT_STREQ(
        own(punchcmp::f_strcat(*cx, "ab", "", "c", static_cast<char const*>(nullptr))).get(),
        "abc");
    EXPECT_STREQ(own(punchcmp::f_strcat(*cx, static_cast<char const*>(nullptr))).get(), "");
    char* p = punchcmp::f_strdup(*cx, "p");
    // After this call p is neither used nor freed here; only the returned string is.
    EXPECT_STREQ(own(punchcmp::f_strappend(*cx, p, "x", static_cast<char const*>(nullptr))).get(),
                 "px");
    EXPECT_STREQ(own(punchcmp::f_strndup(*cx, "abc", 5)).get(), "abc");
    EXPECT_STREQ(own(punchcmp::f_strndup(*cx, "abc", 2)).get(), "ab");
    // A length of 0 gives null, unlike f_strcat without pieces, which gives an empty string.
    EXPECT_EQ(punchcmp::f_strndup(*cx, "abc", 0), nullptr);
    EXPECT_EQ(punchcmp::f_strdup(*cx, nullptr), nullptr);
    char const* first = punchcmp::f_itoa(*cx, 12);
    punchcmp::f_itoa(*cx, -7);
    EXPECT_STREQ(first, "-7"); // one buffer, overwritten by the next call
}

TEST_F(utilities, trailing_components_come_off_a_path) {
    // For "a//b/" with n = 1, the trailing '/' goes first, then "b" with both slashes before it,
    // leaving "a". When nothing is left the result is ".", even for an absolute path.
    struct row {
        char const* path;
        int n;
        char const* result;
        char const* why;
    } const rows[] = {
        {"dir/sub/file", 1, "dir/sub", "one component"},
        {"dir/sub/file", 3, ".", "all of them"},
        {"dir/sub/", 1, "dir", "trailing '/' first"},
        {"file", 1, ".", "a component without '/' in front"},
        {"/a/b", 1, "/a", "an absolute path"},
        {"/a/b", 2, ".", "the component after the leading '/'"},
        {"a//b/", 1, "a", "the run of '/' goes with the component"},
        {"a/b//", 0, "a/b", "n = 0 only drops the trailing '/'"},
        {"///", 0, ".", "nothing but '/'"},
        {"", 1, ".", "an empty path"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        char* s = punchcmp::f_remove_trailing_components(*cx, r.path, r.n);
        EXPECT_STREQ(s, r.result);
        // Each result is a heap block to free, including ".".
        std::free(s);
    }
}

TEST_F(utilities, operating_system_helpers) {
    // The low word comes first and the high word second: 2 * 2^32 + 5 = 8589934597.
    EXPECT_EQ(punchcmp::osprey_os_filetime_to_size_t(5u, 2u), 2ull * 4294967296ull + 5ull);
    // Starting at -1 makes a value the call leaves unset fail the checks below.
    double user = -1.0;
    double system = -1.0;
    punchcmp::osprey_os_capture_user_sys_times(&user, &system);
    EXPECT_GE(user, 0.0);
    EXPECT_GE(system, 0.0);
    // A file that is not there yet is writable where it could be made.
    EXPECT_EQ(punchcmp::osprey_os_is_writable(path("not_there").c_str()), 1);
    // This also shows that the writability check left no file behind.
    EXPECT_EQ(punchcmp::osprey_os_is_readable(path("not_there").c_str()), 0);
    write("f", "0123456789");
    // Mode "r+b" allows writing but keeps the ten bytes, so the cut to four is the helper's doing.
    std::FILE* f = std::fopen(path("f").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(punchcmp::osprey_os_truncate_file(f, 4), 0);
    std::fclose(f);
    EXPECT_EQ(slurp(path("f")), "0123");
}

} // namespace
