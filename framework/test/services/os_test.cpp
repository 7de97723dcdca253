/*
 * Runs the operating-system helpers against the real system: environment variables, files and
 * directories, host and processor data, times, heap and stack. Many tests walk a table of rows,
 * each with an input, the expected answer and a reason that SCOPED_TRACE prints on failure.
 * Environment variables, the current directory, the host name resolver and the requested CPU count
 * belong to the whole process, so guards or closing calls put them back. The last two groups
 * measure the process itself, through /proc and by real recursion.
 */
#include "osprey/os/memory.h"
#include "osprey/os/os.h"
#include "osprey/os/os_c.h"
#include "osprey/os/stack.h"

#include "test_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <vector>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using osprey::test::read_file;
using osprey::test::scratch_dir;
using osprey::test::write_file;

namespace {

// Sets (or unsets) a variable for one scope and restores it.
class env_guard {
public:
    env_guard(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        // The old value is copied into old_ before the variable changes, because a later setenv
        // may invalidate the pointer getenv returned.
        if (char const* old = std::getenv(name_.c_str()))
            old_ = old;
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ~env_guard() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    env_guard(env_guard const&) = delete;
    env_guard& operator=(env_guard const&) = delete;

private:
    std::string name_;
    // Without a value the variable did not exist before and is unset again; an empty string means
    // it existed with an empty value and is restored that way.
    std::optional<std::string> old_;
};

// Runs the body with the current directory set to dir.
class cwd_guard {
public:
    // The member initialiser runs before the body, so the old directory is saved before the
    // change. If dir cannot be entered, current_path throws and the directory stays as it was.
    explicit cwd_guard(std::string const& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~cwd_guard() { fs::current_path(old_); }
    cwd_guard(cwd_guard const&) = delete;
    cwd_guard& operator=(cwd_guard const&) = delete;

private:
    fs::path old_;
};

} // namespace

TEST(os_environment, getenv_bool_reads_only_the_true_words) {
    struct row {
        // nullopt leaves the variable unset, which the table keeps apart from an empty value.
        std::optional<std::string> value;
        bool expected;
        char const* why;
    };
    row const rows[] = {
        {"1", true, "digit one"},
        {"yes", true, "word"},
        {"YES", true, "case does not matter"},
        {"On", true, "mixed case"},
        {"TRUE", true, "true"},
        {"y", true, "short yes"},
        {"T", true, "short true"},
        {"0", false, "zero"},
        {"no", false, "no"},
        {"", false, "empty value"},
        {std::nullopt, false, "unset"},
        {" yes", false, "no trimming"},
        {"2", false, "other number"},
        {"yess", false, "not a word"},
        {"false", false, "the word false"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // Lives for one round, so each row starts from the outer environment. The named function
        // and the template must agree on every row.
        env_guard g("OSPREY_TEST_BOOL", r.value);
        EXPECT_EQ(osprey::os::getenv_bool("OSPREY_TEST_BOOL"), r.expected);
        EXPECT_EQ(osprey::os::getenv_as<bool>("OSPREY_TEST_BOOL"), r.expected);
    }
}

TEST(os_environment, getenv_as_text_and_numbers) {
    {
        // Each inner block ends its guard before the next one starts, so the cases do not affect
        // each other. An unset variable reads as an empty text or as 0.
        env_guard g("OSPREY_TEST_VAL", std::nullopt);
        EXPECT_EQ(osprey::os::getenv_as<std::string>("OSPREY_TEST_VAL"), "");
        EXPECT_FALSE(osprey::os::hasenv("OSPREY_TEST_VAL"));
        EXPECT_EQ(osprey::os::getenv_as<int>("OSPREY_TEST_VAL"), 0);
    }
    {
        env_guard g("OSPREY_TEST_VAL", "");
        EXPECT_TRUE(osprey::os::hasenv("OSPREY_TEST_VAL")) << "an empty value still counts as set";
    }
    {
        env_guard g("OSPREY_TEST_VAL", "42");
        EXPECT_EQ(osprey::os::getenv_as<int>("OSPREY_TEST_VAL"), 42);
        EXPECT_EQ(osprey::os::getenv_as<std::uint64_t>("OSPREY_TEST_VAL"), 42u);
        EXPECT_DOUBLE_EQ(osprey::os::getenv_as<double>("OSPREY_TEST_VAL"), 42.0);
    }
    {
        env_guard g("OSPREY_TEST_VAL", "4x");
        EXPECT_EQ(osprey::os::getenv_as<int>("OSPREY_TEST_VAL"), 0)
            << "a number with trailing text is not a number";
    }
    // The wrapper below changes the variable directly; this guard also removes that value at the
    // end of the test.
    env_guard g("OSPREY_TEST_VAL", std::nullopt);
    EXPECT_TRUE(osprey::os::setenv("OSPREY_TEST_VAL", "set here"));
    EXPECT_EQ(osprey::os::getenv_as<std::string>("OSPREY_TEST_VAL"), "set here");
    // POSIX allows neither an empty name nor one containing '=', and the wrapper reports both by
    // returning false.
    EXPECT_FALSE(osprey::os::setenv("", "x"));
    EXPECT_FALSE(osprey::os::setenv("A=B", "x"));
}

TEST(os_environment, expand_from_env_cases) {
    // The first two names share a prefix on purpose: "$OSPREY_X_2" gives "two" only if the longest
    // possible name is taken. Stopping early would give "xval_2", the same result as the row with
    // braces.
    env_guard a("OSPREY_X", "xval");
    env_guard b("OSPREY_X_2", "two");
    // Explicitly unset, so a variable of that name outside cannot change the result.
    env_guard c("OSPREY_UNSET", std::nullopt);
    struct row {
        char const* in;
        char const* expected;
        char const* why;
    };
    row const rows[] = {
        {"plain text", "plain text", "no dollar: unchanged"},
        {"$OSPREY_X/lib", "xval/lib", "bare name ends at a non-name character"},
        {"${OSPREY_X}_2", "xval_2", "braces delimit the name"},
        {"$OSPREY_X_2", "two", "underscore and digits belong to a bare name"},
        {"a$OSPREY_UNSET.b", "a.b", "unset variable gives nothing"},
        {"${OSPREY_UNSET}", "", "unset in braces gives nothing"},
        {"pre${OSPREY_X", "pre${OSPREY_X", "unclosed brace: rest copied as is"},
        {"a${OSPREY_X}${OSPREY_X", "axval${OSPREY_X", "unclosed brace after a good one"},
        {"cost$", "cost$", "a lone dollar at the end stays"},
        {"$-x", "$-x", "a dollar before a non-name character stays"},
        {"$$OSPREY_X", "$xval", "first dollar has no name, second expands"},
        {"", "", "empty text"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(osprey::os::expand_from_env(r.in), r.expected);
    }
}

TEST(os_files, realpath_is_absolute_normalised_and_keeps_links) {
    scratch_dir dir;
    fs::create_directories(dir / "real/sub");
    fs::create_directory_symlink(dir / "real", dir / "link");
    // Declared after dir, so the old current directory is back before dir is destroyed.
    cwd_guard cwd(dir.path());
    // Asked from the system after the change instead of using dir.path(): the kernel reports the
    // directory with links resolved, and the scratch path may itself contain one.
    std::string const base = fs::current_path().generic_string();
    struct row {
        std::string in;
        std::string expected;
        char const* why;
    };
    // Apart from the link row, relative paths need not exist. In "./a/./b/../c" the single dots
    // vanish and ".." removes b, which leaves a/c under the base. Resolving "link/sub" would give
    // a path ending in real/sub instead.
    row const rows[] = {
        {"foo/bar", base + "/foo/bar", "relative against the current directory"},
        {"../x", fs::path(base).parent_path().generic_string() + "/x", "parent folded lexically"},
        {"./a/./b/../c", base + "/a/c", "dot and dot-dot folded"},
        {"link/sub", base + "/link/sub", "a link is not resolved"},
        {"/usr//lib/", "/usr/lib", "double and trailing slashes dropped"},
        {"/", "/", "root stays"},
        {"", base, "empty is the current directory"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(osprey::os::realpath(r.in), r.expected);
    }
}

TEST(os_files, access_checks_are_real) {
    scratch_dir dir;
    write_file(dir / "f", "x");
    EXPECT_TRUE(osprey::os::is_readable(dir / "f"));
    EXPECT_FALSE(osprey::os::is_readable(dir / "missing")) << "a missing file is not readable";
    EXPECT_EQ(osprey_os_is_readable((dir / "missing").c_str()), 0);
    EXPECT_EQ(osprey_os_is_readable((dir / "f").c_str()), 1);
    // The C function answers 0 for a null path instead of failing.
    EXPECT_EQ(osprey_os_is_readable(nullptr), 0);
    // The file does not exist, so the answer has to come from its directory.
    EXPECT_EQ(osprey_os_is_writable((dir / "new_file").c_str()), 1)
        << "creatable in a writable directory";
    EXPECT_EQ(osprey_os_is_writable("/no/such/dir/file"), 0);
    EXPECT_EQ(osprey_os_is_executable((dir / "f").c_str()), 0)
        << "a plain data file is not executable";
    ::chmod((dir / "f").c_str(), 0755);
    EXPECT_EQ(osprey_os_is_executable((dir / "f").c_str()), 1);
    // Root may read a file whatever its mode says, so this check makes sense only for other users.
    if (::geteuid() != 0) {
        ::chmod((dir / "f").c_str(), 0);
        EXPECT_FALSE(osprey::os::is_readable(dir / "f")) << "mode 000 is not readable";
    }
}

TEST(os_files, make_remove_and_touch) {
    scratch_dir dir;
    // The result tells whether something was created, which is why the second call on the same
    // path gives false.
    EXPECT_TRUE(osprey::os::make_dir(dir / "a/b/c")) << "creates parents";
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_FALSE(osprey::os::make_dir(dir / "a/b/c"))
        << "existing directory: nothing created, no error";
    write_file(dir / "file", "x");
    // A regular file stands where a parent directory is needed. That is an error and throws,
    // unlike a directory that already exists.
    EXPECT_THROW(osprey::os::make_dir(dir / "file/sub"), fs::filesystem_error);

    EXPECT_TRUE(osprey::os::touch_file(dir / "t"));
    EXPECT_TRUE(fs::exists(dir / "t"));
    // The file now has content, so the second touch would reveal a truncating open.
    write_file(dir / "t", "keep me");
    EXPECT_TRUE(osprey::os::touch_file(dir / "t"));
    EXPECT_EQ(read_file(dir / "t"), "keep me") << "touch keeps the content";
    EXPECT_FALSE(osprey::os::touch_file(dir / "no/such/dir/t"));

    write_file(dir / "a/b/c/f", "x");
    EXPECT_TRUE(osprey::os::remove_dir(dir / "a"));
    EXPECT_FALSE(fs::exists(dir / "a"));
    // The return value means "it is gone", not "something was removed".
    EXPECT_TRUE(osprey::os::remove_dir(dir / "a")) << "nothing there is success";
    EXPECT_FALSE(osprey::os::remove_dir(""));
}

// Run-time input files: only regular files are read, whole, and nothing that could block or
// never end (a FIFO without a writer, /dev/zero, /dev/urandom, a directory) is read at all.
TEST(os_files, read_regular_file_refuses_what_is_not_a_regular_file) {
    scratch_dir dir;
    // Starts non-empty, so that appending to the old content would be noticed.
    std::string content = "stale";
    std::string why;
    // The length is given because a string built from a plain literal would stop at the zero byte.
    write_file(dir / "f", std::string("a\0b\n", 4));
    EXPECT_EQ(osprey::os::read_regular_file(dir / "f", content), osprey::os::evReadDone);
    EXPECT_EQ(content, std::string("a\0b\n", 4)) << "binary bytes kept, nothing added";
    fs::create_symlink(dir / "f", dir / "link");
    EXPECT_EQ(osprey::os::read_regular_file(dir / "link", content), osprey::os::evReadDone)
        << "links are followed";
    write_file(dir / "empty", "");
    EXPECT_EQ(osprey::os::read_regular_file(dir / "empty", content), osprey::os::evReadDone);
    EXPECT_TRUE(content.empty());

    // Opening a FIFO for reading normally blocks until a writer appears, so the file type has to
    // be known before a blocking open.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Since links are followed, it is the type of the target that must be judged, not that of the
    // link.
    fs::create_symlink("/dev/zero", dir / "zero");
    struct row {
        std::string path;
        osprey::os::et_read_status status;
        char const* why;
    };
    row const rows[] = {
        {dir / "fifo", osprey::os::evReadNotRegular, "a FIFO"},
        {dir / "zero", osprey::os::evReadNotRegular, "a character device"},
        {"/dev/urandom", osprey::os::evReadNotRegular, "a character device"},
        {dir.path(), osprey::os::evReadNotRegular, "a directory"},
        {dir / "missing", osprey::os::evReadMissing, "No such file or directory"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.path);
        // Filled again for each row, so the empty result below proves that the call cleared it.
        content = "stale";
        why.clear();
        EXPECT_EQ(osprey::os::read_regular_file(r.path, content, &why), r.status);
        EXPECT_EQ(why, r.why);
        EXPECT_TRUE(content.empty()) << "nothing of a refused file is kept";
    }
}

TEST(os_files, copy_dir_replaces_target_and_refuses_itself) {
    scratch_dir dir;
    fs::create_directories(dir / "from/sub");
    write_file(dir / "from/sub/f", "data");
    // Exists only in the target: a merging copy would leave it there.
    fs::create_directories(dir / "to/old");
    EXPECT_TRUE(osprey::os::copy_dir(dir / "from", dir / "to"));
    EXPECT_EQ(read_file(dir / "to/sub/f"), "data");
    EXPECT_FALSE(fs::exists(dir / "to/old")) << "the target is replaced, not merged";

    EXPECT_FALSE(osprey::os::copy_dir(dir / "from", dir / "from"))
        << "copy onto itself would delete the source";
    // The target does not exist yet, so its place below the source has to be recognised from the
    // path.
    EXPECT_FALSE(osprey::os::copy_dir(dir / "from", dir / "from/sub/inner"))
        << "copy into itself never ends";
    EXPECT_EQ(read_file(dir / "from/sub/f"), "data") << "source untouched by refused copies";
    // The target is replaced on success, so the source must be checked before anything is removed.
    EXPECT_THROW(osprey::os::copy_dir(dir / "missing", dir / "to"), fs::filesystem_error);
    EXPECT_TRUE(fs::exists(dir / "to/sub/f")) << "a failed source check leaves the target alone";
}

TEST(os_files, truncate_cuts_but_never_grows) {
    scratch_dir dir;
    std::string const f = dir / "data";
    write_file(f, "0123456789");
    EXPECT_TRUE(osprey::os::truncate_file(f, 4));
    EXPECT_EQ(read_file(f), "0123");
    // POSIX truncate would lengthen the file to 100 with zero bytes; the helper must leave it at 4
    // and still report success.
    EXPECT_TRUE(osprey::os::truncate_file(f, 100)) << "longer than the file: nothing to do";
    EXPECT_EQ(fs::file_size(f), 4u) << "never grows";
    EXPECT_EQ(osprey_os_truncate_file(f.c_str(), 1), 1);
    EXPECT_EQ(read_file(f), "0");
    // Both failing calls below write into one captured text, so the search shows that at least one
    // of them reported under this name.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(osprey::os::truncate_file(dir / "missing", 0));
    EXPECT_EQ(osprey_os_truncate_file(f.c_str(), -5), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: osprey::os::truncate_file: "), std::string::npos) << err;
    EXPECT_EQ(read_file(f), "0") << "a negative length changes nothing";
}

TEST(os_host, platform_answers) {
    EXPECT_EQ(osprey::os::get_platform(), "l64");
    // regex_match has to cover the whole text, so exactly three numbers are allowed. A kernel
    // release such as "6.1.0-13-amd64" would not pass without being shortened.
    EXPECT_TRUE(std::regex_match(osprey::os::get_os_version(), std::regex(R"(\d+\.\d+\.\d+)")));
    std::string desc = osprey::os::get_platform_description();
    EXPECT_EQ(desc, "Linux " + osprey::os::get_os_release() + " " + osprey::os::get_os_version() +
                        " l64");
    EXPECT_FALSE(osprey::os::get_hostname().empty());
    std::string ip = osprey::os::get_ip_addr();
    // "UNKNOWN" is a valid answer on a machine without a usable address.
    EXPECT_TRUE(ip == "UNKNOWN" || std::regex_match(ip, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << ip;
    EXPECT_FALSE(osprey::os::get_login_name().empty());
    // Tied to the name of the test binary; renaming the build target means changing this too.
    EXPECT_EQ(fs::path(osprey::os::executable_path()).filename(), "osprey_services_test");
    EXPECT_FALSE(osprey::os::system_error_text(ENOENT).empty());
}

namespace {

int gResolverCalls = 0;

// Gives a different name at each call, so an unwanted second resolution shows in the name as well
// as in the counter.
std::string counting_resolver() {
    ++gResolverCalls;
    return "node" + std::to_string(gResolverCalls) + ".example.org";
}

} // namespace

TEST(os_host, the_host_name_is_resolved_once_per_process) {
    gResolverCalls = 0;
    // Returns the resolver used so far, which is kept here and put back at the end.
    auto const system = osprey::os::set_hostname_resolver(&counting_resolver);
    EXPECT_EQ(gResolverCalls, 0) << "setting a resolver asks nothing";
    EXPECT_EQ(osprey::os::get_hostname(), "node1.example.org");
    EXPECT_EQ(osprey::os::get_hostname(), "node1.example.org");
    EXPECT_EQ(osprey::os::get_hostname(), "node1.example.org");
    EXPECT_EQ(gResolverCalls, 1) << "later callers get the kept name";

    // A new resolver forgets the kept name; the system's comes back the same way.
    osprey::os::set_hostname_resolver(&counting_resolver);
    EXPECT_EQ(osprey::os::get_hostname(), "node2.example.org");
    EXPECT_EQ(gResolverCalls, 2);
    // The return value confirms that the counting resolver was the one in use.
    EXPECT_EQ(osprey::os::set_hostname_resolver(system), &counting_resolver);
    EXPECT_FALSE(osprey::os::get_hostname().empty());
    // The system's resolver does not touch the counter, so it staying at 2 shows that the
    // replacement took effect.
    EXPECT_EQ(gResolverCalls, 2);
}

TEST(os_cpus, choose_num_cpus_cases) {
    struct row {
        std::uint64_t request;
        std::uint64_t processors;
        // Pairs of host name and slot count, separated by blanks, in the form of LSB_MCPU_HOSTS.
        std::string lsb;
        std::uint64_t expected;
        char const* why;
    };
    std::string const host = "node7.cluster.example";
    // The result is the smallest of the limits that apply. With 8 requested, 16 processors and
    // "node7 6", that is 6. Without a request the slots of this host decide, again capped by the
    // processors; without slots as well the answer is 1. In "node7 x node7 5" the first pair has
    // no number and is passed over, so 5 comes from the second.
    row const rows[] = {
        {0, 16, "", 1, "no request, no batch slots: 1"},
        {4, 16, "", 4, "request below the processors"},
        {64, 16, "", 16, "request capped by the processors"},
        {0, 16, "node3 2 node7 6", 6, "slots of this host by short name"},
        {0, 16, "node7.cluster.example 3", 3, "slots by full name"},
        {8, 16, "node7 6", 6, "request capped by the slots"},
        {2, 16, "node7 6", 2, "request below the slots"},
        {0, 4, "node7 6", 4, "slots capped by the processors"},
        {0, 16, "node3 2", 1, "other hosts only"},
        {0, 16, "node7 x node7 5", 5, "a malformed count is skipped"},
        {0, 16, "node7", 1, "a name without a count"},
        {0, 16, " \t\n ", 1, "blanks only: no pairs"},
        {0, 16, "\t node7 6 \n", 6, "blanks around the pairs"},
        {0, 0, "", 1, "at least one"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // Processors, batch text and host are passed in, so the rows do not depend on the machine
        // running the test.
        auto c = osprey::os::choose_num_cpus(r.request, r.processors, r.lsb, host);
        EXPECT_EQ(c.count, r.expected);
        // The explanation must begin with the same count, followed by a blank and an opening
        // parenthesis.
        EXPECT_EQ(c.info.rfind(std::to_string(r.expected) + " (", 0), 0u) << c.info;
    }
}

// The BLAS pool stays at one thread unless the user chose a count through any of its variables.
TEST(os_cpus, blas_threads_default_to_one_unless_chosen) {
    struct row {
        char const* openblas;
        char const* goto_threads;
        char const* omp;
        // What default_blas_threads() returns: true only when it set the variable itself.
        bool sets;
        char const* expected; // OPENBLAS_NUM_THREADS afterwards (null: unset)
    };
    row const rows[] = {
        {nullptr, nullptr, nullptr, true, "1"},
        {"4", nullptr, nullptr, false, "4"},
        {nullptr, "2", nullptr, false, nullptr},
        {nullptr, nullptr, "8", false, nullptr},
    };
    auto opt = [](char const* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
    for (auto const& r : rows) {
        // All three variables are guarded in each round, so outside settings do not count and a
        // value set by the function is removed again.
        env_guard a("OPENBLAS_NUM_THREADS", opt(r.openblas));
        env_guard b("GOTO_NUM_THREADS", opt(r.goto_threads));
        env_guard c("OMP_NUM_THREADS", opt(r.omp));
        EXPECT_EQ(osprey::os::default_blas_threads(), r.sets);
        char const* now = std::getenv("OPENBLAS_NUM_THREADS");
        // Unset and empty are different states, so a null expectation is checked on the pointer
        // itself.
        if (r.expected == nullptr)
            EXPECT_EQ(now, nullptr);
        else
            EXPECT_STREQ(now, r.expected);
    }
}

TEST(os_cpus, get_num_cpus_follows_request_and_batch_slots) {
    std::uint64_t procs = osprey::os::get_online_processors();
    {
        env_guard g("LSB_MCPU_HOSTS", std::nullopt);
        // Five more than the machine has, so the cap must apply whatever the machine. The batch
        // variable is unset here so that it cannot lower the result further.
        osprey::os::set_num_cpus(procs + 5);
        EXPECT_EQ(osprey::os::get_num_cpus(), procs);
        EXPECT_NE(osprey::os::get_num_cpu_info().find("capped by"), std::string::npos);
        osprey::os::set_num_cpus(0);
        EXPECT_EQ(osprey::os::get_num_cpus(), 1u);
    }
    {
        // This host has one slot and another host has eight: counting the slots of other hosts
        // would give more than 1 on a machine with several processors.
        env_guard g("LSB_MCPU_HOSTS", "elsewhere 8 " + osprey::os::get_hostname() + " 1");
        osprey::os::set_num_cpus(0);
        EXPECT_EQ(osprey::os::get_num_cpus(), 1u);
        EXPECT_NE(osprey::os::get_num_cpu_info().find("LSB_MCPU_HOSTS"), std::string::npos);
    }
    // The request is kept for the whole process; 0 withdraws it for later tests.
    osprey::os::set_num_cpus(0);
}

TEST(os_times, format_time_cases) {
    struct row {
        double s;
        char const* expected;
        char const* why;
    };
    // In the second row 3661.5 seconds are one hour, one minute and 1.5 seconds. In the fifth, 277
    // hours take 997200 of the million seconds, and the remaining 2800 are 46 minutes and 40
    // seconds. 59.9996 has to be rounded to milliseconds before it is split, or the seconds field
    // could show 60.000.
    row const rows[] = {
        {0, "000:00:00.000", "zero"},
        {3661.5, "001:01:01.500", "hours, minutes, seconds"},
        {59.9996, "000:01:00.000", "rounding carries into the minute, never 60.000"},
        {-3, "000:00:00.000", "negative counts as zero"},
        {1e6, "277:46:40.000", "many hours"},
        {std::numeric_limits<double>::quiet_NaN(), "000:00:00.000", "not a number counts as zero"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(osprey::os::format_time(r.s), r.expected);
    }
}

TEST(os_times, process_times_grow_and_elapsed_text) {
    osprey::os::times_record start;
    osprey::os::capture_times(start);
    // volatile keeps the compiler from dropping the loop, so it really uses processor time.
    volatile double sink = 0;
    for (int i = 0; i < 2000000; ++i)
        sink = sink + std::sqrt(static_cast<double>(i));
    // Negative start values reveal an output that was never written.
    double user = -1, sys = -1;
    osprey_os_capture_user_sys_times(&user, &sys);
    EXPECT_GE(user + sys, start.user + start.system);
    EXPECT_GE(sys, 0.0);
    // The same times without the instant, for a timer that read the clock itself.
    double user_only = -1, sys_only = -1;
    osprey::os::process_times(user_only, sys_only);
    // Process times do not run backwards, so a later reading is at least as large as the earlier
    // one.
    EXPECT_GE(user_only, user);
    EXPECT_GE(sys_only, sys);
    osprey_os_capture_user_sys_times(nullptr, nullptr); // null outputs are skipped
    EXPECT_TRUE(std::regex_match(
        osprey::os::format_elapsed_time(start),
        std::regex(R"(cpu\(\d{3}:\d{2}:\d{2}\.\d{3}\) wall\(\d{3}:\d{2}:\d{2}\.\d{3}\))")));
}

TEST(os_c, filetime_joins_the_two_halves) {
    EXPECT_EQ(osprey_os_filetime_to_size_t(osprey_os_filetime{5, 0}), 5u);
    // The low half comes first and the high half second: 1 times 2^32 plus 0xffffffff is
    // 0x1ffffffff.
    EXPECT_EQ(osprey_os_filetime_to_size_t(osprey_os_filetime{0xffffffffu, 1}), 0x1ffffffffull);
    // The high half must be widened to 64 bits before the shift, or its top bit would be lost.
    EXPECT_EQ(osprey_os_filetime_to_size_t(osprey_os_filetime{1, 0x80000000u}),
              0x8000000000000001ull);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. That question
// stands in a nested #if because a compiler without __has_feature could not parse it on the #elif
// line.
#define OSPREY_TEST_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSPREY_TEST_OWN_ALLOCATOR 1
#endif
#endif

#ifndef OSPREY_TEST_OWN_ALLOCATOR
namespace {

// The anonymous memory resident in this process, in KB.
long anonymous_resident_kb() {
    // The line reads "RssAnon:", blanks, a number and "kB". The label has 8 characters; stol skips
    // the blanks after it and stops at the unit.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("RssAnon:"))
            return std::stol(line.substr(8));
    // Stands for a missing line; the caller's check that the first reading is above 0 then ends
    // the test.
    return -1;
}

} // namespace
#endif

// A checkpoint that does nothing (as one built without the C library's call would) leaves the
// pages a finished phase freed in every later peak of the run.
TEST(os_memory, the_checkpoint_gives_the_freed_heap_pages_back) {
#ifdef OSPREY_TEST_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator keeps its own pages";
#else
    // 64 MB in blocks the heap serves itself (below its mapping threshold), written so that
    // they are resident, then freed below a block that holds the heap's top: only the
    // checkpoint can give their pages back.
    constexpr std::size_t csBlock = 4096;
    // 16384 blocks of 4096 bytes make 64 MB.
    std::vector<void*> blocks(16384);
    for (void*& b : blocks) {
        b = std::malloc(csBlock);
        ASSERT_NE(b, nullptr);
        // Memory becomes resident only when it is written, so without this the freed blocks would
        // hardly show in the measurement.
        std::memset(b, 1, csBlock);
    }
    // Allocated after the blocks and still held while they are freed, so that the allocator cannot
    // simply shrink the heap from its end.
    void* const top = std::malloc(csBlock);
    ASSERT_NE(top, nullptr);
    for (void* b : blocks)
        std::free(b);
    // Taken after the blocks are freed, so the difference measures the checkpoint and not free()
    // itself.
    long const before = anonymous_resident_kb();
    ASSERT_GT(before, 0);
    osprey::os::memory_checkpoint();
    long const after = anonymous_resident_kb();
    std::free(top);
    // The figures are in KB, so at least half of the 64 MB has to go back; the margin allows for
    // pages the allocator keeps.
    EXPECT_GT(before - after, 32 * 1024) << before << " KB -> " << after << " KB";
#endif
}

namespace {

// Recurses until the stack is nearly full, then answers the depth it reached.
[[gnu::noinline]] std::size_t descend_until_nearly_full(std::size_t depth) {
    // The volatile array makes each level occupy real stack space. Its elements are zero, so
    // adding them does not change the depth returned.
    volatile char frame[512] = {};
    if (osprey::os::stack_nearly_full())
        return depth + frame[0];
    // The addition after the call leaves work for this level, so the compiler cannot turn the
    // recursion into a loop that uses no stack.
    return descend_until_nearly_full(depth + 1) + frame[1];
}

// Has the signature pthread_create asks for. The pointer leads to a variable in the caller's
// frame, which stays valid because the caller joins the thread before returning.
void* descend_on_thread(void* result) {
    *static_cast<std::size_t*>(result) = osprey::os::stack_left();
    // The depth does not matter here: coming back without overflowing the smaller stack is the
    // result.
    descend_until_nearly_full(0);
    return nullptr;
}

} // namespace

// A walk that checks the stack before each level stops short of an overflow: the figure falls
// as frames are added and fits the thread's own stack size.
TEST(os_stack, what_is_left_falls_with_depth_and_fits_the_thread) {
    std::size_t const here = osprey::os::stack_left();
    EXPECT_GT(here, osprey::os::nsStackReserve) << "the main thread has megabytes left";
    EXPECT_GT(descend_until_nearly_full(0), 10u);

    // A thread of 4 MiB: what is left at its start is below that, and the descent ends.
    pthread_attr_t attr;
    ASSERT_EQ(::pthread_attr_init(&attr), 0);
    // 4 shifted left by 20 is 4194304 bytes.
    ASSERT_EQ(::pthread_attr_setstacksize(&attr, std::size_t{4} << 20), 0);
    // Written by the thread and read only after the join, so no lock is needed.
    std::size_t at_start = 0;
    pthread_t thread;
    ASSERT_EQ(::pthread_create(&thread, &attr, descend_on_thread, &at_start), 0);
    ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attr);
    EXPECT_LT(at_start, std::size_t{4} << 20);
    // At the start little has been used, so more than 3 MiB must remain. Together with the upper
    // bound this shows that the figure belongs to the thread's own stack and not to the main
    // thread's.
    EXPECT_GT(at_start, std::size_t{3} << 20);
}
