// Result files a user can trust: a run that passes left whole files, a run whose file could not
// be written says so and fails, an earlier file survives a failed run, a link planted at a
// result file's name is never written through, and concurrent runs into one file never corrupt
// it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

#include "program_run.h"
#include "result_files.h"

using namespace program_run;

namespace {

// 5000 fixed steps with two signals: some 300 kB of CSDF text, more than the file-size limit
// below lets a writer put down.
char const* const csLongRc = "RC low-pass, 5000 fixed steps\n"
                             "V1 in 0 PULSE(0 1 0 1n 1n 1 2)\n"
                             "R1 in out 1k\n"
                             "C1 out 0 1u\n"
                             ".TRAN 1u 5m stepctrl=const\n"
                             ".PUNCH TRAN V(out) V(in)\n"
                             ".END\n";

class result_file_faults : public program {
protected:
    void SetUp() override {
        program::SetUp();
        std::ofstream(dir / "rc.vlt") << csLongRc;
    }
    // The names in the scratch directory that start with "." (the writers' temporaries).
    [[nodiscard]] std::vector<std::string> hidden_files(fs::path const& where) const {
        std::vector<std::string> names;
        for (auto const& e : fs::directory_iterator(where))
            if (e.path().filename().string().front() == '.')
                names.push_back(e.path().string());
        return names;
    }
    static void write(fs::path const& p, std::string const& text) { std::ofstream(p) << text; }
};

// The result file each format writes for an -o path of "res" (ASCII: one per analysis, the
// CSV tables: a directory).
fs::path result_of(fs::path const& dir, std::string const& format) {
    if (format == "ascii")
        return dir / "res.transient";
    if (format == "altiumcsv")
        return dir / "res" / "rc.vlt.TRANbase";
    return dir / "res";
}

} // namespace

// The punch, SDF and visualisation formats are written from the results repository. Would
// catch: a run that asked for a result file and got none.
TEST_F(result_file_faults, the_repository_formats_write_their_files) {
    struct row {
        char const* format;
        char const* file;
    };
    for (auto const& [format, file] :
         {row{"punch", "divider.vlt.pch"}, row{"pcha", "divider.vlt.pch"},
          row{"sgdf", "divider.vlt.sdf"}, row{"wavx", "divider.vlt.wavx"},
          row{"wavxa", "divider.vlt.wavx"}}) {
        SCOPED_TRACE(format);
        for (char const* old : {"divider.vlt.pch", "divider.vlt.sdf", "divider.vlt.wavx"})
            fs::remove(dir / old);
        auto const r = run(std::string("divider.vlt -o ") + format);
        EXPECT_EQ(r.code, 0) << r.all();
        EXPECT_EQ(count(r.out, "(OUTPUT-27)"), 0u) << r.out;
        EXPECT_TRUE(fs::is_regular_file(dir / file)) << r.out;
        EXPECT_GT(fs::file_size(dir / file), 0u);
    }
}

// The schematic host reads the CSDF file while the run writes it. Would catch: a writer that
// holds its points until the run ends (or until a buffer fills), so a live reader sees nothing.
TEST_F(result_file_faults, the_csdf_file_grows_while_the_run_goes_on) {
    // 10^8 fixed steps: the run is far from its end when the test stops it.
    write(dir / "long.vlt", "RC, a long run\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\n"
                            "C1 out 0 1u\n.TRAN 1n 100m stepctrl=const\n.PUNCH TRAN V(out)\n"
                            ".END\n");
    pid_t const pid = start_program(dir, "long.vlt", "csdf");
    ASSERT_GT(pid, 0);
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::size_t seen = 0;
    int status = 0;
    bool ended = false;
    while (seen < 3 && std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        seen = count(read_file(dir / "long.vlt.csd"), "\n#C ");
        ::usleep(20000);
    }
    EXPECT_FALSE(ended) << read_file(dir / "out.txt");
    EXPECT_GE(seen, 3u) << "points a live reader saw while the run went on";
    if (!ended) {
        ::kill(pid, SIGINT);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 30) << read_file(dir / "out.txt");
    // Closed whole at the interrupt: every point read back, the last one at least as late.
    auto const pts = result_files::read_csdf(dir / "long.vlt.csd");
    EXPECT_GE(pts.size(), seen);
    EXPECT_NE(read_file(dir / "long.vlt.csd").find("#;"), std::string::npos) << "end marker";
}

// Would catch: a writer that ignores a failed write or open ("Simulation: PASS", exit 0, a file
// cut short or none at all without a word).
TEST_F(result_file_faults, a_file_that_cannot_be_written_fails_the_run) {
    write(dir / "plain", "a regular file\n");
    struct target {
        char const* path;
        char const* reason;
    };
    for (std::string const format : {"csdf", "psdat", "ascii", "altiumcsv"}) {
        for (target const t : {target{"/dev/full", "No space left on device"},
                               target{"plain/res", "Not a directory"}}) {
            SCOPED_TRACE(format + " to " + t.path);
            auto const r = run("rc.vlt -o " + format + "://" + t.path);
            EXPECT_EQ(r.code, 25) << r.all();
            EXPECT_NE(r.out.find("\nSimulation: FAIL\n"), std::string::npos) << r.out;
            if (format == "altiumcsv") {
                // The CSV tables are a directory: a device or a path under a file cannot be one.
                EXPECT_NE(r.out.find(std::string(t.path) == "/dev/full" ? "(ALTIUMCSV-1)"
                                                                        : "(OUTPUT-23)"),
                          std::string::npos)
                    << r.out;
                continue;
            }
            EXPECT_NE(r.out.find("(OUTPUT-25)"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(t.reason), std::string::npos) << r.out;
        }
    }
    EXPECT_EQ(read_file(dir / "plain"), "a regular file\n");
}

// A full disk, as a file-size limit gives it (ulimit -f: writes past it fail with EFBIG).
// Would catch: a cut file reported as a pass, and a file read after the run truncated before the
// run was known to succeed, or a temporary left behind.
TEST_F(result_file_faults, a_full_disk_fails_the_run_and_keeps_the_earlier_file) {
    for (std::string const format : {"csdf", "psdat", "ascii", "altiumcsv"}) {
        SCOPED_TRACE(format);
        fs::path const earlier = result_of(dir, format);
        fs::create_directories(earlier.parent_path());
        write(earlier, "the earlier run's file\n");
        auto const r = osprey::testing::run_in(
            dir, "sh -c 'ulimit -f 64 && exec \"$0\" \"$@\"' " OSPREY_BUILD_ROOT "/bin/osprey",
            "--plugin voltaic rc.vlt -o " + format + "://res");
        EXPECT_EQ(r.code, 25) << r.all();
        EXPECT_NE(r.out.find("(OUTPUT-25)"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("File too large"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nSimulation: FAIL\n"), std::string::npos) << r.out;
        if (format != "csdf") {
            // The CSDF file is written in place for its live reader; every other is replaced
            // only when whole.
            EXPECT_EQ(read_file(earlier), "the earlier run's file\n");
        }
        EXPECT_EQ(hidden_files(earlier.parent_path()), std::vector<std::string>{});
        fs::remove_all(dir / "res");
    }
}

// Would catch: a result file opened through a link planted at its name (the link's target, any
// file the user may write, overwritten).
TEST_F(result_file_faults, a_planted_link_is_replaced_and_never_followed) {
    for (std::string const format : {"csdf", "psdat", "ascii"}) {
        SCOPED_TRACE(format);
        fs::path const name = result_of(dir, format);
        write(dir / "other.txt", "not a result file\n");
        fs::create_symlink(dir / "other.txt", name);
        auto const r = run("rc.vlt -o " + format + "://res");
        EXPECT_EQ(r.code, 0) << r.all();
        EXPECT_EQ(read_file(dir / "other.txt"), "not a result file\n");
        EXPECT_FALSE(fs::is_symlink(name));
        EXPECT_TRUE(fs::is_regular_file(name));
        EXPECT_GT(fs::file_size(name), 100u);
        fs::remove(name);
        fs::remove(dir / "res.op");
    }
}

// Eight runs into one CSDF file at once. Would catch: runs writing into the same file together
// (end markers in its middle, an unreadable file) or a refused run that truncates the file of
// the run holding it.
TEST_F(result_file_faults, concurrent_runs_into_one_csdf_file_never_corrupt_it) {
    constexpr int csRuns = 8;
    std::vector<pid_t> pids;
    for (int k = 0; k < csRuns; ++k) {
        fs::path const run_dir = dir / ("run" + std::to_string(k));
        fs::create_directories(run_dir / "tmp");
        fs::copy_file(dir / "rc.vlt", run_dir / "rc.vlt");
        pids.push_back(start_program(run_dir, "rc.vlt", "csdf://" + (dir / "shared.csd").string()));
        ASSERT_GT(pids.back(), 0);
    }
    int passed = 0;
    for (int k = 0; k < csRuns; ++k) {
        int status = 0;
        ASSERT_EQ(::waitpid(pids[k], &status, 0), pids[k]);
        ASSERT_TRUE(WIFEXITED(status));
        std::string const out = read_file(dir / ("run" + std::to_string(k)) / "out.txt");
        if (WEXITSTATUS(status) == 0) {
            ++passed;
            continue;
        }
        // A refused run says why and names the file.
        EXPECT_EQ(WEXITSTATUS(status), 25) << out;
        EXPECT_NE(out.find("(OUTPUT-26)"), std::string::npos) << out;
        EXPECT_NE(out.find("shared.csd"), std::string::npos) << out;
    }
    EXPECT_GE(passed, 1);
    std::string const text = read_file(dir / "shared.csd");
    EXPECT_EQ(count(text, "#H\n"), 1u);
    EXPECT_EQ(count(text, "#;"), 1u);
    EXPECT_TRUE(text.ends_with("#;\n"));
    auto const points = result_files::read_csdf(dir / "shared.csd");
    ASSERT_EQ(points.size(), 5001u);
    EXPECT_NEAR(points.back().x, 5e-3, 1e-12);
    EXPECT_NEAR(result_files::value(points.back(), "out"), 1.0 - std::exp(-5.0), 1e-3);
}

// Would catch: an output directory that cannot be made ending as an internal fault (exit 5,
// "Unexpected error") or, worse, as a pass, instead of with its message and the set-up code.
TEST_F(result_file_faults, an_init_directory_that_cannot_be_made_ends_set_up_with_29) {
    write(dir / "plain", "a regular file\n");
    auto const r = run("rc.vlt --initdir plain/sub");
    EXPECT_EQ(r.code, 29) << r.all();
    EXPECT_NE(r.out.find("(OUTPUT-23)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Not a directory"), std::string::npos) << r.out;
    EXPECT_EQ(r.all().find("(OSPREY-11)"), std::string::npos) << r.all();
    EXPECT_EQ(r.all().find("Unexpected error"), std::string::npos) << r.all();
    EXPECT_EQ(r.out.find("Simulation: PASS"), std::string::npos) << r.out;
}

// The same for a working directory this user may not write (root writes any directory, so
// the test needs another user).
TEST_F(result_file_faults, a_read_only_working_directory_ends_set_up_with_29) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only directory";
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    auto const r = run("rc.vlt");
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(r.code, 29) << r.all();
    EXPECT_NE(r.out.find("(OUTPUT-23)"), std::string::npos) << r.out;
    EXPECT_EQ(r.all().find("Unexpected error"), std::string::npos) << r.all();
}

// The restart file and the init file are read by later runs. Would catch: either written
// through a link planted at its name.
TEST_F(result_file_faults, links_at_the_init_and_restart_files_are_replaced) {
    fs::create_directories(dir / "rc.vlt.init");
    write(dir / "other.txt", "not a result file\n");
    for (char const* name : {"rc.vlt.init/rc.vlt.init.transient0", "rc.vlt.init/rc.vlt.restart"})
        fs::create_symlink(dir / "other.txt", dir / name);
    auto const r = run("rc.vlt -o none");
    EXPECT_EQ(r.code, 0) << r.all();
    EXPECT_EQ(read_file(dir / "other.txt"), "not a result file\n");
    EXPECT_FALSE(fs::is_symlink(dir / "rc.vlt.init/rc.vlt.restart"));
    EXPECT_GT(fs::file_size(dir / "rc.vlt.init/rc.vlt.restart"), 100u);
    auto const op = run("rc.vlt");
    EXPECT_EQ(op.code, 0) << op.all();
    EXPECT_EQ(read_file(dir / "other.txt"), "not a result file\n");
    EXPECT_FALSE(fs::is_symlink(dir / "rc.vlt.init/rc.vlt.init.transient0"));
    EXPECT_NE(read_file(dir / "rc.vlt.init/rc.vlt.init.transient0").find("+ out"),
              std::string::npos);
}

// The restart file is optional (a run that cannot write it goes on): its failure is a warning,
// so the run's "PASS" never stands beside an error. Would catch: an error reported by a run
// that then passes.
TEST_F(result_file_faults, an_unwritable_restart_file_under_o_none_is_a_warning) {
    write(dir / "plain", "a regular file\n");
    auto const r = run("rc.vlt -o none --initdir plain");
    EXPECT_EQ(r.code, 0) << r.all();
    EXPECT_NE(r.out.find("(FILE-1)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(TRAN-11)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("* ERROR *"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nSimulation: PASS\n"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir / "plain"), "a regular file\n");
}

namespace {

// Waits until the process catches SIGINT, i.e. its run's interrupt watch is in place (a signal
// before that ends the process by the default action); false after 30 s.
bool wait_for_interrupt_watch(pid_t pid) {
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigCgt:", 0) == 0 &&
                (std::stoull(line.substr(7), nullptr, 16) & (1ULL << (SIGINT - 1))) != 0)
                return true;
        }
        ::usleep(1000);
    }
    return false;
}

// A bound on the time from the signal to the end of the run, generous so that a loaded machine
// or the sanitizer build (many times slower in every phase) stays inside it; the uninterrupted
// run below takes several minutes, so a run that ends within it was ended by the interrupt.
#if defined(__SANITIZE_ADDRESS__)
constexpr double csInterruptSeconds = 120.0;
#else
constexpr double csInterruptSeconds = 30.0;
#endif

// Waits for the run to end after its interrupt, or kills it once the bound is well past:
// whether it ended by itself.
bool wait_for_end(pid_t pid, int& status) {
    auto const sent = std::chrono::steady_clock::now();
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - sent <
               std::chrono::duration<double>(csInterruptSeconds))
        ::usleep(2000);
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return false;
    }
    return true;
}

// A 10^5-element RC ladder (5*10^4 sections) with 10^7 fixed steps: parse, expansion, set-up,
// the outputs' start and the transient each take a while.
void write_ladder(fs::path const& p) {
    std::ofstream net(p);
    net << "RC ladder of 10^5 elements\nV1 n0 0 PULSE(0 1 0 1n 1n 1 2)\n";
    for (int i = 1; i <= 50000; ++i)
        net << "R" << i << " n" << i - 1 << " n" << i << " 1\nC" << i << " n" << i << " 0 1n\n";
    net << ".TRAN 1n 10m stepctrl=const\n.PUNCH TRAN V(n1)\n.END\n";
}

// The operating-point part of an ASCII result file: whether it has one, and whether it is
// whole (its end line there, and one value line for each entry of the operating-point
// header's signal list).
struct op_section {
    bool present = false;
    bool whole = false;
};
op_section read_op_section(fs::path const& p) {
    std::ifstream in(p);
    enum { before, op_header, op_list, between, values, after } where = before;
    std::size_t listed = 0;
    std::size_t written = 0;
    op_section s;
    for (std::string line; std::getline(in, line);) {
        if (line == "Begin header information for operating point") {
            where = op_header;
        } else if (where == op_header && line.rfind("Signal_list_begin", 0) == 0) {
            where = op_list;
        } else if (where == op_list) {
            if (line.rfind("Signal_list_end", 0) == 0)
                where = between;
            else
                ++listed;
        } else if (line == "Begin operating point results") {
            s.present = true;
            where = values;
        } else if (where == values) {
            if (line == "End operating point results") {
                s.whole = written == listed && listed > 0;
                where = after;
            } else {
                ++written;
            }
        }
    }
    return s;
}

} // namespace

// The two moments of a large run's start where a single call used to take half a second and
// more: the outputs opening (the temporary ASCII file is there, its headers still to come) and
// the operating point's values going out (the init file is written, the devices' values follow,
// 10^5 of them). An interrupt there ends the run with 30 at the next block of devices, and the
// ASCII file left holds its operating point whole or not at all, never cut. Would catch: an
// interrupt that waits for the whole start, an operating point written part way as if whole,
// and a start ended so that a file is left half made or a temporary behind.
TEST_F(result_file_faults, an_interrupt_while_the_outputs_start_leaves_whole_files) {
    write_ladder(dir / "ladder.vlt");
    fs::path const init = dir / "ladder.vlt.init" / "ladder.vlt.init.transient0";
    fs::path const ascii = dir / "ladder.vlt.ascii.transient";
    struct moment {
        char const* name;
        std::function<bool()> reached;
    };
    moment const moments[] = {
        {"the outputs open", [&] { return !hidden_files(dir).empty(); }},
        {"the operating point goes out", [&] { return fs::exists(init); }},
    };
    for (moment const& m : moments) {
        SCOPED_TRACE(m.name);
        fs::remove_all(dir / "ladder.vlt.init");
        fs::remove(ascii);
        pid_t const pid = start_program(dir, "ladder.vlt", "ascii");
        ASSERT_GT(pid, 0);
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!m.reached() && std::chrono::steady_clock::now() < until &&
               ::waitpid(pid, nullptr, WNOHANG) == 0)
            ::usleep(500);
        ASSERT_EQ(::kill(pid, SIGINT), 0) << "the run ended by itself";
        int status = 0;
        ASSERT_TRUE(wait_for_end(pid, status)) << read_file(dir / "out.txt");
        std::string const out = read_file(dir / "out.txt");
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << out;
        EXPECT_EQ(WEXITSTATUS(status), 30) << out;
        EXPECT_EQ(out.find("Simulation: PASS"), std::string::npos) << out;
        EXPECT_EQ(hidden_files(dir), std::vector<std::string>{});
        EXPECT_EQ(hidden_files(dir / "ladder.vlt.init"), std::vector<std::string>{});
        ASSERT_TRUE(fs::exists(ascii));
        op_section const op = read_op_section(ascii);
        EXPECT_TRUE(!op.present || op.whole) << "a cut operating point in " << ascii;
        std::string const text = read_file(ascii);
        EXPECT_TRUE(text.ends_with("Analysis_end  transient\n")) << text.substr(0, 2000);
    }
}

// A 10^5-element RC ladder (5*10^4 sections) whose parse, expansion, set-up and transient each
// take a while, the transient 10^7 fixed steps. The watch is in place from the framework's
// start, so a signal 5 ms in lands while the plug-ins load or the parse starts, 50 ms in in the
// parse, 500 ms in in the expansion or set-up (or later on a fast machine), 2 s in the
// analysis. Would catch: an interrupt in some phase that is lost (the run going on) or that
// ends the process by the signal's default action, a wrong exit code, and a temporary left
// behind.
TEST_F(result_file_faults, an_interrupt_in_any_phase_ends_the_run_with_30) {
    write_ladder(dir / "ladder.vlt");
    for (int const delay_ms : {5, 50, 500, 2000}) {
        SCOPED_TRACE(delay_ms);
        pid_t const pid = start_program(dir, "ladder.vlt", "ascii");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(wait_for_interrupt_watch(pid))
            << read_file(dir / "out.txt") << read_file(dir / "err.txt");
        ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
        ASSERT_EQ(::kill(pid, SIGINT), 0);
        int status = 0;
        if (!wait_for_end(pid, status)) {
            ADD_FAILURE() << "the run went on after the interrupt: " << read_file(dir / "out.txt")
                          << read_file(dir / "err.txt");
            continue;
        }
        // Both streams in every message: a failure under load says where the run was.
        std::string const out = read_file(dir / "out.txt") + read_file(dir / "err.txt");
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << out;
        EXPECT_EQ(WEXITSTATUS(status), 30) << out;
        EXPECT_NE(out.find("User interrupt"), std::string::npos) << out;
        EXPECT_EQ(out.find("Simulation: PASS"), std::string::npos) << out;
        EXPECT_EQ(hidden_files(dir), std::vector<std::string>{});
        EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the run's temporary directory is removed";
    }
}
