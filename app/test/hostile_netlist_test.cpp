// Hostile input after the parser: small generated netlists and files that used to crash the
// stages between the parse tree and the simulated circuit, block on a file, eat the memory or
// run for hours without a word. Each must end with its catalogued message and exit code.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <string>
#include <vector>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;

namespace {

class hostile_netlist : public program {
protected:
    result run_netlist(std::string const& body, std::string const& options = "-o none") {
        std::ofstream(dir / "t.vlt") << "hostile netlist\n" << body << ".END\n";
        return run("t.vlt " + options);
    }
    // Starts the simulator on "t.vlt" in the background, waits until the output holds `mark`,
    // interrupts it and returns its exit code (-1 when it did not end by itself).
    int interrupted(std::string const& body, std::string const& mark) {
        std::ofstream(dir / "t.vlt") << "hostile netlist\n" << body << ".END\n";
        pid_t const pid = start_program(dir, "t.vlt", "none");
        EXPECT_GE(pid, 0);
        bool seen = false;
        for (int i = 0; i < 1200 && !seen; ++i) {
            ::usleep(50000);
            seen = read_file(dir / "out.txt").find(mark) != std::string::npos;
        }
        EXPECT_TRUE(seen) << mark << read_file(dir / "out.txt");
        ::usleep(200000);
        ::kill(pid, SIGINT);
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// `levels` subcircuits, each calling the next, the last a resistor: x1.x1....x1.r1.
std::string instance_chain(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) {
        text += ".SUBCKT s" + std::to_string(i) + " a b\n";
        text +=
            i + 1 < levels ? "X1 a b s" + std::to_string(i + 1) + "\n" : std::string("R1 a b 1k\n");
        text += ".ENDS\n";
    }
    return text + "V1 in 0 dc 1\nX1 in 0 s0\n.OP\n";
}

// A resistor inside `levels` nested blocks, each opened by `open` and closed by `close`.
std::string nested(int levels, std::string const& open, std::string const& close) {
    std::string text = ".PARAM p=1\nV1 in 0 dc 1\nR0 in 0 1k\n";
    for (int i = 0; i < levels; ++i)
        text +=
            open + (open.find("SUBCKT") != std::string::npos ? std::to_string(i) + " a b\n" : "\n");
    text += "R1 in 0 1k\n";
    for (int i = 0; i < levels; ++i)
        text += close + "\n";
    return text + ".OP\n";
}

} // namespace

// Netlists whose fault is in the circuit: the message, the exit code, and the message that
// must not come with it.
TEST_F(hostile_netlist, circuits_that_fail_with_their_message_and_exit_code) {
    struct row {
        char const* why;
        std::string netlist;
        char const* id;
        char const* absent;
        int code;
    };
    row const rows[] = {
        // Used to reach the solver as "no matrix entry reaches node" (INTERNAL-7).
        {"a voltage source across one node", "V1 a a dc 1\nR1 a 0 1k\n.OP\n", "(TOPOLOGY-60)",
         "(INTERNAL-7)", 23},
        // The solution converged; the limit check refused it, so "no algorithm converged" is false.
        {"two current sources in series", "I1 a 0 dc 1m\nI2 a b dc 2m\nR1 b 0 1k\n.OP\n",
         "(ANAL-3)", "(SOLVER-3)", 31},
        // 2000 levels were a stack overflow in the expander (exit 26).
        {"2000 levels of subcircuit instances", instance_chain(2000), "(EXPANDER-65)",
         "Segmentation", 22},
        // 10^5 levels overflowed the stack in the expansion's size count, before the expander.
        {"30000 levels of subcircuit instances", instance_chain(30000), "(EXPANDER-65)",
         "Segmentation", 22},
        // 5000 nested blocks were a stack overflow in the tree-to-hierarchy walk.
        {"5000 nested .if blocks", nested(5000, ".IF {p == 1}", ".ENDIF"), "(HCO-33)",
         "Segmentation", 21},
        // 10^4 lexically nested definitions took 1.77 GB, then overflowed the stack.
        {"10^4 nested .subckt definitions", nested(10000, ".SUBCKT n", ".ENDS"), "(HCO-33)",
         "Segmentation", 21},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        auto const res = run_netlist(r.netlist);
        EXPECT_EQ(res.code, r.code) << res.all().substr(0, 4000);
        EXPECT_NE(res.out.find(r.id), std::string::npos) << res.all().substr(0, 4000);
        EXPECT_EQ(res.all().find(r.absent), std::string::npos) << res.all().substr(0, 4000);
    }
}

// The depth limit's message names the limit and the instance path, shortened to one line; a
// hierarchy well below the limit runs to its closed form.
TEST_F(hostile_netlist, the_instance_depth_limit_names_the_limit_and_the_path) {
    auto const deep = run_netlist(instance_chain(2000));
    ASSERT_EQ(deep.code, 22) << deep.all().substr(0, 4000);
    EXPECT_EQ(count(deep.out, "(EXPANDER-65)"), 1u) << "the expansion stops at the first";
    auto const at = deep.out.find("the most the expansion takes (1000 levels, fewer when the stack "
                                  "is full): instance \"x1.x1.x1.x1 ..(");
    ASSERT_NE(at, std::string::npos) << deep.out.substr(0, 4000);
    EXPECT_LT(deep.out.find(" levels).. x1.x1.x1.x1\" of \"s", at),
              deep.out.find("(EXPANDER-65)", at))
        << deep.out.substr(at, 400);

    auto const fits = run_netlist(instance_chain(50), "-o ascii");
    ASSERT_EQ(fits.code, 0) << fits.all();
    auto const op = result_files::read_ascii(dir / "t.vlt.ascii.op");
    ASSERT_EQ(op.size(), 1u);
    EXPECT_NEAR(result_files::value(op[0], "in"), 1.0, 1e-12);
}

// Files a run reads that are no regular files: a FIFO would block the open for ever and
// /dev/zero never ends. Each is refused with its message before a byte is read.
TEST_F(hostile_netlist, run_time_files_that_are_not_regular_are_refused) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::string const fifo = (dir / "fifo").string();
    struct row {
        char const* why;
        std::string netlist;
        std::string options;
        char const* id;
        int code;
    };
    row const rows[] = {
        {"pwl file= a FIFO", "V1 in 0 pwl file=\"" + fifo + "\"\nR1 in 0 1k\n.TRAN 1n 10n\n", "",
         "(PWLFUN-34)", 22},
        {"pwl file= /dev/zero", "V1 in 0 pwl file=\"/dev/zero\"\nR1 in 0 1k\n.TRAN 1n 10n\n", "",
         "(PWLFUN-34)", 22},
        {"pwl file= /dev/urandom", "V1 in 0 pwl file=\"/dev/urandom\"\nR1 in 0 1k\n.TRAN 1n 10n\n",
         "", "(PWLFUN-34)", 22},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        auto const res = run_netlist(r.netlist, "-o none" + r.options);
        EXPECT_EQ(res.code, r.code) << res.all();
        EXPECT_NE(res.out.find(r.id), std::string::npos) << res.all();
    }
    // A guess file that is a FIFO or links to /dev/zero: the run goes on without a guess.
    for (char const* target : {"fifo", "/dev/zero"}) {
        SCOPED_TRACE(target);
        fs::remove(dir / "guess.dat");
        fs::create_symlink(target, dir / "guess.dat");
        auto const res = run_netlist("V1 in 0 dc 1\nR1 in 0 1k\n.OP\n", "-o none --guess true");
        EXPECT_EQ(res.code, 0) << res.all();
        EXPECT_NE(res.out.find("(IC-10)"), std::string::npos) << res.all();
    }
}

// Text from a file that a message quotes is cut at 80 bytes with its control bytes shown: an
// escape sequence in a PWL file cannot reach the terminal and a 5 MB token is not printed whole.
TEST_F(hostile_netlist, quoted_file_text_is_cut_and_escaped) {
    std::ofstream(dir / "w.dat") << "0 0\n1n \x1b[2J" << std::string(5'000'000, 'x') << "\n";
    auto const res = run_netlist("V1 in 0 pwl file=\"w.dat\"\nR1 in 0 1k\n.TRAN 1n 10n\n");
    EXPECT_NE(res.code, 0) << res.all().substr(0, 4000);
    auto const at = res.out.find("\\x1B[2Jxxx");
    ASSERT_NE(at, std::string::npos) << res.out.substr(0, 4000);
    EXPECT_EQ(res.out.find('\x1b'), std::string::npos) << "a raw escape reached the listing";
    EXPECT_LT(res.all().size(), 100'000u) << "the token was printed whole";
}

// Sources whose corners start long before the run (a PWL point at -90 s, a pulse delayed by
// -1 s) run as any other: their corners before the first step, one every 10 ns, are passed in
// one turn (one at a time, the first step's advance ran for hours and no signal ended it).
TEST_F(hostile_netlist, corners_long_before_the_run_are_passed_at_once) {
    std::ofstream(dir / "w.pwl") << "* comment\n-90, 0\n+ 1e-9, 0.5 ; 0nd\n\t5n\t1\n";
    for (char const* source :
         {"pwl(-90 0 1n 1)", "pwl file=\"w.pwl\"", "pulse(0 1 -1 1n 1n 3n 10n)"}) {
        SCOPED_TRACE(source);
        auto const res = run_netlist(std::string("V1 in 0 ") + source +
                                         "\nR1 in 0 1k\n.TRAN 1n 10n\n.PUNCH TRAN V(in)\n",
                                     "-o ascii");
        ASSERT_EQ(res.code, 0) << res.all().substr(0, 4000);
        auto const pts = result_files::read_ascii(dir / "t.vlt.ascii.transient");
        ASSERT_FALSE(pts.empty());
        EXPECT_NEAR(pts.back().x, 1e-8, 1e-15);
    }
}

// A file of initial values naming 10^4 unknown nodes: 20 warnings printed, one line for the
// rest, the count table counting all.
TEST_F(hostile_netlist, a_repeated_warning_prints_twenty_times) {
    {
        std::ofstream ic(dir / "many.ic");
        for (int i = 0; i < 10000; ++i)
            ic << ".IC V(ghost" << i << ")=1\n";
    }
    auto const res = run_netlist("V1 in 0 dc 1\nR1 in 0 1k\n.INCLUDE 'many.ic'\n.OP\n");
    EXPECT_EQ(res.code, 0) << res.all().substr(0, 4000);
    EXPECT_EQ(count(res.out, "(IC-1)"), 20u) << res.out.substr(0, 4000);
    EXPECT_NE(res.out.find("\n9980 more IC-1 messages\n"), std::string::npos)
        << res.out.substr(0, 4000);
    EXPECT_NE(res.out.find("Type: IC            #errors:    0    #warnings: 10000\n"),
              std::string::npos)
        << res.out.substr(res.out.size() > 3000 ? res.out.size() - 3000 : 0);
}

// Sweeps are never cut short silently, and a sweep of 10^12 points starts at once (nothing is
// allocated per point) and ends with 30 at an interrupt; so does a constant-step transient of
// 5e11 steps (its step raised to the smallest step, 2 fs), after a warning with its count.
TEST_F(hostile_netlist, huge_sweeps_and_steps_run_all_their_points_or_are_interrupted) {
    auto const ac = run_netlist(
        "V1 in 0 dc 0 ac 1\nR1 in out 1k\nC1 out 0 1n\n.AC DEC 25000 1 1e5\n.PUNCH AC VM(out)\n",
        "-o ascii");
    ASSERT_EQ(ac.code, 0) << ac.all().substr(0, 4000);
    EXPECT_NE(ac.out.find("The sweep has 125001 points"), std::string::npos)
        << ac.out.substr(0, 4000);
    auto const pts = result_files::read_ascii(dir / "t.vlt.ascii.ac");
    ASSERT_EQ(pts.size(), 125001u) << "every point of the sweep is run";
    EXPECT_NEAR(pts.back().x, 1e5, 1e-6);

    EXPECT_EQ(interrupted("V1 in 0 dc 1\nR1 in 0 1k\n.DC V1 0 10 1e-11\n", "(SWEEP-4)"), 30);
    std::string const out = read_file(dir / "out.txt");
    EXPECT_NE(out.find("The sweep has 1000000000001 points"), std::string::npos) << out;

    EXPECT_EQ(interrupted("V1 in 0 dc 1\nR1 in 0 1k\nC1 in 0 1p\n.TRAN 1e-30 1m stepctrl=const\n",
                          "(TRAN-53)"),
              30);
    EXPECT_NE(read_file(dir / "out.txt").find("takes 5e+11 time points"), std::string::npos)
        << read_file(dir / "out.txt");
}
