/*
 * Checks the cache of fitting results by handing it requests that start a fake compiler, then
 * comparing what the compiler logged, what was printed and which files are left. The fixture gives
 * a test its own directory, points the prf_cache_dir option into it and names the log in an
 * environment variable that child processes inherit. A request goes from its command line to a
 * digest, from there to a results file name, and then to a read of that file or a compiler run.
 * Option and environment belong to the whole process, so these tests must not run side by side in
 * one process.
 */
#include "granite/circuit/flattened/prf_files.h"

#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/prf_compiler.h"

#include <osprey/exceptions.h>
#include <osprey/options.h>
#include <osprey/platform/process.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace gc = granite::circuit;
namespace fs = std::filesystem;

// A request for the fake compiler: the quoted program path and the given words.
class fake_request : public gc::prf_compiler {
public:
    // The program can be replaced so that a test can name one that does not exist and provoke a
    // start failure.
    fake_request(std::string words, bool rerun, std::string program = FAKE_PRF_COMPILER)
        : words_(std::move(words)), rerun_(rerun), program_(std::move(program)) {}
    // Decides whether a results file that cannot be read leads to one more compiler run or
    // straight to an exception.
    bool allow_rerun() const override { return rerun_; }
    // The quotes keep a program path with blanks in one word when the line is split; the words are
    // appended as they are and may carry quotes of their own.
    std::string get_command_line() const override { return "\"" + program_ + "\" " + words_; }
    // The output name comes last, and the test of the file names relies on that when it takes the
    // last logged argument.
    std::string get_command_line(std::string const& output) const override {
        return get_command_line() + " --output prf://" + output;
    }

private:
    std::string words_;
    bool rerun_;
    std::string program_;
};

// The digest as coreutils' sha512sum computes it, in upper case.
std::string sha512sum(std::string const& text, fs::path const& scratch) {
    // Written beside the cache directory, not in it, so that cache_entries() does not see it.
    fs::path const file = scratch / "digest_input";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // child reads it.
    std::ofstream(file, std::ios::binary) << text;
    osprey::platform::process child;
    EXPECT_TRUE(child.start({"sha512sum", file.string()}));
    // The tool prints the digest followed by the file name; 512 bits are 128 hexadecimal digits,
    // so the cut keeps the digest alone.
    std::string digest = child.read_all().substr(0, 128);
    EXPECT_EQ(child.wait(), 0);
    // The cache writes its digests in upper case. The lambda takes an unsigned char because
    // toupper is undefined for negative values.
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return digest;
}

// Blank lines become empty elements, but a final newline adds none: "x\n\ny\n\n" gives four lines,
// x, empty, y, empty.
std::vector<std::string> lines_of(std::string const& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Results cannot carry over between tests, because SetUp makes a new directory and TearDown
// removes it together with the option and the variable.
class prf_cache : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so it needs a writable string, and afterwards the
        // pattern holds the real directory name.
        std::string pattern = ::testing::TempDir() + "prf_cache_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Neither level is created here, so a successful request also shows that a missing cache
        // directory is made on demand.
        cache_dir_ = root_ / "nested" / "cache";
        log_ = root_ / "compiler.log";
        // Set before a compiler is started, since a child gets a copy of the environment as it is
        // at its start.
        ASSERT_EQ(::setenv("FAKE_PRF_COMPILER_LOG", log_.c_str(), 1), 0);
        osprey::options::instance().set_option_as<std::string>("prf_cache_dir",
                                                               cache_dir_.string());
    }
    void TearDown() override {
        ::unsetenv("FAKE_PRF_COMPILER_LOG");
        // Empties the process-wide options, so a following test does not inherit a path to a
        // directory that is about to be removed.
        osprey::options::instance().clear();
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed removal does not turn a
        // passed test into a failed one.
        fs::remove_all(root_, ignored);
    }

    // The argument lists of the compiler runs so far.
    std::vector<std::vector<std::string>> runs() const {
        // Starts with one open list; an "--end--" line closes the current run and opens the next.
        // A log of two runs therefore yields three lists, the last one empty.
        std::vector<std::vector<std::string>> all(1);
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) {
            if (line == "--end--")
                all.emplace_back();
            else
                all.back().push_back(line);
        }
        // Drops the list opened after the last end mark. Without a log file it drops the initial
        // list instead, and the result is empty: no runs.
        all.pop_back();
        return all;
    }
    // The names of the entries of the cache directory.
    std::vector<std::string> cache_entries() const {
        std::vector<std::string> names;
        // Iterating over a directory that does not exist would throw, and before a first
        // compilation it may be missing.
        if (fs::exists(cache_dir_))
            for (auto const& e : fs::directory_iterator(cache_dir_))
                names.push_back(e.path().filename().string());
        // The order of directory entries is unspecified, so callers compare lists of at most one
        // name or just the size.
        return names;
    }
    // Rebuilds the name from the digest at the time of the call; for a request that names an input
    // file the result changes when that file is edited.
    std::string results_path(fake_request const& r) const {
        return (cache_dir_ / (gc::prf_files::get_request_digest(r) + ".prf")).generic_string();
    }

    fs::path root_;
    fs::path cache_dir_;
    fs::path log_;
};

// Pins down the splitting rules that stand in for a shell: blanks, tabs and double quotes matter,
// and other characters are passed on unchanged.
TEST(prf_compiler, command_lines_split_by_quotes_only) {
    struct row {
        char const* text;
        std::vector<std::string> words;
        char const* why;
    } const rows[] = {
        {"prog a  b\tc", {"prog", "a", "b", "c"}, "blanks and tabs separate, runs collapse"},
        {"\"/opt/my tools/polefit\" --input x.s2p",
         {"/opt/my tools/polefit", "--input", "x.s2p"},
         "a quoted program path keeps its blank and loses its quotes"},
        {"p --expression \"1/(1+s*tau)\" x",
         {"p", "--expression", "1/(1+s*tau)", "x"},
         "a quoted expression is one word"},
        {"p a\"b c\"d", {"p", "ab cd"}, "a quoted stretch joins the word around it"},
        {"p \"\" q", {"p", "", "q"}, "an empty quoted stretch is an empty word"},
        {"p \"a b; touch marker\"", {"p", "a b; touch marker"}, "no character is special"},
        {"p \\\"x y", {"p", "\\x y"}, "a backslash is no escape; an open quote runs to the end"},
        {"  ", {}, "only blanks: no words"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(gc::prf_compiler::split_command_line(r.text), r.words);
    }
}

// The first part compares digests with an independent program; the second follows one request
// through compilation, renaming and a repeat that is answered from memory.
TEST_F(prf_cache, keys_and_results_file_names_are_sha512_of_their_texts) {
    gc::prf_files cache;
    std::string key;
    cache.generate_key(key, "a.prf", "D1");
    // A key joins both parts of an entry's identity, the file name and the request digest, so
    // neither alone decides whether two entries are the same.
    EXPECT_EQ(key, sha512sum("prf(a.prf)comp(D1)", root_));
    fake_request const request("--mode ok --poles 8", false);
    EXPECT_EQ(gc::prf_files::get_request_digest(request),
              sha512sum(request.get_command_line(), root_))
        << "a command line naming no file is digested as it stands";

    ::testing::internal::CaptureStdout();
    auto const& first = cache.get_prffile(request);
    std::string const out = ::testing::internal::GetCapturedStdout();

    // Computed from the request alone, before looking at the directory, so the comparison below
    // really tests the naming rule.
    std::string const expected_file = results_path(request);
    EXPECT_EQ(cache_entries(), std::vector<std::string>{fs::path(expected_file).filename()})
        << "only the results file is left: the temporary name was renamed onto it";
    auto const all = runs();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_GE(all[0].size(), 2u);
    std::string const written = all[0].back().substr(std::string("prf://").size());
    EXPECT_NE(written, expected_file) << "the compiler writes a temporary name";
    EXPECT_EQ(fs::path(written).parent_path(), fs::path(expected_file).parent_path())
        << "in the cache directory, so the rename stays on one file system";
    EXPECT_EQ(out, "Running PRF compiler: " + request.get_command_line(written) + "\n\n");
    EXPECT_EQ(first.version, prfapi::fitting_results::csVersion);

    ::testing::internal::CaptureStdout();
    // A different request object with the same words: entries are found by the command line, not
    // by the object that asked.
    auto const& second = cache.get_prffile(fake_request("--mode ok --poles 8", false));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "a known request is silent";
    // Equal addresses show that the stored object itself is handed out again, not a second reading
    // of the file.
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(runs().size(), 1u);
}

// Covers a later program run that finds the results of an earlier one on disk.
TEST_F(prf_cache, a_results_file_in_the_directory_is_used_without_running) {
    fake_request const request("--mode ok", true);
    {
        // This cache ends with the block, so the next one starts with nothing in memory and can
        // find the results just through the file.
        gc::prf_files earlier_run;
        ::testing::internal::CaptureStdout();
        (void)earlier_run.get_prffile(request);
        (void)::testing::internal::GetCapturedStdout();
    }
    gc::prf_files cache;
    ::testing::internal::CaptureStdout();
    (void)cache.get_prffile(request);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Using cached PRF file: " + results_path(request) + "\n\n");
    // The single run is that of the first cache; the second one added none.
    EXPECT_EQ(runs().size(), 1u);
}

// Goes through the ways a compilation can fail and checks for each that the right message is
// raised, that no rerun is announced and that nothing stays in memory or on disk.
TEST_F(prf_cache, failed_compiler_runs_raise_and_cache_nothing) {
    struct row {
        fake_request request;
        char const* text; // part of the exception text
        std::size_t runs; // compiler runs per request
        char const* why;
    } const rows[] = {
        {fake_request("--mode fail", true), "ended with exit status 1", 1,
         "a non-zero exit status is a failure, not a reason to rerun"},
        {fake_request("--mode nofile", true), "wrote no results file", 1,
         "status 0 without a file"},
        {fake_request("--mode ok", true, (root_ / "no_such_compiler").string()),
         "could not be started", 0, "a program that cannot be started"},
        {fake_request("--mode bad", false), "could not be read", 1,
         "an unreadable file without a rerun raises at once"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // runs() reads the whole log, so it is removed to count this row's runs alone; for the
        // first row there is nothing to remove, which is no error.
        fs::remove(log_);
        gc::prf_files cache;
        // A failure that had been remembered would show as a second attempt without a compiler
        // run.
        for (int attempt = 0; attempt < 2; ++attempt) {
            ::testing::internal::CaptureStdout();
            try {
                (void)cache.get_prffile(r.request);
                // Records the failure without throwing, so control still reaches the line that
                // ends the output capture.
                ADD_FAILURE() << "nothing thrown";
            } catch (gc::prf_cache_error const& e) {
                std::string const what = e.what();
                // Searching backwards from position 0 can match at the start alone, so this tests
                // for a prefix.
                EXPECT_EQ(what.rfind("granite::circuit::prf_cache_error: ", 0), 0u) << what;
                EXPECT_NE(what.find(r.text), std::string::npos) << what;
            }
            std::string const out = ::testing::internal::GetCapturedStdout();
            // Holds also for rows that allow a rerun: the permission counts for unreadable files,
            // and the one row with such a file withholds it.
            EXPECT_EQ(out.find("Rerun PRF compiler: "), std::string::npos);
        }
        // Two attempts at one run each give 2; the program that cannot be started gives 0, as it
        // never gets to write its log.
        EXPECT_EQ(runs().size(), 2 * r.runs) << "the second attempt ran again: nothing cached";
        EXPECT_EQ(cache_entries(), std::vector<std::string>{}) << "no file left behind";
    }
}

// The compiler writes a bad file both times, so this shows that the rerun happens once and then
// gives up with an exception instead of looping.
TEST_F(prf_cache, an_unreadable_file_is_compiled_once_more_when_allowed) {
    fake_request const request("--mode bad", true);
    gc::prf_files cache;
    ::testing::internal::CaptureStdout();
    EXPECT_THROW((void)cache.get_prffile(request), gc::prf_cache_error);
    auto const lines = lines_of(::testing::internal::GetCapturedStdout());
    auto const reruns = std::count_if(lines.begin(), lines.end(), [](std::string const& l) {
        return l.rfind("Rerun PRF compiler: ", 0) == 0;
    });
    EXPECT_EQ(reruns, 1);
    // The first compilation and its one rerun.
    EXPECT_EQ(runs().size(), 2u);
    EXPECT_EQ(cache_entries(), std::vector<std::string>{});
}

TEST_F(prf_cache, a_damaged_cached_file_is_replaced_by_a_rerun) {
    fake_request const request("--mode ok", true);
    // The directory must exist before a damaged file can be planted under the name the cache will
    // look for.
    fs::create_directories(cache_dir_);
    std::ofstream(results_path(request), std::ios::binary) << "half a file";
    gc::prf_files cache;
    ::testing::internal::CaptureStdout();
    (void)cache.get_prffile(request);
    auto const lines = lines_of(::testing::internal::GetCapturedStdout());
    // Two messages, each followed by a blank line: the use of the cached file and, after it proved
    // unreadable, the rerun.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Using cached PRF file: " + results_path(request));
    EXPECT_EQ(lines[2].rfind("Rerun PRF compiler: ", 0), 0u);
    // Reads the file from disk without the cache, which would answer from memory.
    prfapi::fitting_results reread;
    EXPECT_TRUE(reread.read_result_file(results_path(request))) << "the good file took its place";
    EXPECT_EQ(cache_entries().size(), 1u);
}

TEST_F(prf_cache, arguments_reach_the_compiler_without_a_shell) {
    // A shell would run the touch in its working directory, so both this directory and the cache
    // directory are checked for the marker.
    fs::path const marker = fs::current_path() / "marker";
    // A marker left by an earlier run would make the check fail for no reason.
    fs::remove(marker);
    // The semicolon would start a second command in a shell and $HOME would be replaced; here both
    // must arrive as written.
    fake_request const request("--mode ok \"a b; touch marker\" $HOME", false);
    gc::prf_files cache;
    ::testing::internal::CaptureStdout();
    (void)cache.get_prffile(request);
    (void)::testing::internal::GetCapturedStdout();
    auto const all = runs();
    ASSERT_EQ(all.size(), 1u);
    // The log begins with the program itself. The five words compared come before --output and its
    // value, which the cache appends.
    std::vector<std::string> const head(all[0].begin(), all[0].begin() + 5);
    EXPECT_EQ(head, (std::vector<std::string>{FAKE_PRF_COMPILER, "--mode", "ok",
                                              "a b; touch marker", "$HOME"}));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(cache_dir_ / "marker"));
}

// An edited input must not be answered with old results although the command line is still the
// same.
TEST_F(prf_cache, an_edited_input_file_is_fitted_again) {
    fs::path const input = root_ / "line.s2p";
    std::ofstream(input) << "# GHz S MA R 50\n";
    fake_request const request("--mode ok --input " + input.string(), false);
    std::string const before = gc::prf_files::get_request_digest(request);
    // The digest of the bare command line would equal this one if the file had no part in it.
    EXPECT_NE(before, sha512sum(request.get_command_line(), root_))
        << "the input file's stamp is part of the digest";
    {
        gc::prf_files cache;
        ::testing::internal::CaptureStdout();
        (void)cache.get_prffile(request);
        (void)::testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(gc::prf_files::get_request_digest(request), before) << "unchanged file, same name";
    // The digest is worked out anew at each call, so appending a line is enough to change it.
    std::ofstream(input, std::ios::app) << "1 0.5 0 0.5 0\n";
    EXPECT_NE(gc::prf_files::get_request_digest(request), before);
    // A new cache has to look on disk, where the changed digest leads to a name that does not
    // exist yet, so the compiler must run.
    gc::prf_files cache;
    ::testing::internal::CaptureStdout();
    (void)cache.get_prffile(request);
    std::string const out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Running PRF compiler: ", 0), 0u) << out;
    EXPECT_EQ(runs().size(), 2u);
}

TEST_F(prf_cache, results_by_file_name) {
    fs::path const good = root_ / "good.prf";
    // Default results written by the library itself give a file that is certain to have the right
    // format.
    ASSERT_TRUE(prfapi::fitting_results().write_result_file(good.string()));
    fs::path const bad = root_ / "bad.prf";
    std::ofstream(bad, std::ios::binary) << "garbage";

    gc::prf_files cache;
    // The baseline of a cache without entries, so the growth below can be put down to the one
    // entry.
    std::uint64_t const empty = cache.get_mem_usage();
    auto const& first = cache.get_prffile(good.string());
    std::uint64_t const one = cache.get_mem_usage();
    // Strictly greater: the cache counts something for the entry beyond the results themselves.
    EXPECT_GT(one, empty + first.get_mem_usage());
    // With the file gone, a second lookup could not succeed by reading it again.
    fs::remove(good);
    EXPECT_EQ(&cache.get_prffile(good.string()), &first) << "read once, kept by name";
    EXPECT_EQ(cache.get_mem_usage(), one);

    struct row {
        fs::path file;
        char const* text;
    } const rows[] = {
        {root_ / "missing.prf", "does not exist"},
        {bad, "could not be read"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.file);
        try {
            (void)cache.get_prffile(r.file.string());
            ADD_FAILURE() << "nothing thrown";
        } catch (gc::prf_cache_error const& e) {
            EXPECT_NE(std::string(e.what()).find(r.text), std::string::npos) << e.what();
            // The message must name the file as well as the reason.
            EXPECT_NE(std::string(e.what()).find(r.file.string()), std::string::npos);
        }
    }
    EXPECT_EQ(cache.get_mem_usage(), one) << "failures cache nothing";

    // The results file of a request asked for by name has its own key (empty request digest).
    fake_request const request("--mode ok", false);
    ::testing::internal::CaptureStdout();
    auto const& by_request = cache.get_prffile(request);
    auto const& by_name = cache.get_prffile(results_path(request));
    (void)::testing::internal::GetCapturedStdout();
    // One file on disk ends up as two objects in memory, because the two lookups use different
    // keys.
    EXPECT_NE(&by_request, &by_name);
}

// The option set by SetUp is cleared again. The options library's own exception must come through,
// and before a compiler is started.
TEST_F(prf_cache, an_unregistered_directory_option_is_reported) {
    osprey::options::instance().clear();
    gc::prf_files cache;
    EXPECT_THROW((void)cache.get_prffile(fake_request("--mode ok", false)), osprey::invalid_option);
    EXPECT_TRUE(runs().empty());
}

} // namespace
