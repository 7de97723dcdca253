// The simulator as users run it: "osprey --plugin voltaic ...", in a scratch directory that
// holds the netlists. Exit codes, messages, the banner and the usage record.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

#include "program_run.h"

using namespace program_run;

TEST_F(program, help_lists_the_groups_in_order_and_never_the_debug_options) {
    for (char const* request : {"--help", "--helpfull"}) {
        SCOPED_TRACE(request);
        auto r = run(request);
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.out.find("voltaic - v4.3.0b3\n\nUsage: voltaic <input> [ opts ]\n"),
                  std::string::npos)
            << r.out;
        // A group that is not found has position npos, the largest value, so a missing middle
        // group fails the comparison with the one after it. A missing last group would pass as
        // "greater", which is why the AMS position has a check of its own.
        auto const file = r.out.find("File Options");
        auto const output = r.out.find("Output Options");
        auto const control = r.out.find("Control Flow Options");
        auto const ams = r.out.find("AMS Options");
        ASSERT_NE(file, std::string::npos);
        EXPECT_LT(file, output);
        EXPECT_LT(output, control);
        EXPECT_LT(control, ams);
        EXPECT_NE(ams, std::string::npos);
        EXPECT_NE(r.out.find("Input netlists.  arg can be: [<parser>://]<path>"),
                  std::string::npos);
        EXPECT_NE(r.out.find("irun"), std::string::npos) << "the AMS simulator's default is shown";
        EXPECT_EQ(r.out.find("Debug Options"), std::string::npos);
        EXPECT_EQ(r.out.find("--noturbo"), std::string::npos);
        EXPECT_EQ(r.out.find("--savetmpdir"), std::string::npos);
    }
}

TEST_F(program, exit_codes_21_to_41) {
    auto r = run("--exitcodes");
    EXPECT_EQ(r.code, 0);
    for (char const* line :
         {" 21  Error parsing netlist.\n", " 26  Caught Segmentation Fault (SIGSEGV).\n",
          " 29  Bad command line argument.\n", " 30  User interrupt.\n",
          " 37  Failure in processing output during analysis.\n",
          " 40  Mulitple failures due when running changes.\n",
          " 41  Failure setting up MonteCarlo.\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    // The leading newline and the two spaces after the number tie each match to the start of a
    // table line, so a number elsewhere in the text does not count. The loop covers codes whose
    // wording the list above does not fix.
    for (int code = 21; code <= 41; ++code)
        EXPECT_NE(r.out.find("\n " + std::to_string(code) + "  "), std::string::npos) << code;
}

// These mistakes are caught while the options are parsed and end with the framework's code 1, not
// with the simulator's 29 for a bad argument. Nothing of a run may be printed by then.
TEST_F(program, command_line_errors_of_the_framework) {
    for (char const* args :
         {"--bogus divider.vlt", "--verb divider.vlt", "--debug=abc divider.vlt"}) {
        auto r = run(args);
        EXPECT_EQ(r.code, 1) << args;
        EXPECT_NE(r.out.find("(OSPREY-5)"), std::string::npos) << args << r.all();
        expect_no_run(r);
    }
}

TEST_F(program, bad_inputs_end_with_29_before_the_banner) {
    auto none = run("");
    EXPECT_EQ(none.code, 29);
    EXPECT_NE(none.out.find("(CMDLINE-1)"), std::string::npos) << none.all();
    expect_no_run(none);

    // The second netlist exists, yet the one missing file refuses the whole run. The counted
    // message must appear once, so the good netlist may not be reported along with the bad one.
    auto missing = run("missing.vlt divider.vlt");
    EXPECT_EQ(missing.code, 29);
    EXPECT_NE(missing.out.find("(PARSER-18)"), std::string::npos) << missing.all();
    EXPECT_EQ(count(missing.out, "(CMDLINE-2)"), 1u) << missing.all();
    EXPECT_NE(missing.out.find("\"missing.vlt\""), std::string::npos);
    expect_no_run(missing);
}

TEST_F(program, unknown_output_formats) {
    for (char const* request : {"foo://x", "ASCII", "wavxm"}) {
        auto r = run(std::string("divider.vlt -o ") + request);
        EXPECT_EQ(r.code, 29) << request;
        EXPECT_NE(r.out.find("(OUTPUT-2)"), std::string::npos) << r.all();
        EXPECT_NE(r.out.find(std::string("\"") + request + "\""), std::string::npos) << r.out;
        expect_no_run(r);
    }
}

// Each of these outputs is a single file, so an existing directory at its path is refused before
// the banner. The request says "d", but the message must show the full path it was resolved to.
TEST_F(program, output_paths_that_are_directories) {
    fs::create_directories(dir / "d");
    std::string const where = (dir / "d").generic_string();
    for (char const* request :
         {"punch://d", "wavx://d", "wavxmc://d", "sgdf://d", "accumulate://d", "asserts://d"}) {
        auto r = run(std::string("divider.vlt -o ") + request);
        EXPECT_EQ(r.code, 29) << request;
        EXPECT_NE(r.out.find("(CMDLINE-3)"), std::string::npos) << request << r.all();
        EXPECT_NE(r.out.find(where), std::string::npos) << r.out;
        expect_no_run(r);
    }
    // A directory is not refused for resdb. Only the absence of the message is checked here, not
    // how the run ends.
    auto resdb = run("divider.vlt -o resdb://d -o none");
    EXPECT_EQ(resdb.out.find("(CMDLINE-3)"), std::string::npos) << resdb.all();
    // An output that would overwrite the netlist is refused the same way.
    auto input = run("divider.vlt -o ascii://divider.vlt");
    EXPECT_EQ(input.code, 29);
    EXPECT_NE(input.out.find("(CMDLINE-9)"), std::string::npos) << input.all();
    // rfind with position 0 tests whether the text starts with the title, so it shows that the
    // refused run left the netlist's contents in place.
    EXPECT_EQ(read_file(dir / "divider.vlt").rfind("Resistive divider", 0), 0u);
}

TEST_F(program, bad_lists_and_job_farm_without_configuration) {
    struct row {
        char const* args;
        char const* id;
    };
    for (row r : {row{"--changes 2-x", "(CMDLINE-5)"}, row{"--mcruns 3,a", "(CMDLINE-5)"},
                  row{"--rjf", "(CMDLINE-7)"}, row{"--num_parts 0", "(CMDLINE-8)"},
                  row{"--num_parts -3", "(CMDLINE-8)"}}) {
        auto res = run(std::string("divider.vlt -o none ") + r.args);
        EXPECT_EQ(res.code, 29) << r.args;
        EXPECT_NE(res.out.find(r.id), std::string::npos) << r.args << res.all();
        expect_no_run(res);
    }
    // The message has to name both the option and the rejected text, so that a user with several
    // lists on the command line can tell which one is wrong.
    auto changes = run("divider.vlt -o none --changes 2-x");
    EXPECT_NE(changes.out.find("--changes"), std::string::npos);
    EXPECT_NE(changes.out.find("2-x"), std::string::npos);
}

// The report replaces the run: the exit code is 0 although a netlist is given, and neither the
// banner nor a PASS/FAIL line is printed.
TEST_F(program, accuracy_settings_report_alone) {
    auto r = run("--accuracy_settings divider.vlt");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Transient Accuracy Settings:"), std::string::npos) << r.all();
    EXPECT_NE(r.out.find("General Accuracy Settings:"), std::string::npos);
    expect_no_run(r);
}

TEST_F(program, usage_record_file) {
    fs::path const record = dir / "record.txt";
    // The record is written even for a run refused with 29, and it carries that exit code. The
    // path stands in single quotes because a shell reads the assignment and strips them.
    auto bad = run("divider.vlt -o foo", "VOLTAIC4_ALF_WRITE_RECORD='" + record.string() + "'");
    EXPECT_EQ(bad.code, 29);
    std::string const text = read_file(record);
    EXPECT_NE(text.find("record: ALF-__MAIN__"), std::string::npos) << text;
    EXPECT_NE(text.find("application: voltaic"), std::string::npos) << text;
    EXPECT_NE(text.find("entry.exitcode: 29"), std::string::npos) << text;
    // The first run's record is removed, so a file found after the second run, which has no such
    // variable, could only have been written by that run.
    fs::remove(record);
    auto quiet = run("divider.vlt -o foo");
    EXPECT_EQ(quiet.code, 29);
    EXPECT_FALSE(fs::exists(record));
}

// The plug-in that run_fault loads raises the fault named in the environment. The simulator must
// catch the signal, report it and leave with its own code, 26 for SIGSEGV and 27 for SIGFPE.
TEST_F(program, fatal_signals_during_the_run) {
    struct row {
        char const* fault;
        int code;
        char const* caught;
    };
    for (row r :
         {row{"segv", 26, "ERROR: Caught SIGSEGV.\n"}, row{"fpe", 27, "ERROR: Caught SIGFPE.\n"}}) {
        SCOPED_TRACE(r.fault);
        auto res = run_fault(r.fault, "divider.vlt -o none");
        EXPECT_EQ(res.code, r.code) << res.all();
        auto const first = res.out.find("ERROR: Fatal signal caught.  Stopping simulator.\n");
        ASSERT_NE(first, std::string::npos) << res.all();
        // The listing printed before the fault (buffered, standard output being a pipe) comes
        // whole and before the report.
        auto const listed = res.out.find("\nParsing netlists\n----------------\ndone\n");
        ASSERT_NE(listed, std::string::npos) << res.all();
        EXPECT_LT(listed, first);
        EXPECT_EQ(res.out.find("ERROR: Fatal signal caught."), first);
        // Searching for the joined text and expecting it at the same position proves that the
        // signal's name, a blank line and the backtrace follow the first line directly, with
        // nothing in between.
        EXPECT_EQ(res.out.find(std::string("ERROR: Fatal signal caught.  Stopping simulator.\n") +
                               r.caught + "\nBacktrace:\n  "),
                  first);
        auto const saved = res.out.find("\nSaving temporary directory: ");
        ASSERT_NE(saved, std::string::npos) << res.out;
        // 29 is the length of the searched label with its leading newline, so what remains starts
        // with the path, and the next newline ends it.
        std::string kept = res.out.substr(saved + 29);
        kept = kept.substr(0, kept.find('\n'));
        EXPECT_TRUE(fs::is_directory(kept)) << kept;
        EXPECT_TRUE(res.out.ends_with("\nSimulation: FAIL\n\n")) << res.out;
        // The directory kept after a crash is removed here explicitly, because TearDown deletes
        // only the scratch directory.
        fs::remove_all(kept);
    }
}

TEST_F(program, exceptions_of_the_run) {
    struct row {
        char const* fault;
        int code;
        char const* text;
    };
    // Three ways out of a run with three codes: an exit request keeps the code it carries, here
    // 25; running out of memory gives 39; any other exception gives 28 and shows its text, here
    // "boom". Each still ends with the FAIL line.
    for (row r :
         {row{"exit25", 25, "ERROR: Exiting now...\n"},
          row{"bad_alloc", 39,
              "ERROR: Out of memory.  Please run on a newer 64bit machine.  Stopping simulator.\n"},
          row{"boom", 28, "ERROR: Unhandled exception: boom\nERROR: Stopping simulator.\n"}}) {
        SCOPED_TRACE(r.fault);
        auto res = run_fault(r.fault, "divider.vlt -o none");
        EXPECT_EQ(res.code, r.code) << res.all();
        EXPECT_NE(res.out.find(r.text), std::string::npos) << res.out;
        EXPECT_TRUE(res.out.ends_with("\nSimulation: FAIL\n\n")) << res.out;
    }
    // Without the trap the exception reaches the framework: its error, no PASS/FAIL.
    auto bare = run_fault("boom", "divider.vlt -o none --notrap");
    // With --notrap the code is the framework's 5 instead of 28. The exception's text must still
    // reach the user, though without the simulator's own "Unhandled exception" line.
    EXPECT_EQ(bare.code, 5) << bare.all();
    EXPECT_EQ(bare.out.find("Simulation: "), std::string::npos) << bare.out;
    EXPECT_EQ(bare.out.find("ERROR: Unhandled exception: boom"), std::string::npos);
    EXPECT_NE(bare.all().find("boom"), std::string::npos);
    // An exit request is still honoured.
    auto exit25 = run_fault("exit25", "divider.vlt -o none --notrap");
    EXPECT_EQ(exit25.code, 25) << exit25.all();
}

TEST_F(program, divider_transcript) {
    auto r = run("divider.vlt");
    EXPECT_EQ(r.code, 0) << r.all();
    // The expected directory is resolved through canonical(), since the temporary path may contain
    // symbolic links while the transcript shows the real directory.
    std::string const cwd = fs::canonical(dir).generic_string();
    EXPECT_NE(r.out.find("\nVersion:  4.3.0b3\nHost:     "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nMode:     64bit\nPlatform: l64\nRun Date: "), std::string::npos);
    EXPECT_NE(r.out.find("\nRun Dir:  " + cwd + "\nTemp Dir: "), std::string::npos) << r.out;
    auto const summary = r.out.find("Job Summary\n-----------\n");
    ASSERT_NE(summary, std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("\nSimulation: PASS\n\n")) << r.out;
    // The temporary directory is gone, and it was named after the program.
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    // The temporary directory's name is "voltaic." followed by six word characters that differ
    // from run to run, so a pattern checks it where a fixed string could not.
    std::regex const temp(R"(Temp Dir: (\S+)/voltaic\.\w{6}\n)");
    EXPECT_TRUE(std::regex_search(r.out, temp)) << r.out;
    // The default punch output's plug-in is there; a plug-in this build lacks is warned about
    // once, and none that it has.
    EXPECT_EQ(count(r.out, "Could not find plug-in: voltaic_resdb"), 0u) << r.out;
    EXPECT_TRUE(fs::is_regular_file(dir / "divider.vlt.pch")) << r.out;
    // The conversion's time lines, with their times set aside, close the output block.
    std::string const timeless = std::regex_replace(
        r.out, std::regex(R"((Time: Converting [^:\n]+): cpu\([0-9:.]+\) wall\([0-9:.]+\))"),
        "$1: <time>");
    EXPECT_NE(timeless.find("Finishing output\n----------------\n"
                            "Time: Converting RESDB: <time>\ndone\n"),
              std::string::npos)
        << r.out;
    std::regex const missing(R"(Could not find plug-in: (\S+))");
    // Which plug-ins are missing depends on the build, so the names are taken from the output.
    // Each one named must really be absent from the plug-in directory and be reported once. With
    // no such message the loop does nothing and the test still passes.
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), missing), end; it != end; ++it) {
        std::string const file = (*it)[1];
        EXPECT_FALSE(fs::exists(fs::path(OSPREY_BUILD_ROOT) / "plugins" / file)) << file;
        // The newline after the name keeps the count exact: without it, a plug-in whose name
        // begins with this one would be counted too.
        EXPECT_EQ(count(r.out, "Could not find plug-in: " + file + "\n"), 1u) << file;
    }

    auto kept = run("divider.vlt --savetmpdir");
    EXPECT_EQ(kept.code, 0) << kept.all();
    auto const saved = kept.out.find("Saving temporary directory: " + cwd + "/voltaic.");
    // With --savetmpdir the directory is moved or kept under the working directory, so the
    // expected line starts with that path. It has to come before the PASS line, which closes the
    // transcript.
    ASSERT_NE(saved, std::string::npos) << kept.out;
    EXPECT_LT(saved, kept.out.find("\nSimulation: PASS\n\n"));
    // This label was searched without a leading newline, so its length is 28 here, not 29 as in
    // the signal test.
    std::string target = kept.out.substr(saved + 28);
    target = target.substr(0, target.find('\n'));
    EXPECT_TRUE(fs::is_directory(target)) << target;
}

TEST_F(program, none_loads_no_output_plugin) {
    auto r = run("divider.vlt -o none");
    EXPECT_EQ(r.code, 0) << r.all();
    EXPECT_EQ(r.out.find("Could not find plug-in: voltaic_resdb"), std::string::npos) << r.out;
    // The scratch directory is new for each test, so an init file found here could only come from
    // this run.
    EXPECT_FALSE(fs::exists(dir / "divider.vlt.init" / "divider.vlt.init.op"));
}

// The operating point's init file is written and named on the console.
TEST_F(program, divider_writes_its_init_file) {
    auto r = run("divider.vlt");
    EXPECT_EQ(r.code, 0) << r.all();
    std::string const cwd = fs::canonical(dir).generic_string();
    EXPECT_NE(r.out.find("Writing init file: " + cwd + "/divider.vlt.init/divider.vlt.init.op"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::exists(dir / "divider.vlt.init" / "divider.vlt.init.op"));
}

// The record of a finished run, in its file; and nothing reaches the log port.
TEST_F(program, usage_record_of_a_run_is_written_and_never_sent) {
    int const sock = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(5125);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    // Another process may hold the port already. The bind then fails and the datagram check at the
    // end is skipped, while the checks on the record file still count.
    bool const listening = ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    fs::path const record = dir / "record.txt";
    auto r = run("divider.vlt", "VOLTAIC4_ALF_WRITE_RECORD='" + record.string() + "'");
    EXPECT_EQ(r.code, 0) << r.all();
    std::string const text = read_file(record);
    EXPECT_NE(text.find("entry.exitcode: 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("entry.mode: 64bit\n"), std::string::npos) << text;
    // The run has no -o option, so the list shows the implicit loops and wavxmc first and then the
    // punch fallback, in the order in which the requests were handled.
    EXPECT_NE(text.find("entry.out_format: [loops;wavxmc;punchb]\n"), std::string::npos) << text;
    if (listening) {
        // The run has ended: a datagram it sent would be queued by now.
        char buffer[64];
        // MSG_DONTWAIT makes recv return at once with a negative value when nothing is queued.
        // Without it, the expected case, no datagram at all, would block the test forever.
        EXPECT_LT(::recv(sock, buffer, sizeof buffer, MSG_DONTWAIT), 0);
    }
    ::close(sock);
}

TEST_F(program, output_setup_failures_end_with_29) {
    // A regular file stands where the path needs a directory, so plain.txt/sub cannot be created
    // whatever the permissions, and the setup fails before the banner.
    std::ofstream(dir / "plain.txt") << "a file, not a directory\n";
    auto r = run("divider.vlt -o misc_dir://plain.txt/sub");
    EXPECT_EQ(r.code, 29) << r.all();
    EXPECT_NE(r.out.find("(CMDLINE-12)"), std::string::npos) << r.all();
    EXPECT_NE(r.out.find("plain.txt/sub"), std::string::npos) << r.out;
    expect_no_run(r);
}

TEST_F(program, options_without_effect_warn_once_each) {
    auto r = run("divider.vlt -o none --check --stopbefore tran --digres basic");
    EXPECT_EQ(r.code, 0) << r.all();
    // Three options give three warnings, and each option's name appears once in the whole output.
    // Together the two checks rule out one option being reported twice while another is passed
    // over. The run itself still succeeds.
    EXPECT_EQ(count(r.out, "(CMDLINE-10)"), 3u) << r.out;
    for (char const* option : {"--check", "--stopbefore", "--digres"})
        EXPECT_EQ(count(r.out, option), 1u) << option;
}

// SIGINT during a long DC sweep: the run stops at the point it reached, its CSDF file is
// finished and closed, and the simulator ends with 30 after the interrupt's INFO line.
TEST_F(program, an_interrupt_during_a_sweep_ends_with_30_and_closed_results) {
    // The sweep goes from 0 to 200000 in steps of 1, which is 200001 points, so that the run is
    // still busy when the signal arrives.
    std::ofstream(dir / "long_dc.vlt") << "long sweep\nV1 in 0 dc 10\nR1 in out 1k\nR2 out 0 3k\n"
                                          ".DC V1 0 2e5 1\n.PUNCH DC V(out)\n.END\n";
    pid_t const pid = start_program(dir, "long_dc.vlt", "csdf");
    ASSERT_GE(pid, 0);
    // The interrupt is watched while the analyses run: wait for the sweep's first points.
    fs::path const csdf = dir / "long_dc.vlt.csd";
    bool sweeping = false;
    // Up to 1200 waits of 50 ms give the sweep at least a minute to start on a slow machine. The
    // loop ends as soon as the results file holds the expected point.
    for (int i = 0; i < 1200 && !sweeping; ++i) {
        ::usleep(50000);
        sweeping = fs::exists(csdf) && read_file(csdf).find("#C 1.0") != std::string::npos;
    }
    // A failure here does not leave the test, so the child is still interrupted and waited for
    // below instead of being left running after the test has ended.
    EXPECT_TRUE(sweeping) << read_file(dir / "out.txt");
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child must exit by itself. If SIGINT killed it directly, there would be no exit code to
    // read and nothing would have finished the results file.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 30);
    std::string const out = read_file(dir / "out.txt");
    EXPECT_NE(out.find("INFO: User interrupt.  Stopping simulator."), std::string::npos) << out;
    EXPECT_NE(out.find("\nSimulation: FAIL\n"), std::string::npos) << out;
    std::string const text = read_file(csdf);
    // The size is checked first because size() - 3 would wrap around on a shorter text and make
    // substr throw.
    ASSERT_GE(text.size(), 3U);
    EXPECT_EQ(text.substr(text.size() - 3), "#;\n") << "the CSDF file was not finished";
}

// Bad netlists the sources and the DC checks refuse, with the run's exit code.
TEST_F(program, bad_source_netlists_and_their_exit_codes) {
    struct row {
        char const* netlist;
        std::vector<char const*> ids; // every one is reported
        char const* absent;           // never reported (or null)
        int code;
    };
    // The first two rows share a circuit: 60 V exceeds voltmax=50 and ends with 31, and
    // check_dcmax=false lets the same circuit pass. The pulse source starts at 0 A, so its refusal
    // against curmax=1 comes from its peak of 2 A. The later rows have a source controlled by its
    // own output, a controlling source "vnone" that the netlist does not contain, and a multiplier
    // of 0.5.
    row const rows[] = {
        {"V1 in 0 dc 60\nR1 in 0 1k\n.options voltmax=50\n.OP\n",
         {"(VSOURCE-1)", "(ANAL-3)"},
         "(SOLVER-3)",
         31},
        {"V1 in 0 dc 60\nR1 in 0 1k\n.options voltmax=50 check_dcmax=false\n.OP\n",
         {},
         "(VSOURCE-1)",
         0},
        {"V1 in 0 dc 1\nI1 0 in pulse(0 2 0 1n 1n 1u 2u)\nR1 in 0 1k\n.options curmax=1\n.OP\n",
         {"(ISOURCE-1)"},
         nullptr,
         22},
        {"V1 a 0 dc 1\nE1 a 0 a 0 2\nR1 a 0 1k\n.OP\n", {"(VCS-4)"}, nullptr, 23},
        {"V1 a 0 dc 1\nF1 b 0 vnone 2\nR1 b 0 1k\n.OP\n", {"(CCS-4)"}, nullptr, 23},
        {"V1 in 0 dc 1 m=0.5\nR1 in 0 1k\n.OP\n", {"(DEVICE-20.2)"}, nullptr, 22},
    };
    for (row const& r : rows) {
        // The netlists in the table leave out the title and .END, which are added here. The title
        // is needed because a netlist's first line is taken as one; without it the V1 statement
        // would be lost.
        std::ofstream(dir / "bad.vlt") << "bad source\n" << r.netlist << ".END\n";
        auto res = run("bad.vlt -o none");
        EXPECT_EQ(res.code, r.code) << r.netlist << res.all();
        for (char const* id : r.ids)
            EXPECT_NE(res.out.find(id), std::string::npos) << r.netlist << id << res.all();
        // A null entry means the row has no message to rule out, and it must not reach find(),
        // which needs a valid string.
        if (r.absent != nullptr) {
            EXPECT_EQ(res.out.find(r.absent), std::string::npos) << r.netlist << res.all();
        }
        EXPECT_NE(res.out.find(r.code == 0 ? "\nSimulation: PASS\n" : "\nSimulation: FAIL\n"),
                  std::string::npos)
            << r.netlist;
    }
}

// With --stats the expansion's time line comes when the expansion is done and shows its time,
// the same as the phase summary at the end (it used to print an unfinished profile as zero).
TEST_F(program, expansion_time_line_shows_the_finished_phase) {
    {
        // The inner block closes the stream, so the whole netlist is on disk before the simulator
        // reads it. Section i links node i to node i+1 with a resistor and puts a capacitor from
        // node i+1 to ground.
        std::ofstream net(dir / "ladder.vlt");
        net << "RC ladder\nV1 n0 0 1\n";
        for (int i = 0; i < 5000; ++i)
            net << "R" << i << " n" << i << " n" << i + 1 << " 1k\nC" << i << " n" << i + 1
                << " 0 1p\n";
        net << ".OP\n.END\n";
    }
    result const r = run("ladder.vlt -o none --stats");
    ASSERT_EQ(r.code, 0) << r.all();
    // Group 1 is the whole time text and group 2 the wall time alone. The matches stored below
    // point into r.out, so r has to outlive them.
    std::regex const line(R"(\nExpansion  (cpu\(\d+:\d+:[\d.]+\) wall\((\d+:\d+:[\d.]+)\)))");
    std::vector<std::smatch> found;
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), line), end; it != end; ++it)
        found.push_back(*it);
    // One line comes when the expansion ends and one from the summary. Equal texts alone would not
    // be enough, since two zero times are equal as well, so the wall time is also checked against
    // zero.
    ASSERT_EQ(found.size(), 2U) << r.out;
    EXPECT_EQ(found.front()[1].str(), found.back()[1].str());
    EXPECT_NE(found.front()[2].str(), "000:00:00.000")
        << "5000 sections take more than a millisecond";
}

namespace {

// The divider with a sub-tolerance statement whose node pattern is given.
std::string divider_with_sub_tolerance(std::string const& pattern) {
    // The pattern goes into the quoted name as it is, without escaping, so it must not contain a
    // double quote itself.
    return "dc netlist\nV1 in 0 dc 10\nR1 in out 1k\nR2 out 0 3k\n.SUBTOL reltol=1e-4 name=\"" +
           pattern + "\"\n.OP\n.END\n";
}

// Whether the loader's LD_DEBUG=files report names a file of that name (bare or with a path)
// that it opened.
bool opened(result const& r, std::string const& library) {
    // The loader writes its LD_DEBUG report to standard error, so the lines come from r.err and
    // not from the transcript.
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
        auto const file = line.find("file=");
        if (file == std::string::npos)
            continue;
        // The name runs from after the five characters of "file=" to the next space. If no space
        // follows, the length becomes very large and substr stops at the end of the line.
        std::string const name = line.substr(file + 5, line.find(' ', file) - file - 5);
        // Only the start of the file name is compared, so "libicu" also matches a name such as
        // libicuuc.so.70, and no version number is needed in the lists of libraries.
        if (fs::path(name).filename().string().rfind(library, 0) == 0)
            return true;
    }
    return false;
}

} // namespace

// Dependencies that serve a few features come with their companion when first used, not at the
// start: Boost.Regex and ICU with the first pattern compiled, Boost.Filesystem with the circuit
// libraries' first path query (IBIS, ageing, digital-module files), PCRE with the first
// net-assertion pattern. A plain run maps none of them; a run with a pattern maps the regex one.
TEST_F(program, companion_libraries_are_loaded_with_their_first_use) {
    std::ofstream(dir / "one.vlt") << "one resistor\nV1 1 0 1\nR1 1 0 1k\n.TRAN 1n 10n\n.END\n";
    auto plain = run("one.vlt -o csdf", "LD_DEBUG=files");
    EXPECT_EQ(plain.code, 0) << plain.all();
    EXPECT_NE(plain.out.find("\nSimulation: PASS\n"), std::string::npos) << plain.out;
    // This library must be found, or the checks below would prove nothing: with an empty or unread
    // report, each of them would pass.
    EXPECT_TRUE(opened(plain, "libgranite_circuit_flattened.so")) << "the loader's report is read";
    for (char const* library :
         {"libosprey_regex", "libboost_regex", "libicu", "libgranite_file_system",
          "libboost_filesystem", "libvoltaic_net_patterns", "libpcre"})
        EXPECT_FALSE(opened(plain, library)) << library << "\n" << plain.err;

    // The pattern "o.*" is a real regular expression, so applying it to the node names needs the
    // companion library. The plain run above has no pattern to compile.
    std::ofstream(dir / "sub.vlt") << divider_with_sub_tolerance("o.*");
    auto pattern = run("sub.vlt -o none", "LD_DEBUG=files");
    EXPECT_EQ(pattern.code, 0) << pattern.all();
    EXPECT_TRUE(opened(pattern, "libosprey_regex")) << pattern.err;
    EXPECT_TRUE(opened(pattern, "libboost_regex")) << pattern.err;
}

// A pattern Boost.Regex refuses is reported with its own explanation.
TEST_F(program, a_refused_pattern_is_reported_with_the_libraries_explanation) {
    std::ofstream(dir / "sub.vlt") << divider_with_sub_tolerance("o(");
    auto r = run("sub.vlt -o none");
    EXPECT_EQ(r.code, 23) << r.all();
    // The expected text includes the explanation worded by Boost.Regex, with its marker after the
    // offending "o(". It is compared as a whole, so a different wording in that library would fail
    // this test too.
    EXPECT_NE(
        r.out.find(
            "* ERROR * The sub-tolerance statement for o( could not be applied. Unmatched marking "
            "parenthesis ( or \\(.  The error occurred while parsing the regular expression: "
            "'o(>>>HERE>>>'. (SUBTOL-1)\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nSimulation: FAIL\n"), std::string::npos) << r.out;
}

// An installation that lacks the companion runs until the first pattern and then stops with
// the library's path and the loader's reason.
TEST_F(program, a_missing_regular_expression_companion_stops_the_run_at_the_first_pattern) {
    // A tree of links to the build's files, without the companion; the program is a copy, so that
    // the loader takes this tree for its own.
    fs::path const root = fs::path(OSPREY_BUILD_ROOT);
    fs::path const tree = dir / "tree";
    fs::create_directories(tree / "bin" / "l64");
    fs::copy_file(root / "bin" / "l64" / "osprey", tree / "bin" / "l64" / "osprey");
    for (char const* sub : {"lib", "plugins"}) {
        fs::create_directories(tree / sub);
        for (auto const& e : fs::directory_iterator(root / sub))
            if (e.path().filename() != "libosprey_regex.so")
                fs::create_symlink(e.path(), tree / sub / e.path().filename());
    }
    for (char const* sub : {"messages", "doc"})
        if (fs::exists(root / sub))
            fs::create_directory_symlink(root / sub, tree / sub);
    auto in_tree = [&](std::string const& netlist) {
        // The program's path is quoted for the shell, and the run starts in the scratch directory,
        // where the netlists are, not inside the copied tree.
        return osprey::testing::run_in(dir, "'" + (tree / "bin" / "l64" / "osprey").string() + "'",
                                       "--plugin voltaic " + netlist + " -o none");
    };

    std::ofstream(dir / "one.vlt") << "one resistor\nV1 1 0 1\nR1 1 0 1k\n.TRAN 1n 10n\n.END\n";
    // The plain run has to pass first. It shows that the tree is complete enough to simulate, so
    // the failure that follows can be put down to the missing companion.
    auto plain = in_tree("one.vlt");
    EXPECT_EQ(plain.code, 0) << plain.all();
    EXPECT_NE(plain.out.find("\nSimulation: PASS\n"), std::string::npos) << plain.out;

    std::ofstream(dir / "sub.vlt") << divider_with_sub_tolerance("o.*");
    auto r = in_tree("sub.vlt");
    // The failed load arrives as an ordinary exception, so it ends with 28, the code of an
    // unhandled exception, like "boom" above.
    EXPECT_EQ(r.code, 28) << r.all();
    // The path in the message must lie in this tree. A path in the build directory would mean that
    // the program looked beyond its own installation, where the library does exist.
    auto const error =
        r.out.find("ERROR: Unhandled exception: Regular expressions need the companion library: "
                   "the library " +
                   tree.string() + "/");
    ASSERT_NE(error, std::string::npos) << r.out;
    std::string const line = r.out.substr(error, r.out.find('\n', error) - error);
    EXPECT_NE(line.find("/libosprey_regex.so cannot be loaded: "), std::string::npos) << line;
    EXPECT_NE(line.find("No such file or directory"), std::string::npos) << line;
    EXPECT_NE(r.out.find("\nERROR: Stopping simulator.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nSimulation: FAIL\n"), std::string::npos) << r.out;
}
