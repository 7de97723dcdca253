// Crafted and failing files: NaN abscissae, float overflow reports, FIFOs, index tables that
// would make a small file read or allocate without bound, failing appends, write opens that
// cannot create their index, and two writers of one file.
#include "pch_test_support.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <csignal>
#include <regex>

namespace {

using pch_test::punch_files;
using pch_test::test_info;
using pch_test::test_wave;
using pch_test::with_index;

std::string const csBanner =
    "*       ORVANEX INC\n*   PUNCH FILE API version 4.0.0 - 01/01/2024 - 00:00:00\n";
std::string const csHeader = "*$;ANTYPE = TR, RRN# = 1, MDF# = 0, ANTEMP =  27.000, FORMAT = TEXT\n"
                             "*$;RUNDATE = 01/01/2024, RUNTIME = 00:00:00\n"
                             "*$;X_UNITS = NULL, X_FUNC = NULL\n*$~T\n";

std::string entry(std::string const& name, std::size_t offset, int points) {
    return "*$@" + name + " " + name + " " + std::to_string(offset) + " " + std::to_string(points) +
           " VOLTS\n";
}

// Bytes this process has read from files so far.
std::uint64_t bytes_read() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return 0;
}

// Files of this process may grow to `bytes` only, a write past that failing with EFBIG instead
// of the signal (a full disk, as a writer sees it), until restore().
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        if (::sigaction(SIGXFSZ, &ignore, &old_action_) != 0) {
            return;
        }
        if (::getrlimit(RLIMIT_FSIZE, &old_limit_) == 0) {
            rlimit limit = old_limit_;
            limit.rlim_cur = bytes;
            set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
        if (!set_) {
            ::sigaction(SIGXFSZ, &old_action_, nullptr);
        }
    }
    file_size_limit(file_size_limit const&) = delete;
    file_size_limit& operator=(file_size_limit const&) = delete;
    ~file_size_limit() { restore(); }
    [[nodiscard]] bool set() const { return set_; }
    void restore() {
        if (set_) {
            ::setrlimit(RLIMIT_FSIZE, &old_limit_);
            ::sigaction(SIGXFSZ, &old_action_, nullptr);
            set_ = false;
        }
    }

private:
    struct sigaction old_action_ {};
    rlimit old_limit_{};
    bool set_ = false;
};

class hostile_files : public punch_files {
protected:
    int open_text(std::string const& text) {
        spit(path("f.pun"), text);
        return pchOpenFile(path("f.pun").c_str(), PCHAPI_READ);
    }
    // A file of one transient analysis with one waveform per rerun given, written by the library.
    void write_file(std::string const& p, std::vector<int> const& reruns, int points = 4) {
        int const id = pchOpenFile(p.c_str(), PCHAPI_WRITE, PCHAPI_TEXT);
        ASSERT_GE(id, 1);
        for (int rerun : reruns) {
            add_analysis(id, rerun, points);
        }
        ASSERT_EQ(pchCloseFile(id), 0);
    }
    static int add_analysis(int id, int rerun, int points) {
        test_info info(6, rerun);
        std::vector<double> x, y;
        for (int i = 0; i < points; ++i) {
            x.push_back(i);
            y.push_back(rerun);
        }
        test_wave w("V(OUT)", 6, x, y);
        int const h = pchWriteHeader(id, &info.i);
        return h != 0 ? h : pchWriteSignal(id, &w.w, 10);
    }
    static std::vector<int> reruns_of(std::string const& p) {
        std::vector<int> out;
        int const id = pchOpenFile(p.c_str(), PCHAPI_READ);
        if (id < 1) {
            return out;
        }
        sWaveform** waves = pchGetSignals(id, "V(OUT)", 0, PCHAPI_END);
        for (sWaveform** w = waves; w != nullptr && *w != nullptr; ++w) {
            out.push_back((*w)->rerun);
            EXPECT_EQ((*w)->y[0], (*w)->rerun) << "the values of rerun " << (*w)->rerun;
        }
        pchFreeWaveformList(waves);
        pchCloseFile(id);
        return out;
    }
};

// x = NAN first: the window cut has no place to start; the waveform is left out, and nothing
// is read before the start of its arrays (the sanitizer build checks that).
TEST_F(hostile_files, not_a_number_abscissae_are_left_out_of_time_windows) {
    struct row {
        char const* data;
        double start, end;
        char const* error;
        char const* why;
    } const rows[] = {
        {"+ NAN 1 1 2 2 3\n", 0.5, 1.5, "x value is not a number", "first x is NaN"},
        {"+ 0 1 NAN 2 2 3\n", 0.5, 1.5, "x value is not a number", "an inner x is NaN"},
        {"+ 0 1 1 2 2 3\n", NAN, 1.5, "bad argument to function", "window start is NaN"},
        {"+ 0 1 1 2 2 3\n", 0.5, NAN, "bad argument to function", "window end is NaN"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string const body = csBanner + "V1  YUNITS = VOLTS\n" + r.data;
        int const id = open_text(with_index(body, csHeader + entry("V1", csBanner.size(), 3)));
        ASSERT_GE(id, 1);
        sWaveform** waves = pchGetTimeWindow(id, "V1", r.start, r.end, 0.0, PCHAPI_END);
        ASSERT_NE(waves, nullptr);
        EXPECT_EQ(waves[0], nullptr);
        EXPECT_EQ(error_text(), r.error);
        pchFreeWaveformList(waves);
        pchCloseFile(id);
    }
}

// Values beyond the float range: one warning per signal on standard error (the library's
// message path, silent when quiet), nothing on standard output.
TEST_F(hostile_files, float_overflow_is_reported_once_per_signal) {
    pchResetConfigurationFlag(PCHAPI_QUIET);
    int const id = pchOpenFile(path("b.pun").c_str(), PCHAPI_WRITE, PCHAPI_BINARY);
    ASSERT_GE(id, 1);
    test_info info(6);
    ASSERT_EQ(pchWriteHeader(id, &info.i), 0);
    std::vector<double> const x{0, 1, 2, 3, 4};
    test_wave big("VBIG", 6, x, {1e39, -1e39, 1e300, 1.0, 1e39});
    test_wave fine("VOK", 6, x, {1, 2, 3, 4, 5});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(pchWriteSignal(id, &big.w, 10), 0);
    EXPECT_EQ(pchWriteSignal(id, &fine.w, 10), 0);
    std::string const err = testing::internal::GetCapturedStderr();
    std::string const out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "WARNING: Overflow in float value: 4 value(s) of signal \"VBIG\" truncated to "
                   "3.40282e+38.\n");
    EXPECT_EQ(pchCloseFile(id), 0);
}

// A FIFO would block every open forever; it is refused at once in every mode.
TEST_F(hostile_files, fifo_is_refused_at_once) {
    std::string const fifo = path("pipe.pun");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(pchOpenFile(fifo.c_str(), PCHAPI_READ), -1);
    EXPECT_EQ(error_text(), "not a regular file");
    EXPECT_EQ(pchOpenFile(fifo.c_str(), PCHAPI_WRITE, PCHAPI_TEXT), -1);
    EXPECT_EQ(pchOpenFile(fifo.c_str(), PCHAPI_APPEND, PCHAPI_TEXT), -1);
    EXPECT_EQ(pchOpenForAppend(fifo.c_str(), 1, PCHAPI_TEXT), -1);
}

// Many entries naming one block, each promising many points: the reads together stay within
// a multiple of the file's size, and the entries past that are left out with a message.
TEST_F(hostile_files, entries_sharing_one_block_cannot_multiply_the_file) {
    std::string body = csBanner + "V  YUNITS = VOLTS\n+";
    for (int i = 0; i < 2000; ++i) {
        body += " 1 2";
    }
    body += "\n";
    std::string idx = csHeader;
    int const entries = 5000;
    for (int i = 0; i < entries; ++i) {
        idx += entry("V", csBanner.size(), 2000);
    }
    int const id = open_text(with_index(body, idx));
    ASSERT_GE(id, 1);
    sWaveform** waves = pchGetSignals(id, nullptr, 0, PCHAPI_END);
    std::size_t points = 0;
    std::size_t n = 0;
    for (; waves[n] != nullptr; ++n) {
        points += static_cast<std::size_t>(waves[n]->numPts);
    }
    // Each block read costs its 8 KB: the file (about 230 KB) pays for a few dozen, not 5000.
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, 100u);
    EXPECT_LT(points * 16, 40 * slurp(path("f.pun")).size());
    pchFreeWaveformList(waves);
    pchCloseFile(id);
}

// An index of many tiny analyses: what the table takes in memory grows with the file, not by
// a fixed table per analysis (checked in the ordinary build; the sanitizer's allocator keeps
// no such count).
TEST_F(hostile_files, many_tiny_analyses_take_memory_in_proportion_to_the_file) {
    std::string const body = csBanner + "V  YUNITS = VOLTS\n+ 1 2\n";
    std::string idx;
    for (int rerun = 0; rerun < 20000; ++rerun) {
        idx += "*$;ANTYPE=TR,RRN#=" + std::to_string(rerun) + ",FORMAT=TEXT\n*$~\n*$@V V " +
               std::to_string(csBanner.size()) + " 1\n";
    }
    std::string const text = with_index(body, idx);
    std::size_t const before = mallinfo2().uordblks;
    int const id = open_text(text);
    ASSERT_GE(id, 1);
    std::size_t const after = mallinfo2().uordblks;
    EXPECT_LT(after - std::min(after, before), 40 * text.size()) << "file of " << text.size();
    pchCloseFile(id);
}

// Entries pointing at successive lines of a long run of annotation lines: each read stops at
// the next block instead of skipping every line up to the table, so reading all of them costs
// a bounded number of bytes per entry (counted by the bytes the process reads, not by time).
TEST_F(hostile_files, thirty_thousand_entries_read_in_linear_work) {
    int const entries = 30000;
    std::string body = csBanner;
    std::vector<std::size_t> at;
    for (int i = 0; i < entries; ++i) {
        at.push_back(body.size());
        body += "*$ annotation line that readers skip\n";
    }
    std::string idx = csHeader;
    for (int i = 0; i < entries; ++i) {
        idx += entry("S" + std::to_string(i), at[static_cast<std::size_t>(i)], 1);
    }
    int const id = open_text(with_index(body, idx));
    ASSERT_GE(id, 1);
    std::uint64_t const start = bytes_read();
    sWaveform** waves = pchGetSignals(id, nullptr, 1, PCHAPI_END);
    std::uint64_t const used = bytes_read() - start;
    ASSERT_NE(waves, nullptr);
    EXPECT_EQ(waves[0], nullptr); // no entry names its own line: every one is a bad position
    // A buffer refill per entry at most; the quadratic scan read the rest of the body each time.
    EXPECT_LT(used, static_cast<std::uint64_t>(entries) * 16384u);
    pchFreeWaveformList(waves);
    pchCloseFile(id);
}

// An append that runs out of room (a file-size limit standing in for a full disk) gives the
// file back as it was: readable, with its old analyses and values.
TEST_F(hostile_files, failed_append_leaves_the_file_readable) {
    std::string const p = path("a.pun");
    write_file(p, {1, 2});
    std::string const original = slurp(p);
    for (int open_as : {PCHAPI_APPEND, 0}) {
        SCOPED_TRACE(open_as == 0 ? "pchOpenForAppend after the last rerun" : "append mode");
        file_size_limit limit(original.size() + 2000);
        ASSERT_TRUE(limit.set());
        int const id = open_as != 0 ? pchOpenFile(p.c_str(), PCHAPI_APPEND, PCHAPI_TEXT)
                                    : pchOpenForAppend(p.c_str(), 3, PCHAPI_TEXT);
        int written = -1;
        int closed = -1;
        if (id >= 1) {
            written = add_analysis(id, 3, 2000);
            closed = pchCloseFile(id);
        }
        limit.restore();
        ASSERT_GE(id, 1);
        EXPECT_EQ(written, EFBIG);
        EXPECT_EQ(closed, EFBIG) << "a close that lost data does not report success";
        EXPECT_EQ(reruns_of(p), (std::vector<int>{1, 2}));
        std::remove((p + "._index_").c_str());
    }
}

// The index file cannot be created: the existing punch file is not emptied.
TEST_F(hostile_files, write_open_that_cannot_create_its_index_keeps_the_file) {
    std::string const p = path("k.pun");
    write_file(p, {1});
    std::string const original = slurp(p);
    ::setenv("VOLTAIC3_INDEX_FILENAME", path("no/such/dir/index").c_str(), 1);
    EXPECT_EQ(pchOpenFile(p.c_str(), PCHAPI_WRITE, PCHAPI_TEXT), -1);
    ::unsetenv("VOLTAIC3_INDEX_FILENAME");
    EXPECT_EQ(slurp(p), original);
}

// A write open over no file, over an empty file (as the lock leaves it) and over a longer file
// gives the same bytes but for the time stamps: the longer file is emptied, the empty one is
// written in place (same inode), and a new file takes the mode the umask leaves of 0666.
TEST_F(hostile_files, write_open_empties_a_file_and_writes_an_empty_one_in_place) {
    auto const unstamped = [](std::string text) {
        text = std::regex_replace(text, std::regex("[0-9]{2}/[0-9]{2}/[0-9]{4}"), "D");
        return std::regex_replace(text, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}"), "T");
    };
    std::string const fresh = path("fresh.pun");
    std::string const empty = path("empty.pun");
    std::string const longer = path("longer.pun");
    mode_t const mask = ::umask(022);
    write_file(fresh, {1, 2});
    struct stat made {};
    ASSERT_EQ(::stat(fresh.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0644u);
    ::umask(mask);

    spit(empty, "");
    struct stat before {};
    ASSERT_EQ(::stat(empty.c_str(), &before), 0);
    write_file(empty, {1, 2});
    struct stat after {};
    ASSERT_EQ(::stat(empty.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    spit(longer, std::string(100000, 'x') + "\n");
    write_file(longer, {1, 2});

    std::string const want = unstamped(slurp(fresh));
    ASSERT_GT(want.size(), 100u);
    EXPECT_EQ(unstamped(slurp(empty)), want);
    EXPECT_EQ(unstamped(slurp(longer)), want);
    EXPECT_EQ(reruns_of(longer), (std::vector<int>{1, 2}));
    EXPECT_EQ(reruns_of(empty), (std::vector<int>{1, 2}));
}

// Bytes the file system holds for a file past its size rounded to blocks of 4 KiB (an extent
// block or two aside).
std::uint64_t held_past_end(std::string const& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        return 0;
    }
    auto const size = (static_cast<std::uint64_t>(st.st_size) + 4095) / 4096 * 4096;
    auto const held = static_cast<std::uint64_t>(st.st_blocks) * 512;
    return held > size ? held - size : 0;
}

// Binary signals of 12000 points (192 KB each) into a new file, as many as count says or until
// a write fails; the first failure's code, 0 when all went.
int write_signals(int id, int count) {
    for (int s = 0; s < count; ++s) {
        std::vector<double> xs, ys;
        for (int k = 0; k < 12000; ++k) {
            xs.push_back(k);
            ys.push_back(s + 0.5 * k);
        }
        test_wave w("V(N" + std::to_string(s) + ")", PCHAPI_TR, xs, ys);
        if (int const r = pchWriteSignal(id, &w.w, 16); r != 0) {
            return r;
        }
    }
    return 0;
}

// A write that runs out of room past the first MiB (a file-size limit standing in for a full
// disk) reports the failure at close, and the close gives back the blocks reserved past the
// end of the file.
TEST_F(hostile_files, failed_write_of_a_large_file_gives_back_its_reserved_blocks) {
    std::string const p = path("big.pun");
    file_size_limit limit(1600000);
    ASSERT_TRUE(limit.set());
    int const id = pchOpenFile(p.c_str(), PCHAPI_WRITE, PCHAPI_BINARY_DBL);
    int written = -1;
    int closed = -1;
    if (id >= 1) {
        test_info info(PCHAPI_TR);
        written = pchWriteHeader(id, &info.i);
        if (written == 0) {
            written = write_signals(id, 40);
        }
        closed = pchCloseFile(id);
    }
    limit.restore();
    ASSERT_GE(id, 1);
    EXPECT_EQ(written, EFBIG);
    EXPECT_EQ(closed, EFBIG);
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 1 << 20);
    EXPECT_LE(st.st_size, 1600000);
    EXPECT_LE(held_past_end(p), 65536u);
}

// A writer that dies without closing leaves a file of only the bytes it wrote (reserved blocks
// past its end are not part of it); the next write open of that path gives them back.
TEST_F(hostile_files, writer_that_dies_leaves_only_its_bytes_and_the_next_open_gives_back_blocks) {
    std::string const p = path("died.pun");
    std::string const whole = path("whole.pun");
    int const wid = pchOpenFile(whole.c_str(), PCHAPI_WRITE, PCHAPI_BINARY_DBL);
    ASSERT_GE(wid, 1);
    test_info winfo(PCHAPI_TR);
    ASSERT_EQ(pchWriteHeader(wid, &winfo.i), 0);
    ASSERT_EQ(write_signals(wid, 12), 0);
    ASSERT_EQ(pchCloseFile(wid), 0);

    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int const id = pchOpenFile(p.c_str(), PCHAPI_WRITE, PCHAPI_BINARY_DBL);
        test_info info(PCHAPI_TR);
        bool const ok = id >= 1 && pchWriteHeader(id, &info.i) == 0 && write_signals(id, 12) == 0;
        ::_exit(ok ? 0 : 1); // no close: buffered bytes and the table are lost
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto const unstamped = [](std::string text) {
        text = std::regex_replace(text, std::regex("[0-9]{2}/[0-9]{2}/[0-9]{4}"), "D");
        return std::regex_replace(text, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}"), "T");
    };
    std::string const left = slurp(p);
    std::string const want = slurp(whole);
    ASSERT_GT(left.size(), std::size_t{1} << 20);
    ASSERT_LT(left.size(), want.size());
    EXPECT_TRUE(unstamped(left) == unstamped(want.substr(0, left.size())));
    if (pch_test::reserves_blocks(dir.string())) {
        EXPECT_GT(held_past_end(p), 65536u) << "the dead writer's reserved blocks";
    }

    write_file(p, {1});
    EXPECT_EQ(reruns_of(p), (std::vector<int>{1}));
    EXPECT_LE(held_past_end(p), 65536u);
}

// A table that lists no analysis over a body that holds data is not started anew.
TEST_F(hostile_files, append_to_a_table_without_analyses_keeps_the_body) {
    std::string const p = path("e.pun");
    std::string const with_body = with_index(csBanner + "V1  YUNITS = VOLTS\n+ 1 2\n", "");
    spit(p, with_body);
    EXPECT_EQ(pchOpenForAppend(p.c_str(), 1, PCHAPI_TEXT), -3);
    EXPECT_EQ(slurp(p), with_body);
    // Only the banner before the table: nothing is lost, the file starts anew.
    spit(p, with_index(csBanner, ""));
    int const id = pchOpenForAppend(p.c_str(), 1, PCHAPI_TEXT);
    EXPECT_GE(id, 1);
    EXPECT_EQ(pchCloseFile(id), 0);
}

// Two ids of one process, and two processes: the second writer is refused with -6 while the
// first holds the file; afterwards every analysis is readable.
TEST_F(hostile_files, second_writer_is_refused_while_the_first_holds_the_file) {
    std::string const p = path("w.pun");
    write_file(p, {1});
    // The other process starts before this one takes the lock (a child would share it).
    int go[2];
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t const child = ::fork();
    if (child == 0) {
        char c = 0;
        (void)!::read(go[0], &c, 1); // the parent holds the file
        int const id = pchOpenForAppend(p.c_str(), 5, PCHAPI_TEXT);
        c = id == -6 ? 'r' : 'x';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1); // the parent has closed
        int const again = pchOpenForAppend(p.c_str(), 3, PCHAPI_TEXT);
        int const ok = again >= 1 && add_analysis(again, 3, 4) == 0 && pchCloseFile(again) == 0;
        ::_exit(ok ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int const first = pchOpenFile(p.c_str(), PCHAPI_APPEND, PCHAPI_TEXT);
    ASSERT_GE(first, 1);
    EXPECT_EQ(pchOpenFile(p.c_str(), PCHAPI_APPEND, PCHAPI_TEXT), -6);
    EXPECT_EQ(pchOpenFile(p.c_str(), PCHAPI_WRITE, PCHAPI_TEXT), -6);
    EXPECT_EQ(pchOpenForAppend(p.c_str(), 5, PCHAPI_TEXT), -6);
    EXPECT_EQ(error_text(), "punch file is open for writing elsewhere");
    char c = 'g';
    ASSERT_EQ(::write(go[1], &c, 1), 1);
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'r') << "the other process was not refused";
    EXPECT_EQ(add_analysis(first, 2, 4), 0);
    EXPECT_EQ(pchCloseFile(first), 0);
    ASSERT_EQ(::write(done[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(reruns_of(p), (std::vector<int>{1, 2, 3}));
    for (int fd : {go[0], go[1], ready[0], ready[1], done[0], done[1]}) {
        ::close(fd);
    }
}

} // namespace
